// The game-structure packet (the answer to the debugger's command 2).
#pragma once

#include "runner/services/debugger_wire.h"

class IBuffer;
class zzSocket;

// The whole packet, head included (its length still 0).
void Debug_WriteGameStructure(DebugWriter& w);
void Debug_SendGameStructure(zzSocket* client, IBuffer* buffer);
