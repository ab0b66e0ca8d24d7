/*
 * Carries out requests on instances and rooms: creating, destroying and changing instances,
 * wrapping them, choosing the next room and saving the screen. The create commands check the
 * object, let the current CRoom make and place the instance, and then run its create event.
 * Destroying runs the event but only marks and counts the instance, which the room deletes later.
 * Room changes are requests too: they store a number in g_RoomRequest, and a later call replaces
 * an earlier one.
 */
#include "runner/room/room_commands.h"

#include <cstdio>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/pixel_helpers.h"
#include "runner/graphics/read_back.h"
#include "runner/core/run_state.h"
#include "runner/room/instance_changes.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite_table.h"

namespace {

// One buffer serves all messages, so a returned text lasts only until the next one is formatted.
// Longer texts are cut to 255 characters.
char g_message[256];

// Null when no instance was made (no id was left).
CInstance* Created(CInstance* instance) {
    if (!instance) return nullptr;
    Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
    // Set after the event, so code running inside the create event still finds it unset.
    instance->created = 1;
    return instance;
}

// True means the error has been reported and the caller should give up.
bool ObjectMissing(int object) {
    if (Object_Exists(object)) return false;
    Error_ReportScript(Command_FormatIndexMessage("Creating instance for non-existing object: ", object), false);
    return true;
}

// Rebinds the instance now; its object lists follow after the stage.
void ChangeObject(CInstance* instance, int object) {
    Instance_ListsChanged();
    Run_QueueObjectChange(instance);
    // Keeps the first object when several changes come in a row: going from A to B to C leaves A
    // here, the object whose lists still hold the instance.
    if (!instance->previousObject) instance->previousObject = instance->object;
    instance->object_index = object;
    instance->object = Object_Data(object);
    const CObject* o = instance->object;
    if (!o) return;
    instance->mask_index = o->m_maskIndex;
    instance->depth = static_cast<float>(o->m_depth);
    instance->solid = (o->m_flags & OBJECT_SOLID) != 0;
    instance->visible = (o->m_flags & OBJECT_VISIBLE) != 0;
    instance->persistent = (o->m_flags & OBJECT_PERSISTENT) != 0;
    instance->SetSpriteIndex(o->m_spriteIndex);
    // The active list is sorted by depth, so the new depth is queued and the instance is not moved
    // in the middle of a walk.
    Run_QueueDepthChange(instance);
    // The old object's body goes; the new object's, when it uses physics, is made.
    instance->RebuildPhysicsBody(Room_Current());
    instance->bboxDirty = 1;
    Instance_QueueSpatialUpdate(instance);
}

}  // namespace

const char* Command_FormatIndexMessage(const char* prefix, int index) {
    std::snprintf(g_message, sizeof g_message, "%s%d", prefix, index);
    return g_message;
}

CInstance* Command_Create(int object, float x, float y) {
    CRoom* room = Room_Current();
    if (ObjectMissing(object) || !room) return nullptr;
    return Created(room->AddInstance(x, y, object));
}

CInstance* Command_CreateMoving(int object, float x, float y, float speed, float direction) {
    CRoom* room = Room_Current();
    if (ObjectMissing(object) || !room) return nullptr;
    CInstance* instance = room->AddInstance(x, y, object);
    if (!instance) return nullptr;
    // Speed and direction are set before the create event, which can therefore read or override
    // them.
    instance->SetSpeed(speed);
    instance->SetDirection(direction);
    return Created(instance);
}

CInstance* Command_CreateAtDepth(int object, float x, float y, float depth) {
    CRoom* room = Room_Current();
    if (ObjectMissing(object) || !room) return nullptr;
    return Created(room->AddInstanceAtDepth(x, y, depth, object));
}

namespace {
CInstance* CreateOn(int object, float x, float y, CLayer* layer) {
    if (!layer) {
        dbg_csol->Output("Specified layer does not exist\n");
        return nullptr;
    }
    // The current room is used without a test, so callers must have checked it first, as both do.
    return Created(Room_Current()->AddInstanceOnLayer(x, y, layer, object));
}
}  // namespace

CInstance* Command_CreateOnLayer(int object, float x, float y, int32_t layer) {
    CRoom* room = Room_Current();
    if (ObjectMissing(object) || !room) return nullptr;
    return CreateOn(object, x, y, CLayerManager::FindLayerById(room, layer));
}

CInstance* Command_CreateOnNamedLayer(int object, float x, float y, const char* layer) {
    CRoom* room = Room_Current();
    if (ObjectMissing(object) || !room) return nullptr;
    return CreateOn(object, x, y, CLayerManager::FindLayerByName(room, layer));
}

void Command_Destroy(CInstance* instance) {
    if (!instance || instance->beingDestroyed) return;
    // Set before the event, so a destroy event that destroys its own instance returns at once and
    // the instance is counted once. Without the count below, RemoveMarkedInstances could skip its
    // walk.
    instance->beingDestroyed = 1;
    Instance_PerformEvent(instance, instance, EVENT_DESTROY, 0);
    instance->marked = 1;
    ++g_DestroyCount;
}

void Command_PositionDestroy(float x, float y) {
    if (!g_RoomActiveList) return;
    // Following the links during the walk works because Command_Destroy only marks; the instance
    // and its next link remain.
    for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
        if (!i->beingDestroyed && i->Collision_Point(x, y, true)) Command_Destroy(i);
    }
}

void Command_Wrap(CInstance* self, bool horizontal, bool vertical) {
    const CRoom* room = Room_Current();
    if (!self || !room) return;
    const CSprite* sprite = Sprite_Data(self->sprite_index);
    const float w = sprite ? float(sprite->m_width) * self->image_xscale : 0.0f;
    const float h = sprite ? float(sprite->m_height) * self->image_yscale : 0.0f;
    const float rw = float(room->m_width), rh = float(room->m_height);
    float x = self->x, y = self->y;
    if (horizontal) {
        // In a room 640 wide with a sprite 32 wide, moving left at x = -5 gives 667, and moving
        // right at x = 645 gives -27. The speed test keeps an instance just placed outside one
        // edge from being sent straight back.
        if (self->hspeed < 0 && x < 0) x = rw + x + w;
        else if (self->hspeed > 0 && x >= rw) x = x - rw - w;
    }
    if (vertical) {
        if (self->vspeed < 0 && y < 0) y = rh + y + h;
        else if (self->vspeed > 0 && y >= rh) y = y - rh - h;
    }
    self->SetPosition(x, y);
}

void Command_ChangeInstance(CInstance* instance, int object, bool perform) {
    if (!Object_Exists(object)) {
        Error_ReportScript(Command_FormatIndexMessage("Asking to change into non-existing object: ", object), false);
        return;
    }
    if (!instance || instance->object_index == object) return;
    // The destroy event runs while the instance still has its old object, and the create event
    // below with the new one. An instance already being destroyed does not get the destroy event
    // again.
    if (perform && !instance->beingDestroyed) Instance_PerformEvent(instance, instance, EVENT_DESTROY, 0);
    ChangeObject(instance, object);
    if (perform) Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
}

void Command_SetSprite(CInstance* instance, int sprite) {
    if (!Sprite_Exists(sprite)) {
        Error_ReportScript(Command_FormatIndexMessage("Setting instance to non-existing sprite: ", sprite), false);
        return;
    }
    if (instance) instance->SetSpriteIndex(sprite);
}

void Command_GotoRoom(int room) {
    g_RoomRequest = room;
    g_Run.roomTransitionKind = 0;
    // The request is stored before this test, so a missing room has to overwrite it with -400.
    if (!Room_Exists(room)) {
        Error_ReportScript(Command_FormatIndexMessage("Unexisting room number: ", room), true);
        g_RoomRequest = -400;
    }
}

void Command_GotoPreviousRoom() {
    // The ends of the room order are caught here, before a neighbour is looked up; otherwise
    // Command_GotoRoom does the storing and checking.
    if (Room_CurrentIndex() == Room_First()) {
        Error_ReportScript("Moving to previous room before the first room.", true);
        g_RoomRequest = -400;
        return;
    }
    Command_GotoRoom(Room_Previous(Room_CurrentIndex()));
}

void Command_GotoNextRoom() {
    if (Room_CurrentIndex() == Room_Last()) {
        Error_ReportScript("Moving to next room after the last room.", true);
        g_RoomRequest = -400;
        return;
    }
    Command_GotoRoom(Room_Next(Room_CurrentIndex()));
}

void Command_RestartRoom() { Command_GotoRoom(Room_CurrentIndex()); }
void Command_EndGame() { g_RoomRequest = -100; }
void Command_RestartGame() { g_RoomRequest = -200; }

void Command_ScreenSave(const char* name) {
    if (!name || !*name) {
        Error_ReportScript("Trying to save screen to empty image file name.", false);
        return;
    }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // A failed or empty read ends the command without a message and writes no file.
    if (!GR_D3D_ReadWholeScreen(&width, &height, &pixels) || pixels.empty()) return;
    // The swap works in place on this local copy and must come before the write.
    Pixels_SwapRedBlue(pixels.data(), width, height);
    write_png_file(name, pixels.data(), width, height);
}
