// The live rooms of a run: for each room index the copy of its template made
// when it was first entered (kept while the room is persistent), and the
// current room, whose instance lists the instance layer walks.
#pragma once

class CRoom;

CRoom* Room_Current();
int Room_CurrentIndex();
// Makes room the current one (null: none) and hands its lists to the instance layer.
void Room_SetCurrent(CRoom* room);
void Room_SetCurrentIndex(int index);
// The live room of an index (null until first entered, or after it was left
// when not persistent).
CRoom* Room_Live(int index);
int Room_LiveCount();
// Stores room as the live room of index (0 or more), growing the table.
void Room_SetLive(int index, CRoom* room);
// Deletes every live room and leaves count empty slots, with no current room.
void Room_ResetLive(int count);
