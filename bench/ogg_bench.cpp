// The streaming goal: 8 music tracks (44.1 kHz stereo, about 128 kbps, not
// silent) decoding at once cost at most 8 % of one core on the streaming
// threads. A track plays 44,100 x 4 / 16,384 = 10.77 blocks a second, so the
// share is 8 x 10.77 x the time of one block's decode; the mixer's share (a
// sync group of 8 such members) is reported apart the same way.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "runner/audio/audio_sound.h"
#include "runner/audio/ogg_channel.h"
#include "runner/audio/ogg_sync.h"

namespace {

constexpr double kBlocksPerSecond = 44100.0 * 4.0 / kOggHalfBytes;
constexpr int kTracks = 8;

class Log : public COggWorker {
    Pass RunPass() override { return Pass::kLeave; }
};

const std::vector<uint8_t>& Music() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(QB_TEST_OGG_DIR "/music_44100.ogg", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// One track's blocks, decoded as a looping channel decodes them.
void BM_OggStreamBlock(benchmark::State& state) {
    CAudioSound sound;
    sound.data = Music().data();
    sound.dataLength = int32_t(Music().size());
    std::vector<uint8_t> block(2 * kOggHalfBytes);
    SOggChannel channel;
    channel.currentSound = &sound;
    channel.half[0] = block.data();
    channel.half[1] = block.data() + kOggHalfBytes;
    Log log;
    if (!channel.OpenMemory(&log)) {
        state.SkipWithError("the music tone is missing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(channel.DecodeHalf(&log, true));
        channel.currentHalf ^= 1;
    }
    channel.half[0] = channel.half[1] = nullptr;
    // Seconds a block x blocks a second x tracks, in percent.
    state.counters["core_share_8_tracks_pct"] = benchmark::Counter(
        double(state.iterations()) / (100.0 * kTracks * kBlocksPerSecond),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OggStreamBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Mixing one block of every member of an 8-track group.
void BM_OggSyncMixBlock(benchmark::State& state) {
    std::vector<int16_t> out(kOggHalfBytes / 2), in(kOggHalfBytes / 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t((i * 7919) % 65536 - 32768);
    for (auto _ : state) {
        for (int t = 0; t < kTracks; ++t) OggSync_Mix(out.data(), in.data(), int32_t(in.size()), 0.2f, 0.3f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["core_share_pct"] = benchmark::Counter(double(state.iterations()) / (100.0 * kBlocksPerSecond),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OggSyncMixBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
