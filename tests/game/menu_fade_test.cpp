// The menu fade in a test room (room 2 after it stands for the menu): a
// placed one waits 30 steps, opens in 20 and goes at alpha 0 without a
// script; a closing one covers the screen in the 50th step, stops every
// sound and then runs its script, or only stops the sound without one.
#include <string>
#include <vector>

#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/room/live_rooms.h"

namespace {

using game_test::CallRecorder;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

TEST(MenuFade, APlacedFadeWaitsThirtyStepsAndOpensInTwenty) {
    GameRoom room;
    const int32_t fade = room.Place("oFadeMenu", 32, 0);
    room.AddRoom("rmSplashScreen");
    room.AddRoom("rmMainMenu");
    room.Start();
    CallRecorder calls({"audio_stop_all", "script_execute"});
    room.Frames(30);
    EXPECT_EQ(room.Get(fade, "alpha"), 1);
    EXPECT_EQ(room.Get(fade, "ticker"), 0);
    room.Frames(1);
    EXPECT_NEAR(room.Get(fade, "alpha"), 0.95, 1e-9);
    room.Frames(18);
    EXPECT_NEAR(room.Get(fade, "alpha"), 0.05, 1e-9);
    EXPECT_EQ(LiveInstancesOf("oFadeMenu").size(), 1u);
    room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oFadeMenu").empty()) << "gone at alpha 0";
    EXPECT_TRUE(calls.All().empty()) << "an opening fade stops nothing and runs nothing";
    EXPECT_EQ(Room_CurrentIndex(), 0);
}

TEST(MenuFade, AClosingFadeStopsTheSoundThenRunsItsScriptInTheFiftiethStep) {
    struct Case {
        bool script;
        int room;
    } const cases[] = {{true, 2}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? "scToMenu" : "no script");
        GameRoom room;
        const int32_t fade = room.Place("oFadeMenu", 0, 0);
        room.AddRoom("rmSplashScreen");
        room.AddRoom("rmMainMenu");
        room.Start();
        room.Set(fade, "alpha", 0);
        room.Set(fade, "alphaDir", 1);
        if (c.script) room.Set(fade, "fadeScript", qbl::index(qbl::scToMenu));
        CallRecorder calls({"audio_stop_all", "script_execute"});
        room.Frames(49);
        EXPECT_TRUE(calls.All().empty());
        EXPECT_EQ(LiveInstancesOf("oFadeMenu").size(), 1u);
        room.Frames(1);
        ASSERT_EQ(calls.All().size(), c.script ? 2u : 1u);
        EXPECT_EQ(calls.All()[0].name, "audio_stop_all") << "the sound stops first";
        EXPECT_EQ(Room_CurrentIndex(), c.room);
        if (!c.script) {
            EXPECT_TRUE(LiveInstancesOf("oFadeMenu").empty());
        }
    }
}

}  // namespace
