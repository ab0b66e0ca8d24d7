/*
 * Computes MD5 and SHA-1 digests of byte ranges and writes them as lowercase hex. Both gather
 * input in a 64 byte block inside the context and mix each full block into the running state, so a
 * message may arrive in pieces of any size. A context must go through init, input and the final
 * step in that order before its hex form is read. The two differ in byte order: MD5 reads and
 * writes words lowest byte first, SHA-1 highest byte first. The one-call helpers at the end run
 * the whole sequence on a local context.
 */
#include "runner/library/digest.h"

#include <cstdio>
#include <cstring>

namespace {

// n must be from 1 to 31, since a shift by 32 is undefined for a 32 bit value. The callers here
// pass only fixed amounts in that range.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shifts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4,  11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Md5Block(uint32_t state[4], const unsigned char block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, lowest first, so the result does not depend on the byte order or
        // alignment rules of the machine.
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each group of 16 steps uses every message word once, in an order set by g: the second group
    // starts with words 1, 6 and 11, the third with 5, 8 and 11.
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    // Adds to the earlier state instead of replacing it, which chains each block to those before
    // it. Unsigned overflow wraps, as the algorithm requires.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Sha1Block(SHA1Context* c) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t(c->block[t * 4]) << 24 | uint32_t(c->block[t * 4 + 1]) << 16 |
               uint32_t(c->block[t * 4 + 2]) << 8 | uint32_t(c->block[t * 4 + 3]);
    }
    // Stretches the 16 message words to 80, each new one built from four earlier ones, so the loop
    // has to run upwards.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = c->digest[0], b = c->digest[1], cc = c->digest[2], d = c->digest[3], e = c->digest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & cc) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ cc ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & cc) | (b & d) | (cc & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ cc ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = cc;
        cc = Rotl(b, 30);
        b = a;
        a = temp;
    }
    c->digest[0] += a;
    c->digest[1] += b;
    c->digest[2] += cc;
    c->digest[3] += d;
    c->digest[4] += e;
    // SHA1_Input and the padding in SHA1_Result both rely on this reset to start filling the next
    // block at 0.
    c->blockIndex = 0;
}

}  // namespace

void MD5_Init(MD5_CTX* c) {
    c->count[0] = c->count[1] = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
    std::memset(c->buffer, 0, sizeof c->buffer);
    std::memset(c->digest, 0, sizeof c->digest);
}

void MD5_Update(MD5_CTX* c, const void* bytes, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // The count is kept in bits, so shifting by 3 gives bytes and the mask gives the fill of the
    // current block. After 70 bytes the index is 6.
    size_t index = (c->count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(c->count[1]) << 32 | c->count[0]) + uint64_t(count) * 8;
    c->count[0] = uint32_t(bits);
    c->count[1] = uint32_t(bits >> 32);
    while (count > 0) {
        // Takes what fits: with 60 bytes buffered and 10 given, the first pass copies 4 and mixes
        // the block, the second copies the other 6.
        const size_t take = count < 64 - index ? count : 64 - index;
        std::memcpy(c->buffer + index, p, take);
        index += take;
        p += take;
        count -= take;
        if (index == 64) {
            Md5Block(c->state, c->buffer);
            index = 0;
        }
    }
}

void MD5_Final(MD5_CTX* c) {
    unsigned char length[8];
    // The length must be saved before padding, because MD5_Update adds the padding bytes to the
    // count as well.
    for (int i = 0; i < 4; ++i) {
        length[i] = uint8_t(c->count[0] >> (8 * i));
        length[i + 4] = uint8_t(c->count[1] >> (8 * i));
    }
    const size_t index = (c->count[0] >> 3) & 63;
    static const unsigned char kPad[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length. A 3 byte message gets 53 bytes of
    // padding; with 60 bytes in the block it gets 60, which spills into another block. At least
    // one byte is always added, and at most 64, the size of kPad.
    MD5_Update(c, kPad, index < 56 ? 56 - index : 120 - index);
    MD5_Update(c, length, 8);
    // Lowest byte first: a state word 0x67452301 would give the bytes 01 23 45 67.
    for (int i = 0; i < 16; ++i) c->digest[i] = uint8_t(c->state[i / 4] >> (8 * (i % 4)));
}

void SHA1_Init(SHA1Context* c) {
    std::memset(c, 0, sizeof *c);
    c->digest[0] = 0x67452301;
    c->digest[1] = 0xEFCDAB89;
    c->digest[2] = 0x98BADCFE;
    c->digest[3] = 0x10325476;
    c->digest[4] = 0xC3D2E1F0;
}

void SHA1_Input(SHA1Context* c, const void* bytes, size_t count) {
    // An empty input returns before the checks, so it does not spoil a context that is already
    // finished.
    if (count == 0) return;
    // Input after the result marks the context corrupted, and from then on SHA1_Result returns 0.
    if (c->computed || c->corrupted) {
        c->corrupted = 1;
        return;
    }
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        c->lengthLow += 8;
        // The low word wrapping to 0 carries into the high word; if that wraps too, the length no
        // longer fits and the context is marked corrupted.
        if (c->lengthLow == 0 && ++c->lengthHigh == 0) {
            c->corrupted = 1;  // message too long
            return;
        }
        c->block[c->blockIndex++] = p[i];
        if (c->blockIndex == 64) Sha1Block(c);
    }
}

int SHA1_Result(SHA1Context* c) {
    if (c->corrupted) return 0;
    // A repeated call keeps the digest, where padding a second time would change it.
    if (c->computed) return 1;
    c->block[c->blockIndex++] = 0x80;
    // The length needs the last 8 bytes. With 55 message bytes the 0x80 brings the index to
    // exactly 56 and one block is enough; with 60 it becomes 61, so this block is zero-filled and
    // mixed and the length goes into the next.
    if (c->blockIndex > 56) {
        while (c->blockIndex < 64) c->block[c->blockIndex++] = 0;
        Sha1Block(c);
    }
    while (c->blockIndex < 56) c->block[c->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        c->block[56 + i] = uint8_t(c->lengthHigh >> (24 - 8 * i));
        c->block[60 + i] = uint8_t(c->lengthLow >> (24 - 8 * i));
    }
    Sha1Block(c);
    c->computed = 1;
    return 1;
}

std::string MD5_Hex(const MD5_CTX& finished) {
    char text[33];
    // Each write puts its NUL where the next pair begins, and the last one lands in text[32],
    // hence the 33 bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", finished.digest[i]);
    return std::string(text, 32);
}

std::string SHA1_Hex(const SHA1Context& finished) {
    char text[41];
    // Printing whole words gives their highest byte first, the order SHA-1 uses, and the zero
    // padding keeps each word at 8 digits.
    for (int i = 0; i < 5; ++i) std::snprintf(text + i * 8, 9, "%08x", finished.digest[i]);
    return std::string(text, 40);
}

// With a count of 0 the bytes are not read, and the result is the digest of the empty message.
std::string Digest_MD5Hex(const void* bytes, size_t count) {
    MD5_CTX c;
    MD5_Init(&c);
    MD5_Update(&c, bytes, count);
    MD5_Final(&c);
    return MD5_Hex(c);
}

std::string Digest_SHA1Hex(const void* bytes, size_t count) {
    SHA1Context c;
    SHA1_Init(&c);
    SHA1_Input(&c, bytes, count);
    SHA1_Result(&c);
    return SHA1_Hex(c);
}
