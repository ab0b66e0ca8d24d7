// Plants: the sway set-up of each kind (its random phase and depth drawn in
// that order), the step (phase, culling, riding a parent one step behind),
// the pose each type is drawn in (recorded calls), and the plant layer read
// back: its size, the shadow at (+4, +1) and the plants at (0, +1).
#include <cmath>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/surface_pixels.h"

namespace {

using game_test::BuiltinRecorder;
using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr double kCamX = 400, kCamY = 300;
constexpr double kWhite = 16777215;
constexpr double kTurn = 6.28318530717959;

class Plants : public game_test::SpriteDrawingRoom {
protected:
    void Begin() {
        room.Place("oRenderer", 0, 0);
        camera = room.Place("oCamera", 0, 0);
        room.Preset("plyrObject", qbl::noone);
        room.Start();
        room.Set(camera, "x", kCamX);
        room.Set(camera, "y", kCamY);
        room.Set(camera, "view_wview", 321);
        room.Set(camera, "view_hview", 181);
        renderer = int32_t(Call(camera, "instance_find", {double(GameRoom::ObjectIndex("oPlantRenderer")), 0}));
    }
    int32_t Make(const char* object, double x, double y) {
        return int32_t(Call(camera, "instance_create", {x, y, double(GameRoom::ObjectIndex(object))}));
    }
    void Step(int32_t plant) { room.Run(plant, qbl_Script_scPlantSwayStep); }
    // Inside a frame's scene, where the device clears.
    void DrawBegin() {
        const bool scene = GR_D3D_BeginScene();
        qbl_Object_oPlantRenderer_Draw_72(room.Instance(renderer), room.Instance(renderer));
        if (scene) GR_D3D_EndScene();
    }
    double Layer() { return room.Get(renderer, "sfPlants"); }
    int32_t camera = -1, renderer = -1;
};

// Each kind's type, rate and amount; every plant draws its phase, then its
// depth, from the generator, and starts with no parent.
TEST_F(Plants, EachKindSetsUpItsSwayWithARandomPhaseThenARandomDepth) {
    Begin();
    const struct {
        const char* object;
        double type, rate, amount;
    } kKinds[] = {
        {"oFlower1", 0, 0.0184799567858223, 8}, {"oFlower2", 0, 0.0184799567858223, 8},
        {"oFlower3", 0, 0.0184799567858223, 8}, {"oFlower4", 0, 0.0184799567858223, 8},
        {"oFlower5", 0, 0.0184799567858223, 8}, {"oFlower6", 0, 0.0184799567858223, 8},
        {"oFlower7", 0, 0.0184799567858223, 8}, {"oShrub1", 0, 0.0184799567858223, 8},
        {"oShrub2", 0, 0.0184799567858223, 8},  {"oGrass1", 0, 0.0184799567858223, 8},
        {"oShroom1", 1, 0.0739198271432892, 0.125}, {"oShroom2", 1, 0.0261799387799149, 0.125},
        {"oShroom3", 1, 0.0261799387799149, 0.125},
    };
    double seed = 40;
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.object);
        Call(camera, "random_set_seed", {++seed});
        const int32_t plant = Make(k.object, 100, 100);
        Call(camera, "random_set_seed", {seed});
        const double phase = Call(camera, "random", {kTurn});
        const double depth = Call(camera, "choose", {-1, 1});
        EXPECT_EQ(room.Get(plant, "plantSwayCurrent"), phase);
        EXPECT_EQ(room.Get(plant, "depth"), depth);
        EXPECT_EQ(room.Get(plant, "type"), k.type);
        EXPECT_EQ(room.Get(plant, "plantSwayRate"), k.rate);
        EXPECT_EQ(room.Get(plant, "plantSwayAmount"), k.amount);
        EXPECT_EQ(room.Get(plant, "parent"), qbl::noone);
        EXPECT_EQ(room.Get(plant, "parentX"), -1);
        EXPECT_EQ(room.Get(plant, "parentY"), -1);
    }
}

// The phase grows by the rate every step and is never wrapped; after 340
// steps a default plant is back at its angle.
TEST_F(Plants, ThePhaseGrowsByTheRateEachStepAndADefaultPlantRepeatsEvery340Steps) {
    Begin();
    const int32_t flower = Make("oFlower3", kCamX, kCamY);
    const double start = room.Get(flower, "plantSwayCurrent");
    Step(flower);
    EXPECT_NEAR(room.Get(flower, "plantSwayCurrent"), start + 0.0184799567858223, 1e-12);
    for (int n = 1; n < 340; ++n) Step(flower);
    const double phase = room.Get(flower, "plantSwayCurrent");
    EXPECT_GT(phase, kTurn) << "not wrapped";
    EXPECT_NEAR(8 * std::sin(phase), 8 * std::sin(start), 1e-9);
}

// Visible while less than (321 + 64) / 2 = 192.5 across and (181 + 64) / 2
// = 122.5 down from the camera, either way.
TEST_F(Plants, APlantIsVisibleOnlyNearTheView) {
    Begin();
    const int32_t grass = Make("oGrass1", 0, 0);
    const struct {
        double dx, dy;
        bool visible;
    } kRows[] = {{192, 0, true},  {192.5, 0, false}, {-192, 0, true}, {-192.5, 0, false}, {0, 122, true},
                 {0, 122.5, false}, {0, -122, true},  {0, -122.5, false}, {192, 122, true}};
    for (const auto& r : kRows) {
        room.Set(grass, "x", kCamX + r.dx);
        room.Set(grass, "y", kCamY + r.dy);
        Step(grass);
        EXPECT_EQ(room.Get(grass, "visible"), r.visible ? 1 : 0) << r.dx << ", " << r.dy;
    }
}

// The first step with a parent only records where it is; after that the
// plant moves by what the parent moved. A parent that is gone leaves the
// plant where it is; back again, its whole move is made up at once.
TEST_F(Plants, APlantRidesItsParentFromTheStepAfterItFirstSeesIt) {
    Begin();
    const int32_t shrub = Make("oShrub1", 200, 200);
    const int32_t block = Make("oAligner", 50, 60);
    room.Set(shrub, "parent", block);
    Step(shrub);
    EXPECT_EQ(room.Get(shrub, "x"), 200);
    EXPECT_EQ(room.Get(shrub, "parentX"), 50);
    EXPECT_EQ(room.Get(shrub, "parentY"), 60);
    room.Set(block, "x", 53);
    room.Set(block, "y", 58);
    Step(shrub);
    EXPECT_EQ(room.Get(shrub, "x"), 203);
    EXPECT_EQ(room.Get(shrub, "y"), 198);

    Call(camera, "instance_deactivate_object", {double(block)});
    room.Set(block, "x", 63);
    room.Set(block, "y", 48);
    Step(shrub);
    EXPECT_EQ(room.Get(shrub, "x"), 203) << "the parent is gone";
    Call(camera, "instance_activate_object", {double(block)});
    Step(shrub);
    EXPECT_EQ(room.Get(shrub, "x"), 213);
    EXPECT_EQ(room.Get(shrub, "y"), 188);
}

// In play, a parent that moves after the steps (by its speed) is followed a
// step late: after n frames the parent has moved n times, the plant n - 1.
TEST_F(Plants, InPlayAPlantFollowsItsParentOneStepLate) {
    Begin();
    const int32_t flower = Make("oFlower1", 200, 200);
    const int32_t block = Make("oAligner", 50, 60);
    room.Set(flower, "parent", block);
    room.Set(block, "hspeed", 3);
    room.Set(block, "vspeed", -2);
    for (int n = 1; n <= 4; ++n) {
        room.Frames(1);
        EXPECT_EQ(room.Get(block, "x"), 50 + 3 * n);
        EXPECT_EQ(room.Get(flower, "x"), 200 + 3 * (n - 1)) << "frame " << n;
        EXPECT_EQ(room.Get(flower, "y"), 200 - 2 * (n - 1)) << "frame " << n;
    }
}

// The layer holds each visible plant at its floored place in the view, in
// its pose: type 0 rocks by 8 sin(phase) degrees about its placed angle,
// type 1 squashes by 0.125 sin(phase) and tilts by 4 sin(phase / 5); placed
// scales are ignored; another type and a hidden plant are not drawn.
TEST_F(Plants, EachVisiblePlantIsDrawnInItsPoseAtItsFlooredPlaceInTheView) {
    Begin();
    room.Set(camera, "view_xview", 10.5);
    room.Set(camera, "view_yview", 20.25);
    const int32_t flower = Make("oFlower2", 100, 80);
    const int32_t hanging = Make("oShrub2", 130.7, 40.2);
    const int32_t shroom = Make("oShroom1", 160, 90);
    const int32_t odd = Make("oFlower4", 170, 90);
    const int32_t hidden = Make("oFlower5", 180, 90);
    room.Set(flower, "plantSwayCurrent", 1.2);
    room.Set(flower, "image_xscale", -1);
    room.Set(hanging, "plantSwayCurrent", 4);
    room.Set(hanging, "image_angle", 180);
    room.Set(hanging, "image_yscale", -1);
    room.Set(shroom, "plantSwayCurrent", 2.5);
    room.Set(odd, "type", 2);
    room.Set(hidden, "visible", 0);
    BuiltinRecorder draws{"draw_sprite_ext"};
    DrawBegin();
    const auto sprite = [](const char* s) { return double(GameRoom::SpriteIndex(s)); };
    const std::vector<std::vector<double>> want = {
        {sprite("sFlower2"), 0, 89, 59, 1, 1, 8 * std::sin(1.2), kWhite, 1},
        {sprite("sShrub2"), 0, 120, 19, 1, 1, 180 + 8 * std::sin(4.0), kWhite, 1},
        {sprite("sShroom1"), 0, 149, 69, 1 + 0.125 * std::sin(2.5), 1 - 0.125 * std::sin(2.5), 4 * std::sin(0.5), kWhite, 1},
    };
    // One call a drawn plant, in the runner's instance order.
    ASSERT_EQ(draws.Calls().size(), want.size());
    for (const std::vector<double>& w : want) {
        size_t found = 0;
        for (const auto& call : draws.Calls()) {
            if (call.args.size() != w.size() || call.args[0] != w[0]) continue;
            ++found;
            for (size_t a = 0; a < w.size(); ++a) EXPECT_NEAR(call.args[a], w[a], 1e-12) << "sprite " << w[0] << ", " << a;
        }
        EXPECT_EQ(found, 1u) << "sprite " << w[0];
    }
}

// The layer is view 0's size (321 x 181) when made and when made again after
// it is lost, so a plant at the view's last column and row shows there.
TEST_F(Plants, TheLayerIsTheViewsSizeWhenMadeAndWhenMadeAgain) {
    Begin();
    room.Set(camera, "view_xview", 0);
    room.Set(camera, "view_yview", 0);
    // Its frame covers x 312 to 327, y 175 to 190; the flower's heart, texel (8, 5), lands on (320, 180).
    const int32_t flower = Make("oFlower1", 320, 191);
    room.Set(flower, "plantSwayCurrent", 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made by Create" : "made again");
        if (round == 1) Call(camera, "surface_free", {Layer()});
        DrawBegin();
        EXPECT_EQ(Call(camera, "surface_get_width", {Layer()}), 321);
        EXPECT_EQ(Call(camera, "surface_get_height", {Layer()}), 181);
        const SurfacePixels layer(Layer());
        EXPECT_EQ(layer.Alpha(320, 180), 255);
        EXPECT_TRUE(layer.Clear(311, 174));  // left of and above its frame
    }
}

// A plant at rest (phase 0) at (60, 80) with the view at (10, 20): in the
// layer at (50, 60), its 16 x 16 frame about (8, 16) covers layer x 42 to
// 57, y 44 to 59. The layer goes down at (10, 21), so the plant covers room
// x 52 to 67, y 65 to 80 in its own colours where its frame is opaque, and
// its shadow, at (14, 21), shows dark where the frame four to the left is
// opaque and the plant's own texel is clear. The rest stays as it was.
TEST_F(Plants, TheLayerIsDrawnAsAShadowFourRightAndOneDownThenThePlantsOneDown) {
    Begin();
    room.Set(camera, "view_xview", 10);
    room.Set(camera, "view_yview", 20);
    const int32_t flower = Make("oFlower6", 60, 80);
    room.Set(flower, "plantSwayCurrent", 0);
    DrawBegin();
    const SurfacePixels frame = SpriteArt(camera, "sFlower6", 16, 16, 8, 16);
    const SurfacePixels seen = Drawn(camera, 200, 200, [&] {
        qbl_Object_oPlantRenderer_Draw_0(room.Instance(renderer), room.Instance(renderer));
    });
    int wrong = 0, plant = 0, shadow = 0;
    for (int y = 60; y <= 85; ++y) {
        for (int x = 45; x <= 76; ++x) {
            const bool in = y >= 65 && y <= 80;
            const uint32_t own = in && x >= 52 && x <= 67 ? frame.At(x - 52, y - 65) : 0;
            const bool shade = in && x >= 56 && x <= 71 && frame.Alpha(x - 56, y - 65) == 255;
            if (own >> 24) {
                ++plant;
                wrong += seen.At(x, y) != own;
            } else if (shade) {
                ++shadow;
                wrong += !seen.Dark(x, y);
            } else {
                wrong += !seen.Clear(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(plant, 20);
    EXPECT_GT(shadow, 10);
}

// With no plant to show the layer is cleared once and then left alone, and
// nothing is laid over the room; a plant that shows again is painted again.
TEST_F(Plants, WithNoVisiblePlantTheLayerIsClearedOnceAndNotLaidOverTheRoom) {
    Begin();
    room.Set(camera, "view_xview", 0);
    room.Set(camera, "view_yview", 0);
    const int32_t shrub = Make("oShrub1", 100, 100);  // its frame covers x 92 to 107, y 68 to 99
    room.Set(shrub, "plantSwayCurrent", 0);
    const auto frame = [&](int* layerDraws, int* roomDraws) {
        BuiltinRecorder calls{"draw_clear_alpha", "draw_surface"};
        DrawBegin();
        qbl_Object_oPlantRenderer_Draw_0(room.Instance(renderer), room.Instance(renderer));
        *layerDraws = *roomDraws = 0;
        for (const auto& c : calls.Calls()) ++*(c.name == "draw_clear_alpha" ? layerDraws : roomDraws);
    };
    int cleared = 0, laid = 0;
    DrawBegin();
    EXPECT_EQ(SurfacePixels(Layer()).Alpha(100, 90), 255) << "painted";
    room.Set(shrub, "visible", 0);
    DrawBegin();
    EXPECT_TRUE(SurfacePixels(Layer()).Clear(100, 90)) << "cleared when the last plant hides";
    frame(&cleared, &laid);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(laid, 0);
    room.Set(shrub, "visible", 1);
    frame(&cleared, &laid);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(laid, 2) << "shadow and plants";
}

}  // namespace
