// The ending fade on the offscreen device: it grows by a fortieth in each
// draw, covers the picture in white at its 40th and asks for the ending once,
// in the step after its 121st draw.
#include <string>

#include "game/call_recorder.h"
#include "game/drawing_room.h"
#include "game/surface_pixels.h"
#include "runner/graphics/surface.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"

namespace {

using game_test::CallRecorder;
using game_test::SurfacePixels;

class EndingFade : public game_test::DrawingRoom {};

TEST_F(EndingFade, OpaqueAtItsFortiethDrawAndOneRequestAfterItsHundredAndTwentyFirst) {
    const int32_t fade = room.Place("oEndingFade", 0, 0);
    room.AddRoom("rmEnding");
    room.Start();
    EXPECT_EQ(room.Get(fade, "fadeAlph"), 0);
    EXPECT_EQ(room.Get(fade, "fadeSpeed"), 0.025);
    CallRecorder calls({"room_goto", "draw_set_alpha", "draw_rectangle_colour"});
    for (int draw = 1; draw <= 121; ++draw) {
        calls.Clear();
        room.Frames(1);
        ASSERT_TRUE(calls.Of("room_goto").empty()) << "frame " << draw;
        const auto alphas = calls.Of("draw_set_alpha");
        ASSERT_EQ(alphas.size(), 2u) << draw;
        EXPECT_NEAR(alphas[0].at(0), 0.025 * draw, 1e-9);
        const auto rect = calls.Of("draw_rectangle_colour");
        ASSERT_EQ(rect.size(), 1u);
        EXPECT_EQ(rect[0].at(0), room.Get(fade, "view_xview") - 10);
        EXPECT_EQ(rect[0].at(2), room.Get(fade, "view_xview") + 650);
        const uint32_t centre = SurfacePixels(g_AppSurface.id).At(160, 90) & 0xFFFFFF;
        if (draw == 39) {
            EXPECT_NE(centre, 0xFFFFFFu) << "not yet opaque";
        }
        if (draw >= 40) {
            ASSERT_EQ(centre, 0xFFFFFFu) << "white from the 40th draw, draw " << draw;
        }
    }
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmTest");
    calls.Clear();
    room.Frames(1);
    ASSERT_EQ(calls.Of("room_goto").size(), 1u);
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmEnding");
}

}  // namespace
