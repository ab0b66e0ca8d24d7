// The audio system's goals, on OpenAL Soft's null driver (forced here) and
// the game's own data file: the tick with 128 simple voices playing, the tick
// with 32 voices on emitters that move every frame, and the start-up of
// sound (device, sources and the preparation of every sound of group 0)
// against the same start-up with "-noaudio", each start-up in a new process
// so that the audio library's first-use costs count.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_services.h"
#include "runner/core/console.h"
#include "runner/data_file/data_file.h"

namespace {

std::vector<uint8_t>& GameFile() {
    static std::vector<uint8_t> file = [] {
        std::ifstream in(QB_GAME_DATA_FILE, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return file;
}

// Loads the game's data file (a private copy the loader may fix up in place).
bool LoadGame(std::vector<uint8_t>* copy) {
    Console_SetHeadless(true);
    setenv("ALSOFT_DRIVERS", "null", 1);
    *copy = GameFile();
    DataFileError error;
    return DataFile_LoadFromMemory(copy->data(), copy->size(), &error);
}

// The game's sound started on the null driver; the sounds of group 0 that
// play from a buffer, none when something failed.
std::vector<int32_t> StartGameSound(benchmark::State& state, std::vector<uint8_t>* copy) {
    if (!LoadGame(copy)) {
        state.SkipWithError("the game's data file did not load");
        return {};
    }
    SND_Init();
    Audio_Prepare();
    std::vector<int32_t> ids;
    for (int i = 0; i < g_Audio.sounds.Count(); ++i) {
        if (const CAudioSound* s = g_Audio.sounds.Get(i); s && s->HasBuffer()) ids.push_back(i);
    }
    if (ids.empty()) state.SkipWithError("no sound to play");
    return ids;
}

void BM_AudioTick128SimpleVoices(benchmark::State& state) {
    std::vector<uint8_t> copy;
    const std::vector<int32_t> sounds = StartGameSound(state, &copy);
    if (sounds.empty()) return;
    for (int i = 0; i < 128; ++i) Audio_PlaySimpleSound(sounds[size_t(i) % sounds.size()], 1, 1);
    int playing = 0;
    for (int i = 0; i < g_Audio.voices.Count(); ++i) playing += Audio_VoiceIsPlaying(g_Audio.voices.Get(i));
    for (auto _ : state) SoundTick();
    state.counters["voices_playing"] = playing;
    SND_Quit();
}
BENCHMARK(BM_AudioTick128SimpleVoices)->Unit(benchmark::kMicrosecond);

void BM_AudioTick32VoicesOnMovingEmitters(benchmark::State& state) {
    std::vector<uint8_t> copy;
    const std::vector<int32_t> sounds = StartGameSound(state, &copy);
    if (sounds.empty()) return;
    for (int i = 0; i < 32; ++i) {
        CAudioEmitter* e = new CAudioEmitter;
        e->active = true;
        g_Audio.emitters.Append(e);
        Audio_PlaySound(i, sounds[size_t(i) % sounds.size()], 1, 1);
    }
    float t = 0;
    for (auto _ : state) {
        t += 1;
        for (int i = 0; i < 32; ++i) {
            CAudioEmitter* e = g_Audio.emitters.Get(i);
            e->x = t + float(i);
            e->y = float(i) - t;
            e->vx = 1;
            e->vy = -1;
        }
        SoundTick();
    }
    SND_Quit();
    g_Audio.emitters.Clear();
}
BENCHMARK(BM_AudioTick32VoicesOnMovingEmitters)->Unit(benchmark::kMicrosecond);

// The sound start-up of PrepareGame in a child process: device and sources,
// then the preparation; its microseconds come back through a pipe.
struct StartUpTimes {
    double device = -1, prepare = -1;
    double cpu = -1;  // the process's processor time over both, all threads
};

double ProcessCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

StartUpTimes ChildStartUp(bool audio) {
    StartUpTimes times;
    int fds[2];
    if (pipe(fds) != 0) return times;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<uint8_t> copy;
        if (LoadGame(&copy)) {
            Audio_SetEnabled(audio);
            using Clock = std::chrono::steady_clock;
            const double cpu = ProcessCpuMicros();
            const auto start = Clock::now();
            SND_Init();
            const auto opened = Clock::now();
            Sound_Prepare();
            Audio_Prepare();
            const auto prepared = Clock::now();
            times.device = std::chrono::duration<double, std::micro>(opened - start).count();
            times.prepare = std::chrono::duration<double, std::micro>(prepared - opened).count();
            times.cpu = ProcessCpuMicros() - cpu;
            if (audio && !Audio_System()) times = StartUpTimes();
        }
        if (write(fds[1], &times, sizeof times) != sizeof times) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0 || read(fds[0], &times, sizeof times) != sizeof times) times = StartUpTimes();
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return times;
}

void StartUp(benchmark::State& state, bool audio) {
    double device = 0, prepare = 0, cpu = 0;
    for (auto _ : state) {
        const StartUpTimes t = ChildStartUp(audio);
        if (t.device < 0) return state.SkipWithError("the child's start-up failed");
        state.SetIterationTime((t.device + t.prepare) / 1e6);
        device += t.device;
        prepare += t.prepare;
        cpu += t.cpu;
    }
    const double n = double(state.iterations());
    state.counters["device_ms"] = device / n / 1000;
    state.counters["prepare_ms"] = prepare / n / 1000;
    state.counters["cpu_ms"] = cpu / n / 1000;
}
void BM_SoundStartUpNullDriver(benchmark::State& state) { StartUp(state, true); }
void BM_SoundStartUpNoAudio(benchmark::State& state) { StartUp(state, false); }
BENCHMARK(BM_SoundStartUpNullDriver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SoundStartUpNoAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
