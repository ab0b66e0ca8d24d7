// A small world of objects and instances for the instance, `with` and
// collector tests; everything it makes is freed again.
#pragma once

#include <vector>

#include "runner/data_file/game_header.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace insttest {

class World {
public:
    World() {
        Object_Init();
        Instance_SetSlotCount(16);
        Room_SetLastInstanceID(100000);
        savedOptions = g_Options;
        savedHeader = g_Header.scriptObjects;
    }
    ~World() {
        g_RoomActiveList = nullptr;
        Instance_PendingChanged().Clear();
        Instance_PendingReactivated().Clear();
        Instance_DeleteAll();
        for (CInstance* i : loose) delete i;
        Object_FreeAll();
        g_Options = savedOptions;
        g_Header.scriptObjects = savedHeader;
    }

    CObject* AddObject(int index, int depth = 0, uint32_t flags = 0x12, int parent = -1) {
        CObject* o = new CObject(index);
        o->m_depth = depth;
        o->m_flags = flags;
        o->m_parentIndex = parent;
        o->m_parent = parent >= 0 ? Object_Data(parent) : nullptr;
        Object_Insert(o);
        return o;
    }

    // A run-time instance: next id, object lists, id table, room list.
    CInstance* Create(int object, float x = 0, float y = 0) {
        CInstance* i = new CInstance(x, y, Instance_TakeNextId(), object, true);
        Instance_Register(i);
        CInstanceList::InsertByDepth(&active, i);
        return i;
    }

    CInstanceList active;
    std::vector<CInstance*> loose;  // made outside the id table
    GameOptions savedOptions;
    bool savedHeader;
};

}  // namespace insttest
