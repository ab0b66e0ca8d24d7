/*
 * Calls the runner's builtins with extreme, wrongly typed and stale arguments inside a small real
 * game, and names the call under way if the process hangs or dies. Start brings up the subsystems,
 * loads the cut-down game, enters its room and lists the builtins to call, so it has to succeed
 * before any Call. SweepArgumentLists chooses the value codes, Call turns them into values, and
 * CallWith runs the builtin under time and memory limits and then repairs the run state. The name
 * in g_call is shared with the signal, exit and sanitizer handlers; while it is empty they report
 * nothing.
 */
#include "tools/builtin_sweep.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "runner/audio/sound_start.h"
#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_budget.h"
#include "runner/core/run_state.h"
#include "runner/core/stack_trace.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/shader.h"
#include "runner/library/load_save.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/sprite/particle.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "runner/services/debugger_wire.h"
#include "runner/vm/interpreter.h"
#include "tools/game_description.h"
#include "tools/plomwick_game.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// The test for __has_feature is nested, because a compiler without it could not parse the inner
// line. Compilers that lack it but define __SANITIZE_ADDRESS__ are caught by the second test;
// where both hold, the two identical definitions do not clash.
#define QB_SWEEP_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QB_SWEEP_SANITIZED 1
#endif
#ifdef QB_SWEEP_SANITIZED
// Declared by hand and only in sanitized builds, since the function comes from the sanitizer's
// runtime and would not link without it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

#ifndef QB_GAME_ASSETS
#error "QB_GAME_ASSETS names the game's asset folder"
#endif

namespace qbw {

namespace {

// A call still running after this long hangs: a guard against an endless
// loop only, never a measure of speed (a sanitized build on a loaded machine
// takes seconds where a quiet one takes milliseconds).
constexpr unsigned kHangSeconds = 300;
constexpr size_t kLongText = 70000;

// The call under way as text, empty between calls. It is a fixed array so that the handlers can
// read it without allocating, at a moment when the heap may be damaged.
char g_call[1024] = "";

// Writes straight to descriptor 2, past the stdio buffers, which _exit would not flush. snprintf
// returns the length it wanted, so the size is cut to what the buffer really holds.
void PrintCall(const char* what) {
    if (!g_call[0]) return;
    char line[1200];
    const int n = std::snprintf(line, sizeof line, "\nbuiltin sweep: %s in %s\n", what, g_call);
    if (n > 0) (void)!write(2, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

// Leaves with _exit so that the atexit handler does not run and print a second line for the same
// call. Status 3 tells a hang from status 4, an exit in the middle of a call.
void OnHang(int) {
    PrintCall("a hang");
    _exit(3);
}

// Runs at every normal exit, so an empty g_call has to leave the exit status alone. With a call
// under way the status becomes 4, even if the builtin itself asked for exit(0).
void OnExit() {
    if (!g_call[0]) return;
    PrintCall("the process ended");
    _exit(4);
}

#ifdef QB_SWEEP_SANITIZED
void OnSanitizerDeath() { PrintCall("a sanitizer report"); }
#endif

// A plain function, so that its address can serve as a folder hook. The string starts empty and is
// filled through FolderRef in Start, before the hooks are installed.
const std::string& Folder() {
    static std::string folder;
    return folder;
}
std::string& FolderRef() { return const_cast<std::string&>(Folder()); }

// The clock of the sweep: it jumps ahead at every read, so frames and
// deadlines count clock reads, the same on every machine.
int64_t g_clock = 0;

// Indexed by the value codes, so the order has to match the kSweep constants that MakeValue
// switches on. A name out of place would make the reports blame the wrong value.
const char* const kValueNames[kSweepValueCount] = {
    "NaN", "infinity", "-infinity", "0", "-0", "1e30", "-1e30", "1e300", "-1e300", "2147483647", "-2147483648",
    "2147483648", "2^53", "-1", "0.5", "1e-320", "\"\"", "long text", "\"12\"", "undefined", "true",
    "int32 max", "int32 min", "int64 max", "int64 min", "[]", "[[..],[..]]", "ptr(12)", "{}",
    "freed instance", "freed ds_list", "freed buffer", "freed surface", "freed sprite", "2^32+100001"};

// Names are compared whole, so each variant of a builtin needs its own row. The list keeps
// builtins out of the sweep's own table only; CallByName does not consult it.
const std::vector<SweepSkip> kSkips = {
    {"game_end", "ends the game"},
    {"game_restart", "restarts the game"},
    {"game_load", "restarts the game from a saved file"},
    {"game_load_buffer", "restarts the game from a saved buffer"},
    {"execute_program", "launches a program"},
    {"execute_shell", "launches a program"},
    {"url_open", "launches the browser"},
    {"url_open_ext", "launches the browser"},
    {"url_open_full", "launches the browser"},
    {"http_get", "opens a network connection"},
    {"http_get_file", "opens a network connection"},
    {"http_post_string", "opens a network connection"},
    {"http_request", "opens a network connection"},
    {"network_connect", "opens a network connection"},
    {"network_connect_raw", "opens a network connection"},
    {"network_create_server", "opens a network connection"},
    {"network_create_server_raw", "opens a network connection"},
    {"network_create_socket", "opens a network connection"},
    {"network_create_socket_ext", "opens a network connection"},
    {"network_send_broadcast", "opens a network connection"},
    {"network_send_packet", "opens a network connection"},
    {"network_send_raw", "opens a network connection"},
    {"network_send_udp", "opens a network connection"},
    {"network_send_udp_raw", "opens a network connection"},
    {"network_resolve", "opens a network connection"},
    {"show_message", "shows a dialog"},
    {"show_message_ext", "shows a dialog"},
    {"show_message_async", "shows a dialog"},
    {"show_question", "shows a dialog"},
    {"show_question_async", "shows a dialog"},
    {"show_error", "shows a dialog"},
    {"show_info", "shows a dialog"},
    {"show_image", "shows a dialog"},
    {"show_text", "shows a dialog"},
    {"show_video", "shows a dialog"},
    {"get_string", "shows a dialog"},
    {"get_string_async", "shows a dialog"},
    {"get_integer", "shows a dialog"},
    {"get_integer_async", "shows a dialog"},
    {"get_login_async", "shows a dialog"},
    {"get_open_filename", "shows a dialog"},
    {"get_open_filename_ext", "shows a dialog"},
    {"get_save_filename", "shows a dialog"},
    {"get_save_filename_ext", "shows a dialog"},
    {"get_color", "shows a dialog"},
    {"message_caption", "shows a dialog"},
    {"highscore_show", "shows a dialog"},
    {"highscore_show_ext", "shows a dialog"},
    {"splash_show_image", "shows a dialog"},
    {"splash_show_text", "shows a dialog"},
    {"splash_show_video", "shows a dialog"},
    {"sleep", "waits on time"},
    {"keyboard_wait", "waits on time, for a key"},
    {"mouse_wait", "waits on time, for a button"},
    {"io_handle", "waits on the window's messages"},
};

// The game's assets, cut down to a few of each, with no code of their own.
bool BuildSweepGame(GameData* out, std::string* error) {
    GameDescription desc;
    if (!LoadGameDescription(QB_GAME_ASSETS, &desc, error)) return false;
    if (desc.sprites.size() > 6) desc.sprites.resize(6);
    if (desc.shaders.size() > 2) desc.shaders.resize(2);
    if (desc.scripts.size() > 3) desc.scripts.resize(3);
    std::vector<SoundDesc> sounds;
    // Keeps the first two sounds that are not music and moves them to group 0, the one audio group
    // left after the resize below. A sound that kept a higher group number would point past the
    // list.
    for (SoundDesc s : desc.sounds) {
        if (s.music || sounds.size() >= 2) continue;
        s.group = 0;
        sounds.push_back(s);
    }
    desc.sounds = sounds;
    desc.audioGroups.resize(1);
    desc.objects.resize(2);
    // Parents, masks and events may name objects, sprites or scripts that the cuts above removed,
    // so they are cleared. Both objects take the first sprite, which means the asset folder must
    // hold at least one.
    for (ObjectDesc& o : desc.objects) {
        o.parent.clear();
        o.mask.clear();
        o.sprite = desc.sprites[0].name;
        o.events.clear();
        o.persistent = false;
    }
    desc.rooms.clear();
    BuiltGame built;
    BuildOptions options;
    options.shaderFolder = std::string(QB_GAME_ASSETS) + "/shaders";
    if (!BuildGame(desc, options, &built, error)) return false;
    GameData& g = built.data;
    g.header.major = 2;
    g.header.windowFlags |= 0x8000;  // script objects
    g.header.gameName = g.header.displayName = "Sweep";
    if (!g.backgrounds.empty()) {
        // Makes the first background a tile set for the tile layer below. Its 4 by 4 cells hold
        // the numbers 1 to 15 and one 0, all below the tile count of 16.
        Background& b = g.backgrounds[0];
        b.tileSetVersion = 2;
        b.tileWidth = b.tileHeight = 16;
        b.columns = 4;
        b.tileCount = 16;
        b.framesPerTile = 1;
        for (uint32_t i = 0; i < 16; ++i) b.tileFrames.push_back(i);
    }
    g.paths.push_back(Path{.name = "path_sweep", .closed = true, .points = {{0, 0, 100}, {32, 0, 100}, {32, 32, 50}}});
    g.timeLines.push_back(TimeLine{.name = "tl_sweep", .moments = {}});
    Room room;
    room.name = "room_sweep";
    room.width = 640;
    room.height = 360;
    room.speed = 60;
    room.format = 2;
    room.physicsWorld = true;
    room.viewsEnabled = true;
    room.views[0].visible = true;
    room.views[0].w = room.views[0].portW = 640;
    room.views[0].h = room.views[0].portH = 360;
    // The ids have to agree in three places: here, in the Instances layer's instanceIds, and in
    // Start, which takes 100001 as the self of the calls.
    room.instances.push_back(RoomInstance{.x = 64, .y = 64, .object = 0, .id = 100001});
    room.instances.push_back(RoomInstance{.x = 96, .y = 64, .object = 1, .id = 100002});
    room.layers.push_back(RoomLayer{.name = "Background", .id = 1, .kind = 1, .depth = 100, .bgSprite = 0, .htiled = true});
    room.layers.push_back(RoomLayer{.name = "Instances", .id = 2, .kind = 2, .depth = 0, .instanceIds = {100001, 100002}});
    RoomLayer assets{.name = "Assets", .id = 3, .kind = 3, .depth = 50};
    assets.tiles = {RoomLayerTile{}, RoomLayerTile{.x = 16}};
    assets.sprites = {RoomLayerSprite{.name = "sweep_sprite", .sprite = 0, .x = 8, .y = 8}};
    room.layers.push_back(assets);
    room.layers.push_back(RoomLayer{.name = "Tiles", .id = 4, .kind = 4, .depth = 200, .tileset = 0, .width = 4,
                                    .height = 4, .cells = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}});
    g.rooms = {room};
    *out = g;
    return true;
}

// Start loads the data before the window exists, so shaders met during the load may have had no
// device to compile on. Those still without a device object have their failure and error text
// cleared and are compiled now; the others are left as they are.
void CompileLateShaders() {
    if (!g_D3D.device) return;
    for (const auto& r : g_Shaders.table) {
        if (r->device) continue;
        r->failed = false;
        r->errorText.clear();
        GR_D3D_CompileShader(r.get());
    }
}

// Copies the records instead of keeping pointers, so that Start can compare the registry as it was
// at different moments and in different modes.
std::vector<BuiltinFunctionRecord> Records() {
    std::vector<BuiltinFunctionRecord> records;
    for (int i = 0; i < Function_Count(); ++i) records.push_back(*Function_Record(i));
    return records;
}

RValue Real(double d) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

}  // namespace

const char* SweepValueName(int value) { return value >= 0 && value < kSweepValueCount ? kValueNames[value] : "?"; }

const std::vector<SweepSkip>& SweepSkips() { return kSkips; }

// Null means that the builtin is to be swept.
const char* SweepSkipReason(const char* name) {
    for (const SweepSkip& s : kSkips) {
        if (std::strcmp(s.name, name) == 0) return s.reason;
    }
    return nullptr;
}

// A negative count in the record stands for a variable number of arguments, and the builtin is
// then tried with each count listed here. A record with count 3 gives just {3}.
std::vector<int> SweepArgumentCounts(const BuiltinFunctionRecord& record) {
    if (record.argumentCount >= 0) return {record.argumentCount};
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 17, 21, 22, 64};
}

// Builds the lists in three groups: one value in every place, one value among zeros, and random
// mixes. For count 2 and three values with zero among them, that is 3 lists, then 2 places times 2
// values that are not zero, so 7 before the mixes. Count 0 gives a single empty list, so the
// builtin is still called once.
std::vector<std::vector<uint8_t>> SweepArgumentLists(int count, const std::vector<uint8_t>& values, int mixed,
                                                     uint64_t seed) {
    std::vector<uint8_t> table = values;
    if (table.empty()) {
        for (int v = 0; v < kSweepValueCount; ++v) table.push_back(uint8_t(v));
    }
    std::vector<std::vector<uint8_t>> lists;
    if (count == 0) return {{}};
    for (uint8_t v : table) lists.push_back(std::vector<uint8_t>(size_t(count), v));
    // One place at a time among zeros: the live ids, so the value reaches
    // the code behind the id's check. Long lists vary their first places.
    const int places = count < 8 ? count : 8;
    // With one argument this step would only repeat the lists made above.
    if (count > 1) {
        for (int p = 0; p < places; ++p) {
            for (uint8_t v : table) {
                if (v == kSweepZero) continue;
                std::vector<uint8_t> list(size_t(count), kSweepZero);
                list[size_t(p)] = v;
                lists.push_back(list);
            }
        }
    }
    // The standard fixes this generator's sequence, so a seed gives the same lists on every
    // machine. The mixes draw from all the values, even when the caller passed a shorter table.
    std::mt19937_64 random(seed);
    for (int i = 0; i < mixed; ++i) {
        std::vector<uint8_t> list(static_cast<size_t>(count), kSweepZero);
        for (uint8_t& v : list) v = uint8_t(random() % kSweepValueCount);
        lists.push_back(list);
    }
    return lists;
}

const char* SweepCurrentCall() { return g_call; }

// Emptying g_call keeps OnExit silent when the process later ends normally. The clock is put back
// only if Start got far enough to replace it.
BuiltinSweep::~BuiltinSweep() {
    g_call[0] = 0;
    if (m_started) Timing_SetClock(nullptr);
}

bool BuiltinSweep::Start(const std::string& folder, std::string* error) {
    // The last argument 0 keeps a value already set outside, so a run can choose another driver.
    // Both have to be set before InitSubsystems starts video and sound.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::atexit(OnExit);
    std::signal(SIGALRM, OnHang);
#ifdef QB_SWEEP_SANITIZED
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
    Console_SetHeadless(true);
    g_Launch.headless = true;
    g_Launch.errorDialogs = false;
    Runner_InstallHooks();
    // A particle system holds a few thousand here: a frame with the millions
    // a call may ask for would take minutes under the sanitizers, and the cap
    // is still met.
    g_ParticleSystemMax = 4096;
    if (!InitSubsystems()) {
        *error = "the subsystems did not start";
        return false;
    }
    // Taken before the load, so that builtins missing from the later registry can still be added
    // to the list below.
    const std::vector<BuiltinFunctionRecord> atStart = Records();

    GameData game;
    if (!BuildSweepGame(&game, error)) return false;
    static std::vector<uint8_t> bytes;  // the loaded tables point into it to the end
    bytes = WriteGameData(game);
    // The folder must exist and should be an absolute path: after the chdir below, a relative
    // "out/" would be looked up inside itself, as out/out/.
    FolderRef() = folder + "/";
    LoadSave_FolderHooks() = {Folder, Folder, Folder};
    if (chdir(folder.c_str()) != 0) {
        *error = "cannot enter " + folder;
        return false;
    }
    DataFileError loadError;
    if (!DataFile_LoadFromMemory(bytes.data(), bytes.size(), &loadError)) {
        *error = loadError.Message();
        return false;
    }
    // Set again so that the sweep's folder stays in use whatever the load did to the hooks.
    LoadSave_FolderHooks() = {Folder, Folder, Folder};
    if (!Runner_CreateWindow() || g_D3D.device.Existing() == nullptr) {
        *error = "no window or device";
        return false;
    }
    CompileLateShaders();
    // The sound systems start as the game's preparation starts them, after
    // the load has chosen the audio system: without it every audio builtin
    // would return at once.
    if (!Sound_Start()) {
        *error = "the sounds did not start";
        return false;
    }
    // A read moves the clock on by 1000 and a sleep adds its length without waiting. The default
    // budget in CallWith, 250 * 1000, therefore runs out after about 250 reads, however fast the
    // machine is.
    Timing_SetClock([] { return g_clock += 1000; });
    Timing_SetSleep([](int64_t micros) { g_clock += micros; });
    g_RoomRequest = -1;
    g_Run.running = 1;
    ErrorReport_ClearAbortReported();
    StartFirstRoom();
    m_started = true;
    m_selfId = 100001;
    if (!Instance_Lookup(m_selfId)) {
        *error = "the room has no instance 100001";
        return false;
    }

    // The registry after the load, each family with checks and without,
    // and what start-up registered that the load left out.
    const bool checks = Run_ChecksEnabled();
    // True turns the checks on here, despite the function's name: the value read from
    // Run_ChecksEnabled is passed back the same way to restore the mode, and CallWith passes true
    // for variant 1.
    Run_SetReleaseMode(true);
    const std::vector<BuiltinFunctionRecord> checked = Records();
    Run_SetReleaseMode(false);
    const std::vector<BuiltinFunctionRecord> unchecked = Records();
    Run_SetReleaseMode(checks);
    std::set<std::string> names;
    for (size_t i = 0; i < checked.size(); ++i) {
        const BuiltinFunctionRecord& r = checked[i];
        names.insert(r.name);
        if (SweepSkipReason(r.name)) continue;
        // Both tables are read at the same index, which relies on the mode changing a record's
        // function but not its place. Equal functions give one entry with variant -1, run in
        // whatever mode is set. Different ones give variant 1 with checks and then variant 0
        // without.
        if (r.function == unchecked[i].function) {
            m_builtins.push_back({r, -1});
        } else {
            m_builtins.push_back({r, 1});
            m_builtins.push_back({unchecked[i], 0});
        }
    }
    for (const BuiltinFunctionRecord& r : atStart) {
        if (!names.count(r.name) && !SweepSkipReason(r.name)) m_builtins.push_back({r, -1});
    }

    // Every kind of resource alive at id 0 (and some past it), then one of
    // each kind the table names made and freed.
    for (const char* make : {"ds_list_create", "ds_map_create", "ds_stack_create", "ds_queue_create",
                             "ds_priority_create", "vertex_create_buffer", "part_system_create",
                             "audio_emitter_create", "camera_create"}) {
        CallByName(make, {});
    }
    CallByName("ds_grid_create", {4, 4});
    CallByName("buffer_create", {64, 1, 1});
    CallByName("surface_create", {32, 32});
    CallByName("physics_world_create", {0.1});
    CallByName("vertex_format_begin", {});
    CallByName("vertex_format_add_position", {});
    CallByName("vertex_format_end", {});
    CallByName("part_type_create", {});
    CallByName("part_emitter_create", {0});
    CallByName("physics_particle_create", {0, 10, 10, 0, 0, 0xFFFFFF, 1, 0});
    CallByName("mp_grid_create", {0, 0, 8, 8, 16, 16});
    m_freedIds.assign(5, 0);
    // The order instance, list, buffer, surface, sprite has to match the order of the kSweepFreed
    // values, because MakeValue finds the slot by subtracting the first of them. A create call
    // that fails leaves -1 in its slot.
    m_freedIds[0] = CallByName("instance_create_depth", {10, 10, 0, 1});
    CallByName("instance_destroy", {m_freedIds[0]});
    m_freedIds[1] = CallByName("ds_list_create", {});
    CallByName("ds_list_destroy", {m_freedIds[1]});
    m_freedIds[2] = CallByName("buffer_create", {16, 1, 1});
    CallByName("buffer_delete", {m_freedIds[2]});
    m_freedIds[3] = CallByName("surface_create", {16, 16});
    CallByName("surface_free", {m_freedIds[3]});
    m_freedIds[4] = CallByName("sprite_duplicate", {0});
    CallByName("sprite_delete", {m_freedIds[4]});
    // Runs one frame with the new resources before any swept call, so trouble caused by the setup
    // itself is reported as a frame and not blamed on a builtin.
    Frame();
    return true;
}

// Replaces the self when an earlier call destroyed it or marked it, so that one builtin does not
// spoil the calls after it. The new instance has a new id, which is why m_selfId is updated and
// callers should not keep the pointer from one call to the next.
CInstance* BuiltinSweep::Self() {
    CInstance* self = Instance_Lookup(m_selfId);
    if (!self || self->marked) {
        // object_delete may have taken the self's object: any other will do, or a new one.
        for (int o = 0; o < 64 && !Object_Exists(m_object); ++o) {
            if (Object_Exists(o)) m_object = o;
        }
        if (!Object_Exists(m_object)) m_object = int(CallByName("object_add", {}));
        const double id = CallByName("instance_create_depth", {64, 64, 0, double(m_object)});
        m_selfId = int32_t(id);
        self = Instance_Lookup(m_selfId);
    }
    return self;
}

// Overwrites *out without freeing it, so it must not hold a string, array or object yet. The
// caller owns the new value and has to free it. An unknown code leaves the real number 0.
void BuiltinSweep::MakeValue(int value, RValue* out) {
    *out = Real(0);
    switch (value) {
        case kSweepNaN: out->val = std::nan(""); break;
        case kSweepInfinity: out->val = HUGE_VAL; break;
        case kSweepMinusInfinity: out->val = -HUGE_VAL; break;
        case kSweepZero: break;
        case kSweepMinusZero: out->val = -0.0; break;
        case kSweepBig: out->val = 1e30; break;
        case kSweepMinusBig: out->val = -1e30; break;
        case kSweepHuge: out->val = 1e300; break;
        case kSweepMinusHuge: out->val = -1e300; break;
        case kSweepInt32Max: out->val = 2147483647.0; break;
        case kSweepInt32Min: out->val = -2147483648.0; break;
        case kSweepTwo31: out->val = 2147483648.0; break;
        case kSweepTwo53: out->val = 9007199254740992.0; break;
        case kSweepMinusOne: out->val = -1; break;
        case kSweepHalf: out->val = 0.5; break;
        // Below the smallest normal double, about 2.2e-308, yet not zero: it passes a test against
        // 0, but dividing 1 by it gives infinity.
        case kSweepDenormal: out->val = 1e-320; break;
        case kSweepEmptyText: RValue_InitString(out, ""); break;
        case kSweepLongText: {
            static const std::string text(kLongText, 'w');
            RValue_InitString(out, text.c_str());
            break;
        }
        case kSweepNumberText: RValue_InitString(out, "12"); break;
        case kSweepUndefined: out->kind = VALUE_UNDEFINED; out->v64 = 0; break;
        case kSweepBool: out->kind = VALUE_BOOL; out->val = 1; break;
        // The 32-bit member covers only part of the value's storage, so the whole is cleared first
        // and no old bits remain beside it.
        case kSweepInt32Top: out->kind = VALUE_INT32; out->v64 = 0; out->v32 = INT32_MAX; break;
        case kSweepInt32Bottom: out->kind = VALUE_INT32; out->v64 = 0; out->v32 = INT32_MIN; break;
        case kSweepInt64Top: out->kind = VALUE_INT64; out->v64 = INT64_MAX; break;
        case kSweepInt64Bottom: out->kind = VALUE_INT64; out->v64 = INT64_MIN; break;
        case kSweepEmptyArray:
        case kSweepArrayOfArrays: {
            out->kind = VALUE_ARRAY;
            out->v64 = 0;
            RefCountedArray* array = Code_AllocArray(out);
            out->pRefArray = array;
            // Builds one row of two elements, each an array with a single number: [[NaN], [-1]].
            // The inner arrays come from a call with the empty-array code, so the recursion goes
            // one level deep.
            if (value == kSweepArrayOfArrays) {
                Array_GrowRows(array, 1);
                Array_GrowRow(array, 0, 2);
                for (int i = 0; i < 2; ++i) {
                    RValue inner = Real(0);
                    MakeValue(i == 0 ? kSweepEmptyArray : kSweepEmptyArray, &inner);
                    RefCountedArray* innerArray = inner.pRefArray;
                    Array_GrowRows(innerArray, 1);
                    Array_GrowRow(innerArray, 0, 1);
                    RValue_SetReal(&innerArray->rows[0].elements[0], i == 0 ? std::nan("") : -1);
                    RValue_Assign(&array->rows[0].elements[i], &inner);
                    // The outer element has its own hold on the inner array after the assignment;
                    // this gives up the local one, so the inner array lives as long as the outer.
                    RValue_Free(&inner);
                }
            }
            break;
        }
        // A pointer that is not null but belongs to no object, for builtins that test only for
        // null.
        case kSweepPointer: out->kind = VALUE_PTR; out->ptr = reinterpret_cast<void*>(uintptr_t{12}); break;
        case kSweepScriptObject: RValue_NewObject(out); break;
        case kSweepFreedInstance:
        case kSweepFreedList:
        case kSweepFreedBuffer:
        case kSweepFreedSurface:
        case kSweepFreedSprite:
            // The subtraction gives 0 for the freed instance up to 4 for the freed sprite. Until
            // Start has filled the slots, the value is -1.
            out->val = m_freedIds.empty() ? -1 : m_freedIds[size_t(value - kSweepFreedInstance)];
            break;
        // An id cut to its low 32 bits becomes 100001, the first instance of the room, so code
        // that narrows before its lookup would find a live instance.
        case kSweepHugeId: out->val = 4294967296.0 + 100001.0; break;
        default: break;
    }
}

// Makes the values first and then writes the call into g_call, for example "name (without
// checks)(NaN, 0)", so that the handlers can quote it. The values pass to CallWith, which frees
// them.
void BuiltinSweep::Call(const SweepBuiltin& builtin, const std::vector<uint8_t>& values) {
    std::vector<RValue> block(values.size());
    for (size_t i = 0; i < values.size(); ++i) MakeValue(values[i], &block[i]);
    int n = std::snprintf(g_call, sizeof g_call, "%s%s(", builtin.record.name,
                          builtin.variant == 0 ? " (without checks)" : "");
    // n counts the length wanted, not the length written, so it can pass the end of the buffer;
    // the loop then stops and the name stays cut short. The closing bracket is added only when
    // there is room for it.
    for (size_t i = 0; i < values.size() && n > 0 && size_t(n) < sizeof g_call; ++i) {
        n += std::snprintf(g_call + n, sizeof g_call - size_t(n), "%s%s", i ? ", " : "", SweepValueName(values[i]));
    }
    if (n > 0 && size_t(n) < sizeof g_call - 2) std::strcat(g_call, ")");
    // QB_SWEEP_TRACE=1: every call named before it runs (a report of the
    // undefined-behaviour sanitizer names the builtin but not its values).
    static const bool trace = std::getenv("QB_SWEEP_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "builtin sweep: %s\n", g_call);
    CallWith(builtin, std::move(block), nullptr);
}

// Owns the values in the block and frees them after the call. With out given, its old value is
// freed and the result passes to the caller; otherwise the result is freed here. Returns whether
// the builtin raised an error, which is an accepted outcome and not a failure of the sweep.
bool BuiltinSweep::CallWith(const SweepBuiltin& builtin, std::vector<RValue> block, RValue* out) {
    if (!g_call[0]) std::snprintf(g_call, sizeof g_call, "%s(...)", builtin.record.name);
    const int argc = int(block.size());
    // Has to come before the error settings below: making a new self goes through CallByName,
    // which ends by clearing the pending error and turning suppression off.
    CInstance* self = Self();
    block.push_back(Real(0));  // never read: a block for a call without arguments
    const bool checks = Run_ChecksEnabled();
    if (builtin.variant >= 0) Run_SetReleaseMode(builtin.variant == 1);
    RValue result = Real(0);
    ErrorReport_SetSuppressed(true);
    g_Launch.errorDialogs = false;
    ErrorReport_ClearPending();
    const int32_t budgetMs = Debug_Settings().watchBudgetMs > 0 ? Debug_Settings().watchBudgetMs : 250;
    // Two limits work together. The deadline counts the sweep's own clock and is meant for code
    // that the interpreter runs; the alarm counts real seconds and also catches a loop that never
    // reads the clock.
    VM_SetDeadline(Timing_Now() + int64_t(budgetMs) * 1000);
    alarm(kHangSeconds);
    {
        // The guards cover just the builtin's own run. They end in reverse order at the closing
        // brace, so the cleanup that follows is outside the memory budget and the stack trace
        // entry.
        const MemoryBudget budget(Debug_Settings().watchMemoryBytes);
        const GCHeldValues held(block.data(), argc);
        const RunningBuiltinScope running(&builtin.record);
        const StackTraceScope trace(builtin.record.name);
        builtin.record.function(&result, self, self, argc, argc > 0 ? block.data() : nullptr);
    }
    alarm(0);
    VM_SetDeadline(0);
    // Read before ErrorReport_ClearPending below, which would lose the answer.
    const bool marked = ErrorReport_Pending();
    if (out) {
        RValue_Free(out);
        *out = result;
    } else {
        RValue_Free(&result);
    }
    for (RValue& v : block) RValue_Free(&v);
    ErrorReport_ClearPending();
    ErrorReport_SetSuppressed(false);
    if (builtin.variant >= 0) Run_SetReleaseMode(checks);
    Repair();
    g_call[0] = 0;
    return marked;
}

// Returns the first match, so a builtin listed in two variants is found as the one with checks.
// Null means that it was skipped or is not registered.
const SweepBuiltin* BuiltinSweep::Find(const char* name) const {
    for (const SweepBuiltin& b : m_builtins) {
        if (std::strcmp(b.record.name, name) == 0) return &b;
    }
    return nullptr;
}

// Runs after each call and each frame, so that a request left behind by one builtin cannot end the
// run or change the room under the next.
void BuiltinSweep::Repair() {
    // Calls may ask for another room or the game's end: the sweep's room stays.
    g_RoomRequest = -1;
    g_Run.running = 1;
    // The room is drawn after every builtin's calls, draw_enable_drawevent's too.
    g_Run.drawEvents = true;
    ErrorReport_ClearAbortReported();
}

// Lets the game step and draw with whatever state the calls left behind, since damage may show
// only then. It names itself in g_call, so a hang here is reported as a frame.
void BuiltinSweep::Frame() {
    std::snprintf(g_call, sizeof g_call, "a frame after the calls");
    alarm(kHangSeconds);
    Run_Frame();
    alarm(0);
    Repair();
    g_call[0] = 0;
}

// For the sweep's own setup, with real arguments only and without the deadline, memory budget or
// alarm of CallWith. It leaves g_call alone, so while Self replaces an instance the name of the
// waiting call stays. An unknown name gives -1, as does any result that is not a real number, so
// -1 alone does not prove that the call failed.
double BuiltinSweep::CallByName(const char* name, const std::vector<double>& args) {
    int index = -1;
    if (!Function_Find(name, &index) || index < 0 || index >= Function_Count()) return -1;
    const BuiltinFunctionRecord* record = Function_Record(index);
    std::vector<RValue> block(args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) block[i] = Real(args[i]);
    RValue result = Real(0);
    CInstance* self = Instance_Lookup(m_selfId);
    {
        // The sweep's own calls end nothing either.
        ErrorReport_SetSuppressed(true);
        const RunningBuiltinScope running(record);
        record->function(&result, self, self, int(args.size()), args.empty() ? nullptr : block.data());
        ErrorReport_ClearPending();
        ErrorReport_SetSuppressed(false);
    }
    const double d = RValue_Kind(&result) == VALUE_REAL ? result.val : -1;
    RValue_Free(&result);
    for (RValue& v : block) RValue_Free(&v);
    return d;
}

}  // namespace qbw
