// The room redraw at 1280 x 720: one DrawRoom a frame of a writer-made room,
// on the headless GL device (the software renderer; "fps" is the wall-clock
// rate with the one-pixel read-back that waits for the renderer) and on the
// recording device (no GL: the processor's side of the frame, everything up
// to the device calls).
//  - Legacy: a version-1 room of 32 x 32 legacy tiles seen through a 321 x 181
//    view into a 642 x 362 application surface presented at 1280 x 720, with
//    200 sprite instances (the game's own path).
//  - Layers: a version-2 room of four tilemap layers of 32 x 32 tiles filling
//    the screen (about 3,770 visible cells) and 1,000 sprite instances.
//  - The layer room's parts alone on the GL device: no layers, one or four
//    tilemap layers, the 1,000 sprites.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "headless_device.h"
#include "runner/core/game_options.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/room/room_draw.h"
#include "runner/run/entry.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

using benchdraw::Headless;

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Page 0: a 256 x 256 tile set of 8 x 8 tiles of 32 x 32; page 1: a 32 x 32 sprite frame.
void AddArt(qbw::GameData& g) {
    g.pageEntries.push_back({.srcW = 256, .srcH = 256, .tgtW = 256, .tgtH = 256, .width = 256, .height = 256});
    g.pageEntries.push_back({.srcW = 32, .srcH = 32, .tgtW = 32, .tgtH = 32, .width = 32, .height = 32});
    g.sprites.push_back({.name = "spr", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .xOrigin = 16,
                         .yOrigin = 16, .frames = {1}});
    const int o = g.AddObject("obj");
    g.objects[size_t(o)].sprite = 0;
}

qbw::GameData LegacyRoom() {
    qbw::GameData g;
    g.header.windowWidth = 642;
    g.header.windowHeight = 362;
    AddArt(g);
    g.backgrounds.push_back({.name = "bg_tiles", .page = 0});
    const int r = g.AddRoom("room_legacy", 1280, 720);
    qbw::Room& room = g.rooms[size_t(r)];
    room.viewsEnabled = true;
    room.views[0] = {.visible = true, .x = 100, .y = 60, .w = 321, .h = 181, .portW = 642, .portH = 362};
    for (int y = 0; y < 720; y += 32) {
        for (int x = 0; x < 1280; x += 32) {
            room.tiles.push_back({.x = x, .y = y, .background = 0, .left = (x / 32 % 8) * 32, .top = (y / 32 % 8) * 32,
                                  .width = 32, .height = 32, .depth = 1000});
        }
    }
    for (int i = 0; i < 200; ++i) g.AddInstance(r, 0, 100 + (i * 37) % 321, 60 + (i * 53) % 181);
    return g;
}

// `maps` tilemap layers and `sprites` instances.
qbw::GameData LayerRoomOf(int maps, int sprites) {
    qbw::GameData g;
    g.header.major = 2;
    g.header.windowWidth = 1280;
    g.header.windowHeight = 720;
    AddArt(g);
    qbw::Background tiles{.name = "ts", .page = 0, .tileSetVersion = 2, .tileWidth = 32, .tileHeight = 32, .columns = 8,
                          .framesPerTile = 1, .tileCount = 64};
    for (uint32_t t = 0; t < 64; ++t) tiles.tileFrames.push_back(t);
    g.backgrounds.push_back(tiles);
    const int r = g.AddRoom("room_layers", 1280, 720);
    qbw::Room& room = g.rooms[size_t(r)];
    room.format = 2;
    for (int l = 0; l < maps; ++l) {
        qbw::RoomLayer map{.name = "map" + std::to_string(l), .id = 10 + l, .kind = 4, .depth = 100 + 10 * l, .tileset = 0,
                           .width = 41, .height = 23};
        for (int c = 0; c < 41 * 23; ++c) map.cells.push_back(uint32_t(1 + (c + l) % 63));
        room.layers.push_back(map);
    }
    qbw::RoomLayer instances{.name = "inst", .id = 5, .kind = 2, .depth = 0};
    for (int i = 0; i < sprites; ++i) {
        g.AddInstance(r, 0, (i * 37) % 1280, (i * 53) % 720);
        instances.instanceIds.push_back(100001 + i);
    }
    room.layers.push_back(instances);
    return g;
}

qbw::GameData LayerRoom() { return LayerRoomOf(4, 1000); }

// The game loaded, its pages made on the device, and its first room entered.
struct Scene {
    explicit Scene(const qbw::GameData& g) {
        Runner_InstallHooks();
        g_Chain.chained = true;
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        loaded = DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error);
        if (!loaded) return;
        std::vector<uint32_t> px(256 * 256, 0xFFFFFFFFu);
        const int page = GR_Texture_CreateFromPixels(256, 256, px.data(), uint32_t(px.size() * 4));
        Background_Data(0)->m_pageEntry->texture = int16_t(page);
        Sprite_Data(0)->PageEntry(0)->texture = int16_t(page);
        GR_Matrix_SetWorldIdentity();  // as the device's start sets it
        g_Run.running = 1;
        StartFirstRoom();
    }
    // The room goes before the next scene's load replaces its objects.
    ~Scene() {
        qbw::UnloadGame();
        Runner_FreeGameData();
    }
    std::vector<uint8_t> bytes;
    bool loaded = false;
};

// Frames of the room on the GL device (gl true) or the recording device.
void DrawFrames(benchmark::State& state, bool gl, const qbw::GameData& game) {
    Headless h(!gl);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    Scene scene(game);
    if (!scene.loaded) {
        state.SkipWithError("the data file did not load");
        return;
    }
    GpuDevice* d = g_D3D.device.get();
    // What one frame hands the device (the recording device counts it).
    DrawRoom();
    GraphicsFlush();
    uint64_t triangles = 0, draws = 0;
    for (const GpuRecord& r : d->Records()) {
        if (r.op == GpuOp::DrawPrimitive) triangles += r.c, ++draws;
        if (r.op == GpuOp::DrawPrimitiveUP) triangles += r.b, ++draws;
    }
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        if (d->Recording()) d->ClearRecords();
        DrawRoom();
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
    }
    if (d->Recording()) {
        state.counters["triangles"] = double(triangles);
        state.counters["draws"] = double(draws);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["all_cpu_ms"] = (ProcessCpuMs() - cpu) / double(std::max<int64_t>(1, state.iterations()));
    GR_Surface_FreeAll();
}

// range(0): 1 on the GL device, 0 on the recording device.
template <qbw::GameData (*Make)()>
void BM_DrawRoom(benchmark::State& state) {
    DrawFrames(state, state.range(0) == 1, Make());
}
BENCHMARK_TEMPLATE(BM_DrawRoom, LegacyRoom)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_DrawRoom, LayerRoom)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the layer room's frame goes on the GL device: its parts alone (the
// clear and the application surface's composition in every one).
void BM_LayerRoomParts(benchmark::State& state) {
    DrawFrames(state, true, LayerRoomOf(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_LayerRoomParts)
    ->ArgNames({"maps", "sprites"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({0, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
