// The shared back ends of the instance and room commands: creating,
// destroying and changing instances in the current room, and storing room
// requests that the frame loop acts on at the frame's end.
#pragma once

class CInstance;

CInstance* Command_Create(int object, float x, float y);
CInstance* Command_CreateAtDepth(int object, float x, float y, float depth);
void Command_Destroy(CInstance* instance);
void Command_ChangeInstance(CInstance* instance, int object, bool perform);
void Command_SetSprite(CInstance* instance, int sprite);
void Command_GotoRoom(int room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();
// "Unexisting room number: 12": the prefix and the number in a shared buffer.
const char* Command_FormatIndexMessage(const char* prefix, int index);
