// Matrices: 16 floats, row-major for row vectors (a point times the matrix;
// elements 12 to 14 translate; A x B applies A first). The stored view,
// projection and world matrices with their two products, the builders, and
// the frustum the scripts test spheres against.
#pragma once

#include <cstdint>

enum : int { kMatrixView = 0, kMatrixProjection = 1, kMatrixWorld = 2, kMatrixWorldView = 3, kMatrixWorldViewProjection = 4 };

struct GR_MatrixState {
    float stored[5][16] = {};
    bool halfPixel = true;
    float primitiveOffsetX = 1.0f, primitiveOffsetY = 1.0f;
    float frustum[6][4] = {{-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0},
                           {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}, {-99999, -99999, -99999, 0}};
};
extern GR_MatrixState g_Matrices;

void GR_Matrix_Get(int index, float* dest);
// The one path by which a transform reaches the device; nothing without a device.
void GR_Matrix_Set(int index, const float* m);
// dest = a x b; dest must be neither a nor b.
void GR_Matrix_Multiply(float* dest, const float* a, const float* b);
bool GR_Matrix_Invert(float* m);
void GR_Matrix_Identity(float* dest);
void GR_Vec3_Normalize(float* v);
void GR_Vec3_NormalizeCopy(const float* src, float* dest);
void GR_Matrix_BuildRotationX(float* dest, float degrees);
void GR_Matrix_BuildRotationY(float* dest, float degrees);
void GR_Matrix_BuildRotationZ(float* dest, float degrees);
void GR_Matrix_BuildRotationAxis(float* dest, float* axis, float degrees);
void GR_Matrix_BuildLookAt(float* dest, const float* eye, const float* target, const float* up);
void GR_Matrix_BuildPerspectiveFov(float* dest, float fovRadians, float aspect, float nearZ, float farZ);
void GR_Matrix_BuildPerspective(float* dest, float width, float height, float nearZ, float farZ);
void GR_Matrix_BuildOrtho(float* dest, float width, float height, float nearZ, float farZ);
void GR_Matrix_Build(float* dest, float x, float y, float z, float ax, float ay, float az, float sx, float sy, float sz);
void GR_Frustum_Build(const float* combined);
bool GR_Frustum_TestSphere(float x, float y, float z, float r);
void GR_Matrix_RegisterBuiltins();
