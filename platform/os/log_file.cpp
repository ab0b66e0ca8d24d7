/*
 * Opens a log file in stages, checking the descriptor itself before changing anything, and writes
 * to it with bare system calls. The caller owns the descriptor until Platform_CloseLogFile.
 */
#include "platform/os/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int Platform_OpenLogFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
        // A FIFO without a reader fails the open: say what it is.
        return stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? kLogFileNotRegular : kLogFileCannotCreate;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kLogFileNotRegular;
    }
    // Emptied only once it is known to be a regular file.
    const int flags = fcntl(fd, F_GETFL);
    // ftruncate comes last, so the old contents survive if the flags cannot be restored.
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
        close(fd);
        return kLogFileCannotCreate;
    }
    return fd;
}

void Platform_WriteLogFile(int fd, const void* bytes, size_t size) {
    // A signal handler may interrupt code that is about to read errno, so its value is put back at
    // the end.
    const int savedErrno = errno;
    const auto* at = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, at + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write continues where it stopped: 60 of 100 bytes taken leaves 40. Stopping on 0
        // keeps the loop from spinning.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    errno = savedErrno;
}

void Platform_CloseLogFile(int fd) { close(fd); }
