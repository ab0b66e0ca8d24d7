// The file sandbox: every file name from a script passes through the read
// mapping (into the game folder) or the save mapping (into the save area)
// before any file operation; anything else needs a whitelist entry. Paths
// use '/' and are resolved lexically, so ".." never climbs out of a folder.
// Writes under the save area never follow a symbolic link below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IBuffer;

// Filled by the run at start-up; each gives a folder ending in '/' ("" when unknown).
struct LoadSaveFolderHooks {
    const std::string& (*gameFolder)() = nullptr;
    const std::string& (*saveArea)() = nullptr;
    const std::string& (*programFolder)() = nullptr;
};
LoadSaveFolderHooks& LoadSave_FolderHooks();
// The save area the run gives, absolute and normalised with a final '/', "" while it has none.
std::string LoadSave_SaveArea();

enum LoadSaveList { LOADSAVE_READ_LIST = 0, LOADSAVE_SAVE_LIST = 1 };
void LoadSave_AddAllowedPath(LoadSaveList list, const std::string& path, bool prefix);
bool LoadSave_IsPathAllowed(LoadSaveList list, const std::string& path);
bool LoadSave_HasPrefixEntry(LoadSaveList list, const std::string& path);
void LoadSave_ClearAllowedPaths();

// The absolute, normalised form of a name (relative to the working folder).
std::string LoadSave_FullPath(const char* name);
// "" means refused.
std::string LoadSave_MapReadName(const char* name);
std::string LoadSave_MapSaveName(const char* name);

// Whole files through a mapping; null when missing or refused. The block is
// the memory manager's, zero-filled and at least one byte; the caller frees it.
unsigned char* LoadSave_ReadFileBySaveName(const char* name, int32_t* outSize);
unsigned char* LoadSave_ReadFileByReadName(const char* name, int32_t* outSize);
bool LoadSave_FileExistsBySaveName(const char* name);
bool LoadSave_FileExistsByReadName(const char* name);
// Save-maps the name and replaces the file whole (temporary file and rename).
bool LoadSave_WriteWholeFile(const char* name, const void* data, int32_t size);
bool LoadSave_DeleteFile(const char* name);
bool LoadSave_RenameFile(const char* from, const char* to);
// The existing file a mapped path names (case ignored below the game folder
// and the save area when the exact name is missing), or "".
std::string LoadSave_FindExisting(const std::string& mappedPath);
// The existing file a name finds through the save (read) mapping, or "": the
// path to open, which may differ from the mapped name in letter case.
std::string LoadSave_FindBySaveName(const char* name);
std::string LoadSave_FindByReadName(const char* name);

// An in-memory file: read whole at open, written back whole at close.
struct LoadSaveFile {
    IBuffer* contents = nullptr;
    bool text = false;
    std::string name;  // set only when the file is written back
    bool writeBack = false;
};
// fopen-style mode: 'r'/'a' read, 'w'/'a'/'+' write, 'a' appends, 't' text.
// Null only for a read-only open of a missing file.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// Writes back (when opened for writing) and frees; false when the write failed.
bool LoadSave_fclose(LoadSaveFile* file);
int32_t LoadSave_ftell(LoadSaveFile* file);
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin);
bool LoadSave_feof(LoadSaveFile* file);
bool LoadSave_eoln(LoadSaveFile* file);
int32_t LoadSave_fgetc(LoadSaveFile* file);
void LoadSave_ReadReal(LoadSaveFile* file, double* out);
int32_t LoadSave_fread(void* data, int32_t size, int32_t count, LoadSaveFile* file);
int32_t LoadSave_fwrite(const void* data, int32_t size, int32_t count, LoadSaveFile* file);
// LF not after a CR is written as CR LF.
void LoadSave_fputs(LoadSaveFile* file, const char* text);
