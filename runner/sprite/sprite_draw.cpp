// The drawing operations of a sprite: the frame is chosen, culled against
// the view, and handed to the textured quads as its page entry.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/profile_markers.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Keeps the sign of the angle, unlike the collision Placement, which negates it to map backwards.
float Radians(float degrees) { return static_cast<float>(double(degrees) * double(3.1415927f) / 180.0); }

// Whether the square of half-size reach (rx across, ry down) around (x, y)
// touches the cull rectangle. A camera that is not 2-D sees beyond that
// rectangle, so nothing is culled while one is drawing.
bool Visible(float x, float y, float rx, float ry) {
    // The rectangle is brought up to date lazily, so this must come before its edges are read.
    if (g_View.cullStale) GR_View_UpdateCullRect();
    const GR_ViewState& v = g_View;
    // Each side compares the reach with how far the point lies beyond that edge. With the left
    // edge at 0 and x at -20, a reach of 16 is culled and a reach of 20 just touches and is drawn.
    return (double(ry) >= double(float(v.cullTop)) - y && double(ry) >= double(y) - float(v.cullBottom) &&
            double(rx) >= double(float(v.cullLeft)) - x && double(rx) >= double(x) - float(v.cullRight)) ||
           GR_Camera_ActiveIsNot2D();
}

// A frame the quads refuse is only reported.
void Report(const CSprite* s, TPageEntry* e, bool drawn) {
    // Callers pass "e && draw call", so a null entry never reaches the quads and is reported here
    // like a refused one. An unnamed sprite prints as an empty string.
    if (!e || !drawn) dbg_csol->Output("Error attempting to draw sprite %s\n", s->m_name ? s->m_name : "");
}

// Whether the page rectangle of an entry that maps its texels one to one onto
// the whole w x h cell holds only texels of alpha 255, read back from the page.
bool CellOpaque(const TPageEntry* e, int w, int h) {
    // An entry that covers only part of the cell, is scaled, or starts at a negative page position
    // is rejected without a read-back. A 32 x 32 cell whose target starts at column 2 fails here,
    // as its first columns hold no texels.
    if (e->targetX != 0 || e->targetY != 0 || e->targetWidth != w || e->targetHeight != h || e->sourceWidth != w ||
        e->sourceHeight != h || w <= 0 || h <= 0 || e->sourceX < 0 || e->sourceY < 0) {
        return false;
    }
    TextureRecord* r = GR_Texture_Get(e->texture);
    // The size goes in by pointer and is compared afterwards, so a read that reports another size
    // counts as not opaque.
    int rw = w, rh = h;
    std::vector<uint32_t> pixels;
    if (!r || !GR_Surface_ReadPixels(r, e->sourceX, e->sourceY, &rw, &rh, &pixels) || rw != w || rh != h ||
        pixels.size() < size_t(w) * size_t(h)) {
        return false;
    }
    // Alpha is the top byte of each 32-bit texel. The range is in bounds because the buffer's size
    // was checked above.
    return std::all_of(pixels.begin(), pixels.begin() + std::ptrdiff_t(size_t(w) * size_t(h)),
                       [](uint32_t p) { return (p >> 24) == 0xFFu; });
}

}  // namespace

// Expects a frame already wrapped into range, since it indexes the cache directly;
// Sprite_FrameOpaque does that wrapping.
bool CSprite::FrameOpaque(int frame) const {
    if (m_kind != 0 || !IsDataFileSprite()) return false;
    const TPageEntry* e = PageEntry(frame);
    if (!e) return false;
    // When the number of page entries changes, the whole cache is dropped; the null pointers put
    // in its place match no real entry, so each frame is read again when next asked for.
    if (m_opaqueFrames.size() != m_pageEntries.size()) m_opaqueFrames.assign(m_pageEntries.size(), {nullptr, false});
    auto& known = m_opaqueFrames[size_t(frame)];
    // The answer is stored with the entry it was read for, which saves a page read-back on each
    // call; a different entry pointer causes a new read.
    if (known.first != e) known = {e, CellOpaque(e, m_width, m_height)};
    return known.second;
}

bool Sprite_FrameOpaque(int sprite, int subimg) {
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    if (!s) return false;
    const int f = s->WrapFrame(subimg);
    return f >= 0 && s->FrameOpaque(f);
}

void CSprite::Draw(int frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    const ProfilerSection marker(kSectionSpriteDraw);
    const int f = WrapFrame(frame);
    // Skeletons leave before the frame test and the culling, and get the caller's frame unwrapped.
    // Without a skeleton instance nothing is drawn or reported.
    if (m_kind == 2) {
        if (m_skeleton) m_skeleton->DrawInstance(frame, x, y, xs, ys, angle, colour, alpha);
        return;
    }
    if (f < 0) return;
    if (!g_3D.mode && !g_View.noCulling) {
        // The cull radius reaches from the origin to the farthest corner, so a square of that
        // half-size covers the frame at any angle. A 32 x 32 sprite with its origin at (0, 0) has
        // radius 46; scales 2 and 1 give a reach of 92. The absolute values allow for mirrored,
        // negative scales.
        const float reach = std::max(std::fabs(float(double(m_cullRadius) * xs)), std::fabs(float(double(m_cullRadius) * ys)));
        if (!Visible(x, y, reach, reach)) return;
    }
    // Vector shapes take the unwrapped frame and the angle in degrees; the bitmap path below
    // passes the wrapped frame and radians.
    if (m_kind == 1) return DrawVector(frame, float(m_xOrigin), float(m_yOrigin), x, y, xs, ys, angle, colour, alpha);
    TPageEntry* e = PageEntry(f);
    Report(this, e, e && GR_TPage_DrawExt(e, float(m_xOrigin), float(m_yOrigin), x, y, xs, ys, Radians(angle), colour, alpha));
}

void CSprite::DrawSimple(int frame, float x, float y) {
    const ProfilerSection marker(kSectionSpriteDrawSimple);
    const int f = WrapFrame(frame);
    if (m_kind == 2) {
        if (m_skeleton) m_skeleton->DrawInstance(frame, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
        return;
    }
    if (f < 0) return;
    if (!g_View.noCulling && !Visible(x, y, float(m_cullRadius), float(m_cullRadius))) return;
    // Shapes and skeletons draw whole in white: only bitmap frames take the draw alpha.
    if (m_kind == 1) return DrawVector(frame, float(m_xOrigin), float(m_yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    TPageEntry* e = PageEntry(f);
    // This call has no origin parameter, so the origin is subtracted here: x = 100 with origin 16
    // starts at 84.
    Report(this, e, e && GR_TPage_Draw(e, x - float(m_xOrigin), y - float(m_yOrigin)));
}

void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
    const int f = WrapFrame(frame);
    // Besides skipping empty targets, this keeps the divisions below away from a zero width or
    // height. Skeleton sprites are dropped without a report.
    if (f < 0 || m_kind == 2 || w <= 0 || h <= 0 || m_width <= 0 || m_height <= 0) return;
    // The target size becomes a scale: 64 over a 32-pixel sprite is 2. The origin is passed as 0,
    // so (x, y) is the top left corner and not the sprite's origin.
    const float xs = float(double(w) / m_width), ys = float(double(h) / m_height);
    if (m_kind == 1) return DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
    TPageEntry* e = PageEntry(f);
    Report(this, e, e && GR_TPage_DrawExt(e, 0, 0, x, y, xs, ys, 0, colour, alpha));
}

void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    const int f = WrapFrame(frame);
    // Any sprite with page entries: the data file's, or a run-time sprite's own.
    if (f < 0 || m_pageEntries.empty()) return;
    // The four corners go on as given; neither the origin nor the cull radius is applied.
    TPageEntry* e = PageEntry(f);
    Report(this, e, e && GR_TPage_DrawStretched(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha));
}

void CSprite::DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                       uint32_t colour, float alpha) {
    const int f = WrapFrame(frame);
    // Other kinds are dropped silently here; the part builtins report them before they call.
    if (f < 0 || m_kind != 0) return;
    TPageEntry* e = PageEntry(f);
    Report(this, e, e && GR_TPage_DrawPart(e, left, top, w, h, x, y, xs, ys, 0, colour, alpha));
}

void CSprite::DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const int f = WrapFrame(frame);
    // Only bitmap sprites pass, as in DrawPart; the builtin has already reported the other kinds.
    if (f < 0 || m_kind != 0) return;
    if (!g_View.noCulling) {
        const float rx = std::fabs(float(double(m_cullRadius) * xs)), ry = std::fabs(float(double(m_cullRadius) * ys));
        if (!Visible(x, y, rx, ry)) return;
    }
    TPageEntry* e = PageEntry(f);
    Report(this, e, e && GR_TPage_DrawGeneral(e, left, top, w, h, x, y, xs, ys, Radians(angle), c1, c2, c3, c4, alpha));
}

void CSprite::DrawTiled(int frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                        float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    const int f = WrapFrame(frame);
    // Vector sprites leave before the frame test and handle the unwrapped frame themselves.
    if (m_kind == 1) return DrawVectorTiled(frame, x, y, xs, ys, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight,
                                            colour, alpha);
    if (f < 0 || m_kind != 0) return;
    TPageEntry* e = PageEntry(f);
    // There is no culling against (x, y): the copies spread over the area, so that one position
    // doesn't tell whether any of them is visible.
    Report(this, e, e && GR_TPage_DrawTiled(e, float(m_xOrigin), float(m_yOrigin), x, y, xs, ys, htiled, vtiled, areaLeft, areaTop,
                                  areaWidth, areaHeight, colour, alpha));
}
