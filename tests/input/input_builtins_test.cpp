// The keyboard, mouse and joystick builtins, called by name, on input that
// arrives as SDL events through the real pump, or from virtual joysticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "input/pad_fixture.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

using InputBuiltins = PadTest;

constexpr int vk_nokey = 0, vk_anykey = 1, vk_space = 32, vk_numlock = 144;
// SDL numbers the middle button 2 and the right one 3, the reverse of these, so a test that sends
// an SDL button must expect the translated number.
constexpr int mb_any = -1, mb_none = 0, mb_left = 1, mb_right = 2, mb_middle = 3;

TEST_F(InputBuiltins, KeyboardChecksTakeNoKeyAnyKeyAndIgnoreCodesOutsideTheTable) {
    // vk_nokey is true as long as no key is held, which makes it the opposite of vk_anykey.
    EXPECT_EQ(Number("keyboard_check", vk_nokey), 1);
    EXPECT_EQ(Number("keyboard_check", vk_anykey), 0);
    // Key puts an event in SDL's queue; the builtins see it after the Step that pumps the queue
    // and makes the new frame.
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    struct Case {
        const char* name;
        int key;
        double expected;
    };
    // One key is down, so the no-key checks for held and pressed turn false. No key came up in
    // this frame, so the no-key check for released is true. 300 and -1 are outside the key table
    // and must give 0 rather than read beyond it.
    for (const Case c : {Case{"keyboard_check", 'A', 1}, Case{"keyboard_check", vk_nokey, 0}, Case{"keyboard_check", vk_anykey, 1},
                         Case{"keyboard_check", 300, 0}, Case{"keyboard_check", -1, 0}, Case{"keyboard_check_pressed", 'A', 1},
                         Case{"keyboard_check_pressed", vk_anykey, 1}, Case{"keyboard_check_pressed", vk_nokey, 0},
                         Case{"keyboard_check_pressed", 300, 0}, Case{"keyboard_check_released", vk_nokey, 1}}) {
        EXPECT_EQ(Number(c.name, c.key), c.expected) << c.name << "(" << c.key << ")";
    }
    Step();
    EXPECT_EQ(Number("keyboard_check_pressed", vk_anykey), 0) << "only in the frame the key went down";
    EXPECT_EQ(Number("keyboard_check", vk_anykey), 1);
    Key(false, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_EQ(Number("keyboard_check_released", 'A'), 1);
    EXPECT_EQ(Number("keyboard_check_released", vk_anykey), 1);
}

TEST_F(InputBuiltins, MouseChecksTakeAnyAndNoneAndIgnoreOtherButtons) {
    EXPECT_EQ(Number("mouse_check_button", mb_none), 1);
    EXPECT_EQ(Number("mouse_check_button", mb_any), 0);
    EXPECT_EQ(Number("mouse_check_button", 4), 0);
    Mouse(true, SDL_BUTTON_RIGHT, 5, 5);
    Step();
    EXPECT_EQ(Number("mouse_check_button", mb_right), 1);
    EXPECT_EQ(Number("mouse_check_button", mb_any), 1);
    EXPECT_EQ(Number("mouse_check_button", mb_none), 0);
    // Button 4 isn't one the builtin knows, so it stays 0 even while another button is held.
    EXPECT_EQ(Number("mouse_check_button", 4), 0);
    EXPECT_EQ(Number("mouse_check_button_pressed", mb_any), 1);
    EXPECT_EQ(Number("mouse_check_button_pressed", mb_left), 0);
    EXPECT_EQ(IO_MouseCheckButton(mb_none, 10), false) << "a device outside 0 to 9";
    // The release and the wheel arrive in the same frame, and neither may hide the other. A wheel
    // step of 1 counts as up.
    Mouse(false, SDL_BUTTON_RIGHT, 5, 5);
    Wheel(1);
    Step();
    EXPECT_EQ(Number("mouse_check_button_released", mb_right), 1);
    EXPECT_EQ(Number("mouse_wheel_up"), 1);
    EXPECT_EQ(Number("mouse_wheel_down"), 0);
}

TEST_F(InputBuiltins, MouseClearOfAnyClearsTheThreeButtonsAndOfNoneNothing) {
    for (uint8_t b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) Mouse(true, b, 1, 1);
    Step();
    Run("mouse_clear", mb_none);
    // mb_none has cleared nothing, so the button still reads as held; the call with mb_any then
    // has to clear the held and the pressed state together.
    EXPECT_EQ(Number("mouse_check_button", mb_middle), 1);
    Run("mouse_clear", mb_any);
    for (int b : {mb_left, mb_right, mb_middle}) {
        EXPECT_EQ(Number("mouse_check_button", b), 0) << b;
        EXPECT_EQ(Number("mouse_check_button_pressed", b), 0) << b;
    }
    // A new frame takes its buttons from the window's state. Had just the frame been cleared, the
    // three buttons would come back here.
    Step();
    EXPECT_EQ(Number("mouse_check_button", mb_any), 0) << "the window side was cleared too";
}

TEST_F(InputBuiltins, AKeyPressFromAScriptArrivesInALaterFrame) {
    // The builtin queues a key message instead of changing the current frame, so scripts see the
    // key at the same point as one from the keyboard.
    Run("keyboard_key_press", vk_space);
    EXPECT_EQ(Number("keyboard_check_pressed", vk_space), 0) << "not in the same frame";
    Step();
    EXPECT_EQ(Number("keyboard_check_pressed", vk_space), 1);
    EXPECT_EQ(Number("keyboard_check", vk_space), 1);
    Run("keyboard_key_release", vk_space);
    Step();
    EXPECT_EQ(Number("keyboard_check_released", vk_space), 1);
    EXPECT_EQ(Number("keyboard_check", vk_space), 0);
}

TEST_F(InputBuiltins, NumLockFollowsTheSettingAndItsKeyIsPressedAndReleased) {
    // Gives the test a known start, with NumLock off.
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(Number("keyboard_get_numlock"), 0);
    Run("keyboard_set_numlock", 1);
    EXPECT_EQ(Number("keyboard_get_numlock"), 1);
    Run("keyboard_set_numlock", 1);  // no change: no key
    // The first call queued both a press and a release, and this Step takes them together. The key
    // therefore reads as pressed and released in one frame but not as held.
    Step();
    EXPECT_EQ(Number("keyboard_check_pressed", vk_numlock), 1);
    EXPECT_EQ(Number("keyboard_check_released", vk_numlock), 1);
    EXPECT_EQ(Number("keyboard_check", vk_numlock), 0);
    Step();
    // NumLock is set on through SDL, so that switching it off is tested from a state the builtin
    // didn't make itself.
    SDL_SetModState(KMOD_NUM);
    Run("keyboard_set_numlock", 0);
    EXPECT_EQ(Number("keyboard_get_numlock"), 0);
    // SDL keeps the modifier state for the whole process, so it is reset before the next test.
    SDL_SetModState(KMOD_NONE);
}

TEST_F(InputBuiltins, KeyboardCheckDirectReadsTheSystemsKeysNotTheFrame) {
    Key(true, SDL_SCANCODE_A, SDLK_a);  // a message only: the system's key state is untouched
    Step();
    EXPECT_EQ(Number("keyboard_check", 'A'), 1);
    EXPECT_EQ(Number("keyboard_check_direct", 'A'), 0);
    // Codes outside the key table give 0 here as well, as they do for keyboard_check.
    EXPECT_EQ(Number("keyboard_check_direct", 300), 0);
    EXPECT_EQ(Number("keyboard_check_direct", -1), 0);
}

TEST_F(InputBuiltins, KeyMapsAndClearing) {
    Run("keyboard_set_map", 'A', 'B');
    EXPECT_EQ(Number("keyboard_get_map", 'A'), 'B');
    // The map is applied as the key message arrives: the A key is stored as B, and A itself is not
    // marked as held.
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_EQ(Number("keyboard_check", 'B'), 1);
    EXPECT_EQ(Number("keyboard_check", 'A'), 0);
    Run("keyboard_unset_map");
    EXPECT_EQ(Number("keyboard_get_map", 'A'), 'A');
    // Removing the map doesn't touch keys already stored, so B is still down from the press above
    // until it is cleared by name.
    Run("keyboard_clear", 'B');
    EXPECT_EQ(Number("keyboard_check", 'B'), 0);
    EXPECT_EQ(Number("keyboard_check_pressed", 'B'), 0);
    Key(true, SDL_SCANCODE_C, SDLK_c);
    Mouse(true, SDL_BUTTON_LEFT, 1, 1);
    Run("io_clear");  // pumps first: the messages are cleared too
    EXPECT_EQ(Number("keyboard_check", vk_anykey), 0);
    // If io_clear had emptied just the frame and left the two messages queued, this Step would
    // bring them in.
    Step();
    EXPECT_EQ(Number("keyboard_check", 'C'), 0);
    EXPECT_EQ(Number("mouse_check_button", mb_left), 0);
    Key(true, SDL_SCANCODE_D, SDLK_d);
    // Pumps the queue without making a frame. The window's state changes at once, while the state
    // that the builtins read waits for the next Step.
    Run("io_handle");
    EXPECT_EQ(IO_WindowState().keyDown[int('D')], 1) << "pumped into the window state";
    EXPECT_EQ(Number("keyboard_check", 'D'), 0) << "the frame follows at its input stage";
}

TEST_F(InputBuiltins, KeyboardWaitReturnsOnTheNextKeyDownWithoutAFrame) {
    // A is already down when the wait begins, so keyboard_wait has to wait for a new key message;
    // a key that is merely held must not end it.
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    std::atomic<bool> sent{false};
    std::thread later = qbtest::StartThread([&sent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        // Set before the key is sent, so the flag is already true by the time the wait can wake up
        // for Q.
        sent = true;
        Key(true, SDL_SCANCODE_Q, SDLK_q);
    });
    Run("keyboard_wait");
    // Read before the join: after it the flag would be true even if keyboard_wait had returned at
    // once.
    const bool blocked = sent;
    later.join();
    EXPECT_TRUE(blocked) << "it blocked until the key came";
    EXPECT_EQ(IO_WindowState().lastKey, 'Q');
    EXPECT_EQ(IO_GetLastKey(), 0) << "the frame's keys follow at the next input stage";
    Step();
    EXPECT_EQ(IO_GetLastKey(), 'Q');
}

TEST_F(InputBuiltins, MouseWaitReturnsOnTheNextButton) {
    // The message is already queued, so the wait finds it while pumping and no second thread is
    // needed. SDL's middle button is stored as 3.
    Mouse(true, SDL_BUTTON_MIDDLE, 1, 1);
    Run("mouse_wait");
    EXPECT_EQ(IO_WindowState().mouseLastButton, 3);
}

TEST_F(InputBuiltins, NoJoystickReadsAsNoneAndCentred) {
    EXPECT_EQ(Number("joystick_exists", 1), 0);
    // 101 is the centre direction, so a missing joystick looks like one at rest; joystick_exists
    // is what tells the two apart.
    EXPECT_EQ(Number("joystick_direction", 1), 101);
    EXPECT_EQ(Number("joystick_pov", 1), -1);
    EXPECT_EQ(Number("joystick_xpos", 1), 0);
    EXPECT_EQ(Text("joystick_name", 2), "");
}

TEST_F(InputBuiltins, JoystickPositionsDirectionsAndThePointOfView) {
    SDL_Joystick* first = AttachStick("Stick One");
    // A device of controller type counts as a joystick here too. It has no hat, so it gives the
    // case without a point of view.
    SDL_Joystick* second = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, "Pad Two");
    Step();
    EXPECT_EQ(Number("joystick_exists", 1), 1);
    EXPECT_EQ(Number("joystick_exists", 2), 1);
    EXPECT_EQ(Text("joystick_name", 1), "Stick One");
    EXPECT_EQ(Text("joystick_name", 7), "Stick One") << "ids other than 2 name joystick 1";
    EXPECT_EQ(Text("joystick_name", 2), "Pad Two");
    EXPECT_EQ(Number("joystick_axes", 1), 6);
    EXPECT_EQ(Number("joystick_buttons", 1), 12);
    EXPECT_EQ(Number("joystick_has_pov", 1), 1);
    EXPECT_EQ(Number("joystick_has_pov", 2), 0);
    EXPECT_EQ(Number("joystick_direction", 1), 101) << "centred";
    EXPECT_EQ(Number("joystick_pov", 1), -1) << "centred";
    struct Case {
        Sint16 x, y;
        int direction;
    };
    // The directions 97 to 105 lie like the digits 1 to 9 on a numeric keypad: 103 is up and left,
    // 101 the centre. Adding 32768 to the axis gives the 0..65535 scale the limits use. 19999 is
    // left, 20000 and 44000 are still centre, and 44001 is right, so the last four cases test both
    // sides of each limit.
    for (const Case c : {Case{-32768, -32768, 103}, Case{0, -32768, 104}, Case{32767, -32768, 105}, Case{-32768, 0, 100},
                         Case{32767, 0, 102}, Case{-32768, 32767, 97}, Case{0, 32767, 98}, Case{32767, 32767, 99},
                         Case{20000 - 32768 - 1, 0, 100}, Case{20000 - 32768, 0, 101}, Case{44000 - 32768, 0, 101},
                         Case{44001 - 32768, 0, 102}}) {
        SDL_JoystickSetVirtualAxis(first, 0, c.x);
        SDL_JoystickSetVirtualAxis(first, 1, c.y);
        Step();
        EXPECT_EQ(Number("joystick_direction", 1), c.direction) << c.x << "," << c.y;
    }
    SDL_JoystickSetVirtualAxis(first, 0, -32768);
    SDL_JoystickSetVirtualAxis(first, 2, 32767);
    Step();
    // A position is raw / 32767 - 1. Raw 0 gives exactly -1, raw 65535 gives about 1.00003, which
    // is why the next check allows 1e-4, and the centre at 32768 gives slightly more than 0.
    EXPECT_EQ(Number("joystick_xpos", 1), -1) << "raw 0";
    EXPECT_NEAR(Number("joystick_zpos", 1), 1, 1e-4) << "raw 65535";
    EXPECT_NEAR(Number("joystick_ypos", 2), 32768 / 32767.0 - 1, 1e-6) << "the second joystick, centred";
    SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_RIGHT);
    // SDL counts buttons from 0 and the builtin from 1, so this is button 2 in the checks below.
    SDL_JoystickSetVirtualButton(first, 1, 1);
    Step();
    // The point of view is in degrees clockwise from up: right is 90, and left with up is 315.
    EXPECT_EQ(Number("joystick_pov", 1), 90);
    EXPECT_EQ(Number("joystick_check_button", 1, 2), 1);
    EXPECT_EQ(Number("joystick_check_button", 1, 1), 0);
    EXPECT_EQ(Number("joystick_check_button", 1, 0), 0);
    EXPECT_EQ(Number("joystick_check_button", 1, 33), 0);
    SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_LEFTUP);
    Step();
    EXPECT_EQ(Number("joystick_pov", 1), 315);
    (void)second;
}

TEST_F(InputBuiltins, TheBuiltinsAreRegisteredInTheirOrderWithTheirCountsAndFlags) {
    struct Entry {
        const char* name;
        int argumentCount;
    };
    // The order matters as much as the names, since the records are looked up by their index.
    const Entry input[] = {
        {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1}, {"keyboard_key_press", 1}, {"keyboard_key_release", 1},
        {"keyboard_set_map", 2}, {"keyboard_get_map", 1}, {"keyboard_unset_map", 0}, {"keyboard_check", 1},
        {"keyboard_check_pressed", 1}, {"keyboard_check_released", 1}, {"keyboard_check_direct", 1},
        {"mouse_check_button", 1}, {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1},
        {"mouse_wheel_up", 0}, {"mouse_wheel_down", 0}, {"joystick_exists", 1}, {"joystick_direction", 1},
        {"joystick_name", 1}, {"joystick_axes", 1}, {"joystick_buttons", 1}, {"joystick_has_pov", 1},
        {"joystick_check_button", 2}, {"joystick_xpos", 1}, {"joystick_ypos", 1}, {"joystick_zpos", 1},
        {"joystick_rpos", 1}, {"joystick_upos", 1}, {"joystick_vpos", 1}, {"joystick_pov", 1}, {"keyboard_clear", 1},
        {"mouse_clear", 1}, {"io_clear", 0}, {"io_handle", 0}, {"device_mouse_dbclick_enable", 0},
        {"keyboard_wait", 0}, {"mouse_wait", 0},
    };
    const Entry pads[] = {
        {"gamepad_is_supported", 0}, {"gamepad_get_device_count", 0}, {"gamepad_is_connected", 1},
        {"gamepad_get_description", 1}, {"gamepad_get_button_threshold", 1}, {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1}, {"gamepad_set_axis_deadzone", 2}, {"gamepad_button_count", 1},
        {"gamepad_button_check", 2}, {"gamepad_button_check_pressed", 2}, {"gamepad_button_check_released", 2},
        {"gamepad_button_value", 2}, {"gamepad_axis_count", 1}, {"gamepad_axis_value", 2},
        {"gamepad_set_vibration", 3}, {"gamepad_set_color", 2}, {"gamepad_set_colour", 2},
    };
    // Empties the table the fixture filled, so that the first builtin registered below has index
    // 0.
    Function_Free();
    Input_RegisterFunctions();
    Gamepad_RegisterFunctions();
    int expected = 0;
    // expected runs on across both calls, so the pad builtins must follow straight after the input
    // ones. The assertion leaves the lambda before a null record could be read.
    auto check = [&](const Entry* entries, size_t n, bool flag) {
        for (size_t i = 0; i < n; ++i, ++expected) {
            const BuiltinFunctionRecord* r = Function_Record(expected);
            ASSERT_NE(r, nullptr) << entries[i].name;
            EXPECT_STREQ(r->name, entries[i].name);
            EXPECT_EQ(r->argumentCount, entries[i].argumentCount) << entries[i].name;
            EXPECT_EQ(r->flag, flag ? 1 : 0) << entries[i].name;
        }
    };
    check(input, std::size(input), false);
    check(pads, std::size(pads), true);
    // Catches a builtin that was registered in addition to those listed, which the loops wouldn't
    // notice.
    EXPECT_EQ(Function_Count(), expected);
    EXPECT_EQ(Function_Record(expected - 1)->function, Function_Record(expected - 2)->function) << "color and colour";
    Function_Free();
}

}  // namespace
}  // namespace qbtest
