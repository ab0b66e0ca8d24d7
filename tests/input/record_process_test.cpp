// "-record" and "-playback" given to the runner itself.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// The runner on a small game that ends itself on its tenth frame, with a full shut-down.
qbtest::ProcessResult RunFor(const qbtest::TempDir& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-headless"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-game", "game.win"});
    return qbtest::RunProcess(QB_QUORRABEL_EXE, args, dir.path());
}

TEST(RecordProcess, RecordWritesBlocksAndRecordWithPlaybackOnlyReads) {
    qbtest::TempDir dir;
    qbw::GameData game = qbw::SampleGame({});
    qbw::EndAfterFrames(game, 10);
    ASSERT_TRUE(qbw::WriteGameDataFile(game, dir.file("game.win")));
    qbtest::ProcessResult r = RunFor(dir, {"-record", "input.rec"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string recorded = qbtest::ReadFile(dir.file("input.rec"));
    EXPECT_EQ(recorded.size(), 10u * 3034) << "one block a frame";

    r = RunFor(dir, {"-record", "input.rec", "-playback", "input.rec"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qbtest::ReadFile(dir.file("input.rec")), recorded) << "played back, not written";
}

}  // namespace
