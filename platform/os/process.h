// The process: its arguments, its executable and the working folder.
#pragma once

#include <string>
#include <vector>

// The process's own arguments, argument 0 first (readable before main).
std::vector<std::string> Platform_ProcessArguments();
// Full path of the running executable, empty when unknown.
std::string Platform_ExecutableFile();
// Absolute form of a path against the working folder (no symlinks resolved).
std::string Platform_FullPath(const std::string& path);
std::string Platform_WorkingFolder();
bool Platform_FileReadable(const std::string& path);
