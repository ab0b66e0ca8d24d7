// The remote debugger's wire: reading a request and writing a reply, both
// little-endian whatever the host's order, and sending a reply whole.
//
// Invariant: a reader never reads outside the request's bytes; a read past
// the end gives 0 (an empty text for strings) and leaves the reader at the
// end. Every count a request gives is cut to what the bytes left in it can
// hold, so no count makes the runner loop or allocate beyond the request.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;
class zzSocket;
struct RValue;

constexpr uint32_t kDebugMagic = 0xBE11C0DEu;

class DebugReader {
public:
    DebugReader(const uint8_t* bytes, int32_t count) : m_bytes(bytes), m_count(count < 0 ? 0 : count) {}

    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A received string: u32 length, then that many bytes (a terminating zero
    // among them is dropped with what follows it).
    std::string String();
    // Skips bytes (a code block the caller copies itself first).
    const uint8_t* Bytes(uint32_t count);
    // A count of items each at least itemBytes long: cut to what is left.
    uint32_t Count(uint32_t itemBytes);
    int32_t Left() const { return m_count - m_at; }
    int32_t Position() const { return m_at; }
    bool AtEnd() const { return m_at >= m_count; }

private:
    const uint8_t* m_bytes;
    int32_t m_count;
    int32_t m_at = 0;
};

// Appends to a reply buffer (a grow buffer) at its position.
class DebugWriter {
public:
    explicit DebugWriter(IBuffer* buffer) : m_buffer(buffer) {}

    void U8(uint8_t v);
    void U32(uint32_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(const void* bytes, int32_t count);
    // The debugger string: u32 length with the zero, the text, the zero; a
    // missing text is "<null>".
    void String(const char* text);
    // u32 length, the bytes, zeros up to a multiple of 4.
    void ByteBlock(const void* bytes, int32_t count);
    int32_t Position() const;
    // Overwrites a u32 written earlier (counted lists, the reply's length).
    void PatchU32(int32_t at, uint32_t v);
    IBuffer* Buffer() const { return m_buffer; }

private:
    IBuffer* m_buffer;
};

// A counted list whose count is known only after its items: note, write the
// items, then End with the count.
class DebugCountedList {
public:
    explicit DebugCountedList(DebugWriter& w) : m_writer(w), m_at(w.Position()) { w.U32(0); }
    void Add() { ++m_count; }
    void End() { m_writer.PatchU32(m_at, m_count); }

private:
    DebugWriter& m_writer;
    int32_t m_at;
    uint32_t m_count = 0;
};

// The reply head (magic, length placeholder, command) at the buffer's start.
void Debug_BeginReply(DebugWriter& w, uint32_t command);
// Patches the length and sends the reply whole on the socket.
void Debug_FinishReply(DebugWriter& w, zzSocket* socket);
// Sends every byte, waiting for room while the peer reads; gives up (and
// shuts the connection, so its end is seen) when no byte goes for the
// time-out. False when the reply could not go whole.
bool Debug_SendWhole(zzSocket* socket, const uint8_t* bytes, int64_t count);
// The time a stalled send waits before it gives up (tests shorten it).
extern int32_t g_DebugSendStallMs;
