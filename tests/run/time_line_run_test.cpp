// Running time lines frame by frame: which frame performs which moment, with
// what current event, looping, positions set by a moment, and running back.
#include <gtest/gtest.h>

#include "run/room_run_fixture.h"
#include "runner/object/time_line.h"

namespace roomtest {
namespace {

qbw::GameData WithTimeLine() {
    qbw::GameData g = Game::Make();
    g.timeLines.push_back({.name = "tl_unused"});
    qbw::TimeLine t{.name = "tl_main"};
    for (int step : {0, 5, 10}) t.moments.push_back({step, g.Code("qbl_Timeline_tl_main_" + std::to_string(step))});
    g.timeLines.push_back(t);
    return g;
}

class TimeLineRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        game.Take();
        runner = Instance_Lookup(100002);  // obj_plain
        ASSERT_NE(runner, nullptr);
        runner->timeline_index = 1;
        runner->timeline_running = 1;
    }
    // The frames (from 1) in which each moment ran, as "frame:step".
    std::vector<std::string> Run(int frames) {
        std::vector<std::string> seen;
        for (int f = 1; f <= frames; ++f) {
            Run_Frame();
            for (const std::string& line : game.Take()) {
                if (line.rfind("100000.", 0) == 0) seen.push_back(std::to_string(f) + ":" + line.substr(7, line.find(' ') - 7));
            }
        }
        return seen;
    }

    FakeTime time;
    Game game{WithTimeLine()};
    CInstance* runner = nullptr;
};

TEST_F(TimeLineRun, MomentsRunInTheFramesOfTheirSteps) {
    EXPECT_EQ(Run(13), (std::vector<std::string>{"1:0", "6:5", "11:10"}));
    EXPECT_FLOAT_EQ(runner->timeline_position, 13);
}

TEST_F(TimeLineRun, AMomentRunsAsEventOfItsTimeLine) {
    int type = 0, number = 0, object = 0;
    game.hooks[{1, kTimeLineEventType, 5}] = [&](CInstance*) {
        type = g_EventType;
        number = g_EventNumber;
        object = g_EventObject;
    };
    g_EventType = 0;  // a game run earlier in the process may have left another
    Run(6);
    EXPECT_EQ(type, kTimeLineEventType);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(object, 1);
    EXPECT_EQ(g_EventType, 0) << "restored after the moment";
}

TEST_F(TimeLineRun, LoopingStartsAgainAfterTheLastStep) {
    runner->timeline_loop = 1;
    EXPECT_EQ(Run(13), (std::vector<std::string>{"1:0", "6:5", "11:10", "12:0"}));
    EXPECT_FLOAT_EQ(runner->timeline_position, 2);
}

TEST_F(TimeLineRun, APositionSetInAMomentIsKept) {
    game.hooks[{1, kTimeLineEventType, 5}] = [](CInstance* self) { self->timeline_position = 2; };
    EXPECT_EQ(Run(7), (std::vector<std::string>{"1:0", "6:5"}));
    EXPECT_FLOAT_EQ(runner->timeline_position, 3) << "2 after the moment's frame, then one step";
}

TEST_F(TimeLineRun, RunningBackPerformsEveryMomentPassed) {
    runner->timeline_position = 10;
    runner->timeline_speed = -3;
    // (7, 10] then (4, 7] then (1, 4] then (-2, 1]
    EXPECT_EQ(Run(4), (std::vector<std::string>{"1:10", "2:5", "4:0"}));
}

TEST_F(TimeLineRun, StoppedOrMissingTimeLinesRunNothing) {
    runner->timeline_speed = 0;
    EXPECT_TRUE(Run(2).empty());
    runner->timeline_position = 6;  // moved by a script while stopped: the moments passed over run once
    EXPECT_EQ(Run(2), (std::vector<std::string>{"1:0", "1:5"}));
    runner->timeline_speed = 1;
    runner->timeline_index = 7;
    EXPECT_TRUE(Run(2).empty());
    runner->timeline_index = 0;  // no moments
    EXPECT_TRUE(Run(2).empty());
}

}  // namespace
}  // namespace roomtest
