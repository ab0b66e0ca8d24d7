// The beam as drawn on the headless device, read back: a 4 px line in the
// flicker colour, green-cyan (0, 255, 188) while timeTicker mod 6 is below
// 4 and white otherwise, with a 2 px white core, both 1 px up and left of
// the points.
#include <cstdint>

#include "game/qbl.h"
#include "game/surface_pixels.h"

namespace {

using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr uint32_t kCyan = 0xFF00FFBCu, kWhitePixel = 0xFFFFFFFFu;

class LaserDraw : public game_test::SpriteDrawingRoom {};

// A piece from (10, 20) to (60, 20): the lines run along y 19 through the
// pixel centres, so the 4 px line covers rows 18 to 21 and its 2 px white
// core rows 19 and 20.
TEST_F(LaserDraw, TheOuterLineFlickersBetweenGreenCyanAndWhite) {
    room.Preset("plyrObject", qbl::noone);
    room.Preset("timeTicker", 0);
    const int32_t maker = room.Place("oLaserMaker", 10, 20);
    room.Start();
    const int32_t shooter = static_cast<int32_t>(room.Get(maker, "blckLaserInstance"));
    CInstance* s = room.Instance(shooter);
    room.Set(shooter, "pointCount", 1);
    qbl::SetAt(s, qbl::v::pointListX, 0, 10);
    qbl::SetAt(s, qbl::v::pointListY, 0, 20);
    qbl::SetAt(s, qbl::v::pointListX, 1, 60);
    qbl::SetAt(s, qbl::v::pointListY, 1, 20);
    for (int ticker = 0; ticker < 12; ++ticker) {
        room.SetGlobal("timeTicker", ticker);
        const SurfacePixels p = Drawn(shooter, 80, 40, [&] { room.Run(shooter, qbl_Script_scLaserDraw); });
        const uint32_t outer = ticker % 6 < 4 ? kCyan : kWhitePixel;
        EXPECT_EQ(p.At(35, 18), outer) << ticker;
        EXPECT_EQ(p.At(35, 21), outer) << ticker;
        EXPECT_EQ(p.At(35, 19), kWhitePixel) << ticker;
        EXPECT_EQ(p.At(35, 20), kWhitePixel) << ticker;
        EXPECT_EQ(p.Alpha(35, 17), 0) << ticker;
        EXPECT_EQ(p.Alpha(35, 22), 0) << ticker;
        // The start's square (8..11 x 18..21) round its white core (9..10 x 19..20).
        EXPECT_EQ(p.At(8, 18), outer) << ticker;
        EXPECT_EQ(p.At(9, 19), kWhitePixel) << ticker;
        // The end's square (57..62 x 17..22) in the outer colour round its white core.
        EXPECT_EQ(p.At(62, 22), outer) << ticker;
        EXPECT_EQ(p.At(60, 20), kWhitePixel) << ticker;
        EXPECT_EQ(Call(shooter, "draw_get_colour"), 16777215) << "white again after the drawing";
    }
}

}  // namespace
