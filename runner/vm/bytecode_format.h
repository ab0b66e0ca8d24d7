// The bytecode's instruction words, data types and opcodes, and the
// renumbering of old-format opcodes.
//
// An instruction word holds the opcode byte in bits 24-31 (its low five bits
// are the handler slot), type 1 in bits 16-19, type 2 in bits 20-23 and a
// 16-bit field in bits 0-15; branch forms (opcode bit 0x20) hold a signed
// 23-bit word offset instead, and opcode bit 0x40 means operand words follow.
#pragma once

#include <cstdint>

enum VMDataType : uint32_t {
    VM_DOUBLE = 0,
    VM_FLOAT = 1,
    VM_INT = 2,
    VM_LONG = 3,
    VM_BOOL = 4,
    VM_VARIABLE = 5,
    VM_STRING = 6,
    VM_DEBUGSTRING = 7,
    VM_SHORT = 15,
};

enum VMOpcode : uint32_t {
    OP_PUSH = 0xC0,
    OP_PUSHV = 0x80,
    OP_PUSHLOC = 0xC1,
    OP_PUSHGLB = 0xC2,
    OP_PUSHBLTN = 0xC3,
    OP_PUSHI = 0x84,
    OP_POP = 0x45,
    OP_POPV = 0x05,
    OP_DUP = 0x86,
    OP_CONV = 0x07,
    OP_MUL = 0x08,
    OP_DIV = 0x09,
    OP_REM = 0x0A,
    OP_MOD = 0x0B,
    OP_ADD = 0x0C,
    OP_SUB = 0x0D,
    OP_AND = 0x0E,
    OP_OR = 0x0F,
    OP_XOR = 0x10,
    OP_NEG = 0x11,
    OP_NOT = 0x12,
    OP_SHL = 0x13,
    OP_SHR = 0x14,
    OP_SET = 0x15,
    OP_B = 0xB6,
    OP_BT = 0xB7,
    OP_BF = 0xB8,
    OP_CALL = 0xD9,
    OP_CALLV = 0x99,
    OP_PUSHENV = 0xBA,
    OP_POPENV = 0xBB,
    OP_RET = 0x9C,
    OP_EXIT = 0x9D,
    OP_POPZ = 0x9E,
    OP_BREAK = 0xFF,
};

// The word that an armed breakpoint writes: break with code 0.
constexpr uint32_t VM_BreakWord = 0xffff0000u;

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 15; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 15; }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
inline int32_t VM_BranchWords(uint32_t word) { return int32_t(word << 9) >> 9; }
inline int32_t VM_Field16(uint32_t word) { return int16_t(word & 0xFFFF); }

// Handler index of each old opcode's low five bits.
extern const uint8_t VM_OpcodeRemap[32];
// Operand bytes as the interpreter steps over them (by type & 15).
extern const uint8_t VM_OperandSize[16];
// Operand bytes of a data type as the loader and the disassembler step over them.
int VM_DataTypeSize(uint32_t type);
// Bytes of an interpreter stack entry of a type (0 above 6).
int VM_StackEntrySize(uint32_t type);
// Mnemonic of an opcode byte, "unknown" for bytes the table does not list.
const char* VM_OpcodeName(uint32_t opcode);
bool VM_OpcodeKnown(uint32_t opcode);
// ".d", ".f", ... of type & 15; empty for 8 to 14.
const char* VM_TypeSuffix(uint32_t type);
// Rewrites old-format bytecode in place into the current numbering.
void VM_RenumberOldBytecode(uint8_t* code, uint32_t length);
