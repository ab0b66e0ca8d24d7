#include "platform/os/mapped_file.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool MappedFile::MapPrivate(const std::string& path) {
    Close();
    // Non-blocking, so a FIFO is refused below instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        close(fd);
        return CopyPrivate(nullptr, 0);
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    m_data = static_cast<uint8_t*>(p);
    m_size = size;
    m_mapped = size;
    return true;
}

bool MappedFile::CopyPrivate(const uint8_t* data, size_t size) {
    Close();
    const size_t length = size ? size : 1;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    if (size) std::memcpy(p, data, size);
    m_data = static_cast<uint8_t*>(p);
    m_size = size;
    m_mapped = length;
    return true;
}

void MappedFile::Close() {
    if (m_data) munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
