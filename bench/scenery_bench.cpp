// The scenery of rmMainShaft, where a new game starts, on the offscreen GL
// device (the software renderer, on 8 threads unless LP_NUM_THREADS says
// otherwise), from the game's own data file: the player at the new game's
// spawn, the camera settled on it, 60 frames run first.
//
// BM_MainShaftScenery: one frame's scenery work as the draw events do it,
// into the application surface through view 0: the plant layer painted
// (draw begin), the background's nine copies, the shadow pass over every
// caster of the room, and the plant layer's shadow and plants; then one
// pixel read back, so the time includes the device's work. The goal: 2 ms
// or less. plants:N adds N swaying plants around the view (the shaft has
// none placed) to show what they add. BM_MainShaftSceneryBaseline runs
// the loop without the scenery: what the read-back alone costs.
//
// BM_MainShaftFrame: whole uncapped frames of the shaft composed into a
// 1280 x 720 window, each read back, taken in turn with the scenery and
// with its three objects deactivated: scenery_ms, the difference of the
// two means, is the scenery's share of a frame as the player meets it (an
// iteration is one frame of each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/entries.h"
#include "game/game_descriptor.h"
#include "platform/gpu/gpu_device.h"
#include "runner/audio/audio_system.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/game_options.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/graphics/window_state.h"
#include "runner/library/load_save.h"
#include "runner/object/instance.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "tools/game_room.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// Where a new game puts the player.
constexpr double kSpawnX = 1024, kSpawnY = 3808;

std::string g_gameFolder, g_saveArea;

int RoomIndex(const char* name) {
    for (int r = 0; r < Room_Count(); ++r) {
        if (std::strcmp(Room_Name(r), name) == 0) return r;
    }
    return -1;
}

// A builtin by name with real arguments, as `self`; its result as a real.
double Call(CInstance* self, const char* name, std::initializer_list<double> args) {
    int index = -1;
    if (!Function_Find(name, &index)) return 0;
    RValue values[8];
    RValue* pointers[8];
    int n = 0;
    for (double a : args) {
        values[n] = RValue{};
        values[n].kind = VALUE_REAL;
        values[n].val = a;
        pointers[n] = &values[n];
        ++n;
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Function_CallByIndex(self, self, &result, n, index, pointers);
    const double d = RValue_ToReal(&result);
    RValue_Free(&result);
    return d;
}

// The first instance of an object; -4 when there is none.
int32_t First(const char* object) {
    return int32_t(Call(nullptr, "instance_find", {double(qbw::GameRoom::ObjectIndex(object)), 0}));
}

// The game's own file in rmMainShaft on a 1280 x 720 offscreen window, the
// player at the spawn and 60 frames run; skips the benchmark otherwise.
class MainShaft {
public:
    explicit MainShaft(benchmark::State& state) : m_folders(LoadSave_FolderHooks()) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "8", 0);
        g_gameFolder = std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string() + "/";
        g_saveArea = (std::filesystem::temp_directory_path() / "plomwick_scenery_bench").string() + "/";
        std::filesystem::create_directories(g_saveArea);
        room.UseDataFile(QB_GAME_DATA_FILE);
        // The window first, as the runner's start makes it, so that the
        // file's texture pages reach the device as they are read.
        g_Header.windowWidth = kWidth;
        g_Header.windowHeight = kHeight;
        g_HeaderWindowFlags &= ~uint32_t(kWindowFlagVSync);
        g_Launch.headless = true;
        if (!Runner_CreateWindow()) {
            state.SkipWithError("no window");
            return;
        }
        room.BeforeFirstRoom([] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return g_gameFolder; },
                                      []() -> const std::string& { return g_saveArea; },
                                      []() -> const std::string& { return g_gameFolder; }};
        });
        Audio_SetEnabled(false);
        std::string error;
        if (!room.Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        room.SetGlobal("spawnX", kSpawnX);
        room.SetGlobal("spawnY", kSpawnY);
        const int shaft = RoomIndex("rmMainShaft");
        if (shaft < 0) {
            state.SkipWithError("no rmMainShaft");
            return;
        }
        SwitchRoom(shaft);
        g_FrameTiming.frameWaitOn = false;
        room.Frames(60);
        if (First("oBG") < 0 || First("oShadows") < 0 || First("oPlantRenderer") < 0 || !g_D3D.device) {
            state.SkipWithError("the shaft's scenery is not there");
            return;
        }
        ok = true;
    }
    ~MainShaft() {
        g_FrameTiming.frameWaitOn = true;
        Audio_SetEnabled(true);
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        g_Launch.headless = false;
        LoadSave_FolderHooks() = m_folders;
        std::filesystem::remove_all(g_saveArea);
    }
    // Waits for the device by reading one pixel of a surface back.
    static void Sync(int surface) {
        std::vector<uint32_t> px;
        int w = 1, h = 1;
        GR_Surface_ReadPixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, &w, &h, &px);
        benchmark::DoNotOptimize(px);
    }

    qbw::GameRoom room{Game_FillDescriptor};
    bool ok = false;

private:
    LoadSaveFolderHooks m_folders;
};

void BM_MainShaftScenery(benchmark::State& state) {
    MainShaft shaft(state);
    if (!shaft.ok) return;
    CInstance* bg = shaft.room.Instance(First("oBG"));
    CInstance* shadows = shaft.room.Instance(First("oShadows"));
    CInstance* plants = shaft.room.Instance(First("oPlantRenderer"));
    const int32_t cameraId = First("oCamera");
    CInstance* camera = shaft.room.Instance(cameraId);
    const double viewX = shaft.room.Get(cameraId, "view_xview"), viewY = shaft.room.Get(cameraId, "view_yview");
    // Plants around the view, every 8 pixels along a row through its middle.
    for (int n = 0; n < state.range(0); ++n) {
        const char* kinds[] = {"oFlower1", "oShrub1", "oGrass1", "oShroom1"};
        Call(camera, "instance_create", {viewX + 8 * double(n % 40), viewY + 90 + 16 * double(n / 40),
                                         double(qbw::GameRoom::ObjectIndex(kinds[n % 4]))});
    }
    const int app = g_AppSurface.id;
    const int casters = int(Call(camera, "instance_number", {double(qbw::GameRoom::ObjectIndex("oParShadowCaster"))}));
    for (auto _ : state) {
        Call(camera, "surface_set_target", {double(app)});
        GR_SetViewProjection(float(viewX), float(viewY), 321, 181, 0);
        qbl_Object_oPlantRenderer_Draw_72(plants, plants);
        qbl_Object_oBG_Draw_0(bg, bg);
        qbl_Object_oShadows_Draw_0(shadows, shadows);
        qbl_Object_oPlantRenderer_Draw_0(plants, plants);
        Call(camera, "surface_reset_target", {});
        MainShaft::Sync(app);
    }
    state.counters["casters"] = casters;
    // The shadow pixels the last iteration left: the pass did draw.
    std::vector<uint32_t> px;
    int w = GR_Surface_GetWidth(app), h = GR_Surface_GetHeight(app);
    GR_Surface_ReadPixels(GR_Texture_Get(GR_Surface_GetTexture(app)), 0, 0, &w, &h, &px);
    int dark = 0;
    for (uint32_t p : px) dark += p == 0xFF070515u;
    state.counters["dark_px"] = dark;
}
BENCHMARK(BM_MainShaftScenery)->Arg(0)->Arg(40)->ArgName("plants")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same loop drawing nothing: the target switch and the read-back alone,
// which a real frame pays once whatever it draws. BM_MainShaftScenery less
// this is the scenery's own device work.
void BM_MainShaftSceneryBaseline(benchmark::State& state) {
    MainShaft shaft(state);
    if (!shaft.ok) return;
    CInstance* camera = shaft.room.Instance(First("oCamera"));
    const int app = g_AppSurface.id;
    for (auto _ : state) {
        Call(camera, "surface_set_target", {double(app)});
        Call(camera, "surface_reset_target", {});
        MainShaft::Sync(app);
    }
}
BENCHMARK(BM_MainShaftSceneryBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MainShaftFrame(benchmark::State& state) {
    MainShaft shaft(state);
    if (!shaft.ok) return;
    GpuDevice* device = g_D3D.device.get();
    const auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        shaft.room.Frames(1);
        uint32_t px = 0;
        device->ReadSurface(device->BackBuffer(), 0, 0, 1, 1, &px);
        benchmark::DoNotOptimize(px);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const char* all[] = {"oBG", "oShadows", "oPlantRenderer"};
    const auto scenery = [&](const char* builtin) {
        for (int k = 0; k < 3; ++k) {
            if (state.range(0) != 3 && state.range(0) != k) continue;
            Call(nullptr, builtin, {double(qbw::GameRoom::ObjectIndex(all[k]))});
        }
    };
    // Frames with and without the scenery taken in turn, so that a change in
    // the machine's load falls on both alike.
    double with = 0, without = 0;
    for (auto _ : state) {
        with += frame();
        scenery("instance_deactivate_object");
        without += frame();
        scenery("instance_activate_object");
    }
    const double n = double(state.iterations());
    state.counters["with_ms"] = with / n;
    state.counters["without_ms"] = without / n;
    state.counters["scenery_ms"] = (with - without) / n;
}
BENCHMARK(BM_MainShaftFrame)->DenseRange(0,3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

}  // namespace
