// Whole-file writes, deletes and renames confined under a root folder: every
// folder below the root is entered without following a symbolic link, and a
// write goes to a temporary file in the target's folder that is renamed over
// the target, so a process killed during a save never leaves a torn file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// relative: '/'-separated names under root, without "." or ".." (refused).
// An empty root takes relative as a plain absolute path (links followed).
// Missing folders are made.
bool Platform_WriteFileAtomic(const std::string& root, const std::string& relative, const void* data,
                              size_t size);
bool Platform_DeleteFileUnder(const std::string& root, const std::string& relative);
bool Platform_RenameUnder(const std::string& root, const std::string& from, const std::string& to);
// The whole file; false when it cannot be opened as a regular file.
bool Platform_ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
// The path of an existing entry whose names under root match relative
// ignoring ASCII case, exact names first; "" when there is none.
std::string Platform_FindIgnoringCase(const std::string& root, const std::string& relative);
// How many times a lookup above has read a folder's names (a count for tests).
size_t Platform_FolderReads();
