// Trigger links: a receiver reads its trigger in its own step, so a link
// adds a step of delay exactly when the receiver's object steps before its
// trigger's (button 105 < wall eyes 108-111 < lock block 112 < lock-on 113 <
// timer 114; laser catcher 40); links to nothing, or to an instance that has
// no `triggerActive`, read off (a runtime error would end the test program).
#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "game/game_harness.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;
using game_test::PuzzleRoom;

constexpr int kOnFrom = 3;  // after the lock block's first step, which reads nothing

// A chain: objects[0] the first trigger (the room's button, or a catcher),
// each next one linked to the one before; the last is the receiver. The
// delay counts from the step the source (objects[source]) turns on to the
// step the receiver shows it.
struct Chain {
    const char* what;
    std::vector<const char*> objects;
    size_t source;
    int delay;
};

TEST(TriggerLink, ALinkAddsAStepOnlyWhenTheReceiverStepsBeforeItsTrigger) {
    const Chain chains[] = {
        {"button -> lock block", {"oTriggerButton", "oTriggerLockBlock"}, 0, 0},
        {"button -> lock-on -> lock block", {"oTriggerButton", "oTriggerLockOn", "oTriggerLockBlock"}, 0, 1},
        {"button -> timer -> lock block", {"oTriggerButton", "oTriggerTimer", "oTriggerLockBlock"}, 0, 1},
        {"button -> wall eye", {"oTriggerButton", "oWallEyeGreen"}, 0, 0},
        {"lock-on -> wall eye", {"oTriggerButton", "oTriggerLockOn", "oWallEyeOrange"}, 1, 1},
        {"lock-on -> lock block", {"oTriggerButton", "oTriggerLockOn", "oTriggerLockBlock"}, 1, 1},
        {"timer -> wall eye", {"oTriggerButton", "oTriggerTimer", "oWallEyeRed"}, 1, 1},
        {"catcher -> lock block", {"oLaserCatcher", "oTriggerLockBlock"}, 0, 0},
        {"catcher -> lock-on -> wall eye", {"oLaserCatcher", "oTriggerLockOn", "oWallEyeBlue"}, 0, 1},
    };
    for (const Chain& c : chains) {
        const bool catcher = std::string(c.objects[0]) == "oLaserCatcher";
        PuzzleRoom p;
        // A catcher is lit by a maker that shoots at it while the button is pressed.
        int32_t maker = -1;
        if (catcher) {
            for (const char* zero : {"inputMethod", "debugMode", "timeTicker"}) p.room.Preset(zero, 0);
            p.room.Preset("plyrObject", -4);
            maker = p.room.Place("oLaserMaker", 416, 128);
        }
        std::vector<int32_t> ids = {catcher ? p.room.Place("oLaserCatcher", 480, 128) : p.button};
        for (size_t n = 1; n < c.objects.size(); ++n) ids.push_back(p.room.Place(c.objects[n], 320, 240 - 64 * int(n)));
        p.Start();
        if (catcher) {
            p.Link(maker, p.button);
            p.room.Set(maker, "startActive", 0);
        }
        for (size_t n = 1; n < ids.size(); ++n) p.Link(ids[n], ids[n - 1]);
        const int32_t receiver = ids.back();
        const bool eye = std::string(c.objects.back()).rfind("oWallEye", 0) == 0;
        int sourceOn = 0, shown = 0;
        for (int step = 1; step <= 8 && !shown; ++step) {
            if (step == kOnFrom) p.Press();
            p.room.Frames(1);
            if (!sourceOn && p.room.Get(ids[c.source], "triggerActive") == 1) sourceOn = step;
            const bool reacted = eye ? p.room.Get(receiver, "image_index") > 0
                                     : p.room.Get(receiver, "mask_index") == GameRoom::SpriteIndex("sMaskNone");
            if (reacted) shown = step;
        }
        ASSERT_GT(sourceOn, 0) << c.what;
        ASSERT_GT(shown, 0) << c.what;
        EXPECT_EQ(shown - sourceOn, c.delay) << c.what;
    }
}

// Every receiver on one button that steps after it switches in the button's step.
TEST(TriggerLink, SeveralReceiversOnOneButtonSwitchTogether) {
    PuzzleRoom p;
    std::vector<int32_t> locks, eyes;
    for (int n = 0; n < 3; ++n) locks.push_back(p.room.Place("oTriggerLockBlock", 320 + 32 * n, 160));
    for (const char* eye : {"oWallEyeRed", "oWallEyeBlue", "oWallEyeGreen", "oWallEyeOrange"}) {
        eyes.push_back(p.room.Place(eye, 400, 32));
    }
    p.Start();
    for (int32_t r : locks) p.Link(r, p.button);
    for (int32_t r : eyes) p.Link(r, p.button);
    p.room.Frames(2);
    p.Press();
    p.room.Frames(1);
    for (int32_t r : locks) EXPECT_EQ(p.room.Get(r, "lockGradient"), 0.9375) << r;
    for (int32_t r : eyes) EXPECT_EQ(p.room.Get(r, "image_index"), 0.5) << r;
    EXPECT_EQ(p.Played(game_test::kLockSounds).size(), 3u);
}

// No instance of that id, the receiver itself (lock blocks and eyes have no
// `triggerActive`; four lock blocks of one sewer room keep their self-link),
// or an instance without one: all read off, so only an inverted block opens.
TEST(TriggerLink, LinksToNothingOrToNoTriggerReadOff) {
    enum Target { kSelf, kMissing, kWall };
    struct Case {
        const char* what;
        Target target;
        double startActive;
        bool open;
    } cases[] = {
        {"self-linked", kSelf, 0, false},       {"self-linked, inverted", kSelf, 1, true},
        {"missing id", kMissing, 0, false},     {"missing id, inverted", kMissing, 1, true},
        {"a wall, no trigger", kWall, 0, false}, {"a wall, inverted", kWall, 1, true},
    };
    PuzzleRoom p;
    const int32_t wall = p.room.Place("oWall", 0, 0);
    std::vector<int32_t> locks, eyes;
    for (size_t n = 0; n < std::size(cases); ++n) {
        locks.push_back(p.room.Place("oTriggerLockBlock", 32 + 48 * int(n), 160));
        eyes.push_back(p.room.Place("oWallEyeRed", 32 + 48 * int(n), 32));
    }
    const int32_t timer = p.room.Place("oTriggerTimer", 0, 64);
    const int32_t lockOn = p.room.Place("oTriggerLockOn", 0, 96);
    p.Start();
    const auto targetOf = [&](Target t, int32_t self) -> double { return t == kSelf ? self : t == kMissing ? 999999 : wall; };
    for (size_t n = 0; n < std::size(cases); ++n) {
        p.Link(locks[n], targetOf(cases[n].target, locks[n]));
        p.Link(eyes[n], targetOf(cases[n].target, eyes[n]));
        p.room.Set(locks[n], "startActive", cases[n].startActive);
    }
    p.Link(timer, 999999);
    p.Link(lockOn, 999999);
    p.Press();  // the button is on throughout, and nobody here reads it
    p.room.Frames(20);
    for (size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ(p.room.Get(locks[n], "active"), 0) << cases[n].what;
        EXPECT_EQ(p.room.Get(locks[n], "lockGradient"), cases[n].open ? 0 : 1) << cases[n].what;
        EXPECT_EQ(p.room.Get(locks[n], "mask_index"),
                  GameRoom::SpriteIndex(cases[n].open ? "sMaskNone" : "sMaskBlock"))
            << cases[n].what;
        EXPECT_EQ(p.room.Get(eyes[n], "image_index"), 0) << cases[n].what;
        EXPECT_EQ(p.room.Get(eyes[n], "active"), 0) << cases[n].what;
    }
    EXPECT_EQ(p.room.Get(timer, "triggerActive"), 0);
    EXPECT_EQ(p.room.Get(lockOn, "triggerActive"), 0);
    // Three inverted blocks opened, the others stayed silent.
    EXPECT_EQ(p.Played(game_test::kLockSounds).size(), 3u);
}

// A trigger destroyed while on reads off from then on.
TEST(TriggerLink, ADestroyedTriggerReadsOff) {
    PuzzleRoom p;
    const int32_t lock = p.room.Place("oTriggerLockBlock", 320, 160);
    const int32_t eye = p.room.Place("oWallEyeRed", 320, 32);
    p.Start();
    p.Link(lock, p.button);
    p.Link(eye, p.button);
    p.Press();
    p.room.Frames(3);
    ASSERT_EQ(p.room.Get(lock, "mask_index"), GameRoom::SpriteIndex("sMaskNone"));
    game_test::CallByName(p.room, p.button, "instance_destroy", {});
    p.room.Frames(2);
    EXPECT_EQ(p.room.Get(lock, "mask_index"), GameRoom::SpriteIndex("sMaskBlock"));
    EXPECT_EQ(p.room.Get(lock, "active"), 0);
    EXPECT_EQ(p.room.Get(eye, "image_index"), 0);
}

// A receiver copies its trigger's value as it stands; the link test reads
// the copy's positive side truncated, so 0.75 engages neither a lock block
// that follows its trigger nor one that inverts it. The wall eye and the
// timer test the value's truth, so for them it is on.
TEST(TriggerLink, AReceiverCopiesTheTriggersValueAndTheLinkTestTruncatesIt) {
    PuzzleRoom p;
    const int32_t trigger = p.room.Place("oWall", 0, 0);  // a value no step of its own rewrites
    const int32_t follows = p.room.Place("oTriggerLockBlock", 320, 160);
    const int32_t inverts = p.room.Place("oTriggerLockBlock", 400, 160);
    const int32_t eye = p.room.Place("oWallEyeRed", 320, 32);
    const int32_t timer = p.room.Place("oTriggerTimer", 0, 64);
    p.Start();
    p.room.Set(trigger, "triggerActive", 0.75);
    for (int32_t r : {follows, inverts, eye, timer}) p.Link(r, trigger);
    p.room.Set(inverts, "startActive", 1);
    p.room.Frames(20);
    for (int32_t lock : {follows, inverts}) {
        EXPECT_EQ(p.room.Get(lock, "active"), 0.75) << lock;
        EXPECT_EQ(p.room.Get(lock, "lockGradient"), 1) << lock;
        EXPECT_EQ(p.room.Get(lock, "mask_index"), GameRoom::SpriteIndex("sMaskBlock")) << lock;
    }
    EXPECT_EQ(p.room.Get(eye, "active"), 0.75);
    EXPECT_EQ(p.room.Get(eye, "image_index"), 5);
    EXPECT_EQ(p.room.Get(timer, "triggerActive"), 1);
    EXPECT_TRUE(p.Played(game_test::kLockSounds).empty());
}

}  // namespace
