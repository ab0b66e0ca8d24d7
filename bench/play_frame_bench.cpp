// One whole frame of a play room of the game's own data file, as the player
// sees it: rmFirstRoom with its controller, camera, player and the renderer
// composing the 642 x 362 application surface and the GUI surface into a
// 1280 x 720 window, on the offscreen GL device (the software renderer, on 8
// threads unless LP_NUM_THREADS says otherwise). Uncapped: the harness's
// clock jumps ahead, so the frame limiter never sleeps, and there is no
// vertical sync. Each frame ends with a one-pixel read-back of the back
// buffer, so the time includes the renderer's work. Audio is off.
// The goal: 16.7 ms a frame or less (wall clock). renderer:0 removes the
// renderer and lets the runner present the application surface itself, to
// show what the composition costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/game_descriptor.h"
#include "platform/gpu/gpu_device.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/core/timing.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window_state.h"
#include "runner/library/load_save.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "tools/game_room.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// On the exit door's ledge of rmFirstRoom.
constexpr double kSpawnX = 160, kSpawnY = 608;

std::string g_gameFolder, g_saveArea;

int RoomIndex(const char* name) {
    for (int r = 0; r < Room_Count(); ++r) {
        if (std::strcmp(Room_Name(r), name) == 0) return r;
    }
    return -1;
}

// A builtin by name with one real argument, outside any instance.
void CallBuiltin(const char* name, double arg) {
    int index = -1;
    if (!Function_Find(name, &index)) return;
    RValue value{};
    value.kind = VALUE_REAL;
    value.val = arg;
    RValue* args[] = {&value};
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Function_CallByIndex(nullptr, nullptr, &result, 1, index, args);
    RValue_Free(&result);
}

void BM_PlayRoomFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    // The settings beside the data file; whatever the game writes goes to a folder of its own.
    g_gameFolder = std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string() + "/";
    g_saveArea = (std::filesystem::temp_directory_path() / "plomwick_play_frame_bench").string() + "/";
    std::filesystem::create_directories(g_saveArea);
    const LoadSaveFolderHooks savedFolders = LoadSave_FolderHooks();
    bool windowMade = false;
    {
        qbw::GameRoom room(Game_FillDescriptor);
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&windowMade] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return g_gameFolder; },
                                      []() -> const std::string& { return g_saveArea; },
                                      []() -> const std::string& { return g_gameFolder; }};
            g_Header.windowWidth = kWidth;
            g_Header.windowHeight = kHeight;
            g_HeaderWindowFlags &= ~uint32_t(kWindowFlagVSync);
            windowMade = Runner_CreateWindow();
        });
        Audio_SetEnabled(false);
        std::string error;
        if (!room.Start(&error) || !windowMade) {
            state.SkipWithError(windowMade ? error.c_str() : "no window");
            return;
        }
        SND_Init();
        Sound_Prepare();
        Audio_Prepare();
        room.SetGlobal("spawnX", kSpawnX);
        room.SetGlobal("spawnY", kSpawnY);
        const int first = RoomIndex("rmFirstRoom");
        if (first < 0) {
            state.SkipWithError("no rmFirstRoom");
            return;
        }
        SwitchRoom(first);
        g_FrameTiming.frameWaitOn = false;
        // The window rectangle the settings asked for reaches the device, the player comes in.
        room.Frames(60);
        if (state.range(0) == 0) {
            CallBuiltin("instance_deactivate_object", qbw::GameRoom::ObjectIndex("oRenderer"));
            CallBuiltin("application_surface_draw_enable", 1);
        }
        GpuDevice* device = g_D3D.device.get();
        if (!device || device->BackBuffer()->Width() != kWidth || device->BackBuffer()->Height() != kHeight ||
            room.Global("displayWidth") != kWidth) {
            state.SkipWithError("the display is not 1280 x 720");
        } else {
            for (auto _ : state) {
                room.Frames(1);
                uint32_t px = 0;
                device->ReadSurface(device->BackBuffer(), 0, 0, 1, 1, &px);
                benchmark::DoNotOptimize(px);
            }
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        }
        g_FrameTiming.frameWaitOn = true;
        SND_Quit();
        Audio_SetEnabled(true);
    }
    GR_D3D_Release();
    GR_Window_Destroy();
    g_D3D = GR_D3DState();
    LoadSave_FolderHooks() = savedFolders;
    std::filesystem::remove_all(g_saveArea);
}
BENCHMARK(BM_PlayRoomFrame)->Arg(1)->Arg(0)->ArgName("renderer")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
