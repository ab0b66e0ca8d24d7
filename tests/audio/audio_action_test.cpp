// The sound actions on the current audio system: play, ask and stop.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/sound_hardware.h"

namespace audiotest {
namespace {

TEST_F(AudioTest, SoundActionsPlayAskAndStopASound) {
    Begin();
    EXPECT_EQ(Num("action_if_sound", {kLong}), 0);
    Do("action_sound", {kLong, 1});
    EXPECT_EQ(Num("action_if_sound", {kLong}), 1);
    EXPECT_EQ(Num("action_if_sound", {kShort}), 0);
    // Looping: still playing after twice its length.
    RenderSeconds(1.0);
    EXPECT_EQ(Num("action_if_sound", {kLong}), 1);
    Do("action_end_sound", {kLong});
    SoundTick();  // a stop is soft: the voice goes at the next tick
    EXPECT_EQ(Num("action_if_sound", {kLong}), 0);
    // Without the loop flag it ends by itself.
    Do("action_sound", {kShort, 0});
    EXPECT_EQ(Num("action_if_sound", {kShort}), 1);
    RenderSeconds(0.5);
    EXPECT_EQ(Num("action_if_sound", {kShort}), 0);
}

}  // namespace
}  // namespace audiotest
