// Inputs the loader fuzzer once crashed on: each must now load or be refused
// without touching memory outside the file (run under "./dev test --asan").
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/data_file/data_file.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

int TouchPage(const uint8_t* data, uint32_t size, bool) { return size ? data[0] + data[size - 1] : -1; }

TEST(DataFileFixtures, FuzzerFindingsLoadOrAreRefused) {
    DataFile_SetTexturePageCreator(TouchPage);
    qbw::RegisterSampleBuiltins();
    qbw::SampleOptions newest;
    newest.bytecodeVersion = 16;
    const std::vector<uint8_t> sample = qbw::WriteGameData(qbw::SampleGame(newest));
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QB_TEST_FIXTURES) + "/data_file")) {
        SCOPED_TRACE(entry.path().string());
        // Each finding is loaded right after a well-formed file of the newest
        // layout, so nothing it leaves behind can make up for what the finding lacks.
        std::vector<uint8_t> before = sample;
        DataFileError ignored;
        DataFile_LoadFromMemory(before.data(), before.size(), &ignored);
        const std::string text = qbtest::ReadFile(entry.path().string());
        std::vector<uint8_t> bytes(text.begin(), text.end());
        DataFileError error;
        DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error);
        ++seen;
    }
    DataFile_SetTexturePageCreator(nullptr);
    EXPECT_GT(seen, 0);
}

}  // namespace
