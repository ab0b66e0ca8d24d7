/*
 * Keeps the cameras and turns their position, size and angle into view and projection matrices.
 * Update runs the camera's script or follows its target and rebuilds the matrices; Apply then
 * writes them to the shared matrix slots and, for an orthographic camera, the matching rectangle
 * to g_View. The manager owns the cameras in rising id order, which its search relies on.
 * GR_Camera_SetViewProjection drives the default camera, so GR_Camera_InitDefault has to come
 * first or the call does nothing.
 */
#include "runner/graphics/camera.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/viewport.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/script_run.h"

// Bound to a heap object, so no destructor runs for it at program exit.
CCameraManager& g_CameraManager = *new CCameraManager;
int32_t g_DefaultCameraId = -1;

namespace {

// A singular matrix keeps itself as its inverse.
void Inverse(float* dest, const float* m) {
    std::memcpy(dest, m, sizeof(float) * 16);
    GR_Matrix_Invert(dest);
}

}  // namespace

// Identity matrices agree with each other as products and inverses, so the camera is consistent
// before the first setter call.
CCamera::CCamera() {
    for (float* m : {projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat}) GR_Matrix_Identity(m);
}

// The matrices have to change through this and SetViewMat, because the inverses, the product and
// is2D are derived from them here.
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
    // View comes first because points are row vectors multiplied from the left, as in Transform.
    GR_Matrix_Multiply(viewProjMat, viewMat, projMat);
    Inverse(invViewProjMat, viewProjMat);
    // No perspective and no tilt out of the room plane; a turn about the view
    // axis stays 2-D. A NaN is not 0.
    is2D = true;
    // With row vectors, entry 11 brings depth into w, which is what makes a perspective. The
    // others mix one axis into another.
    for (int i : {1, 2, 4, 6, 8, 9, 11}) is2D = is2D && projMat[i] == 0.0f;
    is2D = is2D && viewMat[2] == 0.0f && viewMat[6] == 0.0f;
}

void CCamera::BuildView(float cx, float cy, float eyeZ, const float* proj) {
    const float a = static_cast<float>(-double(viewAngle) * 0.01745329238474369);
    // The camera looks straight at the room plane from eyeZ. At angle 0 up is (0, 1, 0); at 90
    // degrees a is minus a quarter turn and up becomes (-1, 0, 0), apart from rounding.
    const float eye[3] = {cx, cy, eyeZ}, at[3] = {cx, cy, 0}, up[3] = {float(std::sin(a)), float(std::cos(a)), 0};
    float view[16];
    GR_Matrix_BuildLookAt(view, eye, at, up);
    SetViewMat(view);
    SetProjMat(proj);
}

void CCamera::Build2DView(float cx, float cy) {
    float proj[16];
    GR_Matrix_BuildOrtho(proj, viewWidth, viewHeight, 1.0f, 32000.0f);
    // From an eye at -16000, the range 1 to 32000 covers room depths from -15999 to 16000, nearly
    // even around the room plane.
    BuildView(cx, cy, -16000.0f, proj);
}

void CCamera::BuildPerspectiveView(float cx, float cy) {
    float proj[16];
    GR_Matrix_BuildPerspective(proj, 1.0f, -viewHeight / viewWidth, 1.0f, 32000.0f);
    // The eye stands viewWidth away so that the room plane appears at its own size. For 640 by
    // 480, the 1 by 0.75 window at distance 1 grows to 640 by 480 at distance 640.
    BuildView(cx, cy, -viewWidth, proj);
}

CCamera* CCameraManager::CreateCamera() {
    // A failed allocation gives null, which AddCamera ignores without using up an id.
    std::unique_ptr<CCamera> c(new (std::nothrow) CCamera());
    CCamera* raw = c.get();
    AddCamera(std::move(c));
    return raw;
}

void CCameraManager::AddCamera(std::unique_ptr<CCamera> camera) {
    if (!camera) return;
    // Ids rise and cameras are appended, so the list stays sorted by id.
    camera->id = nextId++;
    cameras.push_back(std::move(camera));
}

int CCameraManager::FindIndex(int32_t id) {
    const int count = int(cameras.size());
    // The remembered index may be stale after a removal, so both its range and the id found there
    // are checked again.
    if (lastIndex < count && cameras[size_t(lastIndex)]->id == id) return lastIndex;
    for (int i = 0; i < count; ++i) {
        const int32_t found = cameras[size_t(i)]->id;
        if (found == id) return lastIndex = i;
        // The list is sorted, so a larger id ends the search: among 0, 2 and 5, looking for 3
        // stops at 5.
        if (found > id) return -1;
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    const int i = FindIndex(id);
    return i < 0 ? nullptr : cameras[size_t(i)].get();
}

// An unknown id leaves the active camera as it was; -1 is the way to have none.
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
    // Erasing frees the camera, so the active pointer has to be dropped first.
    if (activeCamera == cameras[size_t(i)].get()) activeCamera = nullptr;
    cameras.erase(cameras.begin() + i);
}

void CCameraManager::Clear() {
    cameras.clear();
    // Numbering starts again at 0, so an id kept from before may name a different camera
    // afterwards.
    nextId = 0;
    activeCamera = nullptr;
    scriptInstance = nullptr;  // the room end deletes it
    lastIndex = 0;
}

namespace {

constexpr float kTwoPi = 6.2831854820251465f;

// The row vector (x, y, z, 1) times m, first three components.
void Transform(const float* m, float x, float y, float z, float* out) {
    // There is no division by w, so this suits matrices without perspective, as in the
    // orthographic part of Apply.
    for (int c = 0; c < 3; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
}

float Length(const float* v) {
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A NaN fails the comparison and gives 0.
    return sq > 0 ? std::sqrt(sq) : 0.0f;
}

// The id and the matrices are not copied: the new camera keeps its own id, and CopyCamera sets the
// matrices separately.
void CopyFollowing(CCamera* to, const CCamera& from) {
    to->viewX = from.viewX, to->viewY = from.viewY, to->viewWidth = from.viewWidth, to->viewHeight = from.viewHeight;
    to->viewSpeedX = from.viewSpeedX, to->viewSpeedY = from.viewSpeedY;
    to->viewBorderX = from.viewBorderX, to->viewBorderY = from.viewBorderY;
    to->viewAngle = from.viewAngle;
    to->viewTarget = from.viewTarget;
    to->beginScript = from.beginScript, to->endScript = from.endScript, to->updateScript = from.updateScript;
}

}  // namespace

void CCamera::Apply() {
    if (IsOrthographic()) {
        float l[3], r[3], t[3], b[3];
        // The middles of the four clip-space edges are taken back into the room. For a 640 by 480
        // view centred on (320, 240), left and right land at x = 0 and 640, so w is 640.
        Transform(invViewProjMat, -1, 0, 0, l);
        Transform(invViewProjMat, 1, 0, 0, r);
        Transform(invViewProjMat, 0, 1, 0, t);
        Transform(invViewProjMat, 0, -1, 0, b);
        const float across[3] = {r[0] - l[0], r[1] - l[1], r[2] - l[2]};
        const float down[3] = {t[0] - b[0], t[1] - b[1], t[2] - b[2]};
        const float w = Length(across), h = Length(down);
        // Without a turn the view's translation is the negated eye position, here -320 and -240
        // for the same view.
        float cx = -viewMat[12], cy = -viewMat[13];
        float angle = 0;
        if (viewMat[1] != 0.0f || viewMat[4] != 0.0f) {
            // Turned about the view axis: the negated translation is not the
            // eye, and the view's own angle runs the other way round, so the
            // centre comes from the clip-space origin and the angle is mirrored.
            float centre[3];
            Transform(invViewProjMat, 0, 0, 0, centre);
            cx = centre[0], cy = centre[1];
            if (h > 0) {
                // Rounding can push the ratio just past 1, where acos would return NaN.
                const float dx = down[0] / h, dy = std::fmax(-1.0f, std::fmin(1.0f, down[1] / h));
                float a = std::acos(dy);
                // acos covers half a turn, so the sign of dx picks the other half. With dx = 1 and
                // dy = 0, a quarter turn becomes three quarters: 270 degrees.
                if (dx > 0) a = kTwoPi - a;
                angle = a / kTwoPi * 360.0f;
            }
        }
        GR_ViewState& v = g_View;
        v.viewX = cx - w / 2, v.viewY = cy - h / 2, v.viewWidth = w, v.viewHeight = h, v.viewAngle = angle;
        GR_Build2DViewProjection(v.viewX, v.viewY, w, h, angle);
        GR_View_InvalidateCullRect();
    }
    GR_Matrix_Set(kMatrixView, viewMat);
    float proj[16];
    std::memcpy(proj, projMat, sizeof proj);
    // Negating these four entries flips clip-space y. It is done on a copy, so projMat still
    // matches its inverse and the product.
    for (int i : {1, 5, 9, 13}) proj[i] = -proj[i];
    GR_Matrix_Set(kMatrixProjection, proj);
}

void CCamera::Update() {
    if (updateScript != -1) {
        // A script replaces the following below entirely; the matrices are not rebuilt here
        // afterwards.
        RunScript(updateScript);
        return;
    }
    if (viewTarget != -1) {
        float ix, iy;
        // While the target has no usable instance the view stays where it is.
        if (!GR_View_FollowedPosition(viewTarget, &ix, &iy)) return;
        int rw = 0, rh = 0;
        if (g_RoomSizeHook) g_RoomSizeHook(&rw, &rh);
        const FollowArea area{viewX, viewY, viewWidth, viewHeight, viewBorderX, viewBorderY, viewSpeedX, viewSpeedY};
        GR_View_Follow(area, ix, iy, float(rw), float(rh), &viewX, &viewY);
    } else if (!viewChanged) {
        return;
    }
    // The view is stored by its corner and built around its centre: x 100 with width 640 gives
    // 420.
    const float cx = viewX + viewWidth / 2, cy = viewY + viewHeight / 2;
    if (IsOrthographic()) Build2DView(cx, cy);
    else BuildPerspectiveView(cx, cy);
}

void CCamera::RunScript(int32_t script) {
    if (script == -1) return;
    CInstance* self = ScriptObjects_Enabled() ? g_GlobalInstance : g_CameraManager.ScriptInstance();
    if (!self) return;
    // The script finds the camera's id in g_EventObject. The old value is put back because an
    // event may be running around this call.
    const int32_t kept = g_EventObject;
    g_EventObject = id;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Script_Run(script, self, self, 0, &result, nullptr);
    // The script may return a value that holds memory, so the result is released even though
    // nobody reads it.
    RValue_Free(&result);
    g_EventObject = kept;
}

CCamera* CCameraManager::CreateFromRoomView(const RoomViewRecord* r) {
    if (!r) return nullptr;
    CCamera* c = CreateCamera();
    if (!c) return nullptr;
    c->viewX = float(r->x), c->viewY = float(r->y), c->viewWidth = float(r->width), c->viewHeight = float(r->height);
    c->viewSpeedX = float(r->hspeed), c->viewSpeedY = float(r->vspeed);
    c->viewBorderX = float(r->hborder), c->viewBorderY = float(r->vborder);
    c->viewTarget = r->object;
    // Built after the fields above, since Build2DView reads the width and height from the camera.
    c->Build2DView(c->viewX + c->viewWidth / 2, c->viewY + c->viewHeight / 2);
    return c;
}

CCamera* CCameraManager::CopyCamera(int32_t id) {
    const CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    CCamera* c = CreateCamera();
    if (!c) return nullptr;
    source = GetCamera(id);  // the table may have moved
    CopyFollowing(c, *source);
    // Going through the setters also computes the copy's inverses, product and is2D.
    c->SetViewMat(source->viewMat);
    c->SetProjMat(source->projMat);
    return c;
}

void CCameraManager::CreateDummyInstance() {
    // One instance serves all camera scripts, so a repeated call keeps it.
    if (scriptInstance) return;
    scriptInstance = new CInstance(0, 0, 0, -1, false);
    // Of no object at all (the constructor reads -1 as object 0), so that
    // freeing it touches no object's lists, which may be gone by then.
    scriptInstance->object = nullptr;
    scriptInstance->object_index = -1;
    // It stands in no room: nothing may find it in the collision index.
    Instance_SpatialUpdateQueue().Unlink(&scriptInstance->spatialLink);
    Instance_TreeUpdateList().Unlink(&scriptInstance->treeLink);
}

// After Clear the pointer is already null and this deletes nothing, which leaves the instance to
// the room end.
void CCameraManager::FreeDummyInstance() {
    delete scriptInstance;
    scriptInstance = nullptr;
}

int32_t GR_Camera_InitDefault() {
    CCamera* c = g_CameraManager.CreateCamera();
    g_DefaultCameraId = c ? c->GetID() : -1;
    return g_DefaultCameraId;
}

void GR_Camera_SetViewProjection(float x, float y, float w, float h, float angle) {
    CCamera* c = g_CameraManager.GetCamera(g_DefaultCameraId);
    if (!c) return;
    // Judged by the camera's present matrices, so a default camera given a perspective keeps one.
    if (c->Is2D()) {
        c->viewX = x, c->viewY = y, c->viewWidth = w, c->viewHeight = h, c->viewAngle = angle;
        c->Build2DView(x + w / 2, y + h / 2);
        c->Apply();
    } else {
        const float cx = x + w / 2, cy = y + h / 2;
        const float a = static_cast<float>(-double(angle) * 0.01745329238474369);
        const float eye[3] = {cx, cy, -w}, at[3] = {cx, cy, 0}, up[3] = {float(std::sin(a)), float(std::cos(a)), 0};
        float view[16], proj[16];
        GR_Matrix_BuildLookAt(view, eye, at, up);
        c->SetViewMat(view);
        // A width of 0 would divide by zero, so the height is then passed as 0.
        GR_Matrix_BuildPerspective(proj, 1.0f, w != 0 ? -h / w : 0.0f, 1.0f, 32000.0f);
        c->SetProjMat(proj);
        c->Apply();
    }
    g_CameraManager.SetActive(g_DefaultCameraId);
    c->Apply();
    // The rectangle and angle asked for, not the ones read back from the
    // matrices: a turned view read back is off in the last bits, and the
    // surface stack truncates what it saves.
    GR_ViewState& v = g_View;
    // This must follow Apply, which writes its own reading of the matrices into g_View.
    v.viewX = x, v.viewY = y, v.viewWidth = w, v.viewHeight = h, v.viewAngle = angle;
    GR_Build2DViewProjection(x, y, w, h, angle);
    GR_View_InvalidateCullRect();
}

void GR_View_Follow(const FollowArea& a, float ix, float iy, float roomWidth, float roomHeight, float* nx, float* ny) {
    // Each axis is handled alone, so a diagonal move can use the full speed both ways.
    auto axis = [](float i, float p, float size, float border, float speed, float room) {
        float n;
        // Borders that meet in the middle centre the target. Otherwise the view moves just enough:
        // at p 100, size 640 and border 32, a target at 700 changes nothing, while 720 gives 720 +
        // 32 - 640 = 112.
        if (2 * border >= size) n = i - size / 2;
        else if (p > i - border) n = i - border;
        else if (i + border > p + size) n = i + border - size;
        else n = p;
        if (n < 0) n = 0;
        // This comes after the test against 0, so in a room smaller than the view the far edge
        // wins: room 500 and size 640 give -140.
        if (n + size > room) n = room - size;
        // A negative speed means no limit, and 0 holds the view still. With speed 5, the move from
        // 100 to 112 stops at 105.
        if (speed >= 0) {
            if (p > n && p - n > speed) n = p - speed;
            if (n > p && n - p > speed) n = p + speed;
        }
        return n;
    };
    *nx = axis(ix, a.x, a.width, a.borderX, a.speedX, roomWidth);
    *ny = axis(iy, a.y, a.height, a.borderY, a.speedY, roomHeight);
}

bool GR_View_FollowedPosition(int32_t target, float* ix, float* iy) {
    CInstance* found = nullptr;
    // From 100000 up the target is an instance id; below that it is an object, and the first
    // usable instance in its list is followed.
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        if (i && i->Usable()) found = i;
    } else if (CObject* o = Object_Data(target)) {
        for (auto* n = o->m_familyInstances.First(); n && !found; n = n->next) {
            if (n->item && n->item->Usable()) found = n->item;
        }
    }
    // On failure the outputs are left untouched. Otherwise positions are rounded down, so -0.5
    // becomes -1.
    if (!found) return false;
    *ix = std::floor(found->x);
    *iy = std::floor(found->y);
    return true;
}

bool GR_Camera_ActiveIsNot2D() {
    // Without the header's version2 flag the answer is false whatever the active camera holds;
    // having no active camera also gives false.
    if (!g_Header.version2) return false;
    const CCamera* c = g_CameraManager.GetActiveCamera();
    return c && !c->Is2D();
}
