// The brick background: the patch painted brick by brick from the random
// generator in the room design's bricks, its nine copies on the grid cells
// under view 0 (read back through a projection that puts the view on a
// view-sized target), the repainting of a lost patch, and the surfaces a
// play room's end frees.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/surface_pixels.h"
#include "support/test_support.h"

namespace {

using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr int kPatchWidth = 320, kPatchHeight = 192;

class Background : public game_test::SpriteDrawingRoom {
protected:
    void Begin() {
        room.Place("oRenderer", 0, 0);
        holder = room.Place("oAligner", 0, 0);
        room.Start();
    }
    // A background made with the generator seeded, as the controller makes one.
    int32_t Make(double design, double seed) {
        room.SetGlobal("roomDesign", design);
        Call(holder, "random_set_seed", {seed});
        return static_cast<int32_t>(Call(holder, "instance_create", {0, 0, double(GameRoom::ObjectIndex("oBG"))}));
    }
    void Draw(int32_t bg) { qbl_Object_oBG_Draw_0(room.Instance(bg), room.Instance(bg)); }
    // Every frame of the brick sprite side by side, 16 pixels apart.
    SurfacePixels Frames(const char* sprite, int frames) {
        return Drawn(holder, 16 * frames, 16, [&] {
            for (int f = 0; f < frames; ++f) Call(holder, "draw_sprite", {double(GameRoom::SpriteIndex(sprite)), double(f), 16.0 * f, 0});
        });
    }
    // The frame whose picture the 16 x 16 cell at (left, top) of the patch is, -1 for none.
    static int FrameOf(const SurfacePixels& patch, int left, int top, const SurfacePixels& frames) {
        for (int f = 0; f < frames.width / 16; ++f) {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y) {
                for (int x = 0; x < 16 && same; ++x) same = patch.At(left + x, top + y) == frames.At(16 * f + x, y);
            }
            if (same) return f;
        }
        return -1;
    }
    int32_t holder = -1;
};

// Bricks 16 x 16 in 12 rows of 20, row by row, each frame one irandom(15)
// taken modulo the sprite's frames: the patch equals the bricks drawn from
// those frames, and each brick's cell is the picture of its frame and of no
// other (15 in a 15-frame sprite shows frame 0).
TEST_F(Background, ThePatchIsTwelveRowsOfTwentyRandomBricksRowByRowInTheDesignsBricks) {
    Begin();
    const struct {
        double design;
        const char* sprite;
        int frames;
    } kDesigns[] = {{0, "sBGBrick_Sewer", 15}, {1, "sBGBrick_Grass", 15}, {2, "sBGBrick_Library", 16}, {3, "sBGBrick_Library", 16}};
    for (const auto& d : kDesigns) {
        SCOPED_TRACE(d.sprite + std::string(" for design ") + std::to_string(int(d.design)));
        const double seed = 1234 + d.design;
        const int32_t bg = Make(d.design, seed);
        EXPECT_EQ(room.Get(bg, "spr"), GameRoom::SpriteIndex(d.sprite));
        Call(holder, "random_set_seed", {seed});
        std::vector<int> frames;
        for (int n = 0; n < 240; ++n) frames.push_back(int(Call(holder, "irandom", {15})));
        ASSERT_NE(std::count(frames.begin(), frames.end(), 15), 0) << "the seed draws a 15";

        const SurfacePixels want = Drawn(holder, kPatchWidth, kPatchHeight, [&] {
            for (int n = 0; n < 240; ++n) {
                Call(holder, "draw_sprite", {double(GameRoom::SpriteIndex(d.sprite)), double(frames[n] % d.frames),
                                             16.0 * (n % 20), 16.0 * (n / 20)});
            }
        });
        const SurfacePixels patch(room.Get(bg, "surfBG"));
        ASSERT_EQ(patch.width, kPatchWidth);
        ASSERT_EQ(patch.height, kPatchHeight);
        int wrong = 0;
        for (size_t i = 0; i < want.argb.size(); ++i) wrong += patch.argb[i] != want.argb[i];
        EXPECT_EQ(wrong, 0) << "pixels unlike the bricks the rules give";
        const SurfacePixels pictures = Frames(d.sprite, d.frames);
        std::string unlike;
        for (int n = 0; n < 240; ++n) {
            if (FrameOf(patch, 16 * (n % 20), 16 * (n / 20), pictures) != frames[n] % d.frames) unlike += std::to_string(n) + " ";
        }
        EXPECT_EQ(unlike, "") << "bricks that are not the picture of their frame";
    }
}

// The nine cells: 320 x floor(view x / 320 + ix) across, 192 x floor(view y /
// 192 + iy) down, ix outer and iy inner; a view left of or above the origin
// starts a cell further out, so nothing of it is left bare.
TEST_F(Background, NineCopiesLieOnTheGridCellsThatHoldTheView) {
    Begin();
    const int32_t bg = Make(0, 7);
    const struct {
        double viewX, viewY;
        std::vector<double> xs, ys;
    } kRows[] = {
        {0, 0, {0, 320, 640}, {0, 192, 384}},
        {330, 200, {320, 640, 960}, {192, 384, 576}},
        {-10, 0, {-320, 0, 320}, {0, 192, 384}},
        {319.5, 191.5, {0, 320, 640}, {0, 192, 384}},
        {-330, -200, {-640, -320, 0}, {-384, -192, 0}},
        {-320, -192, {-320, 0, 320}, {-192, 0, 192}},
    };
    const double surfBG = room.Get(bg, "surfBG");
    for (const auto& r : kRows) {
        SCOPED_TRACE(std::to_string(r.viewX) + ", " + std::to_string(r.viewY));
        room.Set(bg, "view_xview", r.viewX);
        room.Set(bg, "view_yview", r.viewY);
        game_test::BuiltinRecorder draws{"draw_surface"};
        Draw(bg);
        ASSERT_EQ(draws.Calls().size(), 9u);
        for (int ix = 0; ix < 3; ++ix) {
            for (int iy = 0; iy < 3; ++iy) {
                const std::vector<double> want = {surfBG, r.xs[ix], r.ys[iy]};
                EXPECT_EQ(draws.Calls()[size_t(3 * ix + iy)].args, want) << ix << ", " << iy;
            }
        }
    }
}

// Read back through view 0's window: every pixel of a 321 x 181 view shows
// the patch's pixel at its room position modulo 320 and 192, also left of
// and above the room's origin.
TEST_F(Background, EveryPixelOfTheViewShowsThePatchRepeating) {
    Begin();
    const int32_t bg = Make(2, 11);
    const SurfacePixels patch(room.Get(bg, "surfBG"));
    const struct {
        int x, y;
    } kViews[] = {{0, 0}, {330, 200}, {-10, 0}, {-330, -200}, {1000, 4000}};
    for (const auto& view : kViews) {
        SCOPED_TRACE(std::to_string(view.x) + ", " + std::to_string(view.y));
        room.Set(bg, "view_xview", view.x);
        room.Set(bg, "view_yview", view.y);
        const SurfacePixels seen = Drawn(holder, 321, 181, [&] {
            Call(holder, "d3d_set_projection_ortho", {double(view.x), double(view.y), 321, 181, 0});
            Draw(bg);
        });
        int wrong = 0;
        for (int y = 0; y < 181; ++y) {
            for (int x = 0; x < 321; ++x) {
                const int px = ((view.x + x) % kPatchWidth + kPatchWidth) % kPatchWidth;
                const int py = ((view.y + y) % kPatchHeight + kPatchHeight) % kPatchHeight;
                wrong += seen.At(x, y) != patch.At(px, py);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A lost patch (a device reset frees every surface) is painted again, with
// the next bricks of the generator, in the next Draw; a kept one is not.
TEST_F(Background, ALostPatchIsPaintedAgainInTheNextDraw) {
    Begin();
    const int32_t bg = Make(1, 5);
    const double first = room.Get(bg, "surfBG");
    const double target = Call(holder, "surface_create", {960, 576});
    Call(holder, "surface_set_target", {target});
    Draw(bg);
    Call(holder, "surface_reset_target");
    EXPECT_EQ(room.Get(bg, "surfBG"), first) << "kept while it exists";

    Call(holder, "surface_free", {first});
    Call(holder, "random_set_seed", {99});
    Call(holder, "surface_set_target", {target});
    Draw(bg);
    Call(holder, "surface_reset_target");
    const double again = room.Get(bg, "surfBG");
    ASSERT_NE(again, first);
    ASSERT_EQ(Call(holder, "surface_exists", {again}), 1);
    Call(holder, "random_set_seed", {99});
    const int firstFrame = int(Call(holder, "irandom", {15})) % 15;
    const SurfacePixels patch(again), seen(target);
    EXPECT_EQ(FrameOf(patch, 0, 0, Frames("sBGBrick_Grass", 15)), firstFrame) << "the first brick";
    EXPECT_EQ(seen.At(5, 9), patch.At(5, 9)) << "drawn the same frame";
}

// A play room: the controller makes the background in its first begin step
// and the camera the plant renderer; the room's end frees both surfaces, so
// entering rooms leaves none behind.
class SceneryInPlay : public ::testing::Test {
protected:
    void TearDown() override { game_test::ReleaseWindow(); }
    qbtest::TempDir save;
};

TEST_F(SceneryInPlay, TheRoomsEndFreesTheBackgroundAndPlantSurfaces) {
    game_test::GameFolders folders(save.path(), save.path());
    game_test::PlayRoom p;
    GameRoom& room = p.room;
    game_test::PresetDisplayGlobals(room);
    room.AddRoom("rmNext");
    room.BeforeFirstRoom([&folders] {
        folders.Install();
        qbl::SetGlobalText(qbl::v::saveName, "save.sav");
        qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
        ASSERT_TRUE(Runner_CreateWindow());
    });
    room.Start();
    room.Frames(2);
    ASSERT_EQ(p.Count("oBG"), 1);
    ASSERT_EQ(p.Count("oShadows"), 1);
    const double patch = room.Get(int32_t(p.First("oBG")), "surfBG");
    const double plants = room.Get(int32_t(p.First("oPlantRenderer")), "sfPlants");
    const auto exists = [&](double s) { return game_test::CallByName(room, p.controller, "surface_exists", {s}) > 0.5; };
    ASSERT_TRUE(exists(patch));
    ASSERT_TRUE(exists(plants));
    game_test::CallByName(room, p.controller, "room_goto_next", {});
    room.Frames(1);
    EXPECT_FALSE(GR_Surface_Exists(int(patch)));
    EXPECT_FALSE(GR_Surface_Exists(int(plants)));
}

}  // namespace
