// rmMainShaft, where a new game starts, from the game's own data file on a
// 1280 x 720 offscreen window (the software renderer, on 8 threads unless
// LP_NUM_THREADS says otherwise): the player at the new game's spawn, the
// camera settled on it, 60 frames run first. Shared by the benchmarks that
// measure the game's own work in a real room.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

namespace mainshaft {

constexpr int kWidth = 1280, kHeight = 720;
// Where a new game puts the player.
constexpr double kSpawnX = 1024, kSpawnY = 3808;

inline std::string g_gameFolder, g_saveArea;

inline int RoomIndex(const char* name) {
    for (int r = 0; r < Room_Count(); ++r) {
        if (std::strcmp(Room_Name(r), name) == 0) return r;
    }
    return -1;
}

// A builtin by name with real arguments, as `self`; its result as a real.
inline double Call(CInstance* self, const char* name, std::initializer_list<double> args) {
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
inline int32_t First(const char* object) {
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
    // One whole frame composed into the window and read back, in milliseconds.
    double TimedFrame() {
        GpuDevice* device = g_D3D.device.get();
        const auto start = std::chrono::steady_clock::now();
        room.Frames(1);
        uint32_t px = 0;
        device->ReadSurface(device->BackBuffer(), 0, 0, 1, 1, &px);
        benchmark::DoNotOptimize(px);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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

}  // namespace mainshaft
