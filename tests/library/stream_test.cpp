/*
 * Checks the byte stream CStream and the inflating of zlib blocks by ZDecompressStream. A stream
 * is one memory block with a size and a position: reads and writes move the position, and a write
 * past the end enlarges the block. Size and position therefore differ after most growth, and the
 * tests compare the one or the other on purpose. The later tests use streams as the source and
 * result of a decompression and as the target of a sandboxed file load. Text and streams handed
 * out by these calls are released by the test that received them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "python_tool.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/stream.h"
#include "sandbox_fixture.h"
#include "support/test_support.h"

namespace {

// ConvertToString hands over a block that the caller frees, and gives null for a stream without
// bytes, which becomes empty text here.
std::string Hex(const CStream& s) {
    char* text = s.ConvertToString();
    std::string out = text ? text : "";
    QB_FREE(text);
    return out;
}

// Copies the whole block up to its size, including zero bytes added by growth, not just what was
// written up to the position.
std::vector<uint8_t> Bytes(const CStream& s) { return {s.GetBuffer(), s.GetBuffer() + s.GetSize()}; }

// A lone last digit is ignored. Text that does not begin with a hex digit in some pair makes stoi
// throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(Stream, WritesGrowToDoubleOrWhatIsNeeded) {
    CStream s(0);
    // Twice a size of 0 is still 0, so the 4 bytes needed decide the first block. The second write
    // needs 8, which is also twice 4.
    s.WriteInteger(302);
    EXPECT_EQ(s.GetSize(), 4);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(Hex(s), "2E01000001000000");

    const uint8_t twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The write needs 8 + 12 = 20 bytes, more than 2 * 8 = 16.
    EXPECT_EQ(s.WriteBuffer(twelve, 12), 12);
    EXPECT_EQ(s.GetSize(), 20) << "position + count beats twice the size";
    // Now 20 + 4 = 24 is needed but 2 * 20 = 40 is larger. The position stands at 24, so bytes 24
    // to 39 have not been written.
    s.WriteInteger(7);
    EXPECT_EQ(s.GetSize(), 40) << "then twice the size beats position + 4";
    EXPECT_EQ(s.GetBuffer()[39], 0) << "new bytes are zero";
    EXPECT_EQ(s.WriteBuffer(twelve, 0), 0);
    EXPECT_EQ(s.WriteBuffer(nullptr, 4), 0);
}

TEST(Stream, EveryWidthIsLittleEndianAndReadsBack) {
    CStream s(0);
    s.WriteInteger(-2);
    s.WriteInteger64(0x0102030405060708LL);
    s.WriteReal(1.0);
    // A string is stored as a 32-bit length and its bytes, without a terminator. Null text is
    // stored as the length 0 alone.
    s.WriteString("ab");
    s.WriteString(nullptr);
    const std::vector<uint8_t> expected = {0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                           2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0};
    std::vector<uint8_t> written = Bytes(s);
    // The block has doubled beyond the 30 bytes written, so the unused tail is cut off before the
    // comparison.
    written.resize(static_cast<size_t>(s.GetPosition()));
    EXPECT_EQ(written, expected);

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadInteger64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadReal(), 1.0);
    // The terminator is not in the stream, so ReadString returns a block of its own with one
    // added, to be freed by the caller.
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    QB_FREE(text);
    EXPECT_EQ(s.ReadString(), nullptr) << "a zero length gives no text";
}

TEST(Stream, ReadsNeverPassTheEnd) {
    CStream s(0);
    s.WriteInteger(5);
    // Needing 6 bytes doubles the block from 4 to 8, so the stream ends with "xy" and two zero
    // bytes.
    s.WriteBuffer("xy", 2);
    const int64_t end = s.GetPosition();  // 6 of 8 bytes written; the block is 8
    s.SetPosition(static_cast<int32_t>(s.GetSize()));
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadInteger64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), s.GetSize()) << "a read at the end leaves the position";

    // Starting inside the block but running past it fails the same way.
    s.SetPosition(static_cast<int32_t>(s.GetSize() - 2));
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), s.GetSize() - 2);
    // Four bytes remain where eight are wanted. The read gives 0 and does not move, instead of
    // using up the part that is there.
    s.SetPosition(4);
    EXPECT_EQ(s.ReadInteger64(), 0);
    EXPECT_EQ(s.GetPosition(), 4);

    // A length prefix larger than what follows gives no text.
    s.SetPosition(0);
    // The first four bytes hold 5, but just 4 bytes follow them in the block.
    EXPECT_EQ(s.ReadString(), nullptr);

    char buf[16] = {};
    s.SetPosition(4);
    // Unlike the reads of fixed width, ReadBuffer accepts a short count: it delivers the 4
    // remaining bytes and moves to the end, so the next call returns 0.
    EXPECT_EQ(s.ReadBuffer(buf, 16), s.GetSize() - 4) << "only what remains";
    EXPECT_EQ(std::string(buf, 2), "xy");
    EXPECT_EQ(s.ReadBuffer(buf, 4), 0);
    s.SetPosition(-4);
    EXPECT_EQ(s.ReadBuffer(buf, 4), 0) << "a position before the block reads nothing";
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(end, 6);
}

TEST(Stream, SeekByOrigin) {
    // The constructor's argument is the size, so origin 2 counts from 10 and -1 gives 9. Origin 0
    // counts from the start and origin 1 from the position, 3 + 2 = 5.
    CStream s(10);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(2, 1), 5);
    EXPECT_EQ(s.Seek(-1, 2), 9);
    EXPECT_EQ(s.Seek(100, 7), 9) << "an unknown origin leaves the position";
}

TEST(Stream, HexTextCountsValidPairsAndDecodesFromTheStart) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // The number of valid pairs fixes the size of the result, but decoding begins at the first
    // character. So "zz41" gives one byte, and it is not 0x41.
    const Case cases[] = {
        {"0a0B", {0x0A, 0x0B}},
        {"zz41", {0x43}},  // one pair counts; the first pair is decoded
        {"41A", {0x41}},   // the lone last digit never counts
        {"fF00", {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        CStream s(0);
        // Leaves an old block and the position 4, so the checks show that the conversion replaces
        // the block and returns the position to 0.
        s.WriteInteger(99);
        s.ConvertFromString(c.text);
        EXPECT_EQ(Bytes(s), c.bytes) << c.text;
        EXPECT_EQ(s.GetPosition(), 0) << c.text;
    }
    CStream empty(0);
    EXPECT_EQ(empty.ConvertToString(), nullptr);
}

TEST(Stream, CopyFromSharesOrCopies) {
    CStream source(0);
    source.WriteBuffer("abcdefgh", 8);
    source.SetPosition(2);
    CStream view(0);
    // With the last argument true the view points into the source's block at position 2, and the
    // source moves on by the 3 bytes taken.
    view.CopyFrom(&source, 3, true);
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_EQ(view.GetBuffer(), source.GetBuffer() + 2);
    EXPECT_EQ(source.GetPosition(), 5);
    // The write at 3 does not fit in a view of size 3. If it went into the shared memory it would
    // overwrite the source's 'f' at index 5.
    view.SetPosition(3);
    view.WriteBuffer("Z", 1);  // growth gives the view its own block
    EXPECT_NE(view.GetBuffer(), source.GetBuffer() + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 8), "abcdefgh");

    CStream over(0);
    // The source stands at 5 of 8, so the 100 bytes asked for shrink to 3.
    over.CopyFrom(&source, 100, true);
    EXPECT_EQ(over.GetSize(), 3) << "a view never reaches past the source";

    CStream copy(0);
    source.SetPosition(6);
    // Only "gh" is left from position 6. A true copy leaves its own position after the copied
    // bytes, here at 2.
    copy.CopyFrom(&source, 10, false);
    EXPECT_EQ(copy.GetPosition(), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetBuffer()), 2), "gh");
    CStream whole(0);
    // A count of 0 takes the whole source from its start, although the source's position is
    // already at the end.
    whole.CopyFrom(&source, 0, false);
    EXPECT_EQ(whole.GetPosition(), 8);
    EXPECT_EQ(source.GetPosition(), 8);
}

TEST(Stream, UnscrambleIsAPermutationFromTheSeed) {
    CStream a(256);
    CStream b(256);
    // Each byte holds its own index, so a value found elsewhere afterwards shows that it was
    // moved.
    for (int i = 0; i < 256; ++i) a.GetBuffer()[i] = b.GetBuffer()[i] = static_cast<uint8_t>(i);
    a.Unscramble(1234, 0, 0);
    // This run is limited to the 32 bytes from offset 16, that is 16 to 47. Inside that range it
    // must agree with the full run of the same seed, and outside it nothing may change.
    b.Unscramble(1234, 16, 32);
    std::vector<bool> seen(256, false);
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        seen[a.GetBuffer()[i]] = true;
        moved += a.GetBuffer()[i] != i;
        const int expected = i < 16 || i >= 48 ? i : a.GetBuffer()[i];
        EXPECT_EQ(b.GetBuffer()[i], expected) << i;
    }
    // 256 different values in 256 places mean that no byte was lost or doubled.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    EXPECT_GT(moved, 128);
}

// A zlib block made by python3's zlib module, behind its 32-bit length.
class ZStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless setting belongs to the whole process, so the old value is kept for TearDown
        // to put back.
        m_headless = Console_IsHeadless();
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
    }
    void TearDown() override {
        // The log file lies in m_dir, which goes away with the fixture after TearDown, so output
        // is detached from it first.
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(m_headless);
    }
    std::string DebugLog() const { return qbtest::ReadFile(m_dir.file("debug.log")); }

    qbtest::TempDir m_dir;
    bool m_headless = false;
};

TEST_F(ZStreamTest, InflatesABlockMadeByAStandardTool) {
    // The fixed seed makes the same 66000 bytes on each run. The 30000 random bytes hardly
    // compress and keep the block above 16384, while the repeated word gives the inflater long
    // matches.
    const qbtest::ProcessResult made = libtest::RunPython(
        "import random, zlib\n"
        "raw = random.Random(5).randbytes(30000) + b'plomwick ' * 4000\n"
        "print(raw.hex()); print(zlib.compress(raw, 9).hex())");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::vector<std::string> lines = qbtest::SplitLines(made.out);
    ASSERT_GE(lines.size(), 2u);
    const std::vector<uint8_t> raw = FromHex(lines[0]);
    const std::vector<uint8_t> packed = FromHex(lines[1]);
    ASSERT_GT(packed.size(), 16384u) << "the input must take more than one chunk";

    CStream source(0);
    // The source holds the packed length, the packed bytes and then 77. Reading 77 afterwards
    // proves that the inflater took no more than its block.
    source.WriteInteger(static_cast<int32_t>(packed.size()));
    source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
    source.WriteInteger(77);  // what follows the block stays for the caller
    source.SetPosition(0);
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    // The result's block may be larger than the inflated data, so just the first raw.size() bytes
    // are compared.
    std::vector<uint8_t> inflated(out->GetBuffer(), out->GetBuffer() + raw.size());
    EXPECT_EQ(inflated, raw);
    EXPECT_GE(out->GetSize(), static_cast<int64_t>(raw.size()));
    EXPECT_EQ(source.GetPosition(), 4 + static_cast<int64_t>(packed.size()));
    EXPECT_EQ(source.ReadInteger(), 77);
    // The returned stream belongs to the caller.
    out->Delete();
    const std::string log = DebugLog();
    EXPECT_NE(log.find("ZDecompressStream " + std::to_string(packed.size()) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Done ZDecompressStream\n"), std::string::npos);

    // Cut short, damaged, or a length past the data: no stream.
    for (size_t keep : {size_t{10}, packed.size() / 2, packed.size() - 1}) {
        CStream cut(0);
        cut.WriteInteger(static_cast<int32_t>(keep));
        cut.WriteBuffer(packed.data(), static_cast<int64_t>(keep));
        cut.SetPosition(0);
        EXPECT_EQ(ZDecompressStream(&cut), nullptr) << keep;
    }
    std::vector<uint8_t> damaged = packed;
    // The first byte belongs to the zlib header, so the inflater cannot accept the block from its
    // start.
    damaged[0] ^= 0xFF;
    CStream bad(0);
    bad.WriteInteger(static_cast<int32_t>(damaged.size()) + 1000);
    bad.WriteBuffer(damaged.data(), static_cast<int64_t>(damaged.size()));
    bad.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&bad), nullptr);
}

using StreamFile = libtest::Sandbox;

// A file read whole through the sandbox: the save area's copy first, then the
// game's; the skipped bytes are left out and the position is kept.
TEST_F(StreamFile, LoadFromFileReadsTheSandboxesFileLessItsSkip) {
    Put(libtest::g_game + "shipped.bin", "game file");
    Put(libtest::g_game + "both.bin", "game copy");
    Put(libtest::g_save + "both.bin", "saved copy");
    // Skipping 6 bytes of "saved copy" leaves "copy". A skip past the end still counts as found
    // but leaves no bytes, and a negative one acts as 0. A missing file gives false and also drops
    // the old block.
    const struct {
        const char* name;
        int64_t skip;
        bool found;
        std::string bytes;
    } cases[] = {
        {"shipped.bin", 0, true, "game file"},
        {"both.bin", 0, true, "saved copy"},
        {"both.bin", 6, true, "copy"},
        {"both.bin", 99, true, ""},
        {"both.bin", -3, true, "saved copy"},
        {"missing.bin", 0, false, ""},
    };
    for (const auto& c : cases) {
        CStream s(0);
        s.WriteInteger(7);  // an old block, and the position 4
        EXPECT_EQ(s.LoadFromFile(c.name, c.skip), c.found) << c.name << " " << c.skip;
        const std::vector<uint8_t> bytes = Bytes(s);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name << " " << c.skip;
        EXPECT_EQ(s.GetPosition(), 4) << "the position stays";
        if (c.bytes.empty()) {
            EXPECT_EQ(s.GetBuffer(), nullptr);
        }
    }
}

}  // namespace
