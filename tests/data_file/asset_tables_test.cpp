// Rooms, paths and fonts added, copied, assigned, replaced and deleted while
// the game runs: indices continue past the loaded ones and are never reused.
#include <gtest/gtest.h>

#include "platform/font/font_library.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/data_file.h"
#include "runner/data_file/font_table.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

class RunTimeAssets : public ::testing::Test {
protected:
    void SetUp() override {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.AddRoom("room_a", 100, 50);
        g.AddRoom("room_b", 300, 200);
        g.rooms.push_back(qbw::Room{.absent = true});
        g.paths.push_back(qbw::Path{.name = "pth_a", .points = {{1, 2, 100}}});
        g.paths.push_back(qbw::Path{.name = "pth_b"});
        g.fonts.push_back(qbw::Font{.name = "fnt_main"});
        bytes = qbw::WriteGameData(g);
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    }
    std::string LastError() {
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    std::vector<uint8_t> bytes;
    DataFileError error;
};

TEST_F(RunTimeAssets, RoomsAreAddedCopiedAndAssigned) {
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");
    ASSERT_NE(Room_Template(3), nullptr);
    EXPECT_EQ(Room_Template(3)->m_width, 640) << "an empty room";

    EXPECT_EQ(Room_Duplicate(0), 4);
    EXPECT_EQ(Room_Find("__newroom4"), 4);
    ASSERT_NE(Room_Template(4), nullptr);
    EXPECT_EQ(Room_Template(4)->m_width, 100);
    EXPECT_EQ(Room_Duplicate(2), -1) << "no room at that index";
    EXPECT_EQ(Room_Duplicate(9), -1);
    EXPECT_EQ(Room_Count(), 5);

    EXPECT_TRUE(Room_Assign(3, 1));
    EXPECT_EQ(Room_Template(3)->m_height, 200);
    EXPECT_STREQ(Room_Name(3), "__newroom3") << "the target keeps its name";
    EXPECT_FALSE(Room_Assign(2, 1));
    EXPECT_FALSE(Room_Assign(1, 7));
}

TEST_F(RunTimeAssets, PathsAreAddedRemovedCopiedAndAssigned) {
    ASSERT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_Add(), 2);
    EXPECT_STREQ(Path_Name(2), "__newpath2");
    EXPECT_TRUE(Path_Exists(2));
    EXPECT_EQ(Path_Data(2), nullptr) << "no points yet";

    EXPECT_EQ(Path_Duplicate(0), 3);
    EXPECT_EQ(Path_Data(3), Path_Data(0));
    EXPECT_EQ(Path_Duplicate(8), -1);

    EXPECT_TRUE(Path_Remove(1));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_FALSE(Path_Remove(1));
    EXPECT_EQ(Path_Add(), 4) << "indices are never reused";

    // A removed slot may be assigned; the target keeps or takes a name.
    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_EQ(Path_Data(1), Path_Data(0));
    EXPECT_STREQ(Path_Name(1), "__newpath1");
    EXPECT_FALSE(Path_Assign(5, 0));
    EXPECT_FALSE(Path_Assign(0, 2 + 7));

    ErrorReport_ClearAbortReported();
    ErrorReport_SetLastError("");
    const uint8_t* before = Path_Data(3);
    EXPECT_FALSE(Path_Assign(3, 3));
    EXPECT_NE(LastError().find("ERROR: Can not assign a path to itself!"), std::string::npos) << LastError();
    EXPECT_EQ(Path_Data(3), before);
    EXPECT_FALSE(ErrorReport_AbortReported()) << "not fatal";

    Path_Forget();
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(RunTimeAssets, FontsAreAddedReplacedAndDeleted) {
    EXPECT_EQ(FontLibrary_Init(), 0);
    ASSERT_EQ(Font_Count(), 1);
    EXPECT_NE(Font_Data(0), nullptr);
    EXPECT_EQ(Font_Added(0), nullptr) << "a font of the data file";

    qbtest::TempDir dir;
    qbtest::WriteFile(dir.file("not_a_font.ttf"), "plain text");
    EXPECT_EQ(Font_AddFromFile(dir.file("not_a_font.ttf").c_str(), 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_AddFromFile(dir.file("missing.ttf").c_str(), 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Count(), 1);

    EXPECT_EQ(Font_AddFromSprite(4, "abc", true, 2), 1);
    EXPECT_STREQ(Font_Name(1), "__newfont1");
    ASSERT_NE(Font_Added(1), nullptr);
    EXPECT_EQ(Font_Added(1)->characters, "abc");
    EXPECT_EQ(Font_Added(1)->separation, 2);
    EXPECT_EQ(Font_AddFromSpriteRange(4, 32, false, 0), 2);

    // Frame i is the code of table entry first + i: 95 frames from 32 give 32 .. 126.
    std::string expected;
    for (int c = 32; c <= 126; ++c) expected += char(c);
    EXPECT_EQ(Font_RangeCharacters(95, 32), expected);
    EXPECT_EQ(Font_RangeCharacters(1, 200), "?") << "the writer's table maps 200 to 63";
    EXPECT_EQ(Font_RangeCharacters(1, 300), "\xC4\xAC") << "past the table a frame is its own code";

    EXPECT_TRUE(Font_ReplaceFromSprite(1, 5, "xyz", false, 0));
    EXPECT_EQ(Font_Added(1)->characters, "xyz");
    EXPECT_STREQ(Font_Name(1), "__newfont1");
    EXPECT_FALSE(Font_ReplaceFromSprite(3, 5, "xyz", false, 0)) << "beyond the count";
    EXPECT_FALSE(Font_Replace(1, dir.file("missing.ttf").c_str(), 12, false, false, 32, 127));
    EXPECT_EQ(Font_Added(1)->characters, "xyz") << "a font that cannot be made replaces nothing";

    EXPECT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_TRUE(Font_ReplaceFromSpriteRange(1, 5, 65, false, 0)) << "a deleted slot may be filled";
    EXPECT_STREQ(Font_Name(1), "__newfont1");
    EXPECT_EQ(Font_AddFromSprite(4, "q", false, 0), 3);

    Font_FreeAll();
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_EQ(Font_Added(1), nullptr);
}

}  // namespace
