// The sprite drawing builtins and the typed entries compiled code calls.
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/texture_draw.h"
#include "runner/object/instance.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

// The result and argument count parameters are unnamed, so a builtin written with this can neither
// return a value nor see how many arguments came; it relies on the count registered for it below.
#define QB_BUILTIN(name) void name(RValue*, CInstance* self, CInstance*, int, RValue* args)

// GR_Draw_Self sets it around its draw call and clears it afterwards; the other entries here leave
// it alone.
CInstance* g_CurrentDrawInstance = nullptr;

void Sprite_RoomArea(float* w, float* h) {
    int iw = 0, ih = 0;
    // Without a hook the area stays 0 x 0.
    if (g_RoomSizeHook) g_RoomSizeHook(&iw, &ih);
    *w = float(iw);
    *h = float(ih);
}

namespace {

// Carries no alpha byte, as the draw calls that use it take alpha as a separate argument.
constexpr uint32_t kWhite = 0xFFFFFF;

// The instance's image_index floored, as a frame of s however large it is.
int FloorIndex(const CInstance* self, const CSprite* s) {
    // An image_index of 2.7 gives 2, and -0.5 gives -1, which FrameOfIndex then turns into a
    // frame. Without an instance the frame is 0.
    return self ? s->FrameOfIndex(std::floor(double(self->image_index))) : 0;
}

// The sprite to draw, or null after reporting it missing; a negative
// sub-image becomes the instance's floored image_index.
CSprite* SpriteToDraw(CInstance* self, int sprite, int* subimg) {
    // Existence is checked before the record is fetched, and callers must test for null, since the
    // report alone doesn't stop them.
    if (!Sprite_Exists(sprite)) {
        Error_ReportScript("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    CSprite* s = Sprite_Data(sprite);
    // Done once the sprite is known, because the frame is worked out from its record. With
    // image_index 2.7, a sub-image of -1 becomes 2.
    if (*subimg < 0) *subimg = FloorIndex(self, s);
    return s;
}

// The sub-image, then the sprite.
CSprite* Graphics_SpriteArgs(CInstance* self, RValue* args, int* subimg) {
    *subimg = ZZGI32(args, 1);
    // The sub-image has been converted by now; GR_Draw_SpriteExtReals keeps the same order, so
    // conversion errors would come in the same sequence.
    return SpriteToDraw(self, ZZGI32(args, 0), subimg);
}

// A real as ZZGI32 and ZZGF read it: their in-place test, else the full
// getter on the real boxed (only then, so the common case keeps no box).
int32_t IntOf(double d) {
    // The cast may run only after the test has accepted the value: in C++, casting a double
    // outside the int range is undefined. An accepted 2.9 becomes 2.
    if (ZZGI32_InPlace(d)) return static_cast<int32_t>(d);
    RValue v{};
    RValue_SetReal(&v, d);
    // The boxed value stands in for an argument list of one, hence index 0.
    return ZZGI32_Full(&v, 0);
}
float FloatOf(double d) {
    if (ZZGF_InPlace(d)) return static_cast<float>(d);
    RValue v{};
    RValue_SetReal(&v, d);
    return ZZGF_Full(&v, 0);
}

// The "not supported" texts of the kinds that have no part drawing.
bool Supported(const CSprite* s, const char* builtin) {
    // Tests for the two kinds it has a text for; any other kind passes.
    if (s->m_kind != 1 && s->m_kind != 2) return true;
    std::string text = std::string(builtin) + ": not supported for " +
                       (s->m_kind == 1 ? "vector sprites" : "skeleton based sprites");
    Error_ReportScript(text.c_str(), false);
    return false;
}

QB_BUILTIN(F_DrawSelf) { GR_Draw_Self(self); }

QB_BUILTIN(F_DrawSprite) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) s->DrawSimple(sub, ZZGF(args, 2), ZZGF(args, 3));
}

QB_BUILTIN(F_DrawSpriteExt) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) {
        // Colours are read as signed integers and reinterpreted, so -1 becomes 0xFFFFFFFF. Keep
        // this call in step with GR_Draw_SpriteExtReals, which repeats it for unboxed arguments.
        s->Draw(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), uint32_t(ZZGI32(args, 7)),
                ZZGF(args, 8));
    }
}

QB_BUILTIN(F_DrawSpritePos) {
    // Doesn't use Graphics_SpriteArgs, so a negative sub-image is not replaced by image_index; it
    // goes to DrawPos as it is and is wrapped there.
    const int sprite = ZZGI32(args, 0);
    if (!Sprite_Exists(sprite)) {
        Error_ReportScript("Trying to draw non-existing sprite.", false);
        return;
    }
    CSprite* s = Sprite_Data(sprite);
    if (!Supported(s, "draw_sprite_pos")) return;
    // Arguments 2 to 9 are the four corners as x, y pairs, and alpha is argument 10. The colour is
    // fixed to white.
    s->DrawPos(ZZGI32(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7),
               ZZGF(args, 8), ZZGF(args, 9), kWhite, ZZGF(args, 10));
}

QB_BUILTIN(F_DrawSpritePart) {
    int sub;
    CSprite* s = Graphics_SpriteArgs(self, args, &sub);
    // The null test must come first, because Supported reads the sprite's kind.
    if (!s || !Supported(s, "draw_sprite_part")) return;
    s->DrawPart(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7), 1, 1, kWhite,
                GR_Draw_GetAlpha());
}

QB_BUILTIN(F_DrawSpritePartExt) {
    int sub;
    CSprite* s = Graphics_SpriteArgs(self, args, &sub);
    if (!s || !Supported(s, "draw_sprite_part_ext")) return;
    s->DrawPart(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7), ZZGF(args, 8),
                ZZGF(args, 9), uint32_t(ZZGI32(args, 10)), ZZGF(args, 11));
}

QB_BUILTIN(F_DrawSpriteGeneral) {
    int sub;
    CSprite* s = Graphics_SpriteArgs(self, args, &sub);
    if (!s || !Supported(s, "draw_sprite_general")) return;
    // Argument 10 is the angle in degrees, which DrawGeneral converts, and 11 to 14 are the four
    // colours.
    s->DrawGeneral(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7),
                   ZZGF(args, 8), ZZGF(args, 9), ZZGF(args, 10), uint32_t(ZZGI32(args, 11)), uint32_t(ZZGI32(args, 12)),
                   uint32_t(ZZGI32(args, 13)), uint32_t(ZZGI32(args, 14)), ZZGF(args, 15));
}

QB_BUILTIN(F_DrawSpriteStretched) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) {
        // There is no Supported test here: vector sprites can be stretched, and DrawStretched
        // drops skeletons without a message.
        s->DrawStretched(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), kWhite, GR_Draw_GetAlpha());
    }
}

QB_BUILTIN(F_DrawSpriteStretchedExt) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) {
        s->DrawStretched(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), uint32_t(ZZGI32(args, 6)),
                         ZZGF(args, 7));
    }
}

QB_BUILTIN(F_DrawSpriteTiled) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) {
        float w, h;
        Sprite_RoomArea(&w, &h);
        // Tiles both ways over the room from (0, 0), at scale 1 and with the current draw alpha.
        s->DrawTiled(sub, ZZGF(args, 2), ZZGF(args, 3), 1, 1, true, true, 0, 0, w, h, kWhite, GR_Draw_GetAlpha());
    }
}

QB_BUILTIN(F_DrawSpriteTiledExt) {
    int sub;
    if (CSprite* s = Graphics_SpriteArgs(self, args, &sub)) {
        float w, h;
        Sprite_RoomArea(&w, &h);
        // Same area as the plain form, but scale, colour and alpha come from the arguments.
        s->DrawTiled(sub, ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), true, true, 0, 0, w, h,
                     uint32_t(ZZGI32(args, 6)), ZZGF(args, 7));
    }
}

// Compiled code truncates a negative sub-image's image_index toward zero.
int TypedFrame(const CInstance* self, const CSprite* s, int subimg) {
    // Differs from FloorIndex only for a negative, fractional image_index: -0.5 gives 0 here and
    // -1 there. Without an instance the negative sub-image is passed on and left to the sprite's
    // own frame wrapping.
    return subimg < 0 && self ? s->FrameOfIndex(std::trunc(double(self->image_index))) : subimg;
}

}  // namespace

void GR_Draw_Self(CInstance* self) {
    // Relies on a null result for a missing sprite where the builtins ask Sprite_Exists; a null
    // instance ends in the same report.
    CSprite* s = self ? Sprite_Data(self->sprite_index) : nullptr;
    if (!s) {
        Error_ReportScript("Trying to draw non-existing sprite.", false);
        return;
    }
    // Set just before the draw and cleared right after it, so no pointer to the instance stays
    // behind once this returns.
    g_CurrentDrawInstance = self;
    s->Draw(FloorIndex(self, s), self->x, self->y, self->image_xscale, self->image_yscale, self->image_angle, self->image_blend,
            self->image_alpha);
    g_CurrentDrawInstance = nullptr;
}

void GR_Draw_Sprite(CInstance* self, int sprite, int subimg, float x, float y) {
    // A missing sprite is skipped without a report, unlike in the builtin.
    if (CSprite* s = Sprite_Data(sprite)) s->DrawSimple(TypedFrame(self, s, subimg), x, y);
}

void GR_Draw_SpriteExt(CInstance* self, int sprite, int subimg, float x, float y, float xs, float ys, float rot,
                       uint32_t colour, float alpha) {
    if (CSprite* s = Sprite_Data(sprite)) s->Draw(TypedFrame(self, s, subimg), x, y, xs, ys, rot, colour, alpha);
}

bool GR_Draw_SpriteExtReals(int index, CInstance* self, double sprite, double subimg, double x, double y, double xs,
                            double ys, double rot, double colour, double alpha) {
    const BuiltinFunctionRecord* record = Function_Record(index);
    // Compares the bound function on each call, so a builtin replaced at run time is noticed at
    // the next draw. It comes before any conversion, which leaves the caller free to make the
    // ordinary call.
    if (!record || record->function != F_DrawSpriteExt) return false;
    // As the registry runs it: the allocation log names the running builtin.
    const RunningBuiltinScope running(record);
    // Sub-image first, then sprite, as in Graphics_SpriteArgs.
    int sub = IntOf(subimg);
    if (CSprite* s = SpriteToDraw(self, IntOf(sprite), &sub)) {
        s->Draw(sub, FloatOf(x), FloatOf(y), FloatOf(xs), FloatOf(ys), FloatOf(rot), uint32_t(IntOf(colour)),
                FloatOf(alpha));
    }
    // True even when the sprite was missing: that has been reported, and a fallback call would
    // report it a second time.
    return true;
}

void GR_Draw_SpritePart(CInstance* self, int sprite, int subimg, float left, float top, float w, float h, float x, float y) {
    if (CSprite* s = Sprite_Data(sprite)) {
        // Without the builtin's Supported test, vector and skeleton sprites end silently in
        // DrawPart.
        s->DrawPart(TypedFrame(self, s, subimg), left, top, w, h, x, y, 1, 1, kWhite, GR_Draw_GetAlpha());
    }
}

void GR_Sprite_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        // Must be one more than the highest argument index the function reads: draw_sprite_general
        // reads 0 to 15 and is listed with 16.
        int argc;
    } kBuiltins[] = {
        {"draw_self", F_DrawSelf, 0},
        {"draw_sprite", F_DrawSprite, 4},
        {"draw_sprite_ext", F_DrawSpriteExt, 9},
        {"draw_sprite_pos", F_DrawSpritePos, 11},
        {"draw_sprite_part", F_DrawSpritePart, 8},
        {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
        {"draw_sprite_general", F_DrawSpriteGeneral, 16},
        {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
        {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
        {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
        {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    };
    // The function pointer registered for draw_sprite_ext is the one GR_Draw_SpriteExtReals looks
    // for, so wrapping it in another function here would turn that shortcut off.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
