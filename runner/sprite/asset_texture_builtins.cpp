// The texture values and uvs of sprites, backgrounds and fonts: what a script
// hands to the texture builtins, the primitives and the shaders.
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/instance.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_services.h"
#include "runner/sprite/sprite_table.h"

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance*, int, RValue* args)

void SetTextureValue(RValue* result, int64_t value) {
    RValue_Free(result);
    result->kind = VALUE_PTR;
    result->flags = 0;
    result->v64 = value;
}

// A negative sub-image is the caller's image_index rounded down. It is
// brought into the sprite's frames before it becomes an integer, so an index
// far beyond any integer still names a frame.
int SubImage(const CInstance* self, int subimg, const CSprite& s) {
    if (subimg >= 0) return subimg;
    if (!self || s.m_frameCount <= 0) return 0;
    double f = std::floor(double(self->image_index));
    if (!std::isfinite(f)) return 0;
    f = std::fmod(f, double(s.m_frameCount));
    if (f < 0) f += s.m_frameCount;
    return int(f);
}

// The sprite of argument 0, or null after the missing-sprite report.
CSprite* SpriteArg(RValue* args) {
    CSprite* s = Sprite_Data(ZZGI32(args, 0));
    if (!s) Error_ReportScript("Trying to get texture from non-existing sprite.", false);
    return s;
}

QB_BUILTIN(F_SpriteGetTexture) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    if (s->m_kind == 1 || s->m_kind == 2) {
        Error_ReportScript(s->m_kind == 1 ? "sprite_get_texture: not supported for vector sprites"
                                          : "sprite_get_texture: not supported for skeleton based sprites",
                           false);
        RValue_SetReal(result, -1);
        return;
    }
    SetTextureValue(result, s->GetTexture(SubImage(self, ZZGI32(args, 1), *s)));
}

QB_BUILTIN(F_SpriteGetUVs) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    if (s->m_kind != 0) {
        Error_ReportScript("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    double uv[8];
    GR_Texture_GetUVs(s->GetTexture(SubImage(self, ZZGI32(args, 1), *s)), uv);
    RValue_SetRealArray(result, uv, 8);
}

// The texture value of a background or font (argument 0), or the four uvs
// of it, after the missing-asset report when there is none.
template <typename Asset, Asset* (*Data)(int), const char* Missing, bool UVs>
void F_AssetTexture(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const Asset* a = Data(ZZGI32(args, 0));
    if (!a) return Error_ReportScript(Missing, false);
    if (!UVs) return SetTextureValue(result, a->GetTexture());
    double uv[8];
    GR_Texture_GetUVs(a->GetTexture(), uv);
    RValue_SetRealArray(result, uv, 4);  // left, top, right, bottom
}

constexpr char kNoBackground[] = "Trying to get texture from non-existing background.";
constexpr char kNoFont[] = "trying to get texture from non-existing font";

}  // namespace

void GR_AssetTexture_RegisterBuiltins() {
    Function_Add("sprite_get_uvs", F_SpriteGetUVs, 2, true);
    Function_Add("background_get_uvs", F_AssetTexture<CBackground, Background_Data, kNoBackground, true>, 1, true);
    Function_Add("font_get_uvs", F_AssetTexture<CFontQB, Font_Data, kNoFont, true>, 1, true);
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2, true);
    Function_Add("background_get_texture", F_AssetTexture<CBackground, Background_Data, kNoBackground, false>, 1, true);
    Function_Add("font_get_texture", F_AssetTexture<CFontQB, Font_Data, kNoFont, false>, 1, true);
}
