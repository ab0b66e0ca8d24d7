// The allocation log of "-memlog" as a run writes it: every record reads
// back whole, and the buffered tail reaches the file however the run ends.
#include <gtest/gtest.h>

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

// Runs the sample game with the log on until timeout sends the signal.
RunLog RunUntil(const qbtest::TempDir& dir, const char* signal) {
    EXPECT_TRUE(qbw::WriteGameDataFile(qbw::SampleGame({}), dir.file("game.win")));
    RunLog run;
    run.result = qbtest::RunProcess("/usr/bin/timeout",
                                    {"--preserve-status", "-k", "20", "-s", signal, "2", kQuorrabel, "-headless", "-memlog",
                                     "alloc.log", "-game", "game.win"},
                                    dir.path());
    run.records = qbtest::ParseAllocationLog(qbtest::ReadFile(dir.file("alloc.log")));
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
    const RunLog run = RunUntil(dir, "INT");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_GT(qbtest::CountRecords(run.records, "ALLC"), 100u);
    EXPECT_GT(qbtest::CountRecords(run.records, "FREE"), 0u);
    EXPECT_GT(RecordsAfterTheLastName(run.records), 0u);
    ExpectContextsNamedBeforeUse(run.records);
}

// The headless crash handler ends with _exit: it writes the tail itself.
TEST(AllocationLog, TheTailIsWrittenByTheHeadlessCrashHandler) {
    qbtest::TempDir dir;
    const RunLog run = RunUntil(dir, "SEGV");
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
