// Sprites, pages and sounds of the game's data file, read back from the file:
// geometry and boxes as described, full-rectangle masks, exact generated
// frames where a rule gives them, and a sample for every sound.
#include <png.h>

#include "game_data_fixture.h"

namespace {

using game_test::Game;
using game_test::ReloadGame;

// One sprite's record as decoded by ReadSprite, which fills each field. The numbers come straight
// from the file, so the tests can set them beside the description or beside figures of their own.
struct SpriteRecord {
    std::string name;
    // The box edges keep the file's order, left, right, bottom, top. The tests list them as left,
    // top, right, bottom, so they are rearranged before a comparison.
    int32_t w, h, left, right, bottom, top, xo, yo, frames;
    std::vector<uint32_t> pages;  // TPAG entry offsets
    // Row by row without padding, so pixel (x, y) is at y * w + x. It stays empty when the record
    // has no mask.
    std::vector<uint8_t> mask;    // the first mask, one byte a pixel
    int32_t masks;
};

// Walks the SPRT record at its byte offsets in the pristine copy, not in the bytes the loader has
// changed. An index past the record list throws from at(), but the offsets inside the record are
// not checked.
SpriteRecord ReadSprite(size_t index) {
    const game_test::GameFile& f = Game();
    const uint32_t at = f.Records("SPRT").at(index);
    SpriteRecord s;
    s.name = f.Str(f.U32(at));
    s.w = f.I32(at + 4);
    s.h = f.I32(at + 8);
    s.left = f.I32(at + 12);
    s.right = f.I32(at + 16);
    s.bottom = f.I32(at + 20);
    s.top = f.I32(at + 24);
    s.xo = f.I32(at + 48);
    s.yo = f.I32(at + 52);
    s.frames = f.I32(at + 56);
    // The frame list has a variable length, so what follows it has no fixed offset. With 6 frames
    // the entries take bytes 60 to 83, the mask count is at 84 and the mask bits begin at 88.
    uint32_t p = at + 60;
    for (int32_t i = 0; i < s.frames; ++i, p += 4) s.pages.push_back(f.U32(p));
    s.masks = f.I32(p);
    p += 4;
    // Mask rows are padded to whole bytes: a 12-pixel row takes 2 bytes, a 32-pixel row takes 4.
    const int32_t rowBytes = (s.w + 7) / 8;
    for (int32_t y = 0; s.masks > 0 && y < s.h; ++y) {
        // The leftmost pixel is the highest bit of its byte. For x = 9 that is byte 1 of the row,
        // shifted right by 6.
        for (int32_t x = 0; x < s.w; ++x) s.mask.push_back((f.pristine[p + static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1);
    }
    return s;
}

TEST(GameSprites, GeometryFramesAndBoxesAsDescribed) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const auto& sprites = Game().desc.sprites;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const qbw::SpriteDesc& d = sprites[i];
        const SpriteRecord s = ReadSprite(i);
        EXPECT_EQ(s.name, d.name);
        EXPECT_EQ(s.w, d.width) << d.name;
        EXPECT_EQ(s.h, d.height) << d.name;
        EXPECT_EQ(s.xo, d.xOrigin) << d.name;
        EXPECT_EQ(s.yo, d.yOrigin) << d.name;
        EXPECT_EQ(s.frames, d.frames) << d.name;
        EXPECT_EQ((std::array<int32_t, 4>{s.left, s.top, s.right, s.bottom}), (std::array<int32_t, 4>{d.left, d.top, d.right, d.bottom})) << d.name;
        // This must stop the test: with no mask, s.mask is empty and the pixel loop below would
        // read past its end.
        ASSERT_EQ(s.masks, 1) << d.name;
        for (int32_t y = 0; y < s.h; ++y) {
            for (int32_t x = 0; x < s.w; ++x) {
                // Both box edges are inclusive, so 0 to 31 covers 32 pixels. A sprite marked
                // boxEmpty must have a mask of zeros, whatever its four edges say.
                const bool inside = !d.boxEmpty && x >= d.left && x <= d.right && y >= d.top && y <= d.bottom;
                ASSERT_EQ(s.mask[static_cast<size_t>(y * s.w + x)], inside ? 1 : 0) << d.name << " " << x << "," << y;
            }
        }
        for (uint32_t e : s.pages) {
            // Each frame's page entry: the sprite's size, its drawn part inside it.
            EXPECT_EQ(Game().I16(e + 16), s.w) << d.name;
            EXPECT_EQ(Game().I16(e + 18), s.h) << d.name;
            // Offset plus size is one past the last drawn pixel, so it may equal the sprite's
            // size: a part at 8 that is 24 wide just fits a width of 32.
            EXPECT_LE(Game().I16(e + 8) + Game().I16(e + 12), s.w) << d.name;
            EXPECT_LE(Game().I16(e + 10) + Game().I16(e + 14), s.h) << d.name;
        }
    }
}

// Compares the file with figures written here instead of the description, so a wrong description
// that was faithfully built into the file still fails.
TEST(GameSprites, GivenGeometry) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    // These sprites are looked up by index, so the case pins their position in the file as well as
    // their geometry.
    struct Case {
        size_t index;
        const char* name;
        int32_t w, h, xo, yo, frames, left, top, right, bottom;
    };
    // Marks a field that is not compared. It must stay a value that no checked field can want.
    const int kAny = -1;
    const Case cases[] = {
        {129, "sDoorOut_Sewer", 96, 80, 48, 80, 9, 36, 48, 59, 79},
        {168, "sTitleCharacters", 360, 360, 180, 180, 6, 0, 0, 359, 359},
    };
    for (const Case& c : cases) {
        const SpriteRecord s = ReadSprite(c.index);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ((std::vector<int32_t>{s.w, s.h, s.xo, s.yo, s.frames, s.left, s.top, s.right, s.bottom}),
                  (std::vector<int32_t>{c.w, c.h, c.xo, c.yo, c.frames, c.left, c.top, c.right, c.bottom})) << c.name;
    }
    struct Named {
        const char* name;
        int32_t w, h, xo, yo, frames, left, top, right, bottom;
    };
    const Named named[] = {
        {"sPlayerMask", 12, 21, kAny, kAny, 1, 0, 0, 11, 20},
        {"sButtonMask", 64, 16, 32, 16, 1, 10, 13, 53, 15},
        {"sMaskNone", 32, 32, kAny, kAny, 1, 31, 31, 0, 0},
        {"sFadeInDiamond", 32, 32, 0, 0, 32, 0, 0, 31, 31},
        {"sPlayer_Idle", 32, 32, 14, 32, 6, 0, 0, 31, 31},
        {"sPlayer_Run", 32, 32, 14, 32, kAny, 0, 0, 31, 31},  // size and origin of its family
    };
    const auto& sprites = Game().desc.sprites;
    for (const Named& c : named) {
        // Found through the description's order, which ReadSprite then uses as the file's index. A
        // missing name leaves i at the list's size, and the assertion below stops before the read.
        size_t i = 0;
        while (i < sprites.size() && sprites[i].name != c.name) ++i;
        ASSERT_LT(i, sprites.size()) << c.name;
        const SpriteRecord s = ReadSprite(i);
        // Both arrays must keep the same order, since they are compared by position. "field 4" in
        // a failure message is the frame count.
        const int32_t got[] = {s.w, s.h, s.xo, s.yo, s.frames, s.left, s.top, s.right, s.bottom};
        const int32_t want[] = {c.w, c.h, c.xo, c.yo, c.frames, c.left, c.top, c.right, c.bottom};
        for (size_t k = 0; k < 9; ++k) {
            if (want[k] != kAny) {
                EXPECT_EQ(got[k], want[k]) << c.name << " field " << k;
            }
        }
    }
}

// Page 0 decoded from the file's TXTR chunk.
struct Page {
    // Zeroed because libpng's simplified reader needs a cleared structure before the first call.
    png_image image{};
    std::vector<uint8_t> rgba;
    // Four bytes a pixel and no bounds check: on a page 2048 wide, (3, 1) is byte (2048 + 3) * 4 =
    // 8204. The pointer lives only as long as this Page's buffer.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4]; }
};

Page DecodePage(size_t index) {
    const game_test::GameFile& f = Game();
    const uint32_t record = f.Records("TXTR").at(index);
    const uint32_t at = f.U32(record + 4);
    Page p;
    p.image.version = PNG_IMAGE_VERSION;
    // The length given is the rest of the file, not the image's own; the reader stops at the end
    // of the PNG. This call fills in width and height, which the buffer size needs.
    EXPECT_TRUE(png_image_begin_read_from_memory(&p.image, &f.pristine[at], f.pristine.size() - at));
    // Set after the header is read, which stores the file's own format here, and before
    // PNG_IMAGE_SIZE, which depends on it.
    p.image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(p.image));
    EXPECT_TRUE(png_image_finish_read(&p.image, nullptr, p.rgba.data(), 0, nullptr));
    return p;
}

TEST(GameSprites, TwoPagesAndTheExactFadeDiamond) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    ASSERT_EQ(Game().Records("TXTR").size(), 2u);
    const Page page = DecodePage(0);
    EXPECT_EQ(page.image.width, 2048u);
    EXPECT_EQ(page.image.height, 2048u);
    EXPECT_EQ(DecodePage(1).image.width, 32u);
    const auto& sprites = Game().desc.sprites;
    size_t i = 0;
    while (i < sprites.size() && sprites[i].name != "sFadeInDiamond") ++i;
    const SpriteRecord s = ReadSprite(i);
    ASSERT_EQ(s.frames, 32);
    for (int k = 0; k < 32; ++k) {
        const uint32_t e = s.pages[static_cast<size_t>(k)];
        const int sx = Game().I16(e), sy = Game().I16(e + 2), tx = Game().I16(e + 8), ty = Game().I16(e + 10);
        const int tw = Game().I16(e + 12), th = Game().I16(e + 14);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Opaque white where |X - 15.5| + |Y - 15.5| < k + 0.5.
                const bool on = std::abs(x - 15.5) + std::abs(y - 15.5) < k + 0.5;
                // A frame may be stored trimmed. Pixels outside its drawn part are not on the page
                // and count as transparent.
                const bool drawn = x >= tx && x < tx + tw && y >= ty && y < ty + th;
                const uint8_t alpha = drawn ? page.At(sx + x - tx, sy + y - ty)[3] : 0;
                // The distances are whole numbers, so the half in k + 0.5 avoids ties. Frame 0 is
                // empty, as the nearest pixels are 1 away; frame 1 has the four centre pixels;
                // frame 31 is full, its corners being 31 away.
                ASSERT_EQ(alpha, on ? 255 : 0) << "frame " << k << " at " << x << "," << y;
            }
        }
    }
    // Frames of a patterned sprite (the debug sound editor's buttons) differ from each other.
    i = 0;
    while (i < sprites.size() && sprites[i].name != "sSFXButtons") ++i;
    const SpriteRecord buttons = ReadSprite(i);
    ASSERT_EQ(buttons.pages.size(), 4u);
    const uint32_t a = buttons.pages[0], b = buttons.pages[1];
    // One pixel, 8 right and 8 down in each frame's area of the page, is compared with its colour
    // and alpha.
    EXPECT_NE(std::memcmp(page.At(Game().I16(a) + 8, Game().I16(a + 2) + 8), page.At(Game().I16(b) + 8, Game().I16(b + 2) + 8), 4), 0);
}

// The two credit fonts: 96 glyphs each, drawn by FreeType onto page 0, with
// ink inside every visible character's rectangle.
TEST(GameFonts, CreditFontsHaveTheirGlyphsOnThePage) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const game_test::GameFile& f = Game();
    const Page page = DecodePage(0);
    const std::vector<uint32_t> fonts = f.Records("FONT");
    ASSERT_EQ(fonts.size(), 2u);
    for (uint32_t at : fonts) {
        const std::string name = f.Str(f.U32(at));
        const int32_t size = f.I32(at + 8);
        EXPECT_EQ(size, name == "fntCreditsLarge" ? 22 : 11) << name;
        // Three values share this word: the first character in the low 16 bits, then a byte each
        // for charset and antialiasing. The expected whole is 0x00010020.
        const uint32_t packed = f.U32(at + 20);
        EXPECT_EQ(packed & 0xFFFF, 32u) << name;
        EXPECT_EQ((packed >> 16) & 0xFF, 1u) << "charset";
        EXPECT_EQ(packed >> 24, 0u) << "antialiasing";
        EXPECT_EQ(f.I32(at + 24), 127) << name;
        const uint32_t entry = f.U32(at + 28);
        ASSERT_NE(entry, 0u) << name;
        const int sx = f.I16(entry), sy = f.I16(entry + 2), ew = f.I16(entry + 16), eh = f.I16(entry + 18);
        const uint32_t count = f.U32(at + 40);
        // The glyphs run from 32 to 32 + 95 = 127, which agrees with the last character checked
        // above.
        ASSERT_EQ(count, 96u) << name;
        int inked = 0;
        for (uint32_t g = 0; g < count; ++g) {
            const uint32_t rec = f.U32(at + 44 + 4 * g);
            const uint16_t ch = static_cast<uint16_t>(f.I16(rec));
            EXPECT_EQ(ch, 32 + g) << name;
            const int x = f.I16(rec + 2), y = f.I16(rec + 4), w = f.I16(rec + 6), h = f.I16(rec + 8);
            // Glyph rectangles are relative to the font's page entry, so sx and sy are added when
            // pixels are read. Stopping here keeps those reads inside the entry.
            ASSERT_TRUE(x >= 0 && y >= 0 && x + w <= ew && y + h <= eh) << name << " glyph " << ch;
            EXPECT_GT(f.I16(rec + 10), 0) << name << " glyph " << ch << " advances";
            bool ink = false;
            for (int yy = y; yy < y + h && !ink; ++yy) {
                for (int xx = x; xx < x + w && !ink; ++xx) ink = page.At(sx + xx, sy + yy)[3] == 255;
            }
            // Characters 33 to 126 must show ink, 94 in number. The space and 127 may be blank,
            // hence the 94 below.
            if (ch > 32 && ch < 127) {
                EXPECT_TRUE(ink) << name << " glyph " << ch;
            }
            inked += ink;
        }
        EXPECT_GE(inked, 94) << name;
    }
}

TEST(GameSounds, EverySoundHasItsSampleOrStream) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const game_test::GameFile& f = Game();
    const std::string folder = std::string(QB_GAME_DATA_FILE).substr(0, std::string(QB_GAME_DATA_FILE).rfind('/'));
    const std::string groupFile = qbtest::ReadFile(folder + "/audiogroup1.dat");
    ASSERT_GT(groupFile.size(), 16u);
    EXPECT_EQ(groupFile.substr(8, 4), "AUDO");
    const std::vector<uint32_t> audo = f.Records("AUDO");
    uint32_t groupCount;
    std::memcpy(&groupCount, &groupFile[16], 4);
    const std::vector<uint32_t> sounds = f.Records("SOND");
    int inGroup1 = 0, music = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const uint32_t at = sounds[i];
        ASSERT_NE(at, 0u) << i;
        const uint32_t kind = f.U32(at + 4);
        const int32_t group = f.I32(at + 28), index = f.I32(at + 32);
        // The ten music records are streamed from files of their own, so they skip the group and
        // index checks that embedded samples get.
        if (i >= 205 && i <= 214) {
            EXPECT_EQ(kind, 100u) << i;
            const std::string file = f.Str(f.U32(at + 12));
            EXPECT_EQ(file, f.Str(f.U32(at)) + ".ogg");
            // The stream's stand-in beside the data file: an Ogg page holding the Vorbis identification header.
            const std::string ogg = qbtest::ReadFile(folder + "/" + file);
            ASSERT_GT(ogg.size(), 64u) << file;
            EXPECT_EQ(ogg.substr(0, 4), "OggS") << file;
            // An Ogg page header is 27 bytes plus its segment table. With one segment the packet
            // starts at byte 28, with type byte 1 and then "vorbis".
            EXPECT_EQ(ogg.substr(28, 7), "\x01vorbis") << file;
            ++music;
            continue;
        }
        EXPECT_EQ(kind, 101u) << i;
        if (group == 1) {
            ++inGroup1;
            // The cast turns a negative index into a huge one, so this one comparison rejects both
            // ends before the offset table is read.
            ASSERT_LT(static_cast<uint32_t>(index), groupCount) << i;
            uint32_t off;
            // The offset table follows the count at byte 16, so index 2 is read from byte 28. The
            // offset counts from the start of the group file, and the sample begins 4 bytes after
            // it.
            std::memcpy(&off, &groupFile[20 + 4 * static_cast<size_t>(index)], 4);
            EXPECT_EQ(groupFile.substr(off + 4, 4), "RIFF") << i;
        } else {
            ASSERT_EQ(group, 0) << i;
            ASSERT_LT(static_cast<size_t>(index), audo.size()) << i;
            EXPECT_EQ(f.Str(audo[static_cast<size_t>(index)] + 4).substr(0, 4), "RIFF") << i;
        }
    }
    EXPECT_EQ(inGroup1, 19);
    EXPECT_EQ(music, 10);
}

}  // namespace
