/*
 * Decodes a debugger request from a byte span, builds the reply in a buffer and passes it to a
 * socket without blocking. A reply runs from Debug_BeginReply through the DebugWriter calls to
 * Debug_FinishReply, which fills in the length left at zero. Debug_SendReply leaves what the
 * socket refuses in the client's queue, and Debug_SendWaitingReplies drains it later; g_replyLock
 * covers both. Reader and writer report no error at the call: a short read jumps to the end, and
 * an oversized write latches m_over. A DebugRequest on the answering thread meters items and watch
 * time meanwhile.
 */
#include "runner/services/debugger_wire.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/net/net.h"
#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/library/buffer.h"
#include "runner/services/debugger_link.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"

namespace {

// Guards every client's waiting replies: the main thread's tick and wait
// loop and the keep-alive thread all send them.
std::mutex g_replyLock;

// Sends what the socket takes now without waiting (counted in sent); false
// when the socket has failed, which is logged.
bool SendWhatGoes(zzSocket* socket, const uint8_t* bytes, int64_t count, int64_t* sent) {
    *sent = 0;
    // One Send may take part of the bytes, so the loop goes on until the socket takes no more.
    while (*sent < count) {
        const int64_t r = socket->Send(bytes + *sent, count - *sent);
        if (r > 0) {
            *sent += r;
            continue;
        }
        if (r < 0 && Net_LastError() != kNetWouldBlock) {
            dbg_csol->Output("Debugger reply of %lld bytes not sent whole (%lld sent)\n", static_cast<long long>(count),
                             static_cast<long long>(*sent));
            return false;
        }
        // A full socket is no failure: the result is true with sent below count, and the caller
        // keeps the rest.
        break;
    }
    return true;
}

// A new window: what the client owes is the minimum, or all that waits.
void StartWindow(DebugReplyQueue& q, int64_t now) {
    q.windowStart = now;
    q.windowRead = 0;
    // With the default minimum of 65536, a queue of 10000 bytes owes 10000 and one of 200000 owes
    // 65536, so a client that empties a short queue has done enough.
    q.windowOwed = std::min(Debug_Settings().minimumRead, q.Size());
}

void Taken(DebugReplyQueue& q, int64_t count) {
    q.from += size_t(count);
    q.windowRead += count;
    if (q.from == q.bytes.size()) {
        // Nothing waits: the memory goes back.
        std::vector<uint8_t>().swap(q.bytes);
        q.from = 0;
    } else if (q.from > q.bytes.size() / 2) {
        // The sent front is erased once it is more than half the vector, so a move copies fewer
        // bytes than were sent since the last one. With 100 bytes and from at 60, 40 move; at 50
        // nothing does.
        q.bytes.erase(q.bytes.begin(), q.bytes.begin() + std::ptrdiff_t(q.from));
        q.from = 0;
    }
}

// What the debugger's other clients have not read yet: the bound holds for
// all of them together.
int64_t WaitingOfOthers(const zzSocket* socket) {
    const zzServer* server = Debug_Link().server;
    int64_t total = 0;
    if (!server || !server->m_clients) return 0;
    for (const zzSocket* s : server->m_clients->slots) {
        // The asking client's own queue is left out because Debug_SendReply adds that itself.
        if (s && s != socket && s->m_debuggerQueue) total += s->m_debuggerQueue->Size();
    }
    return total;
}

}  // namespace

// One shared object, changeable through the reference. A DebugRequest copies its item bound and a
// DebugWriter its cap when constructed, so a later change does not reach those.
DebugSettings& Debug_Settings() {
    static DebugSettings settings;
    return settings;
}

namespace {
// Requests run on the thread that polls: the main thread, or the keep-alive
// thread while a dialog holds it.
thread_local DebugRequest* t_request = nullptr;
}  // namespace

// The previous request is kept in m_outer and put back by the destructor, so requests can nest;
// they must end in reverse order on the thread that made them.
DebugRequest::DebugRequest() : m_outer(t_request), m_itemsLeft(Debug_Settings().requestItems) { t_request = this; }

DebugRequest::~DebugRequest() {
    t_request = m_outer;
    if (m_unknown == 1) dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", int(m_firstUnknown));
    if (m_unknown > 1) {
        dbg_csol->Output("Debug_ReadCommand: unknown command %d and %u more in the request\n", int(m_firstUnknown),
                         m_unknown - 1);
    }
    if (m_breakpoints == 1) {
        dbg_csol->Output("Debugger: no instruction at 0x%llx, breakpoint refused\n",
                         static_cast<unsigned long long>(m_firstBreakpoint));
    }
    if (m_breakpoints > 1) {
        dbg_csol->Output("Debugger: no instruction at 0x%llx, breakpoint refused, and %u more in the request\n",
                         static_cast<unsigned long long>(m_firstBreakpoint), m_breakpoints - 1);
    }
    if (m_watches > 0) {
        dbg_csol->Output("Debugger: watches past their %d ms, %u not evaluated\n", Debug_Settings().watchBudgetMs,
                         m_watches);
    }
    if (m_itemsRefused > 0) {
        dbg_csol->Output("Debugger: %llu items past the request's bound of %u refused\n",
                         static_cast<unsigned long long>(m_itemsRefused), Debug_Settings().requestItems);
    }
}

DebugRequest* DebugRequest::Current() { return t_request; }

// With 65536 left, asking for 70000 yields 65536 and counts 4464 as refused; later calls then get
// 0.
uint32_t DebugRequest::Items(uint32_t asked) {
    const uint32_t taken = std::min(asked, m_itemsLeft);
    m_itemsLeft -= taken;
    m_itemsRefused += asked - taken;
    return taken;
}

int64_t DebugRequest::WatchDeadline() {
    if (!m_watchesBegun) {
        m_watchesBegun = true;
        // The clock counts microseconds, so 250 ms adds 250000. A negative budget counts as zero,
        // and later calls return this same deadline, which makes the watches share one span.
        m_watchDeadline = Timing_Now() + int64_t(std::max(Debug_Settings().watchBudgetMs, 0)) * 1000;
    }
    return m_watchDeadline;
}

void DebugRequest::UnknownCommand(uint32_t command) {
    // The old count is tested, so the first command is kept for the log and later ones only raise
    // the number.
    if (m_unknown++ == 0) m_firstUnknown = command;
}

void DebugRequest::RefusedBreakpoint(uint64_t address) {
    if (m_breakpoints++ == 0) m_firstBreakpoint = address;
}


uint32_t DebugReader::U32() {
    if (Left() < 4) {
        // A cut-off word uses up the remainder, so its stray bytes are not taken for the next
        // field.
        m_at = m_count;
        return 0;
    }
    const uint32_t v = Network_Word(m_bytes + m_at);
    m_at += 4;
    return v;
}

uint64_t DebugReader::U64() {
    if (Left() < 8) {
        m_at = m_count;
        return 0;
    }
    // The low word is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
}

double DebugReader::F64() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string DebugReader::String() {
    const uint32_t length = U32();
    const uint8_t* at = Bytes(length);
    if (!at) return std::string();
    const auto* text = reinterpret_cast<const char*>(at);
    // The reader has already passed the full length, so the next field starts in the right place:
    // length 5 over "ab", a zero and "cd" gives "ab" and still moves 5.
    return std::string(text, strnlen(text, length));
}

const uint8_t* DebugReader::Bytes(uint32_t count) {
    if (count > uint32_t(Left())) {
        m_at = m_count;
        return nullptr;
    }
    // The pointer looks into the request's own bytes and is good only as long as they are.
    const uint8_t* at = m_bytes + m_at;
    m_at += int32_t(count);
    return at;
}

uint32_t DebugReader::Count(uint32_t itemBytes) {
    const uint32_t n = U32();
    // With 40 bytes left and items of at least 8, a count of 1000 becomes 5. An item size of 0 is
    // taken as 1 to avoid dividing by zero.
    const uint32_t most = uint32_t(Left()) / std::max<uint32_t>(itemBytes, 1);
    return std::min(n, most);
}

DebugWriter::DebugWriter(IBuffer* buffer)
    : m_buffer(buffer), m_cap(std::clamp<int64_t>(Debug_Settings().replyCap, 0, INT32_MAX - 1024)) {}

bool DebugWriter::Fits(int64_t count) {
    // The mark stays set: at position 98 of a cap of 100, a refused u32 also refuses a later
    // single byte, so no reply has a hole in its middle.
    if (!m_over && int64_t(Position()) + count > m_cap) m_over = true;
    return !m_over;
}

void DebugWriter::Bytes(const void* bytes, int32_t count) {
    if (count <= 0 || !Fits(count)) return;
    // Room grows by doubling (within the bound), so a long reply of small
    // writes costs time in step with its length.
    const int64_t end = int64_t(Position()) + count;
    if (end > m_buffer->m_size) {
        // Fits has kept end within m_cap, so the room is enough even when the cap cuts the
        // doubling: size 1000 and end 1001 give 2000, or 1500 under a cap of 1500.
        const int64_t room = std::min(std::max(end, int64_t(m_buffer->m_size) * 2), m_cap);
        m_buffer->Resize(int32_t(room));
    }
    m_buffer->WriteBytes(bytes, 1, count);
}

void DebugWriter::U8(uint8_t v) { Bytes(&v, 1); }

void DebugWriter::U32(uint32_t v) {
    uint8_t b[4];
    Network_PutWord(b, v);
    Bytes(b, 4);
}

void DebugWriter::U64(uint64_t v) {
    uint8_t b[8];
    Network_PutWord(b, uint32_t(v));
    Network_PutWord(b + 4, uint32_t(v >> 32));
    Bytes(b, 8);
}

void DebugWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void DebugWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void DebugWriter::String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    // "abc" goes out as length 4, three letters and the zero.
    U32(uint32_t(n + 1));
    Bytes(text, int32_t(n));
    U8(0);
}

void DebugWriter::ByteBlock(const void* bytes, int32_t count) {
    if (count < 0 || !bytes) count = 0;
    U32(uint32_t(count));
    Bytes(bytes, count);
    static const uint8_t kZeros[3] = {};
    // The length word leaves the padding out: 5 bytes get 3 zeros, while for 8 the outer remainder
    // turns 4 into 0.
    Bytes(kZeros, (4 - count % 4) % 4);
}

int32_t DebugWriter::Position() const { return m_buffer->m_position; }

void DebugWriter::PatchU32(int32_t at, uint32_t v) {
    // Checked against the buffer's size, not the written length; the write position does not move.
    if (at < 0 || int64_t(at) + 4 > m_buffer->m_size || !m_buffer->m_pData) return;
    Network_PutWord(m_buffer->m_pData + at, v);
}

void Debug_BeginReply(DebugWriter& w, uint32_t command) {
    w.U32(kDebugMagic);
    // The length's place at offset 4, patched by Debug_FinishReply, which holds only if the writer
    // began at position 0.
    w.U32(0);
    w.U32(command);
}

void Debug_FinishReply(DebugWriter& w, zzSocket* socket) {
    // Ending the client must not free the buffer under this reply.
    const NetworkPollScope scope;
    const int32_t length = w.Position();
    if (w.Over() || length > Debug_Settings().replyCap) {
        dbg_csol->Output("Debugger reply would pass %d bytes; connection closed\n",
                         int(std::min<int64_t>(Debug_Settings().replyCap, INT32_MAX)));
        Debug_EndClient(socket);
    } else {
        w.PatchU32(4, uint32_t(length));
        Debug_SendReply(socket, w.Buffer()->m_pData, length);
    }
    // Shrinking must follow the send, which reads from this buffer; unsent bytes have been copied
    // to the client's queue by then.
    if (w.Buffer()->m_size > kDebuggerBufferSize) w.Buffer()->Resize(kDebuggerBufferSize);
}

bool Debug_SendReply(zzSocket* socket, const uint8_t* bytes, int64_t count) {
    if (!socket || socket->m_handle == kNetInvalid || !bytes || count <= 0) return false;
    const std::lock_guard<std::mutex> hold(g_replyLock);
    DebugReplyQueue* q = socket->m_debuggerQueue;
    const int64_t waiting = q ? q->Size() : 0;
    // Behind replies that wait, nothing goes ahead of them.
    int64_t sent = 0;
    if (waiting == 0 && !SendWhatGoes(socket, bytes, count, &sent)) {
        Debug_EndClient(socket);
        return false;
    }
    if (sent == count) return true;
    // The bound is tested on the unsent part: with a cap of 64 MB, 40 waiting for others, 10 for
    // this client and 20 unsent make 70, and the client is ended.
    if (WaitingOfOthers(socket) + waiting + count - sent > Debug_Settings().replyCap) {
        dbg_csol->Output("Debugger replies waiting would pass %d bytes; connection closed\n",
                         int(std::min<int64_t>(Debug_Settings().replyCap, INT32_MAX)));
        Debug_EndClient(socket);
        return false;
    }
    if (!q) q = socket->m_debuggerQueue = new DebugReplyQueue();
    q->bytes.insert(q->bytes.end(), bytes + sent, bytes + count);
    // A window opens only when the queue was empty. Restarting it for each added reply would let a
    // slow client put off its check.
    if (waiting == 0) StartWindow(*q, Timing_Now());
    return true;
}

void Debug_SendWaitingReplies(zzServer* server) {
    if (!server || !server->m_clients) return;
    const std::lock_guard<std::mutex> hold(g_replyLock);
    // Clients ended here are deleted once the pass is over.
    const NetworkPollScope scope;
    const DebugSettings& settings = Debug_Settings();
    for (zzSocket* client : server->m_clients->slots) {
        DebugReplyQueue* q = client && client->m_debugger && !client->m_doomed ? client->m_debuggerQueue : nullptr;
        if (!q || q->Size() == 0) continue;
        int64_t sent = 0;
        if (!SendWhatGoes(client, q->bytes.data() + q->from, q->Size(), &sent)) {
            server->EndClient(client);
            continue;
        }
        Taken(*q, sent);
        // An emptied queue needs no check; the next reply that has to wait opens a new window.
        if (q->Size() == 0) continue;
        const int64_t now = Timing_Now();
        if (now - q->windowStart <= int64_t(settings.readWindowMs) * 1000) continue;
        // Judged only after the window has run out with bytes still waiting: 30000 read of 65536
        // owed ends the client.
        if (q->windowRead < q->windowOwed) {
            dbg_csol->Output("Debugger client read %lld bytes in %d ms; connection closed\n",
                             static_cast<long long>(q->windowRead), int(settings.readWindowMs));
            server->EndClient(client);
            continue;
        }
        StartWindow(*q, now);
    }
}
