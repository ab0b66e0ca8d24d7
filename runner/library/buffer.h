// Buffers: blocks of raw bytes with a read and write position through which
// typed values, texts, byte ranges, files, base64 text and digests move.
//
// Invariant: data lies inside the raw block (rounded up to the alignment for
// blocks the buffer allocated) with capacity >= size bytes behind it, the
// bytes past size all zero; 0 <= used size <= size; 0 <= wrap offset <
// alignment; the alignment is a power of two in 1..1024; kind and alignment
// never change after construction. A buffer of size 0 may have no block at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/buffer_types.h"
#include "runner/core/value.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
};

// A copy that grows its destination may start no further than this past
// the destination's end: a script's offset of a billion must not make a
// buffer of a gigabyte for a few bytes of data.
constexpr int32_t kBufferMaxGrowOffset = 256 << 20;
// The largest size a buffer takes (room left for the alignment in an int32_t).
constexpr int32_t kMaxBufferSize = INT32_MAX - 1024;

// Size of a data type; 0 for the two text types and unknown codes.
int32_t Buffer_SizeOfType(int32_t type);

class IBuffer {
public:
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;
    // A buffer over an existing memory-manager block (no rounding).
    static IBuffer* IBufferFromMemory(void* block, int32_t size, int32_t kind, int32_t alignment, bool owns);
    // No block, size 0, grow kind.
    static IBuffer* IBufferEmpty();

    // 0 written; -1 refused type or missing text; -2 no room.
    virtual int32_t Write(int32_t type, RValue* value);
    // 0 read; -1 with real -3 at the end, real 0 for a refused type.
    virtual int32_t Read(int32_t type, RValue* out);
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, RValue* value);
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    virtual int32_t Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual int32_t Base64Decode(const char* text, int32_t destOffset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    // False (nothing changes) for a negative size.
    virtual bool Resize(int32_t newSize);
    // The size raised to end, as Resize does, but into a block with room to
    // grow: writes in pieces copy the buffer a logarithmic number of times.
    bool GrowTo(int64_t end);
    virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool fillGaps);
    // Rows of 4 x width bytes, each gap bytes apart, between a surface and the
    // buffer from the offset; nothing unless the surface exists and every row fits.
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t gap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t gap);

    // Byte streams of the open files: bytes moved.
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* dest, int32_t elementSize, int32_t count);
    int32_t WriteString(const char* text);
    // A new memory-manager copy of a buffer_string read, or null.
    char* ReadString();
    // The copy engine: the destination offset after the last byte, or -1
    // (also when growing would start beyond kBufferMaxGrowOffset past the end).
    static int32_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceSize,
                                      int32_t sourceOffset, int32_t count, int32_t destOffset, bool grow,
                                      bool destWraps, bool sourceWraps);
    int32_t CopyFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                           int32_t destOffset);
    // Whether a growing copy may start at the offset.
    bool GrowOffsetAllowed(int32_t offset) const { return offset <= m_size || offset - m_size <= kBufferMaxGrowOffset; }
    // A new zero-filled memory-manager block holding a range (never wraps); the caller frees it.
    void GetRangeCopy(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t size) const;

    uint8_t* m_pRawData = nullptr;
    int32_t m_rawSize = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;  // bytes behind m_pData, m_size of them in use
    int32_t m_alignment = 1;
    int32_t m_kind = BUFFER_GROW;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapOffset = 0;
    int32_t m_users = 0;
    RValue m_scratch{};
    bool m_ownsBlock = true;

protected:
    IBuffer() = default;
    void AlignAndWrap();
    void RaiseUsed(int64_t end);
    // Reduces an offset into 0..size-1 of a wrap buffer of size above 0.
    int32_t WrapOffsetOf(int64_t offset) const;
    void FreeBlock();

private:
    // The new size in a block of at least capacity bytes (reused when it has room).
    bool SetSize(int32_t newSize, int32_t capacity);
};

class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
    ~Buffer_Standard() override = default;
};

// Bytes only: no alignment, no wrapping, no used-size updates.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
    ~Buffer_Fast() override = default;
    int32_t Write(int32_t type, RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;
};

// The same copy between two plain blocks, without growing: end offset or -1.
int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t destSize, const uint8_t* source, int32_t sourceSize,
                                  int32_t sourceOffset, int32_t count, int32_t destOffset, bool destWraps,
                                  bool sourceWraps);
