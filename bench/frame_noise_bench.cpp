// The machine's own frame-time noise, as a control for the room bench: frames
// of fixed processor work shaped like a room's frame on the software
// renderer (the main thread's share, then every worker thread's share, the
// frame ending when the last worker is done), with no graphics at all. Each
// share is counted in the thread's own processor time, so a frame's wall
// time above the median is time the threads waited to be run, never work.
//
// Each run is 600 frames, as one room's is; the table gives the median and
// the worst frame of each run and how many runs have a worst frame over
// 8 ms. Shares default to a typical play room's trace (main thread 1.2 ms,
// the whole process 20 ms, 8 worker threads).
//
//   bench_frame_noise [--runs N] [--frames N] [--threads N] [--main-ms X] [--process-ms X]
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kGoalMs = 8;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Spins until this thread has run for `ms` of processor time.
void Work(double ms) {
    const double start = ThreadCpuMs();
    volatile uint64_t sink = 0;
    while (ThreadCpuMs() - start < ms) {
        for (int i = 0; i < 256; ++i) sink = sink + uint64_t(i);
    }
}

struct Pool {
    explicit Pool(int threads, double shareMs) : share(shareMs) {
        pthread_barrier_init(&start, nullptr, unsigned(threads) + 1);
        pthread_barrier_init(&done, nullptr, unsigned(threads) + 1);
        for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Loop(); });
    }
    ~Pool() {
        stop = true;
        pthread_barrier_wait(&start);
        for (std::thread& t : workers) t.join();
        pthread_barrier_destroy(&start);
        pthread_barrier_destroy(&done);
    }
    void Frame() {
        pthread_barrier_wait(&start);
        pthread_barrier_wait(&done);
    }
    void Loop() {
        for (;;) {
            pthread_barrier_wait(&start);
            if (stop) return;
            Work(share);
            pthread_barrier_wait(&done);
        }
    }
    double share;
    std::atomic<bool> stop{false};
    pthread_barrier_t start{}, done{};
    std::vector<std::thread> workers;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 55, frames = 600, threads = 8;
    double mainMs = 1.2, processMs = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--runs" && more) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--frames" && more) {
            frames = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--threads" && more) {
            threads = std::clamp(std::atoi(argv[++i]), 1, 256);
        } else if (a == "--main-ms" && more) {
            mainMs = std::max(0.0, std::atof(argv[++i]));
        } else if (a == "--process-ms" && more) {
            processMs = std::max(0.0, std::atof(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--frames N] [--threads N] [--main-ms X] [--process-ms X]\n",
                         argv[0]);
            return 2;
        }
    }
    const double share = std::max(0.0, processMs - mainMs) / threads;
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%d runs of %d frames; main thread %.2f ms, %d threads of %.2f ms each; load average before: %.2f %.2f %.2f\n",
                runs, frames, mainMs, threads, share, load[0], load[1], load[2]);
    std::printf("  run  median ms  worst ms     at\n");
    int over = 0;
    std::vector<double> medians;
    Pool pool(threads, share);
    for (int r = 0; r < runs; ++r) {
        std::vector<double> ms;
        ms.reserve(size_t(frames));
        for (int f = 0; f < frames; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            Work(mainMs);
            pool.Frame();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const auto worst = std::max_element(ms.begin(), ms.end());
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        medians.push_back(median);
        over += *worst > kGoalMs;
        std::printf("  %3d  %9.2f  %8.2f  %5d%s\n", r, median, *worst, int(worst - ms.begin()),
                    *worst > kGoalMs ? "  OVER" : "");
    }
    std::sort(medians.begin(), medians.end());
    getloadavg(load, 3);
    std::printf("%d of %d runs over %.0f ms at their worst frame; median of the medians %.2f ms; load average after: %.2f %.2f %.2f\n",
                over, runs, kGoalMs, medians[medians.size() / 2], load[0], load[1], load[2]);
    return 0;
}
