// Text drawing: the text state, line splitting, measuring and drawing.
#include "runner/sprite/text_draw.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "runner/core/utf8.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/debug_font.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/string_builtins.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"

// Turns UTF-8 text into lines of 16-bit units and measures or draws them with the current font. A
// measure or draw call first runs GR_Text_ChooseFont, which sets g_Text.inUse, then Split, which
// hands a copy of the text to GR_Text_SplitLines, and last goes through the lines. Choosing must
// come before splitting, because wrapping measures with g_Text.inUse. The split result lives in
// one shared static, so it holds only until the next split. The default font is made on demand and
// made again when its texture entry is no longer the one it was built with.
GR_TextState g_Text;

namespace {

// Negative widths are turned into this value, and equality with it selects the splitting path that
// measures nothing.
constexpr int kNoWrap = 10000000;
constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;
constexpr uint32_t kTextMarkerColour = 0x00FFFF00u;

// The record the default font's texture entry was made with: a texture
// table emptied under it (a new device) makes the font again.
TextureRecord* g_defaultRecord = nullptr;

void DeleteDefaultFont() {
    if (!g_Text.defaultFont) return;
    const TPageEntry* e = g_Text.defaultFont->PageEntry();
    // The entry is freed only while it still holds the record made for this font. Once the table
    // has been emptied the same id may belong to another texture, which must not be freed here.
    if (e && GR_Texture_Get(e->texture) == g_defaultRecord) GR_Texture_Free(e->texture);
    delete g_Text.defaultFont;
    g_Text.defaultFont = nullptr;
    g_defaultRecord = nullptr;
}

bool DefaultFontLive() {
    const TPageEntry* e = g_Text.defaultFont ? g_Text.defaultFont->PageEntry() : nullptr;
    return e && GR_Texture_Get(e->texture) == g_defaultRecord;
}

// One reusable copy of the text and list of lines: every call splits once.
struct Lines {
    std::string text;
    TStringList list;
};

Lines& Split(const char* text, int width) {
    static Lines lines;
    // The splitter changes its text in place, so it gets a copy and the caller's string stays
    // untouched. A null text is passed on as null and gives no lines.
    lines.text.assign(text ? text : "");
    GR_Text_SplitLines(text ? lines.text.data() : nullptr, width, &lines.list);
    return lines;
}

// A separation of 0 is taken literally and puts the lines on top of each other; only negative
// values fall back to the font's line height.
int LineStep(CFontQB* font, int separation) { return separation >= 0 ? separation : font->LineHeight(); }

}  // namespace

void TStringList::Clear() {
    m_buffer.clear();
    m_lines.clear();
    m_copied = 0;
}

void GR_Text_CreateDefaultFont() {
    if (g_Text.defaultFont && DefaultFontLive()) return;
    DeleteDefaultFont();
    // The overlay's sheet (built-in image 15) in a texture entry of its own.
    g_defaultRecord = GR_BuiltinTex_Create(kDebugFontImage);
    const int id = GR_Texture_AddRecord(g_defaultRecord, kDebugFontSheetWidth, kDebugFontSheetHeight);
    g_Text.defaultFont = new CFontQB;
    g_Text.defaultFont->InitBuiltin(DebugFontGlyphs, kDebugFontFirst, kDebugFontLast, id);
}

CFontQB* GR_Text_ChooseFont() {
    // When the chosen id yields no font, the default stands in for this call and g_Text.font keeps
    // its value.
    if (CFontQB* f = Font_Data(g_Text.font)) return g_Text.inUse = f;
    GR_Text_CreateDefaultFont();
    return g_Text.inUse = g_Text.defaultFont;
}

void GR_Text_SetFont(int font) {
    if (Font_Exists(font)) {
        g_Text.font = font;
        return;
    }
    GR_Text_CreateDefaultFont();
    g_Text.font = -1;
}

void GR_Draw_SetFont(int font) { GR_Text_SetFont(font); }
// Values outside 0 to 2 become 0, so 5 means left.
void GR_Text_SetHalign(int value) { g_Text.halign = value >= 0 && value <= 2 ? value : 0; }
void GR_Draw_SetHalign(int value) { GR_Text_SetHalign(value); }
void GR_Text_SetValign(int value) { g_Text.valign = value >= 0 && value <= 2 ? value : 0; }

void GR_Text_Reset() {
    g_Text.font = -1;
    g_Text.halign = g_Text.valign = 0;
    GR_Draw_SetColor(0);
    GR_Draw_SetAlpha(1.0f);
}

void GR_Text_Free() {
    DeleteDefaultFont();
    // inUse may point at the default font just deleted.
    g_Text.inUse = nullptr;
    GR_Text_Reset();
}

void GR_Text_SplitLines(char* text, int width, TStringList* list) {
    // Cleared before the null test, so a null text leaves no lines from an earlier split.
    list->Clear();
    if (!text) return;
    if (width < 0) width = kNoWrap;
    const int n = String_ConvertHashNewlines(text);
    std::vector<uint16_t>& buf = list->m_buffer;
    // One unit for each decoded character plus the closing 0 that ends the last line.
    buf.resize(size_t(n) + 1);
    const char* p = text;
    for (int i = 0; i < n; ++i) buf[size_t(i)] = UTF8_NextChar(&p);
    buf[size_t(n)] = 0;
    size_t len = size_t(n);
    if (width == kNoWrap) {
        size_t start = 0;
        for (size_t i = 0; i < len;) {
            const uint16_t c = buf[i];
            if (c != kCR && c != kLF) {
                ++i;
                continue;
            }
            // CR LF and LF CR are one break.
            const bool pair = i + 1 < len && (buf[i + 1] == kCR || buf[i + 1] == kLF) && buf[i + 1] != c;
            // The break's first unit becomes the line's 0. For a, CR, LF, LF, b the starts are 0,
            // 3 and 4: "a", an empty line and "b".
            buf[i] = 0;
            list->m_lines.push_back(start);
            i += pair ? 2 : 1;
            start = i;
        }
        // A text that ends in a break gets no extra empty line, so "a" followed by CR counts as
        // one.
        if (start < len) list->m_lines.push_back(start);
        return;
    }
    CFontQB* font = g_Text.inUse;
    // Where long words are cut: a break goes in before each of these units.
    // The breaks are put in by one copy at the end, not one insertion each,
    // so that cutting a long word into many lines stays linear.
    std::vector<size_t> cuts;
    size_t pos = 0;
    while (pos < len) {
        const size_t lineStart = pos;
        size_t first = pos;
        while (first < len && buf[first] == kSpace) ++first;  // drawn, not measured
        size_t q = first;
        int64_t sum = 0;
        while (q < len && sum < width && buf[q] != kCR) sum += font ? font->GetShift(buf[q++]) : (++q, 0);
        // A sum equal to the width still fits. With shifts of 8 and a width of 20 the sums run 8,
        // 16, 24, and the third character goes back.
        if (sum > width) --q;  // the last character measured goes back
        if (q < len && buf[q] == kCR) {
            buf[q] = 0;
            list->m_lines.push_back(lineStart);
            pos = q + 1;
            continue;
        }
        // Also ends the loop when only spaces remain. Without this exit pos would not advance and
        // the loop would never finish.
        if (q == lineStart || q == first) break;  // not one character fits: the rest is not drawn
        size_t end = q;
        if (q < len && buf[q] != kSpace) {
            // Walks back to the last space. For "hello world" with shifts of 8 and width 64, q
            // stops at 8, s at 6 and end at 5; "hello" is the line and the next starts at 6.
            size_t s = q;
            while (s > lineStart + 1 && buf[s - 1] != kSpace) --s;
            if (s > lineStart + 1) {
                end = s - 1;  // the last space after the line's start
            } else {
                // A word longer than the width is cut where it overflows; the
                // line's break is the one the copy puts in before unit q.
                cuts.push_back(q);
                list->m_lines.push_back(lineStart);
                // Nothing is skipped here, since unit q is a character of the word and opens the
                // next line.
                pos = q;
                continue;
            }
        }
        size_t e = end;
        while (e > lineStart && buf[e - 1] == kSpace) --e;
        if (end < len) buf[end] = 0;
        // A stretch of only spaces yields no line. Otherwise trailing spaces are cut off, so they
        // do not count when the line is aligned.
        if (e > lineStart) {
            buf[e] = 0;
            list->m_lines.push_back(lineStart);
        }
        pos = end + 1;
    }
    if (cuts.empty()) return;
    // Every unit moves up by the breaks put in before it; a line starting at
    // a cut starts after that cut's break.
    std::vector<uint16_t> out;
    out.reserve(len + cuts.size() + 1);
    size_t next = 0;
    // Runs to len inclusive to carry the closing 0 along. With eight units and cuts at 3 and 6,
    // the zeros land at 3 and 7.
    for (size_t i = 0; i <= len; ++i) {
        if (next < cuts.size() && cuts[next] == i) {
            out.push_back(0);
            ++next;
        }
        out.push_back(buf[i]);
    }
    next = 0;
    // Starts and cuts both ascend, so one pass is enough. In the same example starts 0, 3, 6
    // become 0, 4, 8.
    for (size_t& start : list->m_lines) {
        while (next < cuts.size() && cuts[next] <= start) ++next;
        start += next;
    }
    list->m_copied = out.size();
    buf.swap(out);
}

// The widest line decides; the separation has no part in it, and no lines give 0.
int GR_Text_StringWidth(const char* text, int, int width) {
    CFontQB* font = GR_Text_ChooseFont();
    const TStringList& lines = Split(text, width).list;
    int w = 0;
    for (int i = 0; i < lines.Count(); ++i) w = std::max(w, font->LineWidth(lines.Line(i)));
    return w;
}

int GR_Text_StringHeight(const char* text, int separation, int width) {
    CFontQB* font = GR_Text_ChooseFont();
    const int n = Split(text, width).list.Count();
    // The first line counts its full height and the later ones a step each: height 16, separation
    // 20 and three lines give 16 + 40 = 56.
    return n == 0 ? 0 : font->LineHeight() + (n - 1) * LineStep(font, separation);
}

namespace {

// The x offset of a line under the horizontal alignment (measured only when aligned).
int AlignedOffset(CFontQB* font, const uint16_t* line) {
    if (g_Text.halign != 1 && g_Text.halign != 2) return 0;
    const int width = font->LineWidth(line);
    // Centring halves in whole numbers, so a width of 15 moves the line left by 7.
    return g_Text.halign == 1 ? -(width / 2) : -width;
}

template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int separation, int width, DrawLine draw) {
    CFontQB* font = GR_Text_ChooseFont();
    const TStringList& lines = Split(text, width).list;
    const int h = LineStep(font, separation), n = lines.Count();
    // The block is taken as n full steps, unlike GR_Text_StringHeight: three lines at separation
    // 20 move up by 30 for middle and 60 for bottom.
    if (g_Text.valign == 1) y -= float((n * h) / 2);
    else if (g_Text.valign == 2) y -= float(n * h);
    for (int i = 0; i < n; ++i) {
        const uint16_t* line = lines.Line(i);
        // An empty line draws nothing but still takes its step down.
        if (*line) draw(font, x + float(AlignedOffset(font, line)), y, line);
        y += float(h);
    }
}

template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int separation, int width, float xs, float ys, float angle,
                          DrawLine draw) {
    CFontQB* font = GR_Text_ChooseFont();
    const TStringList& lines = Split(text, width).list;
    const float a = angle * std::numbers::pi_v<float> / 180.0f, s = std::sin(a), c = std::cos(a);
    const float h = float(LineStep(font, separation)), n = float(lines.Count());
    // The step from line to line is the scaled line height turned by the angle. At 0 degrees it is
    // straight down; at 90 degrees stepX is ys * h and stepY about 0, so lines follow each other
    // to the right.
    const float stepX = s * ys * h, stepY = c * ys * h;
    if (g_Text.valign == 1) x -= n * stepX * 0.5f, y -= n * stepY * 0.5f;
    else if (g_Text.valign == 2) x -= n * stepX, y -= n * stepY;
    for (int i = 0; i < lines.Count(); ++i) {
        const uint16_t* line = lines.Line(i);
        if (*line) {
            float o = 0.0f;
            if (g_Text.halign == 1 || g_Text.halign == 2) {
                const float w = float(font->LineWidth(line));
                o = g_Text.halign == 1 ? -(w * xs * 0.5f) : -(w * xs);
            }
            // The alignment offset runs along the turned baseline, whose direction is (c, -s)
            // because y grows downwards.
            draw(font, x + o * c, y - o * s, line);
        }
        x += stepX;
        y += stepY;
    }
}

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int separation, int width) {
    const DebugMark mark(kTextMarkerColour, "Text");
    const uint32_t colour = GR_Draw_GetColor();
    const float alpha = GR_Draw_GetAlpha();
    DrawLines(x, y, text, separation, width,
              [&](CFontQB* f, float lx, float ly, const uint16_t* line) { f->DrawLine(lx, ly, line, colour, alpha); });
}

void GR_Text_DrawColour(float x, float y, const char* text, int separation, int width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha) {
    // The alpha argument is used as given; the current draw colour and alpha play no part in the
    // coloured forms.
    DrawLines(x, y, text, separation, width, [&](CFontQB* f, float lx, float ly, const uint16_t* line) {
        f->DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int width, float xs, float ys,
                             float angle) {
    const DebugMark mark(kTextMarkerColour, "Text");
    const uint32_t colour = GR_Draw_GetColor();
    const float alpha = GR_Draw_GetAlpha();
    DrawLinesTransformed(x, y, text, separation, width, xs, ys, angle, [&](CFontQB* f, float lx, float ly, const uint16_t* line) {
        f->DrawLineTransformed(lx, ly, line, xs, ys, angle, colour, alpha);
    });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int width, float xs, float ys,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawLinesTransformed(x, y, text, separation, width, xs, ys, angle, [&](CFontQB* f, float lx, float ly, const uint16_t* line) {
        f->DrawLineTransformedColour(lx, ly, line, xs, ys, angle, c1, c2, c3, c4, alpha);
    });
}
