// The ambient dust: its settings and colour by the room's design, the motes
// placed on the first step from a known seed (every draw in its order, then
// moved and aged once), a doubled count, a mote's end of life and its new
// place, and the additive draw at rounded positions.
#include <cmath>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;

constexpr double Rgb(int r, int g, int b) { return r + g * 256.0 + b * 65536.0; }
constexpr double kViewX = 200, kViewY = 120, kViewW = 321, kViewH = 181;

double At(GameRoom& room, int32_t id, const CompiledVariableRef& var, int n) {
    return qbl::GetAt(room.Instance(id), var, n);
}

struct DustRoom {
    explicit DustRoom(double design = 0) {
        room.Preset("roomDesign", design);
        dust = room.Place("oAmbientDust", 0, 0);
        room.Start();
        room.Set(dust, "view_xview", kViewX);
        room.Set(dust, "view_yview", kViewY);
        room.Set(dust, "view_wview", kViewW);
        room.Set(dust, "view_hview", kViewH);
    }
    GameRoom room;
    int32_t dust = -1;
};

TEST(AmbientDust, SettingsAndTheColourOfEachDesign) {
    const struct {
        double design;
        double colour;
    } cases[] = {
        {0, Rgb(60, 40, 20)}, {1, Rgb(40, 55, 60)}, {2, Rgb(60, 30, 40)}, {3, Rgb(50, 30, 45)},
        // No design of the game: the sewer's colour rather than none.
        {4, Rgb(60, 40, 20)}, {-1, Rgb(60, 40, 20)}, {1.5, Rgb(60, 40, 20)},
    };
    for (const auto& c : cases) {
        DustRoom d(c.design);
        EXPECT_EQ(d.room.Get(d.dust, "dustCol"), c.colour) << "design " << c.design;
        EXPECT_EQ(d.room.Get(d.dust, "particleCount"), 20);
        EXPECT_EQ(d.room.Get(d.dust, "particleBorder"), 32);
        EXPECT_EQ(d.room.Get(d.dust, "particleMinLife"), 60);
        EXPECT_EQ(d.room.Get(d.dust, "particleRanLife"), 180);
        EXPECT_EQ(d.room.Get(d.dust, "particleMinSpeed"), 0.05);
        EXPECT_EQ(d.room.Get(d.dust, "particleRanSpeed"), 0.25);
        EXPECT_EQ(d.room.Get(d.dust, "init"), 0);
    }
}

// The first step's draws, mote by mote: x, y, direction, speed, life, age,
// frame; then each mote moves and ages once in the same step.
TEST(AmbientDust, TheFirstStepPlacesEveryMoteFromTheSeedThenMovesAndAgesIt) {
    for (const double count : {20.0, 40.0}) {
        DustRoom d;
        GameRoom& room = d.room;
        room.Set(d.dust, "particleCount", count);  // as the grass rooms' codes double it
        struct Mote {
            double x, y, dx, dy, maxLife, life, spr;
        };
        std::vector<Mote> expected;
        CallByName(room, d.dust, "random_set_seed", {77});
        for (int i = 0; i < int(count); ++i) {
            Mote m{};
            m.x = kViewX + CallByName(room, d.dust, "random", {kViewW + 64}) - 32;
            m.y = kViewY + CallByName(room, d.dust, "random", {kViewH + 64}) - 32;
            const double dir = CallByName(room, d.dust, "random", {360});
            const double speed = 0.05 + CallByName(room, d.dust, "random", {0.25});
            m.dx = CallByName(room, d.dust, "lengthdir_x", {speed, dir});
            m.dy = CallByName(room, d.dust, "lengthdir_y", {speed, dir});
            m.maxLife = 60 + CallByName(room, d.dust, "random", {180});
            m.life = CallByName(room, d.dust, "irandom", {std::trunc(m.maxLife)});
            m.spr = CallByName(room, d.dust, "choose", {0, 1, 2, 3});
            expected.push_back(m);
        }
        CallByName(room, d.dust, "random_set_seed", {77});
        qbl_Object_oAmbientDust_Step_0(room.Instance(d.dust), room.Instance(d.dust));
        EXPECT_EQ(room.Get(d.dust, "init"), 1);
        bool spread = false;
        int ended = 0;
        for (int i = 0; i < int(count); ++i) {
            const Mote& m = expected[i];
            // Aged past its life at once (an age of its whole part drawn): placed again.
            if (m.life + 1 > m.maxLife) {
                EXPECT_EQ(At(room, d.dust, qbl::v::pLife, i), 0) << i;
                ++ended;
                continue;
            }
            EXPECT_EQ(At(room, d.dust, qbl::v::px, i), m.x + m.dx) << i;
            EXPECT_EQ(At(room, d.dust, qbl::v::py, i), m.y + m.dy) << i;
            EXPECT_EQ(At(room, d.dust, qbl::v::pdx, i), m.dx) << i;
            EXPECT_EQ(At(room, d.dust, qbl::v::pMaxLife, i), m.maxLife) << i;
            EXPECT_EQ(At(room, d.dust, qbl::v::pLife, i), m.life + 1) << i;
            EXPECT_EQ(At(room, d.dust, qbl::v::pSpr, i), m.spr) << i;
            EXPECT_NEAR(At(room, d.dust, qbl::v::pa, i), std::sin(3.14159265358979 * (m.life + 1) / m.maxLife), 1e-12) << i;
            EXPECT_GE(m.x, kViewX - 32);
            EXPECT_LT(m.x, kViewX + kViewW + 32);
            const double speed = std::hypot(m.dx, m.dy);
            EXPECT_GE(speed, 0.05 - 1e-6);
            EXPECT_LT(speed, 0.30 + 1e-6);
            EXPECT_GE(m.maxLife, 60);
            EXPECT_LT(m.maxLife, 240);
            spread = spread || m.life > 30;
        }
        EXPECT_TRUE(spread) << "ages are spread over whole lives";
        EXPECT_LT(ended, 3);
        // Straight lines at a constant speed.
        const double x0 = At(room, d.dust, qbl::v::px, 0), dx = At(room, d.dust, qbl::v::pdx, 0);
        room.Set(d.dust, "view_xview", kViewX + 500);  // the camera moving leaves live motes alone
        room.Frames(2);
        if (At(room, d.dust, qbl::v::pLife, 0) > 2) {
            EXPECT_DOUBLE_EQ(At(room, d.dust, qbl::v::px, 0), x0 + 2 * dx);
        }
    }
}

// A life of 100.5 ends when the age becomes 101: the mote is placed again
// (in the view as it is then) with age 0, and keeps this step's alpha, just
// below 0; the next step ages it to 1.
TEST(AmbientDust, AMoteIsPlacedAgainWhenItsLifeEnds) {
    DustRoom d;
    GameRoom& room = d.room;
    room.Frames(1);
    CInstance* dust = room.Instance(d.dust);
    qbl::SetAt(dust, qbl::v::pMaxLife, 3, 100.5);
    qbl::SetAt(dust, qbl::v::pLife, 3, 100);
    room.Set(d.dust, "view_xview", 2000);
    room.Set(d.dust, "view_yview", 1000);
    room.Frames(1);
    EXPECT_EQ(At(room, d.dust, qbl::v::pLife, 3), 0);
    EXPECT_NEAR(At(room, d.dust, qbl::v::pa, 3), std::sin(3.14159265358979 * 101 / 100.5), 1e-12);
    EXPECT_LT(At(room, d.dust, qbl::v::pa, 3), 0);
    const double x = At(room, d.dust, qbl::v::px, 3), y = At(room, d.dust, qbl::v::py, 3);
    EXPECT_GE(x, 2000 - 32);
    EXPECT_LT(x, 2000 + kViewW + 32);
    EXPECT_GE(y, 1000 - 32);
    EXPECT_LT(y, 1000 + kViewH + 32);
    const double maxLife = At(room, d.dust, qbl::v::pMaxLife, 3);
    EXPECT_GE(maxLife, 60);
    EXPECT_LT(maxLife, 240);
    room.Frames(1);
    EXPECT_EQ(At(room, d.dust, qbl::v::pLife, 3), 1);
}

TEST(AmbientDust, DrawsEveryMoteAdditivelyAtItsRoundedPlace) {
    DustRoom d(3);
    GameRoom& room = d.room;
    room.Frames(1);
    CInstance* dust = room.Instance(d.dust);
    qbl::SetAt(dust, qbl::v::px, 0, 10.5);  // halves to the even neighbour
    qbl::SetAt(dust, qbl::v::py, 0, 11.5);
    BuiltinRecorder draws({"draw_sprite_ext", "draw_set_blend_mode"});
    qbl_Object_oAmbientDust_Draw_0(dust, dust);
    const auto& calls = draws.Calls();
    ASSERT_EQ(calls.size(), 22u);
    EXPECT_EQ(calls.front().name, "draw_set_blend_mode");
    EXPECT_EQ(calls.front().args, std::vector<double>{1});
    EXPECT_EQ(calls.back().name, "draw_set_blend_mode");
    EXPECT_EQ(calls.back().args, std::vector<double>{0});
    for (int i = 0; i < 20; ++i) {
        const auto& c = calls[1 + i];
        ASSERT_EQ(c.name, "draw_sprite_ext");
        EXPECT_EQ(c.args, (std::vector<double>{double(GameRoom::SpriteIndex("sAmbientParticles")),
                                               At(room, d.dust, qbl::v::pSpr, i), std::nearbyint(At(room, d.dust, qbl::v::px, i)),
                                               std::nearbyint(At(room, d.dust, qbl::v::py, i)), 1, 1, 0, Rgb(50, 30, 45),
                                               At(room, d.dust, qbl::v::pa, i)}))
            << i;
    }
    EXPECT_EQ(calls[1].args[2], 10);
    EXPECT_EQ(calls[1].args[3], 12);
}

}  // namespace
