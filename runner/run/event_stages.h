// The keyboard, mouse and geometric "other" stages of the frame's update.
#pragma once

class CInstance;

void HandleKeyboard();
void HandleKeyboardEvent(int key);
void HandleKeyPressEvent(int key);
void HandleKeyReleaseEvent(int key);
void HandleMouse();
void HandleMouseInstanceEvent(int number);
void HandleMouseEvent(int number);
void HandleMouseEnterLeave();
void HandleJoystickEvent(int number);
void HandleOther();

// What the stages ask of the window, graphics and collision subsystems;
// their owners fill it at start-up. A missing entry: the window is visible,
// the mouse's room position is its window position, no instance lies under
// the mouse, bounding boxes stay as stored, and no camera exists.
struct EventStageServices {
    bool (*windowVisible)() = nullptr;
    void (*mouseRoomPosition)(int* x, int* y) = nullptr;
    bool (*collisionPoint)(CInstance* instance, float x, float y, bool precise) = nullptr;
    void (*computeBoundingBox)(CInstance* instance) = nullptr;
    // The inverse view-projection of a camera (16 floats, row-vector order); false when it does not exist.
    bool (*cameraInverseViewProjection)(int camera, float* m) = nullptr;
};
EventStageServices& EventStage_Services();
