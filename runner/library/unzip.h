// Extracting zip archives into the save area (libzip), and zip_unzip.
#pragma once

#include <cstdint>

// What one extraction may do, whatever the archive claims: write at most
// totalBytes bytes and look at no more than entries entries. An entry that
// would pass the bytes left (by its record, or while it is read) is not
// written, and the extraction stops there.
struct UnzipSettings {
    int64_t totalBytes = int64_t(128) << 20;
    int32_t entries = 10000;
};
UnzipSettings& Unzip_Settings();

// Extracts the entries of the archive at the path (taken as it is) into the
// folder (a save-mapped path), in archive order, reading each by its index,
// within the settings' caps. An entry whose name is absolute, has a drive or
// climbs with "..", or whose target would leave the save area, is refused;
// entries of size 0 (folders, empty files) write nothing. The first `slots`
// entries' "folder/name" texts go into names, slots `width` bytes apart.
// Returns the number of entries in the archive (refused and unread entries
// included); 0 when it cannot be opened.
int32_t Command_Unzip(const char* archive, const char* folder, int32_t slots, int32_t width, char* names);

void Zip_RegisterFunctions();
