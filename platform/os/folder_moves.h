// Moving a file of the working folder into folders below it, safely against
// links: each folder is entered through a handle that never follows a link,
// and a move never replaces anything, so a link or a name swapped in meanwhile
// cannot carry the file out of the working folder.
#pragma once

#include <string>
#include <vector>

// The names of the working folder's entries a move may take: regular files
// (not links, folders or devices), not hidden, and writable by someone.
std::vector<std::string> Platform_MovableWorkingFiles();

enum class FolderMove { Moved, NotMovable, NotAFolder, TargetExists, Failed };
// Moves the working folder's file `name` to folders[0]/.../leaf, making the
// folders that are missing. Every part must be a plain name (the caller
// checks). On NotAFolder, *badFolder names the part that is not a folder of
// its own.
FolderMove Platform_MoveIntoFolders(const std::string& name, const std::vector<std::string>& folders,
                                    const std::string& leaf, std::string* badFolder);
