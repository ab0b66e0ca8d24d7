// The game's own data file with the set-up room run (audio off unless a
// fixture asks for it), the game folder the build's and a save area of the
// test's own; the rooms are then entered directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace game_test {

class GameFileRooms : public GameAudioTest {
protected:
    GameFileRooms() : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()) {}
    void SetUp() override {
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] { folders.Install(); });
        Start(room, audio);
    }
    void Enter(const char* name) {
        const int index = RoomIndex(name);
        ASSERT_GE(index, 0) << name;
        SwitchRoom(index);
        ASSERT_EQ(Room_CurrentIndex(), index);
    }
    CInstance* At(int32_t id) {
        CInstance* inst = room.Instance(id);
        EXPECT_NE(inst, nullptr) << id;
        return inst;
    }
    // The room with the player brought in at (x, y) by its controller's first begin step.
    void EnterAt(const char* name, double x, double y) {
        room.SetGlobal("spawnX", x);
        room.SetGlobal("spawnY", y);
        room.SetGlobal("didDoor", 0);
        Enter(name);
    }
    // A block that stays where it is put (no gravity), pressing whatever sensor it touches.
    int32_t Weight(double x, double y) {
        return static_cast<int32_t>(
            CallByName(room, Controller(), "instance_create", {x, y, double(GameRoom::ObjectIndex("oControlBlockNoGrav"))}));
    }
    int32_t Controller() {
        const std::vector<CInstance*> controllers = LiveInstancesOf("oController");
        EXPECT_EQ(controllers.size(), 1u);
        return controllers.empty() ? -1 : controllers[0]->id;
    }
    // A lock block settled open (gradient 0) or solid (1).
    bool Open(int32_t lock) {
        const double g = room.Get(lock, "lockGradient");
        EXPECT_TRUE(g == 0 || g == 1) << lock << " settles: " << g;
        return g == 0;
    }
    // A wall eye shows its link's state: its last frame while on, its first while off.
    bool EyeOn(int32_t eye) {
        const double frame = room.Get(eye, "image_index");
        EXPECT_TRUE(frame == 0 || frame == 5) << eye << " settles: " << frame;
        return frame == 5;
    }
    // The room entered at (x, y), the wand in hand, and 600 frames of held
    // keys picked by a generator seeded with the room's index: walking, jumps,
    // shots and control of the orb and the restart key (not up, which would
    // take the player out by the door it came in at). `beforeFrame` runs
    // before each frame, from the room's start on. Gives the places the player
    // stood at while the room was current.
    std::set<std::pair<double, double>> RunSeededInput(const char* name, double x, double y,
                                                       const std::function<void()>& beforeFrame = {}) {
        constexpr uint8_t kLeft = 37, kRight = 39, kDown = 40, kX = 88, kC = 67, kR = 82;
        const std::vector<std::vector<uint8_t>> moves = {
            {kLeft},     {kRight},     {kLeft, kX},        {kRight, kX}, {kX}, {kDown}, {kC},
            {kLeft, kC}, {kRight, kC}, {kLeft, kDown, kC}, {kDown, kC},  {},   {kR},
        };
        std::mt19937 pick(20261214u + static_cast<unsigned>(RoomIndex(name)));
        std::vector<std::vector<uint8_t>> keys;
        while (keys.size() < 600) {
            const size_t span = 1 + pick() % 40;
            const std::vector<uint8_t>& held = moves[pick() % moves.size()];
            for (size_t k = 0; k < span && keys.size() < 600; ++k) keys.push_back(held);
        }
        room.SetGlobal("hasWand", 1);
        room.SetGlobal("inputMethod", 0);
        room.SetGlobal("debugMode", 0);
        EnterAt(name, x, y);
        KeyPlayback playback(keys);
        std::set<std::pair<double, double>> places;
        for (int frame = 0; frame < 600; ++frame) {
            if (beforeFrame) beforeFrame();
            room.Frames(1);
            const auto player = static_cast<int32_t>(room.Global("plyrObject"));
            if (Room_CurrentIndex() == RoomIndex(name) && room.Instance(player)) {
                places.insert({room.Get(player, "x"), room.Get(player, "y")});
            }
        }
        return places;
    }

    bool audio = false;
    qbtest::TempDir save;
    GameFolders folders;
    GameRoom room{Game_FillDescriptor};
};

}  // namespace game_test
