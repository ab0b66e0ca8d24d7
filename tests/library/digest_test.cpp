/*
 * Checks the CRC-32, MD5 and SHA-1 code against independent implementations: zlib for the
 * checksum, md5sum and sha1sum for the digests. The random inputs have fixed seeds, so a failure
 * can be repeated. Further tests feed the digests in pieces and pin down what a SHA-1 context does
 * once its result has been taken.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runner/core/crc32.h"
#include "runner/library/digest.h"
#include "support/test_support.h"

namespace {

// The first word of a coreutils digest tool's output for the file.
std::string ToolDigest(const std::string& tool, const std::string& path) {
    // env looks the tool up on the PATH. Its output is the digest, a space and the file name, so
    // the text before the first space is the digest.
    qbtest::ProcessResult r = qbtest::RunProcess("/usr/bin/env", {tool, path});
    EXPECT_EQ(r.exitCode, 0) << tool << " failed";
    return r.out.substr(0, r.out.find(' '));
}

}  // namespace

TEST(Digest, CrcIsTheComplementOfZlib) {
    // The standard checksum of abc is 0x352441C2, and inverting its bits gives 0xCADBBE3D. For no
    // bytes the standard value 0 becomes 0xFFFFFFFF.
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_Bytes("abc", 0), 0xFFFFFFFFu);
    std::mt19937 rng(24);
    for (size_t n : {1u, 7u, 64u, 1000u}) {
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = uint8_t(rng());
        const uint32_t standard = uint32_t(crc32(0, bytes.data(), uInt(n)));
        EXPECT_EQ(CRC32_Bytes(bytes.data(), n), ~standard) << n;
    }
}

TEST(Digest, MatchesMd5sumAndSha1sum) {
    qbtest::TempDir dir;
    std::mt19937 rng(7);
    // Lengths around the 55/56/64-byte padding edges, empty included.
    for (size_t n : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 100000u}) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = char(rng());
        const std::string path = dir.file("in" + std::to_string(n));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tools read the file.
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(Digest_MD5Hex(bytes.data(), n), ToolDigest("md5sum", path)) << n;
        EXPECT_EQ(Digest_SHA1Hex(bytes.data(), n), ToolDigest("sha1sum", path)) << n;
    }
}

TEST(Digest, StreamedInputGivesTheWholeDigest) {
    const std::string text = "The quick brown fox jumps over the lazy dog, again and again and again and again.";
    MD5_CTX m;
    MD5_Init(&m);
    SHA1Context s;
    SHA1_Init(&s);
    // Seven does not divide 64, so the tenth piece, bytes 63 to 69, straddles a block edge. The
    // last piece of the 81 bytes has just 4.
    for (size_t i = 0; i < text.size(); i += 7) {
        MD5_Update(&m, text.data() + i, std::min<size_t>(7, text.size() - i));
        SHA1_Input(&s, text.data() + i, std::min<size_t>(7, text.size() - i));
    }
    MD5_Final(&m);
    ASSERT_EQ(SHA1_Result(&s), 1);
    EXPECT_EQ(MD5_Hex(m), Digest_MD5Hex(text.data(), text.size()));
    EXPECT_EQ(SHA1_Hex(s), Digest_SHA1Hex(text.data(), text.size()));
}

TEST(Digest, Sha1InputAfterResultCorrupts) {
    SHA1Context s;
    SHA1_Init(&s);
    SHA1_Input(&s, "abc", 3);
    ASSERT_EQ(SHA1_Result(&s), 1);
    const std::string before = SHA1_Hex(s);
    EXPECT_EQ(before, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(SHA1_Result(&s), 1);  // a second result does not pad again
    EXPECT_EQ(SHA1_Hex(s), before);
    SHA1_Input(&s, "", 0);  // a count of 0 does nothing
    EXPECT_EQ(SHA1_Result(&s), 1);
    // Input after the result leaves the finished digest alone but marks the context, and the next
    // SHA1_Result reports that with 0.
    SHA1_Input(&s, "d", 1);
    EXPECT_EQ(SHA1_Hex(s), before);
    EXPECT_EQ(SHA1_Result(&s), 0);
}
