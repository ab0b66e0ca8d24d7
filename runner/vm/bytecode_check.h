// The check every bytecode buffer passes before it runs: instructions and
// operands inside the buffer, known opcodes and types, branch targets on
// instruction boundaries, string, variable and function indices in range, and
// a stack whose shape is the same on every path into an instruction (and into
// the code's end), so that no handler takes more than the current call level
// holds or reads a number as a string or a value. An operator whose handler
// reports an error for every operand its types allow ends the path there:
// the run reports it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One entry of a checked stack: its kind and the entry below it. Stacks share
// their lower entries, so the stacks of a whole buffer form one tree; entry 0
// is the empty stack.
enum VMEntryKind : uint8_t {
    VM_ENTRY_NUMBER = 0,  // 4 bytes without a reference (a Double or Long is two)
    VM_ENTRY_STRING = 1,  // a 4-byte string handle
    VM_ENTRY_VALUE = 2,   // a 16-byte value
    VM_ENTRY_WITH = 3,    // a 40-byte with record
};
// Bytes of an entry of each kind.
constexpr int32_t kVMEntryBytes[] = {4, 4, 16, 40};
struct VMStackEntry {
    int32_t below;
    VMEntryKind kind;
};

struct VMCheckResult {
    bool ok = false;
    std::string error;               // what was wrong, with the offset
    int32_t instructionCount = 0;
    int32_t maxDepthBytes = 0;       // deepest the call level's stack goes
    std::vector<int32_t> starts;     // byte offset of each instruction
    // What the level holds below each instruction's operands (a call: while
    // its callee runs; ret: below the returned entry; exit, branches and the
    // rest: the whole stack), and at index instructionCount where the code
    // runs off its end: an entry of `entries`, -1 where no path goes.
    std::vector<int32_t> below;
    // What the level holds as each instruction starts, its operands on top
    // (a level paused before it); -1 where no path goes.
    std::vector<int32_t> before;
    std::vector<VMStackEntry> entries;  // only those the stacks of `below` and `before` are made of
    // Each "@@finish_finally@@" call (its offset, ascending) with the
    // position of the finally block it ends: the nearest before it not yet
    // ended, as blocks nest in the code's order; -1 when none.
    std::vector<std::pair<int32_t, int32_t>> finallyEnds;
};

// words/size: the buffer (size in bytes); start: where the code begins.
VMCheckResult VM_CheckBytecode(const uint32_t* words, int32_t size, int32_t start);

// The largest stack a checked call level may use: as much as the whole
// interpreter stack may grow to, beyond which no run could hold the level.
constexpr int32_t kMaxLevelStackBytes = 32 * 1024 * 1024;
