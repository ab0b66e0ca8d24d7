// The process: its arguments, its executable and the working folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Full path of the running executable, empty when unknown.
std::string Platform_ExecutableFile();
// The same, read once and kept for the process.
const std::string& Platform_GetExecutablePath();
// Folder of the executable with a trailing separator ("./" when unknown).
std::string Platform_ExecutableFolder();
// Absolute form of a path against the working folder (no symlinks resolved).
std::string Platform_FullPath(const std::string& path);
std::string Platform_WorkingFolder();
// A regular file that opens for reading; never waits on a FIFO or device.
bool Platform_FileReadable(const std::string& path);

// Starts the program with these arguments after its name, in the working
// folder, without a shell; a name without '/' is looked up on PATH. The
// child's id, or -1 when it could not be started.
int Platform_StartProcess(const std::string& program, const std::vector<std::string>& arguments);
// True while the child runs; once it has ended it is reaped and this is false.
bool Platform_ProcessRunning(int child);
// Reaps the child on a thread of its own when it ends.
void Platform_ReapWhenDone(int child);
// Threads the process layer has started (the reapers): the test suite reads it.
uint64_t Platform_ThreadsStarted();

// Starts a program found on PATH with one argument, without a shell, and
// reaps it when it ends; false when it could not be started.
bool Platform_LaunchDetached(const char* program, const std::string& argument);
