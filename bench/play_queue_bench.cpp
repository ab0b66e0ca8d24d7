// Buffer sounds and play queues at 100,000 entries, on OpenAL Soft's null
// driver and the game's own data file: making and freeing that many buffer
// sounds from one script buffer, and a queue holding that many buffers
// freed at once, which hands each back with its event 74. OpenAL Soft appends
// to a source's queue by walking it, so filling a queue of 100,000 takes a
// while: the timed part is the free.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "runner/audio/audio_services.h"
#include "runner/audio/play_queue.h"
#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace {

constexpr int kEntries = 100000;

// The game's sound started on the null driver, and a 64-byte buffer; -1 when something failed.
int32_t Start(benchmark::State& state, std::vector<uint8_t>* copy) {
    Console_SetHeadless(true);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::ifstream in(QB_GAME_DATA_FILE, std::ios::binary);
    *copy = std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DataFileError error;
    if (!DataFile_LoadFromMemory(copy->data(), copy->size(), &error)) {
        state.SkipWithError("the game's data file did not load");
        return -1;
    }
    SND_Init();
    if (!Audio_Running()) {
        state.SkipWithError("no audio device");
        return -1;
    }
    return Buffer_Create(64, BUFFER_FIXED, 1);
}

void DropEvents() {
    while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
        Async_Unlink(r, nullptr);
        if (r->m_cleanup) r->m_cleanup(r);
        delete r;
    }
}

void BM_BufferSounds100kMadeAndFreed(benchmark::State& state) {
    std::vector<uint8_t> copy;
    const int32_t buffer = Start(state, &copy);
    if (buffer < 0) return;
    std::vector<int32_t> ids(kEntries);
    for (auto _ : state) {
        for (int32_t& id : ids) id = Audio_CreateBufferSound(buffer, kBufferS16, 8000, 0, 0, kAudioMono);
        for (int32_t id : ids) Audio_FreeBufferSound(id);
    }
    state.counters["last_id"] = ids.back();
    SND_Quit();
    Buffer_DeleteAll();
}
BENCHMARK(BM_BufferSounds100kMadeAndFreed)->Unit(benchmark::kMillisecond);

void BM_Queue100kBuffersFreed(benchmark::State& state) {
    std::vector<uint8_t> copy;
    const int32_t buffer = Start(state, &copy);
    if (buffer < 0) return;
    int events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t queue = Audio_CreatePlayQueue(kBufferS16, 8000, kAudioMono);
        for (int i = 0; i < kEntries; ++i) Audio_QueueSound(queue, buffer, 0, 0);
        state.ResumeTiming();
        Audio_FreePlayQueue(queue);
        state.PauseTiming();
        events = 0;
        for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->m_next) ++events;
        DropEvents();
        state.ResumeTiming();
    }
    state.counters["events"] = events;
    SND_Quit();
    Buffer_DeleteAll();
}
BENCHMARK(BM_Queue100kBuffersFreed)->Unit(benchmark::kMillisecond)->Iterations(1);

// Queueing alone, at growing lengths: the time per buffer shows whether
// appending to the source's queue stays flat as it grows.
void BM_QueueSound(benchmark::State& state) {
    std::vector<uint8_t> copy;
    const int32_t buffer = Start(state, &copy);
    if (buffer < 0) return;
    const int count = int(state.range(0));
    for (auto _ : state) {
        const int32_t queue = Audio_CreatePlayQueue(kBufferS16, 8000, kAudioMono);
        for (int i = 0; i < count; ++i) Audio_QueueSound(queue, buffer, 0, 0);
        state.PauseTiming();
        Audio_FreePlayQueue(queue);
        DropEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    SND_Quit();
    Buffer_DeleteAll();
}
BENCHMARK(BM_QueueSound)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
