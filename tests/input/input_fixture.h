// The main window made by start-up's "Create Window" on the offscreen driver,
// input delivered as the system would (SDL events through the real pump and
// window procedure), and frames of input as the entry point and the frame's
// input stage run them.
#pragma once

#include <SDL.h>

#include <string>

#include "graphics/graphics_fixture.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"
#include "runner/input/window_input.h"

namespace qbtest {

class InputTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        ResetInput();
        Start(640, 480);
    }
    void TearDown() override {
        IO_Shutdown();
        ResetInput();
        IO_Hooks() = InputHooks();
        GraphicsTest::TearDown();
    }
    static void ResetInput() {
        IO_FrameState() = FrameInputState();
        IO_WindowState() = WindowInputState();
        IO_WindowState().firstCopy = false;  // the process's first frame is long past
        IO_ResetVirtualKeys();
        IO_ResetKeyMap();
        for (PointerRecord* side : {g_WindowPointers, g_FramePointers}) {
            for (int i = 0; i < kPointerRecords; ++i) side[i] = PointerRecord{};
        }
    }

    // The messages pumped, the pointers copied (the entry point) and the input stage.
    static void Step() {
        GR_Window_ProcessMessages();
        SDL_SetModState(KMOD_NONE);
        IO_CopyWindowPointers();
        IO_StartFrame();
    }

    static void Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    static void Text(const std::string& utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8.c_str(), sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    // button: SDL_BUTTON_LEFT, _RIGHT or _MIDDLE.
    static void Mouse(bool down, uint8_t button, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        SDL_PushEvent(&e);
    }
};

}  // namespace qbtest
