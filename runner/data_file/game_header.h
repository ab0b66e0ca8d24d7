// The data file's header chunk (GEN8, or the older GEN7 and GENL) and option
// chunk (OPTN): the game's identity, window and model choices, the room
// order, the game options and the game's named constants.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/game_options.h"

// Byte offset of the room count inside the header for a bytecode version.
uint32_t Header_RoomCountOffset(int bytecodeVersion);

// The pre-scan's reading of a header chunk (the chunk has been checked).
void Header_PreScan(const uint8_t* chunk, uint32_t size, const uint8_t* base);
// The main walk's reading; fills the room order of the room table.
bool Header_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);

void Option_Reset();
bool Option_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);

// Reads a little-endian word of the data file (range checked by the caller).
inline uint32_t DataFile_Word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline int32_t DataFile_Int(const uint8_t* at) { return static_cast<int32_t>(DataFile_Word(at)); }
float DataFile_Float(const uint8_t* at);
// The text of a string reference (offset from the file's start), "" for 0.
const char* DataFile_String(const uint8_t* base, uint32_t offset);
