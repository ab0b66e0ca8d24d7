// The game's data file runs: its first room starts with its one instance,
// every room can be entered with all its placed instances, and the binding
// counts the entries that have no compiled function (they run nothing).
#include <csignal>
#include <string>

#include "game/game_descriptor.h"
#include "game_data_fixture.h"
#include "runner/core/compiled_game.h"
#include "runner/core/run_state.h"
#include "runner/room/room_table.h"
#include "runner/data_file/game_binding.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/run/room_switch.h"

namespace {

using game_test::Game;
using game_test::ReloadGame;

TEST(GameStart, FirstRoomStartsAndEveryRoomCanBeEntered) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    g_Run.running = 1;
    StartFirstRoom();
    EXPECT_EQ(Room_CurrentIndex(), 0);
    CInstance* setup = Instance_Lookup(100000);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(Object_Name(setup->object_index), "oGameSetup");
    for (int r = 1; r < 55; ++r) {
        SwitchRoom(r);
        ASSERT_EQ(Room_CurrentIndex(), r);
        const CRoom* live = Room_Current();
        EXPECT_EQ(live->m_active.count, static_cast<int>(Room_Template(r)->m_instanceRecords.size())) << Room_Name(r);
    }
    EXPECT_EQ(Instance_Lookup(100000), nullptr) << "instances of rooms left behind are gone";
    Room_ResetLive(0);
    Instance_DeleteAll();
    g_Run.running = 0;
}

void Served(CInstance*, CInstance*) {}

TEST(GameStart, BindingCountsEntriesWithNoCompiledFunction) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    CompiledGameDescriptor none;
    EXPECT_EQ(Binding_CountUnservedEntries(none), 1289);
    // Every even entry served: the odd ones of 0..1288 remain.
    std::vector<CompiledEntry> entries(1289, CompiledEntry{"entry", nullptr, nullptr});
    for (size_t i = 0; i < entries.size(); i += 2) entries[i].event = Served;
    CompiledGameDescriptor half;
    half.entries = entries.data();
    half.entryCount = 1289;
    EXPECT_EQ(Binding_CountUnservedEntries(half), 644);
    // A table that stops short serves nothing past its end.
    half.entryCount = 542;
    EXPECT_EQ(Binding_CountUnservedEntries(half), 1289 - 271);
}

// Plomwick serves every entry of its file: the 176 scripts, 366 object
// events and 747 creation codes, each with a function of its kind, and no
// event of any object is left without one.
TEST(GameStart, PlomwickServesEveryEntry) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    CompiledGameDescriptor d;
    Game_FillDescriptor(&d);
    EXPECT_EQ(Binding_CountUnservedEntries(d), 0);
    ASSERT_EQ(d.entryCount, 1289);
    EXPECT_EQ(Game_WrittenEntryCount(), 1289);
    int scripts = 0, events = 0, codes = 0;
    for (int i = 0; i < d.entryCount; ++i) {
        const std::string name = d.entries[i].name;
        if (name.rfind("qbl_Script_", 0) == 0) {
            scripts += d.entries[i].script != nullptr;
        } else if (name.rfind("qbl_Object_", 0) == 0) {
            events += d.entries[i].event != nullptr;
        } else if (name.rfind("qbl_RoomCC_", 0) == 0) {
            codes += d.entries[i].event != nullptr;
        }
    }
    EXPECT_EQ(scripts, 176);
    EXPECT_EQ(events, 366);
    EXPECT_EQ(codes, 747);
    // Every event each object of the file lists runs a function of the game.
    int listed = 0;
    for (int o = 0; o < Object_Count(); ++o) {
        const CObject* object = Object_Data(o);
        ASSERT_NE(object, nullptr);
        for (int type = 0; type < kEventTypeCount; ++type) {
            const EventSlots& slots = object->m_events[type];
            for (int number = 0; number < slots.count; ++number) {
                const CEvent* event = slots.events[number];
                if (!event || !event->HasCode()) continue;
                ++listed;
                const CCode* code = event->m_code;
                const bool served =
                    code && code->m_index >= 0 && code->m_index < d.entryCount && d.entries[code->m_index].event;
                EXPECT_TRUE(served) << Object_Name(o) << " event " << type << "_" << number;
            }
        }
    }
    EXPECT_EQ(listed, 366);
}

// The game as built: plomwick with its file inside, and the runner alone with
// the same file, load it without a damaged-file message; the runner says once
// that every entry runs nothing (plomwick, serving them all, says nothing), and neither reports a missing physics family nor
// leaves its audio device open. The file carries no bytecode: the runner
// alone has nothing to compile its scripts into, and its start stops there.
TEST(GameStart, PlomwickAndTheRunnerLoadTheFile) {
    struct Run {
        std::string program;
        std::vector<std::string> extra;
        int unserved;  // the runner alone serves no entry; plomwick all of them
        bool starts;
    };
    const Run runs[] = {{QB_PLOMWICK_EXE, {}, 1289 - Game_WrittenEntryCount(), true},
                        {QB_QUORRABEL_EXE, {"-game", QB_GAME_DATA_FILE}, 1289, false}};
    for (const Run& run : runs) {
        qbtest::TempDir dir;  // the logs are appended to
        std::vector<std::string> args = {"-headless", "-output", "out.log", "-debugoutput", "debug.log"};
        args.insert(args.end(), run.extra.begin(), run.extra.end());
        // The game runs until asked to stop: once it is in its main loop.
        const qbtest::ProcessResult r = qbtest::RunProcess(run.program, args, dir.path(),
                                                           {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"},
                                                           {"out.log", "Entering main loop.", SIGINT});
        const std::string debug = qbtest::ReadFile(dir.file("debug.log"));
        EXPECT_EQ(r.exitCode, 0) << run.program << "\n" << r.err;
        EXPECT_EQ(debug.find("damaged"), std::string::npos) << run.program << "\n" << debug;
        EXPECT_NE(debug.find("Process Chunk: ROOM"), std::string::npos) << run.program;
        // The game uses no physics: registering none is nothing to report.
        EXPECT_EQ(debug.find("Physics_RegisterFunctions"), std::string::npos) << run.program << "\n" << debug;
        // Shut down, the audio device is closed before the process ends.
        EXPECT_EQ(r.err.find("not closed"), std::string::npos) << run.program << "\n" << r.err;
        if (run.unserved == 0) {
            EXPECT_EQ(debug.find("have no compiled function"), std::string::npos) << run.program << "\n" << debug;
        } else {
            const std::string line = std::to_string(run.unserved) + " code entries have no compiled function: they run nothing\n";
            const size_t at = debug.find(line);
            EXPECT_NE(at, std::string::npos) << run.program << "\n" << debug;
            EXPECT_EQ(debug.find(line, at + 1), std::string::npos) << "said once";
        }
        const std::string out = qbtest::ReadFile(dir.file("out.log"));
        EXPECT_EQ(out.find("Entering main loop.") != std::string::npos, run.starts) << run.program;
        const size_t refused = debug.find("COMPILATION ERROR in Script: checkLocked\nthe data file has no code chunk");
        EXPECT_EQ(refused != std::string::npos, !run.starts) << run.program << "\n" << debug;
    }
}

}  // namespace
