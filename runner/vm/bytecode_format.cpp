/*
 * Answers lookups about opcodes and data types, and converts old-numbered instruction words to the
 * current numbering. The lookups depend only on their argument and constant tables. The
 * renumbering alone writes, changing the caller's buffer in place: VM_OpcodeRemap supplies each
 * new handler slot and VM_DataTypeSize the distance to the next instruction.
 */
#include "runner/vm/bytecode_format.h"

#include <cstring>

namespace {

// Equals the low five bits of OP_SET (0x15).
constexpr uint32_t kSetHandler = 21;

struct OpcodeName {
    uint8_t opcode;
    const char* name;
};

constexpr OpcodeName kNames[] = {
    {OP_PUSH, "push"},   {OP_PUSHV, "pushv"},     {OP_PUSHLOC, "push.l"}, {OP_PUSHGLB, "push.g"},
    {OP_PUSHBLTN, "push.b"}, {OP_PUSHI, "push.i"}, {OP_POP, "pop"},       {OP_POPV, "popv"},
    {OP_DUP, "dup"},     {OP_CONV, "conv"},       {OP_MUL, "mul"},        {OP_DIV, "div"},
    {OP_REM, "rem"},     {OP_MOD, "mod"},         {OP_ADD, "add"},        {OP_SUB, "sub"},
    {OP_AND, "and"},     {OP_OR, "or"},           {OP_XOR, "xor"},        {OP_NEG, "neg"},
    {OP_NOT, "not"},     {OP_SHL, "shl"},         {OP_SHR, "shr"},        {OP_SET, "set"},
    {OP_B, "b"},         {OP_BT, "bt"},           {OP_BF, "bf"},          {OP_CALL, "call"},
    {OP_CALLV, "call"},  {OP_PUSHENV, "pushenv"}, {OP_POPENV, "popenv"},  {OP_RET, "ret"},
    {OP_EXIT, "exit"},   {OP_POPZ, "popz"},       {OP_BREAK, "break"},
};

const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};

}  // namespace

const uint8_t VM_OpcodeRemap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                    20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// Type 7 takes 4 bytes here but 0 in VM_DataTypeSize; the other types agree.
const uint8_t VM_OperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

int VM_DataTypeSize(uint32_t type) {
    switch (type & 15) {
        case VM_DOUBLE:
        case VM_LONG:
            return 8;
        case VM_FLOAT:
        case VM_INT:
        case VM_BOOL:
        case VM_VARIABLE:
        case VM_STRING:
            return 4;
        default:
            return 0;
    }
}

// The type is not masked, so 16 and above give 0 too. A variable takes 16 bytes here against 4 as
// an operand.
int VM_StackEntrySize(uint32_t type) {
    if (type == VM_VARIABLE) return 16;
    return type < VM_VARIABLE || type == VM_STRING ? VM_DataTypeSize(type) : 0;
}

const char* VM_OpcodeName(uint32_t opcode) {
    for (const OpcodeName& n : kNames) {
        if (n.opcode == opcode) return n.name;
    }
    return "unknown";
}

bool VM_OpcodeKnown(uint32_t opcode) {
    for (const OpcodeName& n : kNames) {
        if (n.opcode == opcode) return true;
    }
    return false;
}

const char* VM_TypeSuffix(uint32_t type) { return kSuffixes[type & 15]; }

// Run this once per buffer: a second pass would remap again, taking old slot 1 to 5 and then to 9.
void VM_RenumberOldBytecode(uint8_t* code, uint32_t length) {
    uint64_t at = 0;
    while (at + 4 <= length) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        const uint32_t opcode = word >> 24;
        const uint32_t handler = VM_OpcodeRemap[opcode & 0x1F];
        // The mask keeps the opcode's top three flag bits. Old opcode 0x13 becomes slot 21 with
        // comparison kind 3.
        uint32_t renumbered = (handler << 24) | (word & 0xE0FFFFFFu);
        // The comparison kind of the old compare opcodes moves into bits 8 to 15.
        if (handler == kSetHandler) renumbered = (renumbered & ~0xFF00u) | (((opcode - 16) & 0xFFu) << 8);
        std::memcpy(code + at, &renumbered, 4);
        at += 4;
        // Operand words must be skipped, or their data would be rewritten as instructions.
        if (word & 0x40000000u) at += static_cast<uint32_t>(VM_DataTypeSize(word >> 16));
    }
}
