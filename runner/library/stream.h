// CStream: a growable in-memory byte stream with one read and write position.
//
// Invariant: data holds `size` bytes (none when size is 0) and belongs to this
// stream unless `notOwner` says it is a view of another stream's block; the
// position may lie anywhere, but no read or write touches a byte outside
// 0 .. size - 1. Numbers are stored little-endian.
#pragma once

#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    uint8_t* GetBuffer() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }
    int64_t Seek(int64_t offset, int origin);
    // Bytes left from the position to the end (0 when it lies outside).
    int64_t Remaining() const;

    int64_t ReadBuffer(void* target, int64_t count);
    int64_t Read(void* target, int64_t count) { return ReadBuffer(target, count); }
    int64_t WriteBuffer(const void* source, int64_t count);
    void WriteInteger(int32_t value);
    void WriteInteger64(int64_t value);
    void WriteReal(double value);
    void WriteString(const char* text);
    // 0 (and the position left) when fewer bytes remain than the number needs.
    int32_t ReadInteger();
    int64_t ReadInteger64();
    double ReadReal();
    // A new zero-terminated memory-manager text, or null for a zero length
    // or a length that runs past the end.
    char* ReadString();

    // A new memory-manager text of the bytes before the position as
    // uppercase hex, or null when the position is not above 0.
    char* ConvertToString() const;
    void ConvertFromString(const char* text);

    void CopyFrom(CStream* source, int64_t count, bool share);
    // Replaces the block with a file read through the sandbox (the save area
    // first, then the game folder), less its first `skip` bytes; the position
    // stays. False, with the block freed, when no such file can be read.
    bool LoadFromFile(const char* name, int64_t skip);
    void Free();
    void Delete() {
        Free();
        delete this;
    }
    void Unscramble(uint32_t seed, int64_t start, int64_t count);

private:
    bool Reserve(int64_t count);

    bool m_notOwner = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Reads a 32-bit length and inflates that many zlib bytes from the source
// into a new stream at position 0; null on a zlib error.
CStream* ZDecompressStream(CStream* source);
