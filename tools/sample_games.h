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

// The builtins the sample's FUNC chunk names, registered (as no-ops) when the
// registry does not have them yet: a loader binds every FUNC name.
void RegisterSampleBuiltins();

}  // namespace qbw
