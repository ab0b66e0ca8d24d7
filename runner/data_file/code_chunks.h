// The readers of the code chunks for games whose code is bytecode: CODE
// (old-format renumbering), VARI and FUNC (names bound to ids and indices,
// and every occurrence of a name in the bytecode patched in place).
#pragma once

#include <cstdint>

#include "runner/data_file/data_file_view.h"

// Where the CODE chunk lies (offsets from the file's start), whether the code
// chunks use the new layouts, and the occurrences the check found (kept by the
// caller while the readers run); set by the loader before the readers run.
void CodeChunks_Begin(uint32_t codeStart, uint32_t codeEnd, bool newLayout, const OccurrenceSites* sites);

// Each answers false only when an unknown name stopped the load.
bool Code_LoadChunk(uint8_t* chunk, uint32_t size, uint8_t* base);
bool VARI_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool FUNC_Load(uint8_t* chunk, uint32_t size, uint8_t* base);

// The slot counts the variable chunk gave (0 when there was none).
int VARI_GlobalCount();
int VARI_InstanceCount();
int VARI_LocalCount();

// Reads the FUNC chunk's code-locals list into the variable tables; names are
// offsets from base (the list has been checked).
void Function_LoadFuncEntries(const uint8_t* data, const uint8_t* base);

// Gives code objects of a game without compiled code their bytecode from the
// CODE chunk, and the interpreter the string table.
void CodeChunks_InstallBytecodeSource();
