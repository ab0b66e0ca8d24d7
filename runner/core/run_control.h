// What every layer may ask of the run that drives it: the room request, read
// at the end of each frame, and the run's own answers through hooks that
// runner/run fills at start-up. Without hooks a run is not chained, a quit
// request does nothing, and a message goes to standard error.
#pragma once

#include <cstdint>

// The room request: -1 none, a room index, -100 end, -200 restart, -400 stop.
extern int32_t g_RoomRequest;

struct RunControlHooks {
    bool (*chainedRun)() = nullptr;               // this run was launched by another game
    void (*postQuit)() = nullptr;                 // ends the frame loop
    void (*showMessage)(const char* text) = nullptr;  // a message box, or standard error when headless
};
RunControlHooks& RunControl_Hooks();

bool RunControl_IsChained();
void RunControl_PostQuit();
void RunControl_ShowMessage(const char* text);
