// The eight scene lights, the ambient colour and the lighting switch: each
// definition goes to the device for our fixed-function shader and is kept in
// tables from which a script shader's reserved uniforms are filled.
//
// Invariant: a defined light's colour entry has alpha 1; a directional light
// has position and range (0, 0, 0, 0) and a point light direction (0, 0, 0, 0);
// no table value is a NaN made by the tables themselves.
#pragma once

#include <cstdint>

struct GR_LightState {
    int32_t type[8] = {};
    float enabled[8] = {};
    float colour[8][4] = {};
    float direction[8][4] = {};
    float posRange[8][4] = {};
    uint32_t ambient = 0xFFFFFFFFu;  // script colour
    bool lighting = false;
};
extern GR_LightState g_Lights;

void GR_3D_LightDefineAmbient(uint32_t colour);
void GR_3D_LightDefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_LightDefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_LightEnable(int index, bool on);
// The builtins: false (after the report) for an index outside 0..7.
bool GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
bool GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_RegisterBuiltins();
