// The room table filled from the ROOM chunk (names and records by index) and
// the room order the header gives.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/asset_table.h"

AssetTable& Room_Table();

void Room_Init();
bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Room_Count();
bool Room_Exists(int index);
const char* Room_Name(int index);
int Room_Find(const char* name);
const uint8_t* Room_Data(int index);
// Reads the room order at the header's room count (its count word, then the
// rooms); returns the count read (0 when below 1).
int32_t Room_LoadOrder(const uint8_t* countAt);
const std::vector<int32_t>& Room_Order();
void Room_SetLastTileID(int32_t id);
int32_t Room_LastTileID();
// The counter moved on by one; at INT32_MAX a runtime error and -1, the counter stays.
int32_t Room_TakeNextTileId();
int Room_First();
int Room_Last();
int Room_Previous(int room);
int Room_Next(int room);
// Added, copied and assigned rooms: Room_Add, Room_Duplicate and Room_Assign
// live with the room templates (runner/room/room.h).
