// The input record as the game gathers it: keyboard sequences played back
// through the runner's input playback, gamepad 0 on one of SDL's virtual
// controllers (playback carries no pads), for play by inputMethod and for
// the menus from both at once.
#include <SDL.h>

#include <array>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"
#include "game/virtual_pad.h"
#include "runner/core/launch_options.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_record.h"
#include "runner/input/input_state.h"
#include "runner/input/window_input.h"
#include "support/test_support.h"

namespace {

using game_test::GameRoom;
using game_test::KeyPlayback;
using namespace game_test::pad;
using game_test::VirtualPad;

constexpr uint8_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kX = 88, kC = 67, kSpace = 32, kEnter = 13, kBackspace = 8;

// The record in this order: cLeft, cLeftT, cRight, cRightT, cUp, cUpT, cDown,
// cDownT, cBut1, cBut1T, cBut2, cBut2T, cAnyDir, cDeltaX, cDeltaY.
const char* const kRecord[] = {"cLeft", "cLeftT", "cRight", "cRightT", "cUp",    "cUpT",    "cDown",  "cDownT",
                               "cBut1", "cBut1T", "cBut2",  "cBut2T",  "cAnyDir", "cDeltaX", "cDeltaY"};
using Record = std::array<double, 15>;

Record Read(const GameRoom& room, int32_t id) {
    Record r{};
    for (size_t i = 0; i < r.size(); ++i) r[i] = room.Get(id, kRecord[i]);
    return r;
}

std::string Show(const Record& r) {
    std::string s;
    for (size_t i = 0; i < r.size(); ++i) s += std::string(kRecord[i]) + "=" + std::to_string(int(r[i])) + " ";
    return s;
}

// Any instance gathers as every steerable unit does; a camera region has no
// step of its own, so only the scripts the test runs touch its record.
struct Gatherer {
    Gatherer() {
        id = room.Place("oCameraTarget", 64, 64);
        room.Start();
        room.Run(id, qbl_Script_scSetupClearInput);
    }
    // One frame of the runner (its input stage reads the devices), then the script.
    Record Step(CompiledScriptFn script) {
        room.Frames(1);
        room.Run(id, script);
        return Read(room, id);
    }
    GameRoom room;
    int32_t id = -1;
};

struct KeyStep {
    std::vector<uint8_t> keys;
    Record expected;
};

void PlayKeys(CompiledScriptFn script, double inputMethod, const std::vector<KeyStep>& steps) {
    Gatherer g;
    g.room.SetGlobal("inputMethod", inputMethod);
    std::vector<std::vector<uint8_t>> frames;
    for (const KeyStep& s : steps) frames.push_back(s.keys);
    KeyPlayback playback(frames);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Record got = g.Step(script);
        EXPECT_EQ(got, steps[i].expected) << "step " << i << "\n  got " << Show(got) << "\n want " << Show(steps[i].expected);
    }
}

//                                 L  LT R  RT U  UT D  DT B1 T  B2 T  any dX dY
TEST(GameInput, KeyboardPressesHoldsAndReleasesGiveValuesAndCounters) {
    PlayKeys(qbl_Script_scGetInput, 0,
             {
                 {{kLeft, kX}, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0}},
                 {{kLeft, kRight, kX}, {1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0}},
                 {{kLeft}, {1, 2, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 1, -1, 0}},
                 {{}, {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                 {{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                 {{kDown, kC}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1}},
                 // Space, Enter and Backspace are the menus' keys only.
                 {{kUp, kSpace, kEnter, kBackspace}, {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, -1}},
             });
}

// A method other than 0, 1 or 2 reads nothing: the values stay and the counters go on.
TEST(GameInput, AnUnknownInputMethodKeepsTheValues) {
    Gatherer g;
    g.room.SetGlobal("inputMethod", 0);
    KeyPlayback playback({{kLeft}, {}, {kRight}});
    EXPECT_EQ(g.Step(qbl_Script_scGetInput), (Record{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0}));
    g.room.SetGlobal("inputMethod", 3);
    EXPECT_EQ(g.Step(qbl_Script_scGetInput), (Record{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0}));
    EXPECT_EQ(g.Step(qbl_Script_scGetInput), (Record{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0}));
}

// With a pad method and no pad the menus still take the keyboard, with their extra keys.
TEST(GameInput, MenuKeysConfirmAndGoBackWhateverTheMethod) {
    PlayKeys(qbl_Script_scGetMenuInput, 1,
             {
                 {{kSpace}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                 {{kEnter}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
                 {{kX}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0}},
                 {{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
                 {{kC}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
                 {{kBackspace}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
                 {{kLeft, kRight, kUp}, {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, -1}},
             });
}

struct PadCase {
    Sint16 x, y;
    std::vector<int> buttons;
    double left, right, up, down, but1, but2, menuBack;  // menuBack: button 2 in the menus
};

const PadCase kPadCases[] = {
    {16384, 0, {}, 0, 0, 0, 0, 0, 0, 0},  // half deflection is inside the dead zone
    {16712, 0, {}, 0, 1, 0, 0, 0, 0, 0},
    {-16384, 0, {}, 0, 0, 0, 0, 0, 0, 0},
    {-16712, 0, {}, 1, 0, 0, 0, 0, 0, 0},
    {0, 16712, {}, 0, 0, 0, 1, 0, 0, 0},
    {0, -16712, {}, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, {vLeft, vUp}, 1, 0, 1, 0, 0, 0, 0},
    {0, 0, {vRight, vDown}, 0, 1, 0, 1, 0, 0, 0},
    {-16712, 0, {vRight}, 1, 1, 0, 0, 0, 0, 0},  // the stick fails right, the d-pad holds it
    {0, 0, {vA}, 0, 0, 0, 0, 1, 0, 0},
    {0, 0, {vX}, 0, 0, 0, 0, 0, 1, 1},
    {0, 0, {vB}, 0, 0, 0, 0, 0, 0, 1},
};

Record Expected(const PadCase& k, double but2) {
    return {k.left, 0, k.right, 0, k.up, 0, k.down, 0, k.but1, 0, but2, 0,
            qbl::b2r(k.left + k.right + k.up + k.down > 0), k.right - k.left, k.down - k.up};
}

// Counters are left out: every case starts from a cleared record.
Record Values(Record r) {
    for (size_t i = 1; i < 12; i += 2) r[i] = 0;
    return r;
}

TEST(GameInput, PadMethodsReadStickBeyondTheDeadZoneElseTheDpadAndIgnoreTheKeyboard) {
    Gatherer g;
    g.room.SetGlobal("inputMethod", 1);
    EXPECT_EQ(g.Step(qbl_Script_scGetInput), Record{}) << "no pad: every read is 0";
    VirtualPad pad;
    for (const double method : {1.0, 2.0, 0.0}) {
        g.room.SetGlobal("inputMethod", method);
        for (const PadCase& k : kPadCases) {
            SCOPED_TRACE(testing::Message() << "method " << method << " x " << k.x << " y " << k.y);
            pad.Set(k.x, k.y, k.buttons);
            // The keyboard holds up and X throughout: only method 0 reads it.
            IO_WindowState().firstCopy = false;
            IO_WindowState().keyDown[kUp] = 1;
            IO_WindowState().keyDown[kX] = 1;
            g.room.Run(g.id, qbl_Script_scSetupClearInput);
            const Record got = Values(g.Step(qbl_Script_scGetInput));
            const Record keyboard{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1};
            EXPECT_EQ(got, method == 0 ? keyboard : Expected(k, k.but2)) << Show(got);
        }
    }
}

// The menus read the pad whatever inputMethod says, with its second face
// button as back; keyboard and pad on the same direction still give 1.
TEST(GameInput, MenusTakeThePadUnderTheKeyboardMethodAndMergeBoth) {
    Gatherer g;
    g.room.SetGlobal("inputMethod", 0);
    VirtualPad pad;
    for (const PadCase& k : kPadCases) {
        SCOPED_TRACE(testing::Message() << "x " << k.x << " y " << k.y);
        pad.Set(k.x, k.y, k.buttons);
        g.room.Run(g.id, qbl_Script_scSetupClearInput);
        const Record got = Values(g.Step(qbl_Script_scGetMenuInput));
        EXPECT_EQ(got, Expected(k, k.menuBack)) << Show(got);
    }
    IO_WindowState().firstCopy = false;
    IO_WindowState().keyDown[kRight] = 1;
    pad.Set(16712, 0, {vRight});
    g.room.Run(g.id, qbl_Script_scSetupClearInput);
    EXPECT_EQ(Values(g.Step(qbl_Script_scGetMenuInput)), (Record{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
}

// The PS4 scripts answer only while joystick 1 exists, whatever id they are
// given; then they are the joystick builtins of that id.
TEST(GameInput, Ps4ScriptsReadTheJoystickOnlyWhileJoystickOneExists) {
    Gatherer g;
    IO_Init();
    const CompiledScriptFn kScripts[] = {qbl_Script_gamepad_PS4_dpad_check, qbl_Script_gamepad_PS4_ls_x,
                                         qbl_Script_gamepad_PS4_ls_y, qbl_Script_gamepad_PS4_rs_x,
                                         qbl_Script_gamepad_PS4_rs_y};
    g.room.Frames(1);
    for (const double id : {1.0, 2.0}) {
        for (CompiledScriptFn script : kScripts) EXPECT_EQ(g.room.Run(g.id, script, {id}), 0) << id;
        EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_button_check, {id, 2}), 0) << id;
    }

    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    d.naxes = 6;
    d.nbuttons = 12;
    d.nhats = 1;
    d.name = "Virtual stick";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    // Raw positions 0 and 65535 of the joystick's range read -1 and 1.
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    SDL_JoystickSetVirtualAxis(stick, 2, 32767);
    SDL_JoystickSetVirtualAxis(stick, 3, -32768);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(stick, 1, 1);
    g.room.Frames(1);
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_dpad_check, {1}), 90);
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_dpad_check, {2}), -1) << "no second joystick: centred";
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_button_check, {1, 2}), 1);
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_button_check, {1, 1}), 0);
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_ls_x, {1}), -1);
    EXPECT_NEAR(g.room.Run(g.id, qbl_Script_gamepad_PS4_ls_y, {1}), 1, 1e-4);
    EXPECT_NEAR(g.room.Run(g.id, qbl_Script_gamepad_PS4_rs_x, {1}), 1, 1e-4);
    EXPECT_EQ(g.room.Run(g.id, qbl_Script_gamepad_PS4_rs_y, {1}), -1);

    const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(stick);
    IO_Shutdown();
}

}  // namespace
