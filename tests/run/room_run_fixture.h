// A writer-made game whose object events and creation codes are native test
// functions that write a trace; loads it in process and drives its frames.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/room/room_table.h"
#include "runner/data_file/data_file.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/room/room.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace roomtest {

// Object indices of the test game.
using Trace = std::vector<std::string>;

enum : int { kGrand = 0, kParent = 1, kChild = 2, kPlain = 3, kKeeper = 4 };

class Game {
public:
    using Hook = std::function<void(CInstance* self)>;

    // Two rooms: room_first (child, plain with creation code, grand, keeper;
    // room creation code) and room_second (persistent: plain).
    static qbw::GameData Make() {
        using namespace qbw;
        GameData g;
        const char* names[] = {"obj_grand", "obj_parent", "obj_child", "obj_plain", "obj_keeper"};
        g.AddObject(names[0]);
        g.AddObject(names[1], kGrand);
        g.AddObject(names[2], kParent);
        g.AddObject(names[3]);
        g.AddObject(names[4]);
        g.objects[kKeeper].persistent = true;
        auto ev = [&](int o, int type, int number) {
            g.AddEvent(o, type, number, ObjectEntryName(names[o], std::to_string(type), number));
        };
        for (auto [type, number] : std::vector<std::pair<int, int>>{
                 {0, 0}, {2, 0}, {3, 2}, {3, 1}, {3, 0}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}) {
            ev(kGrand, type, number);
        }
        ev(kParent, 3, 0);
        ev(kChild, 3, 0);
        ev(kPlain, 0, 0);
        ev(kPlain, 3, 0);
        ev(kPlain, 7, 10);
        ev(kKeeper, 0, 0);
        ev(kKeeper, 3, 0);
        ev(kKeeper, 7, 4);
        const int r0 = g.AddRoom("room_first");
        g.AddInstance(r0, kChild, 0, 0);
        g.AddInstance(r0, kPlain, 10, 0);
        g.rooms[size_t(r0)].instances.back().creationCode = g.Code("qbl_RoomCC_room_first_1_Create");
        g.AddInstance(r0, kGrand, 20, 0);
        g.AddInstance(r0, kKeeper, 30, 0);
        g.rooms[size_t(r0)].creationCode = g.Code("qbl_RoomCC_room_first_0_Create");
        const int r1 = g.AddRoom("room_second");
        g.rooms[size_t(r1)].persistent = true;
        g.AddInstance(r1, kPlain, 40, 0);
        return g;
    }

    explicit Game(const qbw::GameData& g = Make()) {
        s_game = this;
        m_names = g.codeNames;
        for (const std::string& name : m_names) {
            const bool creation = name.rfind("qbl_RoomCC_", 0) == 0;
            m_entries.push_back({name.c_str(), creation ? Creation : Event, nullptr});
        }
        Code_SetCompiledEntries(m_entries.data(), int(m_entries.size()));
        Instance_SetSlotCount(16);
        m_data = qbw::WriteGameData(g);
        DataFileError error;
        loaded = DataFile_LoadFromMemory(m_data.data(), m_data.size(), &error);
        g_RoomRequest = -1;
        g_Run.running = 1;
        ErrorReport_ClearAbortReported();
    }

    ~Game() {
        qbw::UnloadGame();
        ErrorReport_ClearAbortReported();
        s_game = nullptr;
    }

    // "type.number obj self-object id" for events, "cc id" for creation codes.
    static void Event(CInstance* self, CInstance*) {
        Game& g = *s_game;
        g.trace.push_back(std::to_string(g_EventType) + "." + std::to_string(g_EventNumber) + " " +
                          Object_Name(g_EventObject) + " " + Object_Name(self->object_index) + " " + std::to_string(self->id));
        auto hook = g.hooks.find({g_EventObject, g_EventType, g_EventNumber});
        if (hook != g.hooks.end()) hook->second(self);
    }
    // Room creation code runs on the global object while script objects are on.
    static void Creation(CInstance* self, CInstance*) {
        const bool global = g_pGlobal && static_cast<void*>(self) == static_cast<void*>(g_pGlobal);
        s_game->trace.push_back(global ? std::string("cc global") : "cc " + std::to_string(self->id));
    }

    // The trace so far, which starts again empty.
    std::vector<std::string> Take() {
        std::vector<std::string> t;
        t.swap(trace);
        return t;
    }

    std::map<std::tuple<int, int, int>, Hook> hooks;  // by (owner object, type, number)
    std::vector<std::string> trace;
    bool loaded = false;

private:
    static inline Game* s_game = nullptr;
    std::vector<std::string> m_names;
    std::vector<CompiledEntry> m_entries;
    std::vector<uint8_t> m_data;
};

// Frames run with a clock that jumps ahead, so no frame waits for real.
class FakeTime {
public:
    FakeTime() {
        Timing_SetClock([] { return s_now += 1000; });
        Timing_SetSleep([](int64_t micros) { s_now += micros; });
    }
    ~FakeTime() {
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
    }

private:
    static inline int64_t s_now = 0;
};

}  // namespace roomtest
