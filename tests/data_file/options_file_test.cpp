// "options.ini" beside the data file, its precedence under the command line,
// the ".zzdebug" file check, and the private mapping of the data file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/os/mapped_file.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/library/ini_file.h"
#include "runner/physics/physics_checks.h"
#include "support/test_support.h"

namespace {

// LoadFromText gets one text that packs the odd cases together, and each expectation below picks
// out one of them. A byte order mark precedes the first comment, "lost=1" stands before any
// section header and so must not turn up under Windows, and the single quote before Debug's 1 is
// never closed yet the value still reads as 1.
TEST(IniFile, ParsesSectionsKeysQuotesAndComments) {
    IniFile ini;
    ini.LoadFromText(
        "\xEF\xBB\xBF; comment\nlost=1\n[Windows]\nSleepMargin = 25 ; trailing\nName=\"  quoted ; kept \" tail\n"
        "Empty=\nDup=1\nDup=2\n[DEFAULT]\nDebug='1\n");
    EXPECT_EQ(ini.ReadInteger("Windows", "SleepMargin", 0), 25);
    EXPECT_STREQ(ini.ReadText("Windows", "Name", nullptr), "  quoted ; kept");  // trailing blanks go, even inside quotes
    EXPECT_EQ(ini.GetKey("Windows", "Empty"), nullptr);  // nothing on its line: no key
    EXPECT_EQ(ini.ReadInteger("Windows", "Dup", 0), 2);   // the later one wins
    EXPECT_EQ(ini.GetKey("Windows", "lost"), nullptr);
    EXPECT_EQ(ini.ReadInteger("DEFAULT", "Debug", 0), 1);
    EXPECT_EQ(ini.ReadInteger("DEFAULT", "Missing", 7), 7);
    // A header without its closing bracket opens no section, so looking it up by name gives null.
    IniFile none;
    none.LoadFromText("key=1\n[unclosed\nx=2\n");
    EXPECT_EQ(none.GetSection("unclosed"), nullptr);
}

// Copies both settings globals when constructed and puts them back when the scope ends, including
// when a failed ASSERT returns early. Declare it before the first change to either global, or the
// changed values are what gets restored.
struct LaunchGuard {
    LaunchSettings saved = g_Launch;
    OptionsFileSettings savedFile = g_OptionsFile;
    ~LaunchGuard() {
        g_Launch = saved;
        g_OptionsFile = savedFile;
    }
};

TEST(OptionsFile, KeysApplyUnlessTheCommandLineSetThem) {
    struct Case {
        const char* text;
        bool marginSet, vbSet, syncSet;
        int margin;
        bool single, none, manual;
    };
    // VertexBufferMethod sets two flags: 2 gives single false and none true, 1 clears both, and 3
    // leaves both as they were. A SleepMargin of -5 comes out as 0. The last row repeats the first
    // row's text with every "Set" flag on, so the starting values 10, true, false, false must
    // survive.
    static const Case kCases[] = {
        {"[Windows]\nSleepMargin=25\nVertexBufferMethod=2\nAlternateSyncMethod=1\n", false, false, false, 25, false, true, true},
        {"[Windows]\nSleepMargin=-5\nVertexBufferMethod=1\n", false, false, false, 0, false, false, false},
        {"[Windows]\nVertexBufferMethod=3\n", false, false, false, 10, true, false, false},  // unchanged
        {"[Windows]\nSleepMargin=25\nVertexBufferMethod=2\nAlternateSyncMethod=1\n", true, true, true, 10, true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so one row's settings are undone before the next row starts.
        LaunchGuard guard;
        g_Launch.sleepMargin = 10;
        g_Launch.singleVertexBuffer = true;
        g_Launch.noVertexBuffers = false;
        g_Launch.manualVSync = false;
        g_Launch.sleepMarginSet = c.marginSet;
        g_Launch.vertexBufferMethodSet = c.vbSet;
        g_Launch.manualVSyncSet = c.syncSet;
        IniFile ini;
        ini.LoadFromText(c.text);
        Options_ReadDefaultSection(ini);
        EXPECT_EQ(g_Launch.sleepMargin, c.margin);
        EXPECT_EQ(g_Launch.singleVertexBuffer, c.single);
        EXPECT_EQ(g_Launch.noVertexBuffers, c.none);
        EXPECT_EQ(g_Launch.manualVSync, c.manual);
    }
}

// The options file is read up to a cap: a link to a device that never ends
// is read no further, and keys past the cap of a huge file are not seen.
TEST(OptionsFile, IsReadUpToItsCap) {
    LaunchGuard guard;
    qbtest::TempDir dir;
    // With this flag on, the file's SleepMargin would be ignored and the 25 expected below could
    // not appear.
    g_Launch.sleepMarginSet = false;
    g_Launch.sleepMargin = 10;
    g_Launch.trace = false;
    // SleepMargin sits at the very front, well inside the cap, while the loop below pads until the
    // text is longer than the cap. The Trace key added after it can then only be seen by a read
    // that goes too far.
    std::string text = "[Windows]\nSleepMargin=25\n";
    while (text.size() <= kOptionsFileMaxBytes) text += "; a comment line to fill the file out\n";
    text += "[DEFAULT]\nTrace=1\n";
    qbtest::WriteFile(dir.file("options.ini"), text);
    Options_ReadFile(dir.file("options.ini"));
    EXPECT_EQ(g_Launch.sleepMargin, 25);
    EXPECT_FALSE(g_Launch.trace) << "the key lies past the cap";

    ASSERT_EQ(symlink("/dev/zero", dir.file("endless.ini").c_str()), 0);
    // Back to 10, since the first read left 25 and an unchanged value could not be told from it
    // otherwise.
    g_Launch.sleepMargin = 10;
    Options_ReadFile(dir.file("endless.ini"));  // returns
    EXPECT_EQ(g_Launch.sleepMargin, 10);
}

TEST(OptionsFile, DefaultSectionOrientationsDebugAndTrace) {
    LaunchGuard guard;
    qbtest::TempDir dir;
    qbtest::WriteFile(dir.file("options.ini"),
                      "[DEFAULT]\nOrientPortrait=0\nOrientLandscapeFlipped=abc\nDebug=1\nTrace=0\n[Windows]\n"
                      "CreateTexturesOnDemand=1\n");
    // Starts as true so that Trace=0 has something to turn off.
    g_Launch.trace = true;
    Options_ReadFile(dir.file("options.ini"));
    // Orientations 0 and 3 have no key in the file and come out true; only the two named ones are
    // turned off.
    EXPECT_TRUE(g_OptionsFile.orientations[0]);
    EXPECT_FALSE(g_OptionsFile.orientations[1]);
    EXPECT_FALSE(g_OptionsFile.orientations[2]);  // text that is no number reads as 0
    EXPECT_TRUE(g_OptionsFile.orientations[3]);
    EXPECT_TRUE(g_Launch.debug);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 2);
    EXPECT_FALSE(g_Launch.trace);
    EXPECT_TRUE(g_OptionsFile.createTexturesOnDemand);
    // A missing file changes nothing.
    g_Launch.debug = false;
    Options_ReadFile(dir.file("nothing.ini"));
    EXPECT_FALSE(g_Launch.debug);
}

// Debug=1 installs the physics assertion handler, as "-debug" does: a
// refused physics input is then reported; before it, and with Debug=0, not.
TEST(OptionsFile, DebugInstallsThePhysicsAssertionHandler) {
    LaunchGuard guard;
    // LaunchGuard does not cover this hook, so the test saves it here and restores it by hand at
    // the end.
    const PhysicsAssertHook saved = g_PhysicsAssertHook;
    qbtest::TempDir dir;
    // Each call starts with no hook and an empty last error, so neither an earlier options file
    // nor an old message can count. It gives true only when the density of -1 is refused and the
    // last error names the failed condition.
    auto reported = [](const char* options, const std::string& path) {
        g_PhysicsAssertHook = nullptr;
        qbtest::WriteFile(path, options);
        Options_ReadFile(path);
        ErrorReport_SetLastError("");
        const bool refused = !PhysicsCheck_Density(-1.0f);
        const RefCountedString* last = ErrorReport_LastError();
        return refused && last && std::strstr(last->m_thing, "density >= 0.0f") != nullptr;
    };
    EXPECT_FALSE(reported("[DEFAULT]\nDebug=0\n", dir.file("off.ini")));
    EXPECT_TRUE(reported("[DEFAULT]\nDebug=1\n", dir.file("on.ini")));
    g_PhysicsAssertHook = saved;
    ErrorReport_SetLastError("");
}

// Appends the low byte first: 0x0A0B0C0D becomes 0D 0C 0B 0A.
void Append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a 56-byte file: the tag, a size word, then three 16-byte chunks, each made of a tag, the
// length 8, a count and four filler bytes. Passing 0 asks for the correct size word; another value
// is written as given.
std::vector<uint8_t> DebugFile(uint32_t sizeWord) {
    std::vector<uint8_t> b;
    for (char ch : std::string("DBG!")) b.push_back(static_cast<uint8_t>(ch));
    Append32(b, 0);
    auto chunk = [&](const char* tag, uint32_t count) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
        Append32(b, 8);
        Append32(b, count);
        Append32(b, 0xABABABABu);
    };
    chunk("DBGI", 1);
    chunk("INST", 3);
    chunk("JUNK", 0);
    // The size word leaves out the 8 header bytes, so here it is 56 - 8 = 48. It can only be
    // filled in now, over the zero written earlier, because the chunks had to be added first.
    if (sizeWord == 0) sizeWord = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = static_cast<uint8_t>(sizeWord >> (8 * i));
    return b;
}

TEST(DebugFile, TablesAreTakenOnlyWhenTheSizeWordMatches) {
    std::vector<uint8_t> good = DebugFile(0);
    DebugFile_Load(good.data(), good.size());
    // The tables point into the caller's buffer, which must therefore outlive them. The first
    // chunk starts at 8, its payload at 16, and the lines follow the 4-byte count at 20; the
    // second chunk is 16 bytes on, which gives 36.
    EXPECT_EQ(DataFile_DebugTables().lines, good.data() + 20);
    EXPECT_EQ(DataFile_DebugTables().instanceNames, good.data() + 36);
    EXPECT_EQ(DataFile_DebugTables().instanceCount, 3u);
    EXPECT_EQ(DataFile_DebugTables().sources, nullptr);
    // The size word says 5 where 48 bytes follow the header. The refused load must also drop the
    // pointers left by the good one.
    std::vector<uint8_t> bad = DebugFile(5);
    DebugFile_Load(bad.data(), bad.size());
    EXPECT_EQ(DataFile_DebugTables().lines, nullptr);
    // The size word 0 agrees with the nothing that follows the header, but the tag is not "DBG!"
    // and there is no chunk, so no table may come of it.
    std::vector<uint8_t> tiny = {'X', 'X', 'X', 'X', 0, 0, 0, 0};
    DebugFile_Load(tiny.data(), tiny.size());
    EXPECT_EQ(DataFile_DebugTables().instanceNames, nullptr);
    // A chunk running past the end is refused whole.
    std::vector<uint8_t> cut = DebugFile(0);
    // Byte 12 is the low byte of the first chunk's length, which goes from 8 to 127. Its payload
    // would then run from 16 to 143 in a 56-byte buffer, though the file's own size word still
    // matches.
    cut[12] = 0x7F;
    DebugFile_Load(cut.data(), cut.size());
    EXPECT_EQ(DataFile_DebugTables().lines, nullptr);
}

TEST(MappedFile, ChangesInPlaceNeverReachTheFile) {
    qbtest::TempDir dir;
    qbtest::WriteFile(dir.file("data.win"), "FORM1234");
    MappedFile map;
    ASSERT_TRUE(map.MapPrivate(dir.file("data.win")));
    // An ASSERT, because the next line writes through the mapping.
    ASSERT_EQ(map.size(), 8u);
    map.data()[0] = 'X';
    EXPECT_EQ(qbtest::ReadFile(dir.file("data.win")), "FORM1234");
    EXPECT_FALSE(map.MapPrivate(dir.file("missing.win")));
    EXPECT_FALSE(map.MapPrivate(dir.path()));  // a folder is no data file
    const uint8_t embedded[4] = {1, 2, 3, 4};
    // The same promise for data already in memory: the map holds its own copy, so writing to it
    // leaves the source array as it was.
    ASSERT_TRUE(map.CopyPrivate(embedded, 4));
    map.data()[0] = 9;
    EXPECT_EQ(embedded[0], 1);
}

}  // namespace
