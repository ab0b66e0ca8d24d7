// The surface table and the surface target stack.
#include "runner/graphics/surface.h"

#include <algorithm>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/hash.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"

// Keeps the surfaces in a hash table by id and saves and restores the drawing state around a
// change of render target. A record owns a texture id: creating fills it, releasing frees it, and
// the drawing calls look it up and hand it to the texture drawing. Setting target slot 0 writes
// the viewport, view, projection mode and bound ids to g_stack and pushes the device's own stack;
// resetting pops both and puts the state back. Freeing and resizing therefore also edit saved
// entries that name the surface. g_AppSurface mirrors the size of the application surface, and the
// size getters answer from it.
GR_AppSurfaceState g_AppSurface;

namespace {

// Words 0-3 hold the viewport, 4-7 the view, 8 the bits of the view angle, 9 the orthographic flag
// and 10-13 the ids of the four targets. Free, resize and reset rely on these positions.
constexpr int kWordsPerEntry = 14;
// Entries start at multiples of 14. The last start allowed is 490, which fills words 490 to 503 of
// the 510 in g_stack; at 504 a push is refused, so the stack holds 36 entries.
constexpr int kStackLimitWords = 496;  // a push is refused above this

CHash<SurfaceRecord*>& Table() {
    // Allocated on first use and never deleted, so no static constructor or destructor can find
    // the table missing.
    static CHash<SurfaceRecord*>* table = new CHash<SurfaceRecord*>(128);
    return *table;
}

int32_t g_nextId = 0;
// The surface id bound to each slot, -1 for none.
int32_t g_targets[4] = {-1, -1, -1, -1};
uint32_t g_stack[kStackLimitWords + kWordsPerEntry];
int g_stackWords = 0;

// A wantedId of 0 or more refills an existing record, as a resize needs; a negative one allots a
// new id and record.
int NewSurface(int width, int height, int wantedId, bool special, int kind) {
    SurfaceRecord* r = nullptr;
    int id = wantedId;
    if (wantedId >= 0) {
        r = Table().Find(wantedId);
        // An unknown id is refused before any texture is made, so nothing is left without an
        // owner.
        if (!r) return -1;
    } else {
        // The search starts at the counter and passes ids that are still in the table, which
        // matters once GR_Surface_ResetIds has set the counter back.
        id = g_nextId;
        while (Table().FindNode(id)) ++id;
        g_nextId = id + 1;
        r = new SurfaceRecord;
        r->id = id;
        Table().Insert(id, r);
    }
    // This overwrites the texture id without freeing the old texture, so a caller that reuses a
    // record must have released it first. Without `special` the kind passed on is 4, whatever was
    // given.
    r->texture = GR_Texture_CreateEmpty(width, height, true, special, special ? kind : 4);
    r->width = width;
    r->height = height;
    if (id == g_AppSurface.id) {
        g_AppSurface.width = width;
        g_AppSurface.height = height;
    }
    return id;
}

// Copies the bits instead of converting the value, so an angle of 22.5 comes back from the integer
// stack exactly.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The version-2 model sets every view through its default camera.
void ApplyView(float x, float y, float w, float h, float angle) {
    if (g_Header.version2) GR_Camera_SetViewProjection(x, y, w, h, angle);
    else GR_SetViewProjection(x, y, w, h, angle);
}

// The device level popped last holds the textures the targets had when they
// were saved; a surface resized since then has a new one, which is bound in
// its place. Only a slot whose saved texture was freed is bound again: after
// a refused set the two stacks are a level apart, and the saved ids then
// name the target of another level.
void RebindSavedTargets() {
    for (int i = 0; i < 4; ++i) {
        if (!GR_D3D_PoppedTargetWasFreed(i)) continue;
        // A surface freed since the save has -1 in its saved entry, so s is null and the slot
        // keeps what the device pop bound.
        const SurfaceRecord* s = g_targets[i] >= 0 ? Table().Find(g_targets[i]) : nullptr;
        TextureRecord* tex = s ? GR_Texture_Get(s->texture) : nullptr;
        if (tex && GR_D3D_CurrentTarget(i) != tex) GR_D3D_SetRenderTargetTexture(i, tex);
    }
}

// An extra slot binds without a push, so freeing its surface pops nothing and
// the slot would go on naming it; a later pop would then bind whichever
// surface takes the id next.
void ForgetExtraSlots(int id) {
    for (int i = 1; i < 4; ++i) {
        if (g_targets[i] == id) g_targets[i] = -1;
    }
}

}  // namespace

int GR_Surface_MaxSide() { return std::min(8192, GR_D3D_GetMaxTextureSize()); }

int GR_Surface_Create(int width, int height, int wantedId) { return NewSurface(width, height, wantedId, false, 4); }
int GR_Surface_CreateSpecial(int width, int height, int wantedId, int kind) {
    return NewSurface(width, height, wantedId, true, kind);
}

SurfaceRecord* GR_Surface_Get(int id) { return Table().Find(id); }
bool GR_Surface_Exists(int id) { return Table().FindNode(id) != nullptr; }

// The caller must delete the returned record or give it a new texture, because its texture field
// still holds the freed id.
SurfaceRecord* GR_Surface_ReleaseTexture(int id) {
    SurfaceRecord* r = Table().Find(id);
    if (!r) return nullptr;
    for (int32_t t : g_targets) {
        // A surface that is bound loses its place as target before its texture is freed. The reset
        // rewrites g_targets, so the loop ends right after it.
        if (t == id) {
            GR_Surface_ResetTarget();
            break;
        }
    }
    GR_Texture_Free(r->texture);
    return r;
}

void GR_Surface_Free(int id, bool forced) {
    // The application surface goes only when forced; surface_free passes false.
    if (id == g_AppSurface.id && !forced) return;
    if (!GR_Surface_Exists(id)) return;
    GraphicsFlush();
    GR_Surface_ReleaseTexture(id);
    // This follows the release because the reset in there copies saved ids back into g_targets,
    // and one of them may be this surface.
    ForgetExtraSlots(id);
    Table().DeleteWithValue(id, HASH_DELETE_VALUE);
    // Saved targets forget it too: popping back to it restores the back buffer.
    for (int at = 0; at < g_stackWords; at += kWordsPerEntry) {
        for (int i = 0; i < 4; ++i) {
            if (int32_t(g_stack[at + 10 + i]) == id) g_stack[at + 10 + i] = uint32_t(-1);
        }
    }
}

bool GR_Surface_Resize(int id, int width, int height) {
    GraphicsFlush();
    const SurfaceRecord* old = GR_Surface_Get(id);
    // The old size is copied out now because `old` and `r` are the same record, which is zeroed
    // below.
    const int32_t oldW = old ? old->width : 0, oldH = old ? old->height : 0;
    SurfaceRecord* r = GR_Surface_ReleaseTexture(id);
    if (!r) return false;
    r->texture = -1;
    r->width = r->height = 0;
    // Until the new texture exists the mirrored size is 1 by 1; NewSurface then writes the real
    // one.
    if (id == g_AppSurface.id) g_AppSurface.width = g_AppSurface.height = 1;
    // Passing the existing id keeps the record, so scripts go on using the same surface id after
    // the resize.
    if (GR_Surface_Create(width, height, id) < 0) return false;
    // Saved states of it as a target (the pop binds its new texture): a
    // viewport and view that covered the old surface cover the new one.
    const uint32_t oldSize[4] = {0, 0, uint32_t(oldW), uint32_t(oldH)};
    const uint32_t newSize[4] = {0, 0, uint32_t(width), uint32_t(height)};
    for (int at = 0; at < g_stackWords; at += kWordsPerEntry) {
        uint32_t* w = g_stack + at;
        if (int32_t(w[10]) != id) continue;
        // Part 0 is the viewport and part 4 the view, each as x, y, width, height. When a 320x240
        // surface becomes 640x480, a saved {0, 0, 320, 240} turns into {0, 0, 640, 480}, while a
        // viewport of {0, 0, 160, 240} stays as the script set it.
        for (int part : {0, 4}) {
            if (std::equal(oldSize, oldSize + 4, w + part)) std::copy(newSize, newSize + 4, w + part);
        }
    }
    return true;
}

int GR_Surface_GetWidth(int id) {
    // The mirror answers even if the table has no such record.
    if (id == g_AppSurface.id) return g_AppSurface.width;
    const SurfaceRecord* r = GR_Surface_Get(id);
    return r ? r->width : -1;
}

int GR_Surface_GetHeight(int id) {
    if (id == g_AppSurface.id) return g_AppSurface.height;
    const SurfaceRecord* r = GR_Surface_Get(id);
    return r ? r->height : -1;
}

int GR_Surface_GetTexture(int id) {
    const SurfaceRecord* r = GR_Surface_Get(id);
    return r ? r->texture : -1;
}

bool GR_Surface_SetTarget(int slot, int id) {
    if (slot < 0 || slot > 3 || !g_D3D.device) return false;
    GraphicsFlush();
    const SurfaceRecord* s = GR_Surface_Get(id);
    TextureRecord* tex = s ? GR_Texture_Get(s->texture) : nullptr;
    // Tested before anything is saved, so a missing surface or a full stack changes neither stack.
    if (!tex || g_stackWords > kStackLimitWords) return false;
    // Slots 1 to 3 push nothing. Their ids are saved with the next push for slot 0 and come back
    // when that entry is popped.
    if (slot > 0) {
        g_targets[slot] = id;
        return GR_D3D_SetRenderTargetTexture(slot, tex);
    }
    // The saved state goes first: a set refused below leaves its entry, so
    // that the frame's end finds the stack unbalanced and says so.
    const GR_ViewState& v = g_View;
    uint32_t* w = g_stack + g_stackWords;
    w[0] = uint32_t(v.vpX);
    w[1] = uint32_t(v.vpY);
    w[2] = uint32_t(v.vpWidth);
    w[3] = uint32_t(v.vpHeight);
    // The view is kept in whole units: a viewX of 10.7 comes back as 10.
    w[4] = uint32_t(int32_t(v.viewX));
    w[5] = uint32_t(int32_t(v.viewY));
    w[6] = uint32_t(int32_t(v.viewWidth));
    w[7] = uint32_t(int32_t(v.viewHeight));
    w[8] = FloatBits(v.viewAngle);
    w[9] = g_3D.orthographic ? 1 : 0;
    for (int i = 0; i < 4; ++i) w[10 + i] = uint32_t(g_targets[i]);
    g_stackWords += kWordsPerEntry;
    if (!GR_D3D_PushRenderTarget()) {
        Error_Report("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                     false);
        return false;
    }
    // A target that cannot be bound leaves both stacks pushed: the caller's
    // matching reset pops them.
    if (!GR_D3D_SetRenderTargetTexture(0, tex)) return false;
    GR_D3D_SetViewport(0, 0, s->width, s->height);
    // The view matches the surface's size, so one unit is one pixel and (0, 0) is its corner.
    ApplyView(0, 0, float(s->width), float(s->height), 0);
    // Recorded only once the bind has succeeded; the previous id is already in word 10 of the
    // saved entry.
    g_targets[0] = id;
    GR_View_InvalidateCullRect();
    return true;
}

bool GR_Surface_SetTargetSimple(int id) { return GR_Surface_SetTarget(0, id); }

bool GR_Surface_ResetTarget() {
    if (!g_D3D.device) return false;
    GraphicsFlush();
    // The device stack goes first; if it has nothing to pop, the saved state stays untouched.
    if (!GR_D3D_PopRenderTarget()) return false;
    // The device had a level but no saved entry matches it, so there is no view to restore and
    // slot 0 is marked as unbound.
    if (g_stackWords < kWordsPerEntry) {
        g_targets[0] = -1;
        return false;
    }
    g_stackWords -= kWordsPerEntry;
    const uint32_t* w = g_stack + g_stackWords;
    // The ids must be back before RebindSavedTargets, which looks up surfaces through g_targets.
    for (int i = 0; i < 4; ++i) g_targets[i] = int32_t(w[10 + i]);
    RebindSavedTargets();
    g_3D.orthographic = w[9] != 0;
    // While the GUI events run, the window projection takes the place of the saved viewport and
    // view.
    if (g_AppSurface.drawingGui) {
        GR_Screen_SetWindowProjection();
    } else {
        GR_D3D_SetViewport(int32_t(w[0]), int32_t(w[1]), int32_t(w[2]), int32_t(w[3]));
        // The cast through int32_t brings back the sign: a viewX of -16 is stored as 0xFFFFFFF0
        // and would otherwise become a huge positive number.
        ApplyView(float(int32_t(w[4])), float(int32_t(w[5])), float(int32_t(w[6])), float(int32_t(w[7])), BitsFloat(w[8]));
    }
    GR_View_InvalidateCullRect();
    return true;
}

int GR_Surface_TargetId(int slot) { return slot >= 0 && slot < 4 ? g_targets[slot] : -1; }
int GR_Surface_StackDepth() { return g_stackWords / kWordsPerEntry; }
// Only the count is cleared; g_targets and the device's stack are left alone.
void GR_Surface_ClearStack() { g_stackWords = 0; }

void GR_Surface_Draw(int id, float x, float y) {
    if (const SurfaceRecord* r = GR_Surface_Get(id)) GR_Texture_Draw(r->texture, x, y);
}

void GR_Surface_DrawExt(int id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    if (const SurfaceRecord* r = GR_Surface_Get(id)) {
        // The factor is pi / 180: scripts give degrees and the texture drawing takes radians, so
        // 90 becomes about 1.5708.
        GR_Texture_DrawExt(r->texture, 0, 0, x, y, xs, ys, angle * 0.017453292f, colour, alpha);
    }
}

void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const SurfaceRecord* r = GR_Surface_Get(id);
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; the record's
    // size is tested because it is divided by below.
    if (!r || !(width > 0) || !(height > 0) || r->width <= 0 || r->height <= 0) return;
    // The target size becomes a scale: a surface 64 wide drawn 160 wide gets 2.5.
    GR_Texture_DrawExt(r->texture, 0, 0, x, y, width / float(r->width), height / float(r->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xs, float ys,
                         uint32_t colour, float alpha) {
    const SurfaceRecord* r = GR_Surface_Get(id);
    // This call reports a missing surface itself; the other drawing calls here skip it silently.
    if (!r) {
        Error_ReportScript("Trying to use non-existing surface.", false);
        return false;
    }
    GR_Texture_DrawPart(r->texture, left, top, width, height, x, y, xs, ys, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (const SurfaceRecord* r = GR_Surface_Get(id)) {
        GR_Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xs, ys, angle * 0.017453292f, c1, c2, c3, c4,
                               alpha);
    }
}

void GR_Surface_DrawTiled(int id, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                          float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    if (const SurfaceRecord* r = GR_Surface_Get(id)) {
        GR_Texture_DrawTiled(r->texture, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight,
                             colour, alpha);
    }
}

SurfaceRecord* GR_Surface_IterNext(SurfaceIterator* it) {
    // The position is copied into a real hash iterator and back on each call, so the header can
    // offer SurfaceIterator without exposing CHash.
    CHashIterator<SurfaceRecord*> h(&Table());
    h.bucket = it->bucket;
    h.node = static_cast<CHash<SurfaceRecord*>::Node*>(it->node);
    SurfaceRecord* r = Hash_IteratorNext(&h);
    it->bucket = h.bucket;
    it->node = h.node;
    return r;
}

void GR_Surface_ResetIds() { g_nextId = 0; }

int GR_Surface_Count() { return Table().Count(); }

void GR_Surface_FreeAll() {
    SurfaceIterator it;
    // The walk only releases textures. Records are deleted together afterwards, because deleting
    // one here would take away the node the iterator stands on.
    while (SurfaceRecord* r = GR_Surface_IterNext(&it)) {
        GR_Surface_ReleaseTexture(r->id);
        ForgetExtraSlots(r->id);
    }
    Table().Clear(HASH_DELETE_VALUE);
    g_AppSurface.id = kNoAppSurface;
}
