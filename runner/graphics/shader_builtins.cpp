// The shader family's builtins, texture_set_stage and the texel sizes.
#include <algorithm>
#include <vector>

#include "platform/gpu/gpu_types.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"

// Gives scripts the shader and texture-stage builtins, which decode their arguments here and leave
// the work to the shader and texture modules. Selecting a shader makes it pending and applies it
// at once if that changes anything. The uniform setters address the current shader, so they go
// through ApplyPending first and only then look at its uniform list; the array forms also check
// their argument with ArrayArg and limit what they read with ValueCap. The texture builtins share
// ReadTexture, and GR_Shader_RegisterBuiltins ties each function to its script name and argument
// count.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

void Report(const char* text) { Error_ReportScript(text, false); }

// The record of a shader argument; reports a bad one.
ShaderRecord* ShaderArg(RValue* args, int n) {
    // A null return has already been reported, so callers just leave; whatever default they put in
    // the result beforehand stands.
    ShaderRecord* r = GR_Shader_Get(ZZGI32(args, n));
    if (!r) Report("Illegal shader handle");
    return r;
}

// The values reach the shader that will draw with them.
void ApplyPending() {
    // The flush comes before the apply, so that geometry already queued is drawn with the shader
    // and uniform values it was queued under.
    GraphicsFlush();
    if (g_Shaders.changed) GR_Shader_Apply();
}

// Values a uniform can take at most (four a register): what is read of a script array.
int32_t ValueCap(int handle) {
    // This reads the current shader, not the pending one, so call it after ApplyPending. It gives
    // 0 without a current shader or device objects and for a handle outside the list, such as the
    // -1 of a failed lookup. A uniform of 3 registers gives 12.
    const ShaderRecord* r = g_Shaders.current;
    if (!r || !r->device || handle < 0 || handle >= int(r->device->uniforms.size())) return 0;
    return r->device->uniforms[size_t(handle)].registerCount * 4;
}

// The first row of an array argument: "Illegal argument type" for another value,
// "Illegal array count" when it holds fewer than `least` values.
RValue* ArrayArg(RValue* args, int n, int32_t least, int32_t* length) {
    RValue* row = GR_ArrayFirstRow(&args[n], length);
    if (RValue_Kind(&args[n]) != VALUE_ARRAY) {
        Report("Illegal argument type");
        return nullptr;
    }
    // With `least` 1 this refuses an empty array, with 16 one that cannot fill a single matrix.
    if (!row || *length < least) {
        Report("Illegal array count");
        return nullptr;
    }
    return row;
}

QB_BUILTIN(F_Set) {
    const int32_t index = ZZGI32(args, 0);
    ShaderRecord* r = nullptr;
    // -1 skips the lookup and leaves r null, which selects no shader. Another index without a
    // record is reported and the selection stays as it was.
    if (index != -1 && !(r = ShaderArg(args, 0))) return;
    GR_Shader_Select(r);
    // Selecting the shader that is already current leaves `changed` clear, so nothing is applied
    // again.
    if (g_Shaders.changed) GR_Shader_Apply();
}

QB_BUILTIN(F_Reset) {
    if (argc != 0) {
        Report("shader_set: Illegal argument count");
        return;
    }
    GraphicsFlush();
    GR_Shader_Select(nullptr);
    if (g_Shaders.changed) GR_Shader_Apply();
}

QB_BUILTIN(F_IsCompiled) {
    // The 0 is stored first, so an illegal handle reads as not compiled.
    RValue_SetReal(result, 0);
    if (const ShaderRecord* r = ShaderArg(args, 0)) RValue_SetReal(result, r->failed ? 0 : 1);
}

QB_BUILTIN(F_GetUniform) {
    // -1 is the answer for an illegal shader; the setters take such a handle and change nothing.
    RValue_SetReal(result, -1);
    if (const ShaderRecord* r = ShaderArg(args, 0)) RValue_SetReal(result, GR_D3D_FindUniform(r, ZZGS(args, 1)));
}

QB_BUILTIN(F_GetSampler) {
    RValue_SetReal(result, -1);
    if (const ShaderRecord* r = ShaderArg(args, 0)) RValue_SetReal(result, GR_D3D_FindSampler(r, ZZGS(args, 1)));
}

// Argument 0 is the handle and up to four values follow. The builtins are registered with a count
// of -1, so the number of values is worked out here: six arguments give count 4, and the fifth
// value is ignored.
template <bool Integer>
void SetScalars(RValue* args, int argc) {
    if (argc < 1) return;
    ApplyPending();
    double values[4] = {};
    const int count = std::min(argc - 1, 4);
    for (int i = 0; i < count; ++i) values[i] = ZZGR(args, i + 1);
    if (Integer) {
        GR_D3D_SetUniformI(ZZGI32(args, 0), count, values);
    } else {
        GR_D3D_SetUniformF(ZZGI32(args, 0), count, values);
    }
}
QB_BUILTIN(F_SetUniformI) { SetScalars<true>(args, argc); }
QB_BUILTIN(F_SetUniformF) { SetScalars<false>(args, argc); }

template <bool Integer>
void SetArray(RValue* args) {
    const int handle = ZZGI32(args, 0);
    int32_t length = 0;
    // The array is checked before ApplyPending, so a bad argument neither flushes nor applies
    // anything.
    RValue* row = ArrayArg(args, 1, 1, &length);
    if (!row) return;
    ApplyPending();
    // An array of 10 values for a one-register uniform is cut to 4; an unknown handle gives 0 and
    // ends the call below.
    const int32_t n = std::min(length, ValueCap(handle));
    if (n <= 0) return;
    if (Integer) {
        std::vector<int32_t> v(static_cast<size_t>(n));
        // The row is laid out like an argument list, so the argument getters convert its elements
        // too.
        for (int32_t i = 0; i < n; ++i) v[size_t(i)] = ZZGI32(row, i);
        GR_D3D_SetUniformIArray(handle, n, v.data());
    } else {
        std::vector<float> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) v[size_t(i)] = ZZGF(row, i);
        GR_D3D_SetUniformFArray(handle, n, v.data());
    }
}
QB_BUILTIN(F_SetUniformIArray) { SetArray<true>(args); }
QB_BUILTIN(F_SetUniformFArray) { SetArray<false>(args); }

QB_BUILTIN(F_SetUniformMatrix) {
    ApplyPending();
    // The script passes only the handle; the matrix sent is the world matrix stored at the time of
    // the call.
    GR_D3D_SetUniformMatrix(ZZGI32(args, 0), 1, g_Matrices.stored[kMatrixWorld]);
}

QB_BUILTIN(F_SetUniformMatrixArray) {
    const int handle = ZZGI32(args, 0);
    int32_t length = 0;
    RValue* row = ArrayArg(args, 1, 16, &length);
    if (!row) return;
    ApplyPending();
    const int32_t cap = ValueCap(handle);
    if (cap <= 0) return;
    // Both limits become whole matrices: the length rounds down, the cap rounds up. With 40 values
    // and a cap of 64, n is 32, two matrices. A uniform of 3 registers has a cap of 12, which
    // rounds to 16, so it still gets one full matrix.
    const int32_t n = std::min(length / 16 * 16, (cap + 15) / 16 * 16);
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = ZZGF(row, i);
    GR_D3D_SetUniformMatrix(handle, n / 16, v.data());
}

// A texture argument: a live id, -1 or a dead id below the table's size
// (none), or a page-entry handle (its texture when that is live).
struct TextureArg {
    TextureEntry* entry = nullptr;
    int id = -1;
};
TextureArg ReadTexture(RValue* args, int n) {
    // Kept at 64 bits, since a page-entry handle need not fit in an int.
    const int64_t v = int64_t(ZZGPtrOrInt(args, n));
    TextureArg t;
    // Live ids are tested first. Only values from the table's size upwards are tried as page
    // entries, so a dead id is not mistaken for a handle.
    if (GR_Texture_Exists(v)) {
        t.id = int(v);
    } else if (v != -1 && v >= GR_Texture_Count()) {
        const TPageEntry* e = GR_TPage_FromValue(v);
        if (e && GR_Texture_Exists(e->texture)) t.id = e->texture;
    }
    t.entry = t.id >= 0 ? GR_Texture_Entry(t.id) : nullptr;
    return t;
}

QB_BUILTIN(F_SetStage) {
    const int32_t stage = ZZGI32(args, 0);
    if (stage < 0 || stage >= int32_t(kGpuSamplerStages)) return;
    GraphicsFlush();
    // The raw value is read again because ReadTexture gives a null entry both for "no texture" and
    // for a handle it could not resolve.
    const int64_t v = int64_t(ZZGPtrOrInt(args, 1));
    const TextureArg t = ReadTexture(args, 1);
    if (t.entry) {
        GR_D3D_SetTexture(stage, t.entry->record);
    } else if (v == -1 || v < GR_Texture_Count()) {
        // -1 or a dead id unbinds the stage; an unresolved handle leaves the stage's texture in
        // place.
        GR_D3D_SetTexture(stage, nullptr);
    }
}

QB_BUILTIN(F_TexelWidth) {
    const TextureArg t = ReadTexture(args, 0);
    // Without a texture the texel size is 1.0, so a script dividing by it does not divide by zero.
    RValue_SetReal(result, t.entry ? double(t.entry->texelWidth) : 1.0);
}

QB_BUILTIN(F_TexelHeight) {
    const TextureArg t = ReadTexture(args, 0);
    RValue_SetReal(result, t.entry ? double(t.entry->texelHeight) : 1.0);
}

QB_BUILTIN(F_Supported) { RValue_SetReal(result, GR_D3D_ShadersSupported() ? 1 : 0); }

}  // namespace

void GR_Shader_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"shader_set", F_Set, 1},
        {"shader_reset", F_Reset, 0},
        {"shader_is_compiled", F_IsCompiled, 1},
        {"shader_get_uniform", F_GetUniform, 2},
        {"shader_get_sampler_index", F_GetSampler, 2},
        {"shader_set_uniform_i", F_SetUniformI, -1},
        {"shader_set_uniform_f", F_SetUniformF, -1},
        {"shader_set_uniform_i_array", F_SetUniformIArray, 2},
        {"shader_set_uniform_f_array", F_SetUniformFArray, 2},
        {"shader_set_uniform_matrix", F_SetUniformMatrix, 1},
        {"shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2},
        {"texture_set_stage", F_SetStage, 2},
        {"texture_get_texel_width", F_TexelWidth, 1},
        {"texture_get_texel_height", F_TexelHeight, 1},
        {"shaders_are_supported", F_Supported, 0},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
