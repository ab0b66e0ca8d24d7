// Pads 0 to 3 (standard-mapping controllers) and 4 to 11 (other joysticks)
// on SDL's virtual joysticks, through the real input stage and builtins.
#include <gtest/gtest.h>

#include <cmath>

#include "input/pad_fixture.h"

namespace qbtest {
namespace {

using Pads = PadTest;
using Events = std::vector<SystemEvent>;

TEST_F(Pads, AControllerTakesPadZeroAndAStickPadFourEachAnnouncedOnceAndLostWhenPulledOut) {
    SDL_Joystick* pad = AttachController();
    SDL_Joystick* stick = AttachStick("Rudder Stick");
    Step();
    // The stick comes first although the controller was attached first: within one Step the other
    // joysticks are handled before the controllers. The losses further down follow the same order.
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 4}, {"gamepad discovered", 0}}));
    EXPECT_EQ(Number("gamepad_is_connected", 0), 1);
    EXPECT_EQ(Number("gamepad_is_connected", 4), 1);
    EXPECT_EQ(Text("gamepad_get_description", 0), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(Text("gamepad_get_description", 4), "Rudder Stick");
    EXPECT_EQ(Number("gamepad_button_count", 0), 16);
    EXPECT_EQ(Number("gamepad_axis_count", 0), 4);
    // These are the sizes of the pad's tables, not of the device: joystick_buttons and
    // joystick_axes report 12 and 6 for a stick attached the same way.
    EXPECT_EQ(Number("gamepad_button_count", 4), 128);
    EXPECT_EQ(Number("gamepad_axis_count", 4), 40);
    Step();
    EXPECT_TRUE(TakeEvents().empty()) << "no change, no event";

    // Both buttons are still down when the devices are pulled out, so the zeros expected
    // afterwards show that a lost pad drops its state instead of keeping the last frame.
    SDL_JoystickSetVirtualButton(pad, vA, 1);
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    Step();
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face1), 1);
    EXPECT_EQ(Number("gamepad_button_check", 4, gp_face1), 1);
    Detach(pad);
    Detach(stick);
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad lost", 4}, {"gamepad lost", 0}}));
    for (int p : {0, 4}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Number("gamepad_is_connected", p), 0);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_face1), 0);
        EXPECT_EQ(Number("gamepad_button_value", p, gp_face1), 0);
        EXPECT_EQ(Number("gamepad_button_count", p), 0);
        EXPECT_EQ(Text("gamepad_get_description", p), "");
    }
}

TEST_F(Pads, APulledOutStickGivesItsPadToTheNextOneAndControllersFillTheLowestFreeSlot) {
    SDL_Joystick* first = AttachStick("First");
    SDL_Joystick* second = AttachStick("Second");
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 4}, {"gamepad discovered", 5}}));
    Detach(first);
    // A Step of its own lets the table see the loss and free pad 4 before the third stick arrives.
    Step();
    AttachStick("Third");
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad lost", 4}, {"gamepad discovered", 4}}));
    EXPECT_EQ(Text("gamepad_get_description", 4), "Third");
    EXPECT_EQ(Text("gamepad_get_description", 5), "Second");

    SDL_Joystick* a = AttachController();
    AttachController();
    Step();
    // Frees pad 0 while the other controller stays on pad 1, so the next controller has to fill
    // the gap rather than take pad 2.
    Detach(a);
    Step();
    AttachController();
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}, {"gamepad lost", 0},
                                    {"gamepad discovered", 0}}));
    (void)second;
}

TEST_F(Pads, ARestartAnnouncesEveryConnectedPadAgainInTableOrder) {
    AttachStick();
    AttachController();
    AttachController();
    Step();
    // Throws away the discoveries from the Step, so that what follows comes from
    // Gamepad_AnnounceAll alone.
    TakeEvents();
    Gamepad_AnnounceAll();
    // Here the order is by pad number, unlike the events of a Step, where pad 4 would come before
    // pads 0 and 1.
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}, {"gamepad discovered", 4}}));
}

TEST_F(Pads, AButtonHeldWhenItsPadConnectsReadsPressedInTheFirstFrame) {
    SDL_Joystick* pad = AttachController();
    // Set before the first Step, so the pad's first reading already has the button down. With no
    // earlier frame in which it was held, that counts as a press.
    SDL_JoystickSetVirtualButton(pad, vB, 1);
    SDL_Joystick* stick = AttachStick();
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    Step();
    EXPECT_EQ(Number("gamepad_button_check_pressed", 0, gp_face2), 1);
    EXPECT_EQ(Number("gamepad_button_check_pressed", 4, 3), 1);
    // Nothing changed on the device, so the press is over after one frame while the button still
    // reads as held.
    Step();
    EXPECT_EQ(Number("gamepad_button_check_pressed", 0, gp_face2), 0);
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face2), 1);
    SDL_JoystickSetVirtualButton(pad, vB, 0);
    Step();
    EXPECT_EQ(Number("gamepad_button_check_released", 0, gp_face2), 1);
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face2), 0);
}

// SDL's trigger runs 0..32767 and reaches pad values as value >> 7 (0..255),
// then / 256: 16384 gives 128 (0.5, held at the threshold), 16383 gives 127.
TEST_F(Pads, ATriggerAt128Of255IsHeldAndAt127IsNot) {
    SDL_Joystick* pad = AttachController();
    Step();
    // The controller handle lets the loop check SDL's own conversion apart from the pad's.
    SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(pad));
    ASSERT_NE(c, nullptr);
    struct Case {
        Sint16 raw;  // the virtual device's axis, -32768..32767
        Sint16 sdl;  // what SDL makes of it for a trigger
        double value;
        bool held;
    };
    // SDL maps the full raw range onto 0..32767 and drops the fraction. Raw 1 gives 32769 * 32767
    // / 65535, about 16384.25, so 16384; raw 0 gives about 16383.75, so 16383. One raw step
    // therefore crosses the threshold. The highest value, 32767 >> 7, is 255, so a fully pulled
    // trigger reads 255 / 256 and not 1.
    for (const Case k : {Case{1, 16384, 0.5, true}, Case{0, 16383, 127 / 256.0, false},
                         Case{32767, 32767, 255 / 256.0, true}, Case{-32768, 0, 0.0, false}}) {
        SCOPED_TRACE(k.raw);
        SDL_JoystickSetVirtualAxis(pad, vLeftTrigger, k.raw);
        SDL_JoystickSetVirtualAxis(pad, vRightTrigger, k.raw);
        Step();
        // An assertion, because the values expected below follow from this number and would mean
        // nothing if SDL scaled the axis differently.
        ASSERT_EQ(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), k.sdl);
        EXPECT_EQ(Number("gamepad_button_value", 0, gp_shoulderlb), k.value);
        EXPECT_EQ(Number("gamepad_button_check", 0, gp_shoulderlb), k.held);
        EXPECT_EQ(Number("gamepad_button_check", 0, gp_shoulderrb), k.held);
        EXPECT_EQ(Number("gamepad_button_check", 0, 11), k.held) << "the right trigger is button 11";
    }
}

TEST_F(Pads, SticksReadPositiveDownAndRightAndTheDeadZoneRescalesWhatIsOutsideIt) {
    SDL_Joystick* pad = AttachController();
    SDL_JoystickSetVirtualAxis(pad, vLeftY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(pad, vRightX, 32767);  // pushed right
    Step();
    // The pad keeps vertical axes growing upward, and the gp_ constant turns the sign round.
    // Pushed up, axis 1 itself reads near 1 and gp_axislv near -1.
    EXPECT_LT(Number("gamepad_axis_value", 0, gp_axislv), -0.99);
    EXPECT_GT(Number("gamepad_axis_value", 0, 1), 0.99) << "the raw axis grows upward";
    EXPECT_GT(Number("gamepad_axis_value", 0, gp_axisrh), 0.99);
    // 0x8002 is axis 2 with the negating bit. That axis is the right stick's horizontal one,
    // pushed right above, so its value near 1 comes back near -1.
    EXPECT_LT(Gamepad_Get(0)->AxisValue(0x8002), -0.99) << "0x8000 negates the axis";
    SDL_JoystickSetVirtualAxis(pad, vRightY, 32767);  // pulled down
    Step();
    EXPECT_GT(Number("gamepad_axis_value", 0, gp_axisrv), 0.99) << "gp_axisrv is axis 3 with 0x8000";

    Call("gamepad_set_axis_deadzone", {valuetest::Real(0), valuetest::Real(0.2)});
    EXPECT_NEAR(Number("gamepad_get_axis_deadzone", 0), 0.2, 1e-7);
    struct Case {
        Sint16 raw;
        double value;
    };
    // With a dead zone of 0.2, 3277 is about 0.1 of the range and reads 0. 19661 is about 0.6, and
    // (0.6 - 0.2) / (1 - 0.2) is 0.5. The sign is kept, so both directions behave alike.
    for (const Case k : {Case{3277, 0.0}, Case{-3277, 0.0}, Case{19661, 0.5}, Case{-19661, -0.5}}) {
        SCOPED_TRACE(k.raw);
        SDL_JoystickSetVirtualAxis(pad, vLeftX, k.raw);
        Step();
        EXPECT_NEAR(Number("gamepad_axis_value", 0, gp_axislh), k.value, 1e-4);
    }
}

TEST_F(Pads, ButtonCodesReadAxesAsButtonsAndAxisCodesReadButtons) {
    SDL_Joystick* stick = AttachStick();
    SDL_JoystickSetVirtualAxis(stick, 0, -26214);  // about -0.8
    SDL_JoystickSetVirtualAxis(stick, 1, 26214);
    SDL_JoystickSetVirtualButton(stick, 2, 1);
    Step();
    struct Case {
        int code;
        bool held;
    };
    // Axis 0 is at about -0.8 and axis 1 at about 0.8. Codes from 0x1000 hold on the positive side
    // and codes from 0x3000 on the negative side, so 0x3000 and 0x1001 are held while 0x1000 and
    // 0x3001 are not. Adding 0x4000 changes neither answer for axis 0. Axis 39 exists but is at
    // rest; axis 999, button -1 and button 128 are outside the tables and must read as not held.
    for (const Case k : {Case{0x1000, false}, Case{0x3000, true}, Case{0x7000, true}, Case{0x5000, false},
                         Case{0x1001, true}, Case{0x3001, false}, Case{0x1000 | 39, false}, Case{0x1000 | 999, false},
                         Case{-1, false}, Case{128, false}, Case{2, true}}) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(Number("gamepad_button_check", 4, k.code), k.held);
    }
    EXPECT_NEAR(Number("gamepad_button_value", 4, 0x3000), 0.8, 1e-3) << "the axis's size";
    // The same prefix works the other way round for axis reads: 0x1002 names button 2, which is
    // down. Button 128 is one past the last, so the next line gets 0.
    EXPECT_EQ(Number("gamepad_axis_value", 4, 0x1002), 1) << "axis code 0x1000: button 2";
    EXPECT_EQ(Number("gamepad_axis_value", 4, 0x1000 + 128), 0);
    // Asked directly, the pad takes 0x8000 as axis 0 negated, so -0.8 becomes 0.8. The builtin
    // first looks the number up among the script constants, doesn't find 32768 and falls back to
    // plain axis 0, which keeps the minus sign.
    EXPECT_NEAR(Gamepad_Get(4)->AxisValue(0x8000), 0.8, 1e-3);
    EXPECT_NEAR(Number("gamepad_axis_value", 4, 32768), -0.8, 1e-3) << "a constant not in the table is code 0";
    EXPECT_EQ(Number("gamepad_axis_value", 4, -5), 0);
    // The axes are numbered 0 to 39, so 40 is the first outside the table.
    EXPECT_EQ(Number("gamepad_axis_value", 4, 40), 0);
}

TEST_F(Pads, TheFaceAndPadConstantsMapPerKindOfPad) {
    SDL_Joystick* pad = AttachController();
    SDL_Joystick* stick = AttachStick();
    SDL_JoystickSetVirtualButton(pad, vA, 1);
    SDL_JoystickSetVirtualButton(pad, vRight, 1);
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    // The stick has its directions on a hat and the controller on buttons; the loop below expects
    // the same four constants to read both.
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    Step();
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face1), 1);
    EXPECT_EQ(Number("gamepad_button_check", 0, 12), 1) << "gp_face1 is button 12 on pad 0";
    EXPECT_EQ(Number("gamepad_button_check", 4, gp_face1), 1);
    EXPECT_EQ(Number("gamepad_button_check", 4, 0), 1) << "and button 0 on pad 4";
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face2), 0);
    for (int p : {0, 4}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_padr), 1);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_padl), 0);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_padu), 0);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_padd), 0);
    }
    // A hat has one position at a time, so moving it up must also let go of right.
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_UP);
    Step();
    EXPECT_EQ(Number("gamepad_button_check", 4, gp_padu), 1);
    EXPECT_EQ(Number("gamepad_button_check", 4, gp_padr), 0);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    Step();
    for (int c : {gp_padu, gp_padd, gp_padl, gp_padr}) EXPECT_EQ(Number("gamepad_button_check", 4, c), 0) << c;
    EXPECT_EQ(Number("gamepad_button_check", 0, 32799), 0) << "not a constant: code 0, the pad's up";
    EXPECT_EQ(Number("gamepad_button_check", 4, 32799), 1) << "not a constant: code 0, button 0 here";
}

TEST_F(Pads, OtherJoysticksReadNothingWhileTheWindowLacksTheFocus) {
    AttachStick();
    AttachController();
    Step();
    TakeEvents();
    // The answer of this hook takes effect at the next Step. The stick stays attached all the
    // while, so the lost and discovered events come from the focus alone.
    IO_Hooks().windowFocused = [] { return false; };
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad lost", 4}}));
    EXPECT_EQ(Number("gamepad_is_connected", 4), 0);
    EXPECT_EQ(Number("gamepad_is_connected", 0), 1) << "controllers are read without the focus";
    IO_Hooks().windowFocused = [] { return true; };
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 4}}));
}

TEST_F(Pads, BadPadNumbersGiveNothingAndChangeNothing) {
    // The size of the table, not the number of devices: nothing is attached here.
    EXPECT_EQ(Number("gamepad_get_device_count"), 12);
    // -1 lies just before the table and 12 just after it.
    for (double p : {-1.0, 12.0, 99.0}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Text("gamepad_get_description", p), "");
        EXPECT_EQ(Number("gamepad_is_connected", p), 0);
        EXPECT_EQ(Number("gamepad_get_button_threshold", p), 0);
        EXPECT_EQ(Number("gamepad_button_check", p, gp_face1), 0);
        EXPECT_EQ(Number("gamepad_axis_value", p, gp_axislh), 0);
    }
    // 1.5 would itself be refused on a valid pad, so the empty message shows that the pad number
    // is checked before the value.
    const std::string shown = valuetest::RuntimeErrorOf([] { Number("gamepad_set_button_threshold", 99, 1.5); });
    EXPECT_EQ(shown, "") << "a bad pad is not an error";
}

TEST_F(Pads, ThresholdAndDeadZoneOutsideZeroToOneShowAnErrorAndKeepTheirValue) {
    // No pad is attached in this test: the settings belong to the place in the table and can be
    // read and changed without a device.
    EXPECT_EQ(Number("gamepad_get_button_threshold", 0), 0.5);
    EXPECT_EQ(valuetest::RuntimeErrorOf([] { Number("gamepad_set_button_threshold", 0, 1.5); }),
              "Button threshold is outside the accepted range");
    EXPECT_EQ(Number("gamepad_get_button_threshold", 0), 0.5);
    EXPECT_EQ(valuetest::RuntimeErrorOf([] { Number("gamepad_set_axis_deadzone", 4, -0.1); }),
              "Axis dead zone is outside the accepted range");
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", 4), 0);
    // The upper end belongs to the range, so exactly 1 is accepted and stored.
    EXPECT_EQ(valuetest::RuntimeErrorOf([] { Number("gamepad_set_button_threshold", 0, 1.0); }), "");
    EXPECT_EQ(Number("gamepad_get_button_threshold", 0), 1.0);
}

TEST_F(Pads, ADeadZoneOfOneLeavesEveryAxisAtZero) {
    SDL_Joystick* stick = AttachStick();
    // Full deflection is the hard case: rescaling would compute (1 - 1) / (1 - 1), which is not a
    // number. The builtin has to give a plain 0 instead.
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    Step();
    Number("gamepad_set_axis_deadzone", 4, 1.0);
    const double v = Number("gamepad_axis_value", 4, 0);
    EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(v, 0);
}

TEST_F(Pads, SetColourPrintsTheColourAsRedGreenBlueBehindAOne) {
    TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    // The low byte is red, so the bytes are turned round for printing: 0x332211 becomes 11, 22, 33
    // behind the leading 1.
    Number("gamepad_set_colour", 0, 0x332211);  // blue 0x33, green 0x22, red 0x11
    Number("gamepad_set_color", 99, 0x332211);
    Console_SetDebugOutputFile(nullptr);
    const std::string log = ReadFile(dir.file("debug.txt"));
    EXPECT_NE(log.find("setting pad color to 0x1112233\n"), std::string::npos) << log;
    // The search starts just past the number found above, so it would catch a second message, the
    // one a call for pad 99 would cause.
    EXPECT_EQ(log.find("setting pad color", log.find("0x1112233") + 1), std::string::npos) << "pad 99 prints nothing";
}

TEST_F(Pads, VibrationIsClampedToZeroToOne) {
    AttachController();
    Step();
    Number("gamepad_set_vibration", 0, 1.5, -0.5);
    EXPECT_EQ(Gamepad_Get(0)->m_leftMotor, 1.0f);
    EXPECT_EQ(Gamepad_Get(0)->m_rightMotor, 0.0f);
    Step();  // sent to the device without trouble
    EXPECT_EQ(Number("gamepad_is_connected", 0), 1);
    // Comparisons with a NaN are false, so a clamp made of two comparisons would let it through to
    // the motor. The other speed in the same call is still taken.
    Number("gamepad_set_vibration", 0, std::nan(""), 0.25);
    EXPECT_EQ(Gamepad_Get(0)->m_leftMotor, 0.0f) << "not a number is no speed";
    EXPECT_EQ(Gamepad_Get(0)->m_rightMotor, 0.25f);
    Step();
}

TEST_F(Pads, AThresholdOfZeroHoldsNoMissingButton) {
    AttachController();
    Step();
    Number("gamepad_set_button_threshold", 0, 0.0);
    // The button isn't pressed. Its value of 0 is compared with a threshold of 0 and reaches it,
    // so a button that exists counts as held.
    EXPECT_EQ(Number("gamepad_button_check", 0, gp_face1), 1) << "0 reaches a threshold of 0";
    // Missing buttons also have a value of 0, so they must be turned away before the comparison.
    // The controller has buttons 0 to 15, which makes 16 the first missing one.
    EXPECT_EQ(Number("gamepad_button_check", 0, -1), 0);
    EXPECT_EQ(Number("gamepad_button_check", 0, 16), 0);
    EXPECT_EQ(Number("gamepad_button_check", 0, 1000), 0);
}

class PadsWithoutOtherJoysticks : public PadTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, so that the fixture starts up with the other
        // joysticks switched off.
        s_noDirectInput = true;
        PadTest::SetUp();
    }
    void TearDown() override {
        PadTest::TearDown();
        // The flag outlives the test, so it is put back after the base TearDown; later tests
        // expect twelve pads.
        s_noDirectInput = false;
    }
};

TEST_F(PadsWithoutOtherJoysticks, TheTableHoldsFourPadsAndSticksAreIgnored) {
    AttachStick();
    AttachController();
    Step();
    EXPECT_EQ(Number("gamepad_get_device_count"), 4);
    // The stick causes no event at all, rather than taking one of the four controller places.
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 0}}));
    EXPECT_EQ(Number("gamepad_is_connected", 4), 0);
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

TEST_F(Pads, ControllersAreReadOnlyWhileTheGameHeaderAllowsThem) {
    // Clears the bit with value 4 and leaves the others set. The controller then gets no pad,
    // while the stick is still found, so the bit governs controllers alone.
    g_Header.optionFlags = ~uint64_t(4);
    AttachController();
    AttachStick();
    Step();
    EXPECT_EQ(TakeEvents(), (Events{{"gamepad discovered", 4}}));
    EXPECT_EQ(Number("gamepad_is_connected", 0), 0);
    // g_Header is global, so the bit is set again for the tests that follow.
    g_Header.optionFlags = ~uint64_t(0);
}

TEST_F(Pads, EachPadSaysWhereItsLastAxisValuesAreWithTheWholeAddress) {
    TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    // Called while debug output goes to the file, so that the lines written as the table is built
    // can be read back.
    Gamepad_InitDirectInput();  // a second start-up builds the table afresh
    Console_SetDebugOutputFile(nullptr);
    const std::string log = ReadFile(dir.file("debug.txt"));
    char line[96];
    // The addresses are taken after the second start-up, because they must belong to the new
    // table. The cast to unsigned long long matches %llx, so a 64-bit address is printed whole.
    std::snprintf(line, sizeof line, "GAMEPAD: 4 axis values (last) at 0x%llx\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Gamepad_Get(0)->m_previousAxes)));
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // Pad 11 is the last in the table and stands for the other joysticks with their 40 axes, as
    // pad 0 does for the controllers with 4.
    std::snprintf(line, sizeof line, "GAMEPAD: 40 axis values (last) at 0x%llx\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Gamepad_Get(11)->m_previousAxes)));
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

}  // namespace
}  // namespace qbtest
