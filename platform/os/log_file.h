// A file written in order for the whole run by a log that must also write
// from a signal handler or the out-of-memory exit.
#pragma once

#include <cstddef>

constexpr int kLogFileCannotCreate = -1;
constexpr int kLogFileNotRegular = -2;

// Opens path for writing without waiting (a FIFO without a reader would wait)
// and takes it only when it is a regular file, which is then emptied: its
// descriptor, or kLogFileNotRegular / kLogFileCannotCreate.
int Platform_OpenLogFile(const char* path);
// Writes all size bytes with async-signal-safe calls, keeping errno; a failed
// write drops the rest.
void Platform_WriteLogFile(int fd, const void* bytes, size_t size);
void Platform_CloseLogFile(int fd);
