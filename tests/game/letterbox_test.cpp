// The letterbox: its set-up, the easing of the bar height towards its
// target, and the bars drawn onto the GUI surface (twice the height) and,
// for the ending, relative to view 0 onto the current target (the rounded
// height), read back pixel by pixel.
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "runner/graphics/graphics_services.h"
#include "support/test_support.h"

namespace {

using game_test::kDark;
using game_test::kRed;
using game_test::kWhite;

TEST(Letterbox, SetUpGivesNoBarsAndAFactorOf20) {
    game_test::GameRoom room;
    const int32_t holder = room.Place("oAligner", 0, 0);
    room.Start();
    room.Set(holder, "letterboxDist", 50);
    room.Set(holder, "letterboxTarget", 50);
    room.Run(holder, qbl_Script_scLetterboxSetup);
    EXPECT_EQ(room.Get(holder, "letterboxDist"), 0);
    EXPECT_EQ(room.Get(holder, "letterboxTarget"), 0);
    EXPECT_EQ(room.Get(holder, "letterboxFactor"), 20);
}

// After n steps the gap to the target is 0.95^n of the first gap. From 640
// towards 36 the GUI bars meet while the height is at least 90.25, which holds
// for 46 steps and not for the 47th; from 0 towards 36 the height passes 35
// at the 70th step and never reaches 36.
TEST(Letterbox, TheHeightEasesAGeometricTwentiethOfTheGapAStep) {
    game_test::GameRoom room;
    const int32_t holder = room.Place("oAligner", 0, 0);
    room.Start();
    const struct {
        double from, target;
        int steps;
        double expected;
    } kRows[] = {
        {640, 36, 1, 609.8},           {640, 36, 46, 93.0588194592}, {640, 36, 47, 90.2058784862},
        {0, 36, 1, 1.8},               {0, 36, 69, 34.9547233098},   {0, 36, 70, 35.0069871443},
        {36, 0, 1, 34.2},              {72, 36, 20, 36 + 36 * 0.358485922409},
    };
    for (const auto& r : kRows) {
        room.Run(holder, qbl_Script_scLetterboxSetup);
        room.Set(holder, "letterboxDist", r.from);
        room.Set(holder, "letterboxTarget", r.target);
        for (int i = 0; i < r.steps; ++i) room.Run(holder, qbl_Script_scLetterboxStep);
        EXPECT_NEAR(room.Get(holder, "letterboxDist"), r.expected, 1e-9) << r.from << " to " << r.target << ", " << r.steps;
    }
    // Meeting while 2 x dist >= 361 - 2 x dist.
    room.Set(holder, "letterboxDist", 640);
    for (int i = 0; i < 46; ++i) room.Run(holder, qbl_Script_scLetterboxStep);
    EXPECT_GE(room.Get(holder, "letterboxDist"), 90.25);
    room.Run(holder, qbl_Script_scLetterboxStep);
    EXPECT_LT(room.Get(holder, "letterboxDist"), 90.25);
    // No snapping: 200 steps later it is still below its target.
    room.Set(holder, "letterboxDist", 0);
    for (int i = 0; i < 200; ++i) room.Run(holder, qbl_Script_scLetterboxStep);
    EXPECT_LT(room.Get(holder, "letterboxDist"), 36.0);
}

class LetterboxDraw : public game_test::DrawingRoom {
protected:
    void Begin() {
        holder = room.Place("oAligner", 0, 0);
        room.Start();
        room.Run(holder, qbl_Script_scLetterboxSetup);
    }
    bool Dark(double surface, int x, int y) { return Alpha(holder, surface, x, y) == 255 && Colour(holder, surface, x, y) == kDark; }
    bool Untouched(double surface, int x, int y) { return Alpha(holder, surface, x, y) == 0; }
    int32_t holder = -1;
};

// A filled rectangle spans its lower corner plus one, so the top bar (from
// -1 to 2d) lights the rows whose centres lie above 2d + 1 and the bottom
// bar (from 361 - 2d to 361) the rows whose centres lie at or below 361 - 2d.
TEST_F(LetterboxDraw, TheGuiBarsAreTwiceTheHeightOnTheGuiSurface) {
    Begin();
    const double gui = Call(holder, "surface_create", {640, 360});
    room.SetGlobal("surfGUI", gui);
    const struct {
        const char* what;
        double dist;
        int lastTop;      // the top bar's last row; -1 for no bar
        int firstBottom;  // the bottom bar's first row; 360 for none
    } kRows[] = {
        {"at 0.1 nothing", 0.1, -1, 360},
        {"just above 0.1, a sliver at the top only", 0.15, 0, 360},
        {"10", 10, 20, 341},
        {"after 46 steps from 640: covered", 93.0588194592, 186, 175},
        {"after 47: a 0.2-pixel gap lights no pixel centre", 90.2058784862, 180, 181},
        {"after 48: rows 176 to 185 open", 87.4955845619, 175, 186},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        Clear(holder, gui, 0, 0);
        room.Set(holder, "letterboxDist", r.dist);
        Call(holder, "draw_set_colour", {kRed});
        const int depth = GR_Target_Depth();
        room.Run(holder, qbl_Script_scLetterboxDraw);
        EXPECT_EQ(GR_Target_Depth(), depth) << "the target is restored";
        EXPECT_EQ(Call(holder, "draw_get_colour"), r.lastTop < 0 ? kRed : kWhite);
        std::string wrong;
        for (int y = 0; y < 360; ++y) {
            const bool bar = y <= r.lastTop || y >= r.firstBottom;
            if (bar ? !Dark(gui, 320, y) : !Untouched(gui, 320, y)) wrong += std::to_string(y) + " ";
        }
        EXPECT_EQ(wrong, "") << "rows wrong down the middle column";
        if (r.lastTop >= 0) {
            EXPECT_TRUE(Dark(gui, 0, 0));
            EXPECT_TRUE(Dark(gui, 639, 0));
        }
        if (r.firstBottom < 360) {
            EXPECT_TRUE(Dark(gui, 0, 359));
            EXPECT_TRUE(Dark(gui, 639, 359));
        }
    }
}

// The ending's bars: round(dist) tall (a half to the even neighbour), over a
// 640 x 360 area at view 0's position, on the current target.
TEST_F(LetterboxDraw, TheEndingsBarsAreTheRoundedHeightAtViewZero) {
    Begin();
    const double target = Call(holder, "surface_create", {800, 500});
    const struct {
        const char* what;
        double viewX, viewY, dist;
        std::vector<std::pair<int, int>> dark, clear;
    } kRows[] = {
        {"72 at the origin", 0, 0, 72, {{0, 0}, {641, 72}, {0, 288}, {641, 359}}, {{320, 73}, {320, 287}, {642, 0}}},
        {"36.5 rounds to 36", 0, 0, 36.5, {{320, 36}, {320, 324}}, {{320, 37}, {320, 323}}},
        {"35.5 rounds to 36", 0, 0, 35.5, {{320, 36}, {320, 324}}, {{320, 37}, {320, 323}}},
        {"0.1 draws nothing", 0, 0, 0.1, {}, {{0, 0}, {320, 0}, {320, 359}}},
        {"10 with the view at (100, 50)", 100, 50, 10,
         {{99, 49}, {741, 60}, {100, 400}, {741, 411}},
         {{98, 49}, {742, 60}, {100, 48}, {100, 61}, {100, 399}, {100, 412}}},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        Clear(holder, target, 0, 0);
        room.Set(holder, "view_xview", r.viewX);
        room.Set(holder, "view_yview", r.viewY);
        room.Set(holder, "letterboxDist", r.dist);
        Call(holder, "draw_set_colour", {kRed});
        Call(holder, "surface_set_target", {target});
        room.Run(holder, qbl_Script_scLetterboxDrawEND);
        Call(holder, "surface_reset_target");
        EXPECT_EQ(Call(holder, "draw_get_colour"), r.dark.empty() ? kRed : kWhite);
        for (const auto& [x, y] : r.dark) EXPECT_TRUE(Dark(target, x, y)) << x << ", " << y;
        for (const auto& [x, y] : r.clear) EXPECT_TRUE(Untouched(target, x, y)) << x << ", " << y;
    }
}

}  // namespace

namespace {

// A play room on a window: the controller's Draw puts its bars onto surfGUI
// during the frame's draw events, after the renderer's Pre-draw cleared it,
// so they are there when the frame ends, and gone a frame after they are.
class LetterboxInPlay : public ::testing::Test {
protected:
    void TearDown() override { game_test::ReleaseWindow(); }
    qbtest::TempDir save;
};

TEST_F(LetterboxInPlay, TheControllersBarsAreOnTheGuiSurfaceAtTheEndOfTheFrame) {
    game_test::GameFolders folders(save.path(), save.path());
    game_test::PlayRoom p;
    game_test::GameRoom& room = p.room;
    game_test::PresetDisplayGlobals(room);
    room.BeforeFirstRoom([&folders] {
        folders.Install();
        qbl::SetGlobalText(qbl::v::saveName, "save.sav");
        qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
        ASSERT_TRUE(Runner_CreateWindow());
    });
    room.Start();
    room.Frames(2);
    room.Set(p.controller, "letterboxDist", 10);
    room.Set(p.controller, "letterboxTarget", 10);
    room.Frames(1);
    const double gui = room.Global("surfGUI");
    const auto pixel = [&](int x, int y) {
        return int64_t(game_test::CallByName(room, p.controller, "surface_getpixel_ext", {gui, double(x), double(y)}));
    };
    const int64_t dark = 0xFF000000 | int64_t(kDark);
    EXPECT_EQ(pixel(320, 20), dark);
    EXPECT_EQ(pixel(320, 21) >> 24, 0);
    EXPECT_EQ(pixel(320, 341), dark);
    EXPECT_EQ(pixel(320, 340) >> 24, 0);
    room.Set(p.controller, "letterboxDist", 0);
    room.Set(p.controller, "letterboxTarget", 0);
    room.Frames(1);
    EXPECT_EQ(room.Global("surfGUI"), gui);
    EXPECT_EQ(pixel(320, 20) >> 24, 0);
    EXPECT_EQ(pixel(320, 341) >> 24, 0);
}

}  // namespace
