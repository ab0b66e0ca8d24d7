// The super secret in a play room (the player made at (100, 128), its mask
// 94..105 x 107..127): found by the player's touch only, counted once with
// one sound and the panel, opening by half a frame a step; loaded as found
// it starts open, silent and uncounted. Its eye follows the room's design.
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

// A play room with a secret placed at (x, y) (its 16 x 16 box from there)
// and, when given, another object; three secrets found before.
struct SecretRoom : game_test::SavedPlayRoom {
    SecretRoom(int x, int y, const char* other = nullptr, int ox = 0, int oy = 0)
        : SavedPlayRoom([&](GameRoom& room) {
              room.Place("oSuperSecret", x, y);
              if (other) room.Place(other, ox, oy);
          }),
          secret(game_test::LiveInstancesOf("oSuperSecret").at(0)->id) {
        p.room.SetGlobal("secretCount", 3);
    }
    // The times the found sound was played since the recorder was made.
    size_t FoundSounds() const {
        size_t n = 0;
        for (const BuiltinCall& c : sounds->Of("audio_play_sound")) {
            if (c.args[0] == GameRoom::SoundIndex("soEnd_Secret_Count")) {
                ++n;
                EXPECT_EQ(c.args, (std::vector<double>{c.args[0], 5, 0}));
            }
        }
        return n;
    }
    void Record() { sounds = std::make_unique<BuiltinRecorder>(std::initializer_list<const char*>{"audio_play_sound"}); }

    const int32_t secret;
    std::unique_ptr<BuiltinRecorder> sounds;
};

// Touched in frame 1 (the player is made in its begin step): the frames
// shown from that step on are 0 0 1 1 2 2 3 3 4 4 5 and 5 for good; the
// count rises once, the sound plays once and the panel shows (180, counted
// down once a step by the camera's end step), however long the player stays.
TEST(SuperSecret, ThePlayersTouchFindsItOnceAndItOpensOverTenSteps) {
    SecretRoom s(96, 112);  // its box 96..111 x 112..127 meets the player's mask
    s.Record();
    const int frames[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5};
    for (size_t step = 0; step < std::size(frames); ++step) {
        s.p.room.Frames(1);
        EXPECT_EQ(std::floor(s.p.room.Get(s.secret, "image_index")), frames[step]) << "step " << step;
        if (step == 0) {
            EXPECT_EQ(s.p.room.Get(s.Camera(), "guiDisplayTicks"), 179);
        }
    }
    EXPECT_EQ(s.p.room.Get(s.secret, "isFound"), 1);
    EXPECT_EQ(s.p.room.Global("secretCount"), 4);
    EXPECT_EQ(s.FoundSounds(), 1u);
    EXPECT_EQ(s.p.room.Get(s.p.controller, "gotEye"), 1) << "the controller's beaten test sees it";
}

// Units other than the player find nothing: a block standing on the secret.
TEST(SuperSecret, OnlyThePlayerFindsIt) {
    for (const char* block : {"oControlBlock", "oControlBlockPushOnly", "oControlBlockNoGrav"}) {
        SCOPED_TRACE(block);
        SecretRoom s(400, 112, block, 408, 112);  // the block's box 392..423 x 96..127 covers it
        s.Record();
        s.p.room.Frames(20);
        EXPECT_EQ(s.p.room.Get(s.secret, "isFound"), 0);
        EXPECT_EQ(s.p.room.Get(s.secret, "image_index"), 0);
        EXPECT_EQ(s.p.room.Global("secretCount"), 3);
        EXPECT_EQ(s.FoundSounds(), 0u);
    }
}

// Found before its first step (the save's value read by the controller's
// first begin step): open at once, silent, not counted, the player's touch
// changing nothing.
TEST(SuperSecret, LoadedAsFoundItStartsOpenSilentAndUncounted) {
    SecretRoom s(96, 112);
    s.p.room.Set(s.secret, "isFound", 1);
    s.Record();
    for (int step = 0; step < 12; ++step) {
        s.p.room.Frames(1);
        EXPECT_EQ(s.p.room.Get(s.secret, "image_index"), 5) << step;
    }
    EXPECT_EQ(s.p.room.Global("secretCount"), 3);
    EXPECT_EQ(s.FoundSounds(), 0u);
    EXPECT_EQ(s.p.room.Get(s.Camera(), "guiDisplayTicks"), 0);
}

// The eye by the design the room had when it was made, chosen in the first
// step; LIBRARY2 and any other design keep the plain eye.
TEST(SuperSecret, ItsEyeFollowsTheRoomsDesign) {
    const struct {
        double design;
        const char* sprite;
    } cases[] = {{0, "sWallEyeSecret"}, {1, "sWallEyeSecretGrass"}, {2, "sWallEyeSecretLibrary"},
                 {3, "sWallEyeSecret"}, {7, "sWallEyeSecret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        GameRoom room;
        room.Preset("roomDesign", c.design);
        const int32_t secret = room.Place("oSuperSecret", 400, 112);
        room.Start();
        EXPECT_EQ(room.Get(secret, "myDesign"), c.design);
        room.SetGlobal("roomDesign", 0);
        room.Set(secret, "sprite_index", GameRoom::SpriteIndex("sWallEyeSecret"));
        qbl_Object_oSuperSecret_Step_0(room.Instance(secret), room.Instance(secret));
        EXPECT_EQ(room.Get(secret, "sprite_index"), GameRoom::SpriteIndex(c.sprite));
        EXPECT_EQ(room.Get(secret, "init"), 1);
    }
}

}  // namespace
