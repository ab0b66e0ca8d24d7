// The legacy 3D layer: the 3D mode switch, the drawing depth every 2D vertex
// takes, the d3d_set_projection family and the world transform stack.
//
// Invariant: the stack top lies in -1..50; the drawing depth is 0 unless 3D
// mode or the version-2 model is on, and then within -16000..16000 (or NaN).
#pragma once

struct GR_3DState {
    bool mode = false;
    float depth = 0.0f;
    bool orthographic = false;
    float stack[51][16] = {};
    int top = -1;
};
extern GR_3DState g_3D;

bool GR_3D_SetMode(bool on);
void GR_Draw_SetDepth(float depth);
inline float GR_Draw_GetDepth() { return g_3D.depth; }
void GR_3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz);
void GR_3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float angle, float aspect, float nearZ, float farZ);
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);
void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float degrees);
void GR_Transform_SetRotationY(float degrees);
void GR_Transform_SetRotationZ(float degrees);
void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees);
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float degrees);
void GR_Transform_AddRotationY(float degrees);
void GR_Transform_AddRotationZ(float degrees);
void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees);
void GR_Transform_StackClear();
bool GR_Transform_StackEmpty();
bool GR_Transform_Push();
bool GR_Transform_Pop();
bool GR_Transform_Top();
bool GR_Transform_Discard();
void GR_Transform_Vertex(float* x, float* y, float* z);
void GR_3D_RegisterBuiltins();
