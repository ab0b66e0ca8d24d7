// Feeds mutated data files to the loader: the check, the pre-scan and the main
// walk with its in-place fix-ups must refuse or load every input without
// reading or writing outside it. Seeds come from the writer ("qbwrite").
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/audio/legacy_sound.h"
#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "tools/sample_games.h"

namespace {

int FakePage(const uint8_t* data, uint32_t size, bool) {
    // Touch the first and last byte the loader hands over.
    return size ? (data[0] + data[size - 1]) : -1;
}

}  // namespace

// Each input's leaks are still caught after it runs; at exit, the script
// objects of the last input sit in tables the static destructors have
// already torn down, which the check would take for lost.
extern "C" const char* __asan_default_options() { return "leak_check_at_exit=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    // As the runner does before its first load: script objects are made
    // through these hooks.
    Object_InstallHooks();
    DataFile_SetTexturePageCreator(FakePage);
    qbw::RegisterSampleBuiltins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    DataFileError error;
    DataFile_LoadFromMemory(copy.data(), copy.size(), &error);
    // Nothing of one input is left to the next (the sounds point into this
    // copy), nor at the end for the leak check to take for lost.
    Sound_Free();
    if (g_pGlobal) ZZObjectBase::Free(g_pGlobal);
    g_pGlobal = nullptr;
    JS_ResetRuntime();
    ObjectGC_Collect(nullptr);
    return 0;
}
