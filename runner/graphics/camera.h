// Cameras of the version-2 model: each holds the view and projection a view
// is drawn with. The manager owns every camera; ids ascend along its table in
// the order cameras were added and are never reused until Clear, so a lookup
// can stop at the first greater id. activeCamera is the camera the redraw is
// drawing a view through, or null.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CCamera {
public:
    CCamera();

    int32_t GetID() const { return id; }
    bool Is2D() const { return is2D; }
    // Store the matrix with its inverse and the product, then decide is2D.
    void SetProjMat(const float* m);
    void SetViewMat(const float* m);
    // An orthographic or a perspective camera looking at (cx, cy) from in front of the room.
    void Build2DView(float cx, float cy);
    void BuildPerspectiveView(float cx, float cy);
    // Orthographic: element 11 of the projection is exactly 0.
    bool IsOrthographic() const { return projMat[11] == 0.0f; }
    // Loads the view and projection into the renderer; an orthographic camera
    // also becomes the current 2D view rectangle and angle.
    void Apply();
    // Once a frame for each visible view that names the camera.
    void Update();
    void RunScript(int32_t script);
    void RunBeginScript() { RunScript(beginScript); }
    void RunEndScript() { RunScript(endScript); }

    int32_t id = -1;
    float projMat[16];
    float viewMat[16];
    float viewProjMat[16];
    float invProjMat[16];
    float invViewMat[16];
    float invViewProjMat[16];
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float viewSpeedX = 0, viewSpeedY = 0;
    float viewBorderX = 0, viewBorderY = 0;
    float viewAngle = 0;
    int32_t viewTarget = -1;
    int32_t beginScript = -1, endScript = -1, updateScript = -1;
    bool is2D = true;
    bool viewChanged = false;

private:
    void UpdateProducts();
    void BuildView(float cx, float cy, float eyeZ, const float* proj);
};

class CCameraManager {
public:
    // Null when the camera could not be made.
    CCamera* CreateCamera();
    void AddCamera(std::unique_ptr<CCamera> camera);
    int FindIndex(int32_t id);
    CCamera* GetCamera(int32_t id);
    // -1: no camera; a known id: that camera; any other id changes nothing.
    void SetActive(int32_t id);
    CCamera* GetActiveCamera() const { return activeCamera; }
    void DestroyCamera(int32_t id);
    // A camera for a view record of the room data, built at its centre.
    CCamera* CreateFromRoomView(const struct RoomViewRecord* record);
    // A camera with the source's settings and matrices and an id of its own; null for an unknown id.
    CCamera* CopyCamera(int32_t id);
    void CreateDummyInstance();
    void FreeDummyInstance();
    class CInstance* ScriptInstance() const { return scriptInstance; }
    void Clear();
    int Count() const { return int(cameras.size()); }

private:
    int32_t nextId = 0;
    CCamera* activeCamera = nullptr;
    class CInstance* scriptInstance = nullptr;
    std::vector<std::unique_ptr<CCamera>> cameras;
    int lastIndex = 0;
};

// Never destroyed: rooms freed at exit still hand their cameras back.
extern CCameraManager& g_CameraManager;
extern int32_t g_DefaultCameraId;

// A view as the room data stores it.
struct RoomViewRecord {
    int32_t x, y, width, height;
    int32_t hborder, vborder, hspeed, vspeed;
    int32_t object;
};

// Game load: the default camera, through which every set-up not made by a view's camera goes.
int32_t GR_Camera_InitDefault();
void GR_Camera_SetViewProjection(float x, float y, float w, float h, float angle);

// Following an instance: the view's top-left moves so that the followed
// point (ix, iy) keeps the borders, within the room and the speeds (a
// negative speed: no limit). Views and cameras alike.
struct FollowArea {
    float x, y, width, height;
    float borderX, borderY, speedX, speedY;
};
void GR_View_Follow(const FollowArea& area, float ix, float iy, float roomWidth, float roomHeight, float* nx, float* ny);
// The instance a view or camera follows (an instance id from 100000, else an
// object index): its floored position; false when there is none alive.
bool GR_View_FollowedPosition(int32_t target, float* ix, float* iy);

// Whether sprites must be drawn whatever the cull rectangle says: the
// version-2 model is drawing through a camera that is not 2-D.
bool GR_Camera_ActiveIsNot2D();
