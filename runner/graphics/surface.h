// Surfaces: render-target textures that scripts draw into and then draw,
// copy, read or save, addressed by integer ids; and the target stack that
// surface_set_target pushes and surface_reset_target pops.
//
// Invariant: every live surface has exactly one record in the table; ids
// only grow (a freed or reset id is never handed out again). Each entry of
// the saved-state stack matches one level of the device target stack, and a
// refused surface_set_target leaves both stacks as they were.
#pragma once

#include <cstdint>

struct SurfaceRecord {
    int32_t id = -1;
    int32_t texture = -1;  // a render-target texture id; -1 while it is being re-created
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t kNoAppSurface = int32_t(0xFEEEDEAD);

// The application surface's state, which the redraw owns and the surface
// table reads and writes.
struct GR_AppSurfaceState {
    bool enabled = true;
    bool drawEnabled = true;
    bool inUse = true;
    int32_t id = kNoAppSurface;
    int32_t width = -1, height = -1;
    int32_t restoreWidth = -1, restoreHeight = -1;
    bool resizePending = false;
    int32_t newWidth = 0, newHeight = 0;
    bool drawingGui = false;  // while the GUI events run
    // The back buffer may take the surface's pixels in place of a
    // composition that copies them whole (off in tests that compare both).
    bool lendToBackBuffer = true;
};
extern GR_AppSurfaceState g_AppSurface;

// The largest side a script may give a surface: 8192, or the device's largest
// texture when that is smaller.
int GR_Surface_MaxSide();
int GR_Surface_Create(int width, int height, int wantedId);
int GR_Surface_CreateSpecial(int width, int height, int wantedId, int kind);
SurfaceRecord* GR_Surface_Get(int id);
bool GR_Surface_Exists(int id);
SurfaceRecord* GR_Surface_ReleaseTexture(int id);
void GR_Surface_Free(int id, bool forced);
bool GR_Surface_Resize(int id, int width, int height);
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);
bool GR_Surface_SetTarget(int slot, int id);
bool GR_Surface_SetTargetSimple(int id);
bool GR_Surface_ResetTarget();
// The surface bound to a render-target slot, -1 for none.
int GR_Surface_TargetId(int slot);
// Entries of the saved-state stack.
int GR_Surface_StackDepth();
// Empties the saved-state stack; the redraw does so after reporting it unbalanced.
void GR_Surface_ClearStack();
void GR_Surface_Draw(int id, float x, float y);
void GR_Surface_DrawExt(int id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xs, float ys,
                         uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                          float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

// Walks every surface in bucket order; start with a zeroed iterator.
struct SurfaceIterator {
    int32_t bucket = 0;
    void* node = nullptr;
};
SurfaceRecord* GR_Surface_IterNext(SurfaceIterator* it);
// Numbering as a fresh process starts it (for tests; the run never resets it).
void GR_Surface_ResetIds();
// Counts live surfaces (the debugger's list and tests).
int GR_Surface_Count();

void GR_Surface_RegisterBuiltins();

