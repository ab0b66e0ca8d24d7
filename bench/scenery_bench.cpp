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

#include <vector>

#include "bench/main_shaft.h"
#include "game/entries.h"

namespace {

using namespace mainshaft;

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
    const auto frame = [&] { return shaft.TimedFrame(); };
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
