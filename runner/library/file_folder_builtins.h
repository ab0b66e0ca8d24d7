// Folder builtins, file search (file_find_*, file_attributes) and the
// file-name builtins (filename_*), with the helpers under them.
#pragma once

#include <string>
#include <vector>

// Adds to names the matches of the save-mapped mask, then of the read-mapped
// one, that the attribute bits (rounded) take: folders only with the folder
// bit (16); files always when no other bit is asked, else only those having
// one of the asked read-only, hidden, system or archive bits. No name twice.
void File_FindAll(std::vector<std::string>* names, const std::string& saveMask, const std::string& readMask,
                  double attributes);
// The folder part with its separator; for a bare name, the folder the
// sandbox finds the file in (save area first), "" when it is nowhere.
std::string File_FilenamePath(const std::string& path);
std::string File_ChangeExtension(const std::string& path, const std::string& extension);

// directory_exists to filename_change_ext, in the file family's order.
void File_RegisterFolderBuiltins();
