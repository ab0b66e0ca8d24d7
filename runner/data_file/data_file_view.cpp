/*
 * Walks a file held in memory as a run of tagged chunks, then lets a cursor read words, counts,
 * offsets and strings out of one chunk with a range test before each read. The walk must come
 * first, since it fills the chunk list that lookups and cursors draw on. Cursors keep only a
 * position of their own: their failures go into the view they share, so one bad read stops the
 * other cursors on that view too. Callers can therefore read a run of fields and test ok() at the
 * end.
 */
#include "runner/data_file/data_file_view.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string DataFileError::Message() const {
    return "The game data file is damaged: chunk " + chunk + ": " + what;
}

// Returns false in both cases, so a check can return the call directly. Later failures are dropped
// because they are often only consequences of the first.
bool DataFileView::Fail(const std::string& chunk, const char* format, ...) {
    if (m_error.failed) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_error.failed = true;
    m_error.chunk = chunk;
    m_error.what = text;
    return false;
}

bool DataFileView::Walk(bool anyTag) {
    m_chunks.clear();
    if (m_size < 8) return Fail("FORM", "the file is %zu bytes long, too short for a FORM header", m_size);
    if (!anyTag && (std::memcmp(m_data, "FORM", 4) != 0 && std::memcmp(m_data, "MROF", 4) != 0)) {
        return Fail("FORM", "the file does not start with the FORM tag");
    }
    // Offsets are kept as 32-bit words; this limit lets every position in the file, and the small
    // additions made to it, fit in one.
    if (m_size > 0xFFFFFFF0u) return Fail("FORM", "the file is larger than 4 GB");
    // The length word leaves out the 8 bytes of tag and length: a file of 100 bytes must hold 92
    // here. On a mismatch the walk succeeds with an empty chunk list.
    m_lengthMatches = U32At(4) == m_size - 8;
    if (!m_lengthMatches) return true;
    uint64_t at = 8;
    while (at < m_size) {
        DataChunk c;
        if (!InFile(at, 8)) return Fail("FORM", "a chunk header at %llu runs past the end of the file", (unsigned long long)at);
        std::memcpy(c.tag, m_data + at, 4);
        for (int i = 0; i < 4; ++i) {
            // The tag ends up in error texts and console output, so unprintable bytes must not
            // reach them.
            if (c.tag[i] < 0x20 || c.tag[i] > 0x7E) c.tag[i] = '?';
        }
        c.size = U32At(static_cast<uint32_t>(at + 4));
        c.start = static_cast<uint32_t>(at + 8);
        if (!InFile(c.start, c.size)) {
            return Fail(c.tag, "its size %u runs past the end of the file (%llu bytes left)", c.size,
                        (unsigned long long)(m_size - c.start));
        }
        m_chunks.push_back(c);
        // The 8 header bytes move the walk on even when a chunk is empty, so the loop ends.
        at = uint64_t(c.start) + c.size;
    }
    return true;
}

const DataChunk* DataFileView::Find(const char* tag) const {
    for (const DataChunk& c : m_chunks) {
        if (std::memcmp(c.tag, tag, 4) == 0) return &c;
    }
    return nullptr;
}

// The offset names the text, not its length word. With offset 100 and length 5, the word lies at
// 96, the text at 100 to 104 and the NUL must be at 105.
bool DataFileView::IsString(uint32_t offset) const {
    if (offset < 4 || !InFile(offset, 0)) return false;
    const uint32_t length = U32At(offset - 4);
    return InFile(uint64_t(offset), uint64_t(length) + 1) && m_data[uint64_t(offset) + length] == 0;
}

bool Cursor::Fail(const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return m_view.Fail(m_chunk.tag, "%s", text);
}

uint32_t Cursor::U32(const char* what) {
    if (!ok()) return 0;
    if (m_pos < m_chunk.start || uint64_t(m_pos) + 4 > m_chunk.end()) {
        Fail("%s at offset %u lies outside the chunk (%u..%u)", what, m_pos, m_chunk.start, m_chunk.end());
        return 0;
    }
    const uint32_t v = m_view.U32At(m_pos);
    m_pos += 4;
    return v;
}

void Cursor::Skip(uint32_t bytes, const char* what) {
    if (!ok()) return;
    if (m_pos < m_chunk.start || uint64_t(m_pos) + bytes > m_chunk.end()) {
        Fail("%s at offset %u (%u bytes) runs past the end of the chunk", what, m_pos, bytes);
        return;
    }
    m_pos += bytes;
}

uint32_t Cursor::Count(const char* what, uint32_t itemSize) {
    const uint32_t n = U32(what);
    if (!ok()) return 0;
    // Multiplied in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and pass.
    if (uint64_t(n) * itemSize > uint64_t(m_chunk.end()) - m_pos) {
        Fail("%s %u is too large for the chunk (%u bytes left)", what, n, m_chunk.end() - m_pos);
        return 0;
    }
    return n;
}

uint32_t Cursor::Record(const char* what, uint32_t minSize, bool none) { return RecordIn(&m_chunk, what, minSize, none); }

void Cursor::Records(uint32_t n, const char* what, uint32_t minSize) {
    if (!ok()) return;
    if (uint64_t(m_pos) + 4ull * n > m_chunk.end() || m_pos < m_chunk.start) {
        for (uint32_t i = 0; i < n && ok(); ++i) Record(what, minSize, false);  // names the first bad one
        return;
    }
    // The common case in one tight pass; a bad offset is then read again to name it.
    const uint64_t lo = m_chunk.start, hi = uint64_t(m_chunk.end()) - minSize;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t off = m_view.U32At(m_pos);
        // If minSize exceeds the chunk's end, hi has wrapped to a huge value, and only the last
        // test catches it.
        if (off < lo || off > hi || uint64_t(m_chunk.end()) < minSize) {
            // m_pos still stands on the bad word, so Record reads the same one and reports it.
            Record(what, minSize, false);
            return;
        }
        m_pos += 4;
    }
}

uint32_t Cursor::RecordIn(const DataChunk* chunk, const char* what, uint32_t minSize, bool none) {
    const uint32_t off = U32(what);
    if (!ok()) return 0;
    if (off == 0 && none) return 0;
    const uint64_t lo = chunk ? chunk->start : 0;
    const uint64_t hi = chunk ? chunk->end() : m_view.size();
    if (off < lo || uint64_t(off) + minSize > hi) {
        Fail("%s offset %u does not name a record of %u bytes inside %s%s", what, off, minSize,
             chunk ? "chunk " : "the file", chunk ? chunk->tag : "");
        return 0;
    }
    return off;
}

uint32_t Cursor::PageEntryIn(const DataChunk* pages, const char* what) {
    const uint32_t off = RecordIn(pages, what, 22);
    // A 0 from RecordIn, whether an allowed empty reference or a failure, is even and passes
    // through as 0.
    if (off & 1u) {
        Fail("%s offset %u is odd: page entries lie on even offsets", what, off);
        return 0;
    }
    return off;
}

uint32_t Cursor::Str(const char* what, bool none) {
    const uint32_t off = U32(what);
    if (!ok()) return 0;
    if (off == 0 && none) return 0;
    if (!m_view.IsString(off)) {
        Fail("%s offset %u does not name a string of the file", what, off);
        return 0;
    }
    return off;
}
