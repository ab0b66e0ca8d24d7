// Text on the recording device: a data file with one font on a 64 x 64
// white page, written by the writer, with glyphs whose rectangles, shifts and
// offsets the tests work with by hand; the vertex batch in client memory so
// that the vertices drawn can be read before the batch is drawn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture_fixture.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/text_draw.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {

// The font's glyphs: {character, x, y, w, h, shift, offset}.
struct GlyphSpec {
    uint16_t c;
    int16_t x, y, w, h, shift, offset;
};
inline const std::vector<GlyphSpec>& TestGlyphs() {
    static const std::vector<GlyphSpec> g = [] {
        std::vector<GlyphSpec> v = {{' ', 24, 0, 4, 12, 5, 0}, {'.', 30, 0, 3, 12, 4, 0}};
        for (uint16_t d = '0'; d <= '9'; ++d) v.push_back({d, int16_t(6 * (d - '0')), 20, 6, 12, 6, 0});
        v.push_back({'a', 0, 0, 8, 12, 9, 1});
        v.push_back({'b', 8, 0, 7, 10, 8, 0});
        v.push_back({'c', 16, 0, 6, 12, 7, -1});
        return v;
    }();
    return g;
}

class TextTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        qbw::RegisterSampleBuiltins();
        GR_Text_RegisterBuiltins();
        GR_Batch_SetMethod(2);
        g_Text = GR_TextState();
        g_DrawColour = GR_DrawColourState();
        g_View.noCulling = true;
        const std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
        m_page = GR_Texture_CreateFromPixels(64, 64, white.data(), uint32_t(white.size() * 4));
    }
    void TearDown() override {
        for (RValue& v : m_strings) RValue_Free(&v);
        GR_Text_Free();
        Runner_FreeGameData();
        Font_Init();
        g_Text = GR_TextState();
        g_DrawColour = GR_DrawColourState();
        g_View = GR_ViewState();
        g_Launch.debugOverlayFlags = 0;
        TextureTest::TearDown();
    }

    // Loads game data holding the test font (index 0) and whatever else is given.
    void Load(qbw::GameData g) {
        g.pageEntries.insert(g.pageEntries.begin(), qbw::PageEntry{.srcW = 64, .srcH = 64, .tgtW = 64, .tgtH = 64,
                                                                    .width = 64, .height = 64});
        for (qbw::Sprite& s : g.sprites) {
            for (int32_t& f : s.frames) ++f;  // after the font's entry
        }
        qbw::Font f{.name = "fnt_test", .displayName = "Test Face", .size = 11, .first = 32, .last = 127, .page = 0};
        for (const GlyphSpec& s : TestGlyphs()) f.glyphs.push_back({s.c, s.x, s.y, s.w, s.h, s.shift, s.offset});
        g.fonts.insert(g.fonts.begin(), f);
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
        ASSERT_NE(Font_Data(0), nullptr);
        Font_Data(0)->PageEntry()->texture = int16_t(m_page);
    }
    void Load() { Load(qbw::GameData()); }

    // The vertices written since the batch was last drawn.
    static std::vector<BatchVertex> Written() {
        const auto* v = reinterpret_cast<const BatchVertex*>(g_Batch.client);
        return g_Batch.kind == -1 ? std::vector<BatchVertex>() : std::vector<BatchVertex>(v, v + g_Batch.clientCount);
    }
    struct Box {
        float left, top, right, bottom;
    };
    // The bounding box of quad q (six vertices) of the written vertices.
    static Box QuadBox(const std::vector<BatchVertex>& v, size_t q) {
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (size_t i = 6 * q; i < 6 * q + 6 && i < v.size(); ++i) {
            b.left = std::min(b.left, v[i].x), b.top = std::min(b.top, v[i].y);
            b.right = std::max(b.right, v[i].x), b.bottom = std::max(b.bottom, v[i].y);
        }
        return b;
    }
    // A string value that lives until the end of the test.
    RValue Text(const char* s) {
        RValue v{};
        RValue_SetString(&v, s);
        m_strings.push_back(v);
        return v;
    }
    // The text of each line as bytes (the test texts are ASCII).
    static std::vector<std::string> LinesOf(const TStringList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) {
            std::string s;
            for (const uint16_t* p = list.Line(i); *p; ++p) s += char(*p);
            out.push_back(s);
        }
        return out;
    }

    int m_page = -1;
    std::vector<uint8_t> m_bytes;
    std::vector<RValue> m_strings;
};

}  // namespace qbtest
