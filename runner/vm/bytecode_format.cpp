#include "runner/vm/bytecode_format.h"

#include <cstring>

namespace {

constexpr uint32_t kSetHandler = 21;

}  // namespace

const uint8_t VM_OpcodeRemap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                    20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

int VM_DataTypeSize(uint32_t type) {
    switch (type & 15) {
        case 0:  // Double
        case 3:  // Long
            return 8;
        case 1:  // Float
        case 2:  // Int
        case 4:  // Bool
        case 5:  // Variable
        case 6:  // String
            return 4;
        default:
            return 0;
    }
}

void VM_RenumberOldBytecode(uint8_t* code, uint32_t length) {
    uint64_t at = 0;
    while (at + 4 <= length) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        const uint32_t opcode = word >> 24;
        const uint32_t handler = VM_OpcodeRemap[opcode & 0x1F];
        uint32_t renumbered = (handler << 24) | (word & 0xE0FFFFFFu);
        // The comparison kind of the old compare opcodes moves into bits 8 to 15.
        if (handler == kSetHandler) renumbered = (renumbered & ~0xFF00u) | (((opcode - 16) & 0xFFu) << 8);
        std::memcpy(code + at, &renumbered, 4);
        at += 4;
        if (word & 0x40000000u) at += static_cast<uint32_t>(VM_DataTypeSize(word >> 16));
    }
}
