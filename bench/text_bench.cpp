// Text against sprites at 1280 x 720 on the headless GL device (vsync off,
// the software renderer on its 8 threads): one frame of 10,000 glyphs of
// DejaVu Sans at 16 pixels drawn through the draw_text builtin (100 calls of
// 100 characters, 62 distinct characters: fewer than the glyph cache's 360
// cells, so after the first frame nothing is rendered again), and one frame
// of 10,000 sprite quads as large as the text's average glyph quad, from a
// 512 x 512 page as the glyphs come from their 512 x 512 cache. The goal:
// the text frame within 1.2 times the sprite frame, wall clock, both measured
// in the same run, each after three untimed frames (the glyph cache then
// holds every character). Each frame ends with a one-pixel read-back. On the
// recording device the same frames cost only the drawing thread's share.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "headless_device.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/texture_draw.h"
#include "runner/library/load_save.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/text_draw.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

constexpr int kLines = 100, kPerLine = 100;

const std::string& FontFolder() {
    static const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    return folder;
}
const std::string& NoSaveArea() {
    static const std::string folder = "/nonexistent-qb-bench-save/";
    return folder;
}

// Line i of the frame: 100 of the 62 letters and digits.
std::string LineText(int i) {
    static const char kSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int k = 0; k < kPerLine; ++k) s += kSet[(i * 7 + k * 13) % 62];
    return s;
}
float LineX(int i) { return float((i * 37) % 300); }
float LineY(int i) { return float((i * 53) % (kHeight - 20)); }

// The font added as font_add adds it, selected with draw_set_font.
struct TextSetup {
    TextSetup() {
        LoadSave_FolderHooks() = {FontFolder, NoSaveArea, FontFolder};
        Font_Init();
        Function_Free();
        GR_Text_RegisterBuiltins();
        font = Font_AddFromFile("DejaVuSans.ttf", 16, false, false, 32, 127);
        GR_Text_SetFont(font);
        GR_Draw_SetColor(0xFFFFFF);
        int index = -1;
        Function_Find("draw_text", &index);
        drawText = Function_Record(index)->function;
        for (int i = 0; i < kLines; ++i) {
            RValue v{};
            RValue_SetString(&v, LineText(i).c_str());
            lines.push_back(v);
        }
    }
    ~TextSetup() {
        for (RValue& v : lines) RValue_Free(&v);
        GR_Text_Free();
        Font_Init();
        LoadSave_FolderHooks() = LoadSaveFolderHooks();
    }
    // The average size of the glyph quads of a frame.
    void AverageGlyph(float* w, float* h) {
        CFontQB* f = Font_Data(font);
        double sw = 0, sh = 0;
        for (int i = 0; i < kLines; ++i) {
            for (char c : LineText(i)) {
                sw += f->GetGlyph(uint16_t(c))->width;
                sh += f->GetGlyph(uint16_t(c))->height;
            }
        }
        *w = float(sw / (kLines * kPerLine));
        *h = float(sh / (kLines * kPerLine));
    }
    int font = -1;
    BuiltinFunction drawText = nullptr;
    std::vector<RValue> lines;
};

// range(0): 0 the GL device, 1 the recording device (the processor's share alone).
void BM_TextGlyphs(benchmark::State& state) {
    Headless h(state.range(0) == 1);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    TextSetup text;
    auto frame = [&] {
        for (int i = 0; i < kLines; ++i) {
            RValue args[3]{};
            args[0].val = LineX(i);
            args[1].val = LineY(i);
            args[2] = text.lines[size_t(i)];
            RValue result{};
            text.drawText(&result, nullptr, nullptr, 3, args);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
    };
    // Untimed frames first: the glyph cache holds every character after them.
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
    state.counters["glyphs"] = kLines * kPerLine;
}
BENCHMARK(BM_TextGlyphs)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpriteQuads(benchmark::State& state) {
    Headless h(state.range(0) == 1);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    float w = 0, gh = 0;
    {
        TextSetup text;
        text.AverageGlyph(&w, &gh);
    }
    // A page as large as the glyph cache's, so that both sample the same size of texture.
    std::vector<uint32_t> px(512 * 512, 0x80FFFFFFu);
    const int page = GR_Texture_CreateFromPixels(512, 512, px.data(), uint32_t(px.size() * 4));
    const auto qw = int16_t(w + 0.5f), qh = int16_t(gh + 0.5f);
    TPageEntry entry{0, 0, qw, qh, 0, 0, qw, qh, qw, qh, int16_t(page)};
    CSprite sprite;
    sprite.m_width = qw;
    sprite.m_height = qh;
    sprite.m_frameCount = 1;
    sprite.m_pageEntries.push_back(&entry);
    g_View.noCulling = true;
    auto frame = [&] {
        for (int i = 0; i < kLines; ++i) {
            for (int k = 0; k < kPerLine; ++k) sprite.Draw(0, LineX(i) + float(k) * w, LineY(i), 1, 1, 0, 0xFFFFFF, 1);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
    };
    for (int i = 0; i < 3; ++i) frame();  // untimed, as the text's
    for (auto _ : state) frame();
    g_View.noCulling = false;
    sprite.m_pageEntries.clear();
    state.counters["quad_w"] = w;
    state.counters["quad_h"] = gh;
}
BENCHMARK(BM_SpriteQuads)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One word of range(0) letters wrapped at 100 pixels through the
// string_height_ext builtin, as a script measures it: the word is cut into a
// line every seven letters, and the time should grow with its length, not
// with its square (a 160,000-letter word took 317 ms when each cut moved the
// rest of the text).
void BM_LongWordWrap(benchmark::State& state) {
    Headless h(true);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    TextSetup text;
    int index = -1;
    Function_Find("string_height_ext", &index);
    const BuiltinFunction height = Function_Record(index)->function;
    RValue args[3]{};
    RValue_SetString(&args[0], std::string(size_t(state.range(0)), 'm').c_str());
    args[1].val = -1;
    args[2].val = 100;
    double lines = 0;
    for (auto _ : state) {
        RValue result{};
        height(&result, nullptr, nullptr, 3, args);
        lines = result.val;
    }
    RValue_Free(&args[0]);
    state.counters["height"] = lines;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongWordWrap)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
