// Every entry of the compiled game that is written, declared once so that
// entries call each other directly; the list is game/entries.def.
#pragma once

#include "runner/core/compiled_game.h"

#define QBL_SCRIPT_ENTRY(name) RValue* qbl_Script_##name(CInstance*, CInstance*, RValue*, int, RValue**);
#define QBL_EVENT_ENTRY(object, event) void qbl_Object_##object##_##event(CInstance*, CInstance*);
#define QBL_ROOM_CODE_ENTRY(room, n) void qbl_RoomCC_##room##_##n##_Create(CInstance*, CInstance*);
#include "game/entries.def"
#undef QBL_SCRIPT_ENTRY
#undef QBL_EVENT_ENTRY
#undef QBL_ROOM_CODE_ENTRY
