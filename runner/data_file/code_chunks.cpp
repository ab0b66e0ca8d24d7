/*
 * Binds the names in a bytecode game to the ids and indices of this process and writes those into
 * the bytecode in place. CodeChunks_Begin must run first, since the bounds, layout and site lists
 * it puts in g_code steer everything after it. VARI_Load and FUNC_Load walk their entries in file
 * order, each moving its own cursor through its own site list. Code objects later get their words
 * through LoadBytecode, which points into the same patched buffer instead of copying it.
 */
#include "runner/data_file/code_chunks.h"

#include <cstring>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/data_file/data_file.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/vm_hooks.h"

namespace {

struct CodeChunkState {
    // Offsets from the start of the file, the end exclusive. While both are 0 LoadBytecode finds
    // no code and leaves the code object as it was.
    uint32_t codeStart = 0, codeEnd = 0;
    bool newLayout = false;
    int globals = 0, instances = 0, locals = 0;
    const OccurrenceSites* sites = nullptr;
    size_t nextVariable = 0, nextFunction = 0;  // first site of the next entry
};
CodeChunkState g_code;

// A memcpy, so the target need not be aligned for a 32-bit store.
void PutWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Writes value into the second word of the entry's next count occurrences, as
// the check found them: no chain is walked again, so words rewritten since
// (by an earlier patch or the old-format renumbering) cannot lead a patch astray.
void PatchSites(uint8_t* base, const std::vector<uint32_t>* sites, size_t& next, uint32_t count, uint32_t keepMask,
                uint32_t value) {
    // A missing site list counts as an empty one, and nothing is patched.
    const size_t n = sites ? sites->size() : 0;
    for (uint32_t i = 0; i < count && next < n; ++i) {
        const uint32_t at = (*sites)[next++];
        // The cursor has already moved, so a site outside the chunk is skipped without shifting
        // the ones after it.
        if (at < g_code.codeStart || uint64_t(at) + 8 > g_code.codeEnd) continue;
        uint8_t* word = base + at + 4;
        // Bits in keepMask survive from the old word. With mask 0xF0000000, an old word 0xA0000005
        // and id 100003 (0x186A3) the result is 0xA00186A3; with mask 0 the value replaces the
        // whole word.
        PutWord(word, (DataFile_Word(word) & keepMask) | (value & ~keepMask));
    }
}

// The code object's bytecode: name, size, fields and words of its CODE entry
// (whose bytecode the load checked lies inside the chunk).
void LoadBytecode(CCode* code) {
    uint8_t* base = DataFile_Buffer();
    if (!base || g_code.codeEnd <= g_code.codeStart + 4) return;
    const uint8_t* chunk = base + g_code.codeStart;
    const uint32_t count = DataFile_Word(chunk);
    // m_index picks the entry from the offset table that follows the count word.
    if (code->m_index < 0 || uint32_t(code->m_index) >= count) return;
    const uint32_t entry = DataFile_Word(chunk + 4 + 4 * uint32_t(code->m_index));
    // An entry is 20 bytes in the new layout and 8 in the old. The sum is made in 64 bits so that
    // a large offset cannot wrap past the test.
    if (entry < g_code.codeStart || uint64_t(entry) + (g_code.newLayout ? 20 : 8) > g_code.codeEnd) return;
    const uint8_t* e = base + entry;
    const uint32_t name = DataFile_Word(e);
    const uint32_t length = DataFile_Word(e + 4);
    uint64_t words = entry + 8;
    auto* buffer = new VMBuffer();
    if (g_code.newLayout) {
        // One word holds two 16-bit numbers: 0x00020003 gives m_locals 3 and m_second 2.
        buffer->m_locals = int32_t(DataFile_Word(e + 8) & 0xFFFF);
        buffer->m_second = int32_t(DataFile_Word(e + 8) >> 16);
        // The offset is signed and counts from its own field at entry + 12: entry 1000 with offset
        // -512 puts the bytecode at 500.
        words = uint64_t(int64_t(entry) + 12 + int64_t(DataFile_Int(e + 12)));
        code->m_startOffset = DataFile_Int(e + 16);
        code->m_locals = buffer->m_locals;
        code->m_second = buffer->m_second;
    }
    if (words < g_code.codeStart || words + length > g_code.codeEnd || words % 4 != 0) {
        delete buffer;
        return;
    }
    // A name offset of 0 means the code has no name.
    code->m_name = name ? DataFile_String(base, name) : nullptr;
    buffer->m_size = int32_t(length);
    // No copy is made: the words belong to the data file's buffer, which must stay mapped for as
    // long as this code can run.
    buffer->m_words = reinterpret_cast<const uint32_t*>(base + words);
    code->m_code = buffer;
    code->m_ownsBuffers = true;
}

const std::vector<uint32_t>* VariableSites() { return g_code.sites ? &g_code.sites->variables : nullptr; }
const std::vector<uint32_t>* FunctionSites() { return g_code.sites ? &g_code.sites->functions : nullptr; }

}  // namespace

void CodeChunks_InstallBytecodeSource() {
    // Only function pointers are stored here. The buffer and the chunk bounds are looked up when a
    // code object asks for its bytecode, so this may run before CodeChunks_Begin.
    Code_BytecodeHooks().load = LoadBytecode;
    VM_Hooks().stringCount = DataFile_StringCount;
    VM_Hooks().stringText = DataFile_StringText;
}

void CodeChunks_Begin(uint32_t codeStart, uint32_t codeEnd, bool newLayout, const OccurrenceSites* sites) {
    g_code.codeStart = codeStart;
    g_code.codeEnd = codeEnd;
    g_code.newLayout = newLayout;
    g_code.sites = sites;
    // Both cursors go back to the first site, or a second load would patch from where the last one
    // stopped. The slot counts are left for VARI_Load to reset.
    g_code.nextVariable = g_code.nextFunction = 0;
}

bool Code_LoadChunk(uint8_t* chunk, uint32_t size, uint8_t* base) {
    if (g_code.newLayout || size < 4) return true;
    const uint64_t start = uint64_t(chunk - base);
    const uint64_t end = start + size;
    const uint32_t count = DataFile_Word(chunk);
    // The size test keeps the read of offset i inside the chunk: a 12-byte chunk has room for
    // offsets 0 and 1, whatever its count word says.
    for (uint32_t i = 0; i < count && 8 + 4ull * i <= size; ++i) {
        const uint32_t entry = DataFile_Word(chunk + 4 + 4 * i);
        if (entry == 0) continue;
        // Old layout: {name, length}, the bytecode directly after. The range is
        // tested again here: patching and renumbering earlier entries can have
        // rewritten words that the up-front check saw.
        if (entry < start || uint64_t(entry) + 8 > end) continue;
        const uint32_t length = DataFile_Word(base + entry + 4);
        if (uint64_t(entry) + 8 + length > end) continue;
        VM_RenumberOldBytecode(base + entry + 8, length);
    }
    return true;
}

bool VARI_Load(uint8_t* chunk, uint32_t size, uint8_t* base) {
    // The old layout carries no counts, so these zeros are then what the count functions answer.
    g_code.globals = g_code.instances = g_code.locals = 0;
    uint32_t at = 0;
    if (g_code.newLayout) {
        g_code.globals = int32_t(DataFile_Word(chunk));
        g_code.instances = int32_t(DataFile_Word(chunk + 4));
        // A count of 0 is raised to 2, and the raised number is also what sizes the table and what
        // VARI_InstanceCount answers.
        if (g_code.instances == 0) g_code.instances = 2;
        g_code.locals = int32_t(DataFile_Word(chunk + 8));
        // The tables get their sizes before the loop below registers names by slot.
        Variable_InitNameTables(g_code.globals, g_code.instances);
        dbg_csol->Output("got %d global variables\n", g_code.globals);
        dbg_csol->Output("got %d instance variables\n", g_code.instances);
        dbg_csol->Output("got %d local variables\n", g_code.locals);
        at = 12;
    }
    const uint32_t entrySize = g_code.newLayout ? 20 : 12;
    for (; uint64_t(at) + entrySize <= size; at += entrySize) {
        const uint8_t* e = chunk + at;
        const char* name = DataFile_String(base, DataFile_Word(e));
        int32_t id;
        if (g_code.newLayout) {
            int32_t scope = int32_t(DataFile_Word(e + 4));
            const int32_t slot = int32_t(DataFile_Word(e + 8));
            // A slot of -6 marks a builtin variable and overrides the scope word of the entry.
            if (slot == VARIABLE_SCOPE_BUILTIN) scope = VARIABLE_SCOPE_BUILTIN;
            id = Variable_RegisterName(name, scope, slot);
        } else {
            id = Variable_GetIdByName(name);
        }
        // The count sits 8 bytes before the entry's end: at +12 in the new layout and +4 in the
        // old.
        const uint32_t occurrences = DataFile_Word(e + entrySize - 8);
        if (id < 0) {
            if (!DataFile_NameNotFound("variable", name)) return false;
            // The sites of an unknown name are stepped over, so that the next entry still starts
            // at its own first site.
            g_code.nextVariable += occurrences;
            continue;
        }
        PatchSites(base, VariableSites(), g_code.nextVariable, occurrences, 0xF0000000u, uint32_t(id));
    }
    return true;
}

bool FUNC_Load(uint8_t* chunk, uint32_t size, uint8_t* base) {
    uint32_t at = 0;
    // The old layout is nothing but 12-byte entries, so the size gives the count. The new one
    // starts with a count word and has the code-locals list after the entries.
    uint32_t count = size / 12;
    if (g_code.newLayout) {
        count = DataFile_Word(chunk);
        at = 4;
    }
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        const uint8_t* e = chunk + at;
        const char* name = DataFile_String(base, DataFile_Word(e));
        const uint32_t occurrences = DataFile_Word(e + 4);
        int index = -1;
        if (!Function_Find(name, &index) || index < 0) {
            if (!DataFile_NameNotFound("function", name)) return false;
            g_code.nextFunction += occurrences;
            continue;
        }
        // The mask is 0 because the function index takes the whole word, unlike a variable id.
        PatchSites(base, FunctionSites(), g_code.nextFunction, occurrences, 0, uint32_t(index));
    }
    // The loop leaves at just past the last entry: three entries end at 4 + 36 = 40, where the
    // list begins.
    if (g_code.newLayout) Function_LoadFuncEntries(chunk + at, base);
    return true;
}

void Function_LoadFuncEntries(const uint8_t* data, const uint8_t* base) {
    std::vector<CodeLocals> list;
    const uint32_t count = DataFile_Word(data);
    const uint8_t* at = data + 4;
    for (uint32_t i = 0; i < count; ++i) {
        CodeLocals c;
        // A record is a name count and a code-name offset, then 8 bytes per local, of which the
        // second word is the name's offset. Two locals make 24 bytes.
        const uint32_t locals = DataFile_Word(at);
        c.codeName = DataFile_String(base, DataFile_Word(at + 4));
        at += 8;
        for (uint32_t k = 0; k < locals; ++k, at += 8) c.names.emplace_back(DataFile_String(base, DataFile_Word(at + 4)));
        list.push_back(std::move(c));
    }
    Variable_SetCodeLocals(std::move(list));
}

int VARI_GlobalCount() { return g_code.globals; }
int VARI_InstanceCount() { return g_code.instances; }
int VARI_LocalCount() { return g_code.locals; }
