// 1,000 skeleton instances of 30 bones, one region attachment a bone on one
// atlas page, posed a frame further and drawn every frame at 1280 x 720 on
// the headless GL device (the software renderer on its 8 threads), each
// iteration ending with a one-pixel read-back so the frame is finished: the
// whole frame as a game meets it (device 0). Device 1 is the recording
// device: the processor's share alone. The goal is 8 ms a frame.
// Loading: a record whose atlas names its one image on many pages, and the
// JSON reader over many named bones, slots and regions.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_device.h"
#include "platform/skeleton/skeleton_kit.h"
#include "runner/sprite/skeleton_sprite.h"
#include "tools/texture_pages.h"
#include "tools/vector_writer.h"

namespace {

using benchdraw::Headless;

// Processor time of every thread of the process, in ms.
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

// A chain of 30 bones, each with an 8 x 8 region on one 64 x 64 page; a
// one-second animation turns every bone.
std::vector<uint8_t> Payload() {
    std::string bones = R"({"name":"b0"})", slots, skin, keys;
    for (int i = 0; i < 30; ++i) {
        if (i > 0) bones += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string(i - 1) + R"(","x":6})";
        slots += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":"b)" + std::to_string(i) +
                 R"(","attachment":"r"})";
        skin += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"r":{"width":8,"height":8}})";
        keys += std::string(i ? "," : "") + R"("b)" + std::to_string(i) +
                R"(":{"rotate":[{"time":0,"angle":0},{"time":0.5,"angle":12},{"time":1,"angle":0}]})";
    }
    const std::string json = R"({"bones":[)" + bones + R"(],"slots":[)" + slots +
                             R"(],"skins":[{"name":"default","attachments":{)" + skin +
                             R"(}}],"animations":[{"name":"wave","bones":{)" + keys + "}}]}";
    const std::string atlas = "page: p.png\nsize: 64,64\nregion: r\nxy: 0,0\nsize: 8,8\n";
    qbw::Image page(64, 64);
    std::fill(page.rgba.begin(), page.rgba.end(), uint8_t(255));
    return qbw::WriteSkeletonPayload(json, atlas, qbw::EncodePng(page), 64, 64);
}

void BM_SkeletonInstances(benchmark::State& state) {
    Headless h(state.range(1) == 1);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<uint8_t> payload = Payload();
    CSkeletonSprite sprite;
    if (!sprite.LoadFromMemory(payload.data(), payload.size())) {
        state.SkipWithError("the skeleton did not load");
        return;
    }
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    for (int i = 0; i < n; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite.m_data));
    int frame = 0;
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        ++frame;
        g_Batch.drawCalls = 0;
        for (int i = 0; i < n; ++i) {
            CSkeletonInstance& k = *instances[size_t(i)];
            k.Pose(frame + i, float((i * 37) % benchdraw::kWidth), float((i * 53) % benchdraw::kHeight), 1, 1, 0, nullptr);
            CSkeletonSprite::DrawSkeleton(*k.m_skeleton, 0xFFFFFF, 1);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
    }
    // The renderer's threads included: the work a frame costs the machine.
    state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - cpuStart) / double(state.iterations());
    // Batches handed to the device in the last frame.
    state.counters["draws"] = double(g_Batch.drawCalls);
}
BENCHMARK(BM_SkeletonInstances)->ArgNames({"instances", "device"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of the process so far, in MB.
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A record of a 1024 x 1024 image (a few KB of PNG) on 64 pages, loaded on
// the recording device: each load should decode the image once.
void BM_SkeletonRecordPages(benchmark::State& state) {
    Headless h(true);
    const int pages = int(state.range(0));
    std::string atlas;
    for (int i = 0; i < pages; ++i) atlas += "page: p" + std::to_string(i) + ".png\nsize: 1024,1024\n";
    atlas += "region: r\nxy: 0,0\nsize: 8,8\n";
    const std::string json = R"({"bones":[{"name":"b0"}],"slots":[{"name":"s","bone":"b0","attachment":"r"}],)"
                             R"("skins":[{"name":"default","attachments":{"s":{"r":{"width":8,"height":8}}}}]})";
    qbw::Image page(1024, 1024);
    std::fill(page.rgba.begin(), page.rgba.end(), uint8_t(255));
    const std::vector<uint8_t> payload = qbw::WriteSkeletonPayload(json, atlas, qbw::EncodePng(page), 1024, 1024);
    const double rssStart = PeakRssMb();
    for (auto _ : state) {
        CSkeletonSprite sprite;
        if (!sprite.LoadFromMemory(payload.data(), payload.size())) state.SkipWithError("the skeleton did not load");
    }
    state.counters["record_kb"] = double(payload.size()) / 1024.0;
    // What one load added to the process's peak (run alone for a clean figure).
    state.counters["peak_rss_growth_mb"] = PeakRssMb() - rssStart;
}
BENCHMARK(BM_SkeletonRecordPages)->ArgName("pages")->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// n bones in a chain, a slot on each, a region attachment in each slot on
// its own atlas region, and an animation turning every bone.
void BM_SkeletonReadNames(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string atlas = "page: p.png\nsize: 64,64\n", bones = R"({"name":"b0"})", slots, skin, keys;
    for (int i = 0; i < n; ++i) {
        const std::string b = "b" + std::to_string(i), s = "s" + std::to_string(i), r = "r" + std::to_string(i);
        atlas += "region: " + r + "\nxy: 0,0\nsize: 8,8\n";
        if (i > 0) bones += R"(,{"name":")" + b + R"(","parent":"b)" + std::to_string(i - 1) + R"(","x":6})";
        slots += std::string(i ? "," : "") + R"({"name":")" + s + R"(","bone":")" + b + R"(","attachment":")" + r + R"("})";
        skin += std::string(i ? "," : "") + R"(")" + s + R"(":{")" + r + R"(":{"width":8,"height":8}})";
        keys += std::string(i ? "," : "") + R"(")" + b + R"(":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":12}]})";
    }
    const std::string json = R"({"bones":[)" + bones + R"(],"slots":[)" + slots +
                             R"(],"skins":[{"name":"default","attachments":{)" + skin +
                             R"(}}],"animations":[{"name":"turn","bones":{)" + keys + "}}]}";
    std::string error;
    sk::SetHost(sk::Host());
    const std::unique_ptr<sk::Atlas> a = sk::Atlas_ReadText(atlas.data(), atlas.size(), "", &error);
    for (auto _ : state) {
        if (!a || !sk::SkeletonData_ReadJson(json.data(), json.size(), a.get(), &error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_SkeletonReadNames)->ArgName("bones_and_slots")->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
