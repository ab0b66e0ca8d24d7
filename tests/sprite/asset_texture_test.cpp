// The texture values and uvs of sprites, backgrounds and fonts, through the
// builtins, on the recording device: a data file's page entries, the frame a
// negative sub-image names, and the kinds and missing assets that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/texture_fixture.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/room/room_services.h"
#include "runner/sprite/sprite_services.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/image_files.h"
#include "tools/sample_games.h"
#include "tools/texture_pages.h"
#include "tools/vector_writer.h"

namespace qbtest {
namespace {

// Loads a small game data file built in memory, so the builtins work on assets that came through
// the real loader. The order of adding fixes the ids the tests use: sprite 0 has plain frames,
// sprite 1 is a vector sprite and sprite 2 a skeleton one, with one background and one font, both
// number 0.
class AssetTextures : public TextureTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since loading the file below creates its texture page on
        // the device.
        TextureTest::SetUp();
        qbw::RegisterSampleBuiltins();
        GR_AssetTexture_RegisterBuiltins();
        qbw::GameData g;
        g.textures.push_back({0, qbw::EncodePng(qbw::Image(2048, 2048))});
        g.pageEntries.push_back(qbw::PageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        g.pageEntries.push_back(qbw::PageEntry{8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
        // The one entry with an offset and a full size larger than its stored part: 28 x 25 pixels
        // placed at 12, 12 in a 48 x 48 image. It makes all eight uvs numbers distinctive.
        g.pageEntries.push_back(qbw::PageEntry{1494, 1510, 28, 25, 12, 12, 28, 25, 48, 48, 0});
        // Frame n uses page entry n, so the tests can name a frame by its entry.
        g.sprites.push_back({.name = "spr", .frames = {0, 1, 2}});
        qbw::VectorSpriteDesc v;
        v.characters.push_back(qbw::VectorRectangle(1, 0, 0, 200, 200, 0xFF00FF00u));
        qbw::VectorPlacementDesc place;
        place.character = 0;
        v.frames.push_back({{place}});
        v.bounds[1] = v.bounds[3] = 200;
        v.width = v.height = 10;
        qbw::Sprite vec{.name = "vec", .width = 10, .height = 10};
        vec.extended = true;
        vec.kind = 1;
        vec.payload = qbw::WriteVectorData(v);
        g.sprites.push_back(vec);
        qbw::Sprite skel{.name = "skel"};
        skel.extended = true;
        skel.kind = 2;
        skel.payload = qbw::WriteSkeletonPayload("{}", "", qbw::EncodePng(qbw::Image(1, 1)), 1, 1);
        g.sprites.push_back(skel);
        g.backgrounds.push_back({.name = "bg", .page = 2});
        g.fonts.push_back({.name = "fnt", .page = 0});
        // Kept in a member because Entry returns pointers into these bytes and the tests expect
        // the builtins to give the same addresses. The buffer must not be resized or freed while
        // the game data is loaded.
        m_bytes = qbw::WriteGameData(g);
        DataFile_SetTexturePageCreator(GR_Texture_LoadDataFilePage);
        DataFileError err;
        const bool ok = DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &err);
        // Reset before the result is checked, so a failed load does not leave the creator
        // installed for later tests.
        DataFile_SetTexturePageCreator(nullptr);
        ASSERT_TRUE(ok) << err.Message();
    }
    void TearDown() override {
        // Released while the base fixture and the file's bytes are still there.
        Runner_FreeGameData();
        TextureTest::TearDown();
    }
    // The builtin called with `self` as the calling instance.
    RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{};
        // Starts as undefined, so a builtin that refuses and sets nothing can be told from one
        // that returns a number.
        result.kind = VALUE_UNDEFINED;
        Function_Record(index)->function(&result, self, self, int(args.size()), args.data());
        if (RValue_Kind(&result) == VALUE_ARRAY) result.pRefArray->owner = nullptr;
        // The fixture keeps the value and frees it in its destructor, after the test body and
        // TearDown. Callers must not free what they are given.
        m_results.push_back(result);
        return result;
    }
    ~AssetTextures() override {
        for (RValue& r : m_results) RValue_Free(&r);
    }
    // Finds an entry in the raw file: the chunk's data has four bytes, then one 32-bit offset per
    // entry, counted from the start of the file. For entry 2 the offset is read at 4 + 4 x 2 = 12
    // bytes into the chunk.
    TPageEntry* Entry(int i) {
        const uint32_t tpag = ChunkDataOffset(m_bytes, "TPAG");
        uint32_t at;
        std::memcpy(&at, &m_bytes[tpag + 4 + 4 * uint32_t(i)], 4);
        return reinterpret_cast<TPageEntry*>(&m_bytes[at]);
    }
    std::vector<uint8_t> m_bytes;
    std::vector<RValue> m_results;
};

// Entry 2 on a 2048-pixel page: left 1494 / 2048, top 1510 / 2048, right (1494 + 28) / 2048 and
// bottom (1510 + 25) / 2048. Then come the offset 12, 12 in pixels and the stored share of the
// full width and height.
const std::vector<double> kEntry2 = {0.7294921875, 0.7373046875, 0.7431640625, 0.74951171875, 12, 12, 28.0 / 48, 25.0 / 48};

TEST_F(AssetTextures, ValuesAndUvsNameTheFramesPageEntry) {
    // The sprite's frames, by sub-image, by the caller's image_index when
    // it is negative, and modulo the frame count.
    CInstance self(0, 0, 0, -1, false);
    // Sub-image 5 of three frames is 5 modulo 3 = 2. A negative sub-image, whatever its size,
    // gives way to image_index rounded down: 2.7 is frame 2, and 4.2 is 4 modulo 3 = 1. Infinity
    // and not-a-number fall to frame 0.
    const struct {
        double subimg;
        float imageIndex;
        int entry;
    } rows[] = {
        {0, 0, 0},
        {2, 0, 2},
        {5, 0, 2},
        {-1, 2.7f, 2},
        {-1, -0.5f, 2},  // floor -1: the last frame
        {-3, 4.2f, 1},
        // Far beyond any integer: the frame of the index itself (2^71 is 2
        // modulo 3), not of a clipped conversion (the least integer is 1).
        {-1, std::ldexp(1.0f, 71), 2},
        {-1, std::numeric_limits<float>::infinity(), 0},
        {-1, std::nanf(""), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "subimg " << r.subimg << " image_index " << r.imageIndex);
        self.image_index = r.imageIndex;
        const RValue v = CallAs(&self, "sprite_get_texture", {Real(0), Real(r.subimg)});
        // Asserted because v64 is read as a page entry pointer on the next line.
        ASSERT_EQ(RValue_Kind(&v), VALUE_PTR);
        EXPECT_EQ(GR_TPage_FromValue(v.v64), Entry(r.entry));
        const std::vector<double> uvs = Values(CallAs(&self, "sprite_get_uvs", {Real(0), Real(r.subimg)}));
        // Only entry 2 has its numbers compared; for the others the count of eight is checked.
        if (r.entry == 2) EXPECT_EQ(uvs, kEntry2);
        else EXPECT_EQ(uvs.size(), 8u);
    }
    // The value is what texture_get_uvs reads, and no texture id.
    const RValue v = Call("sprite_get_texture", {Real(0), Real(2)});
    EXPECT_EQ(Values(Call("texture_get_uvs", {v})), kEntry2);
    EXPECT_EQ(Call("texture_exists", {v}).val, 0);

    const RValue b = Call("background_get_texture", {Real(0)});
    ASSERT_EQ(RValue_Kind(&b), VALUE_PTR);
    EXPECT_EQ(GR_TPage_FromValue(b.v64), Entry(2));
    // A background gives only the four page coordinates, without the offset and the size shares
    // that a sprite adds.
    EXPECT_EQ(Values(Call("background_get_uvs", {Real(0)})), std::vector<double>(kEntry2.begin(), kEntry2.begin() + 4));
    const RValue f = Call("font_get_texture", {Real(0)});
    ASSERT_EQ(RValue_Kind(&f), VALUE_PTR);
    EXPECT_EQ(GR_TPage_FromValue(f.v64), Entry(0));
    // Four numbers again: entry 0 is 8 x 8 pixels at the page's corner.
    EXPECT_EQ(Values(Call("font_get_uvs", {Real(0)})), (std::vector<double>{0, 0, 8.0 / 2048, 8.0 / 2048}));
}

TEST_F(AssetTextures, MissingAssetsAndOtherKindsAreReported) {
    // Ids 9 and 4 are past the end of their lists and -1 is before the start. Only
    // sprite_get_texture on an unsupported kind answers real -1; the other refusals leave the
    // result undefined. sprite_get_uvs uses the vector wording for the skeleton sprite as well.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* report;
        bool minusOne;
    } rows[] = {
        {"sprite_get_texture", {9, 0}, "Trying to get texture from non-existing sprite.", false},
        {"sprite_get_uvs", {9, 0}, "Trying to get texture from non-existing sprite.", false},
        {"sprite_get_texture", {1, 0}, "sprite_get_texture: not supported for vector sprites", true},
        {"sprite_get_texture", {2, 0}, "sprite_get_texture: not supported for skeleton based sprites", true},
        {"sprite_get_uvs", {1, 0}, "sprite_get_uvs: not supported for vector sprites", false},
        {"sprite_get_uvs", {2, 0}, "sprite_get_uvs: not supported for vector sprites", false},
        {"background_get_texture", {4}, "Trying to get texture from non-existing background.", false},
        {"background_get_uvs", {-1}, "Trying to get texture from non-existing background.", false},
        {"font_get_texture", {4}, "trying to get texture from non-existing font", false},
        {"font_get_uvs", {4}, "trying to get texture from non-existing font", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<RValue> args;
        for (double a : r.args) args.push_back(Real(a));
        const RValue v = Call(r.name, args);
        EXPECT_TRUE(Reported(r.report)) << error;
        if (r.minusOne) {
            EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
            EXPECT_EQ(v.val, -1);
        } else {
            EXPECT_EQ(RValue_Kind(&v), VALUE_UNDEFINED);
        }
    }
}

}  // namespace
}  // namespace qbtest
