// buffer_get_surface and buffer_set_surface on the offscreen device: rows of
// 32-bit pixels, gap bytes apart, between a surface and a buffer.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/surface_fixture.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"

namespace qbtest {
namespace {

// Moves pixel blocks between an offscreen surface and a script buffer through the two builtins and
// compares raw bytes. The fixture registers the buffer functions and empties the buffer table
// around each test. Surface and Buffer each make a filled object and return the index that Call
// passes on, and Bytes copies a buffer out so that a whole block, untouched bytes included, is
// compared at once.
class BufferSurface : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        Buffer_RegisterFunctions();
        // Emptied before the test as well, so that buffers from elsewhere in the process cannot
        // answer to an index a test expects to be free, such as 7.
        Buffer_DeleteAll();
    }
    void TearDown() override {
        Buffer_DeleteAll();
        SurfaceTest::TearDown();
    }
    int Surface(int w, int h, uint32_t colour) {
        const int id = Create(w, h);
        Fill(id, colour);
        return id;
    }
    int Buffer(int size, uint8_t fill) {
        const int b = Buffer_Create(size, BUFFER_FIXED, 1);
        std::fill(Buffer_Get(b)->m_pData, Buffer_Get(b)->m_pData + size, fill);
        return b;
    }
    std::vector<uint8_t> Bytes(int b) {
        IBuffer* buffer = Buffer_Get(b);
        return std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + buffer->m_size);
    }
};

TEST_F(BufferSurface, RowsGoToTheOffsetAndSkipTheGap) {
    const int s = Surface(2, 2, 0x80FF0000u);  // script colour 0xAABBGGRR: blue, alpha 0x80
    // offset 1, gap 3: rows at 1..8 and 12..19; 1 + 1 * (8 + 3) + 8 = 20 bytes.
    const int b = Buffer(20, 0xEE);
    Call("buffer_get_surface", {Real(b), Real(s), Real(0), Real(1), Real(3)});
    EXPECT_EQ(error, "");
    const std::vector<uint8_t> blue = {0xFF, 0x00, 0x00, 0x80};  // the device's B, G, R, A
    std::vector<uint8_t> want = {0xEE};
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 2; ++px) want.insert(want.end(), blue.begin(), blue.end());
        // The gap stands between rows, not after the last one, so the buffer may end with the last
        // pixel.
        if (row == 0) want.insert(want.end(), 3, 0xEE);
    }
    EXPECT_EQ(Bytes(b), want);
    // One byte short: nothing is copied.
    const int small = Buffer(19, 0xEE);
    Call("buffer_get_surface", {Real(small), Real(s), Real(0), Real(1), Real(3)});
    EXPECT_EQ(Bytes(small), std::vector<uint8_t>(19, 0xEE));
}

TEST_F(BufferSurface, SetWritesTheRowsFromTheTop) {
    const int s = Surface(2, 2, 0xFF000000u);
    const int b = Buffer(16, 0);
    // Pixel (0, 0) opaque blue, the rest opaque green.
    const uint8_t blue[4] = {0xFF, 0x00, 0x00, 0xFF}, green[4] = {0x00, 0xFF, 0x00, 0xFF};
    // Pixel p starts at byte 4 * p in rows of two, so p = 3 is (1, 1), the second pixel read back
    // below.
    for (int p = 0; p < 4; ++p) std::copy(p == 0 ? blue : green, (p == 0 ? blue : green) + 4, Buffer_Get(b)->m_pData + 4 * p);
    Call("buffer_set_surface", {Real(b), Real(s), Real(0), Real(0), Real(0)});
    EXPECT_EQ(error, "");
    // surface_getpixel_ext gives 0xAABBGGRR.
    EXPECT_EQ(Call("surface_getpixel_ext", {Real(s), Real(0), Real(0)}).val, double(0xFFFF0000u));
    EXPECT_EQ(Call("surface_getpixel_ext", {Real(s), Real(1), Real(1)}).val, double(0xFF00FF00u));
}

TEST_F(BufferSurface, BadIndicesAreReported) {
    const int s = Surface(2, 2, 0xFF000000u);
    const int b = Buffer(16, 0);
    // The table holds one buffer, so 7 names none; the surface is real, which leaves the buffer
    // index as the only thing to report.
    Call("buffer_get_surface", {Real(7), Real(s), Real(0), Real(0), Real(0)});
    EXPECT_TRUE(Reported("Error in buffer_get_surface(): Illegal Buffer Index")) << error;
    Call("buffer_set_surface", {Real(b), Real(99), Real(0), Real(0), Real(0)});
    EXPECT_TRUE(Reported("Error in buffer_set_surface(): surface does not exist")) << error;
}

}  // namespace
}  // namespace qbtest
