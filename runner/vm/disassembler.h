// The bytecode listing: one line per instruction with its offset, its bytes,
// the mnemonic with type suffixes and the operand.
#pragma once

#include <cstdint>

class VMBuffer;
struct tagIConsole;

// Writes the line of the instruction at the byte offset and answers the
// offset of the next one.
int32_t VM_DisassembleInstruction(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console);
void VM_DumpCode(const char* codeName, const VMBuffer* code, tagIConsole* console);
