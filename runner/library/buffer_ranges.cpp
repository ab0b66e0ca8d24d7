// Buffer operations on whole ranges: the copy engine, fill, byte streams,
// files, base64 and digests.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/library/base64.h"
#include "runner/library/buffer.h"
#include "runner/library/digest.h"
#include "runner/library/load_save.h"
#include "runner/vm/work_poll.h"

namespace {

// The % operator keeps the sign of its left side, so a negative remainder is moved up by m: -3 in
// a block of 10 gives 7. m must be above zero, so callers rule out empty blocks first. v is 64-bit
// so that sums of offsets can be passed without overflow.
int32_t Mod(int64_t v, int32_t m) {
    const int64_t r = v % m;
    return int32_t(r < 0 ? r + m : r);
}

// The used size only rises here and stops at the block size: with size 8 and 5 used, an end of 12
// gives 8 and an end of 3 changes nothing. A null buffer is accepted because plain memory copies
// have no used size to track.
void RaiseUsed(IBuffer* b, int64_t end) {
    if (b && end > b->m_usedSize) b->m_usedSize = int32_t(end < b->m_size ? end : b->m_size);
}

// Step 2 of the copy engine: brings the source range into the source block.
void NormaliseSource(int32_t sourceSize, int32_t* sourceOffset, int32_t* count, bool* sourceWraps) {
    // Done before the range tests, which need a real count. The source size must be at least 1;
    // both callers check that.
    if (*count < 0) *count = sourceSize;
    if (*sourceWraps) {
        *sourceOffset = Mod(*sourceOffset, sourceSize);
        // A range that doesn't cross the end needs no wrapping, and clearing the flag lets
        // CopyBlocks use a single move. In a block of 10, offset 8 with count 2 clears it, while
        // count 5 keeps it.
        if (int64_t(*sourceOffset) + *count <= sourceSize) *sourceWraps = false;
    } else {
        if (*sourceOffset < 0) *sourceOffset = 0;
        // An offset past the end is pulled back to the last byte instead of being refused: offset
        // 12 in a block of 10 becomes 9, and the count is then cut to 1.
        if (*sourceOffset > sourceSize - 1) *sourceOffset = sourceSize - 1;
        if (*count > sourceSize - *sourceOffset) *count = sourceSize - *sourceOffset;
    }
}

// Steps 3 (without growing) to 5 on plain blocks; used is raised when given.
int32_t CopyBlocks(uint8_t* dest, int32_t destSize, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                   int32_t count, int32_t destOffset, bool destWraps, bool sourceWraps, IBuffer* used) {
    if (destSize < 1 || !dest) return -1;
    if (destWraps) {
        destOffset = Mod(destOffset, destSize);
        if (int64_t(destOffset) + count <= destSize) destWraps = false;
    } else {
        if (destOffset < 0) destOffset = 0;
        // The destination is stricter than the source: an offset at or past the end copies
        // nothing. A negative one starts at 0 with the count unshortened.
        if (destOffset >= destSize) return -1;
        if (count > destSize - destOffset) count = destSize - destOffset;
    }
    if (!destWraps && !sourceWraps) {
        // Uses memmove rather than memcpy because the two blocks may overlap when a caller passes
        // plain memory.
        if (count > 0) std::memmove(dest + destOffset, source + sourceOffset, size_t(count));
        RaiseUsed(used, int64_t(destOffset) + count);
        // The offset after the last byte may equal the block size here; the wrapping path below
        // brings it back to 0 instead.
        return destOffset + count;
    }
    int32_t remaining = count;
    // A chunk ends at whichever block ends first. With a destination of 8 at offset 6, a source of
    // 5 at offset 3, and 7 bytes to copy, the first chunk is 2 and both offsets return to 0; the
    // second is 5 and the result is 5. A count above the destination size goes round again, so
    // later bytes replace earlier ones.
    while (remaining > 0) {
        int32_t chunk = remaining;
        if (chunk > destSize - destOffset) chunk = destSize - destOffset;
        if (chunk > sourceSize - sourceOffset) chunk = sourceSize - sourceOffset;
        std::memmove(dest + destOffset, source + sourceOffset, size_t(chunk));
        // Must come before the offset is wrapped, or a chunk that reaches the end of the block
        // would count as ending at 0.
        RaiseUsed(used, int64_t(destOffset) + chunk);
        destOffset = (destOffset + chunk) % destSize;
        sourceOffset = (sourceOffset + chunk) % sourceSize;
        remaining -= chunk;
    }
    return destOffset;
}

// The range a digest covers, fed in pieces (wrapping in a wrap buffer);
// false when the work must stop before the end.
template <typename Feed>
bool ForEachPiece(const IBuffer* b, int32_t offset, int32_t count, Feed feed) {
    // Passes a stretch on in smaller pieces so that long work can be interrupted; false from here
    // ends the whole walk.
    const auto fed = [&](const uint8_t* p, int32_t n) {
        return VM_FeedInPieces(p, size_t(n), [&](const void* piece, size_t k) {
            feed(static_cast<const uint8_t*>(piece), int32_t(k));
        });
    };
    if (count < 0) count = b->m_size;
    if (b->m_kind == BUFFER_WRAP) {
        // Needs a size above zero, which MD5 and SHA1 ensure by returning early for an empty
        // buffer.
        offset = Mod(offset, b->m_size);
        // The count may exceed the buffer size, in which case bytes are fed repeatedly: 25 bytes
        // from offset 8 of a 10-byte buffer come as 2, 10, 10 and 3.
        while (count > 0) {
            const int32_t piece = count < b->m_size - offset ? count : b->m_size - offset;
            if (!fed(b->m_pData + offset, piece)) return false;
            count -= piece;
            offset = 0;
        }
        return true;
    }
    if (offset < 0) offset = 0;
    if (offset > b->m_size - 1) offset = b->m_size - 1;
    if (count > b->m_size - offset) count = b->m_size - offset;
    // An empty range counts as completed, so false has the single meaning that the work was
    // stopped.
    return count <= 0 || fed(b->m_pData + offset, count);
}

}  // namespace

// Runs the copy engine on two plain blocks, with no growing and no used size to raise. Returns the
// destination offset after the last byte, or -1 when there is no source or destination, or the
// destination offset lies past the end.
int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t destSize, const uint8_t* source, int32_t sourceSize,
                                  int32_t sourceOffset, int32_t count, int32_t destOffset, bool destWraps,
                                  bool sourceWraps) {
    if (!source || sourceSize < 1) return -1;
    NormaliseSource(sourceSize, &sourceOffset, &count, &sourceWraps);
    return CopyBlocks(dest, destSize, source, sourceSize, sourceOffset, count, destOffset, destWraps, sourceWraps,
                      nullptr);
}

int32_t IBuffer::CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                                    int32_t count, int32_t destOffset, bool grow, bool destWraps, bool sourceWraps) {
    if (!buffer || !source || sourceSize < 1) return -1;
    // Has to precede the growth below, which needs the true count: a count of -1 must already have
    // become the source size.
    NormaliseSource(sourceSize, &sourceOffset, &count, &sourceWraps);
    if (grow) {
        if (destOffset < 0) destOffset = 0;
        // Growing may move the buffer's block, so m_pData is read only in the call after this, and
        // source must not point into that block. If growth is refused, nothing has been copied.
        if (!buffer->GrowOffsetAllowed(destOffset) || !buffer->GrowTo(int64_t(destOffset) + count)) return -1;
        // The block is now long enough for the whole range, so there is nothing left to wrap.
        destWraps = false;
    }
    return CopyBlocks(buffer->m_pData, buffer->m_size, source, sourceSize, sourceOffset, count, destOffset, destWraps,
                      sourceWraps, buffer);
}

int32_t IBuffer::CopyFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                                int32_t destOffset) {
    if (!source) return 0;
    // The result of the copy is not passed on: 1 tells only that a source was given, not that
    // bytes were written.
    CopyMemoryToBuffer(this, static_cast<const uint8_t*>(source), sourceSize, sourceOffset, count, destOffset,
                       m_kind == BUFFER_GROW || m_size == 0, m_kind == BUFFER_WRAP, false);
    return 1;
}

void IBuffer::Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset) {
    if (!dest) return;
    // A copy onto itself reads the bytes before the destination may grow and move them.
    uint8_t* source = m_pData;
    uint8_t* held = nullptr;
    if (dest == this && m_size > 0) {
        // The whole block is held rather than the requested range, since offset and size are still
        // raw here and are only brought into range by the copy engine.
        held = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(m_size), __FILE__, __LINE__, false));
        std::memcpy(held, m_pData, size_t(m_size));
        source = held;
    }
    // Both ends may wrap, each according to its own buffer's kind. An empty source copies nothing,
    // because the engine refuses a source size below 1.
    CopyMemoryToBuffer(dest, source, m_size, srcOffset, size, destOffset,
                       dest->m_kind == BUFFER_GROW || dest->m_size == 0, dest->m_kind == BUFFER_WRAP,
                       m_kind == BUFFER_WRAP);
    if (held) MemoryManager::Free(held);
}

void IBuffer::GetRangeCopy(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t size) const {
    // An empty buffer still hands out a block, thanks to the extra byte allocated below, so
    // callers can free it without a test.
    if (m_size == 0) {
        size = 0;
        offset = 0;
    } else {
        // Offsets are pulled into range, not refused: offset 30 with size 5 in a 20-byte buffer
        // yields the last byte alone. A negative size asks for everything from the offset on. The
        // block belongs to the caller, who must release it with MemoryManager::Free.
        if (offset < 0) offset = 0;
        if (offset >= m_size) offset = m_size - 1;
        if (size < 0) size = m_size;
        if (size > m_size - offset) size = m_size - offset;
    }
    *outBlock = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + 1, __FILE__, __LINE__, true));
    if (size > 0) std::memcpy(*outBlock, m_pData + offset, size_t(size));
    *outSize = size;
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool fillGaps) {
    // Also keeps Mod from dividing by zero further down.
    if (m_size == 0) return;
    // The element's bytes, formed as Write forms them, through a scratch grow buffer.
    Buffer_Standard element(0, BUFFER_GROW, 1);
    if (element.Write(type, value) != 0) return;
    // The scratch buffer began empty at position 0, so its position is the number of bytes in one
    // element.
    int32_t length = element.m_position;
    if (length == 0) return;  // an empty text covers nothing
    if (size < 0) size = m_size;
    if (m_kind == BUFFER_WRAP) {
        offset = Mod(offset, m_size);
    } else {
        // A fill outside the block is ignored, whereas copies pull a source offset back into
        // range.
        if (offset < 0 || offset >= m_size) return;
        if (size > m_size - offset) size = m_size - offset;
    }
    // An element longer than the stride is cut to it, so neighbours don't overwrite each other and
    // the gap computed below can't be negative.
    if (stride > 0 && length > stride) length = stride;
    const bool wraps = m_kind == BUFFER_WRAP;
    // A fill that may stop part way (in a run with a deadline, a watch)
    // keeps the bytes it covers first and puts them back when it stops: the
    // buffer is filled whole or not at all.
    std::vector<uint8_t> kept;
    // A wrapping fill may touch any byte, so the whole block is kept; otherwise only the range
    // from offset on is.
    const int32_t keptFrom = wraps ? 0 : offset;
    const int32_t usedBefore = m_usedSize;
    if (VM_RunDeadline != 0) {
        const int32_t span = wraps ? m_size : size;
        // Asked for before anything is written, so a refusal leaves the buffer as it was.
        if (!MemoryBudget::Allow(uint64_t(span))) return;
        kept.assign(m_pData + keptFrom, m_pData + keptFrom + span);
    }
    VM_WorkPoll poll(kWorkPollBytes);
    // Writes n bytes at a running position, or zeros when bytes is null. In a wrap buffer the
    // position keeps counting up and is reduced for each byte, so an element can straddle the end.
    auto put = [&](int64_t at, const uint8_t* bytes, int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_pData[wraps ? Mod(at + i, m_size) : at + i] = bytes ? bytes[i] : 0;
        RaiseUsed(wraps ? Mod(at, m_size) + int64_t(n) : at + n);
    };
    int64_t cursor = offset, covered = 0, start = offset, polled = 0;
    // Without a stride, elements start only on multiples of the alignment. For alignment 4, offset
    // 6 and 2-byte elements, bytes 6 and 7 are a gap, an element goes to 8, bytes 10 and 11 are a
    // gap, and the next goes to 12.
    bool elementNext = stride > 0 || offset % m_alignment == 0;
    while (covered < size) {
        // The poll is told only of the bytes covered since the last round, which is why polled
        // trails covered.
        if (poll.Stop(covered - polled)) {
            std::copy(kept.begin(), kept.end(), m_pData + keptFrom);
            // The used size has to go back with the bytes, since put may have raised it already.
            m_usedSize = usedBefore;
            return;
        }
        polled = covered;
        if (elementNext) {
            // An element is never written in part at the end of the range; the rest becomes zeros,
            // or keeps its bytes when gaps are not filled.
            if (length > size - covered) {
                if (fillGaps) put(cursor, nullptr, int32_t(size - covered));
                return;
            }
            start = cursor;
            put(cursor, element.m_pData, length);
            cursor += length;
            covered += length;
        }
        // With a stride the next element is measured from the start of the last one; without it,
        // the cursor is rounded up to the alignment, so 10 becomes 12 for an alignment of 4 and 12
        // stays 12.
        const int64_t next = stride > 0 && elementNext ? start + stride
                                                       : (cursor + m_alignment - 1) / m_alignment * m_alignment;
        int64_t gap = next - cursor;
        if (gap > size - covered) gap = size - covered;
        if (gap > 0 && fillGaps) put(cursor, nullptr, int32_t(gap));
        // Moves on even when gaps are left alone, so skipped bytes still count towards the
        // requested size.
        cursor += gap;
        covered += gap;
        elementNext = true;
    }
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
    uint8_t* block;
    int32_t count;
    // Writes from a copy of the range, which has to be freed whether or not the file could be
    // written.
    GetRangeCopy(&block, &count, offset, size);
    const bool ok = LoadSave_WriteWholeFile(name, block, count);
    MemoryManager::Free(block);
    return ok;
}

int32_t IBuffer::Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset) {
    // Web addresses are answered with 0 and not opened as files. The test is case-sensitive and
    // looks only at the start of the name.
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return 0;
    int32_t length = 0;
    unsigned char* bytes = nullptr;
    // The save name is tried first, so a file found there hides one of the same name that only the
    // read name would find.
    if (LoadSave_FileExistsBySaveName(name)) {
        bytes = LoadSave_ReadFileBySaveName(name, &length);
    } else if (LoadSave_FileExistsByReadName(name)) {
        bytes = LoadSave_ReadFileByReadName(name, &length);
    }
    if (!bytes) return 0;
    // The offset and size select a part of the file after it has been read completely. As the
    // copy's own outcome is not checked, the 1 returned below means that the file was read.
    CopyFromMemory(bytes, length, srcOffset, size, destOffset);
    MemoryManager::Free(bytes);
    return 1;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    if (!out) return;
    uint8_t* block;
    int32_t count;
    // An upper bound taken from the whole buffer, even for a small range: the range copy plus
    // twice the text. For 300 bytes that is 300 + 2 * 403 = 1106.
    if (!MemoryBudget::Allow(uint64_t(m_size) + 2 * (4 * (uint64_t(m_size) + 2) / 3 + 1))) return;
    GetRangeCopy(&block, &count, offset, size);
    // Three bytes make four characters, with a started group rounded up, plus one for the
    // terminator: 4 bytes need 4 * 2 + 1 = 9.
    std::string text(size_t(4 * ((int64_t(count) + 2) / 3) + 1), '\0');
    Base64_Encode(block, size_t(count), text.data());
    MemoryManager::Free(block);
    RValue_SetString(out, text.c_str());
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t size) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    // The limit keeps the size computed next within int32_t.
    if (length > size_t(INT32_MAX / 3)) return 0;
    // Four characters carry at most three bytes, and 4 more are added as room: 8 characters give
    // 10. The same figure is the block size and the source size of the copy.
    const int32_t n = int32_t(3 * length / 4 + 4);
    uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(n), __FILE__, __LINE__, true));
    Base64_Decode(text, size_t(n), block, false);
    CopyFromMemory(block, n, 0, size, destOffset);
    MemoryManager::Free(block);
    return 1;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) {
    if (!out || m_size == 0) return;
    MD5_CTX c;
    MD5_Init(&c);
    // When the work is stopped early, out is left untouched, so a digest of only part of the range
    // is not given out.
    if (!ForEachPiece(this, offset, size, [&](const uint8_t* p, int32_t n) { MD5_Update(&c, p, size_t(n)); })) return;
    MD5_Final(&c);
    RValue_SetString(out, MD5_Hex(c).c_str());
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
    if (!out || m_size == 0) return;
    SHA1Context c;
    SHA1_Init(&c);
    // Shares the range rules of MD5 through ForEachPiece, including the wrapping; a stopped run
    // leaves out as it was.
    if (!ForEachPiece(this, offset, size, [&](const uint8_t* p, int32_t n) { SHA1_Input(&c, p, size_t(n)); })) return;
    SHA1_Result(&c);
    RValue_SetString(out, SHA1_Hex(c).c_str());
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    // Multiplied in 64 bits, so that two large factors can't overflow before the limit is tested.
    // From here on only bytes matter, and the return value counts bytes as well: 3 elements of 4
    // give 12.
    const int64_t total = int64_t(elementSize) * count;
    if (!source || total < 1 || total > kMaxBufferSize) return 0;
    int32_t n = int32_t(total);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (m_kind == BUFFER_GROW) {
        if (m_position < 0) m_position = 0;
        // If growth is refused nothing is written and the position stays. The write itself reads
        // m_pData afterwards, as growing may have moved it.
        if (!GrowOffsetAllowed(m_position) || !GrowTo(int64_t(m_position) + n)) return 0;
    } else {
        if (m_size < 1) return 0;
        if (m_kind == BUFFER_WRAP) {
            m_position = Mod(m_position, m_size);
            // In a buffer of 8 at position 6, four bytes land at 6, 7, 0 and 1 and the position
            // becomes 2. A write ending exactly at the end leaves the position at 8, which the Mod
            // above turns into 0 on the next call.
            m_position = CopyBlocks(m_pData, m_size, src, n, 0, n, m_position, true, false, this);
            return n;
        }
        if (m_position < 0) m_position = 0;
        if (m_position >= m_size) return 0;
        // A fixed buffer takes what fits: 5 bytes at position 7 of 10 write 3 and return 3, so
        // callers must look at the result.
        if (n > m_size - m_position) n = m_size - m_position;
    }
    std::memcpy(m_pData + m_position, src, size_t(n));
    m_position += n;
    RaiseUsed(m_position);
    return n;
}

int32_t IBuffer::ReadBytes(void* dest, int32_t elementSize, int32_t count) {
    const int64_t total = int64_t(elementSize) * count;
    // Reading is bounded by the block size, not by the used size, so bytes never written can be
    // read too.
    if (!dest || total < 1 || m_size < 1) return 0;
    int32_t n = total > INT32_MAX ? INT32_MAX : int32_t(total);
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (m_kind == BUFFER_WRAP) {
        int32_t p = Mod(m_position, m_size);
        // Always delivers the full n bytes, going round the block as often as needed, so a wrap
        // buffer has no end for a reader.
        for (int32_t left = n; left > 0;) {
            const int32_t chunk = left < m_size - p ? left : m_size - p;
            std::memcpy(out, m_pData + p, size_t(chunk));
            out += chunk;
            left -= chunk;
            p = (p + chunk) % m_size;
        }
        m_position = p;
        return n;
    }
    if (m_position < 0) m_position = 0;
    if (n > m_size) n = m_size;
    // At the end of the block 0 is returned and the position stays, which tells a caller that the
    // stream is finished.
    if (m_position >= m_size) return 0;
    if (n > m_size - m_position) n = m_size - m_position;
    std::memcpy(out, m_pData + m_position, size_t(n));
    m_position += n;
    return n;
}
