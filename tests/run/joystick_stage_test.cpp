// The joystick-events stage: mouse-type events 16 to 43 from joysticks 1 and
// 2 (SDL's first two devices, here virtual ones), fired by the real frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include "run/room_run_fixture.h"
#include "runner/core/launch_options.h"
#include "runner/input/gamepad.h"
#include "runner/input/joystick.h"

namespace roomtest {
namespace {

// Builds a room with one instance of each object, so an event that fires has a receiver. In
// joystick 1's range 16 to 19 are left, right, up and down, and button n is 20 + n. Joystick 2
// adds 15: left is 16 + 15 = 31 and button 2 is 22 + 15 = 37.
qbw::GameData JoystickGame(bool withJoystickEvents) {
    using namespace qbw;
    GameData g;
    g.AddObject("obj_stick");
    g.AddObject("obj_other");
    if (withJoystickEvents) {
        for (int n : {16, 17, 18, 19, 21, 22, 28, 31, 37}) g.AddEvent(0, 6, n, ObjectEntryName("obj_stick", "6", n));
    }
    // Present in both variants. Without the joystick events it is the sole mouse-type event, and
    // the stage must still count as unused.
    g.AddEvent(1, 6, 20, ObjectEntryName("obj_other", "6", 20));  // not a joystick event that counts
    const int r = g.AddRoom("room_stick", 100, 100);
    g.AddInstance(r, 0, 10, 10);
    g.AddInstance(r, 1, 20, 20);
    return g;
}

// The flag is a template parameter because the game is built as a member, before SetUp or a test
// body could choose its data.
template <bool WithJoystickEvents>
class JoystickStageOf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Joystick_StageState() = JoystickStageState();
        Gamepad_LoadXInput();
        StartFirstRoom();
        // Discards the events of the room start, so the first Frame reports its own alone.
        game.Take();
    }
    // The opened handles are closed before the gamepad layer shuts down. The launch settings are
    // restored because one test turns DirectInput off.
    void TearDown() override {
        for (SDL_Joystick* j : sticks) SDL_JoystickClose(j);
        Gamepad_Shutdown();
        Joystick_StageState() = JoystickStageState();
        g_Launch = LaunchSettings();
    }
    SDL_Joystick* Attach() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        d.naxes = 2;
        // Ten buttons, so that button 9 exists and can be shown to fire nothing.
        d.nbuttons = 10;
        d.name = "Virtual stick";
        // Attaching returns a device index, which opening turns into a handle. A failed attach
        // gives -1, the open then returns null, and the check below reports it.
        SDL_Joystick* j = SDL_JoystickOpen(SDL_JoystickAttachVirtualEx(&d));
        EXPECT_NE(j, nullptr) << SDL_GetError();
        sticks.push_back(j);
        return j;
    }
    // The mouse-type events fired in the next frame, as "6.number".
    std::vector<std::string> Frame() {
        Run_Frame();
        std::vector<std::string> out;
        for (const std::string& line : game.Take()) {
            // Keeps the part before the first blank. The prefix test looks at position 0, so a
            // head such as "16.2" is not taken for type 6.
            const std::string head = line.substr(0, line.find(' '));
            if (head.rfind("6.", 0) == 0) out.push_back(head);
        }
        return out;
    }

    std::vector<SDL_Joystick*> sticks;
    FakeTime time;
    Game game{JoystickGame(WithJoystickEvents)};
};

using JoystickStage = JoystickStageOf<true>;
using JoystickStageUnused = JoystickStageOf<false>;

using Events = std::vector<std::string>;

TEST_F(JoystickStage, ButtonTwoOfJoystickOneFiresEventTwentyTwoOnly) {
    SDL_Joystick* one = Attach();
    SDL_Joystick* two = Attach();
    EXPECT_EQ(Frame(), Events{}) << "centred, nothing held";
    // SDL counts buttons from 0 and the events from 1: index 1 is button 2, event 22.
    SDL_JoystickSetVirtualButton(one, 1, 1);
    EXPECT_EQ(Frame(), Events{"6.22"});
    SDL_JoystickSetVirtualButton(one, 1, 0);
    SDL_JoystickSetVirtualButton(one, 7, 1);  // button 8
    SDL_JoystickSetVirtualButton(one, 8, 1);  // button 9 has no event
    SDL_JoystickSetVirtualAxis(one, 0, -32768);
    SDL_JoystickSetVirtualAxis(one, 1, 32767);
    SDL_JoystickSetVirtualButton(two, 1, 1);  // joystick 2's button 2: event 37
    EXPECT_EQ(Frame(), (Events{"6.16", "6.19", "6.28", "6.37"}));
    SDL_JoystickSetVirtualAxis(two, 0, -32768);  // joystick 2 left: event 31
    SDL_JoystickSetVirtualAxis(one, 0, 32767);
    SDL_JoystickSetVirtualAxis(one, 1, -32768);
    // Events 28 and 37 come again because their buttons are still held: a held button fires every
    // frame, not just when it goes down.
    EXPECT_EQ(Frame(), (Events{"6.17", "6.18", "6.28", "6.31", "6.37"}));
}

TEST_F(JoystickStage, AJoystickPluggedInLaterIsFoundAndWithDirectInputOffNothingFires) {
    EXPECT_EQ(Frame(), Events{}) << "the first look finds none";
    EXPECT_EQ(Joystick_StageState().present, 0u);
    SDL_Joystick* one = Attach();
    SDL_JoystickSetVirtualButton(one, 0, 1);
    EXPECT_EQ(Frame(), Events{"6.21"}) << "the device change looks again";
    Attach();
    // Run for its effect: the stage looks again and finds the second stick.
    Frame();
    // A bit for each joystick: 1 + 2 = 3 means both are there.
    EXPECT_EQ(Joystick_StageState().present, 3u);
    g_Launch.noDirectInput = true;
    // Button 1 is still held, so the silence comes from the launch setting.
    EXPECT_EQ(Frame(), Events{});
}

TEST_F(JoystickStageUnused, WithoutObjectsThatHaveJoystickEventsNothingIsRead) {
    SDL_Joystick* one = Attach();
    SDL_JoystickSetVirtualButton(one, 0, 1);
    EXPECT_EQ(Frame(), Events{});
    EXPECT_FALSE(Joystick_StageState().inUse);
    // The value before any look, distinct from 0, which means a look found no joystick.
    EXPECT_EQ(Joystick_StageState().present, 0x10000u) << "never looked";
}

}  // namespace
}  // namespace roomtest
