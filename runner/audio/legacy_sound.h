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

// The legacy sound table as the resource and action builtins use it. An index
// outside the table or of a deleted sound is absent.
int Sound_Number();
bool Sound_Exists(int index);
// "<undefined>" when absent.
const char* Sound_GetName(int index);
// -1 when absent.
int Sound_GetKind(int index);
// False when absent.
bool Sound_GetPreload(int index);
// New index, or -1 when the file cannot be loaded (the slot stays taken).
int Sound_Add(const char* path, int kind, bool preload);
// False outside the table; else whether the new file loaded. The name stays.
bool Sound_Replace(int index, const char* path, int kind, bool preload);
// False unless the sound exists.
bool Sound_Delete(int index);
// Release from / load into the sound hardware; nothing for an absent sound.
void Sound_Discard(int index);
void Sound_Restore(int index);
