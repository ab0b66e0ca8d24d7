// Recorded-input replays of the ending, from the game's own file: the ending
// played with confirm held, to the main menu; and the ending fade made in the
// main shaft (continued from a save through the menu), which reaches the
// ending on the offscreen device (the fade grows in its draws).
#include <filesystem>
#include <string>

#include "game/drawing_room.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/audio/audio_system.h"
#include "runner/core/launch_options.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

constexpr int kX = 88;
// Frame 1 is the set-up's, 2 to 231 the splash screen's; menu step s is frame 231 + s.
constexpr int kMenuStarts = 231;

TEST(EndingReplay, ConfirmHeldThroughTheEndingReachesTheMenuAtTick8001) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("ending.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{8100, {kX}}}));
    game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), dir.path());
    Audio_SetEnabled(false);
    {
        GameRoom room;
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&folders] { folders.Install(); });
        room.Start();
        room.SetGlobal("bunnyCount", 2);
        SwitchRoom(RoomIndex("rmEnding"));
        game_test::FilePlayback playback(recording);
        const int32_t cutscene = LiveInstancesOf("oEndingCutscene").at(0)->id;
        room.Frames(7582);  // the steps of ticks 0 to 7581
        EXPECT_EQ(room.Get(cutscene, "tickResultsEnd"), 7581);
        room.Frames(8001 - 7582);
        ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmEnding"));
        EXPECT_EQ(room.Get(cutscene, "tick"), 8001);
        room.Frames(1);  // the step of tick 8001
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu"));
        Ini_CloseOpen();
    }
    Audio_SetEnabled(true);
}

// Continued in the main shaft (a save that has seen the intro): the player is
// under control; the ending fade made there whites the screen and the
// ending's room starts 122 frames later, with its cutscene.
TEST(EndingReplay, TheEndingFadeMadeInTheMainShaftReachesTheEnding) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("continue.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{kMenuStarts + 4, {}}, {1, {kX}}, {300, {}}}));
    qbtest::WriteFile(dir.file("save.sav"),
                      "[Misc]\r\nsaveExists=\"1.000000\"\r\ndidIntro=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"3.000000\"\r\n"
                      "spawnX=\"1024.000000\"\r\nspawnY=\"3808.000000\"\r\n");
    game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), dir.path());
    game_test::FilePlayback playback(recording);
    Audio_SetEnabled(false);
    g_Launch.headless = true;
    ASSERT_TRUE(Runner_CreateWindow());
    {
        GameRoom room;
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&folders] { folders.Install(); });
        room.Start();
        room.Frames(kMenuStarts + 70);
        ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmMainShaft"));
        const double player = room.Global("plyrObject");
        ASSERT_GT(player, 0);
        EXPECT_EQ(room.Global("inControl"), player);
        EXPECT_TRUE(LiveInstancesOf("oIntroCutscene").empty()) << "a later visit";
        const auto fade = static_cast<int32_t>(game_test::CallByName(
            room, static_cast<int32_t>(player), "instance_create", {0, 0, double(GameRoom::ObjectIndex("oEndingFade"))}));
        room.Frames(121);
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainShaft"));
        EXPECT_GT(room.Get(fade, "fadeAlph"), 3);
        room.Frames(1);
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmEnding"));
        EXPECT_EQ(LiveInstancesOf("oEndingCutscene").size(), 1u);
        room.Frames(10);
        EXPECT_EQ(room.Get(LiveInstancesOf("oEndingCutscene").at(0)->id, "tick"), 10);
        Ini_CloseOpen();
    }
    Audio_SetEnabled(true);
    game_test::ReleaseWindow();
    g_Launch.headless = false;
}

}  // namespace
