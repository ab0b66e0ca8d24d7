// The path table: paths loaded from the PATH chunk, added, removed,
// duplicated and assigned as deep copies, and the hooks through which
// instances follow them.
#include <gtest/gtest.h>

#include <string>

#include "library/builtin_call.h"
#include "object/instance_fixture.h"
#include "runner/collision/collision.h"
#include "runner/data_file/data_file.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// Each test starts from a table of four slots loaded from a game data image built in memory: a
// straight open path, an empty slot, a smooth closed path and a closed path of one point. The
// tests address these by index, so adding or reordering records in SetUp shifts what they expect.
class PathTable : public ::testing::Test {
protected:
    void SetUp() override {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.AddRoom("room_a", 100, 50);
        g.paths.push_back(qbw::Path{.name = "pth_line", .points = {{0, 0, 100}, {100, 0, 50}}});
        // An absent record still takes its index, so the paths after it load at 2 and 3.
        g.paths.push_back(qbw::Path{.absent = true});
        g.paths.push_back(qbw::Path{.name = "pth_smooth", .kind = 1, .closed = true, .precision = -3,
                                    .points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 100}}});
        // Kind 7 and precision 12 show how loading treats each field: the kind is kept as read,
        // the precision comes out as 8.
        g.paths.push_back(qbw::Path{.name = "pth_fine", .kind = 7, .closed = true, .precision = 12, .points = {{1, 2, 30}}});
        bytes = qbw::WriteGameData(g);
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    }
    // The table outlives the fixture object, so it is emptied here for the next test.
    void TearDown() override { Path_FreeAll(); }
    std::vector<uint8_t> bytes;
    DataFileError error;
};

TEST_F(PathTable, LoadsEveryRecordWithItsPrecisionClamped) {
    ASSERT_EQ(Path_Count(), 4);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Data(1), nullptr);
    // An empty slot and an index past the end give the same placeholder name.
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_STREQ(Path_Name(4), "<undefined>");
    // The lookup is case-sensitive, and a miss gives -1.
    EXPECT_EQ(Path_Find("pth_smooth"), 2);
    EXPECT_EQ(Path_Find("PTH_SMOOTH"), -1);

    const CPath* line = Path_Data(0);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_EQ(line->GetCount(), 2);
    EXPECT_FLOAT_EQ(line->GetLength(), 100.0f);
    EXPECT_FLOAT_EQ(line->GetPoint(1).speed, 50.0f);

    // -3 would subdivide until the legs are 4 px long; it loads as 0, and a
    // closed smooth path of precision 0 has no polyline.
    const CPath* smooth = Path_Data(2);
    EXPECT_EQ(smooth->GetPrecision(), 0);
    EXPECT_EQ(smooth->GetKind(), 1);
    EXPECT_TRUE(smooth->GetClosed());
    EXPECT_EQ(smooth->GetComputedCount(), 0);
    EXPECT_EQ(Path_Data(3)->GetPrecision(), 8);
    EXPECT_EQ(Path_Data(3)->GetKind(), 7) << "stored as read; built as straight";
    EXPECT_EQ(Path_Data(3)->GetComputedCount(), 2) << "straight and closed: the point twice";
}

TEST_F(PathTable, CopiesAreDeep) {
    // The empty slot 1 is not filled: the new path goes after the four loaded ones.
    EXPECT_EQ(Path_Add(), 4);
    EXPECT_STREQ(Path_Name(4), "__newpath4");
    ASSERT_NE(Path_Data(4), nullptr);
    EXPECT_EQ(Path_Data(4)->GetCount(), 0);
    EXPECT_TRUE(Path_Data(4)->GetClosed()) << "a new path";

    EXPECT_EQ(Path_Duplicate(0), 5);
    EXPECT_STREQ(Path_Name(5), "__newpath5");
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Duplicate(9), -1);
    Path_Data(5)->ChangePoint(1, 200, 0, 100);
    EXPECT_FLOAT_EQ(Path_Data(0)->GetLength(), 100.0f) << "changing the copy leaves the original";
    EXPECT_FLOAT_EQ(Path_Data(5)->GetLength(), 200.0f);

    // An empty slot takes a new path and a name; a present one keeps its name.
    EXPECT_TRUE(Path_Assign(1, 2));
    EXPECT_STREQ(Path_Name(1), "__newpath1");
    EXPECT_EQ(Path_Data(1)->GetKind(), 1);
    EXPECT_TRUE(Path_Assign(3, 0));
    EXPECT_STREQ(Path_Name(3), "pth_fine");
    // Slot 3 now holds a copy of path 0 with its two points, so a third point added to the source
    // must not show up there.
    Path_Data(0)->AddPoint(100, 100, 100);
    EXPECT_EQ(Path_Data(3)->GetCount(), 2);
    // Four loaded slots, one added and one duplicated make six, so 6 is the first index past the
    // end.
    EXPECT_FALSE(Path_Assign(6, 0)) << "target beyond the count";
    EXPECT_FALSE(Path_Assign(0, 9));

    const libtest::Reported self = libtest::ReportOf([] { EXPECT_FALSE(Path_Assign(2, 2)); });
    EXPECT_NE(self.message.find("ERROR: Can not assign a path to itself!"), std::string::npos) << self.message;
    EXPECT_FALSE(self.fatal);

    EXPECT_TRUE(Path_Remove(0));
    EXPECT_FALSE(Path_Remove(0));
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_EQ(Path_Add(), 6) << "indices are never reused";
    Path_Forget();
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(PathTable, InstancesFollowTablePathsThroughTheHooks) {
    // The hooks must be in place before StartPath, since the instance reaches the table through
    // them.
    Path_InstallServices();
    insttest::World world;
    world.AddObject(0);
    CInstance* i = world.Create(0, 5, 5);
    i->StartPath(0, 10, 1, 0, false, 0);  // absolute: onto the path's start
    EXPECT_EQ(i->path_index, 0);
    EXPECT_EQ(i->x, 0.0f);
    EXPECT_EQ(i->y, 0.0f);
    // Speed factor 100 at the start: 10 px of 100 a step.
    EXPECT_FALSE(i->UpdatePath());
    EXPECT_FLOAT_EQ(i->path_position, 0.1f);
    EXPECT_FLOAT_EQ(i->x, 10.0f);
    i->StartPath(1, 10, 1, 0, false, 0);
    EXPECT_EQ(i->path_index, -1) << "no path there";
    // Path 3 is the single point (1, 2) visited twice, which gives a length of 0.
    i->StartPath(3, 10, 1, 0, false, 0);
    EXPECT_EQ(i->path_index, -1) << "a path of length 0 cannot be followed";
    // The hooks are global, so default ones are put back to keep later tests from using this
    // table.
    Path_Services() = PathServices();
}

}  // namespace
