// The whole game in one replay (tools/game_route.h): from the game's start,
// NEW GAME from the menu and its intro, every crossing of the route in turn
// to the ending, played in process as "-playback" plays a recording, with a
// save area of its own. At the first frame of each crossing the game stands
// in the crossing's room with the pickups and counts the route has taken,
// and the save holds the room's section the crossing's own test starts from;
// the ending starts with all seven pickups held, and its cutscene copies the
// three artefacts and the counts. Two runs end alike. Frames are counted, never timed.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/game_from_start.h"
#include "game/saved_sections.h"
#include "runner/audio/audio_system.h"
#include "runner/library/ini_builtins.h"
#include "runner/run/startup.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/game_route.h"

namespace {

using game_test::LiveInstancesOf;
using game_test::AsPairs;
using game_test::Pairs;
using game_test::SavedSection;
using game_test::Section;

struct Seen {
    std::string room;
    double items[qbw::kItemCount] = {};
    double secrets = 0, bunnies = 0;
    Section saved;
    bool operator==(const Seen&) const = default;
};

struct Played {
    std::vector<Seen> starts;  // at each crossing's first frame
    std::string endRoom;
    double items[qbw::kItemCount] = {};  // as the ending starts
    double gotSkull = -1, gotWateringCan = -1, gotBook = -1, bunnyCount = -1, secretCount = -1;
    bool operator==(const Played&) const = default;
};

// The game from its start as GameFromTheStart plays it, with a window on
// the offscreen driver made before the data file is read (so its shaders
// compile), but the draw events off (drawing is slow) until the ending fade,
// which grows in them, is made.
struct DrawnGame {
    explicit DrawnGame(const std::string& recording)
        : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()), playback(recording) {
        Audio_SetEnabled(false);
        g_Launch.headless = true;
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] {
            folders.Install();
            ASSERT_TRUE(Runner_CreateWindow());
        });
        room.Start();
        g_Run.drawEvents = false;
    }
    ~DrawnGame() {
        g_Run.drawEvents = true;
        Ini_CloseOpen();
        Audio_SetEnabled(true);
        game_test::ReleaseWindow();
        g_Launch.headless = false;
    }
    qbtest::TempDir save;
    game_test::GameFolders folders;
    game_test::FilePlayback playback;
    game_test::GameRoom room{Game_FillDescriptor};
};

Played Play(const qbw::ReplayPlan& plan, const std::string& recording) {
    DrawnGame game(recording);
    Played played;
    const std::vector<qbw::Crossing>& route = qbw::RouteCrossings();
    int frames = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const int start = plan.Marks().at(i).second;
        game.room.Frames(start - frames);
        frames = start;
        Seen s;
        s.room = Room_Name(Room_CurrentIndex());
        for (int k = 0; k < qbw::kItemCount; ++k) s.items[k] = game.room.Global(qbw::ItemGlobal(qbw::Item(k)));
        s.secrets = game.room.Global("secretCount");
        s.bunnies = game.room.Global("bunnyCount");
        if (!route[i].newGame) s.saved = SavedSection(qbtest::ReadFile(game.save.file("save.sav")), route[i].room);
        played.starts.push_back(s);
    }
    // Drawn from the ending fade's making on, as it grows in its draws, until
    // it has moved the game to the ending, whose set-up reads no draw.
    for (; frames < plan.Frames(); ++frames) {
        g_Run.drawEvents = !LiveInstancesOf("oEndingFade").empty();
        game.room.Frames(1);
    }
    played.endRoom = Room_Name(Room_CurrentIndex());
    for (int k = 0; k < qbw::kItemCount; ++k) played.items[k] = game.room.Global(qbw::ItemGlobal(qbw::Item(k)));
    const std::vector<CInstance*> cutscenes = LiveInstancesOf("oEndingCutscene");
    if (!cutscenes.empty()) {
        const int32_t id = cutscenes[0]->id;
        played.gotSkull = game.room.Get(id, "gotSkull");
        played.gotWateringCan = game.room.Get(id, "gotWateringCan");
        played.gotBook = game.room.Get(id, "gotBook");
        played.bunnyCount = game.room.Get(id, "bunnyCount");
        played.secretCount = game.room.Get(id, "secretCount");
    }
    return played;
}

TEST(WholeGame, ANewGamePlaysToTheEndingWithAllSevenPickups) {
    const qbw::ReplayPlan plan = qbw::WholeGameReplay();
    qbtest::TempDir dir;
    const std::string recording = dir.file("whole_game.rec");
    ASSERT_TRUE(plan.Write(recording));
    const std::vector<qbw::Crossing>& route = qbw::RouteCrossings();
    ASSERT_EQ(plan.Marks().size(), route.size());
    const Played run = Play(plan, recording);
    ASSERT_EQ(run.starts.size(), route.size());
    for (size_t i = 0; i < route.size(); ++i) {
        const qbw::Crossing& c = route[i];
        const Seen& s = run.starts[i];
        if (c.newGame) continue;
        EXPECT_EQ(s.room, c.room) << c.name;
        const qbw::Progress p = qbw::ProgressAt(c);
        for (int k = 0; k < qbw::kItemCount; ++k) {
            EXPECT_EQ(s.items[k], p.items[k]) << c.name << ": " << qbw::ItemGlobal(qbw::Item(k));
        }
        EXPECT_EQ(s.secrets, p.secrets) << c.name;
        EXPECT_EQ(s.bunnies, p.bunnies) << c.name;
        EXPECT_EQ(s.saved, Pairs(qbw::SavedAt(c))) << c.name << " starts from\n" << AsPairs(s.saved);
    }
    EXPECT_EQ(run.endRoom, "rmEnding");
    for (int k = 0; k < qbw::kItemCount; ++k) EXPECT_EQ(run.items[k], 1) << qbw::ItemGlobal(qbw::Item(k));
    EXPECT_EQ(run.gotSkull, 1);
    EXPECT_EQ(run.gotWateringCan, 1);
    EXPECT_EQ(run.gotBook, 1);
    const qbw::Progress total = qbw::ProgressAt(qbw::Crossing{.name = "", .room = ""});
    EXPECT_EQ(run.bunnyCount, total.bunnies);
    EXPECT_EQ(run.secretCount, total.secrets);
    std::printf("the whole game: %d frames\n", plan.Frames());

    EXPECT_TRUE(Play(plan, recording) == run) << "the same states every run";
}

}  // namespace
