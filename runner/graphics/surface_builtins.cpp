// The surface_* and draw_surface* builtins.
#include <cstdio>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_budget.h"
#include "runner/core/pixel_helpers.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"

// Turns script calls into calls on the surface table, reading arguments by position and storing a
// number in the result where there is one. Creating and resizing check the size limit and the
// memory budget before anything is made. Most builtins that draw, save, read or copy test the
// surface with Exists first, which reports a missing one to the script. Saving, pixel reads and
// copies then work on the texture record that Record finds. GR_Surface_RegisterBuiltins lists the
// script names with their argument counts.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// The drawing, saving and copying builtins first test their surfaces.
bool Exists(int id) {
    if (GR_Surface_Exists(id)) return true;
    Error_ReportScript("Trying to use non-existing surface.", false);
    return false;
}

// Goes from surface id to texture id to texture record; the builtins that use it have tested the
// surface with Exists.
TextureRecord* Record(int id) { return GR_Texture_Get(GR_Surface_GetTexture(id)); }

void RoomArea(float* w, float* h) {
    int iw = 0, ih = 0;
    // Without a hook the area stays 0 by 0.
    if (g_RoomSizeHook) g_RoomSizeHook(&iw, &ih);
    *w = float(iw);
    *h = float(ih);
}

void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1 : 0); }

// A side above the largest texture would be made (and cleared) at whatever
// size the device manages, or not at all: refused before anything is made.
bool SidesFit(int w, int h) {
    const int limit = GR_Surface_MaxSide();
    if (w <= limit && h <= limit) return true;
    char text[128];
    std::snprintf(text, sizeof text, "Invalid surface dimensions: %d x %d (at most %d on a side)", w, h, limit);
    Error_ReportScript(text, false);
    return false;
}

// The pixels of a w x h surface, asked of the memory budget (a watch's).
bool PixelsAllowed(int w, int h) {
    // Negative sides count as 0, since converting one to unsigned would give an enormous count.
    // The product is taken in 64 bits: 8192 x 8192 is 67108864 pixels of 4 bytes.
    return MemoryBudget::AllowItems(uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0), 4);
}

QB_BUILTIN(F_Create) {
    const int w = ZZGI32(args, 0), h = ZZGI32(args, 1);
    // SidesFit runs first, so the budget is asked only about a size the device can take; either
    // refusal gives the script -1. The -1 passed on asks for a new id.
    RValue_SetReal(result, SidesFit(w, h) && PixelsAllowed(w, h) ? GR_Surface_Create(w, h, -1) : -1);
}
QB_BUILTIN(F_CreateSpecial) {
    const int w = ZZGI32(args, 0), h = ZZGI32(args, 1);
    // The kind in argument 2 is read only when the size has been accepted.
    RValue_SetReal(result,
                   SidesFit(w, h) && PixelsAllowed(w, h) ? GR_Surface_CreateSpecial(w, h, -1, ZZGI32(args, 2)) : -1);
}
QB_BUILTIN(F_CreateExt) {
    Error_ReportScript("surface_create_ext() not supported", false);
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_Resize) {
    const int id = ZZGI32(args, 0), w = ZZGI32(args, 1), h = ZZGI32(args, 2);
    if (w < 0 || h <= 0 || w > GR_Surface_MaxSide() || h > GR_Surface_MaxSide()) {
        Error_ReportScript("Invalid surface dimensions", false);
        // A refused resize leaves the result as the caller set it; only success stores 1.
        return;
    }
    if (!PixelsAllowed(w, h)) return;
    // This comes before the existence test, so the request is accepted even while the application
    // surface has no record. The size getters keep giving the old size until the request is
    // carried out.
    if (id == g_AppSurface.id) {
        // Taken at the next frame's preparation.
        g_AppSurface.newWidth = w;
        g_AppSurface.newHeight = h;
        g_AppSurface.resizePending = true;
        // Here 1 means that the request was noted, not that the surface already has the new size.
        RValue_SetReal(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Error_ReportScript("Surface does not exist", false);
        return;
    }
    if (GR_Surface_Resize(id, w, h)) RValue_SetReal(result, 1);
}

QB_BUILTIN(F_Exists) { SetBool(result, GR_Surface_Exists(ZZGI32(args, 0))); }
// Not forced, so a script cannot free the application surface this way.
QB_BUILTIN(F_Free) { GR_Surface_Free(ZZGI32(args, 0), false); }
QB_BUILTIN(F_Width) { RValue_SetReal(result, GR_Surface_GetWidth(ZZGI32(args, 0))); }
QB_BUILTIN(F_Height) { RValue_SetReal(result, GR_Surface_GetHeight(ZZGI32(args, 0))); }
QB_BUILTIN(F_Texture) {
    // The fields are written by hand below, so whatever the result held is released first.
    RValue_Free(result);
    result->kind = VALUE_PTR;
    result->flags = 0;
    // The value is a texture id carried as a pointer kind, or -1 when there is no such surface.
    result->v64 = GR_Surface_GetTexture(ZZGI32(args, 0));
}
QB_BUILTIN(F_SetTarget) { SetBool(result, GR_Surface_SetTarget(0, ZZGI32(args, 0))); }
// Here the slot comes first and the surface second; surface_set_target fixes the slot at 0.
QB_BUILTIN(F_SetTargetExt) { SetBool(result, GR_Surface_SetTarget(ZZGI32(args, 0), ZZGI32(args, 1))); }
QB_BUILTIN(F_ResetTarget) { SetBool(result, GR_Surface_ResetTarget()); }

QB_BUILTIN(F_Draw) {
    const int id = ZZGI32(args, 0);
    if (Exists(id)) GR_Surface_Draw(id, ZZGF(args, 1), ZZGF(args, 2));
}
QB_BUILTIN(F_DrawExt) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    // Arguments 3 and 4 are the scales, 5 the angle in degrees, 6 the blend colour and 7 the
    // alpha.
    GR_Surface_DrawExt(id, ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5),
                       uint32_t(ZZGI32(args, 6)), ZZGF(args, 7));
}
QB_BUILTIN(F_DrawStretched) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    // The plain form fills in white, which leaves the surface's colours as they are, and the alpha
    // set for drawing; the _ext form takes both from the script.
    GR_Surface_DrawStretched(id, ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), 0xFFFFFF, GR_Draw_GetAlpha());
}
QB_BUILTIN(F_DrawStretchedExt) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    GR_Surface_DrawStretched(id, ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), uint32_t(ZZGI32(args, 5)),
                             ZZGF(args, 6));
}
// The part builtins report a missing surface once, through the drawing call.
QB_BUILTIN(F_DrawPart) {
    // Scales of 1 draw the part at its own size.
    GR_Surface_DrawPart(ZZGI32(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5),
                        ZZGF(args, 6), 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
QB_BUILTIN(F_DrawPartExt) {
    GR_Surface_DrawPart(ZZGI32(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5),
                        ZZGF(args, 6), ZZGF(args, 7), ZZGF(args, 8), uint32_t(ZZGI32(args, 9)), ZZGF(args, 10));
}
QB_BUILTIN(F_DrawGeneral) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    // Arguments 1-4 are the source rectangle, 5-6 the position, 7-8 the scales, 9 the angle, 10-13
    // the four colours and 14 the alpha.
    GR_Surface_DrawGeneral(id, ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6),
                           ZZGF(args, 7), ZZGF(args, 8), ZZGF(args, 9), uint32_t(ZZGI32(args, 10)),
                           uint32_t(ZZGI32(args, 11)), uint32_t(ZZGI32(args, 12)), uint32_t(ZZGI32(args, 13)),
                           ZZGF(args, 14));
}
QB_BUILTIN(F_DrawTiled) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    float w, h;
    RoomArea(&w, &h);
    // Tiles both ways at scale 1 over an area that starts at (0, 0) and has the room's size,
    // whatever the view shows.
    GR_Surface_DrawTiled(id, ZZGF(args, 1), ZZGF(args, 2), 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
QB_BUILTIN(F_DrawTiledExt) {
    const int id = ZZGI32(args, 0);
    if (!Exists(id)) return;
    float w, h;
    RoomArea(&w, &h);
    GR_Surface_DrawTiled(id, ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), true, true, 0, 0, w, h,
                         uint32_t(ZZGI32(args, 5)), ZZGF(args, 6));
}

void Save(int id, const char* name, int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    // The size goes in by address, so the swap and the file below use w and h as the read left
    // them. If the read fails, no file is written.
    if (!GR_D3D_ReadSurfacePixels(Record(id), x, y, &w, &h, &pixels)) return;
    // Pixels are read as 0xAARRGGBB, the layout PixelAbgr unpacks, so red and blue change places
    // before the PNG is written.
    Pixels_SwapRedBlue(pixels.data(), w, h);
    write_png_file(name, pixels.data(), w, h);
}
QB_BUILTIN(F_Save) {
    const int id = ZZGI32(args, 0);
    if (Exists(id)) Save(id, ZZGS(args, 1), 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}
QB_BUILTIN(F_SavePart) {
    const int id = ZZGI32(args, 0);
    if (Exists(id)) Save(id, ZZGS(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4), ZZGI32(args, 5));
}

// 0xAABBGGRR of one pixel, 0 when nothing was read.
double PixelAbgr(int id, int x, int y) {
    std::vector<uint32_t> p;
    int w = 1, h = 1;
    // p[0] may be touched only after a successful read, hence the early return.
    if (!GR_D3D_ReadSurfacePixels(Record(id), x, y, &w, &h, &p)) return 0;
    const uint32_t argb = p[0];
    // Alpha and green stay where they are while red and blue swap: 0xFF102030 becomes 0xFF302010.
    // A double holds every 32-bit value exactly, so an opaque pixel does not turn negative.
    return double((argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16));
}
QB_BUILTIN(F_GetPixel) {
    const int id = ZZGI32(args, 0);
    // The mask drops the alpha: 0xFF302010 gives 0x302010, or 3153936. The step through int64_t is
    // needed because a double cannot be masked and the value may not fit in 32 signed bits.
    if (Exists(id)) RValue_SetReal(result, double(int64_t(PixelAbgr(id, ZZGI32(args, 1), ZZGI32(args, 2))) & 0xFFFFFF));
}
QB_BUILTIN(F_GetPixelExt) {
    const int id = ZZGI32(args, 0);
    if (Exists(id)) RValue_SetReal(result, PixelAbgr(id, ZZGI32(args, 1), ZZGI32(args, 2)));
}

QB_BUILTIN(F_Copy) {
    const int dest = ZZGI32(args, 0), source = ZZGI32(args, 3);
    // Both surfaces are tested before either record is fetched; if the destination is missing, the
    // source is not tested, so one call reports one error.
    if (!Exists(dest) || !Exists(source)) return;
    // The destination and its position come first in the arguments, then the source, which is
    // copied whole from (0, 0).
    GR_D3D_CopySurface(Record(dest), ZZGI32(args, 1), ZZGI32(args, 2), Record(source), 0, 0, GR_Surface_GetWidth(source),
                       GR_Surface_GetHeight(source));
}
QB_BUILTIN(F_CopyPart) {
    const int dest = ZZGI32(args, 0), source = ZZGI32(args, 3);
    if (!Exists(dest) || !Exists(source)) return;
    // Arguments 4-7 give the source rectangle as left, top, width and height.
    GR_D3D_CopySurface(Record(dest), ZZGI32(args, 1), ZZGI32(args, 2), Record(source), ZZGI32(args, 4), ZZGI32(args, 5),
                       ZZGI32(args, 6), ZZGI32(args, 7));
}

}  // namespace

void GR_Surface_RegisterBuiltins() {
    // The count beside each name must cover the highest argument its function reads:
    // draw_surface_general reads up to index 14, so it has 15.
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"surface_create", F_Create, 2},
        {"surface_create_ext", F_CreateExt, 3},
        {"surface_create_special", F_CreateSpecial, 3},
        {"surface_resize", F_Resize, 3},
        {"surface_free", F_Free, 1},
        {"surface_exists", F_Exists, 1},
        {"surface_get_width", F_Width, 1},
        {"surface_get_height", F_Height, 1},
        {"surface_get_texture", F_Texture, 1},
        {"surface_set_target", F_SetTarget, 1},
        {"surface_set_target_ext", F_SetTargetExt, 2},
        {"surface_reset_target", F_ResetTarget, 0},
        {"draw_surface", F_Draw, 3},
        {"draw_surface_ext", F_DrawExt, 8},
        {"draw_surface_stretched", F_DrawStretched, 5},
        {"draw_surface_stretched_ext", F_DrawStretchedExt, 7},
        {"draw_surface_part", F_DrawPart, 7},
        {"draw_surface_part_ext", F_DrawPartExt, 11},
        {"draw_surface_general", F_DrawGeneral, 15},
        {"draw_surface_tiled", F_DrawTiled, 3},
        {"draw_surface_tiled_ext", F_DrawTiledExt, 7},
        {"surface_save", F_Save, 2},
        {"surface_save_part", F_SavePart, 6},
        {"surface_getpixel", F_GetPixel, 3},
        {"surface_getpixel_ext", F_GetPixelExt, 3},
        {"surface_copy", F_Copy, 4},
        {"surface_copy_part", F_CopyPart, 8},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
