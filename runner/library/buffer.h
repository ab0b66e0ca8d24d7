// Buffers: blocks of raw bytes with a read and write position through which
// typed values, texts, byte ranges, files, base64 text and digests move.
//
// Invariant: data lies inside the raw block (rounded up to the alignment for
// blocks the buffer allocated) with size bytes behind it; 0 <= used size <=
// size; 0 <= wrap offset < alignment; the alignment is a power of two in
// 1..1024; kind and alignment never change after construction. A buffer of
// size 0 may have no block at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/value.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
};

enum BufferType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Size of a data type; 0 for the two text types and unknown codes.
int32_t Buffer_SizeOfType(int32_t type);

// What buffers need of surfaces; the graphics layer fills these at start-up.
struct BufferSurfaceHooks {
    bool (*size)(int32_t surface, int32_t* width, int32_t* height) = nullptr;  // false: no such surface
    bool (*read)(int32_t surface, std::vector<uint32_t>* pixels) = nullptr;    // width x height words
    void (*write)(int32_t surface, const uint32_t* pixels) = nullptr;
};
BufferSurfaceHooks& Buffer_SurfaceHooks();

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
    virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool fillGaps);
    // A surface's pixels (the surface's own byte order) to and from rows at
    // offset, each 4 x width bytes followed by gap bytes; nothing unless the
    // surface exists and every row lies inside the buffer.
    virtual void GetSurface(int32_t surface, int32_t ignored, int32_t offset, int32_t gap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t gap);

    // Byte streams of the open files: bytes moved.
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* dest, int32_t elementSize, int32_t count);
    int32_t WriteString(const char* text);
    // A new memory-manager copy of a buffer_string read, or null.
    char* ReadString();
    // The copy engine: the destination offset after the last byte, or -1.
    static int32_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceSize,
                                      int32_t sourceOffset, int32_t count, int32_t destOffset, bool grow,
                                      bool destWraps, bool sourceWraps);
    int32_t CopyFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset, int32_t count,
                           int32_t destOffset);
    // A new zero-filled memory-manager block holding a range (never wraps); the caller frees it.
    void GetRangeCopy(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t size) const;

    uint8_t* m_pRawData = nullptr;
    int32_t m_rawSize = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_size = 0;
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
