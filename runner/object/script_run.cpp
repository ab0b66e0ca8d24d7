#include "runner/object/script_run.h"

#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/vm/interpreter.h"

CInstance* g_GlobalInstance = nullptr;

namespace {

// The global instance of the global-initialisation code: a real instance,
// so that a builtin given it as self finds an instance's fields (the global
// object has none), whose variables are the global object's slots.
CInstance* NewGlobalInstance() {
    CInstance* global = new CInstance(0, 0, 0, -1, false);
    if (g_pGlobal && g_pGlobal->m_slots) {
        global->m_slots = g_pGlobal->m_slots;
        global->m_numSlots = g_pGlobal->m_numSlots;
        global->m_slotStride = g_pGlobal->m_slotStride;
    }
    return global;
}

// The borrowed slots stay with the global object.
void DeleteGlobalInstance(CInstance* global) {
    global->m_slots = nullptr;
    global->m_numSlots = 0;
    delete global;
}

const char* PendingErrorText() {
    const RefCountedString* last = ErrorReport_LastError();
    return last && last->m_thing ? last->m_thing : "";
}

// A script object handed on as self or other (script_execute from a
// method): compiled code reads its self as an instance, so it runs with none.
CInstance* InstanceOrNull(CInstance* object) {
    return object && reinterpret_cast<const ZZObjectBase*>(object)->m_isInstance ? object : nullptr;
}

// Runs the compiled function with pointers to the values, in order.
bool CallCompiled(const CompiledEntry* entry, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
    if (!entry || !entry->script) return false;
    self = InstanceOrNull(self);
    other = InstanceOrNull(other);
    RValue* fixed[16];
    std::vector<RValue*> many;
    RValue** pointers = fixed;
    if (argc > 16) {
        many.resize(static_cast<size_t>(argc));
        pointers = many.data();
    }
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    entry->script(self, other, result, argc, argc > 0 ? pointers : nullptr);
    return true;
}

}  // namespace

// One record for compiled and interpreted code: a script the interpreter
// calls from bytecode runs in the caller's frame and changes only VM_Args.
ScriptArguments Script_CurrentArguments() { return {VM_Args, VM_ArgCount}; }

bool Script_Run(int index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
    CScript* script = Script_Data(index);
    if (!script) return false;
    if (argc < 0 || !args) argc = 0;
    const CCode* code = script->GetCode();
    // A code object with nothing to interpret runs nothing and leaves the arguments alone.
    if (code && (code->m_entry || !code->m_code || code->m_code->m_size == 0)) return true;
    RValue* const savedArgs = VM_Args;
    const int32_t savedCount = VM_ArgCount;
    VM_Args = argc > 0 ? args : nullptr;
    VM_ArgCount = argc;
    bool ok;
    if (!code) {
        ok = CallCompiled(Script_CompiledEntry(index), self, other, argc, result, args);
    } else {
        // Bytecode: the interpreter runs it with the arguments as its own.
        // Its errors go through the error reports as it raises them, so the
        // run itself always succeeds.
        if (g_Launch.newCodeExecutor) {
            ErrorReport_ClearPending();
            VM_Execute(const_cast<CCode*>(code), self, other, result, nullptr, argc, args, 0, nullptr);
        }
        ok = true;
    }
    for (int i = 0; i < argc; ++i) RValue_SetUndefined(&args[i]);
    VM_Args = savedArgs;
    VM_ArgCount = savedCount;
    return ok;
}

bool Script_Prepare() {
    for (int i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Data(i);
        if (!script || script->Compile()) continue;
        const std::string text =
            std::string("COMPILATION ERROR in Script: ") + Script_Name(i) + "\n" + PendingErrorText();
        Error_Report(text.c_str(), true);
        return false;
    }
    const uint8_t* glob = Code_LoadedChunks().globalInit;
    const uint32_t count = glob ? DataFile_Word(glob) : 0;
    if (count == 0 && !g_Header.scriptObjects) return true;
    g_GlobalInstance = NewGlobalInstance();
    for (uint32_t k = 0; k < count; ++k) {
        CCode* code = new CCode(static_cast<int32_t>(DataFile_Word(glob + 4 + 4 * k)), 0);
        RValue scratch{};
        scratch.kind = VALUE_UNDEFINED;
        Code_ExecuteOrReport(g_GlobalInstance, g_GlobalInstance, code, &scratch, 0);
        RValue_Free(&scratch);
        delete code;
    }
    // With script objects a script is a file of code run once at load: what
    // its top level defines exists from then on. A script whose code starts
    // further into its entry is a function nested in other code.
    if (g_Header.scriptObjects) {
        for (int i = 0; i < Script_Count(); ++i) {
            const CScript* script = Script_Data(i);
            const CCode* code = script ? script->GetCode() : nullptr;
            if (!code || code->m_startOffset != 0) continue;
            RValue result{};
            result.kind = VALUE_UNDEFINED;
            Script_Run(i, g_GlobalInstance, g_GlobalInstance, 0, &result, nullptr);
            RValue_Free(&result);
        }
    }
    DeleteGlobalInstance(g_GlobalInstance);
    g_GlobalInstance = nullptr;
    return true;
}
