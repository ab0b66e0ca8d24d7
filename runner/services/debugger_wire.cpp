#include "runner/services/debugger_wire.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/net.h"
#include "runner/core/console.h"
#include "runner/library/buffer.h"
#include "runner/services/net_socket.h"

int32_t g_DebugSendStallMs = 10000;

uint32_t DebugReader::U32() {
    if (Left() < 4) {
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
    return std::string(text, strnlen(text, length));
}

const uint8_t* DebugReader::Bytes(uint32_t count) {
    if (count > uint32_t(Left())) {
        m_at = m_count;
        return nullptr;
    }
    const uint8_t* at = m_bytes + m_at;
    m_at += int32_t(count);
    return at;
}

uint32_t DebugReader::Count(uint32_t itemBytes) {
    const uint32_t n = U32();
    const uint32_t most = uint32_t(Left()) / std::max<uint32_t>(itemBytes, 1);
    return std::min(n, most);
}

void DebugWriter::Bytes(const void* bytes, int32_t count) {
    if (count > 0) m_buffer->WriteBytes(bytes, 1, count);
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
    U32(uint32_t(n + 1));
    Bytes(text, int32_t(n));
    U8(0);
}

void DebugWriter::ByteBlock(const void* bytes, int32_t count) {
    if (count < 0 || !bytes) count = 0;
    U32(uint32_t(count));
    Bytes(bytes, count);
    static const uint8_t kZeros[3] = {};
    Bytes(kZeros, (4 - count % 4) % 4);
}

int32_t DebugWriter::Position() const { return m_buffer->m_position; }

void DebugWriter::PatchU32(int32_t at, uint32_t v) {
    if (at < 0 || int64_t(at) + 4 > m_buffer->m_size || !m_buffer->m_pData) return;
    Network_PutWord(m_buffer->m_pData + at, v);
}

void Debug_BeginReply(DebugWriter& w, uint32_t command) {
    w.U32(kDebugMagic);
    w.U32(0);
    w.U32(command);
}

void Debug_FinishReply(DebugWriter& w, zzSocket* socket) {
    const int32_t length = w.Position();
    w.PatchU32(4, uint32_t(length));
    Debug_SendWhole(socket, w.Buffer()->m_pData, length);
}

bool Debug_SendWhole(zzSocket* socket, const uint8_t* bytes, int64_t count) {
    if (!socket || socket->m_handle == kNetInvalid || !bytes || count <= 0) return false;
    // The wall clock, not the runner's (which tests may hold still).
    using Clock = std::chrono::steady_clock;
    int64_t sent = 0;
    Clock::time_point lastProgress = Clock::now();
    while (sent < count) {
        const int64_t r = socket->Send(bytes + sent, count - sent);
        if (r > 0) {
            sent += r;
            lastProgress = Clock::now();
            continue;
        }
        const int error = Net_LastError();
        if (r < 0 && error != kNetWouldBlock) break;
        if (Clock::now() - lastProgress > std::chrono::milliseconds(g_DebugSendStallMs)) break;
        NetPollEntry e;
        e.handle = socket->m_handle;
        e.wantWrite = true;
        Net_Poll(&e, 1, 50);
    }
    if (sent == count) return true;
    // Part of a reply would leave the peer out of step: end the connection.
    dbg_csol->Output("Debugger reply of %lld bytes not sent whole (%lld sent)\n", static_cast<long long>(count),
                     static_cast<long long>(sent));
    Net_Shutdown(socket->m_handle);
    return false;
}
