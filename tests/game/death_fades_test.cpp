// The death fades: the closing iris after a death, which has the controller
// restore the checkpoint in its 211th step; the opening iris the restore
// makes, gone in its 585th; their layer surfaces, which deaths never pile
// up (each is freed with its fade, by the restore or at room end); and what
// they draw.
#include <cmath>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/graphics/surface.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr double kDark = 7 + 5 * 256 + 21 * 65536, kWhite = 16777215;

// A play room after its first frame: the player made at (100, 128) and the
// checkpoint saved.
struct DeathRoom {
    DeathRoom() {
        p.room.Preset("inputMethod", 0);
        p.room.AddRoom("rmNext");
        p.room.Start();
        saves.Use(p.room);
        p.room.SetGlobal("spawnX", 100);  // the play room's spawn, not the set-up's
        p.room.SetGlobal("spawnY", game_test::kFloorTop);
        p.room.Frames(1);
    }
    int32_t Player() { return static_cast<int32_t>(p.room.Global("plyrObject")); }
    // As a spike leaves it; the player's step in the next frame makes the fade.
    int32_t Die() {
        p.room.Set(Player(), "isDeath", 1);
        p.room.Frames(1);
        const auto fades = LiveInstancesOf("oFadeDeath");
        EXPECT_EQ(fades.size(), 1u);
        return fades.empty() ? -1 : fades[0]->id;
    }
    size_t Count(const char* object) { return LiveInstancesOf(object).size(); }

    game_test::PlayRoom p;
    game_test::SaveArea saves;
};

TEST(DeathFades, SetUpsMakeALayerAScreenPastTheViewOnEachSide) {
    DeathRoom d;
    GameRoom& room = d.p.room;
    const int before = GR_Surface_Count();
    const int32_t fade = d.Die();
    EXPECT_EQ(GR_Surface_Count(), before + 1);
    const struct {
        const char* name;
        double value;
    } values[] = {{"radius", 660},         {"radiusTarget", 32}, {"radiusTweenRate", 10}, {"flashAlph", 1},
                  {"flashTweenRate", 5},   {"ticker", 210}};
    for (const auto& v : values) EXPECT_EQ(room.Get(fade, v.name), v.value) << v.name;
    const double layer = room.Get(fade, "surfLayer");
    EXPECT_EQ(CallByName(room, fade, "surface_get_width", {layer}), room.Get(fade, "view_wview") + 20);
    EXPECT_EQ(CallByName(room, fade, "surface_get_height", {layer}), room.Get(fade, "view_hview") + 20);
    const auto opening = static_cast<int32_t>(
        CallByName(room, fade, "instance_create", {0, 0, double(GameRoom::ObjectIndex("oFadeFromDeath"))}));
    EXPECT_EQ(room.Get(opening, "radius"), 0);
    EXPECT_EQ(room.Get(opening, "radiusTarget"), 665);
    EXPECT_EQ(room.Get(opening, "radiusTweenRate"), 120);
    EXPECT_EQ(GR_Surface_Count(), before + 2);
}

// radius eases a tenth of the way to 32 (to 0 from the 122nd step, when the
// ticker read 89), the flash keeps 4/5 a step, and in the 211th step the
// checkpoint is restored: the player is back, this fade gone, the opening
// fade made. That one widens by 1/120 of what is left to 665 and goes in
// its 585th step, the first in which radius passes 660.
TEST(DeathFades, TheRestoreRunsInStep211AndTheOpeningFadeGoesInStep585) {
    DeathRoom d;
    GameRoom& room = d.p.room;
    const int32_t fade = d.Die();
    double radius = 660, flash = 1;
    for (int step = 1; step <= 210; ++step) {
        room.Frames(1);
        SCOPED_TRACE(step);
        radius += ((step > 122 ? 0 : 32) - radius) / 10;  // step 122 still eases towards 32
        flash -= flash / 5;
        ASSERT_EQ(d.Count("oFadeDeath"), 1u);
        EXPECT_NEAR(room.Get(fade, "radius"), radius, 1e-9);
        EXPECT_NEAR(room.Get(fade, "flashAlph"), flash, 1e-12);
        EXPECT_EQ(room.Get(fade, "radiusTarget"), step >= 122 ? 0 : 32);
        EXPECT_EQ(room.Get(fade, "ticker"), 210 - step);
        EXPECT_EQ(d.Count("oFadeFromDeath"), 0u);
        EXPECT_EQ(d.Count("oPlayer"), 0u);
    }
    EXPECT_NEAR(room.Get(fade, "radius"), 0, 0.5) << "dark since about step 162";
    room.Frames(1);
    EXPECT_EQ(d.Count("oFadeDeath"), 0u);
    ASSERT_EQ(d.Count("oFadeFromDeath"), 1u);
    EXPECT_EQ(d.Count("oPlayer"), 1u);
    const int32_t opening = LiveInstancesOf("oFadeFromDeath")[0]->id;
    EXPECT_EQ(room.Get(opening, "radius"), 0) << "made during the step stage, it steps from the next frame";
    for (int step = 1; step <= 584; ++step) {
        room.Frames(1);
        ASSERT_EQ(d.Count("oFadeFromDeath"), 1u) << step;
        EXPECT_NEAR(room.Get(opening, "radius"), 665 * (1 - std::pow(119.0 / 120, step)), 1e-6) << step;
    }
    EXPECT_LE(room.Get(opening, "radius"), 660);
    room.Frames(1);
    EXPECT_EQ(d.Count("oFadeFromDeath"), 0u) << "gone in its 585th step";
}

// Each death makes two layers (the closing fade's, the opening fade's); both
// are freed as their fades go, so ten deaths leave the count where it was.
TEST(DeathFades, LiveSurfacesDoNotGrowOverTenDeaths) {
    DeathRoom d;
    const int before = GR_Surface_Count();
    for (int death = 1; death <= 10; ++death) {
        SCOPED_TRACE(death);
        d.Die();
        EXPECT_EQ(GR_Surface_Count(), before + 1);
        d.p.room.Frames(211);
        ASSERT_EQ(d.Count("oFadeFromDeath"), 1u);
        EXPECT_EQ(GR_Surface_Count(), before + 1) << "the closing fade's layer went with it";
        d.p.room.Frames(585);
        ASSERT_EQ(d.Count("oFadeFromDeath"), 0u);
        EXPECT_EQ(GR_Surface_Count(), before);
        ASSERT_EQ(d.Count("oPlayer"), 1u);
    }
}

// A room change before either fade ends: the controller's room end frees
// the layer of whichever is live. (The room end frees the scenery's surfaces
// too, so the fade's own layer is what is checked.)
TEST(DeathFades, RoomEndFreesTheLayerOfAFadeStillRunning) {
    const struct {
        int after;
        const char* fade;
    } cases[] = {{50, "oFadeDeath"}, {300, "oFadeFromDeath"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        DeathRoom d;
        const int before = GR_Surface_Count();
        d.Die();
        d.p.room.Frames(c.after);
        ASSERT_EQ(GR_Surface_Count(), before + 1);
        const auto fades = LiveInstancesOf(c.fade);
        ASSERT_EQ(fades.size(), 1u);
        const int layer = static_cast<int>(d.p.room.Get(fades[0]->id, "surfLayer"));
        ASSERT_TRUE(GR_Surface_Exists(layer));
        CallByName(d.p.room, d.p.controller, "room_goto_next", {});
        d.p.room.Frames(1);
        EXPECT_EQ(Room_Name(Room_CurrentIndex()), std::string("rmNext"));
        EXPECT_FALSE(GR_Surface_Exists(layer));
        EXPECT_LE(GR_Surface_Count(), before);
    }
}

// The drawing, with the builtins recorded: the layer cleared dark, the hole
// cut at the view's centre in the layer (subtractive blending), the death
// fade's flash under the layer at the view, and the layer laid 10 pixels
// past the view's top left; no hole at a radius of 0.5 or less; a lost
// layer is made again and nothing is drawn that frame.
TEST(DeathFades, DrawTheLayerWithItsHoleAndTheFlashUnderIt) {
    const char* kNames[] = {"surface_exists", "surface_create", "surface_set_target", "draw_clear_alpha",
                            "draw_set_blend_mode", "draw_circle", "surface_reset_target", "draw_set_alpha",
                            "draw_set_colour", "draw_rectangle", "draw_surface"};
    struct Case {
        const char* object;
        double radius;
        bool exists;
    } cases[] = {{"oFadeDeath", 100, true},    {"oFadeDeath", 0.5, true},    {"oFadeDeath", 100, false},
                 {"oFadeFromDeath", 40, true}, {"oFadeFromDeath", 0, true}, {"oFadeFromDeath", 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " radius " << c.radius << (c.exists ? "" : ", layer lost"));
        DeathRoom d;
        GameRoom& room = d.p.room;
        const auto fade = static_cast<int32_t>(
            CallByName(room, d.p.controller, "instance_create", {0, 0, double(GameRoom::ObjectIndex(c.object))}));
        room.Set(fade, "radius", c.radius);
        room.Set(fade, "flashAlph", 0.3);
        room.Set(fade, "surfLayer", 4242);
        const double vx = room.Get(fade, "view_xview"), vy = room.Get(fade, "view_yview");
        const double vw = room.Get(fade, "view_wview"), vh = room.Get(fade, "view_hview");
        const bool death = std::string(c.object) == "oFadeDeath";
        BuiltinRecorder draws({kNames[0], kNames[1], kNames[2], kNames[3], kNames[4], kNames[5], kNames[6], kNames[7],
                               kNames[8], kNames[9], kNames[10]});
        const bool exists = c.exists;
        draws.Answer("surface_exists", [exists](const BuiltinCall&) { return exists ? 1 : 0; });
        draws.Answer("surface_create", [](const BuiltinCall&) { return 77; });
        room.Run(fade, death ? qbl_Script_scFadeDeathDraw : qbl_Script_scFadeFromDeathDraw);
        std::vector<BuiltinCall> expected = {{"surface_exists", {4242}}};
        if (!c.exists) {
            expected.push_back({"surface_create", {vw + 20, vh + 20}});
        } else {
            expected.push_back({"surface_set_target", {4242}});
            expected.push_back({"draw_clear_alpha", {kDark, 1}});
            expected.push_back({"draw_set_blend_mode", {3}});
            if (c.radius > 0.5) expected.push_back({"draw_circle", {vw / 2 + 10, vh / 2 + 10, c.radius, 0}});
            expected.push_back({"draw_set_blend_mode", {0}});
            expected.push_back({"surface_reset_target", {}});
            if (death) {
                expected.push_back({"draw_set_alpha", {0.3}});
                expected.push_back({"draw_set_colour", {kWhite}});
                expected.push_back({"draw_rectangle", {vx - 10, vy - 10, vx + vw, vy + vh, 0}});
                expected.push_back({"draw_set_alpha", {1}});
            }
            expected.push_back({"draw_surface", {4242, vx - 10, vy - 10}});
        }
        ASSERT_EQ(draws.Calls().size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(draws.Calls()[n].name, expected[n].name) << n;
            EXPECT_EQ(draws.Calls()[n].args, expected[n].args) << expected[n].name;
        }
        EXPECT_EQ(room.Get(fade, "surfLayer"), c.exists ? 4242 : 77);
    }
}

}  // namespace
