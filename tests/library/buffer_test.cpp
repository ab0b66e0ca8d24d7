/*
 * Runs the buffer classes through their common IBuffer interface and compares result codes,
 * positions and the raw bytes of the block. Make builds a buffer of the wanted kind, Val carries
 * script values in and out, and Bytes turns the whole block into a list to compare. Write and Read
 * start at m_position and move it on, so the calls in a test depend on their order and a Seek
 * often stands between them; Peek and Poke take an offset of their own. The early tests fix single
 * cases with worked bytes, and the last one drives random operations against a simple model.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/library/buffer.h"

namespace {

// Owns one script value for the length of a scope and frees it at the end. The overloaded
// operator& hands out the inner RValue, so &val can be passed wherever the buffer calls want an
// RValue*. Copying is deleted because two copies would free the same string.
struct Val {
    RValue v{};
    Val() { RValue_SetReal(&v, 0); }
    explicit Val(double d) { RValue_SetReal(&v, d); }
    explicit Val(const char* s) { RValue_SetString(&v, s); }
    ~Val() { RValue_Free(&v); }
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    RValue* operator&() { return &v; }
};

// Widens each byte to int so that expected lists can be plain numbers or characters. The list has
// m_size entries, so a comparison checks the size as well as the contents.
std::vector<int> Bytes(const IBuffer& b) { return std::vector<int>(b.m_pData, b.m_pData + b.m_size); }

// The fast kind has a class of its own whose constructor takes no kind; the other kinds share
// Buffer_Standard, which is told which one to be.
std::unique_ptr<IBuffer> Make(int32_t size, int32_t kind, int32_t alignment) {
    if (kind == BUFFER_FAST) return std::make_unique<Buffer_Fast>(size, alignment);
    return std::make_unique<Buffer_Standard>(size, kind, alignment);
}

}  // namespace

TEST(Buffer, FixedBufferRefusesWhatDoesNotFit) {
    auto b = Make(4, BUFFER_FIXED, 1);
    Val abc("abc"), one(1);
    // Three letters and the ending zero fill the four bytes exactly, which leaves the position at
    // the end for the refusals that follow.
    EXPECT_EQ(b->Write(BUFFER_STRING, &abc), 0);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{0x61, 0x62, 0x63, 0}));
    EXPECT_EQ(b->m_position, 4);
    EXPECT_EQ(b->Write(BUFFER_U8, &one), -2);
    Val out;
    EXPECT_EQ(b->Read(BUFFER_U8, &out), -1);
    EXPECT_EQ(out.v.val, -3);
    EXPECT_EQ(b->Write(BUFFER_F16, &one), -2);  // the end is checked before the type
    // Back at the start there is room again, so the checks on type and value are reached and give
    // -1 instead of -2.
    b->Seek(0, 0);
    EXPECT_EQ(b->Write(BUFFER_F16, &one), -1);
    EXPECT_EQ(b->Write(99, &one), -1);
    EXPECT_EQ(b->Write(BUFFER_STRING, &one), -1);  // a number is no text
}

TEST(Buffer, AlignmentPlacesValues) {
    auto b = Make(12, BUFFER_FIXED, 4);
    // A mark in the padding: after the byte at 0 the u32 moves from position 1 up to 4, and the
    // 0xAA must survive because skipped bytes are not cleared.
    b->m_pData[1] = 0xAA;
    Val five(5), seven(7);
    EXPECT_EQ(b->Write(BUFFER_U8, &five), 0);
    EXPECT_EQ(b->Write(BUFFER_U32, &seven), 0);
    EXPECT_EQ(b->m_position, 8);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{5, 0xAA, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Buffer, WrapBufferCarriesTheStreamAlignment) {
    auto b = Make(10, BUFFER_WRAP, 4);
    Val a(0x11111111), c(0x22222222), d(0x33333333), e(0x44444444);
    EXPECT_EQ(b->Write(BUFFER_U32, &a), 0);
    EXPECT_EQ(b->Write(BUFFER_U32, &c), 0);
    // The third value starts at 8, puts two bytes at 8 and 9 and the other two at 0 and 1. One
    // turn of 10 bytes leaves a wrap offset of 10 mod 4 = 2.
    EXPECT_EQ(b->Write(BUFFER_U32, &d), 0);
    EXPECT_EQ(b->m_position, 2);
    EXPECT_EQ(b->m_wrapOffset, 2);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{0x33, 0x33, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33}));
    // Position 2 plus wrap offset 2 is 4, already a multiple of the alignment, so the value goes
    // to 2 without padding. Aligning the bare position would have moved it to 4.
    EXPECT_EQ(b->Write(BUFFER_U32, &e), 0);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x22, 0x22, 0x33, 0x33}));
}

TEST(Buffer, GrowBufferDoubles) {
    auto b = Make(1, BUFFER_GROW, 1);
    Val v(0x01020304), one(1);
    // Four bytes in a block of one take two doublings, 1 to 2 to 4. The next byte needs a fifth,
    // so the size doubles again to 8 and the unused tail is zero.
    EXPECT_EQ(b->Write(BUFFER_U32, &v), 0);
    EXPECT_EQ(b->m_size, 4);
    EXPECT_EQ(b->Write(BUFFER_U8, &one), 0);
    EXPECT_EQ(b->m_size, 8);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{4, 3, 2, 1, 1, 0, 0, 0}));
}

// 2,097,151 doubles ten times to 2,147,482,624, inside the sizes Resize refuses.
TEST(Buffer, GrowthThatCannotBeHadIsRefused) {
    auto b = Make(2097151, BUFFER_GROW, 1);
    Val one(1);
    // Seek may go past the end of a grow buffer, and only the write asks for memory. Nine
    // doublings reach 1,073,741,312, still short of the position, so a tenth is needed. The
    // refused write must leave size and position as they were.
    b->Seek(0, 2147482000);
    EXPECT_EQ(b->Write(BUFFER_U8, &one), -2);
    EXPECT_EQ(b->m_size, 2097151);
    EXPECT_EQ(b->m_position, 2147482000);
    EXPECT_FALSE(b->Resize(INT32_MAX - 1023));
    b->Seek(0, 2097151);
    EXPECT_EQ(b->Write(BUFFER_U8, &one), 0) << "growth that can be had still happens";
    EXPECT_EQ(b->m_size, 4194302);
}

// A far position comes back into a wrap buffer in one step, the wrap offset
// advanced as that many turns of the size would.
TEST(Buffer, WrapBufferBringsFarPositionsBackAtOnce) {
    auto tiny = Make(1, BUFFER_WRAP, 1);
    Val seven(7), v(0x44332211), w(0x88776655);
    // In a buffer of one byte each turn takes off just 1, so stepping back turn by turn would need
    // about two thousand million steps.
    tiny->Seek(0, INT32_MAX);
    EXPECT_EQ(tiny->Write(BUFFER_U8, &seven), 0);
    EXPECT_EQ(Bytes(*tiny), (std::vector<int>{7}));

    // Stream position INT32_MAX aligns to 2^31: 214,748,364 turns of 10 bytes
    // back (offset 2,147,483,640 mod 4 = 0) leave position 8.
    auto b = Make(10, BUFFER_WRAP, 4);
    b->Seek(0, INT32_MAX);
    EXPECT_EQ(b->Write(BUFFER_U32, &v), 0);
    // The low bytes 0x11 and 0x22 land at 8 and 9, and the other two wrap to 0 and 1.
    EXPECT_EQ(Bytes(*b), (std::vector<int>{0x33, 0x44, 0, 0, 0, 0, 0, 0, 0x11, 0x22}));
    EXPECT_EQ(b->m_position, 2);
    EXPECT_EQ(b->m_wrapOffset, 2);
    // 2,147,483,630 aligns to 2,147,483,632: 214,748,363 turns (offset 2),
    // position 2; a byte there, then a u32 at stream position 8, offset 6.
    auto c = Make(10, BUFFER_WRAP, 4);
    c->Seek(0, 2147483630);
    EXPECT_EQ(c->Write(BUFFER_U8, &seven), 0);
    EXPECT_EQ(c->m_wrapOffset, 2);
    EXPECT_EQ(c->Write(BUFFER_U32, &w), 0);
    EXPECT_EQ(Bytes(*c), (std::vector<int>{0, 0, 7, 0, 0, 0, 0x55, 0x66, 0x77, 0x88}));
    Val out;
    c->Seek(0, INT32_MAX - 1);  // 2^31 - 2 aligns to 2^31: position 8 again
    // Position 8 holds the last two bytes of the u32 just written, 0x77 then 0x88, which read low
    // byte first as 0x8877.
    EXPECT_EQ(c->Read(BUFFER_U16, &out), 0);
    EXPECT_EQ(out.v.val, 0x8877);
}

TEST(Buffer, TextsAndInt64) {
    auto b = Make(4, BUFFER_FIXED, 1);
    b->m_pData[0] = 'h';
    b->m_pData[1] = 'i';
    b->m_pData[2] = 0;
    b->m_pData[3] = 'A';
    Val out;
    // Reading a text stops at the zero and steps over it, so two letters move the position by 3
    // and the 'A' stays unread.
    EXPECT_EQ(b->Read(BUFFER_TEXT, &out), 0);
    EXPECT_STREQ(RValue_GetStringText(&out.v), "hi");
    EXPECT_EQ(b->m_position, 3);
    // Peek gives no text for a string type: the out value, which held "hi", becomes the real
    // number 0.
    b->Peek(0, BUFFER_STRING, &out);
    EXPECT_EQ(RValue_Kind(&out.v), VALUE_REAL);
    EXPECT_EQ(out.v.val, 0);

    auto g = Make(1, BUFFER_GROW, 1);
    Val five(5);
    ASSERT_EQ(g->Write(BUFFER_U64, &five), 0);
    g->Seek(0, 0);
    // The 5 was written from a real but comes back as a 64-bit integer, so it is checked in v64
    // and not in val. Peek must give the same kind.
    ASSERT_EQ(g->Read(BUFFER_U64, &out), 0);
    EXPECT_EQ(RValue_Kind(&out.v), VALUE_INT64);
    EXPECT_EQ(out.v.v64, 5);
    g->Peek(0, BUFFER_U64, &out);
    EXPECT_EQ(RValue_Kind(&out.v), VALUE_INT64);
    EXPECT_EQ(out.v.v64, 5);

    g->Seek(0, 0);
    ASSERT_EQ(g->WriteString("save"), 0);
    g->Seek(0, 0);
    // The caller owns the returned text and gives it back through MemoryManager::Free.
    char* text = g->ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "save");
    MemoryManager::Free(text);
}

TEST(Buffer, SeekTable) {
    auto b = Make(8, BUFFER_FIXED, 1);
    // Base 2 counts back from the end: 8 - 0 = 8, and 8 - 100 is held at 0.
    EXPECT_EQ(b->Seek(2, 0), 8);
    EXPECT_EQ(b->Seek(2, 100), 0);
    EXPECT_EQ(b->Seek(0, -5), 0);
    // Base 1 moves from the current position. A fixed buffer accepts 20 although it has 8 bytes;
    // the write after it is what fails.
    EXPECT_EQ(b->Seek(1, 20), 20);
    Val one(1);
    EXPECT_EQ(b->Write(BUFFER_U8, &one), -2);
    EXPECT_EQ(b->Seek(1, -100), 0);
    EXPECT_EQ(b->Seek(7, 3), 0);
    auto w = Make(10, BUFFER_WRAP, 1);
    // A wrap buffer brings the result into its size: 0 + 25 becomes 5, then 5 - 7 = -2 becomes 8.
    EXPECT_EQ(w->Seek(1, 25), 5);
    EXPECT_EQ(w->Seek(1, -7), 8);
}

TEST(Buffer, ResizeKeepsAndClears) {
    auto b = Make(4, BUFFER_FIXED, 1);
    b->m_pData[0] = 9;
    b->m_pData[3] = 8;
    b->m_position = 3;
    EXPECT_TRUE(b->Resize(8));
    EXPECT_EQ(Bytes(*b), (std::vector<int>{9, 0, 0, 8, 0, 0, 0, 0}));
    EXPECT_EQ(b->m_position, 3);
    // Position 3 is no longer inside a block of 3 bytes, so it goes back to 0 instead of staying
    // at the end.
    EXPECT_TRUE(b->Resize(3));
    EXPECT_EQ(b->m_position, 0);
    EXPECT_FALSE(b->Resize(-1));  // refused: the size stays
    EXPECT_EQ(b->m_size, 3);
}

// A size of 0 is the hard case for wrapping, since a remainder by the size would divide by zero.
// Most calls here have no expected value; they only have to return.
TEST(Buffer, EmptyGrowAndWrapBuffersEndEveryOperation) {
    for (int32_t kind : {BUFFER_GROW, BUFFER_WRAP, BUFFER_FIXED}) {
        auto b = Make(0, kind, 4);
        Val one(1), out;
        // Only the grow kind can make room, so it alone takes the byte, and its buffer is no
        // longer empty for the calls below.
        EXPECT_EQ(b->Write(BUFFER_U8, &one), kind == BUFFER_GROW ? 0 : -2) << kind;
        b->Seek(0, 0);
        b->Seek(1, -3);
        b->Peek(-2, BUFFER_U8, &out);
        b->Poke(5, BUFFER_U8, &one);
        b->Fill(0, -1, BUFFER_U8, &one, -1, true);
        b->Copy(0, -1, b.get(), 0);
        b->MD5(&out, 0, -1);
        if (kind == BUFFER_WRAP) {
            EXPECT_EQ(b->Read(BUFFER_U8, &out), -1);
            EXPECT_EQ(out.v.val, -3);
        }
    }
}

TEST(Buffer, FillCases) {
    auto b = Make(10, BUFFER_FIXED, 1);
    for (int i = 0; i < 10; ++i) b->m_pData[i] = 0xEE;
    Val one(1), seven(7);
    // Values go to 0 and 4; a third would need bytes 8 to 11, so the two left over are cleared
    // instead of keeping 0xEE.
    b->Fill(0, 10, BUFFER_U32, &one, -1, true);
    EXPECT_EQ(Bytes(*b), (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    auto a = Make(10, BUFFER_FIXED, 4);
    for (int i = 0; i < 10; ++i) a->m_pData[i] = 0xEE;
    // With alignment 4 the single bytes land at 0, 4 and 8, and the padding between and after them
    // is cleared.
    a->Fill(0, 10, BUFFER_U8, &seven, -1, true);
    EXPECT_EQ(Bytes(*a), (std::vector<int>{7, 0, 0, 0, 7, 0, 0, 0, 7, 0}));
    auto s = Make(10, BUFFER_FIXED, 1);
    for (int i = 0; i < 10; ++i) s->m_pData[i] = 0xEE;
    // The range is bytes 1 to 8, so values start at 1, 4 and 7 and the last one ends exactly with
    // the range.
    s->Fill(1, 8, BUFFER_U16, &seven, 3, false);  // a stride keeps the gaps when asked
    EXPECT_EQ(Bytes(*s), (std::vector<int>{0xEE, 7, 0, 0xEE, 7, 0, 0xEE, 7, 0, 0xEE}));
}

TEST(Buffer, FastBufferTakesBytesOnly) {
    // The alignment of 8 has no effect: both bytes fit side by side in a block of 2. A signed byte
    // is refused although it has the same size, and 0x1FF is stored as its low byte, 255.
    auto b = Make(2, BUFFER_FAST, 8);
    Val v(0x1FF), out;
    EXPECT_EQ(b->Write(BUFFER_S8, &v), -4);
    EXPECT_EQ(b->Read(BUFFER_U16, &out), -4);
    EXPECT_EQ(b->Write(BUFFER_U8, &v), 0);
    EXPECT_EQ(b->Write(BUFFER_U8, &v), 0);
    EXPECT_EQ(b->Write(BUFFER_U8, &v), -2);
    b->Peek(1, BUFFER_U8, &out);
    EXPECT_EQ(out.v.val, 255);
}

TEST(Buffer, Base64AndDigests) {
    std::unique_ptr<IBuffer> e(IBuffer::IBufferEmpty());
    EXPECT_EQ(e->Base64Decode("QUJD", 0, -1), 1);
    // Three decoded bytes leave a size of 7 with four zeros behind them, so the calls below pass a
    // length of 3 to cover just the letters.
    EXPECT_EQ(Bytes(*e), (std::vector<int>{0x41, 0x42, 0x43, 0, 0, 0, 0}));
    Val out;
    e->Base64Encode(&out, 0, 3);
    EXPECT_STREQ(RValue_GetStringText(&out.v), "QUJD");
    e->MD5(&out, 0, 3);
    EXPECT_STREQ(RValue_GetStringText(&out.v), "902fbdd2b1df0c4f70b4a5d23525e932");
    e->SHA1(&out, 0, 3);
    EXPECT_STREQ(RValue_GetStringText(&out.v), "3c01bdbb26f358bab27f267924aa2c9a03fcfdb8");
    auto w = Make(3, BUFFER_WRAP, 1);
    std::memcpy(w->m_pData, "CAB", 3);
    w->MD5(&out, 1, 3);  // wraps: A, B, C
    EXPECT_STREQ(RValue_GetStringText(&out.v), "902fbdd2b1df0c4f70b4a5d23525e932");
}

TEST(Buffer, LoadRefusesWebAddresses) {
    // Names ending in .invalid are reserved and never resolve, so the test cannot reach a real
    // server.
    auto b = Make(0, BUFFER_GROW, 1);
    EXPECT_EQ(b->Load("http://example.invalid/a", 0, -1, 0), 0);
    EXPECT_EQ(b->Load("https://example.invalid/a", 0, -1, 0), 0);
}

TEST(Buffer, CopyEngineWrapsBothSides) {
    auto src = Make(4, BUFFER_WRAP, 1);
    std::memcpy(src->m_pData, "ABCD", 4);
    auto dst = Make(5, BUFFER_WRAP, 1);
    src->Copy(2, 4, dst.get(), 3);  // C D A B into 3, 4, 0, 1
    EXPECT_EQ(Bytes(*dst), (std::vector<int>{'A', 'B', 0, 'C', 'D'}));
    auto fixed = Make(3, BUFFER_FIXED, 1);
    src->Copy(0, 4, fixed.get(), 1);  // cut to the room left
    EXPECT_EQ(Bytes(*fixed), (std::vector<int>{0, 'A', 'B'}));
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(fixed.get(), src->m_pData, 4, 0, 1, 3, false, false, false), -1);
    std::unique_ptr<IBuffer> grow(IBuffer::IBufferEmpty());
    // The copy grows the target to just 2 + 4 = 6 bytes, where a Write would have doubled, and the
    // two bytes before the target offset are zero.
    src->Copy(1, -1, grow.get(), 2);  // the whole source size, wrapping in the source
    EXPECT_EQ(Bytes(*grow), (std::vector<int>{0, 0, 'B', 'C', 'D', 'A'}));
}

TEST(Buffer, ByteStreams) {
    std::unique_ptr<IBuffer> g(IBuffer::IBufferEmpty());
    EXPECT_EQ(g->WriteBytes("hello", 1, 5), 5);
    // Like Copy, WriteBytes grows to the exact need, 5 and not 8.
    EXPECT_EQ(g->m_size, 5);
    EXPECT_EQ(g->m_usedSize, 5);
    g->Seek(0, 0);
    char out[8] = {};
    // Eight bytes are asked for and five are there, so the count is cut short. The zeroed array
    // supplies the end of the string.
    EXPECT_EQ(g->ReadBytes(out, 1, 8), 5);
    EXPECT_STREQ(out, "hello");
    auto w = Make(4, BUFFER_WRAP, 1);
    w->m_position = 3;
    EXPECT_EQ(w->WriteBytes("xyz", 1, 3), 3);
    EXPECT_EQ(Bytes(*w), (std::vector<int>{'y', 'z', 0, 'x'}));
    EXPECT_EQ(w->m_position, 2);
}

// Random operations against a plain byte model (fixed and grow kinds,
// alignment 1), and against the invariants in every kind and alignment; the
// ASan build checks that no operation touches memory outside the block.
TEST(Buffer, SeededRandomOperationsMatchTheModel) {
    // The fixed seed makes a failure repeatable; the round and step in the messages tell where it
    // happened.
    std::mt19937 rng(20241);
    for (int round = 0; round < 300; ++round) {
        const int32_t kind = int32_t(rng() % 5);
        const int32_t alignment = 1 << (rng() % 4);
        auto b = Make(int32_t(rng() % 24), kind, alignment);
        // Padding and wrapping are left out of the model, so with other kinds or alignments only
        // the invariants after the switch are checked.
        const bool modelled = (kind == BUFFER_FIXED || kind == BUFFER_GROW) && alignment == 1;
        std::vector<uint8_t> model(b->m_pData, b->m_pData + b->m_size);
        int64_t pos = 0;
        for (int step = 0; step < 200; ++step) {
            // The model stores a value as the low n bytes of an integer, lowest first, so this
            // range must stay with types for which that holds.
            const int32_t type = int32_t(1 + rng() % 6);
            const int32_t n = Buffer_SizeOfType(type);
            // From -35000 to 34999, so some values lie outside the signed 16-bit range and
            // narrowing is tested too.
            Val value(double(int32_t(rng() % 70000) - 35000)), out;
            switch (rng() % 7) {
                case 0: {
                    const int32_t r = b->Write(type, &value);
                    if (!modelled || kind == BUFFER_FAST) break;
                    if (pos + n > int64_t(model.size())) {
                        if (kind == BUFFER_FIXED) {
                            ASSERT_EQ(r, -2);
                            break;
                        }
                        // Repeats the doubling rule, starting from 1 when empty: with 5 bytes,
                        // position 6 and a 4-byte value, 5 becomes 10. Bytes skipped by a seek
                        // past the end are zero.
                        size_t grown = model.empty() ? 1 : model.size();
                        while (grown < size_t(pos + n)) grown *= 2;
                        model.resize(grown, 0);
                    }
                    ASSERT_EQ(r, 0);
                    for (int32_t i = 0; i < n; ++i) model[size_t(pos + i)] = uint8_t(int64_t(value.v.val) >> (8 * i));
                    pos += n;
                    break;
                }
                case 1: {
                    const int32_t r = b->Read(type, &out);
                    if (!modelled) break;
                    if (pos + n > int64_t(model.size())) {
                        // A read that does not fit leaves the position alone and puts -3 in the
                        // out value.
                        ASSERT_EQ(r, -1);
                        ASSERT_EQ(out.v.val, -3);
                    } else {
                        ASSERT_EQ(r, 0);
                        pos += n;
                    }
                    break;
                }
                case 2: {
                    const int32_t to = int32_t(rng() % 40) - 5;
                    b->Seek(0, to);
                    pos = to < 0 ? 0 : to;
                    break;
                }
                case 3:
                    // The model is not touched, so the comparison after the switch shows that Peek
                    // changes neither bytes nor position, even for offsets outside the block.
                    b->Peek(int32_t(rng() % 40) - 5, type, &out);
                    break;
                case 4: {
                    const int32_t at = int32_t(rng() % 40) - 5;
                    b->Poke(at, type, &value);
                    // A poke that does not fit whole is dropped, and it neither grows a grow
                    // buffer nor moves the position.
                    if (modelled && at >= 0 && at + n <= int32_t(model.size())) {
                        for (int32_t i = 0; i < n; ++i) model[size_t(at + i)] = uint8_t(int64_t(value.v.val) >> (8 * i));
                    }
                    break;
                }
                case 5: {
                    const int32_t size = int32_t(rng() % 40);
                    b->Resize(size);
                    model.resize(size_t(size), 0);
                    // The position returns to 0 when the new size does not reach past it, even if
                    // the block grew, as after a seek far beyond the end.
                    if (pos >= size) pos = 0;
                    break;
                }
                default:
                    b->Fill(int32_t(rng() % 30) - 3, int32_t(rng() % 30) - 3, type, &value, int32_t(rng() % 6) - 1,
                            rng() % 2 == 0);
                    // Fill is not modelled: the model takes over the buffer's bytes, so this step
                    // checks only the position and the invariants. FillCases covers the contents.
                    model.assign(b->m_pData, b->m_pData + b->m_size);
                    break;
            }
            ASSERT_GE(b->m_position, 0);
            ASSERT_LE(b->m_usedSize, b->m_size);
            // The wrap offset is a remainder by the alignment, so it stays below it in every kind.
            ASSERT_LT(b->m_wrapOffset, b->m_alignment);
            if (modelled) {
                ASSERT_EQ(std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_size), model) << round << " " << step;
                ASSERT_EQ(b->m_position, pos) << round << " " << step;
            }
        }
    }
}
