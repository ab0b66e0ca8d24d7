// One frame: the wait that holds the room speed, the per-frame work in its
// order, the update's stages with the bookkeeping between them, and the room
// request acted on at the frame's end.
#pragma once

#include <cstdint>

#include "runner/core/timing.h"
#include "runner/room/instance_changes.h"

class CInstance;

// One frame; returns the target rate.
int Run_Frame();
void Run_Update();
// Motion of every active instance; true when the room has a physics world.
bool HandleInstanceMovement(bool anyPath);

// The list walk of the stages: every instance of the objects that have the
// event, skipping marked, deactivated and new instances.
void Event_WalkList(int type, int number);
void HandleStep(int number);
void HandleAlarm();

void Frame_ResetTiming(int64_t now);
void Frame_SetUpdateStamp(int64_t now);
