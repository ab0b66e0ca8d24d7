// Time lines: moment order and searches, clearing moments, deleting, and
// the table loaded from the TMLN chunk.
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/code.h"
#include "runner/data_file/data_file.h"
#include "runner/object/object.h"
#include "runner/object/time_line.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

std::vector<int32_t> Steps(const CTimeLine& t) {
    std::vector<int32_t> s;
    for (int i = 0; i < t.GetCount(); ++i) s.push_back(t.GetTime(i));
    return s;
}

void Fill(CTimeLine& t, std::initializer_list<int32_t> steps) {
    for (int32_t s : steps) t.InsertScriptMoment(s, s + 1000);
}

TEST(TimeLine, ScriptMomentsKeepStepOrderAndUniqueSteps) {
    CTimeLine t;
    t.InsertScriptMoment(10, 1);
    t.InsertScriptMoment(0, 2);
    t.InsertScriptMoment(5, 3);
    t.InsertScriptMoment(5, 4);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10}));
    EXPECT_EQ(t.GetScript(1), 3) << "a second moment at a taken step changes nothing";
    EXPECT_EQ(t.GetScript(3), -1);
    EXPECT_EQ(t.GetTime(-1), 0);
    EXPECT_EQ(t.FindMoment(5), 1);
    EXPECT_EQ(t.FindMoment(6), -1);
}

TEST(TimeLine, NextAndPreviousMoments) {
    CTimeLine t;
    Fill(t, {0, 5, 10});
    const CTimeLine empty;
    struct Case {
        const CTimeLine* line;
        double at;
        int next, previous;
    };
    const Case cases[] = {
        {&t, 10.5, 3, 2}, {&t, -1, 0, -1}, {&t, 4.2, 1, 0}, {&t, 5, 1, 1}, {&t, 0, 0, 0}, {&empty, 3, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line->FindNextMoment(c.at), c.next) << c.at;
        EXPECT_EQ(c.line->FindPreviousMoment(c.at), c.previous) << c.at;
    }
}

// A cleared moment's place goes to the moments after it; the count stays,
// and the last place becomes an empty moment at the step before it.
TEST(TimeLine, ClearingAMomentMovesTheLaterOnesDownAndKeepsTheCount) {
    struct Moment {
        int32_t step;
        int script;  // -1: an empty moment
    };
    struct Case {
        std::vector<int32_t> clears;
        std::vector<Moment> after;
    };
    const Case cases[] = {
        {{5}, {{0, 1000}, {10, 1010}, {10, -1}}},
        {{7, 11, -1}, {{0, 1000}, {5, 1005}, {10, 1010}}},  // no moment has the step
        {{10}, {{0, 1000}, {5, 1005}, {5, -1}}},
        {{5, 10}, {{0, 1000}, {10, -1}, {10, -1}}},
        {{0, 0}, {{5, 1005}, {10, 1010}, {10, -1}}},
    };
    for (const Case& c : cases) {
        CTimeLine t;
        Fill(t, {0, 5, 10});
        for (int32_t step : c.clears) t.ClearMoment(step);
        std::vector<int32_t> steps;
        std::vector<int> scripts;
        for (const Moment& m : c.after) {
            steps.push_back(m.step);
            scripts.push_back(m.script);
        }
        std::vector<int> got;
        for (int i = 0; i < t.GetCount(); ++i) got.push_back(t.GetScript(i));
        EXPECT_EQ(Steps(t), steps) << "clearing " << ::testing::PrintToString(c.clears);
        EXPECT_EQ(got, scripts) << "clearing " << ::testing::PrintToString(c.clears);
    }
    CTimeLine one;
    one.InsertScriptMoment(4, 1);
    one.ClearMoment(4);
    EXPECT_EQ(Steps(one), std::vector<int32_t>{4});
    EXPECT_EQ(one.GetScript(0), -1);
    CTimeLine none;
    none.ClearMoment(0);
    EXPECT_EQ(none.GetCount(), 0);
}

// A script added at a step that has a moment: the moment keeps its code; a
// place a clear emptied takes the script, so the step can be given code again.
TEST(TimeLine, AddingAScriptAtATakenStep) {
    CTimeLine t;
    Fill(t, {0, 5, 10});
    t.AddMomentScript(5, 77);
    EXPECT_EQ(t.GetScript(1), 1005);
    t.AddMomentScript(6, 77);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10}));
    t.ClearMoment(10);
    t.ClearMoment(5);
    ASSERT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 5}));
    t.AddMomentScript(5, 77);
    EXPECT_EQ(t.GetScript(1), 77);
    EXPECT_EQ(t.GetScript(2), -1);
}

// Deleting time line 1 of four: the later ones move down one index, the count
// stays 4 and the last place is empty.
TEST(TimeLine, DeletingMovesTheLaterTimeLinesDown) {
    TimeLine_Init();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TimeLine_Add(), i);
    CTimeLine* third = TimeLine_Data(2);
    CTimeLine* fourth = TimeLine_Data(3);
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Data(1), third);
    EXPECT_STREQ(TimeLine_Name(1), "__newtimeline2");
    EXPECT_EQ(TimeLine_Data(2), fourth);
    EXPECT_EQ(TimeLine_Find("__newtimeline3"), 2);
    EXPECT_FALSE(TimeLine_Exists(3));
    EXPECT_STREQ(TimeLine_Name(3), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    EXPECT_EQ(TimeLine_Count(), 4);
    EXPECT_FALSE(TimeLine_Delete(3));
    EXPECT_EQ(TimeLine_Add(), 4) << "added after the empty place";
    TimeLine_FreeAll();
}

TEST(TimeLine, LoadedFromTheDataFile) {
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    g.timeLines.push_back({.name = "tl_a", .moments = {{10, g.Code("m10")}, {0, g.Code("m0")}, {10, g.Code("again")}}});
    g.timeLines.push_back({.absent = true});
    g.timeLines.push_back({.name = "tl_c"});
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    ASSERT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Find("tl_c"), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    const CTimeLine* a = TimeLine_Data(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Steps(*a), (std::vector<int32_t>{0, 10})) << "sorted, and a repeated step keeps its first moment";
    ASSERT_NE(a->GetEvent(1), nullptr);
    EXPECT_EQ(a->GetEvent(1)->m_code->m_index, 0);
    EXPECT_EQ(a->GetEvent(0)->m_code->m_index, 1);
    EXPECT_EQ(TimeLine_Data(2)->GetCount(), 0);
    EXPECT_TRUE(TimeLine_Prepare());
    TimeLine_FreeAll();
}

}  // namespace
