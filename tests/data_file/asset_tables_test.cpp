// Rooms added, copied and assigned while the game runs: indices continue
// past the loaded ones and are never reused.
#include <gtest/gtest.h>

#include "runner/core/value.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/data_file.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// Writes a small game of two rooms and one absent entry to memory, loads it with the real loader,
// then grows the room table step by step. The steps share that table, so each expected index
// depends on the calls before it.
class RunTimeAssets : public ::testing::Test {
protected:
    void SetUp() override {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.AddRoom("room_a", 100, 50);
        g.AddRoom("room_b", 300, 200);
        g.rooms.push_back(qbw::Room{.absent = true});
        bytes = qbw::WriteGameData(g);
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    }
    // Kept as a member so the buffer outlives SetUp: loaded records can point at texts inside it.
    std::vector<uint8_t> bytes;
    DataFileError error;
};

// The absent room still holds index 2, so the first added room gets 3.
TEST_F(RunTimeAssets, RoomsAreAddedCopiedAndAssigned) {
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");
    ASSERT_NE(Room_Template(3), nullptr);
    EXPECT_EQ(Room_Template(3)->m_width, 640) << "an empty room";

    // Failed copies use up no index: 3 loaded, 1 added and 1 copied give 5.
    EXPECT_EQ(Room_Duplicate(0), 4);
    EXPECT_EQ(Room_Find("__newroom4"), 4);
    ASSERT_NE(Room_Template(4), nullptr);
    EXPECT_EQ(Room_Template(4)->m_width, 100);
    EXPECT_EQ(Room_Duplicate(2), -1) << "no room at that index";
    EXPECT_EQ(Room_Duplicate(9), -1);
    EXPECT_EQ(Room_Count(), 5);

    // The target comes first: room 3 takes room_b's height of 200. An absent target (2) or a
    // source past the end (7) is refused.
    EXPECT_TRUE(Room_Assign(3, 1));
    EXPECT_EQ(Room_Template(3)->m_height, 200);
    EXPECT_STREQ(Room_Name(3), "__newroom3") << "the target keeps its name";
    EXPECT_FALSE(Room_Assign(2, 1));
    EXPECT_FALSE(Room_Assign(1, 7));
}

}  // namespace
