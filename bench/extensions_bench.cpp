// The extension package table at 100,000 functions: loading and preparing
// the table, finding a function by name (once per name, as the binding does)
// and calling by id.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/value.h"
#include "runner/services/extensions.h"

namespace {

constexpr uint32_t kFunctions = 100000;

// One package with one file of script functions: the chunk at offset 0, then
// the package, file and function records, then the names.
class Chunk {
public:
    // Offsets count from the chunk's start and are unknown until their target is written, so each
    // slot is first written as 0 and filled in later. The package record lands at 8, the file
    // record at 28, the function slots at 48, the 24-byte function records from 400,048 and the
    // names from 2,800,048.
    Chunk() {
        Word(1);
        const size_t packageSlot = Word(0);
        Set(packageSlot, m_bytes.size());  // the package record
        const size_t packageName = Word(0);
        Word(0), Word(0), Word(1);
        const size_t fileSlot = Word(0);
        Set(fileSlot, m_bytes.size());  // the file record
        const size_t fileName = Word(0);
        Word(0), Word(0), Word(EXTENSION_FILE_SCRIPTS), Word(kFunctions);
        std::vector<size_t> functionSlot(kFunctions);
        // The slots must lie side by side, so all are written before the first function record.
        for (uint32_t i = 0; i < kFunctions; ++i) functionSlot[i] = Word(0);
        std::vector<size_t> nameSlot(kFunctions);
        for (uint32_t i = 0; i < kFunctions; ++i) {
            Set(functionSlot[i], m_bytes.size());
            nameSlot[i] = Word(0);
            // The modulo keeps ids within 0 to kExtensionIdMax; past that they start again at 0.
            Word(i % (kExtensionIdMax + 1)), Word(12), Word(2), Word(0), Word(0);
        }
        Set(packageName, Text("Bench"));
        Set(fileName, Text("bench_file"));
        for (uint32_t i = 0; i < kFunctions; ++i) Set(nameSlot[i], Text(Name(i).c_str()));
    }
    // The chunk and the lookup benchmark both take names from here, so the names looked up are the
    // ones stored.
    static std::string Name(uint32_t i) { return "ext_function_" + std::to_string(i); }
    const uint8_t* data() const { return m_bytes.data(); }

private:
    // Returns a position rather than a pointer, because a later append may move the vector's
    // storage.
    size_t Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &value, 4);
        return at;
    }
    void Set(size_t at, size_t value) {
        const uint32_t v = uint32_t(value);
        std::memcpy(&m_bytes[at], &v, 4);
    }
    // The terminating zero is stored too, so the name can be read in place as a C string.
    uint32_t Text(const char* text) {
        const size_t at = m_bytes.size();
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return uint32_t(at);
    }
    std::vector<uint8_t> m_bytes;
};

// Built once, before any timed loop, and alive until the process ends, so its bytes outlast each
// loaded table.
const Chunk& TheChunk() {
    static const Chunk chunk;
    return chunk;
}

void BM_ExtensionLoadAndPrepare(benchmark::State& state) {
    const Chunk& chunk = TheChunk();
    for (auto _ : state) {
        // There is no Extension_Free between iterations, so whatever loading does about the table
        // already there is part of the time.
        Extension_Load(chunk.data(), 0, chunk.data());
        Extension_Prepare();
        benchmark::DoNotOptimize(Extension_CallTableSize());
    }
    Extension_Free();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFunctions);
}
BENCHMARK(BM_ExtensionLoadAndPrepare)->Unit(benchmark::kMillisecond);

void BM_ExtensionFindEveryName(benchmark::State& state) {
    const Chunk& chunk = TheChunk();
    Extension_Load(chunk.data(), 0, chunk.data());
    Extension_Prepare();
    // The names are formatted before the loop, leaving only the lookups to be timed.
    std::vector<std::string> names(kFunctions);
    for (uint32_t i = 0; i < kFunctions; ++i) names[i] = Chunk::Name(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& n : names) sum += Extension_FindFunction(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
    Extension_Free();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFunctions);
}
BENCHMARK(BM_ExtensionFindEveryName)->Unit(benchmark::kMillisecond);

void BM_ExtensionCallById(benchmark::State& state) {
    const Chunk& chunk = TheChunk();
    Extension_Load(chunk.data(), 0, chunk.data());
    Extension_Prepare();
    RValue result{};
    RValue_SetReal(&result, 0);
    for (auto _ : state) {
        int calls = 0;
        // The upper bound is included, so a pass makes kExtensionIdMax + 1 calls, the number the
        // item count below uses. Adding up the answers keeps them in use.
        for (uint32_t id = 0; id <= kExtensionIdMax; ++id) calls += Extension_Call(int(id), 0, nullptr, &result);
        benchmark::DoNotOptimize(calls);
    }
    Extension_Free();
    state.SetItemsProcessed(int64_t(state.iterations()) * (kExtensionIdMax + 1));
}
BENCHMARK(BM_ExtensionCallById);

}  // namespace
