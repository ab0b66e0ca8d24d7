/*
 * Collects object, depth and activation changes and applies them to the object and room lists
 * together in UpdateActiveLists, so those lists hold still in between. Object changes go first,
 * then depths, then activation, and each queue is emptied once handled.
 */
#include "runner/room/instance_changes.h"

#include "runner/core/profile_markers.h"
#include "runner/object/instance.h"
#include "runner/object/instance_queue.h"
#include "runner/object/object.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace {

InstanceQueue g_objectChanges{&CInstance::objectQueueSlot};
InstanceQueue g_depthChanges{&CInstance::depthQueueSlot};
bool g_activationChanged = false;

}  // namespace

void Run_QueueDepthChange(CInstance* instance) { g_depthChanges.Add(instance); }
void Run_QueueObjectChange(CInstance* instance) {
    g_objectChanges.Add(instance);
    // with-iteration finds changed instances under their new object until the lists catch up.
    Instance_PendingChanged().Add(instance);
}
// An instance must leave both queues, or the next update would still relink it.
void Run_RemoveFromDepthQueue(CInstance* instance) {
    g_depthChanges.Remove(instance);
    g_objectChanges.Remove(instance);
}
void Run_SetActivationChanged() { g_activationChanged = true; }
void Run_ClearChangeLists() {
    Instance_PendingChanged().Clear();
    Instance_PendingReactivated().Clear();
    g_objectChanges.Clear();
    g_depthChanges.Clear();
    g_activationChanged = false;
}

void UpdateActiveLists() {
    const ProfilerSection marker(kSectionUpdateActiveLists);
    CRoom* room = Room_Current();
    if (!g_objectChanges.Empty()) {
        for (CInstance* i : g_objectChanges.Items()) {
            // Entries can be null and are skipped.
            if (!i) continue;
            if (i->previousObject) i->previousObject->RemoveInstance(i);
            // Cleared so that a later pass does not remove the instance from its old object again.
            i->previousObject = nullptr;
            if (i->object) i->object->AddInstance(i);
            if (!i->deactivated && room) {
                // Removing first keeps the instance from being linked twice.
                CInstanceList::Remove(&room->m_active, i);
                CInstanceList::InsertByDepth(&room->m_active, i);
            }
        }
        g_objectChanges.Clear();
        Instance_PendingChanged().Clear();
    }
    if (!g_depthChanges.Empty()) {
        if (room) InstanceList_ReinsertByDepth(&room->m_active, g_depthChanges.Items());
        g_depthChanges.Clear();
    }
    if (g_activationChanged) {
        if (room) room->MoveReactivatedInstances();
        // Cleared even without a room, so the request does not carry over.
        g_activationChanged = false;
        Instance_PendingReactivated().Clear();
    }
}
