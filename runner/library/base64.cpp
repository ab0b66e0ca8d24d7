/*
 * Converts bytes to Base64 text and back in memory the caller supplies. Encoding walks the input
 * three bytes at a time and looks up four characters in the alphabet table; decoding maps
 * characters back to six-bit values by range tests and packs four of them into three bytes. No
 * state is kept between calls.
 */
#include "runner/library/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void Base64_Encode(const void* data, size_t length, char* out) {
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t o = 0;
    for (size_t i = 0; i < length; i += 3) {
        // The last group may hold one or two bytes; the absent ones count as zero bits and their
        // characters become '='. The single byte 77 gives indices 19 and 16, so "TQ==".
        const size_t n = length - i < 3 ? length - i : 3;
        const unsigned b0 = in[i], b1 = n > 1 ? in[i + 1] : 0, b2 = n > 2 ? in[i + 2] : 0;
        out[o++] = kAlphabet[b0 >> 2];
        out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[o++] = n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out[o++] = n > 2 ? kAlphabet[b2 & 63] : '=';
    }
    out[o] = '\0';
}

void Base64_Decode(const char* text, size_t capacity, unsigned char* out, bool terminate) {
    if (!text || !out || capacity == 0) return;
    const size_t room = capacity - 1;
    size_t o = 0;
    auto put = [&](unsigned char b) {
        if (o < room) out[o++] = b;
    };
    int group[4];
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int v = SextetOf(*p);
        if (v < 0) break;  // '=', blanks and any other character end the input
        group[have++] = v;
        if (have == 4) {
            put(uint8_t((group[0] << 2) | (group[1] >> 4)));
            put(uint8_t(((group[1] & 15) << 4) | (group[2] >> 2)));
            put(uint8_t(((group[2] & 3) << 6) | group[3]));
            have = 0;
        }
    }
    // A group cut short still yields its whole bytes: two values give one byte, three give two. A
    // single value holds just six bits, so it is dropped.
    if (have > 1) {
        for (int i = have; i < 4; ++i) group[i] = 0;
        put(uint8_t((group[0] << 2) | (group[1] >> 4)));
        if (have > 2) put(uint8_t(((group[1] & 15) << 4) | (group[2] >> 2)));
    }
    if (terminate && o < room) out[o] = 0;
}
