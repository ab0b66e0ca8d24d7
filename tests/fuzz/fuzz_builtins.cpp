// Calls registered builtins with values from the hostile table, chosen by the
// input: a game written with our writer runs with its window and device, and
// each call runs as a debugger watch runs code (errors only marked, a
// deadline, a memory budget); a frame of the game follows each input. No
// call may end the process, hang, or read or write outside what it owns.
//
// An input is a run of calls, each: a 16-bit little-endian position in the
// sweep's list of builtins (scaled to its length), a count byte (the number
// of arguments of a builtin that takes any number: the byte modulo 18, 255 a
// list of 64; ignored for the others, which get their registered count),
// then one byte per argument, a value of the table modulo its length.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/builtin_sweep.h"

namespace {

qbw::BuiltinSweep* g_sweep = nullptr;
std::string g_folder;

void RemoveFolder() {
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

// The resources the calls make stay in the runner's tables, reachable, to the end.
extern "C" const char* __asan_default_options() { return "leak_check_at_exit=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = std::filesystem::temp_directory_path().string() + "/fuzz_builtins_XXXXXX";
    if (!mkdtemp(base.data())) abort();
    g_folder = base;
    atexit(RemoveFolder);
    g_sweep = new qbw::BuiltinSweep();
    std::string error;
    if (!g_sweep->Start(g_folder, &error)) {
        fprintf(stderr, "fuzz_builtins: %s\n", error.c_str());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<qbw::SweepBuiltin>& builtins = g_sweep->Builtins();
    size_t at = 0;
    while (size - at >= 3) {
        const uint32_t position = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
        const uint8_t countByte = data[at + 2];
        at += 3;
        const qbw::SweepBuiltin& b = builtins[size_t(position) * builtins.size() / 65536];
        int count = b.record.argumentCount;
        if (count < 0) count = countByte == 255 ? 64 : countByte % 18;
        std::vector<uint8_t> values(size_t(count), qbw::kSweepZero);
        for (uint8_t& v : values) {
            if (at == size) break;
            v = uint8_t(data[at++] % qbw::kSweepValueCount);
        }
        g_sweep->Call(b, values);
    }
    g_sweep->Frame();
    return 0;
}
