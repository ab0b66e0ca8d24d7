// The check every bytecode buffer passes before it runs: instructions and
// operands inside the buffer, known opcodes and types, branch targets on
// instruction boundaries, string, variable and function indices in range, and
// a stack whose shape is the same on every path into an instruction, so that
// no handler takes more than the current call level holds or reads a number
// as a string or a value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VMCheckResult {
    bool ok = false;
    std::string error;               // what was wrong, with the offset
    int32_t instructionCount = 0;
    int32_t maxDepthBytes = 0;       // deepest the call level's stack goes
    std::vector<int32_t> starts;     // byte offset of each instruction
    // What a call level leaves on the stack where it ends: at each ret (below
    // the returned entry), each exit, and the code's end (index = instruction
    // count; absent when paths reach the end with different stacks); and at
    // each call, what it holds below the arguments while the callee runs. Each is
    // its cells from the top: 'n' number, 's' string, 'v' value (16 bytes),
    // 'w' with record (40 bytes).
    std::vector<std::pair<int32_t, std::string>> leftovers;
};

// words/size: the buffer (size in bytes); start: where the code begins.
VMCheckResult VM_CheckBytecode(const uint32_t* words, int32_t size, int32_t start);

// The largest stack a checked call level may use.
constexpr int32_t kMaxLevelStackBytes = 4096;
