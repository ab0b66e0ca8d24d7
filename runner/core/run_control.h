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
    void (*setReleaseMode)(bool checks) = nullptr;    // the checks flag and the builtin variants it picks
    bool (*restarted)() = nullptr;                    // start-up has run again within this process
    // The game to run when this one ends, its launch argument and the game to come back to.
    void (*chainRun)(const char* nextGame, const char* launchArgument, const char* returnTo) = nullptr;
    const char* (*currentGame)() = nullptr;           // the data file of the first load
};
RunControlHooks& RunControl_Hooks();

bool RunControl_IsChained();
void RunControl_PostQuit();
void RunControl_ShowMessage(const char* text);
void RunControl_SetReleaseMode(bool checks);
bool RunControl_Restarted();
void RunControl_ChainRun(const char* nextGame, const char* launchArgument, const char* returnTo);
// "" when the run does not say.
const char* RunControl_CurrentGame();
