// Files and folders as the runner's path operations need them: tests, folder
// creation, attribute bits, the temporary folder and a tree delete that never
// follows a symbolic link.
#pragma once

#include <string>
#include <vector>

// A regular file (symbolic links followed); folders, devices and pipes are not.
bool Platform_IsFile(const std::string& path);
bool Platform_IsDirectory(const std::string& path);
// One folder; true when it was made or a folder is already there.
bool Platform_MakeDirectory(const std::string& path);
// Deletes the folder's entries (files whatever their permission bits,
// sub-folders recursively) and then the folder. A symbolic link is removed as
// an entry, never followed; a path that is itself a link is refused. Stops at
// the first entry that cannot be deleted; true only when the folder is gone.
bool Platform_DeleteTree(const std::string& path);
// Removes one file or link (not a folder).
bool Platform_DeleteFile(const std::string& path);

enum : int {
    FILE_ATTR_READONLY = 1,
    FILE_ATTR_HIDDEN = 2,
    FILE_ATTR_SYSTEM = 4,
    FILE_ATTR_DIRECTORY = 16,
    FILE_ATTR_ARCHIVE = 32,
};
// Read-only when not writable, hidden for a name that starts with a dot,
// folder for a folder, archive for anything else; 0 when nothing is there.
int Platform_FileAttributes(const std::string& path);

// The names in a folder that match a wildcard pattern ('*' any run, '?' one
// character, letter case ignored), "." and ".." left out, sorted by name so a
// search gives the same order on every run; empty when the folder cannot be read.
std::vector<std::string> Platform_ListFolder(const std::string& folder, const std::string& pattern);

// $TMPDIR when set and not empty, else "/tmp".
std::string Platform_TempFolder();
