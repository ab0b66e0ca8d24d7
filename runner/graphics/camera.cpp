#include "runner/graphics/camera.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runner/core/game_options.h"
#include "runner/graphics/matrix.h"

CCameraManager g_CameraManager;

namespace {

// A singular matrix keeps itself as its inverse.
void Inverse(float* dest, const float* m) {
    std::memcpy(dest, m, sizeof(float) * 16);
    GR_Matrix_Invert(dest);
}

}  // namespace

CCamera::CCamera() {
    for (float* m : {projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat}) GR_Matrix_Identity(m);
}

void CCamera::SetProjMat(const float* m) {
    std::memcpy(projMat, m, sizeof projMat);
    Inverse(invProjMat, projMat);
    UpdateProducts();
}

void CCamera::SetViewMat(const float* m) {
    std::memcpy(viewMat, m, sizeof viewMat);
    Inverse(invViewMat, viewMat);
    UpdateProducts();
}

void CCamera::UpdateProducts() {
    GR_Matrix_Multiply(viewProjMat, viewMat, projMat);
    Inverse(invViewProjMat, viewProjMat);
    // No perspective and no tilt out of the room plane; a turn about the view
    // axis stays 2-D. A NaN is not 0.
    is2D = true;
    for (int i : {1, 2, 4, 6, 8, 9, 11}) is2D = is2D && projMat[i] == 0.0f;
    is2D = is2D && viewMat[2] == 0.0f && viewMat[6] == 0.0f;
}

void CCamera::BuildView(float cx, float cy, float eyeZ, const float* proj) {
    const float a = static_cast<float>(-double(viewAngle) * 0.01745329238474369);
    const float eye[3] = {cx, cy, eyeZ}, at[3] = {cx, cy, 0}, up[3] = {float(std::sin(a)), float(std::cos(a)), 0};
    float view[16];
    GR_Matrix_BuildLookAt(view, eye, at, up);
    SetViewMat(view);
    SetProjMat(proj);
}

void CCamera::Build2DView(float cx, float cy) {
    float proj[16];
    GR_Matrix_BuildOrtho(proj, viewWidth, viewHeight, 1.0f, 32000.0f);
    BuildView(cx, cy, -16000.0f, proj);
}

void CCamera::BuildPerspectiveView(float cx, float cy) {
    float proj[16];
    GR_Matrix_BuildPerspective(proj, 1.0f, -viewHeight / viewWidth, 1.0f, 32000.0f);
    BuildView(cx, cy, -viewWidth, proj);
}

CCamera* CCameraManager::CreateCamera() {
    std::unique_ptr<CCamera> c(new (std::nothrow) CCamera());
    CCamera* raw = c.get();
    AddCamera(std::move(c));
    return raw;
}

void CCameraManager::AddCamera(std::unique_ptr<CCamera> camera) {
    if (!camera) return;
    camera->id = nextId++;
    cameras.push_back(std::move(camera));
}

int CCameraManager::FindIndex(int32_t id) {
    const int count = int(cameras.size());
    if (lastIndex < count && cameras[size_t(lastIndex)]->id == id) return lastIndex;
    for (int i = 0; i < count; ++i) {
        const int32_t found = cameras[size_t(i)]->id;
        if (found == id) return lastIndex = i;
        if (found > id) return -1;
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    const int i = FindIndex(id);
    return i < 0 ? nullptr : cameras[size_t(i)].get();
}

void CCameraManager::SetActive(int32_t id) {
    if (id == -1) {
        activeCamera = nullptr;
    } else if (CCamera* c = GetCamera(id)) {
        activeCamera = c;
    }
}

void CCameraManager::DestroyCamera(int32_t id) {
    const int i = FindIndex(id);
    if (i < 0) return;
    if (activeCamera == cameras[size_t(i)].get()) activeCamera = nullptr;
    cameras.erase(cameras.begin() + i);
}

void CCameraManager::Clear() {
    cameras.clear();
    nextId = 0;
    activeCamera = nullptr;
    lastIndex = 0;
}

bool GR_Camera_ActiveIsNot2D() {
    if (!g_Header.version2) return false;
    const CCamera* c = g_CameraManager.GetActiveCamera();
    return c && !c->Is2D();
}
