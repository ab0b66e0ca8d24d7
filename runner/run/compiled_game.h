// What the compiled game hands the runner at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

struct CompiledGameDescriptor {
    const uint8_t* dataFile = nullptr;  // embedded data file, null when none
    size_t dataFileSize = 0;
};

// Filled by the compiled game (or left empty by a runner without one).
using CompiledGameFillFn = void (*)(CompiledGameDescriptor* descriptor);
