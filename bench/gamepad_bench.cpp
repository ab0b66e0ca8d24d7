// The pads: one frame's poll of all twelve (four controllers and eight
// joysticks, SDL's virtual devices, all connected), and one
// gamepad_button_check call as compiled code makes it.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_builtins.h"

namespace {

// Twelve devices attached and found by the first poll; undone on scope exit.
class AllPads {
public:
    AllPads() {
        Console_SetHeadless(true);
        Gamepad_InitDirectInput();
        for (int i = 0; i < 12; ++i) {
            SDL_VirtualJoystickDesc d{};
            d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            d.type = i < 4 ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
            d.naxes = 6;
            d.nbuttons = i < 4 ? 15 : 32;
            d.nhats = i < 4 ? 0 : 1;
            d.name = "Bench pad";
            m_handles.push_back(SDL_JoystickOpen(SDL_JoystickAttachVirtualEx(&d)));
        }
        Gamepad_PollAll();
    }
    ~AllPads() {
        for (SDL_Joystick* j : m_handles) SDL_JoystickClose(j);
        Gamepad_Shutdown();
    }
    bool AllConnected() const {
        for (int p = 0; p < Gamepad_Count(); ++p) {
            if (!Gamepad_Get(p)->m_connected) return false;
        }
        return Gamepad_Count() == 12;
    }

private:
    std::vector<SDL_Joystick*> m_handles;
};

void BM_PollTwelvePads(benchmark::State& state) {
    AllPads pads;
    if (!pads.AllConnected()) state.SkipWithError("not every pad connected");
    for (auto _ : state) Gamepad_PollAll();
}
BENCHMARK(BM_PollTwelvePads);

void BM_GamepadButtonCheck(benchmark::State& state) {
    AllPads pads;
    Gamepad_RegisterFunctions();
    int index = -1;
    Function_Find("gamepad_button_check", &index);
    RValue args[2] = {};
    RValue_SetReal(&args[0], 4);
    RValue_SetReal(&args[1], 32769);  // gp_face1
    RValue* pointers[2] = {&args[0], &args[1]};
    RValue result{};
    for (auto _ : state) {
        Function_CallByIndex(nullptr, nullptr, &result, 2, index, pointers);
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(BM_GamepadButtonCheck);

}  // namespace
