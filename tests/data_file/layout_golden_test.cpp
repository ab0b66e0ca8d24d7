// Golden bytes: one record of each chunk kind the writer makes, read back by
// byte offset as the format lays it out. The round-trip tests go writer ->
// loader, where the two could agree and both be wrong; these pin the writer.
#include <gtest/gtest.h>

#include <cstring>

#include "runner/data_file/data_file.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// Holds one written file and reads it at absolute offsets. The number readers answer 0 when the
// read would run past the end, so a wrong offset shows up as a failed expectation rather than a
// crash. A nonzero expected value therefore pins a field more firmly than a zero does.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t> b) : m_b(std::move(b)) {}
    uint32_t U32(size_t at) const {
        uint32_t v = 0;
        // Records can start at an offset that does not suit the type's alignment, so the value is
        // copied out instead of read through a cast pointer.
        if (at + 4 <= m_b.size()) std::memcpy(&v, &m_b[at], 4);
        return v;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(size_t at) const {
        int16_t v = 0;
        if (at + 2 <= m_b.size()) std::memcpy(&v, &m_b[at], 2);
        return v;
    }
    float F32(size_t at) const {
        float f;
        const uint32_t v = U32(at);
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The text a string reference (offset of the first character) names.
    std::string Str(size_t at) const {
        // The reference points at the first character and the length word sits four bytes before
        // it, so a string at 100 has its length at 96.
        const uint32_t off = U32(at);
        // The checks run in this order because each relies on the one before: below 4 there is no
        // room for the length word and off - 4 would wrap, and past the end m_b.size() - off would
        // wrap. The answer "<bad>" matches none of the expected names, so a broken reference fails
        // its test.
        if (off < 4 || off >= m_b.size() || U32(off - 4) > m_b.size() - off) return "<bad>";
        return std::string(reinterpret_cast<const char*>(&m_b[off]), U32(off - 4));
    }
    // Start of a chunk's data, 0 when absent.
    size_t Chunk(const char* tag) const {
        // Starts at 8 to step over the FORM tag and its size word. Each step adds the 8 header
        // bytes to the chunk's own size, so a chunk at 8 with 20 bytes of data puts the next tag
        // at 36.
        for (size_t at = 8; at + 8 <= m_b.size(); at += 8 + U32(at + 4)) {
            if (std::memcmp(&m_b[at], tag, 4) == 0) return at + 8;
        }
        // The first possible data start is 16, so 0 cannot be mistaken for a real chunk. Callers
        // do not test for it: an absent chunk makes them read near the start of the file, and
        // their expectations fail there.
        return 0;
    }
    // Offset of record i of a chunk that starts with a count and an offset table.
    size_t Record(const char* tag, uint32_t i) const { return U32(Chunk(tag) + 4 + 4 * i); }
    // For single bytes and memcmp. Indexing here is not bounds-checked, unlike U32 and its
    // relatives, and the reference is valid only as long as the Bytes object.
    const std::vector<uint8_t>& raw() const { return m_b; }

private:
    std::vector<uint8_t> m_b;
};

// An expected field of a record: its offset, its type ('i' i32, 'u' u32, 'f' f32) and value.
struct Field {
    size_t offset;
    char type;
    double value;
};

// Offsets in the list are relative to the record. Every i32, u32 and f32 fits a double exactly, so
// one exact comparison serves all three types.
void ExpectFields(const Bytes& b, size_t record, std::initializer_list<Field> fields, const char* what) {
    for (const Field& f : fields) {
        // The type letter matters for the sign: the bytes of -1 read as 'i' give -1, but read as
        // 'u' give 4294967295. A letter other than 'f' or 'u' is read as i32.
        const double got = f.type == 'f' ? double(b.F32(record + f.offset))
                           : f.type == 'u' ? double(b.U32(record + f.offset))
                                           : double(b.I32(record + f.offset));
        EXPECT_EQ(got, f.value) << what << " field at " << f.offset;
    }
}

// The smallest game the tests start from: one room, which is index 0 in the room order, and one
// page entry for sprites, backgrounds and fonts to refer to. Several tests rely on these being
// record 0, so additions here should go after them.
qbw::GameData VersionTwoGame() {
    qbw::GameData g;
    g.header.major = 2;
    g.header.bytecodeVersion = 15;
    g.header.roomOrderGiven = true;
    g.header.roomOrder = {0};
    g.AddRoom("room_a");
    // The ten values run from 1 to 10 in file order, so the page record test can expect i + 1 in
    // field i and notice any two that are swapped.
    g.pageEntries.push_back({.srcX = 1, .srcY = 2, .srcW = 3, .srcH = 4, .tgtX = 5, .tgtY = 6, .tgtW = 7, .tgtH = 8,
                             .width = 9, .height = 10, .page = 0});
    return g;
}

// Writes three sprites of different forms, checks each by offset, then passes the same bytes to
// the loader. The other tests in this group stop at the bytes and do not load them.
TEST(LayoutGolden, SpriteRecordsOfEveryForm) {
    qbw::GameData g = VersionTwoGame();
    // 0: plain, two frames, one shared 12x2 mask (2 bytes a row).
    qbw::Sprite plain{.name = "spr_plain", .width = 12, .height = 2, .bboxLeft = 1, .bboxRight = 11, .bboxBottom = 2,
                      .bboxTop = 3, .transparent = true, .smooth = true, .preload = false, .bboxMode = 2,
                      .precise = true, .xOrigin = 4, .yOrigin = 5, .frames = {0, -1}};
    // One byte a pixel in the model, 12 x 2 = 24. The writer packs them to bits, so the same mask
    // takes 4 bytes in the file.
    std::vector<uint8_t> mask(24, 0);
    mask[0] = 1;   // leftmost pixel of row 0: top bit of the first byte
    mask[23] = 1;  // pixel 11 of row 1: bit 4 of the row's second byte
    plain.masks.push_back(mask);
    g.sprites.push_back(plain);
    // 1: plain with no frames: the version-2 model adds a second frame count.
    g.sprites.push_back(qbw::Sprite{.name = "spr_empty"});
    // 2: extended bitmap: speed, then the frame count.
    g.sprites.push_back(qbw::Sprite{.name = "spr_ext", .frames = {0}, .extended = true, .kind = 0, .playbackSpeed = 12.5f});
    const Bytes b(qbw::WriteGameData(g));

    const size_t p = b.Record("SPRT", 0);
    EXPECT_EQ(b.Str(p + 0x00), "spr_plain");
    const int32_t fields[] = {12, 2, 1, 11, 2, 3, 1, 1, 0, 2, 1, 4, 5};  // width .. y origin, box as left, right, bottom, top
    // Thirteen words from 0x04 to 0x34, which is why the frame count comes next at 0x38.
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(b.I32(p + 0x04 + 4 * i), fields[i]) << "field at " << 0x04 + 4 * i;
    EXPECT_EQ(b.I32(p + 0x38), 2);
    // A frame is stored as the absolute offset of its page entry, not as the index 0 given in the
    // model.
    EXPECT_EQ(b.U32(p + 0x3C), b.Record("TPAG", 0));
    EXPECT_EQ(b.U32(p + 0x40), 0u);  // frame -1: no page entry
    EXPECT_EQ(b.I32(p + 0x44), 1);   // one mask
    // Pixels are packed from the top bit down, and each row starts on a new byte. Pixel 11 of row
    // 1 lands in byte 2 + 11 / 8 = 3 at bit 7 - 11 % 8 = 4, hence 0x10 at 0x4B.
    EXPECT_EQ(b.raw()[p + 0x48], 0x80);
    EXPECT_EQ(b.raw()[p + 0x49], 0x00);
    EXPECT_EQ(b.raw()[p + 0x4A], 0x00);
    EXPECT_EQ(b.raw()[p + 0x4B], 0x10);

    const size_t e = b.Record("SPRT", 1);
    EXPECT_EQ(b.Str(e), "spr_empty");
    EXPECT_EQ(b.I32(e + 0x38), 0);
    EXPECT_EQ(b.I32(e + 0x3C), 0);  // the second frame count
    EXPECT_EQ(b.I32(e + 0x40), 0);  // the mask count
    // The mask count is the last word, so the record ends at 0x44. The next one may start later,
    // which leaves room for padding.
    EXPECT_GE(b.Record("SPRT", 2), e + 0x44);

    const size_t x = b.Record("SPRT", 2);
    // The extended form has -1 where the plain form keeps its frame count. That is how the two are
    // told apart, since a count is not negative.
    EXPECT_EQ(b.I32(x + 0x38), -1);
    EXPECT_EQ(b.I32(x + 0x40), 0);
    EXPECT_EQ(b.F32(x + 0x44), 12.5f);
    EXPECT_EQ(b.I32(x + 0x48), 1);
    EXPECT_EQ(b.U32(x + 0x4C), b.Record("TPAG", 0));
    EXPECT_EQ(b.I32(x + 0x50), 0);

    // The loader takes the writer's file, frame counts and all.
    qbw::RegisterSampleBuiltins();
    // The loader gets its own copy of the bytes, so whatever it does to the buffer leaves b as the
    // writer made it.
    std::vector<uint8_t> bytes = b.raw();
    DataFileError error;
    EXPECT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
}

TEST(LayoutGolden, HeaderOptionPathAndPageRecords) {
    qbw::GameData g = VersionTwoGame();
    g.header.windowWidth = 320;
    g.header.windowHeight = 200;
    g.header.gameSpeed = 50.0f;
    g.options.windowColour = 0x123456;
    g.options.constants = {{"VersionMajor", "3"}};
    g.paths.push_back(qbw::Path{.name = "pth", .kind = 1, .closed = true, .precision = 6, .points = {{1.5f, 2.5f, 75.0f}}});
    const Bytes b(qbw::WriteGameData(g));

    // This chunk is a single flat block without a count and offset table, so its fields are read
    // from Chunk and not through Record.
    const size_t h = b.Chunk("GEN8");
    EXPECT_EQ(b.raw()[h + 1], 15);
    // The test sets neither this text nor "TestGame" below; both come from the defaults behind the
    // game model, and changing those defaults breaks these lines.
    EXPECT_EQ(b.Str(h + 8), "Default");
    EXPECT_EQ(b.Str(h + 40), "TestGame");
    EXPECT_EQ(b.I32(h + 44), 2);
    EXPECT_EQ(b.I32(h + 60), 320);
    EXPECT_EQ(b.I32(h + 64), 200);
    EXPECT_EQ(b.I32(h + 128), 1);  // room count at 128 from version 14
    EXPECT_EQ(b.I32(h + 132), 0);
    // The room order lies before the reserved bytes and moves what follows by 4 bytes a room. With
    // one room it ends at 136, and 136 + 40 = 176. A second room in the base game would move the
    // speed to 180.
    EXPECT_EQ(b.F32(h + 172 + 4), 50.0f);  // after 40 reserved bytes

    const size_t o = b.Chunk("OPTN");
    EXPECT_LT(b.I32(o), 0);
    EXPECT_EQ(b.I32(o + 4), 2);
    EXPECT_EQ(b.U32(o + 20), 0x123456u);
    // The constant count, followed by a pair of string references for each constant. The value is
    // kept as text, so "3" is read with Str.
    EXPECT_EQ(b.I32(o + 60), 1);
    EXPECT_EQ(b.Str(o + 64), "VersionMajor");
    EXPECT_EQ(b.Str(o + 68), "3");

    const size_t p = b.Record("PATH", 0);
    EXPECT_EQ(b.Str(p), "pth");
    // The points lie inside the record, straight after their count at 16, as three floats each.
    ExpectFields(b, p, {{4, 'i', 1}, {8, 'i', 1}, {12, 'i', 6}, {16, 'i', 1}, {20, 'f', 1.5}, {24, 'f', 2.5}, {28, 'f', 75}},
                 "path");

    const size_t t = b.Record("TPAG", 0);
    // Page entry fields are 16 bits wide, so they are 2 bytes apart and the page index follows the
    // ten at 20.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b.I16(t + 2 * i), i + 1) << "page entry field " << i;
    EXPECT_EQ(b.I16(t + 20), 0);
}

TEST(LayoutGolden, CodeVariableAndFunctionRecordsOfTheNewLayout) {
    qbw::GameData g = VersionTwoGame();
    g.code.push_back({"qbl_Script_a", qbw::ReferenceInstructions(2), 3, 1});
    g.globalCount = 4;
    g.instanceCount = 5;
    g.localCount = 6;
    // Each pair is a code entry index and a byte offset into its bytecode, so this variable occurs
    // at bytes 0 and 8 of entry 0.
    g.variables.push_back({"score", -5, 2, {{0, 0}, {0, 8}}});
    g.functions.push_back({"show_debug_message", {{0, 8}}});
    g.codeLocals.push_back({"qbl_Script_a", {"tmp"}});
    const Bytes b(qbw::WriteGameData(g));

    const size_t c = b.Record("CODE", 0);
    EXPECT_EQ(b.Str(c), "qbl_Script_a");
    EXPECT_EQ(b.U32(c + 4), 16u);
    EXPECT_EQ(b.I16(c + 8), 3);
    EXPECT_EQ(b.I16(c + 10), 1);
    // The bytecode is found by a signed distance counted from the field that holds it, not from
    // the record. It is widened with its sign so that bytecode lying earlier in the file works
    // too: with c = 1000 and -200 stored, the result is 1012 - 200 = 812.
    const size_t bytecode = c + 12 + size_t(int64_t(b.I32(c + 12)));
    EXPECT_EQ(b.U32(c + 16), 0u);  // no parent entry

    // Three totals come first and the variable records follow directly at 12, with no offset
    // table.
    const size_t v = b.Chunk("VARI");
    EXPECT_EQ(b.U32(v), 4u);
    EXPECT_EQ(b.U32(v + 4), 5u);
    EXPECT_EQ(b.U32(v + 8), 6u);
    EXPECT_EQ(b.Str(v + 12), "score");
    EXPECT_EQ(b.I32(v + 16), -5);
    EXPECT_EQ(b.I32(v + 20), 2);
    EXPECT_EQ(b.U32(v + 24), 2u);
    // The record names only the first occurrence, by absolute offset. The others are reached
    // through distances kept in the bytecode itself.
    EXPECT_EQ(b.U32(v + 28), bytecode);
    // The distance sits in the low 28 bits of the word after the instruction's first: from byte 0
    // to byte 8 is 8. The mask drops the top four bits, which this test leaves open.
    EXPECT_EQ(b.U32(bytecode + 4) & 0x0FFFFFFFu, 8u);  // distance to the next occurrence

    const size_t f = b.Chunk("FUNC");
    EXPECT_EQ(b.U32(f), 1u);
    EXPECT_EQ(b.Str(f + 4), "show_debug_message");
    EXPECT_EQ(b.U32(f + 8), 1u);
    // The function's one occurrence was given as byte 8 of the entry, so the stored offset is the
    // bytecode start plus 8.
    EXPECT_EQ(b.U32(f + 12), bytecode + 8);
    EXPECT_EQ(b.U32(f + 16), 1u);  // code-locals count
    EXPECT_EQ(b.U32(f + 20), 1u);
    EXPECT_EQ(b.Str(f + 24), "qbl_Script_a");
    // The word at f + 28 is passed over without a check; the local's name reference is the one
    // after it.
    EXPECT_EQ(b.Str(f + 32), "tmp");
}

TEST(LayoutGolden, BackgroundFontAndRoomRecords) {
    qbw::GameData g = VersionTwoGame();
    g.backgrounds.push_back(qbw::Background{.name = "bg", .transparent = true, .smooth = false, .preload = true, .page = 0,
                                            .tileSetVersion = 2, .tileWidth = 16, .tileHeight = 8, .borderX = 2,
                                            .borderY = 3, .columns = 4, .framesPerTile = 1, .tileCount = 5});
    g.fonts.push_back(qbw::Font{.name = "fnt", .displayName = "Face", .size = 11, .bold = true, .italic = false,
                                .first = 32, .charset = 1, .antialias = 3, .last = 127, .page = 0, .scaleX = 1.5f,
                                .glyphs = {qbw::Glyph{}}});
    g.fontCodes[200] = 0x1234;
    qbw::Room& r = g.rooms[0];
    r.caption = "Cap";
    r.width = 320;
    r.height = 240;
    r.speed = 50;
    r.persistent = true;
    r.colour = 0x00AABBCC;
    r.viewsEnabled = true;
    r.instances.push_back(qbw::RoomInstance{.x = 7, .y = -8, .object = 0, .id = 100123, .creationCode = -1,
                                            .scaleX = 2.0f, .scaleY = 0.5f, .colour = 0x80FF0000, .rotation = 90.0f});
    const Bytes b(qbw::WriteGameData(g));

    const size_t bg = b.Record("BGND", 0);
    EXPECT_EQ(b.Str(bg), "bg");
    // Set, clear, set: the flags alternate so that two neighbours written in the wrong order are
    // noticed.
    EXPECT_EQ(b.U32(bg + 4), 1u);
    EXPECT_EQ(b.U32(bg + 8), 0u);
    EXPECT_EQ(b.U32(bg + 12), 1u);
    EXPECT_EQ(b.U32(bg + 16), b.Record("TPAG", 0));
    EXPECT_EQ(b.U32(bg + 20), 2u);
    const int32_t tiles[] = {16, 8, 2, 3, 4, 1, 5};
    for (size_t i = 0; i < std::size(tiles); ++i) EXPECT_EQ(b.I32(bg + 24 + 4 * i), tiles[i]) << "tile field " << i;

    const size_t f = b.Record("FONT", 0);
    EXPECT_EQ(b.Str(f), "fnt");
    EXPECT_EQ(b.Str(f + 4), "Face");
    EXPECT_EQ(b.I32(f + 8), 11);
    EXPECT_EQ(b.U32(f + 12), 1u);
    EXPECT_EQ(b.U32(f + 16), 0u);
    // Three fields share this word: the first character in the low 16 bits, the charset from bit
    // 16 and the antialias level from bit 24, which gives 0x03010020.
    EXPECT_EQ(b.U32(f + 20), 32u | 1u << 16 | 3u << 24);
    EXPECT_EQ(b.I32(f + 24), 127);
    EXPECT_EQ(b.U32(f + 28), b.Record("TPAG", 0));
    EXPECT_EQ(b.F32(f + 32), 1.5f);
    // The test sets only the x scale; the y scale keeps its default of 1.
    EXPECT_EQ(b.F32(f + 36), 1.0f);
    EXPECT_EQ(b.U32(f + 40), 1u);
    EXPECT_NE(b.U32(f + 44), 0u);
    // The code table closes the chunk: 256 u16 codes.
    const size_t fontEnd = b.Chunk("FONT") + b.U32(b.Chunk("FONT") - 4);
    // 256 codes of 2 bytes take the last 512 bytes of the chunk, so code 200 lies 400 bytes into
    // them. Counting back from the end avoids having to know how long the font records are.
    EXPECT_EQ(uint16_t(b.I16(fontEnd - 512 + 2 * 200)), 0x1234);

    const size_t room = b.Record("ROOM", 0);
    EXPECT_EQ(b.Str(room), "room_a");
    EXPECT_EQ(b.Str(room + 4), "Cap");
    const int32_t words[] = {320, 240, 50, 1, 0x00AABBCC};
    for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(b.I32(room + 8 + 4 * i), words[i]) << "room word " << 2 + i;
    EXPECT_EQ(b.I32(room + 32), -1);
    // Only the low three bits are compared, and the third must be clear. Higher bits may change
    // without failing here.
    EXPECT_EQ(b.U32(room + 36) & 7u, 1u | 2u);  // views enabled, clear window
    // The room holds the absolute offset of a list, the list holds a count and then one offset an
    // instance, and only those lead to the instance fields.
    const size_t instances = b.U32(room + 48);
    ASSERT_EQ(b.U32(instances), 1u);
    const size_t inst = b.U32(instances + 4);
    EXPECT_EQ(b.I32(inst), 7);
    EXPECT_EQ(b.I32(inst + 4), -8);
    EXPECT_EQ(b.I32(inst + 8), 0);
    EXPECT_EQ(b.I32(inst + 12), 100123);
    EXPECT_EQ(b.I32(inst + 16), -1);
    EXPECT_EQ(b.F32(inst + 20), 2.0f);
    EXPECT_EQ(b.F32(inst + 24), 0.5f);
    EXPECT_EQ(b.U32(inst + 28), 0x80FF0000u);
    EXPECT_EQ(b.F32(inst + 32), 90.0f);
}

TEST(LayoutGolden, ScriptStringTextureAndAudioRecords) {
    qbw::GameData g = VersionTwoGame();
    // The game has no code entries, so 7 here and 3 and 5 below refer to nothing. That is fine
    // because the file is only inspected as bytes, and the writer is expected to store the indices
    // unchanged.
    g.scripts.push_back(qbw::Script{.name = "scr_go", .code = 7});
    g.globalInit = {3, 5};
    g.textures.push_back(qbw::Texture{.flags = 1, .image = {0x89, 'P', 'N', 'G'}});
    g.audio.push_back({'R', 'I', 'F', 'F', 0, 0});
    const Bytes b(qbw::WriteGameData(g));

    const size_t sc = b.Record("SCPT", 0);
    EXPECT_EQ(b.Str(sc), "scr_go");
    EXPECT_EQ(b.I32(sc + 4), 7);

    const size_t glob = b.Chunk("GLOB");
    EXPECT_EQ(b.U32(glob), 2u);
    EXPECT_EQ(b.U32(glob + 4), 3u);
    EXPECT_EQ(b.U32(glob + 8), 5u);

    // The string table points at length words; records point at the text after them.
    const size_t strings = b.Chunk("STRG");
    ASSERT_GT(b.U32(strings), 0u);
    bool found = false;
    for (uint32_t i = 0; i < b.U32(strings); ++i) {
        const size_t at = b.U32(strings + 4 + 4 * i);
        const uint32_t length = b.U32(at);
        // The length word leaves out the closing NUL, so 6 is expected while 7 bytes are compared.
        // Every match sets found again, so with two equal strings in the table the last one would
        // decide.
        if (length == 6 && std::memcmp(&b.raw()[at + 4], "scr_go", 7) == 0) found = at + 4 == b.U32(sc);
    }
    EXPECT_TRUE(found) << "\"scr_go\" with its length word and NUL, the record naming its first character";

    const size_t tx = b.Record("TXTR", 0);
    EXPECT_EQ(b.U32(tx), 1u);
    // The texture record keeps only an offset to its image, while the audio record below has its
    // bytes right after the length word.
    const size_t png = b.U32(tx + 4);
    EXPECT_EQ(std::memcmp(&b.raw()[png], "\x89PNG", 4), 0);

    const size_t au = b.Record("AUDO", 0);
    // The length is the 6 bytes given, with no padding counted in.
    EXPECT_EQ(b.U32(au), 6u);
    EXPECT_EQ(std::memcmp(&b.raw()[au + 4], "RIFF", 4), 0);
}

TEST(LayoutGolden, ObjectTimeLineAndSoundRecords) {
    qbw::GameData g = VersionTwoGame();
    qbw::Object o{.name = "obj", .sprite = 3, .visible = true, .solid = true, .depth = -5, .persistent = false,
                  .parent = -1, .mask = 2, .physics = true, .sensor = false, .shape = 2, .density = 0.25f,
                  .restitution = 0.75f, .group = 4, .linearDamping = 0.5f, .angularDamping = 1.5f, .friction = 2.5f,
                  .awake = true, .kinematic = true, .shapePoints = {{1.0f, 2.0f}}};
    o.events.push_back({qbw::kEvStep, 2, 9});
    g.objects.push_back(o);
    g.timeLines.push_back(qbw::TimeLine{.name = "tl", .moments = {{30, 6}}});
    g.sounds.push_back(qbw::Sound{.name = "snd", .kind = 100, .type = ".ogg", .file = "snd.ogg", .effects = 0,
                                  .volume = 0.5f, .pitch = 1.0f, .group = 1, .audo = 3});
    const Bytes b(qbw::WriteGameData(g));

    const size_t ob = b.Record("OBJT", 0);
    EXPECT_EQ(b.Str(ob), "obj");
    // The word at 64 is the number of shape points, placed between angular damping and friction.
    // The points themselves start at 80, and one point of two floats ends the fixed part at 88;
    // each further point would move the event table by 8.
    ExpectFields(b, ob,
                 {{4, 'i', 3}, {8, 'u', 1}, {12, 'u', 1}, {16, 'i', -5}, {20, 'u', 0}, {24, 'i', -1}, {28, 'i', 2},
                  {32, 'u', 1}, {36, 'u', 0}, {40, 'i', 2}, {44, 'f', 0.25}, {48, 'f', 0.75}, {52, 'i', 4},
                  {56, 'f', 0.5}, {60, 'f', 1.5}, {64, 'i', 1}, {68, 'f', 2.5}, {72, 'u', 1}, {76, 'u', 1},
                  {80, 'f', 1}, {84, 'f', 2}},
                 "object");
    EXPECT_EQ(b.U32(ob + 88), 12u);  // one event list a type
    // The list offsets are indexed by event type, so the step type selects its own slot. From
    // there the path is list, event, action, each reached by an absolute offset.
    const size_t steps = b.U32(ob + 92 + 4 * qbw::kEvStep);
    ASSERT_EQ(b.U32(steps), 1u);
    const size_t ev = b.U32(steps + 4);
    EXPECT_EQ(b.I32(ev), 2);
    ASSERT_EQ(b.U32(ev + 4), 1u);  // one action
    EXPECT_EQ(b.I32(b.U32(ev + 8) + 32), 9) << "the action's ninth word is the code index";

    const size_t tl = b.Record("TMLN", 0);
    EXPECT_EQ(b.Str(tl), "tl");
    EXPECT_EQ(b.U32(tl + 4), 1u);
    EXPECT_EQ(b.I32(tl + 8), 30);
    // A moment is a step number and the offset of its action list. Unlike an event, that list
    // starts directly with the count, so the first action's offset is at + 4 and not at + 8.
    const size_t actions = b.U32(tl + 12);
    ASSERT_EQ(b.U32(actions), 1u);
    EXPECT_EQ(b.I32(b.U32(actions + 4) + 32), 6);

    const size_t so = b.Record("SOND", 0);
    EXPECT_EQ(b.Str(so), "snd");
    EXPECT_EQ(b.Str(so + 8), ".ogg");
    EXPECT_EQ(b.Str(so + 12), "snd.ogg");
    ExpectFields(b, so, {{4, 'u', 100}, {16, 'u', 0}, {20, 'f', 0.5}, {24, 'f', 1}, {28, 'i', 1}, {32, 'i', 3}}, "sound");
}

TEST(LayoutGolden, ExtensionLanguageAndAudioGroupRecords) {
    qbw::GameData g = VersionTwoGame();
    qbw::ExtensionFunction fn{.name = "ext_add", .id = 4, .callKind = 12, .returnKind = 2, .externalName = "add",
                              .args = {2, 1}};
    g.extensions.push_back(qbw::Extension{.name = "Pkg", .name2 = "two", .name3 = "three",
                                          .files = {qbw::ExtensionFile{.name = "lib.so", .finalFunction = "fin",
                                                                       .initFunction = "ini", .kind = 1,
                                                                       .functions = {fn}}}});
    g.language = qbw::Language{.languages = {"en", "fr"}, .entries = {{"k", "s", {"yes", "oui"}}}};
    g.audioGroups = {"audiogroup_default", "music"};
    const Bytes b(qbw::WriteGameData(g));

    // Asks for the second group, so the offset table has to be right beyond its first entry.
    EXPECT_EQ(b.Str(b.Record("AGRP", 1)), "music");

    const size_t pkg = b.Record("EXTN", 0);
    EXPECT_EQ(b.Str(pkg), "Pkg");
    EXPECT_EQ(b.Str(pkg + 4), "two");
    EXPECT_EQ(b.Str(pkg + 8), "three");
    ASSERT_EQ(b.U32(pkg + 12), 1u);
    const size_t file = b.U32(pkg + 16);
    EXPECT_EQ(b.Str(file), "lib.so");
    EXPECT_EQ(b.Str(file + 4), "fin");
    EXPECT_EQ(b.Str(file + 8), "ini");
    EXPECT_EQ(b.U32(file + 12), 1u);
    ASSERT_EQ(b.U32(file + 16), 1u);
    const size_t f = b.U32(file + 20);
    EXPECT_EQ(b.Str(f), "ext_add");
    EXPECT_EQ(b.Str(f + 16), "add");
    // The argument count is at 20 and the argument kinds follow it in call order, 2 and then 1.
    // Offset 16 is left out because it holds a string reference, checked above.
    ExpectFields(b, f, {{4, 'u', 4}, {8, 'u', 12}, {12, 'u', 2}, {20, 'u', 2}, {24, 'u', 2}, {28, 'u', 1}}, "function");

    const size_t lang = b.Chunk("LANG");
    EXPECT_EQ(b.I32(lang + 4), 1);  // entries
    EXPECT_EQ(b.I32(lang + 8), 2);  // languages
    EXPECT_EQ(b.Str(lang + 12), "en");
    EXPECT_EQ(b.Str(lang + 16), "fr");
    // Entries start after the language names, at 12 + 2 * 4 = 20. Each has two string references
    // and then one text a language, in the order of the names, so "oui" goes with "fr".
    EXPECT_EQ(b.Str(lang + 20), "k");
    EXPECT_EQ(b.Str(lang + 24), "s");
    EXPECT_EQ(b.Str(lang + 28), "yes");
    EXPECT_EQ(b.Str(lang + 32), "oui");
}

TEST(LayoutGolden, ShaderRecordWithItsTail) {
    qbw::GameData g = VersionTwoGame();
    g.shaders.push_back(qbw::Shader{.name = "sh", .type = 1, .texts = {"es_v", "es_f", "gl_v", "gl_f", "hl_v", "hl_f"},
                                    .attributes = {"in_Position"}, .extended = true, .version = 2});
    const Bytes b(qbw::WriteGameData(g));
    const size_t sh = b.Record("SHDR", 0);
    EXPECT_EQ(b.Str(sh), "sh");
    // The type stays in the low bits and the top bit is set as well, so the word has to be read
    // unsigned.
    EXPECT_EQ(b.U32(sh + 4), 0x80000001u);
    const char* texts[] = {"es_v", "es_f", "gl_v", "gl_f", "hl_v", "hl_f"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(b.Str(sh + 8 + 4 * i), texts[i]) << "source " << i;
    EXPECT_EQ(b.U32(sh + 32), 0u);
    EXPECT_EQ(b.U32(sh + 36), 0u);
    EXPECT_EQ(b.U32(sh + 40), 1u);
    EXPECT_EQ(b.Str(sh + 44), "in_Position");
    EXPECT_EQ(b.U32(sh + 48), 2u);  // version, then six (offset, size) pairs
    const size_t chunkEnd = b.Chunk("SHDR") + b.U32(b.Chunk("SHDR") - 4);
    // The version word ends at 52 and the six pairs take 48 bytes, so the chunk must reach at
    // least sh + 100. Only the room for the pairs is checked, not their contents.
    EXPECT_GE(chunkEnd, sh + 52 + 6 * 8);
}

}  // namespace
