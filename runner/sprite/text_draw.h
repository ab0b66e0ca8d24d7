// Text drawing: the current font and alignment, the splitting of a text into
// lines (at "#", at line breaks, and at spaces when a wrap width is given),
// measuring, and the four ways of drawing a text: plain, scaled and rotated,
// with four corner colours, or both. Separations and wrap widths below 0
// mean none; colours are script colours, angles degrees, alpha 0 to 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontQB;

// The lines of one text. Invariant: the buffer holds the text's UTF-16 units
// with a 0 ending each line; each line is the offset of its first unit, in
// order, and no line reaches past its 0.
class TStringList {
public:
    int Count() const { return int(m_lines.size()); }
    const uint16_t* Line(int i) const { return m_buffer.data() + m_lines[size_t(i)]; }
    void Clear();
    // Units written into the buffer after the text was decoded into it: the
    // breaks that cut long words go in during one copy, so this stays within
    // the text's length plus one unit a cut.
    size_t UnitsCopied() const { return m_copied; }

private:
    friend void GR_Text_SplitLines(char* text, int width, TStringList* list);
    std::vector<uint16_t> m_buffer;
    std::vector<size_t> m_lines;
    size_t m_copied = 0;
};

struct GR_TextState {
    int font = -1;    // draw_set_font's choice; -1: the default font
    int halign = 0;   // 0 left, 1 centre, 2 right
    int valign = 0;   // 0 top, 1 middle, 2 bottom
    CFontQB* defaultFont = nullptr;
    CFontQB* inUse = nullptr;
};
extern GR_TextState g_Text;

void GR_Text_SetFont(int font);
void GR_Draw_SetFont(int font);
void GR_Text_SetHalign(int value);
void GR_Draw_SetHalign(int value);
void GR_Text_SetValign(int value);
// At game end: no font, left and top, black and opaque.
void GR_Text_Reset();
// At shut-down: the default font deleted, then as GR_Text_Reset.
void GR_Text_Free();
void GR_Text_CreateDefaultFont();
// The font of the next measure or draw: the current font, else the default.
CFontQB* GR_Text_ChooseFont();

// text is UTF-8 and is changed in place; the lines are measured with the font in use.
void GR_Text_SplitLines(char* text, int width, TStringList* list);
int GR_Text_StringWidth(const char* text, int separation, int width);
int GR_Text_StringHeight(const char* text, int separation, int width);
void GR_Text_Draw(float x, float y, const char* text, int separation, int width);
void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int width, float xs, float ys,
                             float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int separation, int width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int width, float xs, float ys,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

void GR_Text_RegisterBuiltins();
