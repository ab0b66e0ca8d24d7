// The bytecode's data types and the renumbering of old-format opcodes.
#pragma once

#include <cstdint>

// Handler index of each old opcode's low five bits.
extern const uint8_t VM_OpcodeRemap[32];
// Operand bytes of a data type as the loader and the disassembler step over them.
int VM_DataTypeSize(uint32_t type);
// Rewrites old-format bytecode in place into the current numbering.
void VM_RenumberOldBytecode(uint8_t* code, uint32_t length);
