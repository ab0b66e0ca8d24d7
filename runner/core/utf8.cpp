/*
 * Reads, writes, compares and searches UTF-8 text one 16-bit character at a time. A reading step
 * first measures the sequence, then decodes just those bytes, and the loops test for the
 * terminator before they step. Searching is a counted comparison tried at each character. Skipping
 * by index keeps a memo of its last walk, part per thread and part in one shared atomic word, so a
 * record must be forgotten before its address is used again.
 */
#include "runner/core/utf8.h"

#include <atomic>

namespace {

// Bytes the sequence at p spans: the lead byte's length, cut at a NUL.
inline int SequenceBytes(const unsigned char* p) {
    // At the terminator this gives 1, so a caller that steps must test for the NUL first.
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return 1;
    if (p[1] == 0) return 1;
    if (!(b0 & 0x20)) return 2;
    return p[2] == 0 ? 2 : 3;
}

inline uint16_t Decode(const unsigned char* p, int bytes) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return b0;
    const unsigned b1 = bytes > 1 ? (p[1] & 0x3Fu) : 0u;
    if (!(b0 & 0x20)) return static_cast<uint16_t>(((b0 & 0x1Fu) << 6) + b1);
    const unsigned b2 = bytes > 2 ? (p[2] & 0x3Fu) : 0u;
    // Bytes E2 82 AC give 0x2000 + 0x80 + 0x2C = 0x20AC; bytes cut off count as zero bits.
    return static_cast<uint16_t>((((b0 & 0x0Fu) << 12) + (b1 << 6) + b2) & 0xFFFFu);
}

inline uint16_t LowerAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + 32) : c; }

}  // namespace

uint16_t UTF8_PeekChar(const char* position) {
    const auto* p = reinterpret_cast<const unsigned char*>(position);
    return Decode(p, SequenceBytes(p));
}

uint16_t UTF8_NextChar(const char** position) {
    const auto* p = reinterpret_cast<const unsigned char*>(*position);
    const int bytes = SequenceBytes(p);
    *position += bytes;
    return Decode(p, bytes);
}

uint16_t UTF8_NextChar(char** position) {
    const char* p = *position;
    const uint16_t c = UTF8_NextChar(&p);
    *position += p - *position;
    return c;
}

// Writes no terminator and checks no room: the caller provides UTF8_CharSize(c) bytes. 0xE9, for
// one, becomes C3 A9.
void UTF8_PutChar(char** position, uint16_t c) {
    auto* p = reinterpret_cast<unsigned char*>(*position);
    if (c < 0x80) {
        p[0] = static_cast<unsigned char>(c);
        *position += 1;
    } else if (c < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 + ((c >> 6) & 0x1F));
        p[1] = static_cast<unsigned char>(0x80 + (c & 0x3F));
        *position += 2;
    } else {
        p[0] = static_cast<unsigned char>(0xE0 + ((c >> 12) & 0x0F));
        p[1] = static_cast<unsigned char>(0x80 + ((c >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 + (c & 0x3F));
        *position += 3;
    }
}

int UTF8_CharSize(uint16_t c) { return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3); }

int UTF8_Length(const char* text) {
    int n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; p += SequenceBytes(p)) ++n;
    return n;
}

int UTF8_CompareN(const char* a, const char* b, int n) {
    while (*a && *b && n > 0) {
        const char* na = a;
        const char* nb = b;
        // Only the copies move, so that on a mismatch a and b still stand on the differing
        // characters for the subtraction below.
        if (UTF8_NextChar(&na) != UTF8_NextChar(&nb)) break;
        a = na;
        b = nb;
        --n;
    }
    if (n == 0) return 0;
    // A text that has ended peeks as 0, so a prefix sorts before the longer text.
    return static_cast<int>(UTF8_PeekChar(a)) - static_cast<int>(UTF8_PeekChar(b));
}

int UTF8_CompareNoCase(const char* a, const char* b) {
    while (*a && *b) {
        const char* na = a;
        const char* nb = b;
        if (LowerAscii(UTF8_NextChar(&na)) != LowerAscii(UTF8_NextChar(&nb))) break;
        a = na;
        b = nb;
    }
    return static_cast<int>(UTF8_PeekChar(a)) - static_cast<int>(UTF8_PeekChar(b));
}

const char* UTF8_Find(const char* text, const char* part) {
    const int h = UTF8_Length(text);
    const int m = UTF8_Length(part);
    if (h < 1) return nullptr;
    const char* p = text;
    for (int i = 0; i < h; ++i) {
        // An empty part has m = 0 and so matches at once, at the start of a non-empty text.
        if (UTF8_CompareN(p, part, m) == 0) return p;
        UTF8_NextChar(&p);
    }
    return nullptr;
}

namespace {

// Where the last owned walk ended. The fields are per thread; the owner is
// also kept in one shared word that freeing the record clears on any thread,
// so a new record at a freed one's address never resumes a stale walk.
struct SkipMemo {
    const void* owner = nullptr;
    const char* text = nullptr;
    int32_t size = 0;
    int chars = 0;
    const char* at = nullptr;
};
thread_local SkipMemo t_memo;
std::atomic<const void*> g_memoOwner{nullptr};

}  // namespace

const char* UTF8_SkipChars(const char* text, int n, const void* owner, int32_t ownerSize) {
    const char* p = text;
    int done = 0;
    const SkipMemo& m = t_memo;
    // The size rules out a text that has grown in place, and m.chars <= n is needed because a walk
    // only goes forward. After a walk to 100, asking for 101 decodes one character.
    if (owner && m.owner == owner && m.text == text && m.size == ownerSize && m.chars <= n &&
        g_memoOwner.load(std::memory_order_acquire) == owner) {
        p = m.at;
        done = m.chars;
    }
    while (done < n && *p) {
        UTF8_NextChar(&p);
        ++done;
    }
    if (owner) {
        t_memo = SkipMemo{owner, text, ownerSize, done, p};
        g_memoOwner.store(owner, std::memory_order_release);
    }
    return p;
}

void UTF8_ForgetOwner(const void* owner) {
    // Only a walk over this record (which is being freed, so none is running)
    // stores it: when the word holds another, there is nothing to clear.
    if (g_memoOwner.load(std::memory_order_relaxed) != owner) return;
    const void* expected = owner;
    // An exchange, not a plain store: another thread may have put its own record here since the
    // load, and that one must stay.
    g_memoOwner.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
