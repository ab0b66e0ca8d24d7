// Sprites read from SPRT records the writer makes: the record forms, frames,
// stored masks, the cull radius, frame handles and the load checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/game_options.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"
#include "tools/vector_writer.h"

namespace {

// Words go through memcpy because a byte offset into the file need not be aligned for uint32_t.
// The offset counts from the start of the whole buffer, and nothing checks that four bytes remain
// there, so callers must pass a place inside a record.
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
// The chunk data starts with a count word, followed by one offset word per sprite, so entry i sits
// at 4 + 4 * i: sprite 1 is found 8 bytes in. The offset read there also counts from the start of
// the buffer and can go straight into Get32 and Put32.
uint32_t SpriteRecord(const std::vector<uint8_t>& b, int i) {
    return Get32(b, qbtest::ChunkDataOffset(b, "SPRT") + 4 + 4 * uint32_t(i));
}

// One byte per pixel, row after row, is also the form UnpackMasks leaves in m_masks, so a mask
// built here can be given to the writer and later compared with the unpacked result.
std::vector<uint8_t> Mask(int w, int h, bool (*solid)(int, int)) {
    std::vector<uint8_t> m(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[size_t(y * w + x)] = solid(x, y) ? 1 : 0;
    return m;
}

class SpriteAsset : public ::testing::Test {
protected:
    SpriteAsset() {
        qbw::RegisterSampleBuiltins();
        // srcX serves as a tag: entry 5 carries 50, so a test that reads sourceX knows which page
        // entry a frame led to.
        for (int i = 0; i < 6; ++i) g.pageEntries.push_back({.srcX = int16_t(10 * i)});
    }
    ~SpriteAsset() override { Runner_FreeGameData(); }
    // The damage step patches the file after it is written and before it is loaded. It is a plain
    // function pointer, so only lambdas without captures fit. The buffer and the error are
    // members, which lets a test look at the record or the message afterwards.
    bool Load(void (*damage)(std::vector<uint8_t>&) = nullptr) {
        bytes = qbw::WriteGameData(g);
        if (damage) damage(bytes);
        return DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error);
    }
    qbw::GameData g;
    std::vector<uint8_t> bytes;
    DataFileError error;
};

TEST_F(SpriteAsset, RecordFormsInBothModels) {
    struct Case {
        const char* name;
        int major;
        qbw::Sprite sprite;
        int frames, kind;
        float speed;
    };
    const Case kCases[] = {
        {"plain", 1, {.name = "a", .frames = {0, 1, 2}}, 3, 0, 30.0f},
        // Version 1 has no frame count word after the kind: an extended bitmap record has no frames.
        {"extended", 1, {.name = "a", .extended = true}, 0, 0, 30.0f},
        {"extended v2", 2, {.name = "a", .frames = {0, 1}, .extended = true, .playbackSpeed = 12.5f}, 2, 0, 12.5f},
        {"plain v2", 2, {.name = "a", .frames = {3}}, 1, 0, 30.0f},
        {"vector", 1, {.name = "a", .extended = true, .kind = 1, .payload = qbw::WriteVectorData({})}, 0, 1, 30.0f},
        {"skeleton v2", 2,
         {.name = "a", .extended = true, .kind = 2, .payload = std::vector<uint8_t>(20, 0)}, 0, 2, 30.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g.header.major = c.major;
        g.sprites = {c.sprite};
        // Four different values, so that two edges swapped between writer and reader would show.
        g.sprites[0].bboxLeft = 2;
        g.sprites[0].bboxRight = 9;
        g.sprites[0].bboxBottom = 11;
        g.sprites[0].bboxTop = 3;
        ASSERT_TRUE(Load()) << error.Message();
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_frameCount, c.frames);
        EXPECT_EQ(s->m_kind, c.kind);
        EXPECT_FLOAT_EQ(s->m_playbackSpeed, c.speed);
        EXPECT_EQ(s->m_bbox.left, 2);
        EXPECT_EQ(s->m_bbox.top, 3);
        EXPECT_EQ(s->m_bbox.right, 9);
        EXPECT_EQ(s->m_bbox.bottom, 11);
        // Both sides are booleans: frame 0 has the handle -1 exactly when the record has no
        // frames.
        EXPECT_EQ(s->GetTexture(0) == -1, c.frames == 0);
        Runner_FreeGameData();
    }
}

// Version 1: a frame count of 0 is followed at once by the mask count.
TEST_F(SpriteAsset, ZeroFramesVersion1ReadsMaskCountNext) {
    g.sprites = {{.name = "a", .width = 1, .height = 1, .masks = {{1}}}};
    ASSERT_TRUE(Load()) << error.Message();
    const uint32_t rec = SpriteRecord(bytes, 0);
    // The frame count is at 0x38. With no page offsets after it, 0x3C already holds the mask
    // count, here the single 1 x 1 mask.
    ASSERT_EQ(Get32(bytes, rec + 0x3C), 1u);
    EXPECT_EQ(Sprite_Data(0)->m_frameCount, 0);
    EXPECT_EQ(Sprite_Data(0)->m_storedMaskCount, 1);
}

// Version 2: a plain record with frame count 0 takes the count from the next word.
TEST_F(SpriteAsset, ZeroFramesVersion2ReadsFrameCountNext) {
    g.header.major = 2;
    g.sprites = {{.name = "a", .width = 1, .height = 1, .masks = {{1}}}};
    // The written record has 0 at 0x38 and the second count at 0x3C. The patch makes that count 1,
    // puts a page entry offset where the mask count was, and ends with a mask count of 0 over the
    // old mask data. A failed ASSERT inside the lambda leaves only the lambda, so the load still
    // runs.
    ASSERT_TRUE(Load([](std::vector<uint8_t>& b) {
        const uint32_t rec = SpriteRecord(b, 0);
        // TPAG has the same list form as SPRT: a count word, then offsets. Entry 5 is the one with
        // srcX 50, which the test checks below.
        const uint32_t entry5 = Get32(b, qbtest::ChunkDataOffset(b, "TPAG") + 4 + 4 * 5);
        ASSERT_EQ(Get32(b, rec + 0x40), 1u);  // the mask count, moved on by one word below
        Put32(b, rec + 0x3C, 1);
        Put32(b, rec + 0x40, entry5);
        Put32(b, rec + 0x44, 0);
    })) << error.Message();
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->m_frameCount, 1);
    ASSERT_NE(s->PageEntry(0), nullptr);
    EXPECT_EQ(s->PageEntry(0)->sourceX, 50);
    EXPECT_EQ(s->m_storedMaskCount, 0);
}

TEST_F(SpriteAsset, StoredMasksSharedOrSeparate) {
    const std::vector<uint8_t> m(4, 1);
    g.sprites = {{.name = "one", .width = 2, .height = 2, .frames = {0, 1, 2, 3, 4, 5}, .masks = {m}},
                 {.name = "six", .width = 2, .height = 2, .frames = {0, 1, 2, 3, 4, 5}, .masks = {m, m, m, m, m, m}}};
    ASSERT_TRUE(Load()) << error.Message();
    EXPECT_FALSE(Sprite_Data(0)->m_perFrameMasks);
    EXPECT_TRUE(Sprite_Data(1)->m_perFrameMasks);
    // The stored masks have to be unpacked before m_masks is read. With one mask for six frames,
    // frame 4 gets the address of mask 0 and not a copy.
    Sprite_Data(0)->UnpackMasks();
    EXPECT_EQ(Sprite_Data(0)->m_masks.size(), 1u);
    EXPECT_EQ(Sprite_Data(0)->MaskFor(4), Sprite_Data(0)->m_masks[0].data());
}

// Two 12 x 21 masks: each row takes 2 bytes, 42 a mask, so the second starts right after.
TEST_F(SpriteAsset, MaskRowsArePacked) {
    // The only solid pixel is the last one, in byte 20 * 2 + 1 = 41 of the 42, so a wrong row or
    // mask size would lose it or move it into the second mask.
    const auto first = Mask(12, 21, [](int x, int y) { return x == 11 && y == 20; });
    const auto second = Mask(12, 21, [](int x, int y) { return x == 0 || y == 0; });
    g.sprites = {{.name = "a", .width = 12, .height = 21, .frames = {0, 1}, .masks = {first, second}}};
    ASSERT_TRUE(Load()) << error.Message();
    const uint32_t rec = SpriteRecord(bytes, 0);
    // Two page offsets fill 0x3C and 0x40, so the mask count follows at 0x3C + 8 and the mask
    // bytes start at 0x3C + 12.
    EXPECT_EQ(Get32(bytes, rec + 0x3C + 8), 2u);
    EXPECT_EQ(bytes[rec + 0x3C + 12 + 42], 0xFF);  // row 0 of the second mask
    CSprite* s = Sprite_Data(0);
    s->UnpackMasks();
    ASSERT_TRUE(s->m_masksReady);
    EXPECT_EQ(s->m_masks[0], first);
    EXPECT_EQ(s->m_masks[1], second);
}

TEST_F(SpriteAsset, CullRadiusAndFrameHandles) {
    g.sprites = {{.name = "a", .width = 32, .height = 32, .xOrigin = 14, .yOrigin = 32, .frames = {0, 1, 2, 3, 4, 5}}};
    ASSERT_TRUE(Load()) << error.Message();
    const CSprite* s = Sprite_Data(0);
    // The corner farthest from the origin (14, 32) is (32, 0): 18 * 18 + 32 * 32 = 1348, whose
    // root 36.7 is rounded up to 37.
    EXPECT_EQ(s->m_cullRadius, 37);
    // Frame numbers wrap both ways over six frames: -1 is frame 5, and 7 is frame 1.
    EXPECT_EQ(s->GetTexture(-1), s->GetTexture(5));
    EXPECT_NE(s->GetTexture(-1), s->GetTexture(4));
    TPageEntry* e = GR_TPage_FromValue(s->GetTexture(-1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sourceX, 50);
    EXPECT_EQ(s->GetTexture(7), s->GetTexture(1));
}

// The radius from whatever size and origin the record gives: the corner
// distances by the rule (squares as integers, each to single precision, the
// sum in single precision, root rounded up), kept to the i32 range where
// they pass it.
TEST_F(SpriteAsset, CullRadiusOfExtremeSizesAndOrigins) {
    struct Case {
        int32_t width, height, xOrigin, yOrigin;
    } const cases[] = {
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {INT32_MIN, 1, INT32_MAX, 0},
        {0, 0, INT32_MIN, 0},
        {100000, 3, -50000, 7},
        {1, 1, 0, -3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        g.sprites = {{.name = "a", .width = c.width, .height = c.height, .xOrigin = c.xOrigin, .yOrigin = c.yOrigin,
                      .frames = {0}}};
        ASSERT_TRUE(Load()) << error.Message();
        double want = 0;
        // The corners are widened to 64 bits because INT32_MAX - INT32_MIN does not fit in 32.
        for (int64_t cx : {int64_t(0), int64_t(c.width)}) {
            for (int64_t cy : {int64_t(0), int64_t(c.height)}) {
                // A distance can reach 4294967295, whose square of about 1.8e19 passes the int64_t
                // range, so the products are formed in long double.
                const long double dx = cx - c.xOrigin, dy = cy - c.yOrigin;
                // The single precision sum changes results. For 100000 x 3 with origin (-50000, 7)
                // the distances are 150000 and 7; near 2.25e10 floats lie 2048 apart, so the 49
                // vanishes and the radius is 150000, where an exact sum would round up to 150001.
                const float sum = float(dx * dx) + float(dy * dy);
                want = std::max(want, std::ceil(double(std::sqrt(sum))));
            }
        }
        // The range is tested before the cast, since converting a double that does not fit in
        // int32_t is undefined.
        EXPECT_EQ(Sprite_Data(0)->m_cullRadius, want >= 2147483647.0 ? INT32_MAX : int32_t(want));
    }
}

TEST_F(SpriteAsset, ClearKeepsSpeedAndCullRadius) {
    g.header.major = 2;
    // Speed 7 differs from the 30 a record without its own speed gets, and the radius is not 0, so
    // a reset of either one would be seen.
    g.sprites = {{.name = "a", .width = 32, .height = 32, .frames = {0}, .extended = true, .playbackSpeed = 7.0f}};
    ASSERT_TRUE(Load()) << error.Message();
    CSprite* s = Sprite_Data(0);
    const int32_t radius = s->m_cullRadius;
    s->Clear();
    EXPECT_EQ(s->m_frameCount, 0);
    EXPECT_EQ(s->m_cullRadius, radius);
    EXPECT_FLOAT_EQ(s->m_playbackSpeed, 7.0f);
}

TEST_F(SpriteAsset, BadRecordsEndTheLoadNamingTheSprite) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        const char* says;
    };
    // In the damaged record 0x38 is the frame count, 0x3C its one page offset and 0x40 the mask
    // count. The offset is pointed into another chunk, the 8-byte mask is claimed 100000 times,
    // and 0x3FFFFFFF frames of 4 bytes each come to 0xFFFFFFFC, just under the 32-bit limit.
    const Case kCases[] = {
        {"offset outside TPAG",
         [](std::vector<uint8_t>& b) { Put32(b, SpriteRecord(b, 1) + 0x3C, qbtest::ChunkDataOffset(b, "SPRT")); },
         "frame page entry"},
        {"overlong masks", [](std::vector<uint8_t>& b) { Put32(b, SpriteRecord(b, 1) + 0x40, 100000); }, "run past"},
        {"frame count too large", [](std::vector<uint8_t>& b) { Put32(b, SpriteRecord(b, 1) + 0x38, 0x3FFFFFFF); },
         "does not fit"},
    };
    // A good sprite comes first, so the message has to name the record that failed and not simply
    // the first one.
    g.sprites = {{.name = "spr_fine", .frames = {0}}, {.name = "spr_bad", .width = 8, .height = 8, .frames = {1}, .masks = {std::vector<uint8_t>(64, 1)}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Load(c.damage));
        EXPECT_NE(error.Message().find("sprite spr_bad"), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find(c.says), std::string::npos) << error.Message();
        // A fresh error keeps the message of one case from satisfying the checks of the next.
        error = DataFileError();
        Runner_FreeGameData();
    }
}

}  // namespace
