// Three small services the rest of the runner calls: script calls queued by
// other threads and run on the main thread, the pause event, and the modal
// message box.
#pragma once

struct RValue;
class CInstance;

// The "comsqblcallbacks" lock; made once, by the platform registrar.
void Zolt_CreateCallbackLock();
// The ds_queue producers fill (-1: none, as on this platform). Each call is
// the script index (a real of 0 or more), the argument count n (a real), then
// the n arguments.
void Zolt_SetCallbackQueue(int queueIndex);
int Zolt_CallbackQueue();
// Drains the queue under the lock, running each call in order (the async stage).
void Zolt_RunQueuedCallbacks();

// The window lost the foreground to another application.
void Platform_RequestPauseEvent();
// Once per frame in the input stage: the achievement cache, then the pause step.
void Zolt_Update();
// os_is_paused: 1 during the one frame after a pause request.
bool Zolt_IsPaused();
void Zolt_OSPauseEvent(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Forgets the pause flags and the queue (a new run).
void Zolt_ResetEvents();

// The topmost message box with the dialog caption; answers the button (1, OK).
int Platform_ShowMessage(const char* text);
// The dialog caption: the game's display name, else the window's default caption.
const char* Platform_DialogCaption();
