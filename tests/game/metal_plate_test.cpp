// The metal plate riding on the instance its creation code names (here an
// aligner, which never moves by itself, moved by the test between steps).
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;

// Two plates share one aligner as parent and a third, loose, has none, so each test can compare
// riding plates with one that nothing moves.
struct PlateRoom {
    PlateRoom() {
        parent = room.Place("oAligner", 200, 200);
        plate = room.Place("oMetalPlate", 196, 180);
        other = room.Place("oMetalPlate", 210, 190);
        loose = room.Place("oMetalPlate", 50, 50);
        room.Start();
        // The parents are set after Start because a started plate holds noone in parent, as the
        // first test checks.
        room.Set(plate, "parent", parent);
        room.Set(other, "parent", parent);
    }
    // Writes the position without running a step, so the plates can react only in the next Frames
    // call.
    void MoveParent(double x, double y) const {
        room.Set(parent, "x", x);
        room.Set(parent, "y", y);
    }
    std::vector<double> At(int32_t id) const { return {room.Get(id, "x"), room.Get(id, "y")}; }

    GameRoom room;
    int32_t parent, plate, other, loose;
};

TEST(MetalPlate, CreateLeavesItWithoutAParent) {
    PlateRoom p;
    EXPECT_EQ(p.room.Get(p.loose, "parent"), qbl::noone);
    EXPECT_EQ(p.room.Get(p.loose, "parentX"), -1);
    EXPECT_EQ(p.room.Get(p.loose, "parentY"), -1);
}

// The parent is moved before the plates' first step: they only note where it
// is then, and keep that offset from the next step on.
TEST(MetalPlate, FollowsItsParentsEveryStepWithoutAFirstStepJump) {
    PlateRoom p;
    p.MoveParent(230, 150);
    p.room.Frames(1);
    // Measured from the aligner's placed 200, 200, the move would have carried the plate by 30,
    // -50 to 226, 130.
    EXPECT_EQ(p.At(p.plate), (std::vector<double>{196, 180}));
    EXPECT_EQ(p.room.Get(p.plate, "parentX"), 230);
    EXPECT_EQ(p.room.Get(p.plate, "parentY"), 150);
    // In turn: x alone, y alone by a fraction, both at once, and a repeat that must add nothing.
    // The fractions are exact in binary, so the sums compare with plain equality.
    const struct {
        double x, y;
    } moves[] = {{233, 150}, {233, 147.5}, {220.25, 160}, {220.25, 160}};
    // Starts from the position noted in the first step; the first move then adds 3, 0 and expects
    // the plate at 199, 180.
    double px = 230, py = 150;
    std::vector<double> plate = {196, 180}, other = {210, 190};
    for (const auto& m : moves) {
        p.MoveParent(m.x, m.y);
        p.room.Frames(1);
        for (std::vector<double>* at : {&plate, &other}) {
            (*at)[0] += m.x - px;
            (*at)[1] += m.y - py;
        }
        px = m.x;
        py = m.y;
        EXPECT_EQ(p.At(p.plate), plate) << m.x << ", " << m.y;
        EXPECT_EQ(p.At(p.other), other) << "two plates on one parent";
    }
    EXPECT_EQ(p.At(p.loose), (std::vector<double>{50, 50})) << "no parent, no movement";
}

TEST(MetalPlate, StopsWhereItIsWhenItsParentIsDestroyed) {
    PlateRoom p;
    // Lets the plates note the aligner at 200, 200; without this step the move to 205 would only
    // be noted and the plate would stay at 196.
    p.room.Frames(1);
    p.MoveParent(205, 200);
    p.room.Frames(1);
    ASSERT_EQ(p.At(p.plate), (std::vector<double>{201, 180}));
    CallByName(p.room, p.parent, "instance_destroy", {});
    p.room.Frames(3);
    EXPECT_EQ(p.At(p.plate), (std::vector<double>{201, 180}));
    // The last noted position stays after the parent is gone; it does not go back to -1.
    EXPECT_EQ(p.room.Get(p.plate, "parentX"), 205);
}

TEST(MetalPlate, DrawsItsDarkSilhouetteTwoPixelsRightThenItself) {
    PlateRoom p;
    BuiltinRecorder draws({"shader_set", "shader_reset", "draw_sprite"});
    // Calling the draw event directly records this one plate's calls and no other instance's.
    qbl_Object_oMetalPlate_Draw_0(p.room.Instance(p.loose), p.room.Instance(p.loose));
    const double sprite = GameRoom::SpriteIndex("sMetalPlate");
    std::vector<std::string> names;
    for (const BuiltinCall& c : draws.Calls()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"shader_set", "draw_sprite", "shader_reset", "draw_sprite"}));
    EXPECT_EQ(draws.Calls()[0].args, std::vector<double>{0}) << "shShadows, shader 0";
    // The plate stands at 50, 50, so the sprite drawn under the shader lands at x 52; index 2 is
    // the shader_reset between the two sprites.
    EXPECT_EQ(draws.Calls()[1].args, (std::vector<double>{sprite, 0, 52, 50}));
    EXPECT_EQ(draws.Calls()[3].args, (std::vector<double>{sprite, 0, 50, 50}));
}

}  // namespace
