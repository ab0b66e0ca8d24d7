// The laser beam's cast: the coarse-to-fine search for where a piece stops,
// the probe beyond it, redirects through laser blocks from their origins and
// the point list they leave, the cap of the 100-entry arrays, the kill, the
// puffs, and the shooter's own set-up. The maker's body (origin at its top
// left) is left out of the cast, so a beam starts at the maker's origin.
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/object/instance.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

constexpr double kNoone = -4;
constexpr int kMx = 320, kMy = 320;  // the maker

struct Point {
    double x, y;
    bool operator==(const Point&) const = default;
};

struct BeamRoom {
    BeamRoom() {
        room.Preset("plyrObject", kNoone);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Preset("timeTicker", 0);
    }
    // The maker placed at (kMx, kMy) after the rest; the room starts.
    void Start(double angle = 0) {
        maker = room.Place("oLaserMaker", kMx, kMy);
        room.Start();
        shooter = static_cast<int32_t>(room.Get(maker, "blckLaserInstance"));
        room.Set(maker, "image_angle", angle);
    }
    // A laser block that passes beams on at once, turned to `target`.
    int32_t Block(int x, int y, double target) {
        const int32_t block = room.Place("oControlBlockLaser", x, y);
        blocks.push_back({block, target});
        return block;
    }
    // The blocks' count-downs are preset to 0 (a placed block starts at 10).
    void ReadyBlocks() const {
        for (const auto& [block, target] : blocks) {
            room.Set(block, "blckNoLaserTicks", 0);
            room.Set(block, "blckRotateTarget", target);
            room.Set(block, "blckRotateCurrent", target);
        }
    }
    double Count() const { return room.Get(shooter, "pointCount"); }
    std::vector<Point> Points() const {
        std::vector<Point> out;
        CInstance* s = room.Instance(shooter);
        for (int n = 0; n <= static_cast<int>(Count()); ++n) {
            out.push_back({qbl::GetAt(s, qbl::v::pointListX, n), qbl::GetAt(s, qbl::v::pointListY, n)});
        }
        return out;
    }
    double Inst(int n) const { return qbl::GetAt(room.Instance(shooter), qbl::v::pointInst, n); }
    double Hit() const { return room.Get(shooter, "laserHit"); }
    bool Active(int32_t id) { return CallByName(room, maker, "instance_exists", {double(id)}) > 0.5; }

    GameRoom room;
    int32_t maker = -1, shooter = -1;
    std::vector<std::pair<int32_t, double>> blocks;
};

// A wall one cell away on each side of the maker's origin; whichever way the
// beam goes it stops on the last whole pixel before the wall (1 px short),
// and the probe 2 px on lies in the wall.
TEST(LaserCast, AnAxisBeamEndsAPixelShortOfTheWallItMeets) {
    const struct {
        double angle;
        int wall;  // index into the walls below
        Point end;
    } cases[] = {
        {0, 0, {479, kMy}}, {180, 1, {160, kMy}}, {90, 2, {kMx, 160}}, {270, 3, {kMx, 479}},
    };
    for (const auto& c : cases) {
        BeamRoom r;
        const int32_t walls[] = {r.room.Place("oWall", 480, kMy - 16), r.room.Place("oWall", 128, kMy - 16),
                                 r.room.Place("oWall", kMx - 16, 128), r.room.Place("oWall", kMx - 16, 480)};
        r.Start(c.angle);
        const double mask = r.room.Get(r.maker, "mask_index");
        r.room.Frames(1);
        EXPECT_EQ(r.Count(), 1) << c.angle;
        EXPECT_EQ(r.Points(), (std::vector<Point>{{kMx, kMy}, c.end})) << c.angle;
        EXPECT_EQ(r.Hit(), walls[c.wall]) << c.angle;
        EXPECT_EQ(r.room.Get(r.maker, "mask_index"), mask) << "the maker's mask is given back";
        EXPECT_EQ(r.Inst(0), -1);
        EXPECT_EQ(r.Inst(1), -1);
    }
}

// Nothing solid within 1000 px: the piece is 1000 px long, 2 points, no hit.
TEST(LaserCast, InOpenSpaceABeamEndsAThousandPixelsOn) {
    for (const double angle : {0.0, 90.0}) {
        BeamRoom r;
        r.Start(angle);
        r.room.Frames(1);
        const Point end = angle == 0 ? Point{kMx + 1000, kMy} : Point{kMx, kMy - 1000};
        EXPECT_EQ(r.Points(), (std::vector<Point>{{kMx, kMy}, end})) << angle;
        EXPECT_EQ(r.Hit(), kNoone) << angle;
    }
}

// A block (box 584..615 x 304..335) that is not turning passes the beam on
// from its origin in its target direction, down to a wall; its own body
// does not stop the piece that leaves it. The block reads the path in its
// next step. While turning it only stops the beam.
TEST(LaserCast, ALaserBlockPassesTheBeamOnFromItsOrigin) {
    BeamRoom r;
    const int32_t block = r.Block(600, kMy, 270);
    const int32_t wall = r.room.Place("oWall", 584, 640);
    r.Start();
    r.ReadyBlocks();
    r.room.Frames(1);
    EXPECT_EQ(r.Points(), (std::vector<Point>{{kMx, kMy}, {583, kMy}, {600, kMy}, {600, 639}}));
    EXPECT_EQ(r.Inst(1), -1);
    EXPECT_EQ(r.Inst(2), block);
    EXPECT_EQ(r.Inst(3), -1);
    EXPECT_EQ(r.Hit(), wall);
    EXPECT_TRUE(r.Active(block)) << "active again after the piece that leaves it";
    EXPECT_EQ(r.room.Get(block, "isActive"), 0) << "read in the block's next step";
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(block, "isActive"), 1);

    r.room.Set(block, "blckNoLaserTicks", 5);
    r.room.Frames(1);
    EXPECT_EQ(r.Points(), (std::vector<Point>{{kMx, kMy}, {583, kMy}})) << "turning";
    EXPECT_EQ(r.Hit(), block);
}

// A placed block holds beams for its first ten steps: its count-down is 10
// and the block counts before the beams cast.
TEST(LaserCast, APlacedBlockPassesTheBeamFromItsTenthStep) {
    BeamRoom r;
    const int32_t block = r.room.Place("oControlBlockLaser", 600, kMy);
    r.Start();
    EXPECT_EQ(r.room.Get(block, "blckNoLaserTicks"), 10);
    for (int step = 1; step <= 10; ++step) {
        r.room.Frames(1);
        EXPECT_EQ(r.Count(), step < 10 ? 1 : 3) << step;
    }
}

// Two blocks facing each other: into the first, on to the second, back to
// the first, which is already on the path: the beam ends at its edge.
TEST(LaserCast, TwoBlocksFacingEachOtherEndTheBeamAtTheFirstBlocksEdge) {
    BeamRoom r;
    const int32_t first = r.Block(600, kMy, 0);
    const int32_t second = r.Block(800, kMy, 180);
    r.Start();
    r.ReadyBlocks();
    r.room.Frames(1);
    EXPECT_EQ(r.Points(), (std::vector<Point>{{kMx, kMy}, {583, kMy}, {600, kMy}, {783, kMy}, {800, kMy}, {616, kMy}}));
    EXPECT_EQ(r.Inst(2), first);
    EXPECT_EQ(r.Inst(4), second);
    EXPECT_EQ(r.Hit(), first);
}

// The arrays hold 100 points: 49 blocks in a row are passed (points 0 to
// 99); the 50th has no room for its two and ends the beam at its edge, as a
// turning block would.
TEST(LaserCast, TheFiftiethBlockInOneCastEndsTheBeamAtItsEdge) {
    BeamRoom r;
    std::vector<int32_t> row;
    for (int n = 0; n < 50; ++n) row.push_back(r.Block(600 + 40 * n, kMy, 0));
    r.Start();
    r.ReadyBlocks();
    r.room.Frames(1);
    EXPECT_EQ(r.Count(), 99);
    EXPECT_EQ(r.Inst(98), row[48]);
    EXPECT_EQ(r.Points().back(), (Point{600 + 40 * 49 - 17, kMy}));
    EXPECT_EQ(r.Hit(), row[49]);
}

// Only the block a piece leaves from is set aside for its tests, and put
// back before the probe; at the origin nothing is (the entry -1 names the
// shooter, which the tests leave out already). The probe is answered: the
// block first, then nothing.
TEST(LaserCast, OnlyTheBlockAPieceLeavesIsSetAsideForItsTests) {
    BeamRoom r;
    const int32_t block = r.Block(600, kMy, 90);
    r.Start();
    r.ReadyBlocks();
    game_test::BuiltinRecorder calls({"instance_deactivate_object", "instance_activate_object", "instance_position"});
    calls.Answer("instance_position", [&](const game_test::BuiltinCall&) {
        return calls.Of("instance_position").size() == 1 ? double(block) : kNoone;
    });
    r.room.Run(r.shooter, qbl_Script_scLaserStep);
    std::vector<std::string> order;
    for (const auto& c : calls.Calls()) order.push_back(c.name == "instance_position" ? "probe" : c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"probe", "instance_deactivate_object", "instance_activate_object", "probe"}));
    EXPECT_EQ(calls.Of("instance_deactivate_object")[0].args, (std::vector<double>{double(block)}));
    EXPECT_EQ(calls.Of("instance_activate_object")[0].args, (std::vector<double>{double(block)}));
}

// A puff on a pick of 1 among 0, 0, 0, 1, at the piece's end, drifting at
// under a quarter pixel a step on each axis.
TEST(LaserCast, APieceLeavesAPuffOnOnePickInFour) {
    for (const double pick : {0.0, 1.0}) {
        BeamRoom r;
        r.room.Place("oWall", 480, kMy - 16);
        r.Start();
        std::vector<std::vector<double>> picks;
        {
            game_test::BuiltinRecorder choose({"choose"});
            choose.Answer("choose", [&](const game_test::BuiltinCall& c) {
                picks.push_back(c.args);
                return pick;
            });
            r.room.Run(r.shooter, qbl_Script_scLaserStep);
        }
        EXPECT_EQ(picks, (std::vector<std::vector<double>>{{0, 0, 0, 1}}));
        const std::vector<CInstance*> puffs = game_test::LiveInstancesOf("oParticlePuff");
        ASSERT_EQ(puffs.size(), size_t(pick)) << pick;
        if (puffs.empty()) continue;
        EXPECT_EQ(puffs[0]->x, 479);
        EXPECT_EQ(puffs[0]->y, kMy);
        for (const CompiledVariableRef* speed : {&qbl::v::xSpd, &qbl::v::ySpd}) {
            const double s = qbl::Get(puffs[0], *speed);
            EXPECT_GE(s, -0.25);
            EXPECT_LT(s, 0.25);
        }
    }
}

// A beam ending on the player (mask 12 x 21 above its feet, x - 6 .. x + 5)
// sets its isDeath in the end step; the player's next step kills it.
TEST(LaserCast, ABeamEndingOnThePlayerSetsItsDeath) {
    BeamRoom r;
    for (int x = 448; x < 576; x += 32) r.room.Place("oWall", x, kMy + 16);
    const int32_t player = r.room.Place("oPlayer", 500, kMy + 16);
    r.room.Preset("plyrObject", player);
    r.room.Preset("hasWand", 1);
    r.room.Preset("didDoor", 0);
    for (const char* key : {"hasRedKey", "hasGreenKey", "hasBlueKey"}) r.room.Preset(key, 0);
    r.Start();
    r.room.Frames(1);
    EXPECT_EQ(r.Hit(), player);
    EXPECT_EQ(r.Points().back(), (Point{493, kMy}));
    EXPECT_EQ(r.room.Get(player, "isDeath"), 1);
    r.room.Frames(1);
    EXPECT_EQ(game_test::LiveInstancesOf("oDeadPlayer").size(), 1u);
    EXPECT_TRUE(game_test::LiveInstancesOf("oPlayer").empty());
}

// The shooter's set-up: 100 entries in each array, on by default, its own
// id as the hit (no catcher matches), no maker until the maker names itself.
TEST(LaserShooter, SetUpValues) {
    BeamRoom r;
    r.Start();
    CInstance* s = r.room.Instance(r.shooter);
    EXPECT_EQ(r.room.Get(r.shooter, "laserParent"), r.maker);
    EXPECT_EQ(r.room.Get(r.shooter, "laserShoot"), 1);
    EXPECT_EQ(r.room.Get(r.shooter, "laserHit"), r.shooter);
    EXPECT_EQ(r.room.Get(r.shooter, "pointCount"), 0);
    EXPECT_EQ(r.room.Get(r.shooter, "soShoot"), -1);
    EXPECT_EQ(r.room.Get(r.shooter, "soHit"), -1);
    EXPECT_EQ(r.room.Get(r.shooter, "xx"), kMx);
    EXPECT_EQ(r.room.Get(r.shooter, "yy"), kMy);
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(qbl::GetAt(s, qbl::v::pointInst, n), -1) << n;
        ASSERT_EQ(qbl::GetAt(s, qbl::v::pointListX, n), 0) << n;
    }
}

// Switched off, the shooter casts nothing: the list holds the origin only
// and the hit is its own id.
TEST(LaserShooter, SwitchedOffItCastsNothing) {
    BeamRoom r;
    r.room.Place("oWall", 480, kMy - 16);
    r.Start();
    r.room.Frames(1);
    ASSERT_EQ(r.Count(), 1);
    r.room.Set(r.maker, "startActive", 0);
    r.room.Frames(1);
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(r.Hit(), r.shooter);
    EXPECT_EQ(r.room.Get(r.shooter, "laserShoot"), 0);
}

// The draw: each traced piece twice (outer width 4, core width 2) from
// (E - 1) to (S - 1); the piece from a block's edge to its origin is left out.
TEST(LaserShooter, DrawsEachTracedPieceButNotTheOneInsideABlock) {
    BeamRoom r;
    r.Block(600, kMy, 270);
    r.room.Place("oWall", 584, 640);
    r.Start();
    r.ReadyBlocks();
    r.room.Frames(1);
    ASSERT_EQ(r.Count(), 3);
    game_test::BuiltinRecorder draws({"draw_line_width", "draw_rectangle", "draw_set_colour"});
    r.room.Run(r.shooter, qbl_Script_scLaserDraw);
    const std::vector<game_test::BuiltinCall> lines = draws.Of("draw_line_width");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, (std::vector<double>{582, kMy - 1, kMx - 1, kMy - 1, 4}));
    EXPECT_EQ(lines[1].args, (std::vector<double>{582, kMy - 1, kMx - 1, kMy - 1, 2}));
    EXPECT_EQ(lines[2].args, (std::vector<double>{599, 638, 599, kMy - 1, 4}));
    EXPECT_EQ(lines[3].args, (std::vector<double>{599, 638, 599, kMy - 1, 2}));
    const std::vector<game_test::BuiltinCall> boxes = draws.Of("draw_rectangle");
    ASSERT_EQ(boxes.size(), 8u);
    EXPECT_EQ(boxes[0].args, (std::vector<double>{kMx - 2, kMy - 2, kMx + 1, kMy + 1, 0}));
    EXPECT_EQ(boxes[1].args, (std::vector<double>{580, kMy - 3, 585, kMy + 2, 0}));
    EXPECT_EQ(boxes[6].args, (std::vector<double>{599, kMy - 1, 600, kMy, 0}));
    EXPECT_EQ(draws.Of("draw_set_colour").back().args, (std::vector<double>{16777215}));
}

}  // namespace
