/*
 * Stores typed values as raw bytes and turns them back into values, at a moving position or at a
 * given offset. Write and Read first align the position, then FormBytes and ValueOfBytes convert
 * between a value and its bytes. The buffer's kind decides what happens at the end: a growing
 * buffer moves to a larger block through Resize, a wrapping one carries on at its start, and
 * others refuse. SetSize replaces the block and pulls the position and used size back into range.
 * Buffer_Fast swaps the typed paths for plain byte access.
 */
#include "runner/library/buffer.h"

#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"

namespace {

// Gives the smallest power of two not below the request, capped at 1024: 5 becomes 8, zero or less
// becomes 1, 5000 becomes 1024. The bit masks in RoundUp and AlignAndWrap work just with powers of
// two.
int32_t AlignmentFor(int32_t requested) {
    int32_t a = 1;
    while (a < requested && a < 1024) a <<= 1;
    return a;
}

// Adds alignment - 1 and clears the low bits, so the pointer moves forward by at most alignment -
// 1 bytes. With 16, an address ending in 0x09 moves to 0x10 and one ending in 0x10 stays.
uint8_t* RoundUp(uint8_t* p, int32_t alignment) {
    const uintptr_t a = uintptr_t(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// The bytes a value is stored as: false for a refused type or a missing text.
// Texts point into the value's own string record.
bool FormBytes(int32_t type, RValue* value, uint8_t scratch[8], const uint8_t** bytes, int32_t* count) {
    *bytes = scratch;
    *count = Buffer_SizeOfType(type);
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8: {
            // Keeps the low eight bits, so an integer of 300 is stored as 44 and -1 as 255. Signed
            // and unsigned types share these bits; the sign matters again in ValueOfBytes.
            const uint8_t b = uint8_t(ZZGI32(value, 0));
            std::memcpy(scratch, &b, 1);
            return true;
        }
        case BUFFER_U16:
        case BUFFER_S16: {
            const uint16_t v = uint16_t(ZZGI32(value, 0));
            std::memcpy(scratch, &v, 2);
            return true;
        }
        case BUFFER_U32: {
            const uint32_t v = ZZGU32(value, 0);
            std::memcpy(scratch, &v, 4);
            return true;
        }
        case BUFFER_S32: {
            const int32_t v = ZZGI32(value, 0);
            std::memcpy(scratch, &v, 4);
            return true;
        }
        case BUFFER_F32: {
            const float v = ZZGF(value, 0);
            std::memcpy(scratch, &v, 4);
            return true;
        }
        case BUFFER_F64: {
            const double v = ZZGR(value, 0);
            std::memcpy(scratch, &v, 8);
            return true;
        }
        case BUFFER_BOOL:
            scratch[0] = ZZGB(value, 0) ? 1 : 0;
            return true;
        case BUFFER_U64: {
            const int64_t v = ZZGI64(value, 0);
            std::memcpy(scratch, &v, 8);
            return true;
        }
        // Numbers are refused here, not turned into text. The zero byte is counted for
        // BUFFER_STRING alone: "abc" takes 4 bytes that way and 3 as BUFFER_TEXT.
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            if (!value || RValue_Kind(value) != VALUE_STRING) return false;
            const char* text = RValue_GetStringText(value);
            if (!text) return false;
            *bytes = reinterpret_cast<const uint8_t*>(text);
            *count = int32_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
            return true;
        }
        default:
            return false;  // buffer_f16 and unknown codes
    }
}

// Converts stored bytes of a fixed-size type into a value; false for types that cannot be read.
bool ValueOfBytes(int32_t type, const uint8_t* b, RValue* out) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_BOOL:
            RValue_SetReal(out, b[0]);
            return true;
        case BUFFER_S8:
            RValue_SetReal(out, int8_t(b[0]));
            return true;
        case BUFFER_U16: {
            uint16_t v;
            std::memcpy(&v, b, 2);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_S16: {
            int16_t v;
            std::memcpy(&v, b, 2);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_U32: {
            uint32_t v;
            std::memcpy(&v, b, 4);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_S32: {
            int32_t v;
            std::memcpy(&v, b, 4);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_F32: {
            float v;
            std::memcpy(&v, b, 4);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_F64: {
            double v;
            std::memcpy(&v, b, 8);
            RValue_SetReal(out, v);
            return true;
        }
        case BUFFER_U64: {
            int64_t v;
            std::memcpy(&v, b, 8);
            // Stored as a 64-bit integer value because a double is exact for whole numbers just up
            // to 2^53. The value is reset before its kind and payload are set by hand.
            RValue_SetUndefined(out);
            out->kind = VALUE_INT64;
            out->v64 = v;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

int32_t Buffer_SizeOfType(int32_t type) {
    static const int32_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return type >= 0 && type <= 13 ? kSizes[type] : 0;
}

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) {
    if (size < 0) size = 0;
    m_alignment = AlignmentFor(alignment);
    m_kind = kind;
    // The extra alignment bytes pay for what RoundUp may skip: size 10 with alignment 16 takes 26
    // bytes, and after a skip of at most 15 at least 11 remain.
    m_rawSize = size + m_alignment;
    m_pRawData = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(m_rawSize), __FILE__, __LINE__, true));
    m_pData = RoundUp(m_pRawData, m_alignment);
    m_size = size;
    m_capacity = size;
    // A new buffer counts as fully used, so text reads may scan all of it from the start.
    m_usedSize = size;
    RValue_SetReal(&m_scratch, 0);
}

IBuffer::~IBuffer() {
    FreeBlock();
    RValue_Free(&m_scratch);
}

// Leaves a block the buffer does not own alone, and clears the raw pointer so that a second call
// does nothing. m_pData still points at the old bytes, so callers that keep the buffer must set it
// again.
void IBuffer::FreeBlock() {
    if (m_ownsBlock && m_pRawData) MemoryManager::Free(m_pRawData);
    m_pRawData = nullptr;
}

IBuffer* IBuffer::IBufferFromMemory(void* block, int32_t size, int32_t kind, int32_t alignment, bool owns) {
    IBuffer* b = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(0, alignment))
                                     : new Buffer_Standard(0, kind, alignment);
    // The size-0 block from the constructor has to go before the caller's block takes its place,
    // while m_ownsBlock is still true.
    b->FreeBlock();
    b->m_pRawData = b->m_pData = static_cast<uint8_t*>(block);
    b->m_size = b->m_usedSize = b->m_capacity = size < 0 ? 0 : size;
    // Counts the alignment although this block has no such slack, so that SetSize, which adds it
    // too, asks the budget for just the growth in capacity.
    b->m_rawSize = b->m_size + b->m_alignment;
    b->m_ownsBlock = owns;
    return b;
}

IBuffer* IBuffer::IBufferEmpty() {
    IBuffer* b = new Buffer_Standard(0, BUFFER_GROW, 1);
    b->FreeBlock();
    b->m_pData = nullptr;
    b->m_rawSize = 0;
    b->m_capacity = 0;
    return b;
}

void IBuffer::RaiseUsed(int64_t end) {
    // An end past the size is cut to it: a wrapping poke of 4 bytes at offset 6 of 8 reports 10
    // and marks 8 as used.
    if (end > m_usedSize) m_usedSize = int32_t(end < m_size ? end : m_size);
}

// The remainder takes the sign of the offset, so a negative one is lifted by the size: -3 in a
// buffer of 10 gives 7. Size 0 would divide by zero, so callers rule it out first.
int32_t IBuffer::WrapOffsetOf(int64_t offset) const {
    int64_t r = offset % m_size;
    return int32_t(r < 0 ? r + m_size : r);
}

// Aligns the distance travelled through the stream, not the offset in the block; m_wrapOffset
// holds the bytes of earlier turns modulo the alignment. With size 10, alignment 4 and position 9,
// the stream moves to 12, the position becomes 2 and the wrap offset 2, so position 2 still counts
// as aligned.
void IBuffer::AlignAndWrap() {
    int64_t position = m_position;
    if (m_alignment > 1) {
        const int64_t stream = position + m_wrapOffset + m_alignment - 1;
        position = (stream & ~int64_t(m_alignment - 1)) - m_wrapOffset;
    }
    if (m_kind == BUFFER_WRAP && m_size > 0 && position >= m_size) {
        // k turns back at once: each adds the size to the bytes skipped.
        const int64_t turns = position / m_size;
        position -= turns * m_size;
        m_wrapOffset = int32_t((m_wrapOffset + (turns % m_alignment) * (m_size % m_alignment)) % m_alignment);
    }
    m_position = position > INT32_MAX ? INT32_MAX : int32_t(position);
}

int32_t IBuffer::Write(int32_t type, RValue* value) {
    if (m_kind == BUFFER_WRAP && m_size == 0) return -2;
    AlignAndWrap();
    // The room is tested before the type, so a refused type at the end of a buffer that cannot
    // grow reports -2, not -1.
    if (m_position >= m_size && m_kind != BUFFER_GROW) return -2;
    if (type < 1 || type > 13) return -1;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int32_t count;
    if (!FormBytes(type, value, scratch, &bytes, &count)) return -1;
    // Added in 64 bits, since a position near INT32_MAX plus the count would overflow an int32_t.
    const int64_t end = int64_t(m_position) + count;
    if (end > m_size) {
        if (m_kind == BUFFER_GROW) {
            if (!GrowOffsetAllowed(m_position)) return -2;
            // Doubling starts from 1 for an empty buffer because doubling 0 would never reach the
            // end. A size of 8 with 8 bytes written at position 6 needs 14 and becomes 16.
            int64_t newSize = m_size > 0 ? m_size : 1;
            while (newSize < end) newSize *= 2;
            // The text may live in a string record, never in this block, so growing cannot move it.
            if (newSize > kMaxBufferSize || !Resize(int32_t(newSize))) return -2;
        } else if (m_kind != BUFFER_WRAP) {
            return -2;
        }
    }
    if (m_kind == BUFFER_WRAP) {
        // Goes byte by byte because a value may straddle the end: 4 bytes at position 8 of 10 land
        // at 8, 9, 0 and 1. The position may be left equal to the size; the next call turns it
        // back.
        for (int32_t i = 0; i < count; ++i) {
            if (m_position >= m_size) {
                m_position = 0;
                m_wrapOffset = (m_wrapOffset + m_size) % m_alignment;
            }
            m_pData[m_position++] = bytes[i];
            RaiseUsed(m_position);
        }
    } else {
        std::memcpy(m_pData + m_position, bytes, size_t(count));
        m_position += count;
        RaiseUsed(m_position);
    }
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    RValue_SetReal(out, 0);
    if (m_kind == BUFFER_WRAP && m_size == 0) {
        RValue_SetReal(out, -3);
        return -1;
    }
    AlignAndWrap();
    if (m_position >= m_size) {
        RValue_SetReal(out, -3);
        return -1;
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        // Text ends at the first zero byte or, failing that, at the used size. It does not
        // continue at the start of a wrapping buffer.
        const int32_t limit = m_usedSize > m_position ? m_usedSize - m_position : 0;
        const uint8_t* start = m_pData + m_position;
        const void* zero = limit > 0 ? std::memchr(start, 0, size_t(limit)) : nullptr;
        const int32_t length = zero ? int32_t(static_cast<const uint8_t*>(zero) - start) : limit;
        char* text = static_cast<char*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, true));
        std::memcpy(text, start, size_t(length));
        RValue_SetString(out, text);
        MemoryManager::Free(text);
        // Steps over the zero byte as well: "ab" read at 0 leaves the position at 3. Without a
        // zero byte the position ends one past the used size.
        m_position += length + 1;
        return 0;
    }
    const int32_t count = Buffer_SizeOfType(type);
    if (count == 0) return -1;
    if (int64_t(m_position) + count > m_size && m_kind != BUFFER_WRAP) {
        RValue_SetReal(out, -3);
        return -1;
    }
    uint8_t bytes[8];
    for (int32_t i = 0; i < count; ++i) {
        if (m_position >= m_size) {
            m_position = 0;
            m_wrapOffset = (m_wrapOffset + m_size) % m_alignment;
        }
        bytes[i] = m_pData[m_position++];
    }
    // The bytes are consumed before the conversion, so a type with a size that ValueOfBytes
    // refuses still moves the position and leaves real 0 in out.
    return ValueOfBytes(type, bytes, out) ? 0 : -1;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            // Not limited to the size: a growing buffer may be placed past its end and extended by
            // the next write.
            m_position = offset > 0 ? offset : 0;
            m_wrapOffset = 0;
            break;
        case 1: {
            int64_t p = int64_t(m_position) + offset;
            if (m_kind == BUFFER_WRAP && m_size > 0) {
                // Whole turns needed to bring p into the buffer, rounded up below zero: with size
                // 10, -3 takes one turn to 7, -10 one turn to 0, and 25 takes -2 turns to 5.
                const int64_t turns = p < 0 ? (-p + m_size - 1) / m_size : -(p / m_size);
                // Each turn back adds the size; each turn forward takes it away.
                const int64_t step = turns > 0 ? m_alignment - (m_size % m_alignment) : m_size;
                const int64_t n = turns > 0 ? turns : -turns;
                // Going backwards, the size is subtracted by adding its complement, which keeps
                // the result from going negative. With size 9 and alignment 4 the step is 3, which
                // equals -9 modulo 4.
                m_wrapOffset = int32_t((m_wrapOffset + (n % m_alignment) * (step % m_alignment)) % m_alignment);
                p += turns * int64_t(m_size);
            } else if (p < 0) {
                p = 0;
            }
            m_position = p > INT32_MAX ? INT32_MAX : int32_t(p);
            break;
        }
        case 2: {
            // Counts back from the end: 3 in a buffer of 10 gives position 7. Negative offsets
            // land on the end itself, and ones beyond the size on the start.
            const int32_t o = offset < 0 ? 0 : (offset > m_size ? m_size : offset);
            m_position = m_size - o;
            m_wrapOffset = 0;
            break;
        }
        default:
            break;
    }
    return m_position;
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    RValue_SetReal(out, 0);
    const int32_t count = Buffer_SizeOfType(type);
    if (offset < 0 || count == 0 || type == BUFFER_F16 || m_size == 0) return;
    uint8_t bytes[8];
    if (m_kind == BUFFER_WRAP) {
        int32_t p = WrapOffsetOf(offset);
        for (int32_t i = 0; i < count; ++i, p = (p + 1) % m_size) bytes[i] = m_pData[p];
    } else {
        // Written as a subtraction because offset + count could overflow. When the buffer is
        // smaller than the value, the right side is negative and every offset left here is
        // refused.
        if (offset > m_size - count) return;
        std::memcpy(bytes, m_pData + offset, size_t(count));
    }
    ValueOfBytes(type, bytes, out);
}

// Leaves the position alone, applies no alignment and does not grow the buffer; a value that does
// not fit is dropped whole unless the buffer wraps. Texts can be poked, while Peek turns them away
// for having no fixed size.
void IBuffer::Poke(int32_t offset, int32_t type, RValue* value) {
    if (offset < 0 || m_size == 0) return;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int32_t count;
    if (!FormBytes(type, value, scratch, &bytes, &count)) return;
    if (m_kind == BUFFER_WRAP) {
        int32_t p = WrapOffsetOf(offset);
        for (int32_t i = 0; i < count; ++i, p = (p + 1) % m_size) m_pData[p] = bytes[i];
        RaiseUsed(int64_t(WrapOffsetOf(offset)) + count);
    } else {
        if (offset > m_size - count) return;
        std::memcpy(m_pData + offset, bytes, size_t(count));
        RaiseUsed(int64_t(offset) + count);
    }
}

bool IBuffer::Resize(int32_t newSize) { return SetSize(newSize, newSize); }

bool IBuffer::GrowTo(int64_t end) {
    if (end <= m_size) return true;
    if (end > kMaxBufferSize) return false;
    // Half as much again each time, as far as the size limit allows.
    const int64_t roomy = int64_t(m_capacity) + m_capacity / 2;
    // With a capacity of 100, an end of 101 gets a block for 150, while an end of 400 gets exactly
    // 400. The size itself becomes just the end asked for.
    return SetSize(int32_t(end), int32_t(roomy > end ? (roomy < kMaxBufferSize ? roomy : kMaxBufferSize) : end));
}

bool IBuffer::SetSize(int32_t newSize, int32_t capacity) {
    if (newSize < 0 || newSize > kMaxBufferSize) return false;
    // Growth within the spare capacity keeps the block. Shrinking takes a new one, so the bytes
    // cut off do not linger past the size, where later growth in place expects zeros.
    if (newSize > m_size && newSize <= m_capacity && m_pData) {
        // The bytes past the size are zero already.
        m_size = newSize;
    } else {
        // Cannot overflow: the capacity is at most kMaxBufferSize, which leaves 1024 for the
        // alignment. The budget is asked before anything changes, so a refusal leaves the buffer
        // as it was.
        const int32_t raw = capacity + m_alignment;
        // What the buffer grows by, asked of the memory budget (a watch's).
        if (raw > m_rawSize && !MemoryBudget::Allow(uint64_t(raw - m_rawSize))) return false;
        uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(raw), __FILE__, __LINE__, true));
        uint8_t* data = RoundUp(block, m_alignment);
        const int32_t keep = m_size < newSize ? m_size : newSize;
        // An empty buffer may have no data pointer, so nothing is copied then. The copy must come
        // before FreeBlock, which may release the source.
        if (keep > 0) std::memcpy(data, m_pData, size_t(keep));
        FreeBlock();
        m_pRawData = block;
        m_pData = data;
        // Set after FreeBlock, which still needs the old flag to decide whether the previous block
        // is freed.
        m_ownsBlock = true;
        m_size = newSize;
        m_capacity = capacity;
        m_rawSize = raw;
    }
    // A position at or past the new size returns to the start, not to the new end. The used size
    // is then kept between the position and the size.
    if (m_position >= newSize) {
        m_position = 0;
        m_wrapOffset = 0;
    }
    m_usedSize = m_usedSize > m_position ? m_usedSize : m_position;
    if (m_usedSize > newSize) m_usedSize = newSize;
    return true;
}

int32_t IBuffer::WriteString(const char* text) {
    if (text) {
        RValue_SetString(&m_scratch, text);
    } else {
        // A null text becomes an undefined value, which FormBytes refuses, so Write can report a
        // failure without a special case here.
        RValue_SetUndefined(&m_scratch);
    }
    const int32_t result = Write(BUFFER_STRING, &m_scratch);
    RValue_SetUndefined(&m_scratch);
    return result;
}

char* IBuffer::ReadString() {
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &m_scratch) == 0 && RValue_Kind(&m_scratch) == VALUE_STRING) {
        if (const char* text = RValue_GetStringText(&m_scratch)) {
            const size_t n = std::strlen(text) + 1;
            copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
            std::memcpy(copy, text, n);
        }
    }
    // Reset after the copy is made, because the text read from m_scratch belongs to its string
    // record.
    RValue_SetUndefined(&m_scratch);
    return copy;
}

// Bytes go in with no alignment, wrapping or growth; -4 marks another type and -2 a position
// outside the buffer.
int32_t Buffer_Fast::Write(int32_t type, RValue* value) {
    if (type != BUFFER_U8) return -4;
    if (m_position >= m_size || m_position < 0) return -2;
    m_pData[m_position++] = uint8_t(ZZGI32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    RValue_SetReal(out, 0);
    if (type != BUFFER_U8) return -4;
    // The end is reported as -2 with out left at real 0, unlike IBuffer::Read, which returns -1
    // and puts -3 in out.
    if (m_position >= m_size || m_position < 0) return -2;
    RValue_SetReal(out, m_pData[m_position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    RValue_SetReal(out, 0);
    // A wrong type or offset gives real 0, which the caller cannot tell from a stored zero byte.
    if (type == BUFFER_U8 && offset >= 0 && offset < m_size) RValue_SetReal(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value) {
    if (type == BUFFER_U8 && offset >= 0 && offset < m_size) m_pData[offset] = uint8_t(ZZGI32(value, 0));
}
