// The splash screen's picture and the unplaced title logo in a test room:
// the smaller picture goes on the GUI surface at its centre with the frame
// the room's own drawing shows; the logo bobs about its start.
#include <cmath>

#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/run/startup.h"

namespace {

using game_test::CallByName;
using game_test::CallRecorder;
using game_test::GameRoom;

TEST(Splash, TheGuiSurfaceShowsTheSmallPictureAtTheRoomsFrame) {
    GameRoom room;
    const int32_t splash = room.Place("oSplashScreen", 0, 0);
    room.Preset("surfGUI", -1);
    room.BeforeFirstRoom([] { ASSERT_TRUE(Runner_CreateWindow()); });
    room.Start();
    room.SetGlobal("surfGUI", CallByName(room, splash, "surface_create", {640, 360}));
    // 0.175 a step: 1.05 after six steps, the second of the three frames.
    room.Frames(6);
    EXPECT_NEAR(room.Get(splash, "image_index"), 1.05, 1e-5);  // kept in single precision
    EXPECT_EQ(room.Get(splash, "ticks"), 174);
    CallRecorder calls({"draw_sprite", "surface_set_target"});
    qbl_Object_oSplashScreen_Draw_72(room.Instance(splash), room.Instance(splash));
    ASSERT_EQ(calls.Of("draw_sprite").size(), 1u);
    const std::vector<double> drawn = calls.Of("draw_sprite")[0];
    EXPECT_EQ(drawn[0], GameRoom::SpriteIndex("sSplashAnimSmall"));
    EXPECT_EQ(std::trunc(drawn[1]), 1);
    EXPECT_EQ(drawn[2], 320);
    EXPECT_EQ(drawn[3], 180);
    EXPECT_EQ(calls.Of("surface_set_target"), std::vector<std::vector<double>>{{room.Global("surfGUI")}});
    GR_D3D_Release();
    GR_Window_Destroy();
    g_D3D = GR_D3DState();
}

TEST(Splash, TheTitleLogoBobsFivePixelsAboutItsStart) {
    GameRoom room;
    const int32_t logo = room.Place("oTitleTest", 100, 50);
    room.Start();
    room.Frames(1);
    EXPECT_NEAR(room.Get(logo, "y"), 50 + std::sin(0.01) * 5, 1e-5);  // kept in single precision
    room.Frames(156);  // i = 1.57, near a quarter turn
    EXPECT_NEAR(room.Get(logo, "y"), 55, 1e-3);
}

}  // namespace
