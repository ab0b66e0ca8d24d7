// Every room of the game, entered from the set-up room of the game's own data
// file with a window on the offscreen driver (so every draw event runs too),
// then 600 frames of keys held at random by a generator seeded with the room's
// index: no runtime error, fatal or not, happens. Play rooms start with the
// player at a door of theirs (or, without one, where a test start puts it) and
// the wand in hand, and take the keys of play; the other rooms take the menus'
// keys, so the set-up, the splash screen and the main menu go on into the
// menus and perhaps a game, and a QUIT chosen at random in the main menu ends
// the run early. Rooms without a wall layout get a floor of walls at the
// start's height, so the player walks and jumps among the room's own things.
#include <random>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/game_file_rooms.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/run_state.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "tools/game_description.h"

namespace {

using game_test::GameRoom;
using game_test::RoomIndex;

constexpr uint8_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13, kEscape = 27;
constexpr uint8_t kX = 88, kC = 67, kR = 82;

// Starts of the play rooms that have no door of their own.
struct RoomStart {
    const char* room;
    double x, y;
};
const RoomStart kStarts[] = {{"rmMainShaft", 1024, 3808}, {"rExplore", 640, 512},  {"rPodium", 320, 544},
                         {"rTest_CrateFall", 192, 224}, {"rLaserBridge", 240, 400}, {"rStack2", 256, 576},
                         {"rLaserC", 560, 560},        {"room6", 480, 512},     {"rSwitchRoom", 432, 576},
                         {"rStack", 176, 576}};

const qbw::GameDescription& Description() {
    static const qbw::GameDescription desc = [] {
        qbw::GameDescription d;
        std::string error;
        EXPECT_TRUE(qbw::LoadGameDescription(QB_GAME_ASSETS, &d, &error)) << error;
        return d;
    }();
    return desc;
}

// Keys held for spans of 1 to 40 frames, each span a pick of the list.
std::vector<std::vector<uint8_t>> SeededKeys(int roomIndex, const std::vector<std::vector<uint8_t>>& moves) {
    std::mt19937 pick(20261214u + static_cast<unsigned>(roomIndex));
    std::vector<std::vector<uint8_t>> keys;
    while (keys.size() < 600) {
        const size_t span = 1 + pick() % 40;
        const std::vector<uint8_t>& held = moves[pick() % moves.size()];
        for (size_t k = 0; k < span && keys.size() < 600; ++k) keys.push_back(held);
    }
    return keys;
}

class EveryRoom : public game_test::GameFileRooms, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] {
            folders.Install();
            ASSERT_TRUE(Runner_CreateWindow());
        });
        Start(room, audio);
    }
    void TearDown() override {
        game_test::ReleaseWindow();
        GameFileRooms::TearDown();
    }
};

TEST_P(EveryRoom, SixHundredFramesOfSeededRandomInputRunWithoutAnError) {
    const int index = GetParam();
    const qbw::RoomDesc& desc = Description().rooms.at(size_t(index));
    ASSERT_EQ(desc.name, Room_Name(index));
    bool play = false;
    for (const qbw::InstanceDesc& inst : desc.instances) play |= inst.object == "oController";

    ErrorReport_SetOccurred(false);
    std::vector<std::vector<uint8_t>> keys;
    int32_t floorWall = -1;
    double startY = 0;
    if (play) {
        // At a door of the room, or at the room's start when it has none.
        double x = -1, y = -1;
        for (const qbw::InstanceDesc& inst : desc.instances) {
            if (x < 0 && (inst.object == "oDoor" || inst.object == "oKeyDoor")) x = inst.x, y = inst.y;
        }
        for (const RoomStart& s : kStarts) {
            if (desc.name == s.room) x = s.x, y = s.y;
        }
        ASSERT_GE(x, 0) << desc.name << " has no start";
        startY = y;
        // Walking, jumps, shots, control of the orb and the restart key; not
        // up, which would take the player out by the door it stands at.
        keys = SeededKeys(index, {{kLeft}, {kRight}, {kLeft, kX}, {kRight, kX}, {kX}, {kDown}, {kC}, {kLeft, kC},
                                  {kRight, kC}, {kLeft, kDown, kC}, {kDown, kC}, {}, {kR}});
        room.SetGlobal("hasWand", 1);
        room.SetGlobal("inputMethod", 0);
        room.SetGlobal("debugMode", 0);
        room.SetGlobal("didIntro", 1);
        EnterAt(desc.name.c_str(), x, y);
    } else {
        keys = SeededKeys(index, {{kUp}, {kDown}, {kLeft}, {kRight}, {kEnter}, {kX}, {kC}, {kEscape}, {}, {}});
        if (index != Room_CurrentIndex()) Enter(desc.name.c_str());
    }
    const bool laidOut = !desc.walls.runs.empty();
    game_test::KeyPlayback playback(keys);
    std::set<std::pair<double, double>> places;  // where the player stood in the room
    for (int frame = 0; frame < 600 && g_Run.running == 1; ++frame) {
        // A floor again after a restart or a death has started the room afresh.
        if (play && !laidOut && Room_CurrentIndex() == index && !room.Instance(floorWall)) {
            for (int x = 0; x < Room_Current()->m_width; x += 32) {
                floorWall = static_cast<int32_t>(game_test::CallByName(
                    room, Controller(), "instance_create", {double(x), startY, double(GameRoom::ObjectIndex("oWall"))}));
            }
        }
        room.Frames(1);
        const auto player = static_cast<int32_t>(room.Global("plyrObject"));
        if (play && Room_CurrentIndex() == index && room.Instance(player)) {
            places.insert({room.Get(player, "x"), room.Get(player, "y")});
        }
        ASSERT_FALSE(ErrorReport_Occurred()) << desc.name << ", frame " << frame << ":\n"
                                             << (ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "");
    }
    // The input steers the player about the room.
    if (play) {
        EXPECT_GT(places.size(), 10u) << desc.name;
    }
    if (g_Run.running != 1) {
        // Only the main menu's QUIT ends a run.
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu")) << desc.name;
        EXPECT_FALSE(play) << desc.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllRooms, EveryRoom, testing::Range(0, 55), [](const testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "_" + Description().rooms.at(size_t(info.param)).name;
});

}  // namespace
