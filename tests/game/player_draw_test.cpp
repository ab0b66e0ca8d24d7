// The player's drawing: the calls it makes (a recorder in place of the
// drawing builtins) and, on the headless device, the pixels of one drawn
// frame: the 32 x 32 frame about its origin (14, 32), mirrored when facing left.
#include <memory>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/run/startup.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;

constexpr double kWhite = 0xFFFFFF;

struct DrawRoom {
    // With a window on the offscreen driver, made before the file is read so
    // that its texture pages reach the device.
    explicit DrawRoom(bool window = false) {
        if (window) {
            g_Launch.headless = true;
            EXPECT_TRUE(Runner_CreateWindow());
        }
        room.Preset("hasWand", 1);
        room.Preset("debugMode", 0);
        player = room.Place("oPlayer", 100, 128);
        door = room.Place("oWall", 300, 0);  // any instance stands for the door found
        room.Start();
        room.Set(player, "animSpriteIndex", GameRoom::SpriteIndex("sPlayer_Run"));
        room.Set(player, "animImageIndex", 3.7);
    }
    GameRoom room;
    int32_t player = -1;
    int32_t door = -1;
};

// The frame the animation chose, at the feet, scaled by the facing; the up
// sign in white, 32 pixels above the feet, only on the ground at a door.
TEST(PlayerDraw, DrawsTheChosenFrameByFacingAndTheUpSignAtADoor) {
    struct Case {
        const char* what;
        double facing, onGround;
        bool atDoor, sign;
    };
    const Case cases[] = {
        {"right", 1, 1, false, false},          {"left", -1, 1, false, false}, {"at a door", 1, 1, true, true},
        {"at a door in the air", -1, 0, true, false},
    };
    for (const Case& c : cases) {
        DrawRoom d;
        d.room.Set(d.player, "plyrFacingDir", c.facing);
        d.room.Set(d.player, "isOnGround", c.onGround);
        d.room.Set(d.player, "atDoor", c.atDoor ? d.door : qbl::noone);
        BuiltinRecorder draws{"draw_sprite_ext", "draw_sprite", "draw_set_color", "draw_set_colour"};
        d.room.Run(d.player, qbl_Script_scPlayerDraw);
        std::vector<BuiltinCall> expected = {
            {"draw_sprite_ext", {double(GameRoom::SpriteIndex("sPlayer_Run")), 3, 100, 128, c.facing, 1, 0, kWhite, 1}}};
        if (c.sign) {
            expected.push_back({"draw_set_color", {kWhite}});
            expected.push_back({"draw_sprite", {double(GameRoom::SpriteIndex("sUpIndicator")), 0, 100, 96}});
        }
        ASSERT_EQ(draws.Calls().size(), expected.size()) << c.what;
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(draws.Calls()[n].name, expected[n].name) << c.what;
            EXPECT_EQ(draws.Calls()[n].args, expected[n].args) << c.what << " call " << n;
        }
    }
}

// The player's 32 x 32 frame drawn at (100, 128) facing right stands on
// columns 86 to 117 (x - 14 to x + 17) and rows 96 to 127; mirrored about the
// origin it stands on columns 82 to 113 (x - 18 to x + 13), so the frame's
// column i lands on 86 + i facing right and on 113 - i facing left.
TEST(PlayerDraw, OneFrameOnScreenCoversTheSpanOfItsOriginAndTheMirroredSpan) {
    struct Case {
        double facing;
        int left, right;
    };
    const Case cases[] = {{1, 86, 117}, {-1, 82, 113}};
    std::vector<std::vector<double>> seen;  // rows 96..127 of columns 80..119
    for (const Case& c : cases) {
        DrawRoom d(true);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        d.room.Set(d.player, "animSpriteIndex", GameRoom::SpriteIndex("sPlayer_Idle"));
        d.room.Set(d.player, "animImageIndex", 0);
        d.room.Set(d.player, "plyrFacingDir", c.facing);
        d.room.Set(d.player, "atDoor", qbl::noone);
        d.room.Run(d.player, qbl_Script_scPlayerDraw);
        auto pixel = [&](int x, int y) { return CallByName(d.room, d.player, "draw_getpixel", {double(x), double(y)}); };
        std::vector<double> rows;
        int inside = 0;
        for (int y = 95; y <= 128; ++y) {
            for (int x = 80; x < 120; ++x) {
                const double p = pixel(x, y);
                const bool span = x >= c.left && x <= c.right && y >= 96 && y <= 127;
                if (!span) {
                    EXPECT_EQ(p, 0) << c.facing << " outside the span at " << x << "," << y;
                } else {
                    inside += p != 0;
                    rows.push_back(p);
                }
            }
        }
        EXPECT_GT(inside, 100) << c.facing << " the figure is drawn";
        seen.push_back(rows);
        GR_D3D_Release();
        GR_Window_Destroy();
        g_Launch.headless = false;
    }
    ASSERT_EQ(seen.size(), 2u);
    int differ = 0, unmirrored = 0;
    for (int y = 0; y < 32; ++y) {
        for (int i = 0; i < 32; ++i) {
            differ += seen[0][size_t(y * 32 + i)] != seen[1][size_t(y * 32 + 31 - i)];
            unmirrored += seen[0][size_t(y * 32 + i)] != seen[1][size_t(y * 32 + i)];
        }
    }
    EXPECT_EQ(differ, 0) << "facing left shows the frame mirrored";
    EXPECT_GT(unmirrored, 0) << "the figure is not symmetric, so the mirroring shows";
}

}  // namespace
