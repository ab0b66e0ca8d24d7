// Sound assets: the chunk readers, preparation, lookups and streams.
#include "runner/audio/audio_sound.h"

#include <AL/al.h>
#include <AL/alut.h>

#include "runner/audio/audio_group.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/library/load_save.h"

CAudioSound::~CAudioSound() {
    FreeBuffer();
    // Not owned, like data, which points into file bytes that belong to others; only the OpenAL
    // buffer is released here.
    queueVoice = nullptr;
}

void CAudioSound::FreeBuffer() {
    // Buffers exist only while a context is current; without one there is none to free.
    if (HasBuffer() && g_Audio.deviceOpen && alIsBuffer(alBuffer)) {
        alDeleteBuffers(1, &alBuffer);
        // Marks the buffer as gone, so a later call, such as the destructor's after a group
        // unload, does not delete the name again.
        alBuffer = kNoBuffer;
    }
}

// Sets every field from one record, whose words lie at fixed offsets; the text is stored as an
// offset from base.
void CAudioSound::LoadFromChunk(const uint8_t* record, const uint8_t* base) {
    name = DataFile_String(base, DataFile_Word(record + 12));
    gain = DataFile_Float(record + 20);
    pitch = 1.0f;
    audoIndex = static_cast<int32_t>(DataFile_Word(record + 32));
    group = static_cast<int32_t>(DataFile_Word(record + 28));
    gainStep = 0;
    fadeFrames = 0;
    audoEntry = nullptr;
    alBuffer = 0;
    length = -1.0f;
    sampleRate = 0;
    channels = 1;
    totalSamples = 0;
    startOffset = 0;
    decodeOnLoad = false;
    data = nullptr;
    dataLength = 0;
    filePath.clear();
    // Chooses how Audio_PrepareSound treats the sound. 0 sets no flag and becomes an OpenAL
    // buffer; 1 to 99 and 100 are streamed and compressed; 102 is compressed in memory; 103 is
    // decoded while loading. Other values, such as 101, end like 0.
    const uint32_t kind = DataFile_Word(record + 4);
    streamed = compressed = false;
    if (kind < 100) {
        streamed = compressed = kind > 0;
    } else if (kind == 100) {
        streamed = compressed = true;
    } else if (kind == 102) {
        compressed = true;
    } else if (kind == 103) {
        decodeOnLoad = true;
    }
}

// The id ranges follow one another, so the first base above the id picks the table, and the slot
// is the id less the range's own base: kQueueIdBase + 3 is slot 3 of the queues. Voice ids answer
// null.
CAudioSound* Audio_GetSound(int32_t id) {
    if (id < 0) return nullptr;
    if (id < kBufferSoundIdBase) return g_Audio.sounds.Get(id);
    if (id < kQueueIdBase) return g_Audio.bufferSounds.Get(id - kBufferSoundIdBase);
    if (id < kStreamIdBase) return g_Audio.queues.Get(id - kQueueIdBase);
    if (id < kVoiceIdBase) {
        CAudioSound* s = g_Audio.streams.Get(id - kStreamIdBase);
        // A destroyed stream keeps its slot until it is deleted, but is hidden from lookups at
        // once.
        return s && !s->destroyed ? s : nullptr;
    }
    return nullptr;
}

bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* base) {
    dbg_csol->Output("Audio_Load()\n");
    // The loader's check has held every offset and text of the chunk to the file.
    const uint32_t count = size >= 4 ? DataFile_Word(chunk) : 0;
    g_Audio.sounds.Clear();
    g_Audio.sounds.Resize(static_cast<int>(count));
    // Kept the same length as the sound table, since both are indexed by sound id.
    g_Audio.soundNames.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * i);
        // An empty slot stays in place, so the ids after it do not shift.
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CAudioSound* s = new CAudioSound;
        s->LoadFromChunk(record, base);
        g_Audio.sounds.Set(static_cast<int>(i), s);
        // The lookup name is the record's first word; the sound's own name field comes from
        // another word, at offset 12.
        g_Audio.soundNames[i] = DataFile_String(base, DataFile_Word(record));
    }
    return true;
}

bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* base) {
    dbg_csol->Output("AudioGroup_Load()\n");
    const uint32_t count = size >= 4 ? DataFile_Word(chunk) : 0;
    // With no groups made, HasGroups stays false and Audio_WAVs puts every sound in group 0.
    if (count == 0) return true;
    g_Audio.groups.Create(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        g_Audio.groups.Get(static_cast<int32_t>(i))->SetName(DataFile_String(base, DataFile_Word(base + offset)));
    }
    return true;
}

// Finds each sound's entry, a 4-byte length followed by the sample bytes, and stores a pointer to
// it without copying. Offsets in the table count from fileStart, not from the chunk.
bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* fileStart, int32_t group) {
    dbg_csol->Output("Audio_WAVs()\n");
    // Entries lie inside the chunk: [chunkStart, chunkEnd) as offsets into the file.
    const uint64_t chunkStart = static_cast<uint64_t>(chunk - fileStart);
    const uint64_t chunkEnd = chunkStart + size;
    const uint32_t room = size >= 4 ? (size - 4) / 4 : 0;  // offsets the chunk can hold
    uint32_t count = size >= 4 ? DataFile_Word(chunk) : 0;
    // A count larger than the chunk can hold is cut down: a size of 20 has room for (20 - 4) / 4 =
    // 4 offsets, so a count of 10 becomes 4.
    if (count > room) count = room;
    const bool grouped = g_Audio.groups.HasGroups();
    for (int i = 0; i < g_Audio.sounds.Count(); ++i) {
        CAudioSound* s = g_Audio.sounds.Get(i);
        if (!s) continue;
        if (!grouped) s->group = 0;
        if (s->group != group) continue;
        // Cleared first, so a sound whose entry is refused below has none and is passed over by
        // Audio_PrepareSound.
        s->audoEntry = nullptr;
        if (s->audoIndex < 0) continue;  // no sample data in the chunk (a sound streamed from its file)
        if (static_cast<uint32_t>(s->audoIndex) >= count) {
            dbg_csol->Output("Audio_WAVs: sound %s names audio entry %d of %u\n", g_Audio.soundNames[size_t(i)].c_str(),
                             s->audoIndex, count);
            continue;
        }
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * uint32_t(s->audoIndex));
        if (offset == 0) continue;
        // The order matters: the length may be read only once its own 4 bytes are known to be
        // inside. An entry at 100 with length 50 needs a chunkEnd of at least 154.
        if (offset < chunkStart || uint64_t(offset) + 4 > chunkEnd ||
            uint64_t(offset) + 4 + DataFile_Word(fileStart + offset) > chunkEnd) {
            dbg_csol->Output("Audio_WAVs: audio entry %d of sound %s lies outside its chunk\n", s->audoIndex,
                             g_Audio.soundNames[size_t(i)].c_str());
            continue;
        }
        s->audoEntry = fileStart + offset;
    }
    return true;
}

void Audio_Prepare() {
    if (!Audio_Running()) return;
    // Before any group can load, as this gives the groups the sound counts that
    // AudioGroup_LoadGroup tests and StepProgress divides by.
    g_Audio.groups.AssignSounds(g_Audio.sounds);
    for (int i = 0; i < g_Audio.sounds.Count(); ++i) {
        // Prepares group 0 only; sounds of other groups return early and wait for their loader.
        if (CAudioSound* s = g_Audio.sounds.Get(i)) Audio_PrepareSound(s, 0);
    }
}

void Audio_PrepareSound(CAudioSound* sound, int32_t group) {
    if (g_Audio.noAudio || !sound->audoEntry) return;
    if (!g_Audio.groups.HasGroups()) {
        sound->group = 0;
    } else if (sound->group != group) {
        return;
    }
    // Tested before compressed, because a streamed sound has both flags set.
    if (sound->streamed) {
        sound->filePath.clear();  // resolved again at its first play
        return;
    }
    const uint32_t length = DataFile_Word(sound->audoEntry);
    const uint8_t* bytes = sound->audoEntry + 4;
    if (sound->decodeOnLoad) {
        // Points into the file's bytes, so these must outlive the sound's use of them; a group
        // clears the pointer before it frees its file.
        sound->data = bytes;
        sound->dataLength = static_cast<int32_t>(length);
        sound->alBuffer = Audio_Ogg().DecodeSound(sound);
        return;
    }
    if (sound->compressed) {
        // Nothing is decoded here: the sound keeps only the address and length of its compressed
        // bytes.
        sound->data = bytes;
        sound->dataLength = static_cast<int32_t>(length);
        return;
    }
    // Success is the buffer name: a group's loader thread runs this while the
    // main thread reads and clears OpenAL's shared error state every tick.
    alutGetError();
    // The error read just before this call drops any older one, so the one read after it belongs
    // to this sound.
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(length));
    const ALenum alutError = alutGetError();
    if (buffer != AL_NONE) {
        sound->alBuffer = buffer;
        return;
    }
    // The sound stays silent: its plays start nothing.
    dbg_csol->Output("Audio_PrepareSound: sound %s could not be decoded (%s)\n", sound->name.c_str(),
                     alutError != ALUT_ERROR_NO_ERROR ? alutGetErrorString(alutError) : "OpenAL error");
}

void Audio_ResetSounds() {
    if (Audio_Running()) {
        Audio_StopAll(true);
        // A finished voice that was not released still holds its sound's buffer.
        for (int i = 0; i < g_Audio.voices.Count(); ++i) {
            const CAudioVoice* v = g_Audio.voices.Get(i);
            const uint32_t src = v ? Audio_SourceName(v->source) : 0;
            // OpenAL refuses to delete a buffer still attached to a source, so it is detached
            // before the sounds are cleared.
            if (src && !v->active) alSourcei(src, AL_BUFFER, 0);
        }
    }
    // Group loaders write the sounds: they end before the sounds go.
    g_Audio.groups.Destroy();
    g_Audio.sounds.Clear();
    g_Audio.soundNames.clear();
}

int32_t Audio_Find(const char* name) {
    if (!name) return -1;
    // Runs from the end, so of two sounds with the same name the one with the higher id is found.
    for (int i = g_Audio.sounds.Count() - 1; i >= 0; --i) {
        if (g_Audio.sounds.Get(i) && g_Audio.soundNames[size_t(i)] == name) return i;
    }
    return -1;
}

const char* Audio_GetName(int32_t id) {
    static const char kUndefined[] = "<undefined>";
    if (!g_Audio.newSystem) return kUndefined;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* v = Audio_GetVoice(id);
        if (!v) return kUndefined;
        // A voice answers with the name of the sound it plays.
        id = v->soundId;
    }
    // Only sounds in the asset table have a name here; a stream's id lies beyond it and answers as
    // undefined.
    if (id < 0 || id >= g_Audio.sounds.Count() || !g_Audio.sounds.Get(id)) return kUndefined;
    return g_Audio.soundNames[size_t(id)].c_str();
}

int32_t Audio_SoundCount() { return static_cast<int32_t>(g_Audio.soundNames.size()); }

// Differs from Audio_GetName for an empty slot, which gives its empty name here instead of
// "<undefined>".
const char* Audio_GetNameByIndex(int32_t index) {
    return index >= 0 && index < Audio_SoundCount() ? g_Audio.soundNames[size_t(index)].c_str() : "<undefined>";
}

bool Audio_Exists(int32_t id) {
    if (g_Audio.noAudio) return false;
    // A voice id exists only as long as the voice plays, a sound id as long as its slot is filled.
    if (Audio_IsVoiceId(id)) return Audio_VoiceIsPlaying(Audio_GetVoice(id));
    return g_Audio.sounds.Get(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
    if (g_Audio.noAudio) return -1;
    const CAudioSound* s = Audio_GetSound(id);
    // Voice ids end here too, since Audio_GetSound does not resolve them.
    if (!s) return -1;
    return s->streamed ? 1 : 0;
}

int32_t Audio_CreateStream(const char* fileName) {
    // The file found, whose letter case may differ from the name's.
    std::string mapped = LoadSave_FindBySaveName(fileName);
    if (mapped.empty()) mapped = LoadSave_FindByReadName(fileName);
    if (mapped.empty()) {
        dbg_csol->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    const int slot = g_Audio.streams.TakeSlot(1);
    CAudioSound* s = new CAudioSound;
    s->alBuffer = 0;
    s->channels = 1;
    s->length = 0.0f;
    // The same flags as a data-file sound of kind 100.
    s->streamed = s->compressed = true;
    s->name = mapped;
    s->filePath = mapped;
    g_Audio.streams.Set(slot, s);
    // Audio_GetSound and Audio_DestroyStream subtract the same base to get back to the slot.
    const int32_t id = kStreamIdBase + slot;
    dbg_csol->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (id < kStreamIdBase || id >= kVoiceIdBase) {
        dbg_csol->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    // Read straight from the table, so a stream already marked destroyed but not yet deleted is
    // still found and answers 1 again.
    CAudioSound* s = g_Audio.streams.Get(id - kStreamIdBase);
    if (!s) return -1;
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        // Voices are stopped before the mark is set, because from then on Audio_GetSound answers
        // null for this id.
        if (v && v->soundId == id) Audio_StopVoice(v, true);
    }
    // The Ogg layer's tick deletes it once no channel plays it.
    s->destroyed = true;
    return 1;
}
