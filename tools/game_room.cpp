/*
 * Puts a single test room into a data file made in memory, loads it through the runner and lets a
 * test step frames and reach variables from outside. The calls before Start collect rooms, globals
 * and arts; Start joins them to tables built once per process for each set of arts, then binds the
 * compiled entries, loads, presets the globals and enters the room, in that order. The runner's
 * state is shared by the whole process, so one room can be loaded at a time, and the destructor
 * unloads it before the next.
 */
#include "tools/game_room.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>

#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/shader.h"
#include "runner/library/buffer_table.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "runner/sprite/text_draw.h"
#include "tools/game_description.h"
#include "tools/loaded_game.h"
#include "tools/plomwick_game.h"

#ifndef QB_GAME_ASSETS
#error "QB_GAME_ASSETS names the game's asset folder"
#endif

namespace qbw {

namespace {

// The game's tables, without its rooms and their creation codes, written once
// for each set of sprites whose art a test changes (none for most).
const GameData* GameTables(const std::map<std::string, std::string>& spriteArt, std::string* error) {
    // Static because a failed build is cached as a null pointer, and later calls with the same
    // arts still need a reason to report.
    static std::string failure;
    // Never destroyed, as the games it holds: they serve the process to its end.
    static auto* built = new std::map<std::map<std::string, std::string>, const GameData*>();
    const auto found = built->find(spriteArt);
    // Failures are cached too, so an asset folder that does not load is read once for a set of
    // arts and not again by each test.
    if (found != built->end()) {
        if (!found->second && error) *error = failure;
        return found->second;
    }
    // The lambda gives every outcome one way out, so null is stored as well. The pointer it
    // returns leads into the heap-allocated BuiltGame, which therefore has to stay alive.
    const GameData* tables = [&]() -> const GameData* {
        GameDescription desc;
        auto* game = new BuiltGame();
        BuildOptions options;
        options.shaderFolder = std::string(QB_GAME_ASSETS) + "/shaders";
        if (!LoadGameDescription(QB_GAME_ASSETS, &desc, &failure)) return nullptr;
        // The art must change in the description, before BuildGame reads it. A name that matches
        // no sprite has no effect.
        for (SpriteDesc& s : desc.sprites) {
            const auto art = spriteArt.find(s.name);
            if (art != spriteArt.end()) s.art = art->second;
        }
        if (!BuildGame(desc, options, game, &failure)) return nullptr;
        game->data.rooms.clear();
        size_t events = 0;
        for (const Object& o : game->data.objects) events += o.events.size();
        // Keeps the names of the scripts and events and cuts those behind them, which belonged to
        // the cleared rooms: with 3 scripts and 5 events the first 8 stay, and their code indices
        // do not move.
        game->data.codeNames.resize(game->data.scripts.size() + events);
        return &game->data;
    }();
    (*built)[spriteArt] = tables;
    if (!tables && error) *error = failure;
    return tables;
}

// The game's clock in tests: audio streaming threads read it too.
std::atomic<int64_t> g_clock{0};

RValue Real(double d) {
    RValue r{};
    r.val = d;
    r.kind = VALUE_REAL;
    return r;
}

// An empty file counts as a failure, just like one that cannot be opened.
bool ReadDataFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes->empty();
}

// The start-up makes the window before the file's shaders are read, so they
// compile as they load; a test room that makes its window only before its
// first room compiles them then.
void CompileShadersOnLateDevice() {
    if (!g_D3D.device) return;
    for (const auto& r : g_Shaders.table) {
        if (r->device) continue;
        // Clears the result of an earlier attempt, so the mark and text afterwards tell of this
        // compile alone.
        r->failed = false;
        r->errorText.clear();
        GR_D3D_CompileShader(r.get());
    }
}

}  // namespace

GameRoom::GameRoom(CompiledGameFillFn fill) : m_fill(fill) {
    m_room.name = "rmTest";
    m_room.width = 2048;
    m_room.height = 2048;
    m_room.speed = 60;
    m_globals = {{"inControl", -4}, {"showNodes", 0}, {"roomDesign", 0}, {"audioNodes", 0}, {"hasWand", 0}};
}

GameRoom::~GameRoom() {
    if (!m_started) return;
    UnloadGame();
    // Buffers the game made (the controller's checkpoint buffer) go with its
    // instances; a test room ends without a room end to free them.
    Buffer_DeleteAll();
    Code_Descriptor() = CompiledGameDescriptor();
    ErrorReport_ClearAbortReported();
    Timing_SetClock(nullptr);
    Timing_SetSleep(nullptr);
}

// Tests read and write variables by name every frame: each name is looked up once per loaded game.
int32_t GameRoom::VariableId(const std::string& name) const {
    // The map is mutable so that const readers can fill it. Start empties it, because ids belong
    // to the loaded file.
    auto known = m_variableIds.find(name);
    if (known == m_variableIds.end()) known = m_variableIds.emplace(name, Variable_GetIdByName(name.c_str())).first;
    return known->second;
}

int32_t GameRoom::Place(const std::string& object, int32_t x, int32_t y, float scaleX, float scaleY) {
    RoomInstance ri;
    ri.x = x;
    ri.y = y;
    // The id follows from the count placed so far: the third instance gets 100003. An unknown
    // object returns before the push and uses up no id.
    ri.id = 100001 + static_cast<int32_t>(m_room.instances.size());
    ri.object = ObjectIndex(object);
    if (ri.object < 0) return -1;
    ri.scaleX = scaleX;
    ri.scaleY = scaleY;
    m_room.instances.push_back(ri);
    return ri.id;
}

void GameRoom::AddRoom(const std::string& name) {
    Room r;
    r.name = name;
    // Size and speed are copied now, so a later call of Speed does not reach this room.
    r.width = m_room.width;
    r.height = m_room.height;
    r.speed = m_room.speed;
    m_laterRooms.push_back(r);
}

int32_t GameRoom::PlaceIn(size_t room, const std::string& object, int32_t x, int32_t y) {
    // Added rooms count from 1; the test room itself is filled by Place.
    if (room < 1 || room > m_laterRooms.size()) return -1;
    Room& r = m_laterRooms[room - 1];
    RoomInstance ri;
    ri.x = x;
    ri.y = y;
    // The third instance of room 2 gets 100001 + 20000 + 2 = 120003. Ids of different rooms stay
    // apart while a room holds at most 10000 instances.
    ri.id = 100001 + 10000 * static_cast<int32_t>(room) + static_cast<int32_t>(r.instances.size());
    ri.object = ObjectIndex(object);
    if (ri.object < 0) return -1;
    r.instances.push_back(ri);
    return ri.id;
}

void GameRoom::Preset(const std::string& global, double value) {
    // Removing the old entry first keeps each name in the list once, so the last value given wins.
    Unset(global);
    m_globals.emplace_back(global, value);
}

void GameRoom::Unset(const std::string& global) {
    std::erase_if(m_globals, [&](const auto& g) { return g.first == global; });
}

bool GameRoom::Start(std::string* error) {
    // The start-up's hooks and registries, once: builtin variables, the object finder, the collision services.
    static const bool once = [] {
        // Runs on the first Start only; a failure here is remembered and fails every later Start
        // too.
        Runner_InstallHooks();
        return InitSubsystems();
    }();
    const GameData* tables = GameTables(m_spriteArt, error);
    if (!once || !tables) return false;
    // A copy, since the cached tables are shared by other rooms while the rooms and option bits
    // set below belong to this one.
    GameData game = *tables;
    game.rooms = {m_room};
    game.rooms.insert(game.rooms.end(), m_laterRooms.begin(), m_laterRooms.end());
    if (m_spatialIndex) game.options.bits |= kOptSpatialIndex;
    if (m_dataFile.empty()) {
        m_bytes = WriteGameData(game);
    } else if (!ReadDataFile(m_dataFile, &m_bytes)) {
        *error = "cannot read " + m_dataFile;
        return false;
    }
    // Emptied before the fill, so nothing of a game bound earlier remains where the fill sets
    // nothing.
    CompiledGameDescriptor& d = Code_Descriptor();
    d = CompiledGameDescriptor();
    m_fill(&d);
    d.dataFile = nullptr;
    d.dataFileSize = 0;
    // Code objects take their entries as the file is read.
    Code_SetCompiledEntries(d.entries, d.entryCount);
    // A game starts with the runner's drawing colour and text settings, and
    // makes its own default font, whatever a room before it in this process left.
    GR_Text_Free();
    g_DrawColour = GR_DrawColourState();
    DataFileError loadError;
    // Set before the load is tried, so that the destructor also unloads a game whose load failed.
    m_started = true;
    m_variableIds.clear();
    if (!DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &loadError)) {
        *error = loadError.Message();
        return false;
    }
    // Presets come after the load, because SetGlobal turns names into ids of the loaded file.
    for (const auto& g : m_globals) SetGlobal(g.first, g.second);
    // Each reading moves the clock on by 1000 and a sleep adds its full length at once, so waiting
    // for time to pass costs no real time.
    Timing_SetClock([] { return g_clock += 1000; });
    Timing_SetSleep([](int64_t micros) { g_clock += micros; });
    g_RoomRequest = -1;
    g_Run.running = 1;
    ErrorReport_ClearAbortReported();
    if (m_beforeFirstRoom) m_beforeFirstRoom();
    CompileShadersOnLateDevice();
    StartFirstRoom();
    return true;
}

void GameRoom::Frames(int n) {
    // Stops early once the run flag is no longer 1, so fewer than n frames may run.
    for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
}

CInstance* GameRoom::Instance(int32_t id) const { return Instance_Lookup(id); }

double GameRoom::Get(int32_t id, const std::string& variable) const {
    CInstance* inst = Instance(id);
    RValue r{};
    r.kind = VALUE_UNSET;
    if (!inst || !Variable_GetValue(inst, VariableId(variable), ARRAY_INDEX_NONE, &r) || RValue_Kind(&r) == VALUE_UNSET) {
        return -123456789;  // no such instance or value: no value a test expects
    }
    // Undefined reads as 0. The number is taken out before the value is freed.
    const double d = RValue_Kind(&r) == VALUE_UNDEFINED ? 0 : RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
}

void GameRoom::Set(int32_t id, const std::string& variable, double value) const {
    RValue r = Real(value);
    if (CInstance* inst = Instance(id)) Variable_SetValue(inst, VariableId(variable), ARRAY_INDEX_NONE, &r);
}

bool GameRoom::IsSet(int32_t id, const std::string& variable) const {
    CInstance* inst = Instance(id);
    const int32_t vid = VariableId(variable);
    // Ids below kVariableSlotBase are builtins and count as set on any existing instance; the
    // others are looked up in their slot, so base + 7 reads slot 7.
    return inst && (vid < kVariableSlotBase || RValue_Kind(&inst->GetSlotRef(vid - kVariableSlotBase)) != VALUE_UNSET);
}

double GameRoom::Global(const std::string& variable) const {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GlobalGet(VariableId(variable), ARRAY_INDEX_NONE, &r);
    // Stricter than Get: a value of any kind but real gives the marker.
    const double d = RValue_Kind(&r) == VALUE_REAL ? r.val : -123456789;
    RValue_Free(&r);
    return d;
}

void GameRoom::SetGlobal(const std::string& variable, double value) const {
    const RValue r = Real(value);
    Variable_GlobalSet(VariableId(variable), ARRAY_INDEX_NONE, &r);
}

double GameRoom::Run(int32_t id, CompiledScriptFn script, std::vector<double> args) const {
    CInstance* inst = Instance(id);
    if (!inst) return -123456789;
    std::vector<RValue> values;
    std::vector<RValue*> pointers;
    for (double a : args) values.push_back(Real(a));
    // A second pass, because push_back can move the vector's storage and would leave earlier
    // pointers dangling.
    for (RValue& v : values) pointers.push_back(&v);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    script(inst, inst, &result, static_cast<int>(args.size()), pointers.data());
    const double d = RValue_Kind(&result) == VALUE_UNDEFINED ? 0 : RValue_ToReal(&result);
    RValue_Free(&result);
    return d;
}

int GameRoom::ObjectIndex(const std::string& object) {
    // The tables with unchanged art serve here for every room, since changing art moves no index.
    const GameData* g = GameTables({}, nullptr);
    for (size_t i = 0; g && i < g->objects.size(); ++i) {
        if (g->objects[i].name == object) return static_cast<int>(i);
    }
    return -1;
}

namespace {
template <class List>
int IndexByName(const List& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

int GameRoom::SpriteIndex(const std::string& sprite) {
    const GameData* g = GameTables({}, nullptr);
    return g ? IndexByName(g->sprites, sprite) : -1;
}

int GameRoom::SoundIndex(const std::string& sound) {
    const GameData* g = GameTables({}, nullptr);
    return g ? IndexByName(g->sounds, sound) : -1;
}

}  // namespace qbw
