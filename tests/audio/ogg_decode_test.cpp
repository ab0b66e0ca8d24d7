// Ogg decoding: the memory callbacks, the whole-sound decode of a sound
// decompressed on load into one buffer of the exact size and format, and the
// stream info of sounds streamed from a file or held in memory.
#include <AL/al.h>

#include <cstdio>
#include <cstring>

#include "audio/ogg_fixture.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_voice.h"
#include "support/test_support.h"

namespace audiotest {
namespace {

// The record reads straight from the sound's data and keeps a position in it, which seek, tell and
// read share.
TEST(OggMemory, SeeksClampToTheDataAndReadsGiveBytes) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CAudioSound sound;
    sound.data = bytes;
    sound.dataLength = 10;
    SOggChannel record;
    record.currentSound = &sound;
    struct Case {
        int64_t offset;
        int whence;
        int result;
        uint32_t position;
    };
    // Each case starts at position 4 in 10 bytes. A target past either end fails with -1 and
    // leaves the position at the end: 4 + 7 = 11 gives 10, and so does a target of -1. An unknown
    // whence fails too, but moves nothing.
    const Case cases[] = {
        {3, SEEK_SET, 0, 3},   {2, SEEK_CUR, 0, 6},  {0, SEEK_END, 0, 10},  {-3, SEEK_END, 0, 7},
        {11, SEEK_SET, -1, 10}, {7, SEEK_CUR, -1, 10}, {-1, SEEK_SET, -1, 10}, {1, 3, -1, 4},
    };
    for (const Case& c : cases) {
        record.memoryPosition = 4;
        EXPECT_EQ(OggMemory_Seek(&record, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
        EXPECT_EQ(record.memoryPosition, c.position) << c.offset << " " << c.whence;
        EXPECT_EQ(OggMemory_Tell(&record), long(c.position));
    }
    uint8_t out[16] = {};
    record.memoryPosition = 7;
    EXPECT_EQ(OggMemory_Read(out, 1, 8, &record), 3u) << "only what is left";
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(OggMemory_Read(out, 1, 8, &record), 0u);
    record.memoryPosition = 0;
    // Two elements of 4 bytes give 8, where fread would return 2.
    EXPECT_EQ(OggMemory_Read(out, 4, 2, &record), 8u) << "a byte count, not an element count";
    EXPECT_EQ(record.memoryPosition, 8u);
    EXPECT_EQ(OggMemory_Close(&record), 0);
}

// The music tone with its last page claiming 2^30 frames (checksum made again).
std::vector<uint8_t> ClaimsHugeLength() {
    std::vector<uint8_t> b = OggBytes(kMusicTone);  // many pages: the first audio page keeps its count
    // Each match overwrites the one before, so page ends up at the header of the last page. The
    // edits below need at least one match: with none, page stays at the size and they would write
    // past the end.
    size_t page = b.size();
    for (size_t i = 0; i + 4 <= b.size(); ++i) {
        if (std::memcmp(&b[i], "OggS", 4) == 0) page = i;
    }
    const uint64_t granule = uint64_t(1) << 30;  // 4 GiB of stereo samples
    // In an Ogg page header the granule position is the 8 bytes from offset 6, lowest byte first;
    // on the last page it gives the stream's length.
    for (int i = 0; i < 8; ++i) b[page + 6 + size_t(i)] = uint8_t(granule >> (8 * i));
    // The page checksum counts its own field as zeros, so the four bytes at offset 22 are cleared
    // before the sum is taken.
    std::memset(&b[page + 22], 0, 4);
    uint32_t crc = 0;
    // Ogg's CRC-32 takes the high bit first, starts at 0 and has no final inversion, so zlib's
    // crc32 would give another value. The last page runs to the end of the data, hence the bound.
    for (size_t i = page; i < b.size(); ++i) {
        crc ^= uint32_t(b[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) b[page + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
    return b;
}

int BufferInt(uint32_t buffer, int param) {
    // A query that writes nothing shows as -1, which none of the expected values equals.
    ALint value = -1;
    alGetBufferi(buffer, param, &value);
    return value;
}

class OggDecodeTest : public OggTest {
protected:
    // Each value is the index of its sound in g.sounds below; the two lists must keep the same
    // order.
    enum : int32_t { kMonoLoad, kStereoLoad, kThreeLoad, kEmpty, kGarbage, kTruncated, kInMemory, kFromFile, kMissing, kHuge };
    qbw::GameData Game() {
        qbw::GameData g;
        g.audioGroups = {"audiogroup_default"};
        const std::vector<uint8_t> stereo = OggBytes(kStereo);
        // The audo of a sound is an index into this list: stereo and in_memory share entry 1,
        // while the sounds with a file have -1.
        g.audio = {OggBytes(kMono),
                   stereo,
                   OggBytes(kThree),
                   {},
                   std::vector<uint8_t>(300, 0x5A),
                   std::vector<uint8_t>(stereo.begin(), stereo.begin() + long(stereo.size() / 2)),
                   ClaimsHugeLength()};
        g.sounds = {
            {.name = "mono", .kind = 103, .type = ".ogg", .audo = 0},
            {.name = "stereo", .kind = 103, .type = ".ogg", .audo = 1},
            {.name = "three", .kind = 103, .type = ".ogg", .audo = 2},
            {.name = "empty", .kind = 103, .type = ".ogg", .audo = 3},
            {.name = "garbage", .kind = 103, .type = ".ogg", .audo = 4},
            {.name = "truncated", .kind = 103, .type = ".ogg", .audo = 5},
            {.name = "in_memory", .kind = 102, .type = ".ogg", .audo = 1},
            {.name = "from_file", .kind = 100, .type = ".ogg", .file = "tune.ogg", .audo = -1},
            {.name = "missing", .kind = 100, .type = ".ogg", .file = "nowhere.ogg", .audo = -1},
            {.name = "huge", .kind = 103, .type = ".ogg", .audo = 6},
        };
        return g;
    }
};

TEST_F(OggDecodeTest, DecodeOnLoadMakesOneBufferOfTheExactSizeInSixteenBitMonoOrStereo) {
    Begin(Game());
    struct Case {
        int32_t id;
        OggTone tone;
        int channels;  // as uploaded
        int bytes;
    };
    // Three channels are uploaded as stereo into frames x 4 bytes, which the
    // decoder fills with whole 6-byte frames: 2,666 of them.
    const Case cases[] = {{kMonoLoad, kMono, 1, kMono.frames * 2},
                          {kStereoLoad, kStereo, 2, kStereo.frames * 4},
                          {kThreeLoad, kThree, 2, 2666 * 6}};
    // Mono takes 11025 x 2 = 22050 bytes and stereo 22050 x 4 = 88200. Three channels get 4000 x 4
    // = 16000 bytes, of which 2666 x 6 = 15996 are filled; the 4 left over cannot hold another
    // frame.
    for (const Case& c : cases) {
        const CAudioSound* s = g_Audio.sounds.Get(c.id);
        ASSERT_TRUE(s->HasBuffer()) << c.tone.name;
        EXPECT_EQ(BufferInt(s->alBuffer, AL_SIZE), c.bytes) << c.tone.name;
        EXPECT_EQ(BufferInt(s->alBuffer, AL_CHANNELS), c.channels) << c.tone.name;
        EXPECT_EQ(BufferInt(s->alBuffer, AL_BITS), 16) << c.tone.name;
        EXPECT_EQ(BufferInt(s->alBuffer, AL_FREQUENCY), c.tone.rate) << c.tone.name;
    }
    const std::string log = qbtest::ReadFile(dir.file("debug.txt"));
    EXPECT_NE(log.find("Decoding ogg mono.ogg ...\n"), std::string::npos);
    EXPECT_EQ(log.find("Decoding ogg empty.ogg"), std::string::npos) << "a sound of zero bytes writes nothing";
    EXPECT_FALSE(g_Audio.sounds.Get(kEmpty)->HasBuffer());
    EXPECT_NE(log.find("Ogg unexpected decompressed size: 15996 (expected: 16000)\n"), std::string::npos);
    // First and last match are the same place, so the message appears once in the log, for the
    // three-channel sound; the truncated one must not write it either.
    EXPECT_EQ(log.find("unexpected decompressed size"), log.rfind("unexpected decompressed size"))
        << "mono and stereo decode to their exact size";
}

TEST_F(OggDecodeTest, DataThatIsNotOggFailsWithItsCodeAndATruncatedStreamDecodesWhatItHolds) {
    Begin(Game());
    const std::string log = qbtest::ReadFile(dir.file("debug.txt"));
    EXPECT_FALSE(g_Audio.sounds.Get(kGarbage)->HasBuffer());
    EXPECT_EQ(g_Audio.sounds.Get(kGarbage)->alBuffer, 0u) << "the caller stores the failure";
    const size_t at = log.find(" opening ogg stream for garbage.ogg\n");
    ASSERT_NE(at, std::string::npos) << log;
    // Steps back to the start of that line. On the log's first line rfind gives npos, and npos + 1
    // wraps to 0, the start of the log.
    const size_t line = log.rfind('\n', at) + 1;
    int code = 0;
    EXPECT_EQ(std::sscanf(log.c_str() + line, "Error %d opening", &code), 1);
    EXPECT_LT(code, 0) << "the decoder's code";
    // A length the data could never hold is refused before anything is allocated.
    EXPECT_FALSE(g_Audio.sounds.Get(kHuge)->HasBuffer());
    const size_t huge = log.find(" bytes for sound huge.ogg\n");
    ASSERT_NE(huge, std::string::npos) << log;
    // 36 is the length of the text compared, so the byte count that follows it is left open.
    EXPECT_EQ(log.compare(log.rfind('\n', huge) + 1, 36, "ERROR: failed to allocate buffer of "), 0);
    // Half a file: whatever the decoder makes of it fits the buffer it was given.
    const CAudioSound* t = g_Audio.sounds.Get(kTruncated);
    // Either outcome is accepted: no buffer, or one of at most 22050 x 4 = 88200 bytes.
    if (t->HasBuffer()) {
        EXPECT_LE(BufferInt(t->alBuffer, AL_SIZE), kStereo.frames * 4);
    }
}

TEST_F(OggDecodeTest, StreamInfoGivesLengthRateAndChannelsFromAFileOrFromMemory) {
    PlaceFile(kStereo, "tune.ogg");
    Begin(Game());
    // Both sounds hold the stereo tone, one as data and one as a copied file, so the same values
    // are expected: 22050 frames at 44100 Hz last 0.5 s.
    for (int32_t id : {kInMemory, kFromFile}) {
        CAudioSound* s = g_Audio.sounds.Get(id);
        EXPECT_EQ(s->length, -1.0f) << "unknown until asked";
        Audio_Ogg().GetStreamInfo(s);
        EXPECT_EQ(s->totalSamples, kStereo.frames) << id;
        EXPECT_EQ(s->sampleRate, kStereo.rate) << id;
        EXPECT_EQ(s->channels, 2) << id;
        EXPECT_FLOAT_EQ(s->length, 0.5f) << id;
    }
    EXPECT_EQ(g_Audio.sounds.Get(kFromFile)->filePath, s_gameFolder + "tune.ogg") << "resolved on the way";
    EXPECT_FLOAT_EQ(Audio_SoundLength(kFromFile), 0.5f) << "the length builtin's back end asks for it";
    TakeLog();
    // nowhere.ogg is not placed in the game folder, so the lookup fails and the fields must keep
    // their starting values.
    CAudioSound* missing = g_Audio.sounds.Get(kMissing);
    Audio_Ogg().GetStreamInfo(missing);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"can't find file for nowhere.ogg at " + s_gameFolder + "nowhere.ogg"});
    EXPECT_EQ(missing->sampleRate, 0) << "left as it was, so the caller asks again";
    EXPECT_EQ(missing->length, -1.0f);
}

}  // namespace
}  // namespace audiotest
