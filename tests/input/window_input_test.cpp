// The window handlers and the frame's input stage, fed by SDL events through
// the real message pump and window procedure.
#include <gtest/gtest.h>

#include <string>

#include "input/input_fixture.h"

namespace qbtest {
namespace {

using WindowInput = InputTest;

// The IO_ functions name a letter key by its capital's code, 65 and 66 here, while the SDL events
// below carry SDLK_a and SDLK_b, the small letters' 97 and 98.
constexpr int kA = 'A', kB = 'B';

// Both messages are handled within one Step, so the down flag is already clear when the frame sees
// it, while the two edge flags each keep their half of the stroke. The last key outlives the
// release; the current key drops to 0.
TEST_F(WindowInput, AKeyPressedAndReleasedBetweenFramesShowsBothEdgesAndIsNotDown) {
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Key(false, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_TRUE(IO_GetKeyPressed(kA));
    EXPECT_TRUE(IO_GetKeyReleased(kA));
    EXPECT_FALSE(IO_GetKeyDown(kA));
    EXPECT_EQ(IO_GetLastKey(), kA);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    Step();
    EXPECT_FALSE(IO_GetKeyPressed(kA)) << "edges last one frame";
    EXPECT_FALSE(IO_GetKeyReleased(kA));
}

// One modifier message must set two codes, the generic one and its side's: left Shift gives 16 and
// 160. The current key reports the side code, not the generic one.
TEST_F(WindowInput, ShiftControlAndAltSetTheirGenericAndSideCodes) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        int generic, side;
    };
    // Each case ends with its key up, so generic code 16, shared by both Shift keys, starts clear
    // when the right one is tried after the left.
    for (const Case c : {Case{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 16, 160}, Case{SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16, 161},
                         Case{SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17, 163}, Case{SDL_SCANCODE_LALT, SDLK_LALT, 18, 164}}) {
        SCOPED_TRACE(c.side);
        Key(true, c.scancode, c.sym);
        Step();
        EXPECT_TRUE(IO_GetKeyDown(c.generic));
        EXPECT_TRUE(IO_GetKeyDown(c.side));
        EXPECT_TRUE(IO_GetKeyPressed(c.side));
        EXPECT_EQ(IO_GetCurrentKey(), c.side) << "keyboard_key";
        Key(false, c.scancode, c.sym);
        Step();
        EXPECT_FALSE(IO_GetKeyDown(c.generic));
        EXPECT_FALSE(IO_GetKeyDown(c.side));
        EXPECT_TRUE(IO_GetKeyReleased(c.generic));
        EXPECT_EQ(IO_GetCurrentKey(), 0);
    }
}

TEST_F(WindowInput, ReleasingTheNewestKeyGivesBackTheOneStillHeld) {
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Key(true, SDL_SCANCODE_B, SDLK_b);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kB);
    Key(false, SDL_SCANCODE_B, SDLK_b);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kA);
    // The fallback to A changes the current key only; the last key still names the newest press.
    EXPECT_EQ(IO_GetLastKey(), kB);
    // Releasing the older key first leaves nothing once both are up.
    Key(true, SDL_SCANCODE_B, SDLK_b);
    Key(false, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kB);
    Key(false, SDL_SCANCODE_B, SDLK_b);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(WindowInput, AKeyRepeatSetsNoSecondPress) {
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_TRUE(IO_GetKeyPressed(kA));
    // The fourth argument sets the repeat flag, as a key held down would produce.
    Key(true, SDL_SCANCODE_A, SDLK_a, true);
    Step();
    EXPECT_FALSE(IO_GetKeyPressed(kA));
    EXPECT_TRUE(IO_GetKeyDown(kA));
    // A second down message without the repeat bit while held: still no press.
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_FALSE(IO_GetKeyPressed(kA));
}

// Codes 0 and 1 are questions about the whole keyboard, not keys: 0 is true while nothing is held
// and 1 while something is. Codes 256 and -1 must answer false even with a key down.
TEST_F(WindowInput, NoKeyAndAnyKey) {
    Step();
    EXPECT_TRUE(IO_KeyboardCheck(0));
    EXPECT_FALSE(IO_KeyboardCheck(1));
    Key(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    Step();
    EXPECT_FALSE(IO_KeyboardCheck(0));
    EXPECT_TRUE(IO_KeyboardCheck(1));
    EXPECT_TRUE(IO_KeyboardCheck(32));
    EXPECT_FALSE(IO_KeyboardCheck(256));
    EXPECT_FALSE(IO_KeyboardCheck(-1));
}

TEST_F(WindowInput, TypedTextKeepsItsLastCharacterWhenFullAndIgnoresControls) {
    // 1,023 characters, then one more: the previous last one and the new one remain.
    std::string typed;
    for (int i = 0; i < 1023; ++i) typed += char('a' + i % 26);
    // SDL's text event holds 32 bytes with its terminator, so the text goes in pieces of 30: 34
    // full ones and a last piece of 3.
    for (size_t at = 0; at < typed.size(); at += 30) Text(typed.substr(at, 30));
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), typed);
    Text("Z");
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1, typed.back()) + "Z");
    EXPECT_EQ(IO_GetLastChar(), 'Z');

    // Backspace, Tab, Return and Escape add nothing; backspace on empty text leaves it empty.
    for (int i = 0; i < 3; ++i) Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    Key(true, SDL_SCANCODE_TAB, SDLK_TAB);
    Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
    Key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Text("\xc3\xa9");  // e-acute
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xc3\xa9");
    // The two UTF-8 bytes count as one typed character, and the last character is its code point.
    EXPECT_EQ(IO_GetLastChar(), 0xE9);
}

TEST_F(WindowInput, SettingTheTypedTextKeepsItsFirst1024CharactersOnBothSides) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += char('0' + i % 10);
    IO_SetKeyboardString(text.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), text.substr(0, 1024));
    Step();  // the window's copy replaces the frame's text
    EXPECT_EQ(std::string(IO_GetKeyboardString()), text.substr(0, 1024));
    // Null acts as empty text on the window's side too, or the 1,024 characters would come back in
    // front of the "x".
    IO_SetKeyboardString(nullptr);
    Text("x");
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "x");
}

TEST_F(WindowInput, AClickBetweenFramesShowsPressAndRelease) {
    Move(30, 40);
    Mouse(true, SDL_BUTTON_RIGHT, 30, 40);
    Mouse(false, SDL_BUTTON_RIGHT, 30, 40);
    Wheel(1);
    Step();
    // Buttons are numbered 1 for left and 2 for right here, unlike SDL, where right is 3. The
    // second argument is the device.
    EXPECT_TRUE(IO_GetButtonPressed(2, 0));
    EXPECT_TRUE(IO_GetButtonReleased(2, 0));
    EXPECT_FALSE(IO_GetButtonDown(2, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_TRUE(IO_GetWheelUp(0));
    EXPECT_FALSE(IO_GetWheelDown(0));
    EXPECT_EQ(IO_FrameState().mouseX, 30);
    EXPECT_EQ(IO_FrameState().deviceMouseY[0], 40);
    Mouse(true, SDL_BUTTON_LEFT, 5, 6);
    Wheel(-1);
    Step();
    EXPECT_FALSE(IO_GetButtonPressed(2, 0));
    EXPECT_TRUE(IO_GetButtonPressed(1, 0));
    EXPECT_TRUE(IO_GetButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_TRUE(IO_GetWheelDown(0));
    EXPECT_FALSE(IO_GetWheelUp(0));
    // The left button makes the mouse an active pointer.
    EXPECT_EQ(g_WindowPointers[0].state, 0x80000003u);
    EXPECT_EQ(g_FramePointers[0].x, 5) << "the frame's copy, taken before the input stage";
    EXPECT_EQ(g_WindowPointers[0].x, 30) << "the window's follows the mouse position";
    Mouse(false, SDL_BUTTON_LEFT, 5, 6);
    Step();
    EXPECT_EQ(g_WindowPointers[0].state, 0u);
    EXPECT_TRUE(IO_GetButtonReleased(1, 0));
    EXPECT_FALSE(IO_GetButtonDown(1, 0));
}

TEST_F(WindowInput, ClearEmptiesKeysTextAndDeviceZeroOnBothSides) {
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Mouse(true, SDL_BUTTON_LEFT, 1, 1);
    Text("abc");
    Step();
    IO_FrameState().buttonDown[3] = 1;  // device 1's left button, held by a script
    IO_Clear();
    EXPECT_FALSE(IO_GetKeyDown(kA));
    EXPECT_FALSE(IO_GetButtonDown(1, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_TRUE(IO_GetButtonDown(1, 1)) << "other devices keep their state";
    // No key or button release was sent, so if the window still held its state this Step would
    // copy it back into the frame.
    Step();
    EXPECT_FALSE(IO_GetKeyDown(kA)) << "the window side was cleared too";
    EXPECT_FALSE(IO_GetButtonDown(1, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    Text("d");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "d");
}

TEST_F(WindowInput, TheProcessFirstFrameStartsTheWindowFromTheFrameState) {
    // A Step normally overwrites the frame's state with the window's. With this flag set the copy
    // first goes the other way, so the values written below survive; the flag then drops.
    IO_WindowState().firstCopy = true;
    IO_FrameState().keyDown[7] = 1;  // as a script or a loaded state left it
    IO_FrameState().typedText[0] = 'k';
    Step();
    EXPECT_TRUE(IO_GetKeyDown(7));
    EXPECT_STREQ(IO_GetKeyboardString(), "k");
    Text("m");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "km") << "typing goes on from the copied text";
    EXPECT_FALSE(IO_WindowState().firstCopy);
}

TEST_F(WindowInput, TheKeyMapRedirectsKeysAndOutOfRangeValuesAreIgnored) {
    IO_SetKeyMap(kA, kB);
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_TRUE(IO_GetKeyDown(kB));
    EXPECT_FALSE(IO_GetKeyDown(kA));
    IO_SetKeyMap(kB, 300);  // maps beyond the table are dropped
    Key(true, SDL_SCANCODE_B, SDLK_b);
    Step();
    EXPECT_FALSE(IO_GetKeyPressed(kB));
    // A code beyond the table maps to itself.
    EXPECT_EQ(IO_GetKeyMap(400), 400);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(kA), kA);
    // Button 4 and device 10 are out of range, so neither call leaves a button set.
    IO_SetMouseButton(4, 0);
    IO_SetMouseButton(1, 10);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_FALSE(IO_GetButtonDown(0, 0));
    EXPECT_FALSE(IO_GetWheelUp(10));
}

}  // namespace
}  // namespace qbtest
