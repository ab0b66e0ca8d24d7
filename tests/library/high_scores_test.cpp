// The high-score table and "hiscore.dat" in the save area.
#include <gtest/gtest.h>

#include <string>

#include "library/sandbox_fixture.h"
#include "runner/library/high_scores.h"

namespace libtest {
namespace {

// Packs v lowest byte first: U32(8) is 08 00 00 00. The braces build the string from a list of
// chars, which keeps the zero bytes that a C string would end at.
std::string U32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// "<nobody>" is 8 bytes: no padding.
const std::string kNobodyEntry = U32(8) + "<nobody>" + U32(0);

class HighScores : public Sandbox {
protected:
    // The default name is set before the reset, so that the table a test starts from is filled
    // with it.
    void SetUp() override {
        Sandbox::SetUp();
        Score_SetDefaultName("<nobody>");
        Score_Reset();
        Score_Load();  // no file: clears the dirty flag
    }
    std::string SavedFile() const { return g_save + "hiscore.dat"; }
    void ExpectDefaults() {
        for (int i = 1; i <= kScoreEntries; ++i) {
            EXPECT_STREQ(Score_GetName(i), "<nobody>") << i;
            EXPECT_EQ(Score_GetValue(i), 0) << i;
        }
    }
};

TEST_F(HighScores, TheFileHoldsTheLayoutWithPaddedNames) {
    Score_Add("abcde", 7);
    Score_Add("", -3);  // below the nine zeros: drops out again
    Score_Save();
    // The length field counts the tag and itself too: 8 + 10 entries of 16 bytes (name length 4,
    // name 8, score 4) makes 168.
    std::string expected = "HISC" + U32(8 + 16 * 10);
    // The stored length stays 5, while 0xF0 bytes fill the name up to the next multiple of four,
    // here 8.
    expected += U32(5) + "abcde" + "\xF0\xF0\xF0" + U32(7);
    for (int i = 0; i < 9; ++i) expected += kNobodyEntry;
    EXPECT_EQ(qbtest::ReadFile(SavedFile()), expected);
    EXPECT_FALSE(Score_Dirty());
}

TEST_F(HighScores, EqualScoresStayAboveTheNewOne) {
    // All ten places hold 50, so "late" would come eleventh and is dropped. Score_SetEntry must
    // leave the dirty flag alone for the check below to hold.
    for (int i = 1; i <= 10; ++i) Score_SetEntry(i, ("p" + std::to_string(i)).c_str(), 50);
    Score_Add("late", 50);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Score_GetName(i), "p" + std::to_string(i));
    EXPECT_FALSE(Score_Dirty()) << "nothing changed";
    Score_Add("best", 51);
    EXPECT_STREQ(Score_GetName(1), "best");
    EXPECT_STREQ(Score_GetName(2), "p1");
    EXPECT_STREQ(Score_GetName(10), "p9") << "the last one dropped out";
    EXPECT_TRUE(Score_Dirty());
    // A null name reads back as an empty text. Places 0 and 11 lie outside the table and give an
    // empty name and a zero score.
    Score_SetEntry(3, nullptr, 1);
    EXPECT_STREQ(Score_GetName(3), "");
    EXPECT_STREQ(Score_GetName(0), "");
    EXPECT_EQ(Score_GetValue(11), 0);
}

TEST_F(HighScores, ClearingAloneDoesNotRewriteTheFile) {
    Score_Add("kept", 9);
    Score_Save();
    const std::string before = qbtest::ReadFile(SavedFile());
    Score_Reset();
    Score_Load();
    EXPECT_STREQ(Score_GetName(1), "kept");
    // Clearing leaves the dirty flag off, so the save after it skips the file. The entry added
    // later sets the flag, and only then is "kept" replaced on disk.
    Score_Clear();
    Score_Save();
    EXPECT_EQ(qbtest::ReadFile(SavedFile()), before);
    Score_Add("new", 1);
    Score_Save();
    EXPECT_NE(qbtest::ReadFile(SavedFile()), before);
}

TEST_F(HighScores, AFileThatIsNotWholeIsIgnored) {
    Score_Add("someone", 100);
    Score_Save();
    const std::string whole = qbtest::ReadFile(SavedFile());
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 1),  // the length field is larger than the file
        "HISX" + whole.substr(4),
        "HIS",
    };
    for (const std::string& bytes : damaged) {
        Put(SavedFile(), bytes);
        Score_Reset();
        // Sets the dirty flag before a load that is refused. The second reset and load must then
        // end in the defaults with the flag off.
        Score_Add("dirty", 1);
        Score_Load();
        Score_Reset();
        Score_Load();
        ExpectDefaults();
        EXPECT_FALSE(Score_Dirty());
    }
}

TEST_F(HighScores, ReadingStopsAtADamagedEntryAndKeepsTheRest) {
    // Entry 1 has no name, entry 2 names 257 bytes; the length field covers all.
    std::string bytes = U32(0) + U32(42) + U32(257) + std::string(260, 'x') + U32(5);
    // The field is 8 + 276 = 284, the true size, and 260 is 257 rounded up to a multiple of four.
    // The layout is thus whole, and the name length alone ends the reading.
    bytes = "HISC" + U32(uint32_t(8 + bytes.size())) + bytes;
    Put(SavedFile(), bytes);
    Score_Load();
    EXPECT_STREQ(Score_GetName(1), "");
    EXPECT_EQ(Score_GetValue(1), 42);
    for (int i = 2; i <= kScoreEntries; ++i) {
        EXPECT_STREQ(Score_GetName(i), "<nobody>") << i;
        EXPECT_EQ(Score_GetValue(i), 0) << i;
    }
    // An entry running past the end of the data ends the reading too.
    bytes = "HISC" + U32(8 + 4 + 2) + U32(3) + "ab";
    // The entry claims a name of 3 bytes, but only 2 are left.
    Put(SavedFile(), bytes);
    Score_Reset();
    Score_Load();
    ExpectDefaults();
}

// A length field smaller than the file does not stop the reading: the
// entries are read from the file's bytes.
TEST_F(HighScores, ALengthFieldShorterThanTheFileStillReadsItsEntries) {
    // The file has 32 bytes: 8 of header and two entries of 12. The fields cover just the header,
    // the first entry, or less than the header.
    for (const uint32_t field : {8u, 20u, 0u}) {
        const std::string bytes = "HISC" + U32(field) + U32(3) + "abc" + "\xF0" + U32(77) + U32(2) + "de" + "\xF0\xF0" + U32(5);
        Put(SavedFile(), bytes);
        Score_Reset();
        Score_Load();
        EXPECT_STREQ(Score_GetName(1), "abc") << field;
        EXPECT_EQ(Score_GetValue(1), 77) << field;
        EXPECT_STREQ(Score_GetName(2), "de") << field;
        EXPECT_EQ(Score_GetValue(2), 5) << field;
        EXPECT_STREQ(Score_GetName(3), "<nobody>") << field;
    }
}

TEST_F(HighScores, WriteAndReadOnAPath) {
    Score_Add("x", 3);
    Score_Add("yy", 2);
    const std::string path = m_dir.file("outside/sub/table.dat");
    ASSERT_TRUE(Score_WriteFile(path)) << "its folders are made";
    // Empties the table in memory, so the names checked below can only come from the file.
    Score_Reset();
    Score_ReadFile(path);
    EXPECT_STREQ(Score_GetName(1), "x");
    EXPECT_EQ(Score_GetValue(2), 2);
    EXPECT_STREQ(Score_GetName(2), "yy");
    EXPECT_STREQ(Score_GetName(3), "<nobody>");
}

}  // namespace
}  // namespace libtest
