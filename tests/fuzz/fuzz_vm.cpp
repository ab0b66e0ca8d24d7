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
#include "tools/bytecode_generator.h"

namespace {

CCode* g_code = nullptr;
int32_t g_echo = 0;
VMBuffer* g_buffer = nullptr;
int g_pumps = 0;
CInstanceList g_active;
const char* const kStrings[] = {"first", "", "third"};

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
    g_code->m_name = "qbl_Fuzz";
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
        words = qbw::GenerateBytecode(data + 1, size - 1, g_echo);
    }
    QB_FREE(g_buffer->m_handlers);
    QB_FREE(g_buffer->m_indexMap);
    QB_FREE(g_buffer->m_leftovers);
    QB_FREE(g_buffer->m_fast);
    g_buffer->m_handlers = nullptr;
    g_buffer->m_indexMap = nullptr;
    g_buffer->m_leftovers = nullptr;
    g_buffer->m_fast = nullptr;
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
