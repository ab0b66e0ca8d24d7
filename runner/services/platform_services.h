// What start-up and shut-down ask of networking, extensions, the profiler and the debugger.
#pragma once

void Misc_RegisterFunctions();
void Network_RegisterFunctions();
void Steam_RegisterFunctions();
void Push_RegisterFunctions();
void Zolt_RegisterFunctions();
void Win8_RegisterFunctions();
void Zolt_Shutdown();
void Network_DestroyAllSockets();
void Steam_Shutdown();
// The profiler's construction: with a dump file (a bare name lands in the
// save area) and its interval in seconds, or with none for the debugger.
void Profiler_Start(const char* dumpFile, int intervalSeconds);
void Profiler_DumpIfRequested();
void Profiler_Free();
// The network poll and the Steam callbacks of one frame.
void Platform_FrameUpdate();
// A producer of the async stage: push notifications (none on this platform).
void Notifications_Poll();
// The profiler's frame (the remote debugger's tick follows its end).
void Profiler_BeginFrame();
void Profiler_EndFrame();
