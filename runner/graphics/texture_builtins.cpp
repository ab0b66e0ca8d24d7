// The texture_* builtins.
#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/texture_table.h"

// Connects script calls to the graphics layer: each handler reads its arguments out of the RValue
// array and forwards them to one GR_Texture_ or GR_State_ function. The handlers are local to this
// unit and become callable only when GR_Texture_RegisterBuiltins passes their names, pointers and
// argument counts to Function_Add. They keep no state, and those that only set something leave
// result untouched.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

int64_t Value(RValue* args, int n) { return int64_t(ZZGPtrOrInt(args, n)); }

// uv starts uninitialised, so GR_Texture_GetUVs has to fill all eight entries before they are
// handed to the script.
QB_BUILTIN(F_GetUVs) {
    double uv[8];
    GR_Texture_GetUVs(Value(args, 0), uv);
    RValue_SetRealArray(result, uv, 8);
}
QB_BUILTIN(F_Exists) { RValue_SetReal(result, GR_Texture_Exists(Value(args, 0)) ? 1 : 0); }
QB_BUILTIN(F_Width) { RValue_SetReal(result, double(GR_Texture_GetWidth(Value(args, 0)))); }
QB_BUILTIN(F_Height) { RValue_SetReal(result, double(GR_Texture_GetHeight(Value(args, 0)))); }
QB_BUILTIN(F_Interpolation) { GR_State_SetTexFilter(ZZGB(args, 0)); }
QB_BUILTIN(F_InterpolationExt) { GR_State_SetTexFilterExt(ZZGI32(args, 0), ZZGB(args, 1)); }
QB_BUILTIN(F_Blending) { GR_State_SetTexBlending(ZZGB(args, 0)); }
QB_BUILTIN(F_Repeat) { GR_State_SetTexRepeat(ZZGB(args, 0)); }
QB_BUILTIN(F_RepeatExt) { GR_State_SetTexRepeatExt(ZZGI32(args, 0), ZZGB(args, 1)); }
QB_BUILTIN(F_Preload) { GR_Texture_Preload(Value(args, 0)); }
// The cast wraps a negative priority: -1 arrives as 0xFFFFFFFF.
QB_BUILTIN(F_Priority) { GR_Texture_SetPriority(Value(args, 0), uint32_t(ZZGI32(args, 1))); }
QB_BUILTIN(F_GlobalScale) { GR_Texture_SetGlobalScale(ZZGI32(args, 0)); }

}  // namespace

void GR_Texture_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        // Must cover the highest index the handler reads: F_Priority uses args 0 and 1, hence 2.
        int argc;
    } kBuiltins[] = {
        {"texture_get_uvs", F_GetUVs, 1}, {"texture_exists", F_Exists, 1}, {"texture_get_width", F_Width, 1},
        {"texture_get_height", F_Height, 1}, {"texture_set_interpolation", F_Interpolation, 1},
        {"texture_set_interpolation_ext", F_InterpolationExt, 2}, {"texture_set_blending", F_Blending, 1},
        {"texture_set_repeat", F_Repeat, 1}, {"texture_set_repeat_ext", F_RepeatExt, 2}, {"texture_preload", F_Preload, 1},
        {"texture_set_priority", F_Priority, 2}, {"texture_global_scale", F_GlobalScale, 1},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
