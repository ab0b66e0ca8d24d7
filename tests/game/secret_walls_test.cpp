// Secret walls: the reveal radii the controller eases (toward 48 for the
// player and the steered block by 7.5 % a step, toward 24 for orbs and
// holding repeaters by 10 %), each wall's surface redrawn in its pre-draw
// with its shadow and with a circle cut for every unit, orb, repeater and
// door figure, the pixels of a drawn frame, and the surfaces freed at room end.
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/drawing_room.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "game/saved_play_room.h"
#include "game/surface_pixels.h"
#include "runner/graphics/surface.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;

constexpr double kWhite = 16777215;

using WallRoom = game_test::SavedPlayRoom;

// The player's probe, 6 pixels about (x, y - 12), meets the wall over its
// head (96..127 x 96..127): its radius grows as 48 (1 - 0.925^n), past 47
// after 50 steps; taken away from every wall it shrinks by 0.925 a step,
// from a full 48 to about 4.6 after 30.
TEST(SecretWalls, ThePlayersRadiusGrowsPast47In50StepsAndShrinksToAbout4Point6In30) {
    WallRoom w([](GameRoom& room) { room.Place("oSecretWallSewer", 96, 96); });
    GameRoom& room = w.p.room;
    double radius = 0;
    for (int step = 1; step <= 50; ++step) {
        room.Frames(1);
        radius = 48 * (1 - std::pow(0.925, step));
        ASSERT_NEAR(room.Get(w.Player(), "secretRadius"), radius, 1e-9) << step;
        ASSERT_EQ(room.Get(w.Player(), "secretRadiusTarget"), 48) << step;
    }
    EXPECT_GT(radius, 47);
    // From a full 48, away from every wall.
    room.Set(w.Player(), "secretRadius", 48);
    room.Set(w.Player(), "x", 500);
    for (int step = 1; step <= 30; ++step) {
        room.Frames(1);
        ASSERT_EQ(room.Get(w.Player(), "secretRadiusTarget"), 0) << step;
    }
    EXPECT_NEAR(room.Get(w.Player(), "secretRadius"), 48 * std::pow(0.925, 30), 1e-9);
    EXPECT_NEAR(room.Get(w.Player(), "secretRadius"), 4.6, 0.05);
}

// The controller's step on its own, once, with the wall at 96..127 x
// 96..127: a unit reveals only while steered, probing at its origin; the
// player probes 12 pixels above its feet, so at y 108 it reaches the wall
// where a block would not; orbs and holding repeaters aim at 24 and ease
// by a tenth.
TEST(SecretWalls, TheControllersStepEasesEachRadiusTowardItsTarget) {
    struct Case {
        const char* what;
        const char* object;
        int x, y;
        bool steered;
        double holding;  // a repeater's rptrIsHolding
        double target, radius;
    } cases[] = {
        {"a block touching, not steered", "oControlBlock", 112, 112, false, 0, 0, 0},
        {"a block touching, steered", "oControlBlock", 112, 112, true, 0, 48, 3.6},
        {"a block below it, steered", "oControlBlock", 112, 140, true, 0, 0, 0},
        {"the player 12 above its feet", "oPlayer", 112, 138, true, 0, 48, 3.6},
        {"the player out of reach", "oPlayer", 112, 160, true, 0, 0, 0},
        {"an orb", "oOrb", 112, 130, false, 0, 24, 2.4},
        {"an orb out of reach", "oOrb", 112, 140, false, 0, 0, 0},
        {"a holding repeater", "oRepeater", 112, 130, false, 1, 24, 2.4},
        {"a repeater not holding", "oRepeater", 112, 130, false, 0, 0, 0},
        {"a repeater holding 0.9 (not a whole number above 0)", "oRepeater", 112, 130, false, 0.9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRoom room;
        for (const char* zero : {"debugMode", "inputMethod", "didDoor", "hasRedKey", "hasBlueKey", "hasGreenKey"}) {
            room.Preset(zero, 0);
        }
        room.Place("oSecretWallSewer", 96, 96);
        const int32_t unit = room.Place(c.object, c.x, c.y);
        room.Start();
        room.SetGlobal("inControl", c.steered ? unit : qbl::noone);
        room.Set(unit, "rptrIsHolding", c.holding);
        room.Set(unit, "secretRadius", 0);
        room.Run(unit, qbl_Script_scSecretWallControllerStep);
        EXPECT_EQ(room.Get(unit, "secretRadiusTarget"), c.target);
        EXPECT_NEAR(room.Get(unit, "secretRadius"), c.radius, 1e-12);
    }
}

// The pre-draw's calls (a recorder in place of the drawing builtins): the
// surface cleared, the shadow under shShadows 4 pixels right of the picture,
// both at the wall's scales, then in blending state the circles subtracted,
// centred at each thing's position less the wall's plus 8: the player 20
// pixels up, other units, orbs and repeaters at their origin with their
// radius, the door figures 20 pixels up with 48. A lost surface is made
// again at the wall's drawn size plus 16 and drawn on at once; the black
// cover draws no shadow.
TEST(SecretWalls, ThePreDrawCutsACircleForEveryUnitOrbRepeaterAndDoorFigure) {
    struct Case {
        const char* wall;
        bool lost;
    } cases[] = {{"oSecretWallSewer", false}, {"oSecretWallSewer", true}, {"oSecretBlack", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wall) + (c.lost ? ", surface lost" : ""));
        GameRoom room;
        for (const char* zero : {"debugMode", "inputMethod", "didDoor", "hasRedKey", "hasBlueKey", "hasGreenKey"}) {
            room.Preset(zero, 0);
        }
        const int32_t wall = room.Place(c.wall, 200, 100, 2, 0.5);
        const struct {
            const char* object;
            int x, y;
            double radius;
        } things[] = {{"oPlayer", 210, 150, 30},       {"oControlBlock", 250, 120, 10}, {"oOrb", 220, 90, 5},
                      {"oRepeater", 230, 95, 7},       {"oPlayerEnterRoom", 260, 140, 0}, {"oPlayerLeaveRoom", 270, 140, 0}};
        std::vector<int32_t> ids;
        for (const auto& t : things) ids.push_back(room.Place(t.object, t.x, t.y));
        room.Start();
        for (size_t n = 0; n < 4; ++n) room.Set(ids[n], "secretRadius", things[n].radius);
        const double surface = room.Get(wall, "secSurf");
        EXPECT_EQ(CallByName(room, wall, "surface_get_width", {surface}), 64 + 16);
        EXPECT_EQ(CallByName(room, wall, "surface_get_height", {surface}), 16 + 16);
        const bool black = std::string(c.wall) == "oSecretBlack";
        const double sprite = GameRoom::SpriteIndex(black ? "sBlack" : "sWall_Tiles_2");
        EXPECT_EQ(room.Get(wall, "sprite_index"), sprite);
        EXPECT_EQ(room.Get(wall, "image"), 1);
        EXPECT_EQ(room.Get(wall, "image_index"), 1);
        EXPECT_EQ(room.Get(wall, "image_speed"), 0);
        EXPECT_EQ(room.Get(wall, "doShadow"), black ? 0 : 1);
        BuiltinRecorder draws({"surface_exists", "surface_create", "surface_set_target", "draw_clear_alpha", "shader_set",
                               "shader_reset", "draw_sprite_ext", "draw_enable_alphablend", "draw_set_alpha_test",
                               "draw_set_blend_mode", "draw_circle", "surface_reset_target"});
        const bool lost = c.lost;
        draws.Answer("surface_exists", [lost](const BuiltinCall&) { return lost ? 0 : 1; });
        draws.Answer("surface_create", [](const BuiltinCall&) { return 77; });
        room.Run(wall, qbl_Script_scSecretWallPreDraw);
        const double target = c.lost ? 77 : surface;
        std::vector<BuiltinCall> expected = {{"surface_exists", {surface}}};
        if (c.lost) expected.push_back({"surface_create", {80, 32}});
        expected.push_back({"surface_set_target", {target}});
        expected.push_back({"draw_clear_alpha", {0, 0}});
        if (!black) {
            expected.push_back({"shader_set", {double(qbl::index(qbl::shShadows))}});
            expected.push_back({"draw_sprite_ext", {sprite, 1, 12, 8, 2, 0.5, 0, kWhite, 1}});
            expected.push_back({"shader_reset", {}});
        }
        expected.push_back({"draw_sprite_ext", {sprite, 1, 8, 8, 2, 0.5, 0, kWhite, 1}});
        expected.push_back({"draw_enable_alphablend", {1}});
        expected.push_back({"draw_set_alpha_test", {0}});
        expected.push_back({"draw_set_blend_mode", {3}});
        const double ox = 200 - 8, oy = 100 - 8;  // the wall's position less the margin
        expected.push_back({"draw_circle", {210 - ox, 150 - 20 - oy, 30, 0}});
        expected.push_back({"draw_circle", {250 - ox, 120 - oy, 10, 0}});
        expected.push_back({"draw_circle", {220 - ox, 90 - oy, 5, 0}});
        expected.push_back({"draw_circle", {230 - ox, 95 - oy, 7, 0}});
        expected.push_back({"draw_circle", {260 - ox, 140 - 20 - oy, 48, 0}});
        expected.push_back({"draw_circle", {270 - ox, 140 - 20 - oy, 48, 0}});
        expected.push_back({"draw_set_blend_mode", {0}});
        expected.push_back({"draw_enable_alphablend", {0}});
        expected.push_back({"draw_set_alpha_test", {1}});
        expected.push_back({"surface_reset_target", {}});
        std::vector<BuiltinCall> seen = draws.Calls();
        ASSERT_EQ(seen.size(), expected.size());
        // The two units come in the runner's order of oParUnit's instances.
        const size_t firstUnit = expected.size() - 10;
        if (seen[firstUnit].args > seen[firstUnit + 1].args) std::swap(seen[firstUnit], seen[firstUnit + 1]);
        if (expected[firstUnit].args > expected[firstUnit + 1].args) std::swap(expected[firstUnit], expected[firstUnit + 1]);
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(seen[n].name, expected[n].name) << n;
            EXPECT_EQ(seen[n].args, expected[n].args) << n << " " << expected[n].name;
        }
        EXPECT_EQ(room.Get(wall, "secSurf"), target);
    }
}

// The library wall takes the second library tiles in rooms of design 3.
TEST(SecretWalls, TheLibraryWallTakesTheSecondTilesInDesign3) {
    for (const double design : {2.0, 3.0}) {
        GameRoom room;
        room.Preset("roomDesign", design);
        const int32_t wall = room.Place("oSecretWallLibrary", 96, 96);
        room.Start();
        EXPECT_EQ(room.Get(wall, "sprite_index"),
                  GameRoom::SpriteIndex(design == 3 ? "sWall_Tiles_Library2" : "sWall_Tiles_Library"));
    }
}

// A drawn frame, read back from the application surface: two sewer walls
// side by side (96..127 and 128..159 x 64..95) over a room cleared red, an
// unseen no-gravity block in the left one at (120, 80) with a reveal radius
// of 12.
// Inside its circle both walls show the room behind, the right one too,
// which the block does not touch; outside it they show the wall's picture,
// and right of the pair its shadow.
class SecretWallPixels : public game_test::SpriteDrawingRoom {};

TEST_F(SecretWallPixels, InsideTheCircleEveryWallShowsTheRoomBehindOutsideItsPicture) {
    for (const char* zero : {"debugMode", "inputMethod"}) room.Preset(zero, 0);
    room.Place("oRenderer", 0, 0);
    room.Place("oSecretWallSewer", 96, 64);
    room.Place("oSecretWallSewer", 128, 64);
    const int32_t block = room.Place("oControlBlockNoGrav", 120, 80);
    room.Start();
    room.Set(block, "visible", 0);
    room.Set(block, "secretRadius", 12);
    room.Set(block, "background_colour", game_test::kRed);
    // One surface pixel a room pixel.
    Call(block, "surface_resize", {room.Get(block, "application_surface"), room.Get(block, "room_width"),
                                   room.Get(block, "room_height")});
    room.Frames(1);
    const game_test::SurfacePixels seen(room.Get(block, "application_surface"));
    const double sx = seen.width / room.Get(block, "room_width"), sy = seen.height / room.Get(block, "room_height");
    auto at = [&](double x, double y) { return seen.At(int((x + 0.5) * sx), int((y + 0.5) * sy)); };
    // The picture: frame 1 of the wall's sprite as drawn on its own.
    const game_test::SurfacePixels art = Drawn(block, 32, 32, [&] {
        Call(block, "draw_sprite", {double(GameRoom::SpriteIndex("sWall_Tiles_2")), 1, 0, 0});
    });
    const uint32_t red = 0xFFFF0000u;
    EXPECT_EQ(at(120, 80), red) << "at the block";
    EXPECT_EQ(at(114, 76), red) << "inside the circle, left wall";
    EXPECT_EQ(at(130, 84), red) << "inside the circle, right wall";
    EXPECT_EQ(at(100, 70), art.At(4, 6)) << "outside the circle, left wall";
    EXPECT_EQ(at(108, 80), art.At(12, 16)) << "just outside the circle, left wall";
    EXPECT_EQ(at(150, 70), art.At(22, 6)) << "outside the circle, right wall";
    EXPECT_NE(art.At(22, 6), red);
    EXPECT_EQ(at(161, 70), game_test::kDarkArgb) << "the shadow, 4 pixels right";
    EXPECT_EQ(at(170, 70), red) << "beyond the shadow";
}

// Each wall makes a surface at its creation, and so does the sound editor
// the controller makes; the controller's room end frees them all, so
// restarting the room leaves the count where it was.
TEST(SecretWalls, LiveSurfacesDoNotGrowOverTwentyRoomRestarts) {
    WallRoom w([](GameRoom& room) {
        room.Place("oSecretWallSewer", 96, 96);
        room.Place("oSecretWallGrass", 192, 64, 2, 1);
        room.Place("oSecretBlack", 320, 64, 3, 2);
    });
    GameRoom& room = w.p.room;
    room.Frames(2);
    // The first room start sizes the window, and the reset that follows
    // frees every surface: the count is taken once the size holds.
    CallByName(room, w.p.controller, "room_restart", {});
    room.Frames(2);
    const int before = GR_Surface_Count();
    ASSERT_GE(before, 5) << "three walls, the sound editor and the application surface";
    for (int restart = 1; restart <= 20; ++restart) {
        CallByName(room, w.p.controller, "room_restart", {});
        room.Frames(2);
        ASSERT_EQ(GR_Surface_Count(), before) << restart;
    }
    EXPECT_EQ(w.p.Count("oParSecretWall"), 3);
}

}  // namespace
