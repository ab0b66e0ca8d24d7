// MD5 (RFC 1321) and SHA-1 (FIPS 180-1, with the streaming interface of
// RFC 3174), and the lowercase hexadecimal forms the buffers and the string
// digest builtins give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MD5_CTX {
    uint32_t count[2];  // bits, low word first
    uint32_t state[4];
    unsigned char buffer[64];
    unsigned char digest[16];
};

void MD5_Init(MD5_CTX* context);
void MD5_Update(MD5_CTX* context, const void* bytes, size_t count);
// Pads, and leaves the 16 digest bytes in context->digest.
void MD5_Final(MD5_CTX* context);

struct SHA1Context {
    uint32_t digest[5];
    uint32_t lengthLow;
    uint32_t lengthHigh;
    unsigned char block[64];
    int blockIndex;
    int computed;
    int corrupted;
};

void SHA1_Init(SHA1Context* context);
// Input after the result, or past 2^64 bits, marks the context corrupted.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t count);
// Pads once; 1, or 0 for a corrupted context.
int SHA1_Result(SHA1Context* context);

// "%02x" per digest byte: 32 characters.
std::string MD5_Hex(const MD5_CTX& finished);
// "%08x" per digest word: 40 characters.
std::string SHA1_Hex(const SHA1Context& finished);
std::string Digest_MD5Hex(const void* bytes, size_t count);
std::string Digest_SHA1Hex(const void* bytes, size_t count);
