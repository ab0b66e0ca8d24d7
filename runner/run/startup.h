// Start-up and shut-down in their fixed order.
#pragma once

#include <functional>
#include <string>

bool InitSubsystems();
// The hooks the event stages ask of collisions, the window, the views and cameras.
void Run_InstallEventStageServices();
bool Runner_Initialise();
// "Create Window" and "Init Graphics": the window with the runner's input
// handlers, then the device; a window that cannot be made ends the start with
// a message and exit code 1.
bool Runner_CreateWindow();
bool LoadAndStart();
bool PrepareGame();
void Run_Start();
// The remote debugger of "-debugger PORT": its hooks, then its server (false
// when it could not listen); nothing without the switch.
bool Run_StartDebugger();
void Run_EnterMainLoop();
void ShutdownSubsystems();
void FreeSubsystems();
void Run_InitGlobals();
void Run_FreeGlobals();
void Run_SetReleaseMode(bool checks);
bool Run_ChecksEnabled();

// Start-up failure message: a message box, or standard error when headless.
