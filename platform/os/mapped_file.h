// A file mapped copy-on-write: the process may change the bytes in place and
// the changes never reach the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file privately (read and write); false when it cannot be opened or mapped.
    bool MapPrivate(const std::string& path);
    // A private writable copy of bytes held elsewhere.
    bool CopyPrivate(const uint8_t* data, size_t size);
    // Works in place on a file embedded in the program's writable image
    // (page-aligned, padded to whole pages). The first use takes the bytes as
    // they are; a later use in the same process first maps the pristine pages
    // back from the executable, so earlier in-place changes are undone. False
    // when that fails.
    bool UseEmbedded(uint8_t* data, size_t size);
    void Close();
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;  // length passed to mmap (at least one page for an empty file); 0 when borrowed
};
