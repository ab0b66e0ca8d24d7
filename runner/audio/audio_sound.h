// Sound assets of the current audio system: the sound object, the id spaces
// every operation resolves through, the readers of the data file's SOND, AGRP
// and AUDO chunks, the preparation of the sounds, lookups by name and index,
// and streams over Ogg files.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct CAudioVoice;

// Id spaces: data-file sounds from 0, then buffer sounds, play queues,
// streams, and voice ids from the voice id base up.
constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;
constexpr int32_t kVoiceIdBase = 400000;
// The OpenAL buffer name of a sound that has none (-1).
constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

inline bool Audio_IsVoiceId(int32_t id) { return id >= kVoiceIdBase; }
inline bool Audio_IsQueueId(int32_t id) { return id >= kQueueIdBase && id < kStreamIdBase; }

// A sound's gain: written by the main thread, read whole by the sync-group
// threads while they mix.
class SharedGain {
public:
    SharedGain(float value = 1.0f) : m_value(value) {}
    SharedGain(const SharedGain& other) : m_value(float(other)) {}
    SharedGain& operator=(float value) {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    SharedGain& operator+=(float step) { return *this = float(*this) + step; }
    operator float() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<float> m_value;
};

struct CAudioSound {
    CAudioSound() = default;
    ~CAudioSound();
    CAudioSound(const CAudioSound&) = delete;
    CAudioSound& operator=(const CAudioSound&) = delete;

    // Fills a data-file sound from its 36-byte SOND record; base is the data
    // file's start, against which its text offsets count.
    void LoadFromChunk(const uint8_t* record, const uint8_t* base);
    // Plays through the Ogg layer, decoded while it plays.
    bool IsOgg() const { return streamed || compressed; }
    // An OpenAL buffer of 1 or more holds the whole decoded sound.
    bool HasBuffer() const { return alBuffer != 0 && alBuffer != kNoBuffer; }
    // Deletes the OpenAL buffer when OpenAL knows it; alBuffer becomes -1.
    void FreeBuffer();

    std::string name;  // the file name of the SOND record; a stream's mapped path
    SharedGain gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* audoEntry = nullptr;  // a 32-bit length then the bytes; not owned
    int32_t bufferIndex = 0;
    // The buffer slot's generation when a buffer sound was made from it: the
    // reference it holds is given back only to that buffer.
    uint32_t bufferGeneration = 0;
    int32_t audoIndex = 0;
    uint32_t alBuffer = kNoBuffer;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
    // A fade never takes the gain above this: 1.0, or the gain the fade
    // started from when that was higher.
    float fadeMax = 1.0f;
    bool streamed = false;
    bool compressed = false;
    bool decodeOnLoad = false;
    bool destroyed = false;
    const uint8_t* data = nullptr;  // in-memory Ogg bytes; not owned
    int32_t dataLength = 0;
    std::string filePath;  // a streamed sound's resolved file; empty while unresolved
    float length = 0.0f;   // seconds; below 0 while unknown
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startOffset = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueLayout = 0;
    CAudioVoice* queueVoice = nullptr;
    bool isQueue = false;
};

// The sound an id names (data-file sound, buffer sound, play queue or a
// stream not destroyed); null for any other id and for empty slots.
CAudioSound* Audio_GetSound(int32_t id);

// Chunk readers, given the chunk's body, its size and the start of the file
// its offsets count from. Audio_WAVs gives the entries of its AUDO body to the
// data-file sounds of the group.
bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* fileStart, int32_t group);

// Preparation at game start (group 0), and of one sound of a group.
void Audio_Prepare();
void Audio_PrepareSound(CAudioSound* sound, int32_t group);
// Empties the data-file sounds, their names and the group table before
// another data file is read.
void Audio_ResetSounds();

// Lookups.
int32_t Audio_Find(const char* name);  // the last sound of that name; -1 when none
const char* Audio_GetName(int32_t id);  // "<undefined>" when nothing answers
int32_t Audio_SoundCount();
const char* Audio_GetNameByIndex(int32_t index);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);  // 1 streamed, 0 other, -1 none

// Streams over Ogg files found through the file sandbox.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
