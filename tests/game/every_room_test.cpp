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
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/game_data_fixture.h"
#include "game/game_file_rooms.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "tools/game_description.h"

namespace {

using game_test::GameRoom;
using game_test::Description;
using game_test::RoomIndex;

// The menus' keys.
constexpr uint8_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13, kEscape = 27, kX = 88, kC = 67;

// Starts of the play rooms that have no door of their own.
struct RoomStart {
    const char* room;
    double x, y;
};
const RoomStart kStarts[] = {{"rmMainShaft", 1024, 3808}, {"rExplore", 640, 512},     {"rPodium", 320, 544},
                             {"rTest_CrateFall", 192, 224}, {"rLaserBridge", 240, 400}, {"rStack2", 256, 576},
                             {"rLaserC", 560, 560},        {"room6", 480, 512},        {"rSwitchRoom", 432, 576},
                             {"rStack", 176, 576},         {"rBegin", 320, 448},       {"room1", 320, 448},
                             {"rmUnnamed42", 320, 448},    {"rmUnnamed44", 320, 448},  {"rmUnnamed47", 320, 448},
                             {"rmUnnamed49", 320, 448},    {"rmUnnamed52", 320, 448},  {"rmSewerExt2", 160, 448}};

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
    const auto noError = [&] {
        return !ErrorReport_Occurred() ? testing::AssertionSuccess()
                                       : testing::AssertionFailure()
                                             << (ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "");
    };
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
        // A floor again after a restart or a death has started the room afresh.
        const bool laidOut = !desc.walls.runs.empty();
        int32_t floorWall = -1;
        const auto floor = [&] {
            if (laidOut || Room_CurrentIndex() != index || room.Instance(floorWall)) return;
            for (int wx = 0; wx < Room_Current()->m_width; wx += 32) {
                floorWall = static_cast<int32_t>(game_test::CallByName(
                    room, Controller(), "instance_create", {double(wx), y, double(GameRoom::ObjectIndex("oWall"))}));
            }
        };
        room.SetGlobal("didIntro", 1);
        // The input steers the player about the room.
        EXPECT_GT(RunSeededInput(desc.name.c_str(), x, y, floor).size(), 10u);
        EXPECT_TRUE(noError()) << desc.name;
        EXPECT_EQ(g_Run.running, 1) << desc.name;
        return;
    }
    const std::vector<std::vector<uint8_t>> moves = {{kUp}, {kDown}, {kLeft},   {kRight}, {kEnter},
                                                     {kX},  {kC},    {kEscape}, {},       {}};
    std::mt19937 pick(20261214u + static_cast<unsigned>(index));
    std::vector<std::vector<uint8_t>> keys;
    while (keys.size() < 600) {
        const size_t span = 1 + pick() % 40;
        const std::vector<uint8_t>& held = moves[pick() % moves.size()];
        for (size_t k = 0; k < span && keys.size() < 600; ++k) keys.push_back(held);
    }
    if (index != Room_CurrentIndex()) Enter(desc.name.c_str());
    game_test::KeyPlayback playback(keys);
    room.Frames(600);
    EXPECT_TRUE(noError()) << desc.name;
    // Only the main menu's QUIT ends a run.
    if (g_Run.running != 1) {
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu")) << desc.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllRooms, EveryRoom, testing::Range(0, 55), [](const testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "_" + Description().rooms.at(size_t(info.param)).name;
});

}  // namespace
