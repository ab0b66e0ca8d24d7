// Feeds mutated bytecode through the check and, when it passes, the
// interpreter: nothing may read or write outside the code, the stack block or
// the values it owns. The input is also script 0, so calls recurse into it.
// Errors end the run as in a chained game; endless loops end after a budget
// of branches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/run/entry.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

CCode* g_code = nullptr;
int32_t g_echo = 0;
VMBuffer* g_buffer = nullptr;
int g_pumps = 0;
CInstanceList g_active;
const char* const kStrings[] = {"first", "", "third"};

// Builds instructions from byte pairs (a template, a parameter), so that much
// of what the fuzzer makes passes the check and runs; branch parameters name
// an instruction.
std::vector<uint32_t> Generate(const uint8_t* data, size_t size, int32_t echo) {
    std::vector<uint32_t> words;
    std::vector<size_t> starts;
    std::vector<std::pair<size_t, uint8_t>> branches;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t t = data[i] % 34, p = data[i + 1];
        const uint32_t slot = 100000u + (p % 8);
        starts.push_back(words.size());
        auto add = [&](std::initializer_list<uint32_t> w) { words.insert(words.end(), w); };
        switch (t) {
            case 0: add({0xC0000000u, 0, 0x40000000u | p}); break;
            case 1: add({0xC0020000u, uint32_t(int8_t(p))}); break;
            case 2: add({0xC0060000u, p % 4u}); break;
            case 3: add({0xC0040000u, p & 1u}); break;
            case 4: add({0xC00F0000u | uint32_t(uint16_t(int8_t(p)))}); break;
            case 5: add({0xC005FFFFu, 0xA0000000u | slot}); break;
            case 6: add({0xC005FFFBu, 0xA0000000u | slot}); break;
            case 7: add({0xC005FFF9u, 0xA0000000u | (100000u + p % 4)}); break;
            case 8: add({0xC005FFFEu, 0xA0000000u | slot}); break;
            case 9: add({0x4555FFFFu, 0xA0000000u | slot}); break;
            case 10: add({0x4555FFFBu, 0xA0000000u | slot}); break;
            case 11: add({0x4555FFF9u, 0xA0000000u | (100000u + p % 4)}); break;
            case 12: add({0x4502FFFBu, 0xA0000000u | slot}); break;
            case 13: add({0x9E050000u}); break;
            case 14: add({0x9E020000u}); break;
            case 15: add({0x9E000000u}); break;
            case 16: add({0x9E060000u}); break;
            case 17: add({0x86050000u | (p % 2u)}); break;
            case 18: add({0x86020000u}); break;
            case 19: add({0x07520000u}); break;
            case 20: add({0xD9020000u | (p % 3u), uint32_t(echo)}); break;
            case 21: add({0xD9020000u | (p % 3u), 100000u}); break;
            case 22: add({0xD9020000u | (1u + p % 2u), 499999u}); break;
            case 23: branches.push_back({words.size(), p}); add({0xB6000000u}); break;
            case 24: branches.push_back({words.size(), p}); add({0xB7000000u}); break;
            case 25: branches.push_back({words.size(), p}); add({0xB8000000u}); break;
            case 26: branches.push_back({words.size(), p}); add({0xBA000000u}); break;
            case 27: branches.push_back({words.size(), p}); add({0xBB000000u}); break;
            case 28: add({0xBBF00000u}); break;
            case 29: add({0x9C050000u}); break;
            case 30: add({0x9D0F0000u}); break;
            case 31: add({0x455F0000u | (p % 6u)}); break;
            case 32: add({0xC0020000u, uint32_t(int32_t(p % 8) - 6 + (p > 200 ? 100006 : 0)), 0xC005FFFFu, 0x80000000u | slot}); break;
            default: add({0xFFFFFFFFu}); break;
        }
    }
    for (const auto& [at, p] : branches) {
        const size_t target = starts.empty() ? 0 : (p % (starts.size() + 1) == starts.size() ? words.size() : starts[p % (starts.size() + 1)]);
        words[at] |= uint32_t(int32_t(target) - int32_t(at)) & 0x7FFFFFu;
    }
    return words;
}

void Echo(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) RValue_Assign(result, &args[argc - 1]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    Runner_InstallHooks();
    g_Launch.headless = true;
    g_Launch.errorDialogs = false;
    RunControl_Hooks().chainedRun = [] { return true; };
    Function_Add("fuzz_echo", Echo, -1, false);
    g_echo = Function_Count() - 1;
    Object_Init();
    Instance_SetSlotCount(8);
    Object_Insert(new CObject(0));
    for (int i = 0; i < 3; ++i) {
        CInstance* inst = new CInstance(0, 0, Instance_TakeNextId(), 0, true);
        Instance_Register(inst);
        CInstanceList::InsertByDepth(&g_active, inst);
    }
    g_RoomActiveList = &g_active;
    g_pGlobal = Object_NewWithSlots(8);
    g_buffer = new VMBuffer();
    g_code = new CCode(-1, 0);
    g_code->m_code = g_buffer;
    g_code->m_name = "gml_Fuzz";
    g_code->m_locals = 4;
    VMHooks& h = VM_Hooks();
    h.stringCount = [] { return 3; };
    h.stringText = [](int i) -> const char* { return i >= 0 && i < 3 && *kStrings[i] ? kStrings[i] : nullptr; };
    h.scriptCode = [](int32_t i) -> CCode* { return i == 0 ? g_code : nullptr; };
    h.scriptExists = [](int32_t i) { return i == 0; };
    h.processMessages = [] {
        if (++g_pumps > 64 && VM_CurrentFrame) VM_AbandonFrame(VM_CurrentFrame);
    };
    h.stackOverflow = [](const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Odd first bytes: raw words; even: instructions built from templates. An
    // exactly sized copy, so that any read past the end is caught.
    if (size == 0) return 0;
    std::vector<uint32_t> words;
    if (data[0] & 1) {
        words.resize((size - 1) / 4);
        if (!words.empty()) std::memcpy(words.data(), data + 1, words.size() * 4);
    } else {
        words = Generate(data + 1, size - 1, g_echo);
    }
    QB_FREE(g_buffer->m_handlers);
    QB_FREE(g_buffer->m_indexMap);
    g_buffer->m_handlers = nullptr;
    g_buffer->m_indexMap = nullptr;
    g_buffer->m_words = words.data();
    g_buffer->m_size = int32_t(words.size() * 4);
    g_pumps = 0;
    g_RoomRequest = -1;
    ErrorReport_ClearAbortReported();
    ErrorReport_ClearPending();
    if (!VM_CheckBytecode(words.data(), g_buffer->m_size, 0).ok) return 0;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    VM_Execute(g_code, g_active.first, g_active.first, &result, nullptr, 0, nullptr, 0, nullptr);
    RValue_Free(&result);
    return 0;
}
