// Drawing one line of a font: texture fonts put six vertices a glyph into
// the vertex batch, sprite fonts draw a sprite frame a glyph.
#include <cmath>

#include "runner/sprite/sprite_table.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/font.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// Corners top-left, top-right, bottom-right, bottom-left, each moved out by
// the texel border along the screen's axes.
void Widen(float* x, float* y, float b) {
    x[0] -= b, y[0] -= b;
    x[1] += b, y[1] -= b;
    x[2] += b, y[2] += b;
    x[3] -= b, y[3] += b;
}

// The colours of the whole line's corners, merged at a glyph's place in it:
// top-left, top-right, bottom-right, bottom-left of the glyph from p to next.
struct Shading {
    uint32_t c1, c2, c3, c4;
    float total;  // the line's width
    uint32_t Merge(uint32_t a, uint32_t b, float p) const { return GR_Colour_Merge(a, b, total > 0 ? p / total : 0.0f); }
    void Corners(float p, float next, uint32_t out[4]) const {
        out[0] = Merge(c1, c2, p);
        out[1] = Merge(c1, c2, next);
        out[2] = Merge(c4, c3, next);
        out[3] = Merge(c4, c3, p);
    }
};

}  // namespace

const TextureEntry* CFontQB::ImageTexture() const {
    const int id = m_pageEntry ? m_pageEntry->texture : m_texture;
    return GR_Texture_Exists(id) ? GR_Texture_Entry(id) : nullptr;
}

void CFontQB::EmitGlyph(const TextureEntry* t, const FontGlyph& g, const float* x, const float* y, uint32_t argb) {
    if (!m_pageEntry && g.x == -1 && g.y == -1) return;  // not in the glyph cache
    const float ix = float(g.x) + (m_pageEntry ? float(m_pageEntry->sourceX) : 0.0f);
    const float iy = float(g.y) + (m_pageEntry ? float(m_pageEntry->sourceY) : 0.0f);
    const float b = m_texelBorder;
    GR_Texture_EmitQuad(t->record, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], (ix - b) * t->texelWidth,
                        (iy - b) * t->texelHeight, (ix + float(g.width) + b) * t->texelWidth,
                        (iy + float(g.height) + b) * t->texelHeight, argb, argb, argb, argb);
}

bool CFontQB::LineSprite(CSprite** sprite) const {
    *sprite = nullptr;
    if (m_sprite == -1) return true;
    if (!Sprite_Exists(m_sprite)) return false;
    *sprite = Sprite_Data(m_sprite);
    return true;
}

void CFontQB::DrawGlyphGeneral(CSprite* sprite, const FontGlyph& g, uint16_t c, float x, float y, float xs, float ys,
                               float degrees, const uint32_t* k, float alpha) {
    if (sprite) {
        if (c == ' ') return;  // a sprite font's space only moves the pen
        sprite->DrawGeneral(g.width, 0, 0, float(sprite->m_width), float(sprite->m_height), x, y, xs, ys, degrees, k[0], k[1],
                            k[2], k[3], alpha);
    } else if (m_pageEntry) {
        GR_TPage_DrawGeneral(m_pageEntry, g.x, g.y, g.width, g.height, x, y, xs, ys, degrees * kRadiansPerDegree, k[0], k[1],
                             k[2], k[3], alpha);
    } else if (!(g.x == -1 && g.y == -1)) {
        GR_Texture_DrawGeneral(m_texture, g.x, g.y, g.width, g.height, x, y, xs, ys, degrees * kRadiansPerDegree, k[0], k[1],
                               k[2], k[3], alpha);
    }
}

void CFontQB::DrawLine(float x, float y, const uint16_t* line, uint32_t colour, float alpha) {
    DrawLineTransformed(x, y, line, m_xScale, m_yScale, 0.0f, colour, alpha);
}

void CFontQB::DrawLineTransformed(float x, float y, const uint16_t* line, float xs, float ys, float angle,
                                  uint32_t colour, float alpha) {
    CSprite* sprite = nullptr;
    if (!line || !LineSprite(&sprite)) return;
    const TextureEntry* image = sprite ? nullptr : ImageTexture();
    if (!sprite && !image) return;  // nothing to draw from
    const uint32_t argb = GR_Colour_ToARGB(colour, alpha);
    const bool turned = std::fabs(angle) >= 0.001f;
    const float a = angle * kRadiansPerDegree;
    const float s = turned ? std::sin(a) : 0.0f, c = turned ? std::cos(a) : 1.0f;
    for (const uint16_t* p = line; *p; ++p) {
        const FontGlyph* g = GetGlyph(*p);
        if (!g) continue;
        // The glyph's top-left corner: the pen moved along the line by the offset.
        const float gx = x + c * xs * float(g->offset), gy = y - s * xs * float(g->offset);
        if (sprite) {
            if (*p != ' ') sprite->Draw(g->width, gx, gy, xs, ys, angle, colour, alpha);
        } else {
            const float w = float(g->width), h = float(g->height);
            float qx[4] = {gx, gx + c * w * xs, gx + c * w * xs + s * h * ys, gx + s * h * ys};
            float qy[4] = {gy, gy - s * w * xs, gy - s * w * xs + c * h * ys, gy + c * h * ys};
            Widen(qx, qy, m_texelBorder);
            EmitGlyph(image, *g, qx, qy, argb);
        }
        x += c * xs * float(g->shift);
        y -= s * xs * float(g->shift);
    }
}

namespace {

// Calls each(glyph, character, corner colours) for every glyph of the line
// found in the font, the colours shaded across the whole line's width.
template <typename Each>
void EachShadedGlyph(CFontQB* font, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, Each each) {
    const Shading shade{c1, c2, c3, c4, float(font->LineWidth(line))};
    float p = 0.0f;
    for (const uint16_t* ch = line; *ch; ++ch) {
        const FontGlyph* g = font->GetGlyph(*ch);
        if (!g) continue;
        uint32_t k[4];
        shade.Corners(p, p + float(g->shift), k);
        each(*g, *ch, k);
        p += float(g->shift);
    }
}

}  // namespace

void CFontQB::DrawLineColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             float alpha) {
    CSprite* sprite = nullptr;
    if (!line || !LineSprite(&sprite)) return;
    EachShadedGlyph(this, line, c1, c2, c3, c4, [&](const FontGlyph& g, uint16_t ch, const uint32_t* k) {
        if (sprite) {
            DrawGlyphGeneral(sprite, g, ch, x + float(g.offset) * m_xScale, y, m_xScale, m_yScale, 0, k, alpha);
            x += float(g.shift) * m_xScale;
        } else {
            // A font with a page entry draws at its own scale, the glyph cache at 1.
            DrawGlyphGeneral(nullptr, g, ch, x + float(g.offset), y, m_pageEntry ? m_xScale : 1.0f,
                             m_pageEntry ? m_yScale : 1.0f, 0, k, alpha);
            x += float(g.shift);
        }
    });
}

void CFontQB::DrawLineTransformedColour(float x, float y, const uint16_t* line, float xs, float ys, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    CSprite* sprite = nullptr;
    if (!line || !LineSprite(&sprite)) return;
    const float a = angle * kRadiansPerDegree, s = std::sin(a), c = std::cos(a);
    EachShadedGlyph(this, line, c1, c2, c3, c4, [&](const FontGlyph& g, uint16_t ch, const uint32_t* k) {
        DrawGlyphGeneral(sprite, g, ch, x + c * float(g.offset) * xs, y - s * float(g.offset) * xs, xs, ys, angle, k, alpha);
        x += c * xs * float(g.shift);
        y -= s * xs * float(g.shift);
    });
}
