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
#include <vector>

class IBuffer;
class zzServer;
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

// Bounds on what debugger clients can make the runner build, hold and wait for.
struct DebugSettings {
    // A reply is at most this long, and so are the replies the clients have
    // not read yet, all of them together.
    int64_t replyCap = 64 * 1024 * 1024;
    // A client with replies waiting reads at least this much of them (or
    // all that waited when the window began) in every window, or it goes.
    int64_t minimumRead = 64 * 1024;
    int32_t readWindowMs = 10000;
    // The items one request may name in all: a batch's sub-commands and the
    // items of every command (instances, watches, breakpoints...). The rest
    // are refused: a reply counts only those it answers.
    uint32_t requestItems = 1u << 16;
    // The time the watches of one request may run together, on the runner's
    // clock, from the first: a watch still running then ends and answers
    // "Unable to evaluate", and the later ones answer so without running.
    int32_t watchBudgetMs = 250;
    // The memory one watch may ask for in all (texts, structures, buffers,
    // arrays, surfaces it makes or grows, counted as asked): a request past
    // it is refused, and the watch ends and answers "Unable to evaluate",
    // where out of memory would end the game.
    uint64_t watchMemoryBytes = uint64_t{64} << 20;
    // The time one poll of the server may spend on requests, on the same
    // clock: a request always runs when it is the poll's first, and the ones
    // after the time wait for the next poll, in order.
    int32_t pollBudgetMs = 250;
};
DebugSettings& Debug_Settings();

// What one request may still make the runner do, and what it refused,
// logged when it is answered: one line for each kind of refusal, however
// many items it named (a request of millions must not hold the game to log
// them one by one).
class DebugRequest {
public:
    DebugRequest();
    ~DebugRequest();
    DebugRequest(const DebugRequest&) = delete;
    DebugRequest& operator=(const DebugRequest&) = delete;
    // The request being answered on this thread; null outside one.
    static DebugRequest* Current();

    // Of the items a command asks for, as many as the request's bound leaves.
    uint32_t Items(uint32_t asked);
    // Whether one more item is within the bound (taken when it is).
    bool Item() { return Items(1) == 1; }
    // The end of the watches' time: set at the first watch.
    int64_t WatchDeadline();
    void UnknownCommand(uint32_t command);
    void RefusedBreakpoint(uint64_t address);
    // A watch that ran past the deadline, or came after one that did.
    void WatchNotEvaluated() { ++m_watches; }
    bool WatchesLate() const { return m_watches > 0; }

private:
    DebugRequest* m_outer;
    uint32_t m_itemsLeft;
    uint64_t m_itemsRefused = 0;
    bool m_watchesBegun = false;
    int64_t m_watchDeadline = 0;
    uint32_t m_unknown = 0, m_firstUnknown = 0;
    uint32_t m_breakpoints = 0;
    uint64_t m_firstBreakpoint = 0;
    uint32_t m_watches = 0;
};
// Of the items asked, as many as the current request may still take (all of
// them outside a request).
inline uint32_t Debug_Items(uint32_t asked) {
    DebugRequest* request = DebugRequest::Current();
    return request ? request->Items(asked) : asked;
}

// Appends to a reply buffer (a grow buffer) at its position. A reply that
// would pass the reply bound stops there: every later write does nothing
// and Over says so.
class DebugWriter {
public:
    explicit DebugWriter(IBuffer* buffer);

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
    // Whether count more bytes stay within the bound; false marks the reply over.
    bool Fits(int64_t count);
    bool Over() const { return m_over; }

private:
    IBuffer* m_buffer;
    int64_t m_cap;
    bool m_over = false;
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
// Patches the length and sends the reply; a reply over the bound is not
// sent and its client is ended. A buffer grown past its first size is
// given back.
void Debug_FinishReply(DebugWriter& w, zzSocket* socket);

// Replies a client's socket has not taken yet, in order, and how much of
// them the client has read since its window began.
struct DebugReplyQueue {
    std::vector<uint8_t> bytes;
    size_t from = 0;
    int64_t windowStart = 0;
    int64_t windowRead = 0;
    int64_t windowOwed = 0;
    int64_t Size() const { return int64_t(bytes.size() - from); }
};

// Sends what the socket takes now and queues the rest behind the replies
// already waiting; never waits for the client. A client whose reply would
// take the replies waiting (its own and the other clients') past the bound,
// or whose socket fails, is ended: false.
bool Debug_SendReply(zzSocket* socket, const uint8_t* bytes, int64_t count);
// Sends what each debugger client of the server takes of its waiting
// replies, and ends a client that has read less than the minimum over a
// window. From the tick, the paused wait loop and the keep-alive thread,
// under the same lock as Debug_SendReply.
void Debug_SendWaitingReplies(zzServer* server);
