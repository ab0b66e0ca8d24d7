// The bunny and its catch in a play room: the player (made at (100, 128),
// its mask 94..105 x 107..127) catches a bunny it touches unless a plain,
// push-only, no-gravity or laser block stands over it; the catch made 2
// pixels below rests 60 steps, hops toward the player and ends touching it
// (step 61 at the earliest) or by its time (step 182), also when the player
// has died meanwhile.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "game/saved_play_room.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr int kBunnyX = 90, kBunnyY = 96;  // its box 90..121 x 96..127 meets the player's mask

// The play room after its first frame (the player made) or, with `begin`
// false, before it.
struct BunnyRoom : game_test::SavedPlayRoom {
    template <class Place>
    explicit BunnyRoom(Place place, bool begin = true) : SavedPlayRoom(place) {
        if (begin) p.room.Frames(1);
    }
    int32_t MakeCatch(double x, double y) {
        return static_cast<int32_t>(
            CallByName(p.room, p.controller, "instance_create", {x, y, double(GameRoom::ObjectIndex("oBunnyCatch"))}));
    }
};

// Blocks of 32 x 32 about their centre at (130, 112): over the bunny's right
// edge, clear of the player. The spiked block's box is 20 x 20 (120..139).
// Caught: the count up by exactly one, the catch made 2 pixels below the
// bunny, the player told (its own step takes the bunny in the same frame)
// and the panel shown (180, counted down once by the camera's end step);
// later contact changes nothing and the bunny is hidden.
TEST(Bunny, OnlyTheFourBlockingKindsOverItPreventTheCatch) {
    struct Case {
        const char* block;
        bool prevents;
    } cases[] = {{"", false},
                 {"oControlBlock", true},
                 {"oControlBlockPushOnly", true},
                 {"oControlBlockNoGrav", true},
                 {"oControlBlockLaser", true},
                 {"oControlBlockSpike", false},
                 {"oControlBlockPowered", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.block ? c.block : "no block");
        int32_t bunny = -1, block = -1;
        BunnyRoom b(
            [&](GameRoom& room) {
                bunny = room.Place("oBunny", kBunnyX, kBunnyY);
                if (*c.block) block = room.Place(c.block, 130, 112);
            },
            false);
        GameRoom& room = b.p.room;
        room.Set(bunny, "dir", 1);  // facing right its mask stays on its box
        if (c.prevents) {
            room.Frames(3);
            ASSERT_EQ(room.Get(bunny, "isCaught"), 0);
            EXPECT_EQ(room.Global("bunnyCount"), 0);
            EXPECT_TRUE(LiveInstancesOf("oBunnyCatch").empty());
            EXPECT_EQ(room.Get(b.Camera(), "guiDisplayTicks"), 0);
            room.Set(block, "x", 400);
        }
        room.Frames(1);
        ASSERT_EQ(room.Get(bunny, "isCaught"), 1);
        EXPECT_EQ(room.Global("bunnyCount"), 1);
        const auto catches = LiveInstancesOf("oBunnyCatch");
        ASSERT_EQ(catches.size(), 1u);
        EXPECT_EQ(room.Get(catches[0]->id, "x"), kBunnyX);
        EXPECT_EQ(room.Get(catches[0]->id, "y"), kBunnyY + 2);
        // The player takes a bunny it is told of in its own step once it stands still.
        EXPECT_TRUE(room.Get(b.Player(), "isBunny") == bunny || room.Get(b.Player(), "isBunnyTicks") == 179);
        EXPECT_EQ(room.Get(b.Camera(), "guiDisplayTicks"), 179);
        EXPECT_EQ(room.Get(bunny, "visible"), 1) << "hidden from the next step";
        room.Frames(5);
        EXPECT_EQ(room.Global("bunnyCount"), 1);
        EXPECT_EQ(room.Get(bunny, "visible"), 0);
        EXPECT_EQ(LiveInstancesOf("oBunnyCatch").size(), 1u);
    }
}

// Restored as caught (a save loaded before its first step): hidden, silent,
// never caught again.
TEST(Bunny, ABunnyRestoredAsCaughtIsNeverCaughtAgain) {
    int32_t bunny = -1;
    BunnyRoom b([&](GameRoom& room) { bunny = room.Place("oBunny", kBunnyX, kBunnyY); }, false);
    b.p.room.Set(bunny, "isCaught", 1);
    BuiltinRecorder sounds({"audio_play_sound_on"});
    b.p.room.Frames(300);
    EXPECT_EQ(b.p.room.Global("bunnyCount"), 0);
    EXPECT_EQ(b.p.room.Get(bunny, "visible"), 0);
    EXPECT_TRUE(LiveInstancesOf("oBunnyCatch").empty());
    EXPECT_TRUE(sounds.Of("audio_play_sound_on").empty());
}

// At the first step of each loop of its 51 frames (every 255 steps) a free
// bunny stops its last call, turns to a side drawn by choose and calls once
// (not looping); it starts with the latch set, so a loop it starts in makes
// no call.
TEST(Bunny, TurnsAndCallsOnceAtTheStartOfEachLoop) {
    int32_t bunny = -1;
    BunnyRoom b([&](GameRoom& room) { bunny = room.Place("oBunny", 400, kBunnyY); });
    GameRoom& room = b.p.room;
    room.Set(bunny, "animIndex", 0.5);
    room.Set(bunny, "flip", 1);
    room.Set(bunny, "dir", -1);
    room.Set(bunny, "soLoop", 4444);
    BuiltinRecorder calls({"choose", "audio_emitter_exists", "audio_play_sound_on", "audio_stop_sound"});
    calls.Answer("choose", [](const BuiltinCall& c) { return c.args.back(); });
    calls.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
    calls.Answer("audio_play_sound_on", [](const BuiltinCall&) { return 5150; });
    const double idle = GameRoom::SoundIndex("soBunny_Idle");
    double lastCall = 4444;
    int loopStarts = 0;
    for (int step = 1; step <= 3 * 255; ++step) {
        SCOPED_TRACE(step);
        calls.Clear();
        room.Frames(1);
        // animIndex before step k is 0.5 + 0.2 (k - 1): 51.1 at step 254, 102.1 at 509, 153.1 at 764.
        const bool start = step == 254 || step == 509 || step == 764;
        const auto played = calls.Of("audio_play_sound_on");
        ASSERT_EQ(played.size(), start ? 1u : 0u);
        size_t stops = 0;
        for (const BuiltinCall& c : calls.Of("audio_stop_sound")) stops += c.args[0] == lastCall;
        EXPECT_EQ(stops, start ? 1u : 0u);
        EXPECT_EQ(room.Get(bunny, "dir"), start || loopStarts > 0 ? 1 : -1);
        if (!start) continue;
        ++loopStarts;
        EXPECT_EQ(played[0].args[1], idle);
        EXPECT_EQ(played[0].args[2], 0) << "not looping";
        EXPECT_EQ(room.Get(bunny, "image_xscale"), 1);
        EXPECT_EQ(room.Get(bunny, "soLoop"), 5150);
        lastCall = 5150;
    }
    EXPECT_EQ(loopStarts, 3);
}

// Away from the player: rests on sBunny for 60 steps; from step 61 hops on
// sBunnyHop (7 frames), its phase carried over (12 mod 7 = 5, a landing
// sound at once); hop sounds at phase 1, impulses of one pixel a step toward
// the player at the first step rounding to phase 3, landings at phase 5;
// ends by its time in step 182 with five puffs (each one's rise drawn before
// its spread) and the collect sound.
TEST(BunnyCatch, AwayFromThePlayerItHopsTowardItAndEndsInStep182) {
    BunnyRoom b([](GameRoom&) {});
    GameRoom& room = b.p.room;
    const int32_t bunnyCatch = b.MakeCatch(400, 98);
    EXPECT_EQ(room.Get(bunnyCatch, "shadowLength"), 4);
    EXPECT_EQ(room.Get(bunnyCatch, "ticks"), 180);
    BuiltinRecorder calls({"audio_emitter_exists", "audio_play_sound_on", "audio_is_playing", "choose", "irandom",
                           "instance_create", "audio_play_sound", "audio_stop_sound"});
    calls.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
    calls.Answer("audio_play_sound_on", [](const BuiltinCall&) { return 31337; });
    calls.Answer("audio_is_playing", [](const BuiltinCall&) { return 0; });
    calls.Answer("choose", [](const BuiltinCall& c) { return c.args[0]; });
    // Of each puff, the rise is drawn first (3), then the spread (7).
    size_t spreads = 0;
    calls.Answer("irandom", [&spreads](const BuiltinCall& c) { return c.args[0] == 12 && spreads++ % 2 == 1 ? 7.0 : 3.0; });
    const double hop = GameRoom::SoundIndex("soBunny_Hop_1"), land = GameRoom::SoundIndex("soBunny_Land_1");
    const std::vector<int> hops = {76, 111, 146, 181}, lands = {61, 96, 131, 166}, impulses = {84, 119, 154};
    auto in = [](const std::vector<int>& steps, int step) {
        for (int s : steps) {
            if (s == step) return true;
        }
        return false;
    };
    double lastX = 400;
    for (int step = 1; step <= 181; ++step) {
        SCOPED_TRACE(step);
        calls.Clear();
        room.Frames(1);
        ASSERT_EQ(room.Get(bunnyCatch, "ticks"), 180 - step);
        EXPECT_EQ(room.Get(bunnyCatch, "sprite_index"), GameRoom::SpriteIndex(step <= 60 ? "sBunny" : "sBunnyHop"));
        EXPECT_EQ(room.Get(bunnyCatch, "dir"), 1);
        EXPECT_EQ(room.Get(bunnyCatch, "image_xscale"), 1);
        size_t hopSounds = 0, landSounds = 0;
        for (const BuiltinCall& c : calls.Of("audio_play_sound_on")) {
            hopSounds += c.args[1] == hop;
            landSounds += c.args[1] == land;
        }
        EXPECT_EQ(hopSounds, in(hops, step) ? 1u : 0u);
        EXPECT_EQ(landSounds, in(lands, step) ? 1u : 0u);
        const double x = room.Get(bunnyCatch, "x");
        if (in(impulses, step)) {
            EXPECT_EQ(room.Get(bunnyCatch, "xSpd"), -0.9) << "one pixel, then the friction";
            EXPECT_LT(x, lastX);
        }
        EXPECT_LE(x, lastX) << "only toward the player";
        lastX = x;
    }
    EXPECT_GE(lastX, 400 - 3 * 10) << "about ten pixels a hop";
    EXPECT_LE(lastX, 400 - 3 * 9);
    calls.Clear();
    room.Frames(1);
    EXPECT_FALSE(b.Exists(bunnyCatch));
    std::vector<std::vector<double>> puffs;
    for (const BuiltinCall& c : calls.Of("instance_create")) {
        if (c.args[2] == GameRoom::ObjectIndex("oParticlePuff")) puffs.push_back(c.args);
    }
    ASSERT_EQ(puffs.size(), 5u);
    for (const auto& puff : puffs) EXPECT_EQ(puff, (std::vector<double>{lastX - 6 + 7, 98 - 3, puff[2]}));
    size_t collect = 0;
    for (const BuiltinCall& c : calls.Of("audio_play_sound")) {
        if (c.args[0] == GameRoom::SoundIndex("soPlayer_Bunny_Collect")) {
            ++collect;
            EXPECT_EQ(c.args, (std::vector<double>{c.args[0], 5, 0}));
        }
    }
    EXPECT_EQ(collect, 1u);
    size_t stops = 0;
    for (const BuiltinCall& c : calls.Of("audio_stop_sound")) stops += c.args[0] == 31337;
    EXPECT_EQ(stops, 2u) << "its hop and landing sounds, by its destroy event";
}

// Touching the player: never ended while resting, ended in its first hopping
// step, 61. With the player dead from its tenth step (and the dead player's
// fade running), it keeps its side, tests no contact and ends in step 182.
TEST(BunnyCatch, TouchingThePlayerItEndsInStep61AndAfterThePlayerDiedInStep182) {
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "the player died" : "the player stays");
        BunnyRoom b([](GameRoom&) {});
        GameRoom& room = b.p.room;
        // Right of the player, facing right: its box 102..133 x 98..129.
        const int32_t bunnyCatch = b.MakeCatch(102, 98);
        const int32_t player = b.Player();
        const int last = dies ? 182 : 61;
        for (int step = 1; step < last; ++step) {
            if (dies && step == 10) room.Set(player, "isDeath", 1);
            room.Frames(1);
            ASSERT_TRUE(b.Exists(bunnyCatch)) << step;
            ASSERT_EQ(room.Get(bunnyCatch, "ticks"), 180 - step);
        }
        EXPECT_EQ(b.Exists(player), !dies);
        EXPECT_EQ(room.Get(bunnyCatch, "dir"), 1) << "the side it had";
        room.Frames(1);
        EXPECT_FALSE(b.Exists(bunnyCatch));
        room.Frames(5);
    }
}

}  // namespace
