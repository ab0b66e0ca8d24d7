// The spider web: held at its place while intact; a beam ending on it sets
// `burned`, and from its next step it burns for 40 steps (one sound, one
// fire particle a step over its cell for 39, then x = -1000, where it lets
// the beam through); a web burned before its first step goes silently; one
// whose `burned` is cleared comes back.
#include <memory>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::GameRoom;

constexpr double kNoone = -4;
constexpr int kWx = 480, kWy = 304;  // the web's cell: 480..511 x 304..335

struct WebRoom {
    explicit WebRoom(bool maker) {
        room.Preset("plyrObject", kNoone);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        web = room.Place("oSpiderWeb", kWx, kWy);
        if (maker) this->maker = room.Place("oLaserMaker", 320, 320);
        room.Start();
        // Every node alive, the first of a choice; sounds and fire noted, the fire made.
        calls = std::make_unique<BuiltinRecorder>(std::initializer_list<const char*>{"audio_emitter_exists", "choose", "audio_play_sound_on", "instance_create"});
        calls->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        calls->Answer("choose", [](const BuiltinCall& c) { return c.args[0]; });
    }
    // The burn sounds played since the room started.
    size_t BurnSounds() const {
        size_t n = 0;
        for (const BuiltinCall& c : calls->Of("audio_play_sound_on")) {
            n += c.args.size() > 1 && c.args[1] == GameRoom::SoundIndex("soCobweb_Burn_1");
        }
        return n;
    }
    // The fire particles made since the room started (each lives on after
    // it is made, so they are counted at their making).
    std::vector<BuiltinCall> Fires() const {
        std::vector<BuiltinCall> made;
        for (const BuiltinCall& c : calls->Of("instance_create")) {
            if (c.args.size() > 2 && c.args[2] == GameRoom::ObjectIndex("oParticleFire")) made.push_back(c);
        }
        return made;
    }

    GameRoom room;
    int32_t web = -1, maker = -1;
    std::unique_ptr<BuiltinRecorder> calls;
};

TEST(SpiderWeb, SetUpAndItsNodeAtTheCellsCentre) {
    WebRoom w(false);
    EXPECT_EQ(w.room.Get(w.web, "burned"), 0);
    EXPECT_EQ(w.room.Get(w.web, "burnGradient"), 1);
    EXPECT_EQ(w.room.Get(w.web, "init"), 1);
    EXPECT_EQ(w.room.Get(w.web, "phyMaterial"), 0);
    EXPECT_EQ(w.room.Get(w.web, "shadowLength"), 4);
    EXPECT_EQ(w.room.Get(w.web, "falloffReference"), 128);
    EXPECT_EQ(w.room.Get(w.web, "falloffMax"), 512);
}

// An intact web is put back at its start every step.
TEST(SpiderWeb, AnIntactWebIsHeldAtItsStart) {
    WebRoom w(false);
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "init"), 0);
    w.room.Set(w.web, "x", 100);
    w.room.Set(w.web, "burnGradient", 0.5);
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "x"), kWx);
    EXPECT_EQ(w.room.Get(w.web, "burnGradient"), 1);
}

// The beam of frame 1 ends on the web (1 px short of its cell) and sets
// `burned`. Burning steps count from frame 2: one sound in the first, a
// fire particle made in each of the first 39 anywhere over the cell, and
// x = -1000 in the 40th, after which the beam passes where it stood. A
// second hit while burning changes nothing.
TEST(SpiderWeb, ABeamBurnsItAwayInFortySteps) {
    WebRoom w(true);
    const int32_t shooter = static_cast<int32_t>(w.room.Get(w.maker, "blckLaserInstance"));
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(shooter, "laserHit"), w.web);
    EXPECT_EQ(qbl::GetAt(w.room.Instance(shooter), qbl::v::pointListX, 1), kWx - 1);
    EXPECT_EQ(w.room.Get(w.web, "burned"), 1);
    EXPECT_EQ(w.BurnSounds(), 0u);
    for (int step = 1; step <= 39; ++step) {
        w.room.Frames(1);
        ASSERT_EQ(w.BurnSounds(), 1u) << step;
        ASSERT_NEAR(w.room.Get(w.web, "burnGradient"), 1 - 0.025 * step, 1e-9) << step;
        ASSERT_EQ(w.room.Get(w.web, "x"), kWx) << step;
        const std::vector<BuiltinCall> fires = w.Fires();
        ASSERT_EQ(fires.size(), size_t(step)) << step;
        EXPECT_GE(fires.back().args[0], kWx);
        EXPECT_LT(fires.back().args[0], kWx + 32);
        EXPECT_GE(fires.back().args[1], kWy);
        EXPECT_LT(fires.back().args[1], kWy + 32);
        ASSERT_EQ(w.room.Get(shooter, "laserHit"), w.web) << "still a wall while it burns";
    }
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "x"), -1000);
    EXPECT_EQ(w.Fires().size(), 39u);
    EXPECT_EQ(w.room.Get(shooter, "laserHit"), kNoone) << "the way is open";
    w.room.Frames(5);
    EXPECT_EQ(w.room.Get(w.web, "x"), -1000);
    EXPECT_EQ(w.BurnSounds(), 1u);
    EXPECT_EQ(w.Fires().size(), 39u);
}

// The fire's offsets: the y offset is drawn first, then the x offset.
TEST(SpiderWeb, TheFiresVerticalOffsetIsDrawnFirst) {
    WebRoom w(false);
    w.room.Frames(1);
    w.room.Set(w.web, "burned", 1);
    w.calls.reset();
    BuiltinRecorder randoms({"random", "instance_create"});
    randoms.Answer("random", [&](const BuiltinCall&) { return randoms.Of("random").size() == 1 ? 5.0 : 9.0; });
    w.room.Run(w.web, qbl_Script_scSpiderWebStep);
    const std::vector<BuiltinCall> made = randoms.Of("instance_create");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args, (std::vector<double>{kWx + 9, kWy + 5, double(GameRoom::ObjectIndex("oParticleFire"))}));
}

// Burned before its first step (a save loaded): the first step only drops
// burnGradient to 0; the second moves it away, silently and without fire.
TEST(SpiderWeb, AWebLoadedAsBurnedGoesSilently) {
    WebRoom w(false);
    w.room.Set(w.web, "burned", 1);
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "x"), kWx);
    EXPECT_EQ(w.room.Get(w.web, "burnGradient"), 0);
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "x"), -1000);
    EXPECT_EQ(w.BurnSounds(), 0u);
    EXPECT_TRUE(w.Fires().empty());
    EXPECT_TRUE(w.calls->Of("choose").empty());
}

// `burned` cleared on a web that is gone (a checkpoint restored): back at
// its cell in the next step, and ready to burn again with its sound.
TEST(SpiderWeb, AGoneWebWhoseBurnedIsClearedComesBack) {
    WebRoom w(false);
    w.room.Set(w.web, "burned", 1);
    w.room.Frames(3);
    ASSERT_EQ(w.room.Get(w.web, "x"), -1000);
    w.room.Set(w.web, "burned", 0);
    w.room.Frames(1);
    EXPECT_EQ(w.room.Get(w.web, "x"), kWx);
    EXPECT_EQ(w.room.Get(w.web, "burnGradient"), 1);
    w.room.Set(w.web, "burned", 1);
    w.room.Frames(1);
    EXPECT_EQ(w.BurnSounds(), 1u);
}

}  // namespace
