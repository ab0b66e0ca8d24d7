// The control prompts' image for the input method and room design, and the
// in-view test against the first camera's position and view 0's size.
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;

// The expected image is design * 3 + method: method 2 in design 2 gives 2 * 3 + 2 = 8, and both
// prompts share this layout.
TEST(ControlPrompts, ShowTheImageOfTheMethodInTheRoomsDesign) {
    struct Case {
        double method, design, image;
    } cases[] = {{1, 1, 4}, {0, 0, 0}, {2, 0, 2}, {0, 2, 6}, {2, 2, 8}};
    for (const Case& c : cases) {
        GameRoom room;
        room.Preset("inputMethod", c.method);
        room.Preset("roomDesign", c.design);
        const int32_t shoot = room.Place("oShootPrompt", 64, 64);
        const int32_t jump = room.Place("oJumpPrompt", 128, 64);
        room.Start();
        // With image_speed 0 the image does not advance by itself, so the index must still be the
        // chosen one after three frames.
        EXPECT_EQ(room.Get(shoot, "image_speed"), 0);
        EXPECT_EQ(room.Get(jump, "image_speed"), 0);
        room.Frames(3);
        EXPECT_EQ(room.Get(shoot, "image_index"), c.image) << c.method << ", " << c.design;
        EXPECT_EQ(room.Get(jump, "image_index"), c.image) << c.method << ", " << c.design;
    }
}

// The method changes after the room has started, so an image picked only at creation would stay at
// 1 * 3 + 0 = 3 instead of moving to 1 * 3 + 2 = 5.
TEST(ControlPrompts, FollowAChangedInputMethodOnTheNextStep) {
    GameRoom room;
    room.Preset("inputMethod", 0);
    room.Preset("roomDesign", 1);
    const int32_t jump = room.Place("oJumpPrompt", 64, 64);
    room.Start();
    room.Frames(1);
    EXPECT_EQ(room.Get(jump, "image_index"), 3);
    room.SetGlobal("inputMethod", 2);
    room.Frames(1);
    EXPECT_EQ(room.Get(jump, "image_index"), 5);
}

// A margin is added to the whole view size before halving, so each side gains half of it: (321 +
// 64) / 2 = 192.5 across and (181 + 64) / 2 = 122.5 down. An offset equal to that limit counts as
// outside.
TEST(InView, StrictlyInsideTheViewWidenedByTheMargins) {
    struct Case {
        double hmargin, vmargin, dx, dy, inside;
    } cases[] = {
        {0, 0, 160, 0, 1},       // 160 - 160.5 < 0
        {0, 0, 160.5, 0, 0},     // on the edge: outside
        {0, 0, -160, 0, 1},
        {0, 0, -160.5, 0, 0},
        {0, 0, 0, 90, 1},        // 90 - 90.5 < 0
        {0, 0, 0, -90.5, 0},
        {64, 64, 192, 122, 1},   // 192.5 and 122.5 with the margins
        {64, 64, 192.5, 0, 0},
        {64, 64, 0, 122.5, 0},
        {0, 64, 0, 122, 1},      // each margin on its own axis
        {64, 0, 192, 0, 1},
        {64, 0, 0, 122, 0},
        {256, 256, 288, -218, 1},
        {256, 256, 400, 0, 0},
    };
    GameRoom room;
    const int32_t camera = room.Place("oCamera", 500, 400);
    const int32_t thing = room.Place("oShootPrompt", 0, 0);
    room.Start();
    // Odd sizes put the limits on half pixels, 160.5 and 90.5 without margins.
    room.Set(thing, "view_wview", 321);
    room.Set(thing, "view_hview", 181);
    for (const Case& c : cases) {
        // Offsets are taken from the camera's place at (500, 400); no frame runs in this loop, so
        // no step can move either instance.
        room.Set(thing, "x", 500 + c.dx);
        room.Set(thing, "y", 400 + c.dy);
        EXPECT_EQ(room.Run(thing, qbl_Script_inview, {c.hmargin, c.vmargin}), c.inside)
            << c.hmargin << " " << c.dx << ", " << c.dy;
    }
    // The camera is read at every call.
    room.Set(camera, "x", 900);
    // Measured from the camera's earlier x of 500 this would be 400 away, far past 160.5, so a
    // remembered position would give 0.
    room.Set(thing, "x", 900);
    room.Set(thing, "y", 400);
    EXPECT_EQ(room.Run(thing, qbl_Script_inview, {0, 0}), 1);
}

}  // namespace
