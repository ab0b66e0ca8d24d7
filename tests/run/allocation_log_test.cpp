// The allocation log of "-memlog" as a run writes it: every record reads
// back whole, and the buffered tail reaches the file however the run ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "support/allocation_log.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

const std::string kQuorrabel = QB_QUORRABEL_EXE;

struct RunLog {
    qbtest::ProcessResult result;
    std::vector<qbtest::LogRecord> records;
};

// Runs the sample game with the log on. Without a signal it ends itself on
// its fifth frame; with one, it shows "frame 5" on its fifth frame, runs on,
// and is sent the signal once the line is in its output.
RunLog RunLogged(const qbtest::TempDir& dir, int signal) {
    qbw::GameData game = qbw::SampleGame({});
    qbw::EndAfterFrames(game, 5, signal ? "frame 5" : "");
    EXPECT_TRUE(qbw::WriteGameDataFile(game, dir.file("game.win")));
    RunLog run;
    run.result = qbtest::RunProcess(kQuorrabel,
                                    {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-memlog", "alloc.log",
                                     "-game", "game.win"},
                                    dir.path(), {}, {"out.log", "frame 5\n", signal});
    run.records = qbtest::ParseAllocationLog(qbtest::ReadFile(dir.file("alloc.log")));
    run.result.err += qbtest::ReadFile(dir.file("debug.log"));
    return run;
}

// Every context id of an ALLC record names a NAME record that came before it.
void ExpectContextsNamedBeforeUse(const std::vector<qbtest::LogRecord>& records) {
    int32_t names = 0;
    size_t withContext = 0;
    for (const qbtest::LogRecord& r : records) {
        if (r.tag == "NAME") ++names;
        if (r.tag != "ALLC") continue;
        ASSERT_GE(r.payload.size(), 24u);
        EXPECT_EQ(r.payload.size(), 24u + 8u * r.U32(20));
        const int32_t context = static_cast<int32_t>(r.U32(16));
        EXPECT_LT(context, names);
        EXPECT_GE(context, -1);
        withContext += context >= 0;
    }
    EXPECT_GT(withContext, 0u) << "the data file's chunks are read inside contexts";
}

// A NAME record empties the buffer into the file before it is written, so a
// log whose buffered tail was lost ends with a NAME record.
size_t RecordsAfterTheLastName(const std::vector<qbtest::LogRecord>& records) {
    size_t after = 0;
    for (const qbtest::LogRecord& r : records) after = r.tag == "NAME" ? 0 : after + 1;
    return after;
}

TEST(AllocationLog, TheTailIsWrittenAfterANormalEnd) {
    qbtest::TempDir dir;
    const RunLog run = RunLogged(dir, 0);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_GT(qbtest::CountRecords(run.records, "ALLC"), 100u);
    EXPECT_GT(qbtest::CountRecords(run.records, "FREE"), 0u);
    EXPECT_GT(RecordsAfterTheLastName(run.records), 0u);
    ExpectContextsNamedBeforeUse(run.records);
}

// The headless crash handler ends with _exit: it writes the tail itself.
TEST(AllocationLog, TheTailIsWrittenByTheHeadlessCrashHandler) {
    qbtest::TempDir dir;
    const RunLog run = RunLogged(dir, SIGSEGV);
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
    EXPECT_EQ(run.result.out, "Exception detected during the unit tests!\n");
    EXPECT_GT(qbtest::CountRecords(run.records, "ALLC"), 100u);
    EXPECT_GT(RecordsAfterTheLastName(run.records), 0u);
    ExpectContextsNamedBeforeUse(run.records);
}

// "-memlog" naming a FIFO: the log is refused before the entry point instead
// of waiting there for a reader, and the run goes on without it (here to the
// missing data file's exit code).
TEST(AllocationLog, AFifoIsRefusedAndTheRunGoesOn) {
    qbtest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("log.fifo").c_str(), 0600), 0);
    const qbtest::ProcessResult run =
        qbtest::RunProcess(kQuorrabel, {"-memlog", "log.fifo", "-game", "missing.win"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("The allocation log log.fifo is not a regular file"), std::string::npos) << run.out;
}

}  // namespace
