// The drag-and-drop action builtins: their registration, the relative flag,
// and the motion, instance, question and particle actions on a live room.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "run/room_run_fixture.h"
#include "runner/core/random.h"
#include "runner/core/run_state.h"
#include "runner/core/variables.h"
#include "runner/room/action_builtins.h"
#include "runner/room/builtin_variables.h"
#include "runner/sprite/particle.h"
#include "support/test_support.h"

namespace actiontest {
namespace {

using libtest::Held;
using valuetest::Real;
using valuetest::Str;

// Looks the name up in the global function table and fills the table on demand. Tests that call
// Function_Free leave it empty, so the probes for action_move and place_meeting bring back the
// action set and the game set separately. Registering either set while it is present would add its
// names twice.
int ActionIndex(const char* name) {
    int index = -1;
    if (!Function_Find("action_move", &index)) Action_RegisterFunctions();
    if (!Function_Find("place_meeting", &index)) Game_RegisterFunctions();
    Function_Find(name, &index);
    return index;
}

// Calls the action for self; the arguments are consumed.
void Act(Held& out, CInstance* self, const char* name, std::initializer_list<RValue> arguments) {
    // The pointers are taken only once args is complete. A vector that still grew could move its
    // elements and leave earlier pointers dangling.
    std::vector<RValue> args(arguments);
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    const int index = ActionIndex(name);
    // A fatal gtest assertion can only be used in a function that returns void, which is why the
    // action's result travels through out. On failure it leaves this helper, not the test that
    // called it.
    ASSERT_GE(index, 0) << name << " is not registered";
    Function_CallByIndex(self, nullptr, &out.v, int(args.size()), index, pointers.data());
    // The action works on pointers into args, so the values can be released only after the call
    // has returned.
    for (RValue& a : args) RValue_Free(&a);
}
// For actions judged by their side effects: the result goes into a local Held and is dropped.
void Act(CInstance* self, const char* name, std::initializer_list<RValue> arguments) {
    Held out;
    Act(out, self, name, arguments);
}
// For actions that answer with a number. The kind check does not end the test, so a result of
// another kind is reported under the action's name and the value is still read.
double Answer(CInstance* self, const char* name, std::initializer_list<RValue> arguments) {
    Held out;
    Act(out, self, name, arguments);
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
    return out.real();
}
// The message the action reports, "" when none.
std::string MessageOf(CInstance* self, const char* name, std::initializer_list<RValue> arguments) {
    // Runs the action inside ReportOf and keeps only the message. The action's own result is lost
    // here, so a test that needs both calls ReportOf itself with a Held outside the lambda.
    return libtest::ReportOf([&] { Act(self, name, arguments); }).message;
}

// Each test leaves the flag as it found it: clear.
class Actions : public ::testing::Test, public gametest::Room {
public:
    // The flag is a global that outlives the fixture. Clearing it in the destructor also covers a
    // test that a fatal assertion ends while the flag is set.
    ~Actions() { g_ArgumentRelative = 0; }
    // The instance made last: the highest id.
    CInstance* Newest() const {
        // Compares ids over the whole active list, so the answer does not depend on where new
        // instances are linked in. The result is null when the list is empty.
        CInstance* newest = nullptr;
        for (CInstance* i = room->m_active.first; i; i = i->next) {
            if (!newest || i->id > newest->id) newest = i;
        }
        return newest;
    }
};

// Checks the whole action table against a fixed list: position, name, argument count and flag of
// each record. The position matters because record k is compared with row k, so an action
// registered out of order fails even if its name and count are right.
TEST(ActionRegistration, RegistersTheNamesInOrderWithTheirCountsAndFlags) {
    struct Row {
        const char* name;
        int count;
    };
    // In registration order. Both spellings of colour are separate records and need separate rows.
    // A new action needs its row at the matching place, and the count 136 has to change in the
    // static_assert, the Function_Count check and the loop.
    static const Row rows[] = {
        {"action_set_relative", 1}, {"action_move", 2}, {"action_set_motion", 2}, {"action_set_hspeed", 1},
        {"action_set_vspeed", 1}, {"action_set_gravity", 2}, {"action_set_friction", 1}, {"action_move_point", 3},
        {"action_move_to", 2}, {"action_move_start", 0}, {"action_move_random", 2}, {"action_snap", 2},
        {"action_wrap", 1}, {"action_reverse_xdir", 0}, {"action_reverse_ydir", 0}, {"action_move_contact", 3},
        {"action_bounce", 2}, {"action_path", 4}, {"action_path_end", 0}, {"action_path_position", 1},
        {"action_path_speed", 1}, {"action_linear_step", 4}, {"action_potential_step", 4},
        {"action_create_object", 3}, {"action_create_object_motion", 5}, {"action_create_object_random", 6},
        {"action_change_object", 2}, {"action_kill_object", 0}, {"action_kill_position", 2},
        {"action_set_sprite", 2}, {"action_sprite_set", 3}, {"action_sprite_transform", 4},
        {"action_sprite_color", 2}, {"action_sprite_colour", 2}, {"action_sound", 2}, {"action_end_sound", 1},
        {"action_if_sound", 1}, {"action_previous_room", 0}, {"action_next_room", 0}, {"action_current_room", 0},
        {"action_another_room", 1}, {"action_if_previous_room", 0}, {"action_if_next_room", 0},
        {"action_set_alarm", 2}, {"action_sleep", 2}, {"action_set_timeline", 2}, {"action_timeline_set", 4},
        {"action_set_timeline_position", 1}, {"action_set_timeline_speed", 1}, {"action_timeline_start", 0},
        {"action_timeline_pause", 0}, {"action_timeline_stop", 0}, {"action_end_game", 0},
        {"action_restart_game", 0}, {"action_save_game", 1}, {"action_load_game", 1}, {"action_fullscreen", 1},
        {"action_snapshot", 1}, {"action_set_caption", 6}, {"action_message", 1}, {"action_show_info", 0},
        {"action_show_video", 3}, {"action_webpage", 1}, {"action_set_cursor", 2}, {"action_replace_sprite", 3},
        {"action_replace_sound", 2}, {"action_replace_background", 2}, {"action_if_empty", 3},
        {"action_if_collision", 3}, {"action_if_object", 3}, {"action_if_number", 3}, {"action_if_dice", 1},
        {"action_if_question", 1}, {"action_if_mouse", 1}, {"action_if_aligned", 2}, {"action_if_score", 2},
        {"action_if_life", 2}, {"action_if_health", 2}, {"action_if_variable", 3}, {"action_if", 1},
        {"action_set_score", 1}, {"action_set_life", 1}, {"action_set_health", 1}, {"action_draw_score", 3},
        {"action_draw_life", 3}, {"action_draw_life_images", 3}, {"action_draw_health", 6},
        {"action_highscore_show", 11}, {"action_highscore_clear", 0}, {"action_draw_sprite", 4},
        {"action_draw_background", 4}, {"action_draw_text", 3}, {"action_draw_text_transformed", 6},
        {"action_draw_rectangle", 5}, {"action_draw_gradient_hor", 6}, {"action_draw_gradient_vert", 6},
        {"action_draw_ellipse", 5}, {"action_draw_ellipse_gradient", 6}, {"action_draw_line", 4},
        {"action_draw_arrow", 5}, {"action_draw_variable", 3}, {"action_color", 1}, {"action_colour", 1},
        {"action_font", 2}, {"action_effect", 6}, {"action_partsyst_create", 1}, {"action_partsyst_destroy", 0},
        {"action_partsyst_clear", 0}, {"action_parttype_create", 6}, {"action_parttype_create_old", 6},
        {"action_parttype_color", 6}, {"action_parttype_colour", 6}, {"action_parttype_life", 3},
        {"action_parttype_speed", 6}, {"action_parttype_gravity", 3}, {"action_parttype_secondary", 5},
        {"action_partemit_create", 6}, {"action_partemit_destroy", 1}, {"action_partemit_burst", 3},
        {"action_partemit_stream", 3}, {"action_cd_play", 2}, {"action_cd_stop", 0}, {"action_cd_pause", 0},
        {"action_cd_resume", 0}, {"action_cd_present", 0}, {"action_cd_playing", 0},
        {"action_execute_script", 6}, {"action_inherited", 0}, {"action_path_old", 3}, {"action_draw_font", 1},
        {"action_draw_font_old", 6}, {"action_fill_color", 1}, {"action_fill_colour", 1},
        {"action_line_color", 1}, {"action_line_colour", 1}, {"action_highscore", 0},
    };
    static_assert(sizeof rows / sizeof rows[0] == 136);
    // The names whose record carries a non-zero flag. Their order is free, since the loop below
    // searches the list for every row.
    static const char* const flagged[] = {
        "action_sprite_transform", "action_sprite_color", "action_sprite_colour", "action_show_video",
        "action_replace_sprite", "action_replace_sound", "action_replace_background", "action_partsyst_create",
        "action_partsyst_destroy", "action_partsyst_clear", "action_parttype_create", "action_parttype_create_old",
        "action_parttype_color", "action_parttype_colour", "action_parttype_life", "action_parttype_speed",
        "action_parttype_gravity", "action_parttype_secondary", "action_partemit_create", "action_partemit_destroy",
        "action_partemit_burst", "action_partemit_stream", "action_cd_play", "action_cd_stop", "action_cd_pause",
        "action_cd_resume", "action_cd_present", "action_cd_playing", "action_set_cursor", "action_webpage",
        "action_draw_text_transformed", "action_draw_gradient_hor", "action_draw_gradient_vert",
        "action_draw_ellipse_gradient", "action_snapshot", "action_effect",
    };
    static_assert(sizeof flagged / sizeof flagged[0] == 36);

    // Starting from an empty table makes the actions begin at index 0 and makes Function_Count
    // give the actions alone, whatever earlier tests had registered.
    Function_Free();
    Action_RegisterFunctions();
    ASSERT_EQ(Function_Count(), 136);
    int flags = 0;
    for (int k = 0; k < 136; ++k) {
        const BuiltinFunctionRecord* r = Function_Record(k);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, rows[k].name);
        EXPECT_EQ(r->argumentCount, rows[k].count) << rows[k].name;
        // The flag is checked in both directions: a listed name must have it and an unlisted one
        // must not. The total of 36 after the loop then catches a misspelled or repeated entry in
        // flagged, which would match no row of its own and leave the sum short.
        bool listed = false;
        for (const char* f : flagged) listed = listed || std::string(f) == rows[k].name;
        EXPECT_EQ(r->flag != 0, listed) << rows[k].name;
        flags += r->flag != 0;
    }
    EXPECT_EQ(flags, 36);
    // The slots start empty.
    EXPECT_EQ(Action_Particles().system, -1);
    for (int k = 0; k < kActionParticleSlots; ++k) {
        EXPECT_EQ(Action_Particles().types[k], -1);
        EXPECT_EQ(Action_Particles().emitters[k], -1);
    }
    // Leaves the table empty, so the next lookup through ActionIndex registers both sets again.
    Function_Free();
}

TEST_F(Actions, TheRelativeFlagStaysSetUntilClearedAndArgumentRelativeReadsIt) {
    // Builds the table of built-in variables afresh, so that argument_relative can be found by
    // name below. The matching free is at the end of the test.
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Init();
    // Reads the flag through the variable's own getter instead of the global, which ties the
    // variable to what action_set_relative writes. The instance passed is null because the flag
    // belongs to no instance.
    auto relative = [] {
        RValue v{};
        Variable_BuiltIn_Record(Variable_BuiltIn_Find("argument_relative"))->getter(nullptr, INT32_MIN, &v);
        return v.val;
    };
    CInstance* self = Put(0, 5, 7);
    EXPECT_EQ(relative(), 0);
    Act(self, "action_set_relative", {Real(1)});
    EXPECT_EQ(relative(), 1);
    // Relative to the start at (5, 7): x becomes 5 + 10 = 15 and y stays 7 + 0. The same call
    // again gives 25, which shows that an action does not use the flag up. Once the flag is
    // cleared, the same arguments are the position itself, (10, 0).
    Act(self, "action_move_to", {Real(10), Real(0)});
    EXPECT_EQ(self->x, 15.0f);
    EXPECT_EQ(self->y, 7.0f);
    Act(self, "action_move_to", {Real(10), Real(0)});
    EXPECT_EQ(self->x, 25.0f) << "still relative for the next action";
    Act(self, "action_set_relative", {Real(0)});
    EXPECT_EQ(relative(), 0);
    Act(self, "action_move_to", {Real(10), Real(0)});
    EXPECT_EQ(self->x, 10.0f);
    EXPECT_EQ(self->y, 0.0f);
    Variable_BuiltIn_Free();
}

// Each action once without and once with the flag, from the same start.
TEST_F(Actions, RelativeFormsAddToTheCurrentValue) {
    // One action may have several cases, each reading another field, as action_set_gravity does
    // for direction and strength. The lambdas capture nothing, so they convert to the plain
    // function pointer read.
    struct Case {
        const char* name;
        std::vector<double> args;
        float (*read)(CInstance*);
        float absolute, relative;
    };
    // The last two numbers are the results without and with the flag, from the start values set in
    // the loop. Path position is capped: 0.25 + 0.9 gives 1, not 1.15. Alarm 3 starts at -1,
    // unset, and a relative 5 gives 5, not 4. The gravity direction is not set in the loop, so 360
    // is a new instance's 270 plus 90, stored without wrapping to 0. For action_move_point the
    // target is (100, 0), straight up, or (200, 100), to the right, where vspeed is 0.
    const Case cases[] = {
        {"action_set_hspeed", {3}, [](CInstance* i) { return i->hspeed; }, 3, 5},
        {"action_set_vspeed", {-1}, [](CInstance* i) { return i->vspeed; }, -1, 3},
        {"action_set_friction", {0.5}, [](CInstance* i) { return i->friction; }, 0.5f, 0.75f},
        {"action_set_gravity", {90, 1}, [](CInstance* i) { return i->gravity_direction; }, 90, 360},
        {"action_set_gravity", {90, 1}, [](CInstance* i) { return i->gravity; }, 1, 1.5f},
        {"action_path_position", {0.5}, [](CInstance* i) { return i->path_position; }, 0.5f, 0.75f},
        {"action_path_position", {0.9}, [](CInstance* i) { return i->path_position; }, 0.9f, 1},
        {"action_path_speed", {2}, [](CInstance* i) { return i->path_speed; }, 2, 3},
        {"action_set_alarm", {5, 2}, [](CInstance* i) { return float(i->GetAlarm(2)); }, 5, 8},
        {"action_set_alarm", {5, 3}, [](CInstance* i) { return float(i->GetAlarm(3)); }, 5, 5},
        {"action_set_timeline_position", {10}, [](CInstance* i) { return i->timeline_position; }, 10, 14},
        {"action_set_timeline_speed", {2}, [](CInstance* i) { return i->timeline_speed; }, 2, 3},
        {"action_set_score", {10}, [](CInstance*) { return float(g_Run.score); }, 10, 15},
        {"action_set_health", {-20}, [](CInstance*) { return float(g_Run.health); }, -20, 30},
        {"action_move_point", {100, 0, 2}, [](CInstance* i) { return i->vspeed; }, -2, 0},  // up; or right
    };
    // Score and health live in the global run state, so it is copied here and put back at the end,
    // or later tests would start from these numbers.
    const RunState saved = g_Run;
    for (const Case& c : cases) {
        for (int relative = 0; relative < 2; ++relative) {
            // A fresh instance for each pass, so that the relative pass adds to the start values
            // and not to what the absolute pass left. Score and health belong to no instance and
            // have to be set again by hand.
            CInstance* self = Put(0, 100, 100);
            self->SetHspeed(2);
            self->SetVspeed(4);
            self->friction = 0.25f;
            self->gravity = 0.5f;
            self->path_position = 0.25f;
            self->path_speed = 1;
            self->SetAlarm(2, 3);
            self->SetAlarm(3, -1);
            self->timeline_position = 4;
            self->timeline_speed = 1;
            g_Run.score = 5;
            g_Run.health = 50;
            // Set last, after all start values are in place and directly before the call that
            // reads it.
            g_ArgumentRelative = uint8_t(relative);
            // Act takes an initializer list, which cannot be built from a vector at run time, so
            // the call is written out here. All arguments are plain numbers and hold no text to
            // release.
            std::vector<RValue> args;
            for (double d : c.args) args.push_back(Real(d));
            Held out;
            std::vector<RValue*> pointers;
            for (RValue& a : args) pointers.push_back(&a);
            Function_CallByIndex(self, nullptr, &out.v, int(args.size()), ActionIndex(c.name), pointers.data());
            // Compared with a tolerance because directions go through sine and cosine: moving
            // right leaves a vspeed that may be a tiny fraction instead of exactly 0.
            EXPECT_NEAR(c.read(self), relative ? c.relative : c.absolute, 1e-4) << c.name << " relative " << relative;
        }
    }
    g_Run = saved;
}

// The text has nine characters, one for each key of a numeric keypad, and a '1' marks a choice.
// The first is 225 degrees, the third 315, the eighth 90 and the ninth 45, while the fifth means
// stop.
TEST_F(Actions, MoveChoosesAmongTheMarkedDirectionsAndStopsOnTheMiddleOne) {
    CInstance* self = Put(0, 50, 50);
    self->SetHspeed(2);
    // Only the fifth character: stop.
    Act(self, "action_move", {Str("000010000"), Real(3)});
    EXPECT_EQ(self->direction, 0.0f);
    EXPECT_EQ(self->speed, 0.0f);
    EXPECT_EQ(self->hspeed, 0.0f);
    // Only the eighth: up (90 degrees) at the speed given, or added to the speed when relative.
    Act(self, "action_move", {Str("000000010"), Real(4)});
    EXPECT_EQ(self->direction, 90.0f);
    EXPECT_FLOAT_EQ(self->vspeed, -4);
    g_ArgumentRelative = 1;
    // Only the speed is relative: 4 + 2 = 6, and the marked direction replaces the old one. This
    // differs from action_set_motion, which adds the two motions as vectors.
    Act(self, "action_move", {Str("100000000"), Real(2)});
    EXPECT_EQ(self->direction, 225.0f);
    EXPECT_FLOAT_EQ(self->speed, 6);
    g_ArgumentRelative = 0;

    // Wrong texts change nothing; nine zeros change nothing silently.
    self->SetVspeed(0);
    // Gives a known motion of 1 to the right, so the checks after the bad calls can show that none
    // of them touched it. The bad texts are one of eight characters, a number in place of a text,
    // and no argument at all.
    self->SetHspeed(1);
    EXPECT_EQ(MessageOf(self, "action_move", {Str("00001000"), Real(3)}), "Wrong argument to action_move().");
    EXPECT_EQ(MessageOf(self, "action_move", {Real(1), Real(3)}), "Wrong argument to action_move().");
    EXPECT_EQ(MessageOf(self, "action_move", {}), "Wrong argument to action_move().") << "a missing text";
    EXPECT_EQ(MessageOf(self, "action_move", {Str("000000000"), Real(3)}), "");
    EXPECT_EQ(self->hspeed, 1.0f);
    EXPECT_EQ(self->speed, 1.0f);

    // Two marked directions: only those two are ever chosen.
    Random_SetSeed(7);
    bool seen[2] = {false, false};
    for (int k = 0; k < 40; ++k) {
        Act(self, "action_move", {Str("001000001"), Real(1)});
        ASSERT_TRUE(self->direction == 315.0f || self->direction == 45.0f) << self->direction;
        // The comparison serves as the index: 45 degrees marks seen[1], and 315, the only other
        // value the assertion above lets through, marks seen[0].
        seen[self->direction == 45.0f] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(Actions, MotionAddsTheVectorWhenRelative) {
    CInstance* self = Put(0, 50, 50);
    self->SetHspeed(3);
    g_ArgumentRelative = 1;
    // Adds the vector 4 upward to the motion 3 to the right: (3, 0) + (0, -4) = (3, -4), whose
    // length is 5. Up is negative because y grows downward.
    Act(self, "action_set_motion", {Real(90), Real(4)});
    EXPECT_FLOAT_EQ(self->hspeed, 3);
    EXPECT_FLOAT_EQ(self->vspeed, -4);
    EXPECT_FLOAT_EQ(self->speed, 5);
    g_ArgumentRelative = 0;
    Act(self, "action_set_motion", {Real(180), Real(2)});
    EXPECT_FLOAT_EQ(self->hspeed, -2);
    // The sine of 180 degrees is not exactly 0 in floating point, so the vertical part is checked
    // with a tolerance.
    EXPECT_NEAR(self->vspeed, 0, 1e-5);
    Act(self, "action_reverse_xdir", {});
    EXPECT_FLOAT_EQ(self->hspeed, 2);
    // The start position is changed without moving the instance, so that arriving at (11, 12)
    // proves action_move_start reads xstart and ystart.
    self->xstart = 11, self->ystart = 12;
    Act(self, "action_move_start", {});
    EXPECT_EQ(self->x, 11.0f);
    EXPECT_EQ(self->y, 12.0f);
}

TEST_F(Actions, WrapMovesAcrossTheSideLeftThroughOnly) {
    const int wide = AddSprite({0, 0, 15, 15}, 0, 0);
    // The size fields are set by hand, and the height of 8 differs from the 16 rows of the box. An
    // expected y such as 245 = 240 - 3 + 8 therefore shows that the wrap distance comes from the
    // sprite's height and not from its box.
    Sprite_Data(wide)->m_width = 16;
    Sprite_Data(wide)->m_height = 8;
    struct Case {
        // The action's argument: 0 wraps horizontally, 1 vertically, 2 both ways and 3 not at all.
        int direction;
        float x, y, hspeed, vspeed;
        float wantX, wantY;
    };
    // Room 320 x 240; the sprite is 16 x 8 at scale 1.
    const Case cases[] = {
        {0, -5, 10, -1, 0, 331, 10},   // left, moving left: 320 - 5 + 16
        {0, 330, 10, 1, 0, -6, 10},    // right, moving right: 330 - 320 - 16
        {0, -5, 10, 1, 0, -5, 10},     // left but moving right: stays
        {1, -5, -3, -1, -1, -5, 245},  // vertical only: 240 - 3 + 8
        {2, 330, 250, 1, 1, -6, 2},    // both
        {3, -5, -3, -1, -1, -5, -3},   // neither
    };
    for (const Case& c : cases) {
        CInstance* self = Put(0, c.x, c.y);
        // The sprite has to be set before the call, since the distance beyond the room's edge is
        // the sprite's size. The speeds decide as well: an instance outside a side wraps only
        // while it moves further out through it.
        self->SetSpriteIndex(wide);
        self->SetHspeed(c.hspeed);
        self->SetVspeed(c.vspeed);
        Act(self, "action_wrap", {Real(c.direction)});
        EXPECT_EQ(self->x, c.wantX) << c.direction;
        EXPECT_EQ(self->y, c.wantY) << c.direction;
    }
}

TEST_F(Actions, MoveRandomKeepsToTheGridAndStaysWhereNoPlaceIsFree) {
    CInstance* self = Put(0, 50, 50);
    Random_SetSeed(3);
    for (int k = 0; k < 20; ++k) {
        Act(self, "action_move_random", {Real(32), Real(16)});
        // With a grid of 32 by 16, every position must be a multiple of it. The upper bound keeps
        // x at or below 305, which on this grid means 288 at most.
        EXPECT_EQ(std::fmod(self->x, 32.0f), 0.0f);
        EXPECT_EQ(std::fmod(self->y, 16.0f), 0.0f);
        EXPECT_GE(self->x, 0.0f);
        EXPECT_LE(self->x, 320.0f - 15);
    }
    // A solid wall over the whole room: no try succeeds.
    const int all = AddSprite({0, 0, 399, 299}, 0, 0);
    // The box spans 400 by 300 pixels and the room only 320 by 240, so every place inside the room
    // collides with the solid wall. The instance is first put at (40, 60), so any move would show.
    Put(1, 0, 0, true)->SetSpriteIndex(all);
    self->SetPosition(40, 60);
    Act(self, "action_move_random", {Real(0), Real(0)});
    EXPECT_EQ(self->x, 40.0f);
    EXPECT_EQ(self->y, 60.0f);
}

TEST_F(Actions, CreateChangeAndKillInstances) {
    CInstance* self = Put(0, 100, 100);
    g_ArgumentRelative = 1;
    // With the flag set the position is an offset from the acting instance: (100, 100) + (5, 6) =
    // (105, 106).
    Act(self, "action_create_object", {Real(1), Real(5), Real(6)});
    CInstance* made = Newest();
    ASSERT_NE(made, self);
    EXPECT_EQ(made->object_index, 1);
    EXPECT_EQ(made->x, 105.0f);
    EXPECT_EQ(made->y, 106.0f);
    EXPECT_EQ(made->created, 1);
    g_ArgumentRelative = 0;

    // The last two arguments are speed and direction: 4 at 90 degrees is straight up, a vspeed of
    // -4.
    Act(self, "action_create_object_motion", {Real(1), Real(7), Real(8), Real(4), Real(90)});
    made = Newest();
    EXPECT_EQ(made->x, 7.0f);
    EXPECT_FLOAT_EQ(made->vspeed, -4);
    EXPECT_EQ(made->created, 1);

    // Taken before three calls of which only one may add an instance. Object 42 does not exist and
    // is reported, the first random call makes one of object 1, and the second finds no existing
    // object, so the final count must be before + 1.
    const int before = room->m_active.count;
    EXPECT_EQ(MessageOf(self, "action_create_object", {Real(42), Real(0), Real(0)}),
              "Creating instance for non-existing object: 42");
    // Of four, only object 1 exists: always chosen. None existing: nothing, silently.
    Act(self, "action_create_object_random", {Real(42), Real(43), Real(1), Real(44), Real(9), Real(10)});
    EXPECT_EQ(Newest()->object_index, 1);
    EXPECT_EQ(Newest()->x, 9.0f);
    EXPECT_EQ(MessageOf(self, "action_create_object_random", {Real(-5), Real(42), Real(43), Real(44), Real(0), Real(0)}),
              "");
    EXPECT_EQ(room->m_active.count, before + 1);

    // The instance stays the same one and only its object changes, so the self pointer is still
    // good for the steps below.
    Act(self, "action_change_object", {Real(2), Real(0)});
    EXPECT_EQ(self->object_index, 2);

    CInstance* target = Put(1, 200, 200);
    g_ArgumentRelative = 1;
    // The point is relative to self: 100 + 105 = 205 on both axes. That lies within the target at
    // (200, 200) and away from self, which must stay unmarked.
    Act(self, "action_kill_position", {Real(105), Real(105)});  // (205, 205)
    g_ArgumentRelative = 0;
    // Killing only marks an instance during the action. It is not freed yet, which is why its
    // fields can still be read through the pointer here and for self below.
    EXPECT_EQ(target->marked, 1);
    EXPECT_EQ(self->marked, 0);
    Act(self, "action_kill_object", {});
    EXPECT_EQ(self->marked, 1);
    EXPECT_EQ(self->beingDestroyed, 1);
}

TEST_F(Actions, SpriteActionsSetTheImageFields) {
    CInstance* self = Put(0, 0, 0);
    const int other = AddSprite({0, 0, 3, 3}, 0, 0, 4);
    // The one scale argument goes to both axes.
    Act(self, "action_set_sprite", {Real(other), Real(2)});
    EXPECT_EQ(self->sprite_index, other);
    EXPECT_EQ(self->image_xscale, 2.0f);
    EXPECT_EQ(self->image_yscale, 2.0f);
    Act(self, "action_set_sprite", {Real(box), Real(0)});
    EXPECT_EQ(self->image_xscale, 2.0f) << "a scale of 0 keeps the scales";
    EXPECT_EQ(MessageOf(self, "action_set_sprite", {Real(99), Real(1)}), "Setting instance to non-existing sprite: 99");

    Act(self, "action_sprite_set", {Real(other), Real(2), Real(0.5)});
    EXPECT_EQ(self->image_index, 2.0f);
    EXPECT_EQ(self->image_speed, 0.5f);
    // The parts of the call are judged separately: the frame of -1 is left out, but the speed of 1
    // is still stored.
    Act(self, "action_sprite_set", {Real(other), Real(-1), Real(1)});
    EXPECT_GE(self->image_index, 0.0f) << "a negative frame is not stored";
    EXPECT_EQ(self->image_speed, 1.0f);

    // Mirror 1 negates the horizontal scale, 2 the vertical and 3 both, while 4 is out of range
    // and acts like 0. The scales are set from the arguments each time and not multiplied into the
    // old ones, so the cases can run on one instance without disturbing each other.
    struct Case {
        int mirror;
        float xs, ys;
    } cases[] = {{0, 2, 3}, {1, -2, 3}, {2, 2, -3}, {3, -2, -3}, {4, 2, 3}};
    for (const Case& c : cases) {
        Act(self, "action_sprite_transform", {Real(2), Real(3), Real(45), Real(c.mirror)});
        EXPECT_EQ(self->image_xscale, c.xs) << c.mirror;
        EXPECT_EQ(self->image_yscale, c.ys) << c.mirror;
        EXPECT_EQ(self->image_angle, 45.0f);
    }
    Act(self, "action_sprite_colour", {Real(0x00FF00), Real(0.5)});
    EXPECT_EQ(self->image_blend, 0x00FF00u);
    EXPECT_EQ(self->image_alpha, 0.5f);
}

TEST_F(Actions, IfVariableComparesTextsByBytesAndNumbersByDifference) {
    CInstance* self = Put(0, 0, 0);
    struct Case {
        RValue a, b;
        // 0 asks for equal, 1 for less, 2 for greater, 3 for less or equal and 4 for greater or
        // equal. An operation beyond these, such as 7, still answers 1 for equal numbers. NaN is
        // not equal to 3, and this gives 0 without a message.
        int operation;
        double want;
    };
    std::vector<Case> cases = {
        {Str("abc"), Str("abd"), 1, 1}, {Str("abc"), Str("abd"), 2, 0}, {Str("abd"), Str("abc"), 2, 1},
        {Str("abc"), Str("abc"), 0, 1}, {Str("\xC3\xA9"), Str("z"), 2, 1},  // bytes as unsigned: 0xC3 above 'z'
        {Real(2), Real(3), 1, 1},       {Real(2), Real(3), 3, 1},       {Real(3), Real(3), 3, 1},
        {Real(3), Real(3), 4, 1},       {Real(4), Real(3), 4, 1},       {Real(2), Real(3), 4, 0},
        {Real(3), Real(3), 7, 1},       {Real(NAN), Real(3), 0, 0},
    };
    for (Case& c : cases) {
        // Declared outside the lambda so that the answer survives it. Each case has to give both
        // the right answer and no message, and MessageOf would drop the answer.
        Held out;
        const std::string message = libtest::ReportOf([&] {
            Act(out, self, "action_if_variable", {c.a, c.b, Real(c.operation)});
        }).message;
        EXPECT_EQ(message, "");
        EXPECT_EQ(out.real(), c.want) << c.operation;
    }
    Held out;
    const std::string message =
        libtest::ReportOf([&] { Act(out, self, "action_if_variable", {Str("3"), Real(3), Real(0)}); }).message;
    // A text and a number are never converted to each other: "3" against 3 is reported, and the
    // answer is 0 even though they look equal.
    EXPECT_EQ(message, "Cannot compare arguments.");
    EXPECT_EQ(out.real(), 0);
}

TEST_F(Actions, IfActionsAnswerFromThePlaceTheCountAndTheGrid) {
    CInstance* self = Put(0, 100, 100);
    Put(1, 200, 200);             // not solid
    Put(1, 40, 40, true);         // solid
    // The cases for action_if_number give object, number and operation. Object 1 has two instances
    // here, so 2 equals 2 and 2 is less than 3, but 2 is not greater than 2; object 2 has none and
    // matches 0. For action_if_aligned, self at 100 fits the grids 50 and 25 but not 32, which
    // leaves 4 over, and a grid of 0 does not make the check fail. A die with one side or fewer
    // always answers 1.
    struct Case {
        const char* name;
        std::vector<double> args;
        bool relative;
        double want;
    } cases[] = {
        {"action_if_collision", {200, 200, 0}, false, 1},  // any instance there
        {"action_if_collision", {200, 200, 1}, false, 0},  // but no solid one
        {"action_if_collision", {100, 100, 0}, true, 1},   // (200, 200)
        {"action_if_collision", {40, 40, 1}, false, 1},
        {"action_if_empty", {200, 200, 0}, false, 1},      // free of solid instances
        {"action_if_empty", {200, 200, 1}, false, 0},      // but not of all
        {"action_if_empty", {0, 0, 1}, false, 1},
        {"action_if_object", {1, 40, 40}, false, 1},
        {"action_if_object", {1, 100, 100}, true, 1},
        {"action_if_object", {1, 0, 0}, false, 0},
        {"action_if_number", {1, 2, 0}, false, 1},
        {"action_if_number", {1, 3, 1}, false, 1},
        {"action_if_number", {1, 2, 2}, false, 0},
        {"action_if_number", {2, 0, 0}, false, 1},
        {"action_if_aligned", {50, 25}, false, 1},
        {"action_if_aligned", {32, 0}, false, 0},
        {"action_if_aligned", {0, -4}, false, 1},
        {"action_if_dice", {1}, false, 1},
        {"action_if_dice", {0.5}, false, 1},
    };
    for (const Case& c : cases) {
        // Set for each case, since the flag lasts from one call to the next and an absolute case
        // after a relative one would otherwise look at the wrong place.
        g_ArgumentRelative = c.relative ? 1 : 0;
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        Held out;
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        Function_CallByIndex(self, nullptr, &out.v, int(args.size()), ActionIndex(c.name), pointers.data());
        EXPECT_EQ(out.real(), c.want) << c.name << " " << c.args[0];
    }
    g_ArgumentRelative = 0;
    // action_if gives its value back as it is.
    Held same;
    // The answer is the text itself, not a number made from it, so this call needs the Held and
    // cannot go through Answer.
    Act(same, self, "action_if", {Str("yes")});
    EXPECT_EQ(same.text(), "yes");
}

TEST_F(Actions, IfDiceIsOneInSidesAndTakesAnyNumberOfSides) {
    CInstance* self = Put(0, 0, 0);
    Random_SetSeed(11);
    int ones = 0;
    // With two sides about half of the 2000 throws answer 1. The standard deviation is about 22,
    // so the limits of 850 and 1150 leave some seven of them on either side, and the fixed seed
    // makes the count repeatable.
    for (int k = 0; k < 2000; ++k) ones += int(Answer(self, "action_if_dice", {Real(2)}));
    EXPECT_GT(ones, 850);  // 1001 of 2000 draws on average
    EXPECT_LT(ones, 1150);
    // Beyond the largest draw the chance is next to none, and nothing overflows.
    for (double sides : {3e6, 1e300, double(INFINITY), double(NAN)}) {
        const double answer = Answer(self, "action_if_dice", {Real(sides)});
        EXPECT_TRUE(answer == 0 || answer == 1) << sides;
    }
}

TEST_F(Actions, SoundAndDrawingOfAbsentAssetsSayWhy) {
    CInstance* self = Put(0, 0, 0);
    // The option is global. It is switched off because these sound messages are checked for the
    // path without newAudio, and it is restored before the drawing checks.
    const bool savedAudio = g_Options.newAudio;
    g_Options.newAudio = false;
    EXPECT_EQ(MessageOf(self, "action_sound", {Real(5), Real(0)}), "Trying to play non-existing sound.");
    EXPECT_EQ(MessageOf(self, "action_end_sound", {Real(5)}), "Trying to stop non-existing sound.");
    EXPECT_EQ(Answer(self, "action_if_sound", {Real(5)}), 0);
    g_Options.newAudio = savedAudio;
    EXPECT_EQ(MessageOf(self, "action_draw_sprite", {Real(77), Real(0), Real(0), Real(0)}),
              "Trying to draw a non-existing sprite.");
    EXPECT_EQ(MessageOf(self, "action_draw_background", {Real(77), Real(0), Real(0), Real(0)}),
              "Trying to draw a non-existing background.");
    EXPECT_EQ(MessageOf(self, "action_replace_sprite", {Real(77), Str("x.png"), Real(1)}),
              "Trying to replace non-existing resource.");
    // The sprite box exists, so this call gets past the check on the resource and fails on the
    // path instead.
    EXPECT_EQ(MessageOf(self, "action_replace_sprite", {Real(box), Str("/no/such/file.png"), Real(1)}),
              "File does not exist.");
}

// Relative adds wrap at the ends of the 32-bit range as the integers they
// are, and a frame taken from an image index far outside that range is no
// conversion fault (the sanitizer build stops at either).
TEST_F(Actions, NumbersAtTheEndsOfTheirRangesAreNoFault) {
    const RunState saved = g_Run;
    CInstance* self = Put(0, 0, 0);
    g_ArgumentRelative = 1;
    // One step beyond each end of the range: INT32_MAX + 1 becomes INT32_MIN, INT32_MIN - 1
    // becomes INT32_MAX, and the alarm's INT32_MAX + 2 becomes INT32_MIN + 1. A plain signed
    // addition would be undefined behaviour in C++.
    g_Run.score = INT32_MAX;
    Act(self, "action_set_score", {Real(1)});
    EXPECT_EQ(g_Run.score, INT32_MIN);
    g_Run.lives = INT32_MIN;
    Act(self, "action_set_life", {Real(-1)});
    EXPECT_EQ(g_Run.lives, INT32_MAX);
    self->SetAlarm(1, INT32_MAX);
    Act(self, "action_set_alarm", {Real(2), Real(1)});
    EXPECT_EQ(self->GetAlarm(1), INT32_MIN + 1);
    g_ArgumentRelative = 0;
    g_Run = saved;
    // The frame argument of -1 makes the action take the frame from image_index. Converting 1e30
    // or NaN directly to an int is undefined in C++, so the call has to deal with such values
    // first, and it must draw without a message.
    for (const float index : {1e30f, -1e30f, NAN}) {
        self->image_index = index;
        EXPECT_EQ(MessageOf(self, "action_draw_sprite", {Real(box), Real(0), Real(0), Real(-1)}), "") << index;
    }
}

// Adds a fresh particle engine to the room of the base fixture. The slots are globals that keep
// ids into that engine, so they are emptied both after it starts and after it is freed; otherwise
// a test could begin with ids of systems, types or emitters that are gone.
class ActionParticles : public Actions {
public:
    ActionParticles() {
        Particle_Init();
        Action_EmptyParticleSlots();
    }
    ~ActionParticles() {
        Particle_Free();
        Action_EmptyParticleSlots();
    }
};

TEST_F(ActionParticles, BurstNeedsACreatedEmitterAndSlotsStayWithinSixteen) {
    CInstance* self = Put(0, 0, 0);
    const char* kMustCreate = "The particle emitter must first be created.";
    EXPECT_EQ(MessageOf(self, "action_partemit_burst", {Real(0), Real(0), Real(5)}), kMustCreate);
    EXPECT_EQ(MessageOf(self, "action_partemit_stream", {Real(3), Real(0), Real(5)}), kMustCreate);
    // Read only after the two failed calls. They reported a missing emitter but had already made
    // the shared system, and its id is kept to follow it through the rest of the test.
    const int system = Action_Particles().system;
    EXPECT_TRUE(ParticleSystem_Exists(system)) << "made by the first emitter action";

    Act(self, "action_parttype_create", {Real(0), Real(0), Real(-1), Real(1), Real(2), Real(0)});
    // A life of 30 to 30 steps gives the type a fixed, positive life. No step runs in this test,
    // so the burst of 5 can be counted exactly.
    Act(self, "action_parttype_life", {Real(0), Real(30), Real(30)});
    Act(self, "action_partemit_create", {Real(0), Real(0), Real(10), Real(20), Real(10), Real(20)});
    EXPECT_GE(Action_Particles().types[0], 0);
    EXPECT_GE(Action_Particles().emitters[0], 0);
    EXPECT_EQ(MessageOf(self, "action_partemit_burst", {Real(0), Real(0), Real(5)}), "");
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 5);

    // Destroying the emitter empties its slot, so a further burst is refused, yet the 5 particles
    // already released stay in the system.
    Act(self, "action_partemit_destroy", {Real(0)});
    EXPECT_EQ(Action_Particles().emitters[0], -1);
    EXPECT_EQ(MessageOf(self, "action_partemit_burst", {Real(0), Real(0), Real(5)}), kMustCreate);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 5);

    // Slots outside 0 to 15 are ignored, silently.
    EXPECT_EQ(MessageOf(self, "action_partemit_burst", {Real(16), Real(0), Real(5)}), "");
    Act(self, "action_parttype_life", {Real(-1), Real(1), Real(1)});
    Act(self, "action_partemit_create", {Real(16), Real(0), Real(0), Real(1), Real(0), Real(1)});
    // Starts at 1 because slot 0 still holds the type created above. Everything beyond it must be
    // untouched by the calls with slots 16 and -1.
    for (int k = 1; k < kActionParticleSlots; ++k) {
        EXPECT_EQ(Action_Particles().types[k], -1);
        EXPECT_EQ(Action_Particles().emitters[k], -1);
    }

    // Creating the system again empties every slot; destroying it leaves them.
    Act(self, "action_partemit_create", {Real(2), Real(0), Real(0), Real(1), Real(0), Real(1)});
    // Emitter 2 was created just before so that there is something to empty. The existing system
    // is reused: its id stays the same, its 5 particles go, both kinds of slot are emptied and the
    // depth becomes -5.
    Act(self, "action_partsyst_create", {Real(-5)});
    EXPECT_EQ(Action_Particles().system, system);
    EXPECT_EQ(Action_Particles().types[0], -1);
    EXPECT_EQ(Action_Particles().emitters[2], -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, -5.0f);
    Act(self, "action_parttype_create", {Real(4), Real(0), Real(-1), Real(1), Real(1), Real(0)});
    // Kept to compare after the system is destroyed. The type in slot 4 must keep its id, because
    // only the system's own id is reset to -1.
    const int type = Action_Particles().types[4];
    Act(self, "action_partsyst_destroy", {});
    EXPECT_EQ(Action_Particles().system, -1);
    EXPECT_FALSE(ParticleSystem_Exists(system));
    EXPECT_EQ(Action_Particles().types[4], type);
}

}  // namespace
}  // namespace actiontest

namespace actiontest {
namespace {

using roomtest::Game;

// Returns the first instance in the list of the current room with exactly this object, or null
// when there is none; children of the object do not count. The callers check for null before use.
CInstance* FirstOf(int object) {
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) {
        if (i->object_index == object) return i;
    }
    return nullptr;
}

// Counts the trace entries that begin with the given text; rfind from position 0 can match only at
// the start. "7.6 obj_plain" therefore counts one object's event, and "7.6" alone counts it for
// any object.
size_t Fired(const roomtest::Trace& t, const std::string& event) {
    size_t n = 0;
    for (const std::string& s : t) n += s.rfind(event, 0) == 0;
    return n;
}

// Events start with the flag clear and give the caller's value back; inherited
// runs the parent's event of the running one; lives run out once.
TEST(ActionEvents, EventsClearTheFlagInheritedRunsTheParentAndLivesRunOutOnce) {
    roomtest::FakeTime time;
    qbw::GameData data = Game::Make();
    // Gives obj_plain an event 7.6, the one for no more lives, so that it can show up in the
    // trace. This has to happen before the game is built from the data.
    data.AddEvent(roomtest::kPlain, 7, 6, qbw::ObjectEntryName("obj_plain", "7", 6));
    Game game(data);
    ASSERT_TRUE(game.loaded);
    const RunState saved = g_Run;
    StartFirstRoom();
    // Throws away the events traced while the room started, so that later counts hold only what
    // the test sets off.
    game.Take();

    // Stays -1 if the hook never runs, so the check for 0 also proves that the event took place.
    int seenInside = -1;
    game.hooks[{roomtest::kPlain, 3, 0}] = [&](CInstance* self) {
        seenInside = g_ArgumentRelative;
        Act(self, "action_set_relative", {Real(1)});
    };
    CInstance* plain = FirstOf(roomtest::kPlain);
    ASSERT_NE(plain, nullptr);
    // The hook sets the flag itself, so with a caller's value of 1 a leak out of the event would
    // look the same as a proper restore. The first run shows that the event starts with 0, and the
    // second, with a caller's value of 0, shows that the hook's 1 does not get out.
    g_ArgumentRelative = 1;
    Instance_PerformEvent(plain, plain, 3, 0);
    EXPECT_EQ(seenInside, 0);
    EXPECT_EQ(g_ArgumentRelative, 1);
    g_ArgumentRelative = 0;
    Instance_PerformEvent(plain, plain, 3, 0);
    EXPECT_EQ(g_ArgumentRelative, 0) << "the event's own setting ends with it";
    game.Take();

    // The child's step event calls inherited: the parent's step runs on the child.
    CInstance* child = FirstOf(roomtest::kChild);
    ASSERT_NE(child, nullptr);
    game.hooks[{roomtest::kChild, 3, 0}] = [&](CInstance* self) { Act(self, "action_inherited", {}); };
    Instance_PerformEvent(child, child, 3, 0);
    const roomtest::Trace trace = game.Take();
    // The first entry is the child's own step event and the second the parent's, called from
    // within it. The second names obj_parent as the owner of the event but obj_child and the
    // child's id as the instance it runs on.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[1], "3.0 obj_parent obj_child " + std::to_string(child->id));

    // Lives from 3 to 0 by a relative -3: the no-more-lives event once; again 0: not again.
    g_Run.lives = 3;
    g_ArgumentRelative = 1;
    Act(plain, "action_set_life", {Real(-3)});
    g_ArgumentRelative = 0;
    EXPECT_EQ(g_Run.lives, 0);
    EXPECT_EQ(Fired(game.Take(), "7.6 obj_plain"), 1u);
    // The flag is clear now, so this sets lives to 0 when they are already 0. The event belongs to
    // the change from above 0 to 0 or below, so no object may receive it again.
    Act(plain, "action_set_life", {Real(0)});
    EXPECT_EQ(Fired(game.Take(), "7.6"), 0u);
    g_Run = saved;
}

}  // namespace
}  // namespace actiontest

namespace actiontest {
namespace {

// What the stand-ins of the builtins called by name were given.
std::vector<std::string> g_given;
// What RecordShell hands back as its result. A test sets it to 0 for a shell call that worked and
// to -1 for one that failed.
double g_shellAnswer = 0;

// Stands in for draw_highscore. The numbers are cut to whole ones so that they can be compared as
// short texts.
void RecordNumbers(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) g_given.push_back(std::to_string(int(args[i].val)));
}
// Stands in for execute_shell and for screen_save. An argument that is not a text is recorded as
// "?", so it shows up in the comparison instead of giving a null pointer to the string.
void RecordShell(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) g_given.push_back(RValue_GetStringText(&args[i]) ? RValue_GetStringText(&args[i]) : "?");
    RValue_SetReal(result, g_shellAnswer);
}

// The table's corners are set before they are read: over a stack full of
// strings that point at one record, the call leaves its count as it was.
TEST_F(Actions, TheHighscoreTableSetsItsCornersBeforeUsingThem) {
    CInstance* self = Put(0, 0, 0);
    Function_Free();
    Action_RegisterFunctions();
    Function_Add("draw_highscore", RecordNumbers, 4, false);
    RValue bait = Str("bait");
    // A high count lets stray releases go by without freeing the record, and each of them would
    // still show as a difference from 1000 afterwards.
    bait.pRefString->m_refCount = 1000;
    g_given.clear();
    // Fills the stack just before the call, so a local RValue that the action left unset would
    // look like a string pointing at bait's record, and overwriting it would release that record.
    qbtest::ScribbleStack(&bait, sizeof bait);
    Act(self, "action_highscore_show", {});
    EXPECT_EQ(bait.pRefString->m_refCount, 1000);
    // Left, top, right and bottom of a 200-pixel square in the 320 x 240 room: (320 - 200) / 2 =
    // 60 and (240 - 200) / 2 = 20, then 200 more on each axis.
    EXPECT_EQ(g_given, (std::vector<std::string>{"60", "20", "260", "220"}));
    // Back to the one reference the test really holds, so that the free below releases the record.
    bait.pRefString->m_refCount = 1;
    RValue_Free(&bait);
    Function_Free();
}

TEST_F(Actions, HighscoreWebpageAndSnapshotCallTheirBuiltinsByName) {
    CInstance* self = Put(0, 0, 0);
    Function_Free();
    Action_RegisterFunctions();
    // Not registered yet: nothing happens and nothing is reported as an error.
    EXPECT_EQ(MessageOf(self, "action_highscore_show", {}), "");
    Function_Add("draw_highscore", RecordNumbers, 4, false);
    Function_Add("execute_shell", RecordShell, 2, false);
    Function_Add("screen_save", RecordShell, 1, true);

    // The room is 320 x 240: a 200-pixel square at its centre, whatever the arguments.
    g_given.clear();
    Act(self, "action_highscore_show", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7), Real(8),
                                        Real(9), Real(10), Real(11)});
    EXPECT_EQ(g_given, (std::vector<std::string>{"60", "20", "260", "220"}));

    g_given.clear();
    g_shellAnswer = 0;
    EXPECT_EQ(MessageOf(self, "action_webpage", {Str("https://example.invalid/a b")}), "");
    EXPECT_EQ(g_given, (std::vector<std::string>{"https://example.invalid/a b", ""}));
    // A negative result from the shell is what the action turns into its message. The number
    // passed further down gives the same message, but without any call to the shell.
    g_shellAnswer = -1;
    EXPECT_EQ(MessageOf(self, "action_webpage", {Str("x")}), "Failed to open the webpage.");
    g_given.clear();
    EXPECT_EQ(MessageOf(self, "action_webpage", {Real(3)}), "Failed to open the webpage.");
    EXPECT_TRUE(g_given.empty()) << "no text: the shell is not asked";

    g_given.clear();
    Act(self, "action_snapshot", {Str("shot.png")});
    EXPECT_EQ(g_given, (std::vector<std::string>{"shot.png"}));
    Function_Free();
}

}  // namespace
}  // namespace actiontest
