// Saved games (format 851): the header, the global variables, every live
// room with its tiles and instances, and the virtual keys, as a sequence of
// buffer values. A load is queued and runs at the start of the next update.
#pragma once

#include <cstdint>

constexpr int32_t kSavedGameVersion = 851;

void Game_SaveToFile(const char* name);
// False when the index names no buffer.
bool Game_SaveToBuffer(int32_t buffer);
bool Game_LoadFromFile(const char* name);
bool Game_QueueLoadBuffer(int32_t buffer);
// The queued load, if any: the whole buffer is read and checked before
// anything changes, so a bad one leaves the game as it was. True when it loaded.
bool Game_RunQueuedLoad();
// Forgets the queue (tests, shut-down).
void Game_ClearLoadQueue();
