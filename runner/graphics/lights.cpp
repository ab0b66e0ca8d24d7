// The light tables, the device's lights and the light builtins.
#include "runner/graphics/lights.h"

#include <cmath>

#include "platform/gpu/gpu_device.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/script_arrays.h"

// The tables are written even while there is no device, since only the GR_3D_ calls check for one;
// draw_light_get answers from here and never asks the device.
GR_LightState g_Lights;

namespace {

// Lies just above 1 / 255, so that truncating an entry times 255 in draw_light_get gives the
// original byte back; a factor below 1 / 255 could make it come out one lower.
constexpr float kByteToUnit = 0.003921568859368563f;  // 1 / 255 as the tables compute it

// The unsigned cast lets one comparison catch negative values too: -1 becomes 4294967295. Callers
// must return on false, before they index the tables.
bool IndexInRange(int32_t index) {
    if (uint32_t(index) <= 7) return true;
    Error_ReportScript("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

// Script colours hold red in the lowest byte, so i = 0, 1, 2 picks red, green, blue: 0x0000FF is
// stored as (1, 0, 0, 1). The fourth entry is full whatever the colour's top byte holds.
void SetColourEntry(int index, uint32_t colour) {
    for (int i = 0; i < 3; ++i) g_Lights.colour[index][i] = float((colour >> (8 * i)) & 0xFF) * kByteToUnit;
    g_Lights.colour[index][3] = float(0xFF) * kByteToUnit;
}

// A light of all zeros but its kind, diffuse colour (r, g, b, 0) and what `fill` sets, to the device.
template <typename Fill>
void SendLight(int index, uint32_t kind, uint32_t colour, Fill fill) {
    GpuDevice* d = g_D3D.device.get();
    if (!d) return;
    GpuLight light;
    light.type = kind;
    for (int i = 0; i < 3; ++i) light.diffuse[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    light.diffuse[3] = 0;
    fill(&light);
    // The mask keeps direct callers, who have not passed IndexInRange, within the eight lights: 9
    // addresses light 1.
    d->SetLight(uint32_t(index) & 7, light);
}

}  // namespace

void GR_3D_LightDefineAmbient(uint32_t colour) {
    GpuDevice* d = g_D3D.device.get();
    if (!d) return;
    GpuMaterial m;
    // The device multiplies light colours by the material's, so an all-ones material lets them
    // through unchanged.
    for (int i = 0; i < 4; ++i) m.diffuse[i] = m.ambient[i] = m.specular[i] = 1.0f;
    m.power = 1.0f;
    d->SetMaterial(m);
    // Red to bits 16-23, blue to bits 0-7: the device's ARGB.
    d->SetRenderState(kGpuRsAmbient, (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu));
}

void GR_3D_LightDefineDirection(int index, float dx, float dy, float dz, uint32_t colour) {
    SendLight(index, kGpuLightDirectional, colour, [&](GpuLight* l) {
        l->direction[0] = dx;
        l->direction[1] = dy;
        l->direction[2] = dz;
    });
}

// The device scales the light by 1 / (attenuation0 + attenuation1 * distance), here 1 / (1 +
// distance / range), and cuts it off beyond range. With range 200 the light is at two thirds at
// distance 100 and at half at 200.
void GR_3D_LightDefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
    SendLight(index, kGpuLightPoint, colour, [&](GpuLight* l) {
        l->position[0] = x;
        l->position[1] = y;
        l->position[2] = z;
        l->range = range;
        l->attenuation0 = 1.0f;
        // A range of 0 or less would divide by zero or make the light grow with distance, so the
        // falloff is left out.
        l->attenuation1 = range > 0 ? 1.0f / range : 0.0f;
    });
}

// Changes the device only; the enabled table is kept by the builtin that calls this.
void GR_3D_LightEnable(int index, bool on) {
    if (GpuDevice* d = g_D3D.device.get()) d->LightEnable(uint32_t(index) & 7, on);
}

// A direction of length 0 has none: it stays (0, 0, 0) rather than turning
// into NaNs, and lights nothing.
bool GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!IndexInRange(index)) return false;
    // The direction is scaled to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    const float length = std::sqrt(float(dx * dx + dy * dy + dz * dz));
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    colour |= 0xFF000000u;
    float* dir = g_Lights.direction[index];
    // The table holds the direction towards the light, the device the direction in which it
    // shines, hence the opposite signs: (-0.6, 0, -0.8) here for (0.6, 0, 0.8) there.
    dir[0] = -dx * k;
    dir[1] = -dy * k;
    dir[2] = -dz * k;
    dir[3] = 1.0f;
    // An index can change its kind, so the position and range of an earlier point light are
    // cleared; GR_Light_DefinePoint clears the direction in turn.
    for (float& v : g_Lights.posRange[index]) v = 0.0f;
    SetColourEntry(index, colour);
    // Kind 0 is directional and 1 is a point light; draw_light_get picks the table to read by this
    // value.
    g_Lights.type[index] = 0;
    GR_3D_LightDefineDirection(index, dx * k, dy * k, dz * k, colour);
    return true;
}

// The position goes to the table and the device unchanged, unlike a direction, which is normalised
// and negated. A bad index leaves both untouched.
bool GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!IndexInRange(index)) return false;
    colour |= 0xFF000000u;
    float* p = g_Lights.posRange[index];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = range;
    for (float& v : g_Lights.direction[index]) v = 0.0f;
    SetColourEntry(index, colour);
    g_Lights.type[index] = 1;
    GR_3D_LightDefinePoint(index, x, y, z, range, colour);
    return true;
}

#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

QB_BUILTIN(F_DefineAmbient) {
    g_Lights.ambient = uint32_t(ZZGI32(args, 0));
    GR_3D_LightDefineAmbient(g_Lights.ambient);
}
QB_BUILTIN(F_DefineDirection) {
    GR_Light_DefineDirection(ZZGI32(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), uint32_t(ZZGI32(args, 4)));
}
QB_BUILTIN(F_DefinePoint) {
    GR_Light_DefinePoint(ZZGI32(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4),
                         uint32_t(ZZGI32(args, 5)));
}
QB_BUILTIN(F_Enable) {
    const int32_t index = ZZGI32(args, 0);
    if (!IndexInRange(index)) return;
    const bool on = ZZGB(args, 1);
    g_Lights.enabled[index] = on ? 1.0f : 0.0f;
    GR_3D_LightEnable(index, on);
}
QB_BUILTIN(F_SetLighting) {
    g_Lights.lighting = ZZGB(args, 0);
    // Lighting as a whole is a render state and goes through its named setter, while the lights
    // themselves are sent straight to the device.
    GR_State_SetLighting(g_Lights.lighting);
}
QB_BUILTIN(F_GetAmbient) { RValue_SetReal(result, double(g_Lights.ambient)); }
// Returns seven numbers: enabled, kind, four values that depend on the kind, and the colour. The
// four are x, y, z, range for a point light, else the negated unit direction and its fourth entry.
QB_BUILTIN(F_Get) {
    if (argc != 1) {
        Error_ReportScript("draw_light_get() - wrong number of arguments - should take light index", false);
        return;
    }
    const int32_t index = ZZGI32(args, 0);
    if (uint32_t(index) > 7) {
        Error_ReportScript("draw_light_get() - light index out of range", false);
        return;
    }
    const float* four = g_Lights.type[index] == 1 ? g_Lights.posRange[index] : g_Lights.direction[index];
    uint32_t colour = 0;
    // Packs the entries back with red lowest and the full fourth entry on top, so a light defined
    // with 0x0000FF reads back as 0xFF0000FF, that is 4278190335.
    for (int i = 0; i < 4; ++i) colour |= (uint32_t(int32_t(g_Lights.colour[index][i] * 255.0f)) & 0xFF) << (8 * i);
    const double values[7] = {g_Lights.enabled[index] != 0 ? 1.0 : 0.0, double(g_Lights.type[index]), four[0], four[1],
                              four[2], four[3], double(colour)};
    RValue_SetRealArray(result, values, 7);
}
QB_BUILTIN(F_GetLighting) { RValue_SetReal(result, g_Lights.lighting ? 1 : 0); }

}  // namespace

// Both name families share the same functions, so a change to one reaches the d3d_ and draw_ forms
// alike. Each count must cover the highest argument its function reads: F_DefinePoint reads 0 to
// 5, hence 6.
void GR_Light_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"d3d_light_define_ambient", F_DefineAmbient, 1}, {"d3d_light_define_direction", F_DefineDirection, 5},
        {"d3d_light_define_point", F_DefinePoint, 6},     {"d3d_light_enable", F_Enable, 2},
        {"d3d_set_lighting", F_SetLighting, 1},           {"draw_light_define_ambient", F_DefineAmbient, 1},
        {"draw_light_define_direction", F_DefineDirection, 5}, {"draw_light_define_point", F_DefinePoint, 6},
        {"draw_light_enable", F_Enable, 2},               {"draw_set_lighting", F_SetLighting, 1},
        {"draw_light_get_ambient", F_GetAmbient, 0},      {"draw_light_get", F_Get, 1},
        {"draw_get_lighting", F_GetLighting, 0},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
