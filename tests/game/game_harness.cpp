/*
 * Runs a game of one test-made room inside the test process, using the objects, sprites and
 * scripts of the real description. Place, Preset and Unset only collect data; Start writes it out
 * as a data file, loads that through the runner and enters the room, so those three must be called
 * first. After that Frames steps the game, and the accessors reach live instances through the ids
 * Place returned. The runner's state is global, so one room must be destroyed before the next one
 * starts.
 */
#include "game/game_harness.h"

#include "game/game_descriptor.h"
#include "game/qbl.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/variables.h"
#include "runner/data_file/data_file.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/run/frame_loop.h"
#include "runner/run/entry.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_description.h"
#include "tools/plomwick_game.h"

namespace game_test {

namespace {

// The game's tables, written once: every room is replaced by the test's own.
const qbw::GameData& GameTables() {
    // Built on the first call and never deleted, so the reference stays good until the process
    // ends.
    static const qbw::GameData* tables = [] {
        qbw::GameDescription desc;
        std::string error;
        auto* built = new qbw::BuiltGame();
        const bool ok = qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error) &&
                        qbw::BuildGame(desc, qbw::BuildOptions{QB_FONT_FOLDER, ""}, built, &error);
        // An ASSERT cannot be used in a function that returns a value, so a failed build is only
        // recorded here.
        EXPECT_TRUE(ok) << error;
        built->data.rooms.clear();
        // Only the scripts and object events: the creation codes belong to the game's rooms.
        size_t events = 0;
        for (const qbw::Object& o : built->data.objects) events += o.events.size();
        // Relies on the names standing in the order scripts, object events, creation codes: with
        // 10 scripts and 30 events the first 40 names stay and the rest are cut.
        built->data.codeNames.resize(built->data.scripts.size() + events);
        return &built->data;
    }();
    return *tables;
}

// The test clock in microseconds. It is not reset between rooms, so time never runs backwards
// within a process.
int64_t g_clock = 0;

CompiledVariableRef Variable(const std::string& name) { return {name.c_str(), Variable_GetIdByName(name.c_str())}; }

}  // namespace

GameRoom::GameRoom() {
    m_room.name = "rmTest";
    m_room.width = 1024;
    m_room.height = 768;
    m_room.speed = 60;
    // Start values that Preset can overwrite and Unset can drop before Start.
    m_globals = {{"inControl", qbl::noone}, {"showNodes", 0}, {"roomDesign", 0}};
}

GameRoom::~GameRoom() {
    // A room that never loaded its data has nothing in the runner to take down.
    if (!started) return;
    // The live room and its instances go before the objects and code they were made from.
    Room_ResetLive(0);
    Room_FreeAll();
    Instance_DeleteAll();
    EventLists_Free();
    Object_FreeAll();
    Code_FreeCodeObjects();
    Code_SetCompiledEntries(nullptr, -1);
    Code_Descriptor() = CompiledGameDescriptor();
    g_RoomRequest = -1;
    g_Run.running = 0;
    ErrorReport_ClearAbortReported();
    Timing_SetClock(nullptr);
    Timing_SetSleep(nullptr);
}

int32_t GameRoom::Place(const std::string& object, int32_t x, int32_t y, float scaleX, float scaleY) {
    qbw::RoomInstance ri;
    ri.x = x;
    ri.y = y;
    // Ids follow the order of placing: the first instance gets 100001, the second 100002.
    ri.id = 100001 + static_cast<int32_t>(m_room.instances.size());
    ri.object = ObjectIndex(object);
    EXPECT_GE(ri.object, 0) << object;
    ri.scaleX = scaleX;
    ri.scaleY = scaleY;
    m_room.instances.push_back(ri);
    return ri.id;
}

// Replaces an existing entry, so a name is listed once and the last value given wins.
void GameRoom::Preset(const std::string& global, double value) {
    for (auto& g : m_globals) {
        if (g.first == global) {
            g.second = value;
            return;
        }
    }
    m_globals.emplace_back(global, value);
}

// Leaves the global untouched by Start, which is not the same as presetting it to 0. A name not in
// the list is ignored.
void GameRoom::Unset(const std::string& global) {
    std::erase_if(m_globals, [&](const auto& g) { return g.first == global; });
}

void GameRoom::Start() {
    // The start-up's hooks and registries, once: builtin variables, the object finder, the collision services.
    static const bool once = [] {
        Runner_InstallHooks();
        return InitSubsystems();
    }();
    ASSERT_TRUE(once);
    // A copy, because the shared tables must keep their empty room list for the next test.
    qbw::GameData game = GameTables();
    game.rooms = {m_room};
    m_bytes = qbw::WriteGameData(game);
    CompiledGameDescriptor& d = Code_Descriptor();
    d = CompiledGameDescriptor();
    Game_FillDescriptor(&d);
    // The data comes from m_bytes alone, so the descriptor must not name a file as well.
    d.dataFile = nullptr;
    d.dataFileSize = 0;
    // Code objects take their entries as the file is read.
    Code_SetCompiledEntries(d.entries, d.entryCount);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
    started = true;
    // Set after loading but before the first room starts, so that create events already find them.
    for (const auto& g : m_globals) qbl::SetGlobal(Variable(g.first), g.second);
    // Each reading moves time on by 1000 microseconds, so a loop that waits on the clock ends
    // without real waiting; a sleep adds its full length at once.
    Timing_SetClock([] { return g_clock += 1000; });
    Timing_SetSleep([](int64_t micros) { g_clock += micros; });
    g_RoomRequest = -1;
    g_Run.running = 1;
    ErrorReport_ClearAbortReported();
    StartFirstRoom();
}

void GameRoom::Frames(int n) {
    // Stops early once the game is no longer running, so fewer than n frames may pass.
    for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
}

CInstance* GameRoom::Instance(int32_t id) const { return Instance_Lookup(id); }

double GameRoom::Get(int32_t id, const std::string& variable) const {
    CInstance* inst = Instance(id);
    EXPECT_NE(inst, nullptr) << id;
    // A missing instance fails the test and reads as 0, whereas Set and IsSet pass over it without
    // a failure.
    return inst ? qbl::Get(inst, Variable(variable)) : 0;
}

void GameRoom::Set(int32_t id, const std::string& variable, double value) const {
    if (CInstance* inst = Instance(id)) qbl::Set(inst, Variable(variable), value);
}

bool GameRoom::IsSet(int32_t id, const std::string& variable) const {
    CInstance* inst = Instance(id);
    return inst && qbl::IsSet(inst, Variable(variable));
}

double GameRoom::Global(const std::string& variable) const { return qbl::GetGlobal(Variable(variable)); }

double GameRoom::Run(int32_t id, CompiledScriptFn script, std::vector<double> args) const {
    CInstance* inst = Instance(id);
    EXPECT_NE(inst, nullptr) << id;
    // The same instance is passed for both instance arguments.
    return inst ? qbl::CallScript(inst, inst, script, static_cast<int>(args.size()), args.data()) : 0;
}

// Start writes a copy of these same tables, so the index also holds in the loaded game. An unknown
// name gives -1.
int GameRoom::ObjectIndex(const std::string& object) const {
    const qbw::GameData& g = GameTables();
    for (size_t i = 0; i < g.objects.size(); ++i) {
        if (g.objects[i].name == object) return static_cast<int>(i);
    }
    return -1;
}

int GameRoom::SpriteIndex(const std::string& sprite) const {
    const qbw::GameData& g = GameTables();
    for (size_t i = 0; i < g.sprites.size(); ++i) {
        if (g.sprites[i].name == sprite) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace game_test
