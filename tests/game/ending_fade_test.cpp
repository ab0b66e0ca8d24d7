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

class EndingFade : public game_test::SpriteDrawingRoom {};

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
    }
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmTest");
    calls.Clear();
    room.Frames(1);
    ASSERT_EQ(calls.Of("room_goto").size(), 1u);
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmEnding");
}

// Read back: the 39th draw over black leaves grey, the 40th white.
TEST_F(EndingFade, TheFortiethDrawCoversTheViewInWhite) {
    const int32_t fade = room.Place("oEndingFade", 0, 0);
    room.Start();
    for (const int draw : {39, 40, 80}) {
        room.Set(fade, "fadeAlph", 0.025 * (draw - 1));
        const SurfacePixels drawn = Drawn(fade, 400, 240, [&] {
            Call(fade, "draw_clear_alpha", {0, 1});
            qbl_Object_oEndingFade_Draw_0(room.Instance(fade), room.Instance(fade));
        });
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{160, 90}, std::pair{399, 239}}) {
            const uint32_t colour = drawn.At(x, y) & 0xFFFFFF;
            if (draw < 40) {
                EXPECT_LT(colour & 0xFF, 255u) << draw;
                EXPECT_GT(colour & 0xFF, 240u) << draw;
            } else {
                EXPECT_EQ(colour, 0xFFFFFFu) << draw << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
