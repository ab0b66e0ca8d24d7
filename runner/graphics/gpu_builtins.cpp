// The gpu_ state builtins and the draw flushes.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/primitives_3d.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/script_arrays.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"

namespace {

// Exposes the cached GPU state to scripts as the gpu_ functions, and registers the graphics
// builtins. Setters check their arguments, convert them and store them in g_GPUState; getters read
// the same cache, so neither touches the device directly. The result is set to a default before
// the checks, so a misused call reports its message and still returns a value. Single-value
// functions come from tables whose row number is a template argument, while fog, blending,
// samplers and whole-state maps have functions of their own.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// The message of the four on/off setters; the form feed stands where "\f" reads.
std::string OnOffMessage(const char* name) {
    return std::string(name) + "() - wrong number of parameters (takes a single true\false parameter)";
}

void Misuse(const std::string& text) { Error_ReportScript(text.c_str(), false); }

// Fog start and end are held in the cache as the bit pattern of a float, so they are copied bit
// for bit: 0x3F800000 reads as 1.0, where a numeric cast would give 1065353216.
float BitsToFloat(uint32_t u) {
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

uint32_t FloatToBits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Single-value setters: the id, whether the value is read as a boolean, and the misuse text (null: the on/off text).
struct Setter {
    const char* name;
    uint32_t id;
    bool boolean;
    const char* message;
};
// A row's position is the template argument of F_SetState. Registration takes its count from the
// table's size, so a new row needs no other change.
const Setter kSetters[] = {
    {"gpu_set_blendenable", kStBlendEnable, false, nullptr},
    {"gpu_set_ztestenable", kStZTest, false, nullptr},
    {"gpu_set_zfunc", kStZFunc, false, "gpu_set_zfunc() - should be passed a single parameter"},
    {"gpu_set_zwriteenable", kStZWrite, true, nullptr},
    {"gpu_set_cullmode", kStCullMode, false, "gpu_set_cullmode() - should be passed a single parameter"},
    {"gpu_set_alphatestenable", kStAlphaTest, true, nullptr},
    {"gpu_set_alphatestref", kStAlphaRef, false, "gpu_set_alphatestref() - should be passed a single parameter"},
    {"gpu_set_alphatestfunc", kStAlphaFunc, false, "gpu_set_alphatestfunc() - should be passed a single parameter"},
};

template <int I>
QB_BUILTIN(F_SetState) {
    const Setter& s = kSetters[I];
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Misuse(s.message ? std::string(s.message) : OnOffMessage(s.name));
        return;
    }
    // A non-boolean value is stored as the integer it reads as, without a range check; the device
    // writer replaces some unknown values later.
    g_GPUState.SetRenderState(s.id, s.boolean ? (ZZGB(args, 0) ? 1u : 0u) : uint32_t(ZZGI32(args, 0)));
}

// Getters of one id: as 1 or 0, or the raw value.
struct Getter {
    const char* name;
    uint32_t id;
    bool boolean;
};
// The boolean rows report any nonzero value as 1: after gpu_set_blendenable(5) the cache holds 5,
// but gpu_get_blendenable returns 1.
const Getter kGetters[] = {
    {"gpu_get_blendenable", kStBlendEnable, true}, {"gpu_get_ztestenable", kStZTest, true},
    {"gpu_get_zwriteenable", kStZWrite, true},     {"gpu_get_alphatestenable", kStAlphaTest, true},
    {"gpu_get_zfunc", kStZFunc, false},            {"gpu_get_cullmode", kStCullMode, false},
    {"gpu_get_blendmode_src", kStSrcBlend, false}, {"gpu_get_blendmode_dest", kStDestBlend, false},
    {"gpu_get_blendmode_srcalpha", kStSrcBlendAlpha, false}, {"gpu_get_blendmode_destalpha", kStDestBlendAlpha, false},
    {"gpu_get_alphatestref", kStAlphaRef, false},  {"gpu_get_alphatestfunc", kStAlphaFunc, false},
};

// Reports the misuse itself, so a caller only has to return on false and leave its default result
// in place.
bool NoArguments(const char* name, int argc) {
    if (argc == 0) return true;
    Misuse(std::string(name) + "() - shouldn't take any arguments");
    return false;
}

template <int I>
QB_BUILTIN(F_GetState) {
    const Getter& g = kGetters[I];
    RValue_SetReal(result, 0);
    if (!NoArguments(g.name, argc)) return;
    const uint32_t v = g_GPUState.GetRenderState(g.id);
    RValue_SetReal(result, g.boolean ? (v ? 1.0 : 0.0) : double(v));
}

// The n values of a call of n arguments, or of one array argument of n values.
bool ReadValues(int argc, RValue* args, int n, double* out, const char* countMessage, const char* arrayMessage) {
    // The callers here ask for 2 or 4 values, so a single argument can only mean the array form.
    if (argc == n) {
        for (int i = 0; i < n; ++i) out[i] = ZZGR(args, i);
        return true;
    }
    int32_t length = 0;
    // A lone argument that is not an array falls through to the count message; an array that does
    // not yield n numbers gets the array message.
    if (argc == 1 && GR_ArrayFirstRow(&args[0], &length)) {
        if (GR_ArrayReals(&args[0], n, out)) return true;
        Misuse(arrayMessage);
        return false;
    }
    Misuse(countMessage);
    return false;
}

QB_BUILTIN(F_SetFog) {
    RValue_SetReal(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, v, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)")) {
        return;
    }
    const bool on = v[0] > 0.5;  // as a boolean argument reads
    g_GPUState.SetRenderState(kStFogEnable, on ? 1 : 0);
    // Switching fog off keeps the stored colour and range.
    if (!on) return;
    // The script colour becomes ARGB with full alpha, the form in which the cache holds it.
    g_GPUState.SetRenderState(kStFogColour, GR_ColourToArgb(Real_ArgUInt32(v[1]), 255));
    g_GPUState.SetRenderState(kStFogStart, FloatToBits(float(v[2])));
    g_GPUState.SetRenderState(kStFogEnd, FloatToBits(float(v[3])));
}

// Writes both factor pairs and the separate-alpha switch together, so nothing is left over from an
// earlier mode. Callers without alpha factors of their own repeat the colour pair and pass 0 for
// separate.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
    g_GPUState.SetRenderState(kStSrcBlend, src);
    g_GPUState.SetRenderState(kStDestBlend, dest);
    g_GPUState.SetRenderState(kStSrcBlendAlpha, srcAlpha);
    g_GPUState.SetRenderState(kStDestBlendAlpha, destAlpha);
    g_GPUState.SetRenderState(kStSepAlphaEnable, separate);
}

QB_BUILTIN(F_SetBlendMode) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Misuse("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    // Source and destination factors by mode, the same pairs as GR_State_SetBlendMode uses.
    // F_GetBlendMode maps them back to the mode number, so the three must agree.
    static const uint32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    const int mode = ZZGI32(args, 0);
    // An unknown mode becomes mode 0: 7 gives the pair 5 and 6.
    const uint32_t* m = kModes[(mode >= 1 && mode <= 3) ? mode : 0];
    SetBlend(m[0], m[1], m[0], m[1], 0);
}

QB_BUILTIN(F_SetBlendModeExt) {
    RValue_SetReal(result, -1);
    double v[2];
    if (!ReadValues(argc, args, 2, v, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)")) {
        return;
    }
    // Factors are stored unchecked; BlendFactor replaces those out of range when the state is
    // written to the device.
    SetBlend(Real_ArgUInt32(v[0]), Real_ArgUInt32(v[1]), Real_ArgUInt32(v[0]), Real_ArgUInt32(v[1]), 0);
}

QB_BUILTIN(F_SetBlendModeExtSepAlpha) {
    RValue_SetReal(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, v, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)")) {
        return;
    }
    // The only setter here that turns separate alpha on, even when both pairs are equal.
    SetBlend(Real_ArgUInt32(v[0]), Real_ArgUInt32(v[1]), Real_ArgUInt32(v[2]), Real_ArgUInt32(v[3]), 1);
}

QB_BUILTIN(F_SetColourWriteEnable) {
    RValue_SetReal(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, v, "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)")) {
        return;
    }
    // One bit per channel in argument order: (1, 0, 1, 1) gives 1 + 4 + 8 = 13. Any nonzero value
    // turns its channel on.
    g_GPUState.SetRenderState(kStColourWrite, (v[0] != 0 ? 1u : 0u) | (v[1] != 0 ? 2u : 0u) | (v[2] != 0 ? 4u : 0u) |
                                                  (v[3] != 0 ? 8u : 0u));
}

// Filter (states 0 and 1) or repeat (2 and 3) of one stage: 0 when on.
void SetSamplerPair(int stage, uint32_t first, bool on) {
    // A stage outside 0 to 7 is dropped without a message. The check comes before the cast, which
    // would turn -1 into a huge index.
    if (stage < 0 || stage > 7) return;
    g_GPUState.SetSamplerState(uint32_t(stage), first, on ? 0 : 1);
    g_GPUState.SetSamplerState(uint32_t(stage), first + 1, on ? 0 : 1);
}

// First is 0 for the filter pair and 2 for the repeat pair; it selects both the states written and
// the misuse text.
template <uint32_t First>
QB_BUILTIN(F_SetSamplerAll) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Misuse(First == 0 ? "gpu_set_texfilter() - should be passed a single parameter"
                          : "gpu_set_texrepeat() - should be passed a single parameter");
        return;
    }
    const bool on = ZZGB(args, 0);
    for (int stage = 0; stage < 8; ++stage) SetSamplerPair(stage, First, on);
}

template <uint32_t First>
QB_BUILTIN(F_SetSamplerStage) {
    RValue_SetReal(result, -1);
    if (argc != 2) {
        Misuse(First == 0 ? "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"
                          : "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
        return;
    }
    SetSamplerPair(ZZGI32(args, 0), First, ZZGB(args, 1));
}

// Stage 0 answers for all stages, so a different setting made through the _ext functions on
// another stage does not show here.
template <uint32_t State>
QB_BUILTIN(F_GetSamplerAll) {
    RValue_SetReal(result, 0);
    if (!NoArguments(State == 0 ? "gpu_get_texfilter" : "gpu_get_texrepeat", argc)) return;
    // The cache holds 0 for on, so the test is inverted to return 1. Only the first state of the
    // pair is read; the setters write both alike.
    RValue_SetReal(result, g_GPUState.GetSamplerState(0, State) == 0 ? 1 : 0);
}

template <uint32_t State>
QB_BUILTIN(F_GetSamplerStage) {
    RValue_SetReal(result, 0);
    if (argc != 1) {
        Misuse(State == 0 ? "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"
                          : "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
        return;
    }
    const int stage = ZZGI32(args, 0);
    // A stage out of range returns 0, the same answer as off.
    if (stage < 0 || stage > 7) return;
    RValue_SetReal(result, g_GPUState.GetSamplerState(uint32_t(stage), State) == 0 ? 1 : 0);
}

QB_BUILTIN(F_GetFog) {
    const double v[4] = {g_GPUState.GetRenderState(kStFogEnable) ? 1.0 : 0.0, double(g_GPUState.GetRenderState(kStFogColour)),
                         BitsToFloat(g_GPUState.GetRenderState(kStFogStart)), BitsToFloat(g_GPUState.GetRenderState(kStFogEnd))};
    RValue_SetRealArray(result, v, 4);
}

QB_BUILTIN(F_GetBlendMode) {
    RValue_SetReal(result, -1);
    if (!NoArguments("gpu_get_blendmode", argc)) return;
    const uint32_t s = g_GPUState.GetRenderState(kStSrcBlend), d = g_GPUState.GetRenderState(kStDestBlend);
    // A mode number can only describe equal colour and alpha factors; if they differ the result
    // stays -1.
    if (s != g_GPUState.GetRenderState(kStSrcBlendAlpha) || d != g_GPUState.GetRenderState(kStDestBlendAlpha)) return;
    // Only the four pairs of F_SetBlendMode have a number; another pair, such as 5 and 1, leaves
    // -1.
    if (s == 5 && d == 6) RValue_SetReal(result, 0);
    else if (s == 5 && d == 2) RValue_SetReal(result, 1);
    else if (s == 5 && d == 4) RValue_SetReal(result, 2);
    else if (s == 1 && d == 4) RValue_SetReal(result, 3);
}

QB_BUILTIN(F_GetBlendModeExt) {
    RValue_SetReal(result, -1);
    if (!NoArguments("gpu_get_blendmode_ext", argc)) return;
    const double v[2] = {double(g_GPUState.GetRenderState(kStSrcBlend)), double(g_GPUState.GetRenderState(kStDestBlend))};
    RValue_SetRealArray(result, v, 2);
}

QB_BUILTIN(F_GetBlendModeExtSepAlpha) {
    RValue_SetReal(result, -1);
    if (!NoArguments("gpu_get_blendmode_ext_sepalpha", argc)) return;
    const double v[4] = {double(g_GPUState.GetRenderState(kStSrcBlend)), double(g_GPUState.GetRenderState(kStDestBlend)),
                         double(g_GPUState.GetRenderState(kStSrcBlendAlpha)),
                         double(g_GPUState.GetRenderState(kStDestBlendAlpha))};
    RValue_SetRealArray(result, v, 4);
}

QB_BUILTIN(F_GetColourWriteEnable) {
    RValue_SetReal(result, 0);
    if (!NoArguments("gpu_get_colorwriteenable_r", argc)) return;
    const uint32_t m = g_GPUState.GetRenderState(kStColourWrite);
    // Undoes the packing of F_SetColourWriteEnable: 13 becomes 1, 0, 1, 1.
    const double v[4] = {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)};
    RValue_SetRealArray(result, v, 4);
}

// Saves every cached render and sampler state, not just those with a key in the state maps.
QB_BUILTIN(F_PushState) { g_GPUState.Push(); }
QB_BUILTIN(F_PopState) { g_GPUState.Pop(); }

// The keys of the state maps: the render states scripts may name, then the
// sampler states with the stage appended.
struct StateKey {
    const char* key;
    uint32_t id;
};
// Shared by F_GetStateMap and F_SetStateMap, so a state added here is both saved and restored.
const StateKey kStateKeys[] = {
    {"ztestenable", kStZTest},       {"zwriteenable", kStZWrite},       {"alphatestenable", kStAlphaTest},
    {"srcblend", kStSrcBlend},       {"destblend", kStDestBlend},       {"cullmode", kStCullMode},
    {"zfunc", kStZFunc},             {"alphatestref", kStAlphaRef},     {"alphatestfunc", kStAlphaFunc},
    {"blendenable", kStBlendEnable}, {"fogenable", kStFogEnable},       {"fogcolor", kStFogColour},
    {"fogstart", kStFogStart},       {"fogend", kStFogEnd},             {"colorwriteenable", kStColourWrite},
    {"sepalphaenable", kStSepAlphaEnable}, {"srcblendalpha", kStSrcBlendAlpha}, {"destblendalpha", kStDestBlendAlpha},
};
// Indexed by sampler state number, so the order must match the filter pair at 0 and 1 and the
// repeat pair at 2 and 3.
const char* const kSamplerKeys[4] = {"magfilter", "minfilter", "addressu", "addressv"};

bool IsFogRange(uint32_t id) { return id == kStFogStart || id == kStFogEnd; }

// Builds a new map of 18 render states and 32 sampler states, the latter under keys from
// magfilter0 to addressv7, and returns its index. Later state changes do not alter the map.
QB_BUILTIN(F_GetStateMap) {
    RValue_SetReal(result, 0);
    auto* map = new CDS_Map();
    for (const StateKey& k : kStateKeys) {
        const uint32_t v = g_GPUState.GetRenderState(k.id);
        // The fog range goes in as a readable number, and F_SetStateMap turns it back into float
        // bits. Other states go in as raw cache values, so a sampler entry of 0 means on.
        map->AddKeyValue(k.key, IsFogRange(k.id) ? double(BitsToFloat(v)) : double(v), nullptr);
    }
    for (uint32_t state = 0; state < 4; ++state) {
        for (uint32_t stage = 0; stage < 8; ++stage) {
            const std::string key = kSamplerKeys[state] + std::to_string(stage);
            map->AddKeyValue(key.c_str(), double(g_GPUState.GetSamplerState(stage, state)), nullptr);
        }
    }
    // The map list takes the map here; the script holds only its index.
    RValue_SetReal(result, DS_Maps().Add(map));
}

// A sampler key: the name of the state, then the stage in decimal
// ("magfilter03" is stage 3); a stage above 7 names no sampler.
bool SamplerKey(const char* key, uint32_t* state, uint32_t* stage) {
    for (uint32_t s = 0; s < 4; ++s) {
        const size_t n = std::strlen(kSamplerKeys[s]);
        // No sampler name is the start of another, so at most one can match, and a bad suffix
        // after it ends the search.
        if (std::strncmp(key, kSamplerKeys[s], n) != 0) continue;
        const char* digits = key + n;
        // A bare name such as addressu is refused rather than read as stage 0.
        if (*digits == '\0') return false;
        uint32_t value = 0;
        for (; *digits; ++digits) {
            if (*digits < '0' || *digits > '9') return false;
            // Held at 8 once past the stages, so a long number cannot wrap.
            value = std::min<uint32_t>(value * 10 + uint32_t(*digits - '0'), 8);
        }
        // The outputs are written only after this check, so a refused key leaves them unchanged.
        if (value > 7) return false;
        *state = s;
        *stage = value;
        return true;
    }
    return false;
}

// Applies a map on top of the current state: states without an entry keep their values, and keys
// that name no state are ignored. A map from F_GetStateMap therefore restores what it recorded.
QB_BUILTIN(F_SetStateMap) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Misuse("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    CDS_Map* map = DS_Maps().Get(ZZGI32(args, 0));
    if (!map) {
        Misuse("gpu_set_state() - ds_map index is invalid");
        return;
    }
    for (MapElement* e = map->FindFirst(); e; e = map->Next(e)) {
        // Keys of other kinds are skipped before their text is read.
        if (RValue_Kind(&e->key) != VALUE_STRING) continue;
        const char* key = RValue_GetStringText(&e->key);
        if (!key) continue;
        const double value = RValue_ToReal(&e->value);
        bool named = false;
        for (const StateKey& k : kStateKeys) {
            if (std::strcmp(key, k.key) != 0) continue;
            // Raw values go back as they came, so fogcolor is expected as ARGB here, not as the
            // script colour that gpu_set_fog takes.
            g_GPUState.SetRenderState(k.id, IsFogRange(k.id) ? FloatToBits(float(value)) : Real_ArgUInt32(value));
            named = true;
            break;
        }
        uint32_t state = 0, stage = 0;
        // Sampler names are tried only when no render state matched.
        if (!named && SamplerKey(key, &state, &stage)) g_GPUState.SetSamplerState(stage, state, Real_ArgUInt32(value));
    }
}

QB_BUILTIN(F_EnableAlphaBlend) { g_GPUState.SetRenderState(kStBlendEnable, uint32_t(ZZGI32(args, 0))); }

QB_BUILTIN(F_DrawFlush) {
    GraphicsFlush();
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_DrawTextureFlush) {
    // Geometry still queued is drawn before the textures are flushed.
    GraphicsFlush();
    GR_Texture_FlushAll();
    RValue_SetReal(result, 0);
}

// Expands to one registration per table row. Each row gets its own instantiation, because the
// function signature has no room for a row number.
template <int... I>
void AddSetters(std::integer_sequence<int, I...>) {
    (Function_Add(kSetters[I].name, F_SetState<I>, 1, false), ...);
}
template <int... I>
void AddGetters(std::integer_sequence<int, I...>) {
    (Function_Add(kGetters[I].name, F_GetState<I>, 0, false), ...);
}

}  // namespace

void GR_State_RegisterBuiltins() {
    Function_Add("draw_flush", F_DrawFlush, 0, false);
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0, false);
    // Without version2 only the two alpha-blend names are added beyond the flushes, and no gpu_
    // function exists for scripts.
    if (!g_Header.version2) {
        Function_Add("draw_enable_alphablend", F_EnableAlphaBlend, 1, false);
        Function_Add("Zolt_EnableAlphaBlend", F_EnableAlphaBlend, 1, false);
        return;
    }
    AddSetters(std::make_integer_sequence<int, int(sizeof kSetters / sizeof kSetters[0])>());
    AddGetters(std::make_integer_sequence<int, int(sizeof kGetters / sizeof kGetters[0])>());
    // The functions registered with -1 take either separate values or one array, so they check the
    // count themselves in ReadValues.
    Function_Add("gpu_set_fog", F_SetFog, -1, false);
    Function_Add("gpu_set_blendmode", F_SetBlendMode, 1, false);
    Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1, false);
    Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, false);
    Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, false);
    Function_Add("gpu_set_texfilter", F_SetSamplerAll<0>, 1, false);
    Function_Add("gpu_set_texfilter_ext", F_SetSamplerStage<0>, 2, false);
    Function_Add("gpu_set_texrepeat", F_SetSamplerAll<2>, 1, false);
    Function_Add("gpu_set_texrepeat_ext", F_SetSamplerStage<2>, 2, false);
    Function_Add("gpu_get_fog", F_GetFog, 0, false);
    Function_Add("gpu_get_blendmode", F_GetBlendMode, 0, false);
    Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0, false);
    Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, false);
    Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, false);
    Function_Add("gpu_get_texfilter", F_GetSamplerAll<0>, 0, false);
    Function_Add("gpu_get_texfilter_ext", F_GetSamplerStage<0>, 1, false);
    Function_Add("gpu_get_texrepeat", F_GetSamplerAll<2>, 0, false);
    Function_Add("gpu_get_texrepeat_ext", F_GetSamplerStage<2>, 1, false);
    Function_Add("gpu_push_state", F_PushState, 0, false);
    Function_Add("gpu_pop_state", F_PopState, 0, false);
    Function_Add("gpu_get_state", F_GetStateMap, 0, false);
    Function_Add("gpu_set_state", F_SetStateMap, 1, false);
}

// The entry point for the graphics builtins. The version check inside the first call ends only
// that call; the other groups are registered either way.
void GR_RegisterBuiltins() {
    GR_State_RegisterBuiltins();
    GR_Matrix_RegisterBuiltins();
    GR_Texture_RegisterBuiltins();
    GR_Colour_RegisterBuiltins();
    GR_3D_RegisterBuiltins();
    GR_3D_RegisterPrimitiveBuiltins();
    GR_Draw_RegisterBuiltins();
    GR_Light_RegisterBuiltins();
    GR_AppSurface_RegisterBuiltins();
}
