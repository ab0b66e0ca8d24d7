// The shared back ends of the instance and room commands: creating,
// destroying and changing instances in the current room, and storing room
// requests that the frame loop acts on at the frame's end.
#pragma once

#include <cstdint>

class CInstance;

CInstance* Command_Create(int object, float x, float y);
// Speed and then direction are set before the create event.
CInstance* Command_CreateMoving(int object, float x, float y, float speed, float direction);
CInstance* Command_CreateAtDepth(int object, float x, float y, float depth);
// On a layer of the current room found by id or by name (ASCII case ignored);
// null, with a line on the debug console, when there is none.
CInstance* Command_CreateOnLayer(int object, float x, float y, int32_t layer);
CInstance* Command_CreateOnNamedLayer(int object, float x, float y, const char* layer);
void Command_Destroy(CInstance* instance);
// Destroys every active instance whose precise shape covers the point.
void Command_PositionDestroy(float x, float y);
// Moves self to the room's other side once it has left through the side it moves towards.
void Command_Wrap(CInstance* self, bool horizontal, bool vertical);
void Command_ChangeInstance(CInstance* instance, int object, bool perform);
void Command_SetSprite(CInstance* instance, int sprite);
void Command_GotoRoom(int room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();
// Writes the whole screen as a PNG file under the name (through the save
// mapping); an empty name is reported and writes nothing.
void Command_ScreenSave(const char* name);
// "Unexisting room number: 12": the prefix and the number in a shared buffer.
const char* Command_FormatIndexMessage(const char* prefix, int index);
