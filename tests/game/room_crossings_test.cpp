// Every crossing of the route through the game (tools/game_route.h), and
// every one off it, played alone as `RoomCrossings.<name>`: the game's own
// data file with a save written as the route leaves it when the crossing
// starts (the pickups and counts taken before, and the room's own section),
// the room entered as a door of another room brings the player in (or, for a
// continued crossing, through the menu's CONTINUE), and the crossing's keys
// played as "-playback" plays a recording. It ends at its door (the next room
// starts in the frame after its last), with its pickups, eyes and bunnies
// taken, the player dead only as often as the crossing says, and the save
// the door wrote holding what was taken.
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/game_data_fixture.h"
#include "game/game_file_rooms.h"
#include "game/crossing_save.h"
#include "game/game_from_start.h"
#include "game/saved_sections.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/input/input_state.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "tools/game_route.h"

namespace {

using game_test::SaveAtStart;

std::string Where(game_test::GameRoom& room, int frame) {
    const auto player = static_cast<int32_t>(room.Global("plyrObject"));
    char text[160];
    if (room.Instance(player)) {
        std::snprintf(text, sizeof text, "%5d %s player %g, %g control %g\n", frame, Room_Name(Room_CurrentIndex()),
                      room.Get(player, "x"), room.Get(player, "y"), room.Global("inControl"));
    } else {
        std::snprintf(text, sizeof text, "%5d %s no player\n", frame, Room_Name(Room_CurrentIndex()));
    }
    return text;
}

// Plays a crossing's frames from its room's first frame: it ends at its door
// (or in its room), with its pickups, eyes and bunnies taken, the player
// dead as often as the crossing says, and the save the door wrote holding
// what was taken. `drawn`: from the ending fade's making on the frames are
// drawn (it grows in its draws).
void PlayCrossing(const qbw::Crossing& c, const qbw::Progress& progress, game_test::GameRoom& room,
                  const std::string& saveFile, int frames, bool drawn) {
    const int here = Room_CurrentIndex();
    ASSERT_STREQ(Room_Name(here), c.room);
    std::string trace;
    int deaths = 0;
    bool dead = false;
    for (int frame = 1; frame <= frames; ++frame) {
        if (frame == frames && c.leadsTo && !drawn) {
            EXPECT_EQ(Room_CurrentIndex(), here) << "left before the crossing's last frame\n" << trace;
        }
        if (drawn && !game_test::LiveInstancesOf("oEndingFade").empty()) g_Run.drawEvents = true;
        room.Frames(1);
        const bool lying = !game_test::LiveInstancesOf("oDeadPlayer").empty();
        if (lying && !dead) {
            deaths += 1;
            trace += "  dies\n";
        }
        dead = lying;
        if (frame % 25 == 0) trace += Where(room, frame);
    }
    if (c.leadsTo) {
        EXPECT_STREQ(Room_Name(Room_CurrentIndex()), c.leadsTo) << trace;
    } else {
        EXPECT_EQ(Room_CurrentIndex(), here) << trace;
    }
    EXPECT_EQ(deaths, c.deaths) << "deaths\n" << trace;
    for (qbw::Item item : c.items) {
        EXPECT_EQ(room.Global(qbw::ItemGlobal(item)), 1) << qbw::ItemGlobal(item) << "\n" << trace;
    }
    EXPECT_EQ(room.Global("secretCount"), progress.secrets + double(c.eyes.size())) << trace;
    EXPECT_EQ(room.Global("bunnyCount"), progress.bunnies + double(c.bunnies.size())) << trace;
    if (Room_CurrentIndex() == here) {
        for (int eye : c.eyes) EXPECT_EQ(room.Get(eye, "isFound"), 1) << eye;
        for (int bunny : c.bunnies) EXPECT_EQ(room.Get(bunny, "isCaught"), 1) << bunny;
    } else if (!drawn) {
        // Left by a door, which wrote the save: what was taken is kept.
        const std::string written = qbtest::ReadFile(saveFile);
        const game_test::Section player = game_test::SavedSection(written, "Player");
        EXPECT_EQ(player.at("secretCount"), progress.secrets + double(c.eyes.size()));
        EXPECT_EQ(player.at("bunnyCount"), progress.bunnies + double(c.bunnies.size()));
        if (!c.leaves.empty()) {
            const game_test::Section left = game_test::SavedSection(written, c.room);
            EXPECT_EQ(left, game_test::Pairs(c.leaves)) << "leaves\n" << game_test::AsPairs(left);
        }
    }
}

class CrossingTest : public game_test::GameFileRooms {
public:
    explicit CrossingTest(const qbw::Crossing& c) : m_c(c) {}

    // The crossing into the ending is drawn, since the ending fade grows in
    // its draws: the window is made before the data file is read.
    void SetUp() override {
        if (!Drawn()) return GameFileRooms::SetUp();
        g_Launch.headless = true;
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] {
            folders.Install();
            ASSERT_TRUE(Runner_CreateWindow());
        });
        Start(room, audio);
        g_Run.drawEvents = false;
    }
    void TearDown() override {
        if (Drawn()) {
            g_Run.drawEvents = true;
            game_test::ReleaseWindow();
            g_Launch.headless = false;
        }
        GameFileRooms::TearDown();
    }

    void TestBody() override {
        const qbw::Progress progress = qbw::ProgressAt(m_c);
        qbw::ReplayPlan plan;
        m_c.steps(plan);
        const std::string recording = save.file("crossing.rec");
        ASSERT_TRUE(plan.Write(recording));
        qbtest::WriteFile(save.file("save.sav"), SaveAtStart(m_c, progress));
        for (int i = 0; i < qbw::kItemCount; ++i) {
            room.SetGlobal(qbw::ItemGlobal(qbw::Item(i)), progress.items[i]);
        }
        room.SetGlobal("secretCount", progress.secrets);
        room.SetGlobal("bunnyCount", progress.bunnies);
        room.SetGlobal("inputMethod", 0);
        room.SetGlobal("debugMode", 0);
        room.SetGlobal("didIntro", 1);
        // As the door of another room leaves the game when its fade changes the room.
        room.SetGlobal("spawnX", m_c.x);
        room.SetGlobal("spawnY", m_c.y);
        room.SetGlobal("didDoor", 1);
        game_test::FilePlayback playback(recording);
        IO_Init();
        Enter(m_c.room);
        PlayCrossing(m_c, progress, room, save.file("save.sav"), plan.Frames(), Drawn());
        IO_Shutdown();
    }

private:
    bool Drawn() const { return m_c.leadsTo && std::string(m_c.leadsTo) == "rmEnding"; }

    const qbw::Crossing& m_c;
};

// A crossing that starts from CONTINUE: the game from its start with the
// save of the crossing's start, the menu's CONTINUE and its fade, then the
// crossing's keys from its room's first frame.
class ContinuedCrossingTest : public testing::Test {
public:
    explicit ContinuedCrossingTest(const qbw::Crossing& c) : m_c(c) {}

    void TestBody() override {
        const qbw::Progress progress = qbw::ProgressAt(m_c);
        qbw::ReplayPlan plan;
        qbw::ContinueFromTheMenu(plan);
        const int menu = plan.Frames();
        m_c.steps(plan);
        qbtest::TempDir dir;
        ASSERT_TRUE(plan.Write(dir.file("crossing.rec")));
        game_test::GameFromTheStart game(dir.file("crossing.rec"), SaveAtStart(m_c, progress));
        // The menu's last frame changes the room at its end.
        game.room.Frames(menu - 1);
        ASSERT_STREQ(Room_Name(Room_CurrentIndex()), "rmMainMenu");
        game.room.Frames(1);
        PlayCrossing(m_c, progress, game.room, game.save.file("save.sav"), plan.Frames() - menu, false);
    }

private:
    const qbw::Crossing& m_c;
};

// The first crossing starts the game itself: the set-up, the splash screen,
// NEW GAME from the menu (no save yet) and the intro, then the main shaft.
class NewGameCrossingTest : public testing::Test {
public:
    explicit NewGameCrossingTest(const qbw::Crossing& c) : m_c(c) {}

    void TestBody() override {
        qbw::ReplayPlan plan;
        m_c.steps(plan);
        qbtest::TempDir dir;
        ASSERT_TRUE(plan.Write(dir.file("crossing.rec")));
        game_test::GameFromTheStart game(dir.file("crossing.rec"));
        game.room.Frames(plan.Frames() - 1);
        EXPECT_STREQ(Room_Name(Room_CurrentIndex()), m_c.room);
        game.room.Frames(1);
        EXPECT_STREQ(Room_Name(Room_CurrentIndex()), m_c.leadsTo);
    }

private:
    const qbw::Crossing& m_c;
};

void Register(const qbw::Crossing& c) {
    testing::RegisterTest("RoomCrossings", c.name, nullptr, nullptr, __FILE__, __LINE__, [&c]() -> testing::Test* {
        if (c.newGame) return new NewGameCrossingTest(c);
        if (c.continued) return new ContinuedCrossingTest(c);
        return new CrossingTest(c);
    });
}

// Every hidden eye and bunny of a room that a door of another room leads
// into is taken by a crossing that starts in that room: none is left where
// no player can reach it. Rooms no door leads into are not played.
TEST(RoomCrossingsReach, EveryHiddenEyeAndBunnyOfARoomADoorLeadsInto) {
    std::set<std::string> entered;
    for (const qbw::RoomDesc& room : game_test::Description().rooms) {
        for (const qbw::InstanceDesc& i : room.instances) {
            if (i.isDoor && i.door.room != room.name) entered.insert(i.door.room);
        }
    }
    std::map<int, std::string> taken;
    for (const auto* crossings : {&qbw::RouteCrossings(), &qbw::SideCrossings()}) {
        for (const qbw::Crossing& c : *crossings) {
            for (int id : c.eyes) taken[id] = c.room;
            for (int id : c.bunnies) taken[id] = c.room;
        }
    }
    int eyes = 0, bunnies = 0;
    for (const qbw::RoomDesc& room : game_test::Description().rooms) {
        if (!entered.count(room.name)) continue;
        for (const qbw::InstanceDesc& i : room.instances) {
            if (i.object != "oSuperSecret" && i.object != "oBunny") continue;
            (i.object == "oBunny" ? bunnies : eyes) += 1;
            ASSERT_TRUE(taken.count(i.id)) << room.name << " " << i.object << " " << i.id << " is taken by no crossing";
            EXPECT_EQ(taken[i.id], room.name) << i.id;
        }
    }
    EXPECT_EQ(eyes, 26);
    EXPECT_EQ(bunnies, 8);
}

const bool kRegistered = [] {
    for (const qbw::Crossing& c : qbw::RouteCrossings()) Register(c);
    for (const qbw::Crossing& c : qbw::SideCrossings()) Register(c);
    return true;
}();

}  // namespace
