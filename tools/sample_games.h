// Ready-made games for tools, benchmarks and fuzzing: every chunk kind filled
// with a little of everything, sized by a few numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game_data.h"

namespace qbw {

struct SampleOptions {
    std::string name = "Sample";
    int bytecodeVersion = 15;
    int major = 1;          // above 1: the version-2 model
    int rooms = 2;
    int objects = 3;
    uint64_t padBytes = 0;  // extra texture bytes, for size tests
    bool bytecode = false;  // add CODE, VARI and FUNC entries
};

GameData SampleGame(const SampleOptions& options);

// count two-word instructions (a push of a variable) whose second word will
// hold a reference; its top bits are 0xA.
std::vector<uint8_t> ReferenceInstructions(int count);

// An object whose step event counts the frames and calls game_end on the
// given one, so that a run of the runner on the game ends by itself; with
// `marker`, it shows that text (show_debug_message) on that frame instead and
// runs on. One instance of it goes into the first room of the room order,
// which must exist. The game's code entries become bytecode entries (empty for
// the named entries it had), so that the new one runs in the interpreter.
void EndAfterFrames(GameData& game, int frames, const std::string& marker = std::string());

// The builtins the sample's FUNC chunk names, registered (as no-ops) when the
// registry does not have them yet: a loader binds every FUNC name.
void RegisterSampleBuiltins();

}  // namespace qbw
