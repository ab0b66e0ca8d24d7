/*
 * Gives an object a writable block of bytes by one of three routes: a private file mapping, an
 * anonymous copy, or an image borrowed in place. Each route first calls Close, so a failed call
 * leaves the object empty. Close unmaps only when m_mapped is nonzero, and the borrowed route
 * leaves it at 0. The process-wide g_usedImages list decides whether a borrowed image must have
 * its pages restored first.
 */
#include "platform/os/mapped_file.h"

#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <vector>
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
        // mmap refuses a zero length, so an empty file gets an anonymous page instead: data() is
        // then non-null while size() is 0.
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

namespace {

struct Segment {
    uintptr_t at = 0;
    bool found = false;
    uint64_t fileOffset = 0;
};

// The executable's file offset of a loaded address of the main program.
int FindSegment(dl_phdr_info* info, size_t, void* arg) {
    Segment* s = static_cast<Segment*>(arg);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        // Bounded by p_filesz, not by the size in memory: the zero-filled tail of a segment has no
        // bytes in the file to map back.
        if (ph.p_type != PT_LOAD || s->at < start || s->at >= start + ph.p_filesz) continue;
        s->fileOffset = ph.p_offset + (s->at - start);
        s->found = true;
    }
    return 1;  // the first entry is the main program
}

bool RemapFromExecutable(uint8_t* data, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Segment s;
    s.at = reinterpret_cast<uintptr_t>(data);
    if (s.at % page != 0) return false;
    dl_iterate_phdr(FindSegment, &s);
    if (!s.found || s.fileOffset % page != 0) return false;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // MAP_FIXED replaces whole pages, so the length is rounded up: with 4096-byte pages, 5000
    // bytes become 8192, and whatever shares the last page is reset too.
    const size_t length = (size + page - 1) / page * page;
    void* p = mmap(data, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(s.fileOffset));
    close(fd);
    return p == data;
}

std::vector<const uint8_t*> g_usedImages;

}  // namespace

bool MappedFile::UseEmbedded(uint8_t* data, size_t size) {
    Close();
    bool usedBefore = false;
    for (const uint8_t* used : g_usedImages) usedBefore = usedBefore || used == data;
    // Images are told apart by their start address alone; a failed remap leaves this object empty.
    if (usedBefore && !RemapFromExecutable(data, size)) return false;
    if (!usedBefore) g_usedImages.push_back(data);
    m_data = data;
    m_size = size;
    return true;
}

void MappedFile::Close() {
    if (m_data && m_mapped) munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
