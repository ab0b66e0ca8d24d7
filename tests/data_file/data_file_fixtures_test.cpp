// Inputs the loader fuzzer once crashed on: each must load, be refused with
// its damage named by chunk, or stop at an unknown chunk, without touching
// memory outside the file (run under "./dev test --asan").
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "runner/data_file/data_file.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

int TouchPage(const uint8_t* data, uint32_t size, bool) { return size ? data[0] + data[size - 1] : -1; }

enum class Outcome { kLoads, kRefused, kUnknownChunk };

struct Fixture {
    const char* file;
    Outcome outcome;
    const char* chunk;  // the chunk a refusal names
};

const Fixture kFixtures[] = {
    {"font_page_entry_at_odd_offset.win", Outcome::kRefused, "FONT"},
    {"huge_event_number.win", Outcome::kLoads, ""},
    {"no_header_after_a_newer_file.win", Outcome::kUnknownChunk, ""},  // "GEN4"
    {"old_code_entry_rewritten.win", Outcome::kRefused, "VARI"},
    // Its entries lie on odd offsets, which the struct read in place cannot take.
    {"page_entries_overlap_table.win", Outcome::kRefused, "TPAG"},
    {"room_gravity_out_of_range.win", Outcome::kLoads, ""},
    {"room_records_overlap.win", Outcome::kLoads, ""},
    {"two_headers.win", Outcome::kRefused, "GEN8"},
    {"txtr_empty_record.win", Outcome::kUnknownChunk, ""},
};

TEST(DataFileFixtures, EachFindingLoadsOrIsRefusedAsStated) {
    DataFile_SetTexturePageCreator(TouchPage);
    qbw::RegisterSampleBuiltins();
    qbw::SampleOptions newest;
    newest.bytecodeVersion = 16;
    const std::vector<uint8_t> sample = qbw::WriteGameData(qbw::SampleGame(newest));
    const std::string folder = std::string(QB_TEST_FIXTURES) + "/data_file/";
    std::set<std::string> stated;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        stated.insert(f.file);
        // Each finding is loaded right after a well-formed file of the newest
        // layout, so nothing it leaves behind can make up for what the finding lacks.
        std::vector<uint8_t> before = sample;
        DataFileError ignored;
        ASSERT_TRUE(DataFile_LoadFromMemory(before.data(), before.size(), &ignored)) << ignored.Message();
        const std::string text = qbtest::ReadFile(folder + f.file);
        ASSERT_FALSE(text.empty());
        std::vector<uint8_t> bytes(text.begin(), text.end());
        DataFileError error;
        const bool loaded = DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error);
        switch (f.outcome) {
        case Outcome::kLoads:
            EXPECT_TRUE(loaded) << error.Message();
            break;
        case Outcome::kRefused:
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(error.failed);
            EXPECT_EQ(error.chunk, f.chunk) << error.Message();
            break;
        case Outcome::kUnknownChunk:
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(error.failed) << error.Message();
            break;
        }
    }
    DataFile_SetTexturePageCreator(nullptr);
    // A new finding states its outcome here.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(stated.count(entry.path().filename().string())) << entry.path() << " has no stated outcome";
    }
}

}  // namespace
