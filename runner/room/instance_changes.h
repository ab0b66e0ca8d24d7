// The instance changes queued during an update stage (depth, object,
// (de)activation) and applied to the current room's lists after it.
#pragma once

class CInstance;

void Run_QueueDepthChange(CInstance* instance);
void Run_QueueObjectChange(CInstance* instance);
// Takes a deleted instance off the queues: queued changes must not outlive it.
void Run_RemoveFromDepthQueue(CInstance* instance);
void Run_SetActivationChanged();
void Run_ClearChangeLists();
// Applies the queued changes to the current room's lists.
void UpdateActiveLists();
