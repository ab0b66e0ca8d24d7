// The pieces the streaming threads and the sync groups share: the worker
// (its "OggMutex", its 2,048-byte log, its quit and created flags and the
// thread that runs its passes), and the channel record that decodes one
// stream into two OpenAL buffers through a 32 KB block of two halves.
//
// Invariant of a channel: state is idle exactly when its decoder is closed,
// except between a failed start and the channel's next pass, which finds it
// idle; half[0] and half[1] point into block whenever block is set, and
// currentHalf is 0 or 1.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ogg/ogg_decoder.h"
#include "runner/core/threads.h"

struct CAudioSound;

constexpr int kOggHalfBytes = 16384;
constexpr int kOggLogBytes = 2048;

// How the workers run: on threads of their own, stepped by the caller of
// COggAudio::StepThreads (tests drive the passes one by one), or refused as
// when the system cannot start a thread.
enum class OggThreadMode { kThreads, kStepped, kRefused };
void Ogg_SetThreadMode(OggThreadMode mode);
OggThreadMode Ogg_ThreadMode();

class COggWorker {
public:
    virtual ~COggWorker() = default;
    // Appends to the log under the lock, at most 255 characters a message;
    // the log never holds more than 2,047 (the rest is lost).
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Under the lock: the log to the debug console after "(%d): " and the index, then emptied.
    void DrainLog();
    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }
    bool Created() const { return m_created; }
    // One pass of the worker's loop on the calling thread (stepped mode).
    void Step();

protected:
    enum class Pass { kLeave, kSleep, kAgain };
    virtual Pass RunPass() = 0;
    // Creates the mutex and starts the worker; false with "Error %d creating ogg thread\n" written.
    bool StartWorker();
    // Sets quit under the lock and waits for the worker to leave.
    void StopWorker();

    Mutex m_mutex;
    char m_log[kOggLogBytes] = {};
    bool m_logFlag = false;
    bool m_quit = false;
    bool m_created = false;
    bool m_left = false;  // the worker left its loop (stepped mode)
    int32_t m_index = -1;

private:
    static uint32_t Run(CThread* thread);
    CThread m_worker;
};

struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel() { Release(); }
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Makes the two buffers and the block; source 0 for a sync member.
    void Init(uint32_t sourceName);
    // Closes the decoder, deletes the buffers and frees the block.
    void Release();
    // Opening the current sound's stream; failures go to the worker's log
    // (dropped without one).
    bool OpenMemory(COggWorker* log, int* code = nullptr);
    bool OpenFile(const char* path, COggWorker* log);
    // Thread side.
    void Start(COggWorker* worker, bool loop, int32_t startMs);
    void SeekNow(COggWorker* worker, int32_t ms);
    void Update(COggWorker* worker, bool loop);
    // Decodes into the current half and uploads it to buffer; toggles the half; the bytes.
    int32_t FillBuffer(COggWorker* worker, uint32_t buffer, bool loop);
    // Decodes into the current half without toggling it: the bytes, 0 on a read error.
    int32_t DecodeHalf(COggWorker* worker, bool loop);
    void Stop();
    // Clears the playing flag under the worker's lock.
    void EndPlaying(COggWorker* worker);
    uint8_t* CurrentHalf() const { return half[currentHalf]; }

    OggDecoder decoder;
    int32_t streamChannels = 0;  // of the open stream's current link
    int32_t streamRate = 0;
    uint8_t* block = nullptr;
    uint8_t* half[2] = {};
    int32_t currentHalf = 0;
    uint32_t buffers[2] = {};
    uint32_t source = 0;
    int32_t channelId = 0;
    CAudioSound* currentSound = nullptr;
    uint32_t memoryPosition = 0;
    int32_t state = 0;  // 0 idle, 1 playing, 2 looping, 3 draining
    bool buffersMade = false;
    std::atomic<uint8_t> playing{0};
    uint8_t command = 0;  // 1 play, 2 loop, 4 paused, 16 start time or seek; 8 alone: stop
    CAudioSound* requestedSound = nullptr;
    // 16,384-byte blocks played since the last start or seek.
    std::atomic<int32_t> blocksConsumed{0};
    int32_t startMs = 0;
    std::atomic<float> startSeconds{0.0f};
    float gain = 1.0f;  // a sync member's gain at the end of its last block
    std::atomic<int64_t> lengthSamples{INT64_MAX};  // a sync member's stream length
};

// Cut toward zero into 32 bits; values out of range saturate and NaN gives 0
// (a script's seek time or gain may be anything).
inline int32_t Ogg_ToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The decoder's callbacks over a channel's current sound's in-memory bytes.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* record);
int OggMemory_Seek(void* record, int64_t offset, int whence);
int OggMemory_Close(void* record);
long OggMemory_Tell(void* record);

// AL_FORMAT_MONO16 for one channel, else AL_FORMAT_STEREO16.
int Ogg_Format(int channels);
