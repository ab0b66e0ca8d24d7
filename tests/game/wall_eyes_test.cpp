// The wall eyes, linked to the floor button (which steps before them): ten
// steps of opening by half a frame, shut in one step, and the design's
// variant of each colour chosen in the first step.
#include <cmath>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;
using game_test::PuzzleRoom;

const char* const kEyes[] = {"oWallEyeRed", "oWallEyeBlue", "oWallEyeGreen", "oWallEyeOrange"};

TEST(WallEye, CreateLinksItToItselfClosed) {
    PuzzleRoom p;
    p.room.Preset("roomDesign", 2);
    std::vector<int32_t> eyes;
    for (const char* object : kEyes) eyes.push_back(p.room.Place(object, 64, 64));
    p.Start();
    for (int32_t eye : eyes) {
        EXPECT_EQ(p.room.Get(eye, "targetTrigger"), eye);
        const struct {
            const char* name;
            double value;
        } made[] = {{"active", 0}, {"image_speed", 0}, {"image_index", 0}, {"myDesign", 2}, {"init", 0}};
        for (const auto& m : made) EXPECT_EQ(p.room.Get(eye, m.name), m.value) << m.name;
    }
}

// Pressed from step 1 to 12, off in step 13, on again from step 14.
TEST(WallEye, OpensOverTenStepsAndShutsInOne) {
    const double frames[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
    PuzzleRoom p;
    const int32_t eye = p.room.Place("oWallEyeRed", 64, 64);
    p.Start();
    p.Link(eye, p.button);
    p.Press();
    for (size_t n = 0; n < std::size(frames); ++n) {
        p.room.Frames(1);
        EXPECT_EQ(std::floor(p.room.Get(eye, "image_index")), frames[n]) << "step " << n + 1;
        EXPECT_EQ(p.room.Get(eye, "image_index"), std::min(0.5 * double(n + 1), 5.0)) << "step " << n + 1;
        EXPECT_EQ(p.room.Get(eye, "active"), 1);
    }
    p.Release();
    p.room.Frames(1);
    EXPECT_EQ(p.room.Get(eye, "image_index"), 0) << "shut at once";
    EXPECT_EQ(p.room.Get(eye, "image_speed"), 0);
    EXPECT_EQ(p.room.Get(eye, "active"), 0);
    p.Press();
    p.room.Frames(2);
    EXPECT_EQ(p.room.Get(eye, "image_index"), 1) << "opening again from frame 0";
}

// The variant by the design the eye holds at its first step (creation code
// may have replaced the room's); LIBRARY2 and unknown designs keep the plain one.
TEST(WallEye, TheFirstStepChoosesTheDesignsVariantOfItsColour) {
    const char* const colours[] = {"Red", "Blue", "Green", "Orange"};
    struct Case {
        double design;
        const char* suffix;
    } cases[] = {{0, ""}, {1, "Grass"}, {2, "Library"}, {3, ""}, {4, ""}};
    for (const Case& c : cases) {
        PuzzleRoom p;
        p.room.Preset("roomDesign", 1);
        std::vector<int32_t> eyes;
        for (const char* colour : colours) eyes.push_back(p.room.Place(std::string("oWallEye") + colour, 64, 64));
        p.Start();
        for (int32_t eye : eyes) p.room.Set(eye, "myDesign", c.design);
        p.room.Frames(1);
        for (size_t n = 0; n < eyes.size(); ++n) {
            const std::string sprite = std::string("sWallEye") + colours[n] + c.suffix;
            EXPECT_EQ(p.room.Get(eyes[n], "sprite_index"), GameRoom::SpriteIndex(sprite)) << sprite << " " << c.design;
            EXPECT_EQ(p.room.Get(eyes[n], "init"), 1);
        }
        for (int32_t eye : eyes) p.room.Set(eye, "myDesign", 0);
        p.room.Frames(1);
        const std::string first = std::string("sWallEyeRed") + c.suffix;
        EXPECT_EQ(p.room.Get(eyes[0], "sprite_index"), GameRoom::SpriteIndex(first)) << "chosen once";
    }
}

}  // namespace
