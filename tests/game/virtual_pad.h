// Gamepad 0 as one of SDL's virtual controllers, for game tests that read
// a pad (the input record carries no pads).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "runner/input/input_frame.h"
#include "runner/input/input_record.h"
#include "runner/input/input_state.h"
#include "runner/input/window_input.h"

namespace game_test {

namespace pad {
// SDL's mapping for its virtual controller.
enum VirtualButton { vA, vB, vX, vY, vBack, vGuide, vStart, vLStick, vRStick, vLShoulder, vRShoulder, vUp, vDown, vLeft, vRight };
enum VirtualAxis { vLeftX, vLeftY };
}  // namespace pad

class VirtualPad {
public:
    VirtualPad() {
        IO_Init();  // brings the pad layer up
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.name = "Virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_pad = SDL_JoystickOpen(index);
        EXPECT_NE(m_pad, nullptr) << SDL_GetError();
    }
    ~VirtualPad() {
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(m_pad);
        IO_Shutdown();
        IO_WindowState() = WindowInputState();
        IO_FrameState() = FrameInputState();
    }
    // SDL's raw axis: 16384 is exactly half deflection, 16712 is 0.51; y grows downward.
    void Set(Sint16 x, Sint16 y, const std::vector<int>& buttons) {
        SDL_JoystickSetVirtualAxis(m_pad, pad::vLeftX, x);
        SDL_JoystickSetVirtualAxis(m_pad, pad::vLeftY, y);
        for (int b = 0; b < 15; ++b) SDL_JoystickSetVirtualButton(m_pad, b, 0);
        for (int b : buttons) SDL_JoystickSetVirtualButton(m_pad, b, 1);
    }

private:
    SDL_Joystick* m_pad = nullptr;
};

}  // namespace game_test
