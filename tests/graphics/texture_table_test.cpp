// The texture table and device texture records on the recording device:
// slots, texel sizes, rounding, "RAW " blocks, lazy creation, the target
// stack, page entries loaded from a data file and script texture values.
#include <gtest/gtest.h>

#include "graphics/png_fixture.h"
#include "graphics/texture_fixture.h"
#include "runner/data_file/data_file.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"
#include "tools/texture_pages.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

// Checks texture slots, device records and the script functions over them on a device that records
// calls instead of drawing. FromPixels goes through the table, which owns the result, while
// records made straight from GR_D3D calls pass through Keep so that the fixture frees them after
// the table is shut down. The on-demand flag and the global scale are shared globals that decide
// how the next texture is made, so a test sets them before creating; the fixture resets both
// afterwards.
std::vector<uint32_t> Pixels(int w, int h) { return std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF112233u); }

// The size argument is in bytes, so a 4 x 4 texture passes 64. The pixel array dies when this
// returns, although tests bind the id later.
int FromPixels(int w, int h) {
    const auto px = Pixels(w, h);
    return GR_Texture_CreateFromPixels(w, h, px.data(), uint32_t(px.size() * 4));
}

// Ids run 0, 1, 2; freeing 1 takes one record off the device list, and the next creation gets 1
// again even though its size differs. The count therefore stays 3 instead of reaching 4.
TEST_F(TextureTest, AFreedIdIsReusedAndTheCountKept) {
    const int a = FromPixels(4, 4), b = FromPixels(4, 4), c = FromPixels(4, 4);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    const int records = RecordCount();
    GR_Texture_Free(b);
    EXPECT_FALSE(GR_Texture_Exists(b));
    EXPECT_EQ(RecordCount(), records - 1);
    EXPECT_EQ(FromPixels(8, 8), b);
    EXPECT_EQ(GR_Texture_Count(), 3);
    GR_Texture_Free(99);  // ignored
    // An id outside the table has a width of 1, the same value as a texture that fills its whole
    // side.
    EXPECT_EQ(GR_Texture_GetWidth(99), 1.0f);
    EXPECT_EQ(GR_Texture_Get(-1), nullptr);
}

TEST_F(TextureTest, SidesRoundUpToPowersOfTwoUnlessMadeOnDemand) {
    // GetWidth and GetHeight give the used share of the rounded side, not pixels: 300 rounds up to
    // 512 and 300 / 512 is 0.5859375, 200 rounds up to 256 and 200 / 256 is 0.78125.
    const int id = FromPixels(300, 200);
    EXPECT_EQ(GR_Texture_GetWidth(id), 0.5859375f);
    EXPECT_EQ(GR_Texture_GetHeight(id), 0.78125f);
    TextureRecord* r = Keep(GR_D3D_CreateTexture(100, 30, 1, 0, kTexFormatArgb));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 128);
    EXPECT_EQ(r->height, 32);
    EXPECT_EQ(GR_D3D_RoundSide(8192), 8192);
    // The next power of two above 3000 is 4096, which is past this limit, so the device limit is
    // the answer.
    g_D3D.caps.maxTextureWidth = 2048;
    EXPECT_EQ(GR_D3D_RoundSide(3000), 2048);

    // On demand, sides keep their own size, so 300 of 300 pixels are used and both shares are 1.
    g_TextureSettings.onDemand = true;
    const int lazy = FromPixels(300, 200);
    EXPECT_EQ(GR_Texture_GetWidth(lazy), 1.0f);
    EXPECT_EQ(GR_Texture_GetHeight(lazy), 1.0f);
    EXPECT_EQ(GR_D3D_RoundSide(100), 100);
}

TEST_F(TextureTest, RawBlocksAreConvertedInPlace) {
    // The first and third bytes swap inside the caller's own block, after the 16-byte header. The
    // bytes 33 22 11 44 then read as the little-endian word 0x44112233.
    auto argb = Raw(1, 1, 0, {0x11, 0x22, 0x33, 0x44});
    ImageInfo info;
    TextureRecord* r = Keep(GR_D3D_CreateTextureFromBlob(argb.data(), uint32_t(argb.size()), &info, 6));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(argb.begin() + 16, argb.end()), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
    EXPECT_EQ(info.bits, 32u);
    EXPECT_EQ(r->cpu[0], 0x44112233u);

    // The bytes 34 12 are the word 0x1234. Its four nibbles are reversed, giving 0x4321, so the
    // alpha stored lowest ends up on top.
    auto small = Raw(1, 1, 1, {0x34, 0x12});
    TextureRecord* s = Keep(GR_D3D_CreateTextureFromBlob(small.data(), uint32_t(small.size()), &info, 6));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(small[16] | (small[17] << 8), 0x4321);
    EXPECT_EQ(s->format, uint32_t(kTexFormatArgb4444));
    EXPECT_EQ(info.bits, 16u);

    // Taken before the refused blocks, so that the last check shows that neither refusal left a
    // record behind.
    const int before = RecordCount();
    auto unknown = Raw(1, 1, 2, {1, 2, 3, 4});
    EXPECT_EQ(GR_D3D_CreateTextureFromBlob(unknown.data(), uint32_t(unknown.size()), &info, 6), nullptr);
    // A header promising more pixels than the blob holds is refused too.
    auto shortBlock = Raw(4, 4, 0, {1, 2, 3, 4});
    EXPECT_EQ(GR_D3D_CreateTextureFromBlob(shortBlock.data(), uint32_t(shortBlock.size()), &info, 6), nullptr);
    EXPECT_EQ(RecordCount(), before);
}

TEST_F(TextureTest, SixteenBitUploadsKeepTheRecordsRowPitch) {
    // Three pixels a row go into a record four wide. The second source row must start at word 4,
    // and words 3 and 7 stay zero; a plain copy of six words would put pixel 4 into the padding.
    TextureRecord* r = Keep(GR_D3D_CreateTexture(3, 2, 1, 0, kTexFormatArgb4444));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, 4);
    const uint16_t px[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(GR_D3D_UploadTexture(r, 0, 3, 2, px));
    const auto* words = reinterpret_cast<const uint16_t*>(r->cpu.data());
    EXPECT_EQ(std::vector<uint16_t>(words, words + 8), (std::vector<uint16_t>{1, 2, 3, 0, 4, 5, 6, 0}));
}

// A record's stored pixel size by its format: 4 bytes for 32-bit ARGB, the
// depth formats and 32-bit float, 2 for 16-bit float and A4R4G4B4, 1 else.
TEST_F(TextureTest, ARecordsPixelSizeFollowsItsFormat) {
    TextureRecord r(4, 4, 1);
    // Indexed by the format number: 6, 7, 8 and 10 take 4 bytes, 9 and 11 take 2. A number far
    // outside the list falls back to 1.
    const uint32_t bytes[] = {1, 1, 1, 1, 1, 1, 4, 4, 4, 2, 4, 2, 1, 1, 1};
    for (uint32_t format = 0; format < std::size(bytes); ++format) {
        r.format = format;
        EXPECT_EQ(GR_TextureRecord_BytesPerPixel(r), bytes[format]) << format;
    }
    r.format = 0xFFFFFFFFu;
    EXPECT_EQ(GR_TextureRecord_BytesPerPixel(r), 1u);
}

// The id stays taken when the device refuses the format, so callers must expect a live id whose
// record is null. The width is then the 16 asked for, not a share of a side.
TEST_F(TextureTest, AFailedCreationKeepsNoRecordAndTheEntryStaysLive) {
    const int before = RecordCount();
    const int id = GR_Texture_CreateEmpty(16, 16, false, false, 1);  // a format the device does not have
    EXPECT_TRUE(GR_Texture_Exists(id));
    EXPECT_EQ(GR_Texture_Get(id), nullptr);
    EXPECT_EQ(GR_Texture_GetWidth(id), 16.0f);
    EXPECT_EQ(RecordCount(), before);
}

TEST_F(TextureTest, RecordsMadeOnDemandAreBuiltOnFirstBindAndDroppedByAFlush) {
    TextureRecord* eager = Keep(GR_D3D_CreateTexture(4, 4, 1, 0, kTexFormatArgb));
    GR_D3D_FlushTexture(eager);  // not on demand: nothing happens
    EXPECT_NE(eager->texture, nullptr);

    g_TextureSettings.onDemand = true;
    const int id = FromPixels(5, 3);
    TextureRecord* r = GR_Texture_Get(id);
    ASSERT_NE(r, nullptr);
    // Starts the record from the unbuilt state, so that the bind below is what creates the device
    // texture.
    GR_Texture_FlushAll();
    EXPECT_EQ(r->texture, nullptr);
    GR_D3D_SetTexture(0, r);
    ASSERT_NE(r->texture, nullptr);
    EXPECT_EQ(Device()->GetTexture(0), r->texture.get());
    // Flushing a bound texture must also clear its stage, or the device would keep pointing at a
    // texture that the record has dropped.
    GR_Texture_FlushAll();
    EXPECT_EQ(r->texture, nullptr);
    EXPECT_EQ(Device()->GetTexture(0), nullptr);
    GR_D3D_SetTexture(0, r);
    EXPECT_NE(r->texture, nullptr);
    GR_D3D_SetTexture(9, nullptr);  // ignored
}

// The 64 x 32 image at scale 2 is already noted as 32 wide before it is built. Building it must
// give 32 x 16; dividing again at that point would give 16 x 8.
TEST_F(TextureTest, ALazyPngIsDividedByTheScaleOnce) {
    const auto png = MakeRgbaPng(64, 32, [](int, int) { return 0xFF00FF00u; });
    g_TextureSettings.onDemand = true;
    g_TextureGlobalScale = 2;
    std::vector<uint8_t> blob = png;
    const int id = GR_Texture_LoadPage(blob.data(), uint32_t(blob.size()), 0, 0);
    TextureRecord* r = GR_Texture_Get(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 32);
    GR_D3D_EnsureTexture(r);
    ASSERT_NE(r->texture, nullptr);
    EXPECT_EQ(r->texture->Width(), 32);
    EXPECT_EQ(r->texture->Height(), 16);
}

// Coverage becomes the top byte over white, so 64 gives 0x40FFFFFF. The three columns round up to
// four, which puts the second row at index 4 and makes the width 3 / 4.
TEST_F(TextureTest, FontSheetsBecomeWhitePixelsWithCoverageAsAlpha) {
    const uint8_t coverage[6] = {0, 64, 255, 1, 2, 3};
    const int id = GR_Texture_CreateForFont(3, 2, coverage);
    TextureRecord* r = GR_Texture_Get(id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, 4);
    EXPECT_EQ(r->cpu[0], 0x00FFFFFFu);
    EXPECT_EQ(r->cpu[1], 0x40FFFFFFu);
    EXPECT_EQ(r->cpu[2], 0xFFFFFFFFu);
    EXPECT_EQ(r->cpu[4], 0x01FFFFFFu);
    EXPECT_EQ(GR_Texture_GetWidth(id), 0.75f);
}

// The stack holds eight saved targets. The refused push leaves the depth at 8, so a caller must
// not pair it with a pop.
TEST_F(TextureTest, ANinthTargetPushIsRefused) {
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_D3D_PushRenderTarget()) << i;
    EXPECT_FALSE(GR_D3D_PushRenderTarget());
    EXPECT_EQ(GR_D3D_TargetDepth(), 8);
    GR_D3D_PopAllRenderTargets();
    EXPECT_EQ(GR_D3D_TargetDepth(), 0);
}

TEST_F(TextureTest, TheGlobalScaleTakesOnlyPowersOfTwo) {
    // A refused value is reported and the scale keeps its former value of 1.
    for (double bad : {3.0, 0.0, -2.0}) {
        Call("texture_global_scale", {Real(bad)});
        EXPECT_TRUE(Reported("positive power of 2")) << bad;
        EXPECT_EQ(g_TextureGlobalScale, 1);
    }
    Call("texture_global_scale", {Real(4)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_TextureGlobalScale, 4);
}

TEST_F(TextureTest, APngPageFromADataFileLoadsAndItsEntriesGetThePageId) {
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    // Slot 0 is taken first, so the page's id is not its index.
    const int taken = FromPixels(1, 1);
    g.textures.push_back({0, qbw::EncodePng(qbw::Image(2048, 2048))});
    g.pageEntries.push_back(qbw::PageEntry{1494, 1510, 28, 25, 12, 12, 28, 25, 48, 48, 0});
    g.pageEntries.push_back(qbw::PageEntry{.page = 7});
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    DataFile_SetTexturePageCreator(GR_Texture_LoadDataFilePage);
    DataFileError err;
    const bool ok = DataFile_LoadFromMemory(bytes.data(), bytes.size(), &err);
    // The hook is global, so it is cleared before the assertion, which would otherwise leave the
    // test with it still set when loading fails.
    DataFile_SetTexturePageCreator(nullptr);
    ASSERT_TRUE(ok) << err.Message();
    EXPECT_EQ(taken, 0);
    // The words at 4 and 8 bytes into the chunk are the offsets of the two entries, counted from
    // the start of the file. The entries are read in place, so bytes must outlive them.
    const uint32_t tpag = ChunkDataOffset(bytes, "TPAG");
    uint32_t e0, e1;
    std::memcpy(&e0, &bytes[tpag + 4], 4);
    std::memcpy(&e1, &bytes[tpag + 8], 4);
    auto* entry = reinterpret_cast<TPageEntry*>(&bytes[e0]);
    EXPECT_EQ(entry->texture, 1);
    EXPECT_EQ(reinterpret_cast<TPageEntry*>(&bytes[e1])->texture, 7);  // out of range: kept
    ASSERT_NE(GR_Texture_Get(1), nullptr);
    EXPECT_EQ(GR_Texture_Get(1)->width, 2048);

    const int64_t value = GR_TPage_ToValue(entry);
    EXPECT_EQ(GR_TPage_ToValue(entry), value);
    // The entry's corners divided by the page side: 1494 / 2048, 1510 / 2048, (1494 + 28) / 2048
    // and (1510 + 25) / 2048. The trim offset follows, then the stored size as a share of the 48 x
    // 48 original.
    const std::vector<double> want = {0.7294921875, 0.7373046875, 0.7431640625, 0.74951171875, 12, 12, 28.0 / 48, 25.0 / 48};
    EXPECT_EQ(Values(Call("texture_get_uvs", {Ptr(value)})), want);
    EXPECT_EQ(Values(Call("texture_get_uvs", {Ptr(1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // An entry's handle is not a texture id, so it does not exist as a texture, while the page's
    // id 1 does.
    EXPECT_EQ(Call("texture_exists", {Ptr(value)}).val, 0);
    EXPECT_EQ(Call("texture_exists", {Ptr(1)}).val, 1);
    // A number next to a handle names no entry: read as a texture id, it is whole.
    EXPECT_EQ(Values(Call("texture_get_uvs", {Ptr(value + 1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(GR_TPage_FromValue(value + 1), nullptr);
}

}  // namespace
}  // namespace qbtest
