/*
 * Decides which keyboard, mouse and geometric events are due in a frame and performs them. The
 * input stages turn key and button state into event numbers, sent either to a whole event list or
 * only to instances under the mouse. HandleOther compares instance shapes with the room, then with
 * its visible views. Window, collision and camera work goes through g_services, whose entries may
 * be null and are tested before use. Mouse-over and outside-room flags stay on the instance
 * between calls, so those events mark a change, not a state.
 */
#include "runner/run/event_stages.h"

#include <algorithm>
#include <cmath>

#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/input/input_state.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_walk.h"
#include "runner/room/room.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/sprite_table.h"

namespace {

EventStageServices g_services;

enum : int {
    MOUSE_NO_BUTTON = 3,
    MOUSE_ENTER = 10,
    MOUSE_LEAVE = 11,
    MOUSE_GLOBAL_PRESS = 12,
    MOUSE_GLOBAL_RELEASE = 13,
    MOUSE_WHEEL_UP = 60,
    MOUSE_WHEEL_DOWN = 61,
    OTHER_OUTSIDE = 0,
    OTHER_BOUNDARY = 1,
    OTHER_OUTSIDE_VIEW0 = 40,
    OTHER_BOUNDARY_VIEW0 = 50,
};

void Fire(int type, int number) {
    Event_PerformList(type, number, false);
}

struct MousePoint {
    int x, y;
};

// The point starts as the window position, so it is still valid when no conversion hook is set.
MousePoint MouseRoomPosition() {
    MousePoint p{IO_FrameState().mouseX, IO_FrameState().mouseY};
    if (g_services.mouseRoomPosition) g_services.mouseRoomPosition(&p.x, &p.y);
    return p;
}

bool UnderMouse(CInstance* i, MousePoint p) {
    return g_services.collisionPoint && g_services.collisionPoint(i, float(p.x), float(p.y), true);
}

// An integer rectangle, bounds inclusive.
struct Rect {
    int left, top, right, bottom;
};

// An instance is tested as a point unless its sprite or mask names a sprite.
struct Shape {
    bool point;
    float x, y;
    Rect box;
};

// A stale bounding box is recomputed before its fields are read; otherwise an instance that has
// moved would be tested where it used to be.
Shape ShapeOf(CInstance* i) {
    if (!Sprite_Exists(i->sprite_index) && !Sprite_Exists(i->mask_index)) return {true, i->x, i->y, {}};
    if (i->bboxDirty && g_services.computeBoundingBox) g_services.computeBoundingBox(i);
    return {false, 0, 0, {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom}};
}

bool PointInside(const Shape& s, float l, float t, float r, float b) { return s.x >= l && s.x <= r && s.y >= t && s.y <= b; }
// Touching edges count as overlap: a box with right 0 still overlaps a room whose left is 0, and
// is outside only from right -1.
bool Overlaps(const Rect& a, const Rect& r) { return a.right >= r.left && a.left <= r.right && a.bottom >= r.top && a.top <= r.bottom; }
bool WhollyInside(const Rect& a, const Rect& r) { return a.left >= r.left && a.right <= r.right && a.top >= r.top && a.bottom <= r.bottom; }

// Outside: a point outside, or a box that does not overlap.
bool Outside(const Shape& s, const Rect& r) {
    return s.point ? !PointInside(s, float(r.left), float(r.top), float(r.right), float(r.bottom)) : !Overlaps(s.box, r);
}
// On the boundary or beyond: a point outside, or a box not wholly inside.
bool NotWhollyInside(const Shape& s, const Rect& r) {
    return s.point ? !PointInside(s, float(r.left), float(r.top), float(r.right), float(r.bottom)) : !WhollyInside(s.box, r);
}

// The room rectangle; a point compares as f32 against the room's size.
bool OutsideRoom(const Shape& s, const CRoom& room) {
    if (s.point) return !PointInside(s, 0, 0, float(room.m_width), float(room.m_height));
    return !Overlaps(s.box, {0, 0, room.m_width, room.m_height});
}

Rect ViewRect(const CView& v) {
    if (!g_Header.version2) {
        // Rounded to the nearest integer, halves to even.
        return {int(std::nearbyint(v.viewX)), int(std::nearbyint(v.viewY)), int(std::nearbyint(v.viewX + v.viewW)),
                int(std::nearbyint(v.viewY + v.viewH))};
    }
    // The four corners of the clip square, each coordinate -1 or 1, are carried back to room
    // space. With m[0] = 320, m[12] = 320 and m[1] = m[4] = 0, the x values are 0 and 640. A
    // camera that does not exist gives the rectangle 0, 0, 0, 0.
    float m[16];
    if (!g_services.cameraInverseViewProjection || !g_services.cameraInverseViewProjection(v.camera, m)) return {0, 0, 0, 0};
    float xs[4], ys[4];
    int n = 0;
    for (float u : {-1.0f, 1.0f}) {
        for (float w : {-1.0f, 1.0f}) {
            xs[n] = u * m[0] + w * m[4] + m[12];
            ys[n] = u * m[1] + w * m[5] + m[13];
            ++n;
        }
    }
    // A turned or flipped camera can put any corner first, so the bounds come from the smallest
    // and largest values. Truncation goes towards zero: -0.5 becomes 0.
    return {int(std::trunc(*std::min_element(xs, xs + 4))), int(std::trunc(*std::min_element(ys, ys + 4))),
            int(std::trunc(*std::max_element(xs, xs + 4))), int(std::trunc(*std::max_element(ys, ys + 4)))};
}

// One stamp for the eight views of one kind of view event.
void ViewEvents(const CRoom& room, int first, bool (*test)(const Shape&, const Rect&)) {
    const uint64_t stamp = g_EventPassNumber++;
    for (int v = 0; v < 8; ++v) {
        if (!room.m_views[v].visible) continue;
        const Rect r = ViewRect(room.m_views[v]);
        const int number = first + v;
        Event_WalkListStamped(EVENT_OTHER, number, stamp, [&](CInstance* i) {
            if (test(ShapeOf(i), r)) Instance_PerformEvent(i, i, EVENT_OTHER, number);
        });
    }
}

}  // namespace

EventStageServices& EventStage_Services() { return g_services; }

void HandleKeyboardEvent(int key) { Fire(EVENT_KEYBOARD, key); }
void HandleKeyPressEvent(int key) { Fire(EVENT_KEYPRESS, key); }
void HandleKeyReleaseEvent(int key) { Fire(EVENT_KEYRELEASE, key); }

// A key pressed this frame counts as held even if it is already up again, so a quick tap still
// gets its keyboard event, ahead of its press event.
void HandleKeyboard() {
    bool held = false, pressed = false, released = false;
    for (int k = 8; k < kInputKeys; ++k) {
        if (IO_GetKeyDown(k) || IO_GetKeyPressed(k)) {
            held = true;
            HandleKeyboardEvent(k);
            if (IO_GetKeyPressed(k)) {
                pressed = true;
                HandleKeyPressEvent(k);
            }
        }
        if (IO_GetKeyReleased(k)) {
            released = true;
            HandleKeyReleaseEvent(k);
        }
    }
    // Each kind closes with one summary event: 1 when some key qualified, 0 when none did. The
    // loop starts at key 8, so these two numbers never clash with a real key.
    HandleKeyboardEvent(held ? 1 : 0);
    HandleKeyPressEvent(pressed ? 1 : 0);
    HandleKeyReleaseEvent(released ? 1 : 0);
}

void HandleMouseEvent(int number) { Fire(EVENT_MOUSE, number); }
void HandleJoystickEvent(int number) { Fire(EVENT_MOUSE, number); }

void HandleMouseInstanceEvent(int number) {
    const MousePoint p = MouseRoomPosition();
    Event_WalkListWith(EVENT_MOUSE, number, [&](CInstance* i) {
        if (UnderMouse(i, p)) Instance_PerformEvent(i, i, EVENT_MOUSE, number);
    });
}

// The low two bits of mouseOver hold the present state, 1 over and 2 not over; the next two hold
// the bits that changed. Going from 2 to 1 gives (3 << 2) | 1 = 13, which contains 5 and means
// enter. Going from 1 to 2 gives 14, which contains 10 and means leave. Staying over gives 1, and
// neither event runs.
void HandleMouseEnterLeave() {
    const MousePoint p = MouseRoomPosition();
    // One pass over both lists: an instance whose object is in both is updated once.
    const uint64_t stamp = g_EventPassNumber++;
    for (int number : {MOUSE_ENTER, MOUSE_LEAVE}) {
        const EventList& list = EventList_Get(EVENT_MOUSE, number);
        for (int k = 0; k < list.count; ++k) {
            const CObject* o = Object_Data(list.objects[k]);
            if (!o) continue;
            for (auto* node = o->m_instances.First(); node && node->item; node = node->next) {
                CInstance* i = node->item;
                if (i->marked || i->deactivated || i->passStamp >= stamp) continue;
                i->passStamp = stamp;
                const uint32_t now = UnderMouse(i, p) ? 1u : 2u;
                i->mouseOver = ((now ^ (i->mouseOver & 3u)) << 2) | now;
            }
        }
    }
    // Events run only after every state is updated, so a handler that moves an instance cannot
    // alter this frame's enter and leave results.
    Event_WalkListWith(EVENT_MOUSE, MOUSE_ENTER, [](CInstance* i) {
        if ((i->mouseOver & 5u) == 5u) Instance_PerformEvent(i, i, EVENT_MOUSE, MOUSE_ENTER);
    });
    Event_WalkListWith(EVENT_MOUSE, MOUSE_LEAVE, [](CInstance* i) {
        if ((i->mouseOver & 10u) == 10u) Instance_PerformEvent(i, i, EVENT_MOUSE, MOUSE_LEAVE);
    });
}

// Button b maps to event numbers by fixed offsets. Button 1 held gives 0 on instances under the
// mouse and 50 on the whole list; pressed gives 4, 12 and 53; released gives 7, 13 and 56. The
// shared numbers 12 and 13 run once for each button, so two presses in a frame run 12 twice.
void HandleMouse() {
    const ProfilerSection marker(kSectionHandleMouse);
    if (g_services.windowVisible && !g_services.windowVisible()) return;
    bool anyDown = false;
    for (int b = 1; b <= kMouseButtons; ++b) {
        // A press counts as held here too, so the no-button event is skipped even for a click that
        // ended within the frame.
        if (IO_GetButtonDown(b, 0) || IO_GetButtonPressed(b, 0)) {
            HandleMouseInstanceEvent(b - 1);
            HandleMouseEvent(49 + b);
            anyDown = true;
        }
    }
    if (!anyDown) HandleMouseInstanceEvent(MOUSE_NO_BUTTON);
    for (int b = 1; b <= kMouseButtons; ++b) {
        if (!IO_GetButtonPressed(b, 0)) continue;
        HandleMouseInstanceEvent(b + 3);
        HandleMouseEvent(MOUSE_GLOBAL_PRESS);
        HandleMouseEvent(b + 52);
    }
    for (int b = 1; b <= kMouseButtons; ++b) {
        if (!IO_GetButtonReleased(b, 0)) continue;
        HandleMouseInstanceEvent(b + 6);
        HandleMouseEvent(MOUSE_GLOBAL_RELEASE);
        HandleMouseEvent(b + 55);
    }
    HandleMouseEnterLeave();
    if (IO_GetWheelUp(0)) HandleMouseEvent(MOUSE_WHEEL_UP);
    if (IO_GetWheelDown(0)) HandleMouseEvent(MOUSE_WHEEL_DOWN);
}

void HandleOther() {
    const ProfilerSection marker(kSectionHandleOther);
    const CRoom* room = Room_Current();
    if (!room) return;
    // The flag lets the event run once per departure; coming back inside clears it. It is set
    // after the event, so an instance whose handler puts it back inside is cleared only at the
    // next pass.
    Event_WalkListWith(EVENT_OTHER, OTHER_OUTSIDE, [room](CInstance* i) {
        if (!OutsideRoom(ShapeOf(i), *room)) {
            i->outsideRoom = 0;
            return;
        }
        if (!i->outsideRoom) Instance_PerformEvent(i, i, EVENT_OTHER, OTHER_OUTSIDE);
        i->outsideRoom = 1;
    });
    const Rect whole{0, 0, room->m_width, room->m_height};
    Event_WalkListWith(EVENT_OTHER, OTHER_BOUNDARY, [room, whole](CInstance* i) {
        const Shape s = ShapeOf(i);
        // There is no flag here: the event repeats on every pass while the box crosses the room's
        // edge or lies beyond it. A point has no extent to cross with, so it qualifies only once
        // outside.
        if (s.point ? OutsideRoom(s, *room) : !WhollyInside(s.box, whole)) {
            Instance_PerformEvent(i, i, EVENT_OTHER, OTHER_BOUNDARY);
        }
    });
    if (!room->m_viewsEnabled) return;
    ViewEvents(*room, OTHER_OUTSIDE_VIEW0, Outside);
    ViewEvents(*room, OTHER_BOUNDARY_VIEW0, NotWhollyInside);
}
