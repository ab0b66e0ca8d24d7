/*
 * Implements a growable byte stream with a position, used for binary values, hex text and file
 * contents. Writes go through Reserve, which enlarges the block or gives a shared view its own
 * copy, and reads are limited by Remaining. Numbers are stored with the lowest byte first on any
 * host. A stream either owns its block or views part of another stream's, as m_notOwner records,
 * so a view must not outlive the source's block or its reallocation.
 */
#include "runner/library/stream.h"

#include <algorithm>
#include <cstring>

#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/library/load_save.h"

// A size of 0 or less allocates nothing; the first write then creates the block through Reserve.
CStream::CStream(int64_t initialSize) {
    if (initialSize > 0) {
        m_data = static_cast<uint8_t*>(QB_ALLOC(static_cast<size_t>(initialSize), true));
        m_size = initialSize;
    }
}

CStream::~CStream() { Free(); }

// Leaves a viewed block to its owner and ends the view. The position is not reset, so callers that
// reuse the stream must set it where it matters.
void CStream::Free() {
    if (!m_notOwner) QB_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
    m_notOwner = false;
}

// The result is not limited to the data: a negative position is kept, and Remaining then reports 0
// and Reserve refuses to write. With size 10, origin 2 and offset -4 give 6.
int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: m_position = offset; break;
        case 1: m_position += offset; break;
        case 2: m_position = m_size + offset; break;
        default: break;
    }
    return m_position;
}

int64_t CStream::Remaining() const {
    return m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
}

// Makes room for count bytes at the position: the block grows to
// max(2 * size, position + count), new bytes zero. A shared view gets a
// block of its own first, so the other stream's block is never touched.
bool CStream::Reserve(int64_t count) {
    // Keeps the end of a write within INT32_MAX. Subtracting on the right avoids the overflow that
    // position + count could cause.
    if (m_position < 0 || count > INT32_MAX - m_position) return false;
    if (count <= m_size - m_position) return true;
    // With size 8, position 6 and count 4, the need is 10 and the block grows to 16. Doubling
    // keeps many small writes from reallocating each time, and the second term covers large writes
    // and an empty stream.
    const int64_t size = std::max(2 * m_size, m_position + count);
    // What the block grows by, asked of the memory budget (a watch's).
    if (!MemoryBudget::Allow(uint64_t(size - (m_notOwner ? 0 : m_size)))) return false;
    // A view may start in the middle of the source's block, so its pointer must not reach the
    // reallocation below; the bytes are copied instead.
    if (m_notOwner) {
        auto* block = static_cast<uint8_t*>(QB_ALLOC(static_cast<size_t>(size), true));
        if (m_size > 0) std::memcpy(block, m_data, static_cast<size_t>(m_size));
        m_data = block;
        m_notOwner = false;
    } else {
        MemoryManager::ReallocPtr(m_data, static_cast<size_t>(size), __FILE__, __LINE__);
    }
    // The size is cleared along with the lost block, so later reads see an empty stream rather
    // than follow a null pointer.
    if (!m_data) {
        m_size = 0;
        return false;
    }
    m_size = size;
    return true;
}

// Reads as much as is left, so the return value can be smaller than count. The fixed-size readers
// below differ: they return 0 and stay in place when their value is incomplete.
int64_t CStream::ReadBuffer(void* target, int64_t count) {
    const int64_t n = std::min(count, Remaining());
    if (!target || n < 1) return 0;
    std::memcpy(target, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

// Writes everything or nothing; a refused Reserve gives 0 and leaves the position alone.
int64_t CStream::WriteBuffer(const void* source, int64_t count) {
    if (count <= 0 || !source || !Reserve(count)) return 0;
    std::memcpy(m_data + m_position, source, static_cast<size_t>(count));
    m_position += count;
    return count;
}

namespace {

// For types of 4 or 8 bytes only. Shifting the bytes together makes the result independent of the
// host's byte order and needs no alignment: 01 02 00 00 reads as 513. memcpy then moves the bits
// into T, doubles included, without a value conversion.
template <typename T>
T LoadLittle(const uint8_t* p) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    T value;
    if constexpr (sizeof(T) == 4) {
        const uint32_t b32 = static_cast<uint32_t>(bits);
        std::memcpy(&value, &b32, 4);
    } else {
        std::memcpy(&value, &bits, 8);
    }
    return value;
}

// The inverse of LoadLittle, with the same limit to 4 and 8 bytes. The caller must have reserved
// the space.
template <typename T>
void StoreLittle(uint8_t* p, T value) {
    uint64_t bits = 0;
    if constexpr (sizeof(T) == 4) {
        uint32_t b32;
        std::memcpy(&b32, &value, 4);
        bits = b32;
    } else {
        std::memcpy(&bits, &value, 8);
    }
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

void CStream::WriteInteger(int32_t value) {
    if (!Reserve(4)) return;
    StoreLittle(m_data + m_position, value);
    m_position += 4;
}

void CStream::WriteInteger64(int64_t value) {
    if (!Reserve(8)) return;
    StoreLittle(m_data + m_position, value);
    m_position += 8;
}

void CStream::WriteReal(double value) {
    if (!Reserve(8)) return;
    StoreLittle(m_data + m_position, value);
    m_position += 8;
}

// Stores a 4-byte length and then the characters without a terminator, so "abc" takes 7 bytes.
// Null and empty text are both written as length 0, and ReadString returns null for either.
void CStream::WriteString(const char* text) {
    const int32_t n = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    WriteInteger(n);
    if (n > 0) WriteBuffer(text, n);
}

int32_t CStream::ReadInteger() {
    if (Remaining() < 4) return 0;
    const int32_t v = LoadLittle<int32_t>(m_data + m_position);
    m_position += 4;
    return v;
}

int64_t CStream::ReadInteger64() {
    if (Remaining() < 8) return 0;
    const int64_t v = LoadLittle<int64_t>(m_data + m_position);
    m_position += 8;
    return v;
}

double CStream::ReadReal() {
    if (Remaining() < 8) return 0.0;
    const double v = LoadLittle<double>(m_data + m_position);
    m_position += 8;
    return v;
}

char* CStream::ReadString() {
    const int32_t n = ReadInteger();
    // The length comes from the data, so it is checked against what is left before allocating. On
    // this path the position has already passed the length.
    if (n <= 0 || n > Remaining()) return nullptr;
    // One byte more than the text: no terminator is written here, so that byte must come cleared
    // from the allocation.
    auto* text = static_cast<char*>(QB_ALLOC(static_cast<size_t>(n) + 1, true));
    ReadBuffer(text, n);
    return text;
}

// Converts the bytes before the position, not those after it, as right after writing. Two bytes 3F
// 0A become "3F0A" in a block of 5. A position of 0 gives null.
char* CStream::ConvertToString() const {
    if (m_position <= 0) return nullptr;
    static const char kDigits[] = "0123456789ABCDEF";
    const int64_t n = std::min(m_position, m_size);
    auto* text = static_cast<char*>(QB_ALLOC(static_cast<size_t>(2 * n + 1), false));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    text[2 * n] = '\0';
    return text;
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Low four bits, plus 9 for letters: 0-9, A-F and a-f alike.
uint8_t HexValue(char c) { return static_cast<uint8_t>((c & 15) + ((c & 0x40) ? 9 : 0)); }

}  // namespace

void CStream::ConvertFromString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length == 0) return;
    // Pairs are counted where they are valid but decoded from the start of
    // the text, so a bad pair shortens the result from its end.
    int64_t n = 0;
    // The condition i + 1 < length ignores an odd last character: "4A4" has one pair and gives the
    // single byte 0x4A.
    for (size_t i = 0; i + 1 < length; i += 2) {
        if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++n;
    }
    // The view's pointer is dropped, not freed or resized, because the block belongs to the
    // source.
    if (m_notOwner) {
        m_data = nullptr;
        m_notOwner = false;
    }
    if (n > 0) MemoryManager::ReallocPtr(m_data, static_cast<size_t>(n), __FILE__, __LINE__);
    m_size = n;
    m_position = 0;
    for (int64_t k = 0; k < n; ++k) {
        m_data[k] = static_cast<uint8_t>(HexValue(text[2 * k]) * 16 + HexValue(text[2 * k + 1]));
    }
}

void CStream::CopyFrom(CStream* source, int64_t count, bool share) {
    if (!source) return;
    if (share) {
        // A view: only what the source holds from its position on.
        Free();
        count = std::max<int64_t>(0, std::min(count, source->Remaining()));
        m_notOwner = true;
        m_data = count > 0 ? source->m_data + source->m_position : nullptr;
        m_size = count;
        // The view starts with its position at the end, as after a copy, so a reader has to seek
        // back first.
        m_position = count;
        source->m_position += count;
        return;
    }
    m_notOwner = false;
    // Here a count of 0 means the whole source from its beginning, wherever its position is; the
    // source ends up positioned at its end. A negative count copies nothing.
    if (count == 0) {
        source->m_position = 0;
        WriteBuffer(source->m_data, source->m_size);
        source->m_position = source->m_size;
        return;
    }
    count = std::min(count, source->Remaining());
    if (count <= 0) return;
    WriteBuffer(source->m_data + source->m_position, count);
    source->m_position += count;
}

bool CStream::LoadFromFile(const char* name, int64_t skip) {
    Free();
    if (!name) return false;
    int32_t length = 0;
    // The save name is tried first, the reverse of the order in LoadSave_fopen, so a saved file
    // takes the place of one found by the read name.
    uint8_t* bytes = LoadSave_FileExistsBySaveName(name) ? LoadSave_ReadFileBySaveName(name, &length)
                                                         : LoadSave_ReadFileByReadName(name, &length);
    if (!bytes) return false;
    // Limits skip to the file's length: of 10 bytes, a skip of 4 keeps 6, and a skip of 20 keeps
    // none but still counts as loaded.
    const int64_t from = std::clamp<int64_t>(skip, 0, length);
    m_size = length - from;
    if (m_size > 0) {
        m_data = static_cast<uint8_t*>(QB_ALLOC(static_cast<size_t>(m_size), false));
        std::memcpy(m_data, bytes + from, static_cast<size_t>(m_size));
    }
    MemoryManager::Free(bytes);
    return true;
}

namespace {

// A byte permutation from a seed: neighbouring entries swapped at positions
// stepped through by amounts the seed gives.
void BuildScrambleTables(uint32_t seed, uint8_t forward[256], uint8_t inverse[256]) {
    for (int i = 0; i < 256; ++i) forward[i] = static_cast<uint8_t>(i);
    uint32_t state = seed ? seed : 0x9E3779B9u;
    uint32_t pos = 0;
    for (int round = 0; round < 10000; ++round) {
        state = state * 1664525u + 1013904223u;
        // The remainder by 255 keeps pos within 0 to 254, so pos + 1 stays inside the table. Swaps
        // only reorder the entries, so each byte value occurs once and the inverse below is
        // complete.
        pos = (pos + (state >> 24) + 1) % 255;
        std::swap(forward[pos], forward[pos + 1]);
    }
    for (int i = 0; i < 256; ++i) inverse[forward[i]] = static_cast<uint8_t>(i);
}

// Shared by all streams and rebuilt by each Unscramble call, so two calls must not run at the same
// time.
uint8_t g_scrambleForward[256];
uint8_t g_scrambleInverse[256];

}  // namespace

// Decodes a range in place with the inverse table and does not move the position. A count below 1
// means up to the end, and a start outside the data changes nothing.
void CStream::Unscramble(uint32_t seed, int64_t start, int64_t count) {
    BuildScrambleTables(seed, g_scrambleForward, g_scrambleInverse);
    if (start < 0 || start >= m_size) return;
    const int64_t end = count < 1 ? m_size : std::min(m_size, start + count);
    for (int64_t i = start; i < end; ++i) m_data[i] = g_scrambleInverse[m_data[i]];
}
