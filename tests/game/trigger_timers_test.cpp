// The timer and lock-on triggers, fed by the floor button (which steps before
// both): the timer's hold and its restart, the lock-on's latch and what it
// does to a lock block that reads it, and a lock-on brought back by the save.
#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"
#include "game/save_area.h"

namespace {

using game_test::GameRoom;
using game_test::PuzzleRoom;

struct TimerRoom : PuzzleRoom {
    explicit TimerRoom(double hold) {
        timer = room.Place("oTriggerTimer", 32, 32);
        unlinked = room.Place("oTriggerTimer", 64, 32);
        Start();
        Link(timer, button);
        room.Set(timer, "triggerActiveMaxTicks", hold);
    }
    // Runs steps 1 to last with the button pressed in the given steps; the
    // timer's output after each.
    std::vector<double> Run(int last, const std::vector<int>& pressed) {
        std::vector<double> out;
        for (int step = 1; step <= last; ++step) {
            if (std::find(pressed.begin(), pressed.end(), step) != pressed.end()) {
                Press();
            } else {
                Release();
            }
            room.Frames(1);
            out.push_back(room.Get(timer, "triggerActive"));
            EXPECT_EQ(room.Get(unlinked, "triggerActive"), 0) << "an unlinked timer reads itself";
        }
        return out;
    }
    int32_t timer = -1, unlinked = -1;
};

// 1 in the steps from..to, 0 in the others up to last.
std::vector<double> OnBetween(int from, int to, int last) {
    std::vector<double> out;
    for (int step = 1; step <= last; ++step) out.push_back(step >= from && step <= to ? 1 : 0);
    return out;
}

TEST(TimerTrigger, SetUpLinksItToItself) {
    TimerRoom t(30);
    EXPECT_EQ(t.room.Get(t.unlinked, "targetTrigger"), t.unlinked);
    EXPECT_EQ(t.room.Get(t.unlinked, "triggerActive"), 0);
    EXPECT_EQ(t.room.Get(t.unlinked, "triggerActiveMaxTicks"), 0);
    EXPECT_EQ(t.room.Get(t.unlinked, "triggerActiveTicks"), 0);
}

TEST(TimerTrigger, HoldsThirtyStepsAfterItsInputGoesOff) {
    TimerRoom t(30);
    EXPECT_EQ(t.Run(40, {1, 2, 3, 4, 5}), OnBetween(1, 35, 40));
    EXPECT_EQ(t.room.Get(t.timer, "triggerActiveTicks"), 0);
}

TEST(TimerTrigger, ANewActivationDuringTheHoldStartsItAgain) {
    TimerRoom t(30);
    EXPECT_EQ(t.Run(19, {1, 2, 3, 4, 5}), OnBetween(1, 19, 19));
    EXPECT_EQ(t.room.Get(t.timer, "triggerActiveTicks"), 16);
    t.Press();
    t.room.Frames(1);
    EXPECT_EQ(t.room.Get(t.timer, "triggerActiveTicks"), 30) << "step 20";
    std::vector<double> rest = t.Run(32, {});
    EXPECT_EQ(rest, OnBetween(1, 30, 32)) << "steps 21 to 52: on to 50, off from 51";
}

TEST(TimerTrigger, WithoutAHoldItFollowsItsInput) {
    TimerRoom t(0);
    EXPECT_EQ(t.Run(6, {2, 3, 5}), (std::vector<double>{0, 1, 1, 0, 1, 0}));
}

struct LockOnRoom : PuzzleRoom {
    LockOnRoom() {
        lock = room.Place("oTriggerLockBlock", 320, 240);
        lockOn = room.Place("oTriggerLockOn", 32, 32);
        unlinked = room.Place("oTriggerLockOn", 64, 32);
        Start();
        Link(lockOn, button);
        Link(lock, lockOn);
    }
    int32_t lock = -1, lockOn = -1, unlinked = -1;
};

// Pressed in step 3 alone: the lock-on is on in that step, the lock block
// (which steps before it) opens from step 4 and never closes again.
TEST(LockOnTrigger, LatchesInThePressStepAndKeepsItsLockBlockOpenForGood) {
    LockOnRoom p;
    EXPECT_EQ(p.room.Get(p.lockOn, "targetTrigger"), p.button);
    EXPECT_EQ(p.room.Get(p.unlinked, "targetTrigger"), p.unlinked);
    p.room.Frames(2);
    EXPECT_EQ(p.room.Get(p.lockOn, "triggerActive"), 0);
    p.Press();
    p.room.Frames(1);
    EXPECT_EQ(p.room.Get(p.lockOn, "triggerActive"), 1) << "step 3";
    EXPECT_EQ(p.room.Get(p.lock, "mask_index"), GameRoom::SpriteIndex("sMaskBlock")) << "step 3";
    EXPECT_EQ(p.room.Get(p.lock, "lockGradient"), 1);
    p.Release();
    p.room.Frames(1);
    EXPECT_EQ(p.room.Get(p.button, "triggerActive"), 0) << "step 4";
    EXPECT_EQ(p.room.Get(p.lock, "mask_index"), GameRoom::SpriteIndex("sMaskNone")) << "step 4";
    EXPECT_EQ(p.room.Get(p.lock, "lockGradient"), 0.9375);
    p.room.Frames(40);
    EXPECT_EQ(p.room.Get(p.lockOn, "triggerActive"), 1);
    EXPECT_EQ(p.room.Get(p.lock, "lockGradient"), 0);
    EXPECT_EQ(p.room.Get(p.lock, "mask_index"), GameRoom::SpriteIndex("sMaskNone"));
    EXPECT_EQ(p.room.Get(p.unlinked, "triggerActive"), 0) << "an unlinked lock-on reads itself";
}

// The controller's first begin step reads "_on" back before any step: a
// wall eye, which steps before the lock-on, already sees it on in step 1.
TEST(LockOnTrigger, ALockOnSavedOnIsOnInTheRoomsFirstStep) {
    for (const bool saved : {true, false}) {
        game_test::PlayRoom p;
        const int32_t lockOn = p.room.Place("oTriggerLockOn", 32, 32);
        const int32_t eye = p.room.Place("oWallEyeBlue", 64, 32);
        p.room.Start();
        game_test::SaveArea saves;
        saves.Use(p.room);
        game_test::Tag(p.room, lockOn, "oTriggerLockOn_L1");
        p.room.Set(eye, "targetTrigger", lockOn);
        saves.Put("save.sav", std::string("[rmTest]\r\noTriggerLockOn_L1_on=\"") + (saved ? "1" : "0") + ".000000\"\r\n");
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(lockOn, "triggerActive"), saved ? 1 : 0);
        EXPECT_EQ(p.room.Get(eye, "image_index"), saved ? 0.5 : 0);
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(lockOn, "triggerActive"), saved ? 1 : 0);
    }
}

}  // namespace
