// The legacy sound table as start-up, the loader and shut-down call it. The
// legacy layer (its table, SND entries and hardware sounds) is not in this
// build yet: its readers say so, and there is nothing in it to prepare or free.
#pragma once

#include <cstdint>

// The legacy readers of SOND and AUDO, used when the data file does not
// choose the current audio system.
bool Sound_Init(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Wave_Init(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Sound_Prepare();
// Before a data file is read: the sounds of both systems go.
void Sound_Reset();
void Sound_Free();
