#include "runner/room/instance_changes.h"

#include <algorithm>
#include <vector>

#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace {

std::vector<CInstance*> g_objectChanges;
std::vector<CInstance*> g_depthChanges;
bool g_activationChanged = false;

void AddUnique(std::vector<CInstance*>& queue, CInstance* instance) {
    if (std::find(queue.begin(), queue.end(), instance) == queue.end()) queue.push_back(instance);
}

}  // namespace

void Run_QueueDepthChange(CInstance* instance) { AddUnique(g_depthChanges, instance); }
void Run_QueueObjectChange(CInstance* instance) {
    AddUnique(g_objectChanges, instance);
    // with-iteration finds changed instances under their new object until the lists catch up.
    Instance_PendingChanged().Add(instance);
}
void Run_RemoveFromDepthQueue(CInstance* instance) {
    g_depthChanges.erase(std::remove(g_depthChanges.begin(), g_depthChanges.end(), instance), g_depthChanges.end());
    g_objectChanges.erase(std::remove(g_objectChanges.begin(), g_objectChanges.end(), instance), g_objectChanges.end());
}
void Run_SetActivationChanged() { g_activationChanged = true; }
void Run_ClearChangeLists() {
    Instance_PendingChanged().Clear();
    Instance_PendingReactivated().Clear();
    g_objectChanges.clear();
    g_depthChanges.clear();
    g_activationChanged = false;
}

void UpdateActiveLists() {
    CRoom* room = Room_Current();
    if (!g_objectChanges.empty()) {
        for (CInstance* i : g_objectChanges) {
            if (i->previousObject) i->previousObject->RemoveInstance(i);
            i->previousObject = nullptr;
            if (i->object) i->object->AddInstance(i);
            if (!i->deactivated && room) {
                CInstanceList::Remove(&room->m_active, i);
                CInstanceList::InsertByDepth(&room->m_active, i);
            }
        }
        g_objectChanges.clear();
        Instance_PendingChanged().Clear();
    }
    if (!g_depthChanges.empty()) {
        if (room) {
            for (CInstance* i : g_depthChanges) {
                if (!i->deactivated) CInstanceList::Remove(&room->m_active, i);
            }
            for (CInstance* i : g_depthChanges) {
                if (!i->deactivated) CInstanceList::InsertByDepth(&room->m_active, i);
            }
        }
        g_depthChanges.clear();
    }
    if (g_activationChanged) {
        if (room) room->MoveReactivatedInstances();
        g_activationChanged = false;
        Instance_PendingReactivated().Clear();
    }
}
