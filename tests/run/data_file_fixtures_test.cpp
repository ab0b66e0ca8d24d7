// Inputs the loader fuzzer once crashed on: each must now load or be refused
// without touching memory outside the file (run under "./dev test --asan").
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/run/data_file.h"
#include "support/test_support.h"

namespace {

int TouchPage(const uint8_t* data, uint32_t size, bool) { return size ? data[0] + data[size - 1] : -1; }

TEST(DataFileFixtures, FuzzerFindingsLoadOrAreRefused) {
    DataFile_SetTexturePageCreator(TouchPage);
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QB_TEST_FIXTURES) + "/data_file")) {
        SCOPED_TRACE(entry.path().string());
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
