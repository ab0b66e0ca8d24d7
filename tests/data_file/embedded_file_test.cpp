// The data file embedded in plomwick is loaded where it lies, and every load
// in one process starts from its pristine bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game_descriptor.h"
#include "runner/core/code.h"
#include "runner/core/launch_options.h"
#include "runner/data_file/data_file.h"

namespace {

TEST(EmbeddedDataFile, IsWorkedOnInPlaceAndEachLoadStartsPristine) {
    DataFile_SetGameFiller(Game_FillDescriptor);
    RunnerLoadGame();
    ASSERT_TRUE(DataFile_Loaded());
    EXPECT_EQ(DataFile_Buffer(), Code_Descriptor().dataFile) << "no copy";
    ASSERT_GE(DataFile_Size(), 8u);
    ASSERT_EQ(std::memcmp(DataFile_Buffer(), "FORM", 4), 0);
    const uint8_t last = DataFile_Buffer()[DataFile_Size() - 1];
    DataFile_Buffer()[0] = 'X';  // as an in-place fix-up would
    DataFile_Buffer()[DataFile_Size() - 1] ^= 0xFF;

    // A second run in this process (a chained game returning) sees the file as built.
    Runner_FreeGameData();
    RunnerLoadGame();
    ASSERT_TRUE(DataFile_Loaded());
    EXPECT_EQ(std::memcmp(DataFile_Buffer(), "FORM", 4), 0);
    EXPECT_EQ(DataFile_Buffer()[DataFile_Size() - 1], last);
    DataFileError error;
    EXPECT_TRUE(DataFile_LoadFromMemory(DataFile_Buffer(), DataFile_Size(), &error)) << error.Message();

    Runner_FreeGameData();
    DataFile_SetGameFiller(nullptr);
    g_DataFilePath.clear();
}

}  // namespace
