// The runner's own operations on paths and folders: splitting a path,
// testing for files and folders, creating and deleting folder trees,
// attributes, the current folder and the temporary folder chosen at
// start-up. Paths are taken as they are: no sandbox mapping happens here.
#pragma once

#include <string>

// Start-up: $TMPDIR, else /tmp.
void File_InitTempDirectory();
const std::string& File_GetTempDirectory();
// Shut-down: deletes what the runner noted it made in the temporary folder,
// never anything else there and never the folder itself.
void File_DeleteTempDirectory();
// Notes a file or folder the runner made inside the temporary folder.
void File_NoteTempEntry(const std::string& path);

// An absolute '/'-path with ".", ".." and repeated separators resolved on the
// text (".." never climbs above "/"); links are not looked at.
std::string File_NormalisePath(const std::string& path);
std::string File_GetCurrentDirectory();
bool File_Exists(const std::string& path);
bool File_DirectoryExists(const std::string& path);
// The text before the last backslash, else before the last slash, else "".
std::string File_GetDirectory(const std::string& path);
std::string File_GetName(const std::string& path);
std::string File_GetExtension(const std::string& path);  // with its dot
std::string File_GetDrive(const std::string& path);      // "C:" or ""
// Creates the folder and its missing parents; a trailing separator is dropped.
bool File_CreateDirectory(const std::string& path);
// The folders a file at path needs.
void File_CreateDirectoriesFor(const std::string& path);
bool File_DeleteDirectory(const std::string& path);
bool File_DeleteTree(const std::string& path);
int File_GetAttributes(const std::string& path);
