// Game rooms whose audio starts as the game's preparation starts it, on
// OpenAL Soft's loopback device (or with audio off, "-noaudio", when asked),
// and is shut down again after each test and before each room's start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/game_harness.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_services.h"
#include "runner/audio/audio_system.h"
#include "runner/core/threads.h"
#include "runner/library/load_save.h"
#include "support/audio_loopback.h"
#include "support/test_support.h"

namespace game_test {

class GameAudioTest : public testing::Test {
protected:
    void TearDown() override { StopAudio(); }
    // Shuts audio down, closing the device, as the end of a process would.
    static void StopAudio() {
        SND_Quit();
        SoundHardware_SetOutput(nullptr);
        Audio_SetEnabled(true);
        Sound_Reset();
        delete g_Audio.listener;
        g_Audio.listener = nullptr;
        g_Audio.emitters.Clear();
    }
    // A second room in one test starts audio as a new process would: the
    // first room's device is closed before the output opens again.
    void Start(GameRoom& room, bool audio = true) {
        StopAudio();
        Audio_SetEnabled(audio);
        SoundHardware_SetOutput(&qbtest::LoopbackOutput());
        room.Start();
        SND_Init();
        ASSERT_TRUE(Sound_Prepare());
        Audio_Prepare();
    }
    // Loads audio group 1 from the game's own "audiogroup1.dat" of the build,
    // copied to a game folder of its own (apart from the working folder,
    // which the game folder's own files would shadow).
    void LoadAudioGroupOne() {
        static std::string folderPath;
        folderPath = m_folder.path() + "/";
        std::filesystem::copy_file(std::filesystem::path(QB_GAME_DATA_FILE).parent_path() / "audiogroup1.dat",
                                   m_folder.file("audiogroup1.dat"), std::filesystem::copy_options::overwrite_existing);
        const LoadSaveFolderHooks saved = LoadSave_FolderHooks();
        LoadSave_FolderHooks().gameFolder = []() -> const std::string& { return folderPath; };
        const bool loading = AudioGroup_LoadGroup(1);
        LoadSave_FolderHooks() = saved;
        ASSERT_TRUE(loading);
        g_Audio.groups.Get(1)->thread->WaitForExit();
        SoundTick();
        ASSERT_TRUE(AudioGroup_IsLoaded(1));
    }

private:
    qbtest::TempDir m_folder;
};

}  // namespace game_test
