// Sound assets: what the SOND, AGRP and AUDO readers make of a data file
// written by our writer, preparation by group, lookups, the kind flags,
// entries and WAVs that cannot be used, lengths and streams.
#include <AL/al.h>

#include <algorithm>
#include <cstring>

#include "audio/audio_fixture.h"
#include "runner/core/asset_lookup.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "tools/wav_file.h"

namespace audiotest {
namespace {

TEST_F(AudioTest, TheReadersGiveNamesLookupsExistenceAndTypes) {
    Begin();
    ASSERT_EQ(Audio_SoundCount(), kSoundCount);
    EXPECT_STREQ(Audio_GetName(kShort), "snd_short");
    EXPECT_STREQ(Audio_GetName(kMusic), "snd_music");
    EXPECT_STREQ(Audio_GetNameByIndex(kLong), "snd_long");
    EXPECT_STREQ(Audio_GetName(kAbsent), "<undefined>");
    // Ids run from 0 to kSoundCount - 1, so kSoundCount itself is the first id past the end. It
    // must answer like an absent record and like -1.
    EXPECT_STREQ(Audio_GetName(kSoundCount), "<undefined>");
    EXPECT_STREQ(Audio_GetName(-1), "<undefined>");
    EXPECT_EQ(Audio_Find("snd_dup"), kDupLast) << "the last of two sounds of one name";
    EXPECT_EQ(Audio_Find("snd_long"), kLong);
    EXPECT_EQ(Audio_Find("SND_LONG"), -1) << "names compare exactly";
    EXPECT_EQ(Audio_Find("snd_missing"), -1);
    RValue found{};
    EXPECT_TRUE(Asset_FindIndexByName("snd_group1", &found)) << "the asset search knows the sounds";
    EXPECT_EQ(found.val, double(kGroupOne));

    EXPECT_TRUE(Audio_Exists(kShort));
    EXPECT_TRUE(Audio_Exists(kGroupOne));
    EXPECT_FALSE(Audio_Exists(kAbsent));
    EXPECT_FALSE(Audio_Exists(kSoundCount));
    EXPECT_FALSE(Audio_Exists(-1));
    EXPECT_EQ(Audio_GetType(kShort), 0);
    EXPECT_EQ(Audio_GetType(kMusic), 1);
    EXPECT_EQ(Audio_GetType(kAbsent), -1);

    const CAudioSound* s = g_Audio.sounds.Get(kShort);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "snd_short.wav") << "the record's file name";
    EXPECT_EQ(s->gain, 0.5f) << "the record's volume";
    EXPECT_EQ(s->pitch, 1.0f);
    // A length of -1 means not yet known. Reading the record does not fill it in; the first
    // Audio_SoundLength call on a prepared sound does.
    EXPECT_EQ(s->length, -1.0f);
}

TEST_F(AudioTest, GroupOneSoundsAreNotPreparedAtStartAndGroupZeroSoundsAre) {
    Begin();
    ASSERT_EQ(g_Audio.groups.Count(), 2);
    EXPECT_EQ(g_Audio.groups.Get(1)->name, "AG_SFX");
    EXPECT_EQ(g_Audio.groups.Get(0)->soundCount, 5);
    EXPECT_EQ(g_Audio.groups.Get(1)->soundCount, 1);
    EXPECT_EQ(g_Audio.groups.Get(1)->sounds, std::vector<CAudioSound*>{g_Audio.sounds.Get(kGroupOne)});
    // kMusic is left out of this loop because it is streamed and holds no OpenAL buffer, which the
    // last check of the test covers.
    for (int32_t id : {kShort, kLong, kDupFirst, kDupLast}) {
        const CAudioSound* s = g_Audio.sounds.Get(id);
        EXPECT_NE(s->audoEntry, nullptr) << id;
        EXPECT_TRUE(s->HasBuffer()) << id;
        EXPECT_TRUE(alIsBuffer(s->alBuffer)) << id;
    }
    const CAudioSound* one = g_Audio.sounds.Get(kGroupOne);
    EXPECT_EQ(one->group, 1);
    EXPECT_EQ(one->audoEntry, nullptr) << "its data lies in the group's file";
    EXPECT_EQ(one->alBuffer, 0u);
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_FALSE(AudioGroup_IsLoaded(2));
    EXPECT_EQ(g_Audio.sounds.Get(kMusic)->alBuffer, 0u) << "a streamed sound has no buffer";
}

TEST_F(AudioTest, WithoutGroupsEverySoundIsInGroupZeroAndPrepared) {
    qbw::GameData g = SoundGame();
    g.audioGroups.clear();
    // With groups, this sound's data lies in the group's own file. Once the groups are gone its
    // index has to name an entry of the data file itself, so it is pointed at entry 1; otherwise
    // there might be nothing to prepare.
    g.sounds[kGroupOne].audo = 1;
    Begin(g);
    EXPECT_FALSE(g_Audio.groups.HasGroups());
    const CAudioSound* s = g_Audio.sounds.Get(kGroupOne);
    EXPECT_EQ(s->group, 0);
    EXPECT_TRUE(s->HasBuffer());
    EXPECT_GT(Audio_PlaySimpleSound(kGroupOne, 1, 0), 0);
}

TEST_F(AudioTest, KindFlagsOfTheRecord) {
    struct Case {
        uint32_t kind;
        bool streamed, compressed, decodeOnLoad;
    };
    // Each row gives a kind and the three flags expected of it. 1, 99 and 100 behave alike, 102 is
    // compressed without being streamed, and 103 is the one kind here that sets decodeOnLoad, yet
    // it does not count as Ogg.
    const Case cases[] = {{0, false, false, false},  {1, true, true, false},   {99, true, true, false},
                          {100, true, true, false},  {101, false, false, false}, {102, false, true, false},
                          {103, false, false, true}, {104, false, false, false}};
    qbw::GameData g;
    // An audo of -1 gives the sound no audio entry, since only the flags taken from the record
    // matter here.
    for (const Case& c : cases) g.sounds.push_back({.name = "k" + std::to_string(c.kind), .kind = c.kind, .audo = -1});
    Load(g);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CAudioSound* s = g_Audio.sounds.Get(int(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, cases[i].streamed) << cases[i].kind;
        EXPECT_EQ(s->compressed, cases[i].compressed) << cases[i].kind;
        EXPECT_EQ(s->decodeOnLoad, cases[i].decodeOnLoad) << cases[i].kind;
        EXPECT_EQ(s->IsOgg(), cases[i].streamed || cases[i].compressed) << cases[i].kind;
    }
}

// Bytes of a WAV file with one 32-bit field changed.
std::vector<uint8_t> Patched(std::vector<uint8_t> wav, size_t at, uint32_t value) {
    // Writes the lowest byte first, as WAV fields are stored: 0xFFFFFFF0 at 40 becomes F0 FF FF FF
    // in bytes 40 to 43. The vector is passed by value, so the caller's good file stays whole for
    // the next case.
    for (int k = 0; k < 4; ++k) wav[at + size_t(k)] = uint8_t(value >> (8 * k));
    return wav;
}

TEST_F(AudioTest, EntriesThatCannotBeUsedLeaveTheirSoundsSilentWithOneMessageEach) {
    const std::vector<uint8_t> good = qbw::ToneWav(11025, 1, 16, 400);
    // Sixty bytes keep the 44-byte header and 16 bytes of samples, while the data chunk's size
    // field still promises the full tone.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
    std::vector<uint8_t> threeChannels = good;
    // Byte 22 is the low byte of the channel count; the high byte is already 0, so the header now
    // says three channels.
    threeChannels[22] = 3;
    std::vector<uint8_t> dataFirst = good;
    std::copy(good.begin() + 36, good.begin() + 44, dataFirst.begin() + 12);  // "data" where "fmt " was
    // The position in this list serves as audio entry, sound id and number in the sound's name at
    // once, so a new case can be added without touching the loops. The literal message with "7 of
    // 7" below does depend on there being six cases.
    const std::vector<std::vector<uint8_t>> bad = {
        {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', ' ', '!'},
        Patched(good, 8, 0x45564157u ^ 0x20u),  // "WAVe"
        truncated,
        threeChannels,
        dataFirst,
        Patched(good, 40, 0xFFFFFFF0u),  // a data chunk longer than the file
    };
    qbw::GameData g;
    g.audio = bad;
    g.audio.push_back(good);
    for (size_t i = 0; i < bad.size(); ++i) {
        g.sounds.push_back({.name = "bad" + std::to_string(i), .audo = int32_t(i)});
    }
    // Six bad entries and the good one make seven, numbered 0 to 6. This sound asks for 6 + 1 = 7,
    // the first entry past the end, and itself gets sound id 6; the good sound gets id 7 and entry
    // 6.
    g.sounds.push_back({.name = "past_the_count", .audo = int32_t(bad.size()) + 1});
    g.sounds.push_back({.name = "good", .audo = int32_t(bad.size())});
    Begin(g);
    const std::vector<std::string> log = TakeLog();
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string name = "bad" + std::to_string(i);
        EXPECT_FALSE(g_Audio.sounds.Get(int(i))->HasBuffer()) << name;
        // Either of two messages may report a bad entry, depending on which step refuses it. Both
        // must stand at the start of the line, and together they must add up to one per sound.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) { return l.find("sound " + name + ".wav could not be decoded") == 0 ||
                                                                   l.find("Audio_PrepareSound: sound " + name + ".wav") == 0; }),
                  1)
            << name;
        // A play of an unusable sound still uses up a voice id, so the six plays answer 400001 to
        // 400006.
        const int32_t voice = Audio_PlaySimpleSound(int32_t(i), 1, 0);
        EXPECT_EQ(voice, 400001 + int32_t(i)) << name << ": the play answers its voice's id";
        EXPECT_FALSE(Audio_IsPlaying(voice)) << name << ": a silent sound starts nothing";
    }
    const int past = int(bad.size());
    EXPECT_EQ(g_Audio.sounds.Get(past)->audoEntry, nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Audio_WAVs: sound past_the_count names audio entry 7 of 7"), 1);
    EXPECT_FALSE(g_Audio.sounds.Get(past)->HasBuffer());
    EXPECT_TRUE(g_Audio.sounds.Get(past + 1)->HasBuffer()) << "the good one still decodes";
    // The sound past the count is never played, so this is the seventh play and its id is 400001 +
    // 6 = 400007.
    const int32_t played = Audio_PlaySimpleSound(past + 1, 1, 0);
    EXPECT_EQ(played, 400001 + past) << "each play took an id";
    EXPECT_TRUE(Audio_IsPlaying(played));
}

// Counts and entries that run past their chunk are the loader's check's to
// refuse, before any sound reader runs.
TEST_F(AudioTest, SoundChunksThatRunPastTheirEndAreRefusedWhole) {
    for (const char* tag : {"SOND", "AGRP", "AUDO"}) {
        // The file is written afresh for each tag, so that only the chunk under test is damaged
        // and the error can name no other.
        std::vector<uint8_t> file = qbw::WriteGameData(SoundGame());
        const uint32_t at = qbtest::ChunkDataOffset(file, tag);
        // The count is the chunk's first 32-bit field, lowest byte first. Setting its top byte
        // makes it at least 0x10000000, far more entries than the file could hold.
        file[at + 3] = 0x10;  // a count past the end of the chunk
        DataFileError error;
        EXPECT_FALSE(DataFile_LoadFromMemory(file.data(), file.size(), &error)) << tag;
        EXPECT_EQ(error.chunk, tag);
        EXPECT_EQ(Audio_SoundCount(), 0) << tag << ": nothing was read";
    }
    std::vector<uint8_t> file = qbw::WriteGameData(SoundGame());
    const uint32_t audo = qbtest::ChunkDataOffset(file, "AUDO");
    uint32_t entry;
    // The first entry's offset follows the count and is measured from the start of the file, which
    // is why it indexes the file directly below. The copy avoids reading a 32-bit value through a
    // byte pointer.
    std::memcpy(&entry, &file[audo + 4], 4);
    file[entry + 3] = 0x10;  // the first entry's length past the end
    DataFileError error;
    EXPECT_FALSE(DataFile_LoadFromMemory(file.data(), file.size(), &error));
    EXPECT_EQ(error.chunk, "AUDO");
}

TEST_F(AudioTest, TheLengthOfAWavComesFromItsBuffer) {
    Begin();
    EXPECT_FLOAT_EQ(Audio_SoundLength(kShort), 0.2f);  // 2,205 frames at 11,025 Hz
    EXPECT_FLOAT_EQ(Audio_SoundLength(kLong), 0.5f);   // 11,025 frames at 22,050 Hz, 16-bit stereo
    EXPECT_FLOAT_EQ(g_Audio.sounds.Get(kLong)->length, 0.5f) << "kept";
    const int32_t voice = Audio_PlaySimpleSound(kLong, 1, 0);
    EXPECT_FLOAT_EQ(Audio_SoundLength(voice), 0.5f) << "a voice stands for its sound";
    EXPECT_EQ(Audio_SoundLength(kGroupOne), -1.0f) << "buffer 0 is no buffer";
    EXPECT_EQ(Audio_SoundLength(kAbsent), -1.0f);
    EXPECT_EQ(Audio_SoundLength(kMusic), -1.0f) << "not known until the Ogg layer opens it";
}

TEST_F(AudioTest, StreamsAreFoundThroughTheSandboxAndGoAfterDestruction) {
    Begin();
    EXPECT_EQ(Audio_CreateStream("no_such_music.ogg"), -1);
    EXPECT_EQ(TakeLog().back(), "audio_create_stream : could not file file 'no_such_music.ogg'");
    // Four bytes are enough, because creating a stream only has to find the file; nothing in this
    // test decodes it.
    qbtest::WriteFile(s_gameFolder + "tune.ogg", "OggS");
    // A stream's id is 300000 plus its slot, so the first one sits in slot 0, the slot looked at
    // directly after the destruction below.
    const int32_t id = Audio_CreateStream("tune.ogg");
    EXPECT_EQ(id, 300000);
    EXPECT_EQ(TakeLog().back(), "create stream 300000");
    const CAudioSound* s = Audio_GetSound(id);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->streamed && s->compressed);
    EXPECT_EQ(s->filePath, s_gameFolder + "tune.ogg") << "found beside the game";
    EXPECT_EQ(s->name, s->filePath);
    qbtest::WriteFile(s_saveArea + "tune.ogg", "OggS");
    EXPECT_EQ(Audio_CreateStream("tune.ogg"), 300001);
    EXPECT_EQ(Audio_GetSound(300001)->filePath, s_saveArea + "tune.ogg") << "the save area first";
    EXPECT_EQ(Audio_CreateStream("TUNE.OGG"), 300002);
    EXPECT_EQ(Audio_GetSound(300002)->filePath, s_saveArea + "tune.ogg") << "the file found, in its own letter case";
    EXPECT_EQ(Audio_GetType(id), 1);
    EXPECT_FALSE(Audio_Exists(id)) << "only data-file sounds exist for audio_exists";
    EXPECT_STREQ(Audio_GetName(id), "<undefined>");

    EXPECT_EQ(Audio_DestroyStream(id), 1);
    EXPECT_EQ(Audio_GetSound(id), nullptr) << "no longer resolves";
    EXPECT_NE(g_Audio.streams.Get(0), nullptr) << "kept until the Ogg layer's tick";
    // Destruction makes the id stop resolving at once, but the slot is emptied only by this tick.
    // Without it the next stream could not take slot 0 again.
    SoundTick();
    EXPECT_EQ(g_Audio.streams.Get(0), nullptr);
    EXPECT_EQ(Audio_DestroyStream(id), -1) << "an empty slot";
    // Slots 1 and 2 are still held by the other two streams, so the freed slot 0 is reused and
    // gives 300000 rather than 300003.
    EXPECT_EQ(Audio_CreateStream("tune.ogg"), 300000) << "the lowest empty slot first";
    // The two ids lie just outside the stream range on either side, and each must be refused with
    // its own message.
    EXPECT_EQ(Audio_DestroyStream(299999), -1);
    EXPECT_EQ(Audio_DestroyStream(400000), -1);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "audio_destroy_stream : Invalid stream id: 299999"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "audio_destroy_stream : Invalid stream id: 400000"), 1);
}

TEST_F(AudioTest, AnotherDataFileReplacesTheSounds) {
    Begin();
    // The voice is still going when the next file loads, so a source holds one of the old buffers.
    // OpenAL refuses to delete a buffer attached to a source and records an error, which the
    // alGetError check further down would catch.
    ASSERT_GT(Audio_PlaySimpleSound(kShort, 1, 1), 0);
    qbw::GameData g;
    g.audio = {qbw::ToneWav(8000, 1, 8, 80)};
    g.sounds = {{.name = "snd_other", .audo = 0}};
    Load(g);
    EXPECT_EQ(Audio_SoundCount(), 1);
    EXPECT_EQ(Audio_Find("snd_short"), -1);
    EXPECT_FALSE(g_Audio.groups.HasGroups());
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the old buffers were detached and deleted";
    g = qbw::GameData();
    Load(g);
    EXPECT_EQ(Audio_SoundCount(), 0) << "a file without SOND keeps nothing of the one before";
}

}  // namespace
}  // namespace audiotest
