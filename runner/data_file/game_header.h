// The data file's header chunk (GEN8, or the older GEN7 and GENL) and option
// chunk (OPTN): the game's identity, window and model choices, the room
// order, the game options and the game's named constants.
#pragma once

#include <cstdint>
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
