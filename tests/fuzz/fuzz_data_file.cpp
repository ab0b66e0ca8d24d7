// Feeds mutated data files to the loader: the check, the pre-scan and the main
// walk with its in-place fix-ups must refuse or load every input without
// reading or writing outside it. Seeds come from the writer ("qbwrite").
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "tools/sample_games.h"

namespace {

int FakePage(const uint8_t* data, uint32_t size, bool) {
    // Touch the first and last byte the loader hands over.
    return size ? (data[0] + data[size - 1]) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    DataFile_SetTexturePageCreator(FakePage);
    qbw::RegisterSampleBuiltins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    DataFileError error;
    DataFile_LoadFromMemory(copy.data(), copy.size(), &error);
    return 0;
}
