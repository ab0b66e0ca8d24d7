// The easing curves: values worked out by hand from their formulas, and the
// caller's t and d left as the scripts leave them.
#include <cmath>

#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;

// Each curve first divides t by d / 2, then takes the second half from 1 on, so the midpoint
// already belongs to it. There the cubic and quartic shift t by 2 and the quadratic by 1.
// Quadratic at 45 of 60: 45 / 30 = 1.5, t becomes 0.5, and -50 * (0.5 * -1.5 - 1) = 87.5.
TEST(Tweens, InOutCurvesAndTheArch) {
    struct Case {
        const char* name;
        CompiledScriptFn script;
        // In the order t, b (start value), c (total change, may be negative), d (duration).
        std::vector<double> args;
        double value, t;  // t left in the caller
    } cases[] = {
        {"cubic start", qbl_Script_tween_cubic, {0, 10, 20, 60}, 10, 0},
        {"cubic first half", qbl_Script_tween_cubic, {15, 10, 20, 60}, 11.25, 0.5},
        {"cubic midpoint", qbl_Script_tween_cubic, {30, 10, 20, 60}, 20, -1},
        {"cubic end", qbl_Script_tween_cubic, {60, 10, 20, 60}, 30, 0},
        {"cubic past the end", qbl_Script_tween_cubic, {90, 0, 1, 60}, 1.5, 1},
        {"quadratic first half", qbl_Script_tween_quadratic, {15, 0, 100, 60}, 12.5, 0.5},
        {"quadratic midpoint", qbl_Script_tween_quadratic, {30, 0, 100, 60}, 50, 0},
        {"quadratic second half", qbl_Script_tween_quadratic, {45, 0, 100, 60}, 87.5, 0.5},
        {"quadratic end", qbl_Script_tween_quadratic, {60, 5, 100, 60}, 105, 1},
        {"quartic first half", qbl_Script_tween_quartic, {15, 0, 1, 60}, 0.03125, 0.5},
        {"quartic midpoint", qbl_Script_tween_quartic, {30, 0, 1, 60}, 0.5, -1},
        {"quartic second half", qbl_Script_tween_quartic, {45, 0, 1, 60}, 0.96875, -0.5},
        {"quartic end", qbl_Script_tween_quartic, {60, 2, -4, 60}, -2, 0},
    };
    GameRoom room;
    // The arguments end up as variables of this instance; one caller serves all cases because each
    // run overwrites all four.
    const int32_t caller = room.Place("oShootPrompt", 0, 0);
    room.Start();
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(room.Run(caller, c.script, c.args), c.value) << c.name;
        EXPECT_DOUBLE_EQ(room.Get(caller, "t"), c.t) << c.name;
        EXPECT_EQ(room.Get(caller, "b"), c.args[1]) << c.name;
        EXPECT_EQ(room.Get(caller, "c"), c.args[2]) << c.name;
        EXPECT_EQ(room.Get(caller, "d"), c.args[3]) << c.name;
    }
}

// The value is sin(pi * t / d): 15 of 60 gives sin 45 degrees, and 90 of 60 runs on to sin 270
// degrees, -1.
TEST(Tweens, OutAndBackIsASineArchWithoutClamping) {
    struct Case {
        double t, d, value;
    } cases[] = {{0, 60, 0}, {30, 60, 1}, {15, 60, std::sqrt(0.5)}, {60, 60, 0}, {90, 60, -1}};
    GameRoom room;
    const int32_t caller = room.Place("oShootPrompt", 0, 0);
    room.Start();
    for (const Case& c : cases) {
        // An absolute tolerance, since sin(pi) in doubles is about 1e-16 and not exactly 0.
        EXPECT_NEAR(room.Run(caller, qbl_Script_tween_outnback, {c.t, c.d}), c.value, 1e-12) << c.t;
        // Unlike the in-out curves, this one leaves t unscaled.
        EXPECT_EQ(room.Get(caller, "t"), c.t);
        EXPECT_EQ(room.Get(caller, "d"), c.d);
    }
}

}  // namespace
