// Game rooms whose audio starts as the game's preparation starts it, on
// OpenAL Soft's loopback device (or with audio off, "-noaudio", when asked),
// and is shut down again after each test.
#pragma once

#include <gtest/gtest.h>

#include "game/game_harness.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_services.h"
#include "support/audio_loopback.h"

namespace game_test {

class GameAudioTest : public testing::Test {
protected:
    void TearDown() override {
        SND_Quit();
        SoundHardware_SetOutput(nullptr);
        Audio_SetEnabled(true);
        Sound_Reset();
        delete g_Audio.listener;
        g_Audio.listener = nullptr;
        g_Audio.emitters.Clear();
    }
    void Start(GameRoom& room, bool audio = true) {
        Audio_SetEnabled(audio);
        SoundHardware_SetOutput(&qbtest::LoopbackOutput());
        room.Start();
        SND_Init();
        ASSERT_TRUE(Sound_Prepare());
        Audio_Prepare();
    }
};

}  // namespace game_test
