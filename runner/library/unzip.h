// Extracting zip archives into the save area (libzip), and zip_unzip.
#pragma once

#include <cstdint>

// Entries larger than this are not extracted (checked against the archive's
// own record first, then while the entry is read).
constexpr int64_t kUnzipEntryCap = int64_t(512) << 20;

// Extracts every entry of the archive at the path (taken as it is) into the
// folder (a save-mapped path), in archive order, reading each by its index.
// An entry whose name is absolute, has a drive or climbs with "..", or whose
// target would leave the save area, is refused, as is one above the cap;
// entries of size 0 (folders, empty files) write nothing. The first `slots`
// entries' "folder/name" texts go into names, slots `width` bytes apart.
// Returns the number of entries in the archive, refused ones included; 0
// when it cannot be opened.
int32_t Command_Unzip(const char* archive, const char* folder, int32_t slots, int32_t width, char* names);

void Zip_RegisterFunctions();
