/*
 * Creates, lists and runs the runner's code objects. A CCode binds its index to a compiled entry
 * once, in its constructor, so the entries must be set before code objects are made; without any
 * entries the bytecode loader is asked instead. Objects link themselves into a global list, and a
 * growable table gives out indices for those it creates and deletes them when it is freed.
 * Execution picks the compiled function or the bytecode hook for each object.
 */
#include "runner/core/code.h"

#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"

namespace {

const CompiledEntry* g_entries = nullptr;
// -1 means that no entries were set and the defaults apply; a set count of 0 hides the defaults.
int g_entryCount = -1;
const CompiledEntry* g_defaultEntries = nullptr;
int g_defaultEntryCount = 0;

CompiledGameDescriptor g_descriptor;
LoadedCodeChunks g_loadedChunks;

CCode* g_listHead = nullptr;
int g_listCount = 0;

CodeBytecodeHooks g_bytecode;

CCode** g_table = nullptr;
int g_tableCount = 0;
int g_tableCapacity = 0;

}  // namespace

void Code_SetDefaultEntries(const CompiledEntry* entries, int count) {
    g_defaultEntries = entries;
    // Without a table the count is forced to 0, so the two agree.
    g_defaultEntryCount = entries ? count : 0;
}

CompiledGameDescriptor& Code_Descriptor() { return g_descriptor; }
LoadedCodeChunks& Code_LoadedChunks() { return g_loadedChunks; }

void Code_SetCompiledEntries(const CompiledEntry* entries, int count) {
    g_entries = entries;
    g_entryCount = count;
}

CodeBytecodeHooks& Code_BytecodeHooks() { return g_bytecode; }

const CompiledEntry* Code_CompiledEntries() { return g_entryCount >= 0 ? g_entries : g_defaultEntries; }
int Code_CompiledEntryCount() { return g_entryCount >= 0 ? g_entryCount : g_defaultEntryCount; }

void (*g_VMBufferDestroyHook)(const VMBuffer* buffer) = nullptr;

VMBuffer::~VMBuffer() {
    // Runs before the frees, while the hook can still read the buffer's arrays.
    if (g_VMBufferDestroyHook) g_VMBufferDestroyHook(this);
    QB_FREE(m_handlers);
    QB_FREE(m_indexMap);
    QB_FREE(m_leftovers);
    QB_FREE(m_fast);
}

// The runner is built for compiled code: a code index names a compiled entry.
CCode::CCode(int32_t codeIndex, int32_t) : m_index(codeIndex) {
    const CompiledEntry* entries = Code_CompiledEntries();
    // An index outside the table leaves the object without an entry, and the bytecode loader is
    // not asked either, since that needs the table to be absent.
    if (entries && codeIndex >= 0 && codeIndex < Code_CompiledEntryCount()) {
        m_entry = &entries[codeIndex];
        m_name = m_entry->name;
    }
    m_source = "";
    // Without a compiled game the code index names a CODE entry.
    if (!entries && codeIndex >= 0 && g_bytecode.load) g_bytecode.load(this);
    // Copied after the loader has run, so that a source it sets is the one shown.
    m_sourceShown = m_source;
    // Objects with a negative index stay off the list; the destructor knows them by having no
    // previous object and not being the head.
    if (codeIndex >= 0) {
        m_next = g_listHead;
        if (m_next) m_next->m_previous = this;
        g_listHead = this;
        ++g_listCount;
    }
}

CCode::~CCode() {
    if (m_ownsBuffers) {
        delete m_code;
        delete m_lineTable;
    }
    // Freeing a whole game's code oldest first must not walk the list each time.
    if (!m_previous && g_listHead != this) return;  // never listed
    if (m_previous) m_previous->m_next = m_next;
    else g_listHead = m_next;
    if (m_next) m_next->m_previous = m_previous;
    --g_listCount;
}

CCode* CodeObjectList_Head() { return g_listHead; }
int CodeObjectList_Count() { return g_listCount; }

int Code_AddCodeObject(int32_t codeIndex, int32_t kindFlag) {
    if (g_tableCount + 1 > g_tableCapacity) {
        // Grows by half: 10 places become 15, and 1 becomes 2. From 0 the result is 0, so the
        // first growth takes the compiled entry count.
        int grown = (g_tableCapacity * 3 + 1) / 2;
        if (grown == 0) grown = Code_CompiledEntryCount();
        // A game without code still gets room for the one it asks for.
        if (grown < g_tableCount + 1) grown = g_tableCount + 1;
        g_table = static_cast<CCode**>(QB_REALLOC(g_table, sizeof(CCode*) * grown));
        if (!g_table) return 0;
        g_tableCapacity = grown;
    }
    // Index -1 still uses up a table place, which holds null, so Code_GetCodeObject can return
    // null for an index in range.
    CCode* code = codeIndex != -1 ? new CCode(codeIndex, kindFlag) : nullptr;
    g_table[g_tableCount] = code;
    return g_tableCount++;
}

CCode* Code_GetCodeObject(int index) { return (index >= 0 && index < g_tableCount) ? g_table[index] : nullptr; }
int Code_CodeObjectCount() { return g_tableCount; }
int Code_CodeObjectCapacity() { return g_tableCapacity; }

void Code_FreeCodeObjects() {
    // Each destructor also unlinks its object from the list; null places are skipped by delete.
    for (int i = 0; i < g_tableCount; ++i) delete g_table[i];
    QB_FREE(g_table);
    g_table = nullptr;
    g_tableCount = g_tableCapacity = 0;
}

// The answer is true on every path, even when nothing ran. Only the bytecode hook is handed the
// caller's result; compiled code leaves it untouched.
bool Code_ExecuteOther(CInstance* self, CInstance* other, CCode* code, RValue* result, int) {
    if (!g_Launch.newCodeExecutor) return true;
    ErrorReport_ClearPending();
    if (!code || code->m_kind <= 0) return true;
    if (const CompiledEntry* e = code->m_entry) {
        // Lives to the end of this branch, so the marker spans the compiled call.
        const ProfilerMarkerScope marker(kProfilerGroupCode, uint32_t(code->m_index));
        if (e->event) {
            e->event(self, other);
        } else if (e->script) {
            // The code's own value is not the caller's result.
            RValue scratch{};
            scratch.kind = VALUE_REAL;
            e->script(self, other, &scratch, 0, nullptr);
            // Releases whatever the script returned, as nobody reads it.
            RValue_Free(&scratch);
        }
    } else if (code->m_code && code->m_code->m_size > 0 && g_bytecode.execute) {
        g_bytecode.execute(code, self, other, result);
    }
    return true;
}

// Passes the answer of Code_Execute on unchanged.
bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int word) {
    return Code_Execute(self, other, code, result, word);
}
