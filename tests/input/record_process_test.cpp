// "-record" and "-playback" given to the runner itself.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// The runner on a small game for about a second; SIGINT ends it with a full shut-down.
qbtest::ProcessResult RunFor(const qbtest::TempDir& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--preserve-status", "-k", "20", "-s", "INT", "1", QB_QUORRABEL_EXE, "-headless"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-game", "game.win"});
    return qbtest::RunProcess("/usr/bin/timeout", args, dir.path());
}

TEST(RecordProcess, RecordWritesBlocksAndRecordWithPlaybackOnlyReads) {
    qbtest::TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(qbw::SampleGame({}), dir.file("game.win")));
    qbtest::ProcessResult r = RunFor(dir, {"-record", "input.rec"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string recorded = qbtest::ReadFile(dir.file("input.rec"));
    ASSERT_GT(recorded.size(), 0u);
    EXPECT_EQ(recorded.size() % 3034, 0u);

    r = RunFor(dir, {"-record", "input.rec", "-playback", "input.rec"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qbtest::ReadFile(dir.file("input.rec")), recorded) << "played back, not written";
}

}  // namespace
