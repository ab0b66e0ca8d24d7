// The generator: the same description gives the same bytes as the build's
// file, and a broken description is refused with a message naming the place.
#include <filesystem>

#include "game_data_fixture.h"
#include "tools/plomwick_game.h"

namespace {

using game_test::Game;

// Both tests build through these options, so the fonts and shaders always come from the project's
// own folders, even when the description itself is read from a temporary copy.
qbw::BuildOptions Options() {
    qbw::BuildOptions opt;
    opt.fontFolder = QB_FONT_FOLDER;
    opt.shaderFolder = std::string(QB_GAME_ASSETS) + "/shaders";
    return opt;
}

// Builds the same loaded description twice and compares the bytes with each other and with the
// stored file. The first comparison catches output that varies from build to build within one
// process, the second a generator that no longer agrees with the file already made.
TEST(GameGenerator, SameDescriptionSameBytesAsTheBuild) {
    ASSERT_TRUE(Game().descError.empty()) << Game().descError;
    qbw::BuiltGame a, b;
    std::string error;
    ASSERT_TRUE(qbw::BuildGame(Game().desc, Options(), &a, &error)) << error;
    ASSERT_TRUE(qbw::BuildGame(Game().desc, Options(), &b, &error)) << error;
    const std::vector<uint8_t> bytes = qbw::WriteGameData(a.data);
    EXPECT_EQ(bytes, qbw::WriteGameData(b.data));
    EXPECT_EQ(bytes, Game().pristine);
    // This has to be an ASSERT, because the next lines index entries 1 and 2.
    ASSERT_EQ(a.groupFiles.size(), 3u);
    EXPECT_EQ(a.groupFiles[1], b.groupFiles[1]);
    EXPECT_TRUE(a.groupFiles[2].empty());
}

// Copies the description to a temporary folder with one text replaced in one file.
std::string Broken(const qbtest::TempDir& dir, const std::string& file, const std::string& from, const std::string& to) {
    // The iterator does not go down into subfolders, so only the top-level files are copied. The
    // shaders are still found, since Options() points at the original assets folder.
    for (const auto& entry : std::filesystem::directory_iterator(QB_GAME_ASSETS)) {
        if (!entry.is_regular_file()) continue;
        std::string text = qbtest::ReadFile(entry.path().string());
        const std::string name = entry.path().filename().string();
        if (name == file) {
            // Only the first match is replaced, which decides the place a case expects in its
            // message: the first "depth" belongs to entry 0, so the misspelt field is reported for
            // oController.
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        qbtest::WriteFile(dir.file(name), text);
    }
    return dir.path();
}

TEST(GameGenerator, BrokenDescriptionsAreRefusedWithTheirPlace) {
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    };
    // Each message is only a part of the expected error, enough to tell the place or the reason. A
    // changed text in the assets can break a case, as its second column must still occur in the
    // file word for word.
    const Case cases[] = {
        {"rooms.json", "\"object\": \"oDoor\"", "\"object\": \"oNoSuchDoor\"", "unknown object oNoSuchDoor"},
        {"sprites.json", "\"index\": 1,", "\"index\": 7,", "sprites.json entry 1: index 7 is out of order"},
        {"objects.json", "\"parent\": \"oParWall\"", "\"parent\": \"oParNothing\"", "unknown parent oParNothing"},
        {"game.json", "{", "[", "game.json: cannot be read as JSON"},
        {"sounds.json", "\"kind\": \"wav\"", "\"kind\": \"mp3\"", "kind must be"},
        {"objects.json", "\"depth\":", "\"detph\":", "objects.json entry 0 (oController): unknown field \"detph\""},
        {"rooms.json", "\"size\": [2048, 4096]", "\"size\": [2048]", "(rmMainShaft): \"size\" needs 2 numbers"},
        {"rooms.json", "\"rotation\": 270", "\"rotation\": \"270\"", "(rmGrassLand2): \"rotation\" has the wrong type"},
        {"sprites.json", "\"art\": \"diamond\"", "\"art\": \"rhombus\"", "sprites.json entry 43 (sFadeInDiamond): unknown art \"rhombus\""},
        {"sprites.json", "\"art\": \"key #E04040\"", "\"art\": \"key\"", "unknown art \"key\""},
        {"rooms.json", "qbl_RoomCC_rmMainShaft_543_Create", "qbl_RoomCC_rmMainShaft_999_Create",
         "creation code qbl_RoomCC_rmMainShaft_999_Create falls at entry 543"},
        // A wall run's own object: a wall of the game, named by its text.
        {"rooms.json", "[64, 736, 11, 1, \"oWall_Grass\"]", "[64, 736, 11, 1, \"oWall_Gras\"]",
         "rooms.json (rmLibraryBonus) wall run 50 at 64, 736: unknown wall object oWall_Gras"},
        {"rooms.json", "[64, 736, 11, 1, \"oWall_Grass\"]", "[64, 736, 11, 1, \"oPlayer\"]",
         "rooms.json (rmLibraryBonus) wall run 50 at 64, 736: oPlayer is no wall object"},
        {"rooms.json", "[64, 736, 11, 1, \"oWall_Grass\"]", "[64, 736, 11, 1, 7]",
         "(rmLibraryBonus): wall run 50: its fifth entry is not an object's name"},
        {"rooms.json", "[64, 736, 11, 1, \"oWall_Grass\"]", "[64, 736, 11, 1, \"oWall_Grass\", 0]",
         "(rmLibraryBonus): wall run 50 needs four numbers"},
        {"rooms.json", "\"object\": \"oWall\",", "\"object\": \"oParWall\",", "rooms.json (rmMainShaft): oParWall is no wall object"},
    };
    // A new folder for each case keeps one case's damage out of the next; several cases edit the
    // same wall run.
    for (const Case& c : cases) {
        qbtest::TempDir dir;
        const std::string folder = Broken(dir, c.file, c.from, c.to);
        qbw::GameDescription desc;
        qbw::BuiltGame built;
        std::string error;
        // Some faults may show while loading and others while building, and either counts as a
        // refusal. When loading fails the build is skipped, so error still holds the loader's
        // message.
        const bool ok = qbw::LoadGameDescription(folder, &desc, &error) && qbw::BuildGame(desc, Options(), &built, &error);
        EXPECT_FALSE(ok) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

}  // namespace
