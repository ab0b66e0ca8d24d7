// Writer -> loader round trips of the data file, its header and option
// chunks, the asset tables, and the loader's refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/variable_list.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/data_file.h"
#include "runner/data_file/game_header.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/window.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/room/path_table.h"
#include "runner/room/room_table.h"
#include "runner/script_object/script_object.h"
#include "runner/sprite/font_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

struct Loaded {
    std::vector<uint8_t> bytes;
    DataFileError error;
    bool ok = false;
};

Loaded Load(const qbw::GameData& g) {
    qbw::RegisterSampleBuiltins();
    Loaded l;
    l.bytes = qbw::WriteGameData(g);
    l.ok = qbw::WriteGameData(g).size() == l.bytes.size() && DataFile_LoadFromMemory(l.bytes.data(), l.bytes.size(), &l.error);
    return l;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST(DataFile, SampleGameRoundTripsEveryTable) {
    qbw::SampleOptions opt;
    opt.rooms = 3;
    opt.bytecode = true;
    qbw::GameData g = qbw::SampleGame(opt);
    g.paths.push_back(qbw::Path{.absent = true});
    g.paths.push_back(qbw::Path{.name = "path_b"});
    g.scripts.push_back(qbw::Script{.name = "scr_setup", .code = 7});
    Loaded l = Load(g);
    ASSERT_TRUE(l.ok) << l.error.Message();

    EXPECT_EQ(g_Header.gameName, "Sample");
    EXPECT_EQ(g_Header.displayName, "Sample");
    EXPECT_EQ(g_Header.configName, "Default");
    EXPECT_EQ(g_Header.bytecodeVersion, 15);
    EXPECT_EQ(g_Header.windowWidth, 640);
    EXPECT_TRUE(g_Header.newLayout);
    EXPECT_EQ(Room_LastInstanceID(), 100000 + 3 * 3);

    EXPECT_EQ(Room_Count(), 3);
    EXPECT_STREQ(Room_Name(2), "room_2");
    EXPECT_STREQ(Room_Name(3), "<undefined>");
    EXPECT_STREQ(Room_Name(-1), "<undefined>");
    EXPECT_EQ(Room_Find("room_1"), 1);
    EXPECT_EQ(Room_Find("ROOM_1"), -1);
    EXPECT_EQ(Room_Order(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Room_Previous(1), 0);
    EXPECT_EQ(Room_Next(2), -1);

    EXPECT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_EQ(Path_Find("path_b"), 2);

    ASSERT_EQ(Script_Count(), 2);
    EXPECT_EQ(Script_Find("scr_setup"), 1);  // the later of two scripts with one name
    EXPECT_EQ(Script_Data(1)->GetCodeIndex(), 7);
    EXPECT_EQ(Script_Data(5), nullptr);

    EXPECT_EQ(Font_Find("fnt_main"), 0);
    ASSERT_NE(Font_CodeTable(), nullptr);
    uint16_t code200;
    std::memcpy(&code200, Font_CodeTable() + 400, 2);
    EXPECT_EQ(code200, 63);

    ASSERT_EQ(Language_Table().languageCount, 1);
    EXPECT_STREQ(Language_Table().entries[0].texts[0], "Hello");
    EXPECT_EQ(g_Options.constantNames[0], "VersionMajor");
    EXPECT_TRUE(DataFile_CodePresent());
    EXPECT_EQ(DataFile_CodeCount(), 2u);
    ASSERT_NE(DataFile_GlobalInit(), nullptr);
}

// The room count moves with the bytecode version; each later version adds fields.
// A header whose counters lie below the ids its rooms place instances and
// tiles with, or below the first instance id (100,000), or negative: the
// counters start above every placed id, the instance counter at 99,999 at
// least and the tile counter at -1, so no new instance or tile takes a
// placed id, an object's index or "no tile". Counters above stay as given.
TEST(DataFile, TheIdCountersStartAboveEveryPlacedInstanceAndTile) {
    const struct {
        const char* what;
        bool placed;  // two rooms of three instances (100,001-100,006) and their tiles, one 20,000,000
        int32_t instances, tiles;  // the header's
        int32_t lastInstance, lastTile;
    } rows[] = {
        {"below the placed ids", true, 100001, 5, 100006, 20000000},
        {"above them", true, 200000, 30000000, 200000, 30000000},
        {"negative", true, -6, -6, 100006, 20000000},
        {"negative, nothing placed", false, -6, -6, 99999, -1},
        {"below the first instance id, nothing placed", false, 5, 7, 99999, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        qbw::SampleOptions opt;
        opt.rooms = 2;
        qbw::GameData g = qbw::SampleGame(opt);
        for (qbw::Room& room : g.rooms) {
            if (row.placed) continue;
            room.instances.clear();
            room.tiles.clear();
        }
        if (row.placed) g.rooms[1].tiles.push_back(qbw::RoomTile{.id = 20000000});
        // The writer takes a negative counter for "the highest placed id":
        // the header's words are written over.
        std::vector<uint8_t> bytes = qbw::WriteGameData(g);
        const uint32_t header = qbtest::ChunkDataOffset(bytes, "GEN8");
        Put32(bytes, header + 12, static_cast<uint32_t>(row.instances));
        Put32(bytes, header + 16, static_cast<uint32_t>(row.tiles));
        qbw::RegisterSampleBuiltins();
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        EXPECT_EQ(g_Header.lastInstanceId, row.instances) << "the header as written";
        EXPECT_EQ(Room_LastInstanceID(), row.lastInstance);
        EXPECT_EQ(Room_LastTileID(), row.lastTile);
    }
}

TEST(DataFile, HeaderFieldsOfEveryBytecodeVersion) {
    for (int v : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE(v);
        qbw::GameData g;
        g.header.bytecodeVersion = static_cast<uint8_t>(v);
        g.header.windowWidth = 320;
        g.header.windowHeight = 200;
        g.header.displayName = "Shown";
        g.header.value104 = 0x1122334455667788ull;
        g.header.optionFlags = 4;
        g.header.steamAppId = -480;  // signed through the writer and the loader
        g.header.value124 = 9;
        g.header.roomOrderGiven = true;
        g.header.roomOrder = {2, 0, 1};
        for (const char* r : {"r0", "r1", "r2"}) g.AddRoom(r);
        g_Header = GameHeader();
        Loaded l = Load(g);
        ASSERT_TRUE(l.ok) << l.error.Message();
        EXPECT_EQ(Room_Order(), (std::vector<int32_t>{2, 0, 1}));
        EXPECT_EQ(Room_First(), 2);
        EXPECT_EQ(g_Header.windowWidth, v >= 8 ? 320 : 1024);
        EXPECT_EQ(g_Header.displayName, v >= 10 ? "Shown" : "");
        EXPECT_EQ(g_Header.value104, v >= 11 ? 0x1122334455667788ull : 0u);
        EXPECT_EQ(g_Header.optionFlags, v >= 12 ? 4u : ~0ull);
        EXPECT_EQ(g_Header.steamAppId, v >= 13 ? -480 : 0);
        EXPECT_EQ(g_Header.value124, v >= 14 ? 9 : 0);
        EXPECT_EQ(g_Header.newLayout, v > 14);
        EXPECT_EQ(DataFile_HeaderGeneration(), 800);
    }
}

TEST(DataFile, VersionTwoModelReadsTheGameSpeedAndOldTagsMarkGeneration700) {
    qbw::GameData g;
    g.header.major = 2;
    g.header.gameSpeed = 50.0f;
    g.header.tag = "GENL";
    g.AddRoom("only");
    Loaded l = Load(g);
    ASSERT_TRUE(l.ok) << l.error.Message();
    EXPECT_TRUE(g_Header.version2);
    EXPECT_FLOAT_EQ(g_Header.gameSpeed, 50.0f);
    EXPECT_EQ(DataFile_HeaderGeneration(), 700);
    EXPECT_EQ(Room_Previous(0), -1);  // a one-room order has no neighbours
    EXPECT_EQ(Room_Next(0), -1);

    // The load makes the default camera before any chunk, whether or not the file has rooms.
    g.omitChunks.push_back("ROOM");
    g_CameraManager.Clear();
    ASSERT_TRUE(Load(g).ok);
    EXPECT_NE(g_CameraManager.GetCamera(0), nullptr);
}

TEST(DataFile, OptionLayouts) {
    // New layout: every flag from its bit, numbers from their offsets.
    qbw::GameData g;
    g.options.bits = qbw::kOptSpatialIndex | qbw::kOptMissingNotSet | qbw::kOptFullScreen | qbw::kOptDisplayMode;
    g.options.windowColour = 0x123456;
    g.options.resolution = 3;
    g.options.constants = {{"VersionMajor", "2"}, {"VersionMinor", "7"}, {"Other", "x"}};
    ASSERT_TRUE(Load(g).ok);
    EXPECT_TRUE(g_Options.spatialIndex);
    EXPECT_TRUE(g_Options.missingIsNotSet);
    EXPECT_TRUE(g_Options.fullScreen);
    EXPECT_FALSE(g_Options.showCursor);
    EXPECT_EQ(g_Options.windowColour, 0x123456u);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u) << "the window takes the colour at once";
    EXPECT_EQ(DataFile_FullScreenOptions().resolution, 3);
    EXPECT_TRUE(DataFile_FullScreenOptions().enabled);
    EXPECT_EQ(g_Options.versionMajor, 2);
    EXPECT_EQ(g_Options.versionMinor, 7);
    EXPECT_EQ(g_Options.constantNames.size(), 3u);  // VersionMajor stays a constant too

    // "-inawindow" turns full screen off whatever the file says.
    g_Launch.inAWindow = true;
    ASSERT_TRUE(Load(g).ok);
    EXPECT_FALSE(g_Options.fullScreen);
    g_Launch.inAWindow = false;

    // A layout version other than 2 is ignored: the defaults stay.
    g.options.layoutVersion = 3;
    g.options.windowColour = 0x654321;
    ASSERT_TRUE(Load(g).ok);
    EXPECT_FALSE(g_Options.spatialIndex);
    EXPECT_TRUE(g_Options.showCursor);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
    EXPECT_EQ(GR_Window_GetColour(), 0x123456u) << "an ignored chunk leaves the window as it was";

    // Old layout: one word per option; the spatial index is never read from it.
    g.options.layoutVersion = 2;
    g.options.newLayout = false;
    g.options.bits = qbw::kOptSpatialIndex | qbw::kOptFreezeUnfocused | qbw::kOptNewAudio;
    ASSERT_TRUE(Load(g).ok);
    EXPECT_FALSE(g_Options.spatialIndex);
    EXPECT_TRUE(g_Options.freezeUnfocused);
    EXPECT_TRUE(g_Options.newAudio);
    EXPECT_EQ(GR_Window_GetColour(), 0x654321u) << "the old layout's colour word";
    EXPECT_EQ(g_Options.versionMajor, 2);
}

TEST(DataFile, LengthWordMismatchLoadsNothing) {
    qbw::GameData g = qbw::SampleGame({});
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    Put32(bytes, 4, static_cast<uint32_t>(bytes.size()));  // one too many... by 8
    g_Header = GameHeader();
    DataFileError error;
    EXPECT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error));
    EXPECT_FALSE(error.failed);
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(g_Header.address, nullptr);
}

TEST(DataFile, UnknownChunksFailTheLoadUnlessEmpty) {
    qbw::GameData g;
    g.extraChunks.push_back({"ZZZZ", {}});
    EXPECT_TRUE(Load(g).ok);
    g.extraChunks.push_back({"ABCD", {1, 2, 3, 4}});
    Loaded l = Load(g);
    EXPECT_FALSE(l.ok);
    EXPECT_FALSE(l.error.failed);  // not damaged, only unknown
}

int FakePage(const uint8_t*, uint32_t, bool) { return 0x1234; }

TEST(DataFile, TexturePagesAreFixedUpInPlaceAndBadIndicesKept) {
    qbw::GameData g;
    g.textures.push_back({0, {1, 2, 3, 4}});
    g.pageEntries.push_back(qbw::PageEntry{.page = 0});
    g.pageEntries.push_back(qbw::PageEntry{.page = 5});
    DataFile_SetTexturePageCreator(FakePage);
    Loaded l = Load(g);
    DataFile_SetTexturePageCreator(nullptr);
    ASSERT_TRUE(l.ok) << l.error.Message();
    const uint32_t tpag = qbtest::ChunkDataOffset(l.bytes, "TPAG");
    uint32_t e0, e1;
    std::memcpy(&e0, &l.bytes[tpag + 4], 4);
    std::memcpy(&e1, &l.bytes[tpag + 8], 4);
    int16_t t0, t1;
    std::memcpy(&t0, &l.bytes[e0 + 20], 2);
    std::memcpy(&t1, &l.bytes[e1 + 20], 2);
    EXPECT_EQ(t0, 0x1234);
    EXPECT_EQ(t1, 5);
}

// Each damage is found before any reader runs and named by its chunk.
TEST(DataFile, DamagedFilesAreRefusedWithTheChunkNamed) {
    struct Case {
        const char* name;
        const char* chunk;
        void (*damage)(std::vector<uint8_t>&);
        void (*game)(qbw::GameData&);
    };
    static const Case kCases[] = {
        {"chunk size past the end", "ROOM",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "ROOM") - 4, 0x7FFFFFF0u); }, nullptr},
        {"room offset outside its chunk", "ROOM",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "ROOM") + 4, static_cast<uint32_t>(b.size() + 100)); }, nullptr},
        {"huge room count", "ROOM", [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "ROOM"), 0x40000000u); }, nullptr},
        {"name not a string", "SCPT",
         [](std::vector<uint8_t>& b) {
             uint32_t entry;
             std::memcpy(&entry, &b[qbtest::ChunkDataOffset(b, "SCPT") + 4], 4);
             Put32(b, entry, static_cast<uint32_t>(b.size() - 2));
         },
         nullptr},
        {"header too short", "GEN8", [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "GEN8") + 128, 1000000); }, nullptr},
        {"string length word damaged: its first reader names it", "GEN8",
         [](std::vector<uint8_t>& b) {
             uint32_t s;
             std::memcpy(&s, &b[qbtest::ChunkDataOffset(b, "STRG") + 4], 4);
             Put32(b, s, 0xFFFFFF00u);
         },
         nullptr},
        {"object parent chain loops", "OBJT", nullptr,
         [](qbw::GameData& g) {
             g.objects[0].parent = 2;
         }},
        {"object parent of itself", "OBJT", nullptr, [](qbw::GameData& g) { g.objects[1].parent = 1; }},
        {"too many event types", "OBJT",
         [](std::vector<uint8_t>& b) {
             uint32_t entry;
             std::memcpy(&entry, &b[qbtest::ChunkDataOffset(b, "OBJT") + 4], 4);
             Put32(b, entry + 80, 13);  // version 15: the event table follows the physics fields
         },
         nullptr},
        {"sprite frame outside TPAG", "SPRT",
         [](std::vector<uint8_t>& b) {
             uint32_t entry;
             std::memcpy(&entry, &b[qbtest::ChunkDataOffset(b, "SPRT") + 4], 4);
             Put32(b, entry + 0x3C, qbtest::ChunkDataOffset(b, "SPRT"));
         },
         nullptr},
        // Page entries are read in place through their struct.
        {"sprite frame at an odd offset inside TPAG", "SPRT",
         [](std::vector<uint8_t>& b) {
             uint32_t entry;
             std::memcpy(&entry, &b[qbtest::ChunkDataOffset(b, "SPRT") + 4], 4);
             Put32(b, entry + 0x3C, qbtest::ChunkDataOffset(b, "TPAG") + 1);
         },
         nullptr},
        {"page table entry at an odd offset", "TPAG",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "TPAG") + 4, qbtest::ChunkDataOffset(b, "TPAG") + 1); }, nullptr},
        {"global variable count beyond the file", "VARI",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "VARI"), 0x7FFFFFFFu); }, nullptr},
        {"negative instance variable count", "VARI",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "VARI") + 4, 0xFFFFFFFFu); }, nullptr},
        {"variable occurrence outside CODE", "VARI",
         [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "VARI") + 12 + 16, 8); }, nullptr},
        {"function chain leaves CODE", "FUNC",
         [](std::vector<uint8_t>& b) {
             uint32_t first;
             std::memcpy(&first, &b[qbtest::ChunkDataOffset(b, "FUNC") + 4 + 8], 4);
             Put32(b, first + 4, 0x10000000u);
         },
         nullptr},
        {"texture image outside TXTR", "TXTR",
         [](std::vector<uint8_t>& b) {
             uint32_t rec;
             std::memcpy(&rec, &b[qbtest::ChunkDataOffset(b, "TXTR") + 4], 4);
             Put32(b, rec + 4, 8);
         },
         nullptr},
        {"font table missing", "FONT", [](std::vector<uint8_t>& b) { Put32(b, qbtest::ChunkDataOffset(b, "FONT") + 4, 0xFFFFFF); }, nullptr},
        {"variable slot id that overflows an id", "VARI", nullptr, [](qbw::GameData& g) { g.variables[0].id = 0x7FFFFFF0; }},
        {"negative variable slot id", "VARI", nullptr, [](qbw::GameData& g) { g.variables[1].id = -3; }},
        {"more instance slots than entries", "VARI", nullptr, [](qbw::GameData& g) { g.instanceCount = 3; }},
        {"occurrence on a code entry's header", "VARI",
         [](std::vector<uint8_t>& b) {
             uint32_t entry;
             std::memcpy(&entry, &b[qbtest::ChunkDataOffset(b, "CODE") + 4], 4);
             Put32(b, qbtest::ChunkDataOffset(b, "VARI") + 12 + 16, entry);
         },
         nullptr},
        // The last entry's bytecode is stretched over the first entry's header
        // (bytecode comes first in the chunk, then the headers), so that only
        // the header test stands between the chain and the header.
        {"occurrence on a code entry's header inside another entry's bytecode", "VARI",
         [](std::vector<uint8_t>& b) {
             const uint32_t code = qbtest::ChunkDataOffset(b, "CODE");
             uint32_t n, first, last, relative;
             std::memcpy(&n, &b[code], 4);
             std::memcpy(&first, &b[code + 4], 4);
             std::memcpy(&last, &b[code + 4 + 4 * (n - 1)], 4);
             std::memcpy(&relative, &b[last + 12], 4);
             const uint32_t bytecode = last + 12 + relative;
             ASSERT_LT(bytecode, first);
             Put32(b, last + 4, first + 20 - bytecode);
             const uint32_t vari = qbtest::ChunkDataOffset(b, "VARI");
             Put32(b, vari + 12 + 12, 1);  // one occurrence: the chain ends on the header
             Put32(b, vari + 12 + 16, first);
         },
         nullptr},
        {"chain that loops on one instruction", "VARI",
         [](std::vector<uint8_t>& b) {
             uint32_t first, word;
             std::memcpy(&first, &b[qbtest::ChunkDataOffset(b, "VARI") + 12 + 16], 4);
             std::memcpy(&word, &b[first + 4], 4);
             Put32(b, first + 4, word & 0xF0000000u);  // distance 0
         },
         nullptr},
        {"variable and function share an instruction", "FUNC", nullptr,
         [](qbw::GameData& g) { g.functions[0].occurrences = {g.variables[1].occurrences[0]}; }},
        {"a second CODE chunk", "CODE", nullptr, [](qbw::GameData& g) { g.extraChunks.push_back({"CODE", {0, 0, 0, 0}}); }},
        {"placed instance outside ROOM", "ROOM",
         [](std::vector<uint8_t>& b) {
             uint32_t room, list;
             std::memcpy(&room, &b[qbtest::ChunkDataOffset(b, "ROOM") + 4], 4);
             std::memcpy(&list, &b[room + 48], 4);
             Put32(b, list + 8, static_cast<uint32_t>(b.size() + 100));  // the second instance
         },
         nullptr},
    };
    qbw::RegisterSampleBuiltins();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        qbw::SampleOptions opt;
        opt.bytecode = true;
        qbw::GameData g = qbw::SampleGame(opt);
        if (c.game) c.game(g);
        std::vector<uint8_t> bytes = qbw::WriteGameData(g);
        if (c.damage) c.damage(bytes);
        DataFileError error;
        EXPECT_FALSE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error));
        EXPECT_TRUE(error.failed);
        EXPECT_EQ(error.chunk, c.chunk) << error.Message();
    }
}

TEST(DataFile, NoFormTagIsRefused) {
    std::vector<uint8_t> bytes = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
    DataFileError error;
    EXPECT_FALSE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error));
    EXPECT_EQ(error.chunk, "FORM");
    bytes.resize(3);
    EXPECT_FALSE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error));
}

TEST(DataFile, OldCodeLayoutsRoundTrip) {
    qbw::SampleOptions opt;
    opt.bytecode = true;
    opt.bytecodeVersion = 14;
    Loaded l = Load(qbw::SampleGame(opt));
    ASSERT_TRUE(l.ok) << l.error.Message();
    EXPECT_FALSE(g_Header.newLayout);
    opt.bytecodeVersion = 8;  // objects without the later physics fields
    l = Load(qbw::SampleGame(opt));
    ASSERT_TRUE(l.ok) << l.error.Message();
}

// A bad data file given with -game ends the run with exit code 1 and says what was wrong.
TEST(DataFile, DamagedFileEndsTheProgramWithExitCodeOne) {
    qbtest::TempDir dir;
    std::vector<uint8_t> bytes = qbw::WriteGameData(qbw::SampleGame({}));
    Put32(bytes, qbtest::ChunkDataOffset(bytes, "ROOM"), 0x40000000u);
    qbtest::WriteFile(dir.file("game.win"), std::string(bytes.begin(), bytes.end()));
    qbtest::ProcessResult r = qbtest::RunProcess(QB_QUORRABEL_EXE, {"-headless", "-game", dir.file("game.win")}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The game data file is damaged: chunk ROOM: room count"), std::string::npos) << r.err << r.out;
}

// Tests and the fuzzer load many files in one process: each load registers
// the builtins into an empty registry, so nothing grows from load to load.
TEST(DataFile, RepeatedLoadsStartFromACleanRegistry) {
    const qbw::GameData g = qbw::SampleGame({});
    ASSERT_TRUE(Load(g).ok);
    const int count = Function_Count();
    int index = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &index)) << "the sample's stand-in survives the reset";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Load(g).ok);
    EXPECT_EQ(Function_Count(), count);
    int again = -1;
    EXPECT_TRUE(Function_Find("show_debug_message", &again));
    EXPECT_EQ(again, index);
}

// Shader records name their shaders by texts in the file: a file without
// shaders loaded after one with them must not keep them, or the resource
// object reads their names from the freed file.
TEST(DataFile, ALoadWithoutShadersKeepsNoneOfTheLastFile) {
    qbw::GameData g = qbw::SampleGame({});
    g.shaders.push_back(qbw::Shader{.name = "sh_a"});
    Loaded first = Load(g);
    ASSERT_TRUE(first.ok) << first.error.Message();
    ASSERT_TRUE(GR_Shader_Exists(0));
    g.shaders.clear();
    g.omitChunks.push_back("SHDR");
    first = Load(g);
    ASSERT_TRUE(first.ok) << first.error.Message();
    EXPECT_FALSE(GR_Shader_Exists(0));
}

// The script-object flag of the header (window flags bit 15) starts the
// runtime at the header and builds the resource object after the last chunk;
// without it nothing of either exists, but the operator builtins are there.
TEST(DataFile, TheScriptObjectFlagStartsTheRuntimeAndTheResourceObject) {
    // Script objects come from the pool the start-up's hooks fill.
    Object_InstallHooks();
    JS_InstallHooks();
    qbw::SampleOptions opt;
    opt.rooms = 2;
    qbw::GameData g = qbw::SampleGame(opt);
    ASSERT_FALSE(g.sprites.empty());
    g.sprites[0].name = "room_1";  // a room of the same name comes later and wins
    g.paths.push_back(qbw::Path{.name = "path_a"});
    g.paths.push_back(qbw::Path{.absent = true});
    g.header.windowFlags |= 0x8000;
    Loaded l = Load(g);
    ASSERT_TRUE(l.ok) << l.error.Message();
    ASSERT_TRUE(g_Header.scriptObjects);
    for (const char* name : {"qb", "global", "resource", "Object", "Function", "Error", "RegExp", "parseInt"}) {
        EXPECT_NE(JS_FindOwnNode(g_pGlobal, name), nullptr) << name;
    }
    EXPECT_EQ(g_pGlobal->m_pOuter, JS_Holders().engineGlobals);
    const RValue* resource = JS_FindOwnNode(g_pGlobal, "resource");
    ASSERT_TRUE(resource && JS_IsObject(resource));
    EXPECT_EQ(resource->flags, 1u);
    const RValue* room = JS_FindOwnNode(resource->pObj, "room_1");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->val, 1);
    EXPECT_EQ(room->flags, 1u);
    const RValue* path = JS_FindOwnNode(resource->pObj, "path_a");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->val, Path_Count() - 2);
    // The absent path has no entry (its name would read "<undefined>").
    EXPECT_EQ(JS_FindOwnNode(resource->pObj, "<undefined>"), nullptr);
    EXPECT_NE(JS_FindOwnNode(resource->pObj, "room_0"), nullptr);
    // Everything the start made goes with the global object.
    g_pGlobal->m_vars->Reset();
    g_pGlobal->m_pOuter = nullptr;
    JS_ResetRuntime();
    ObjectGC_Collect(nullptr);

    g.header.windowFlags &= ~0x8000u;
    l = Load(g);
    ASSERT_TRUE(l.ok) << l.error.Message();
    for (const char* name : {"qb", "global", "resource", "Object", "Function", "Error"}) {
        EXPECT_EQ(JS_FindOwnNode(g_pGlobal, name), nullptr) << name;
    }
    EXPECT_EQ(g_pGlobal->m_pOuter, nullptr);
    int index = -1;
    EXPECT_TRUE(Function_Find("@@typeof@@", &index));
    EXPECT_TRUE(Function_Find("@@ForInIteratorDelete@@", &index));
}

}  // namespace
