// A new game, as a player starts one, on the offscreen device so that the
// draw events run: the game's own file from its first room, through the
// splash screen and NEW GAME, into the main shaft, where the intro hands
// over to the player and the room runs on with its background, shadows of
// every caster and plant layer without an error.
#include <filesystem>
#include <string>

#include "game/drawing_room.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/surface_pixels.h"
#include "runner/audio/audio_system.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

constexpr int kX = 88, kDown = 40;
// Frame 1 is the set-up's, 2 to 231 the splash screen's; menu step s is frame 231 + s.
constexpr int kMenuStarts = 231;
constexpr int kIntroFrames = 1300;
// Drawing is what costs (a full frame through the software device): the
// splash and the menu, which their own tests draw, are run undrawn; in the
// shaft the first frames (the scenery's surfaces made), one frame in eight
// while the intro plays (its figure is drawn the same way in every frame),
// and every frame after the hand-over are drawn.
constexpr int kDrawnEvery = 8, kDrawnAtTheEnd = 120;
bool Drawn(int frame) { return frame < 2 || frame % kDrawnEvery == 0 || frame >= kIntroFrames - kDrawnAtTheEnd; }

TEST(NewGame, StartsInTheMainShaftAndRunsItsIntroAndSceneryWithoutAnError) {
    qbtest::TempDir save;
    const std::string recording = save.file("newgame.rec");
    // Confirm at menu step 5, down to YES at 6, confirm at 10: the shaft starts at menu step 60.
    ASSERT_TRUE(qbw::WriteKeyboardRecording(
        recording, {{kMenuStarts + 4, {}}, {1, {kX}}, {1, {kDown}}, {3, {}}, {1, {kX}}, {kIntroFrames + 100, {}}}));
    game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path());
    game_test::FilePlayback playback(recording);
    Audio_SetEnabled(false);
    // The window first, as the runner's start makes it, so that the sprites
    // and the shadows drawn with them have their textures.
    g_Launch.headless = true;
    ASSERT_TRUE(Runner_CreateWindow());
    {
        game_test::GameRoom room;
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&folders] { folders.Install(); });
        room.Start();
        g_Run.drawEvents = false;
        room.Frames(kMenuStarts + 60);
        ASSERT_EQ(Room_CurrentIndex(), game_test::RoomIndex("rmMainShaft"));

        // The intro hands over to the player at its tick 1160; the shaft's scenery runs past it.
        ErrorReport_SetOccurred(false);
        for (int frame = 0; frame < kIntroFrames; ++frame) {
            g_Run.drawEvents = Drawn(frame);
            room.Frames(1);
        }
        EXPECT_FALSE(ErrorReport_Occurred()) << (ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "");
        EXPECT_EQ(Room_CurrentIndex(), game_test::RoomIndex("rmMainShaft"));
        EXPECT_EQ(game_test::LiveInstancesOf("oPlayer").size(), 1u) << "the intro hands over to the player";
        EXPECT_TRUE(game_test::LiveInstancesOf("oIntroCutscene").empty());
        for (const char* object : {"oBG", "oShadows", "oPlantRenderer"}) {
            EXPECT_EQ(game_test::LiveInstancesOf(object).size(), 1u) << object;
        }
        // The shaft's walls throw their shadows onto the picture.
        const game_test::SurfacePixels picture(g_AppSurface.id);
        int dark = 0;
        for (uint32_t p : picture.argb) dark += p == game_test::kDarkArgb;
        EXPECT_GT(dark, 0);
        Ini_CloseOpen();
    }
    g_Run.drawEvents = true;
    Audio_SetEnabled(true);
    game_test::ReleaseWindow();
    g_Launch.headless = false;
}

}  // namespace
