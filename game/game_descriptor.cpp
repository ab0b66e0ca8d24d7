#include "game/game_descriptor.h"

#include "runner/core/stack_trace.h"

// The data file built into the program's writable image (generated at build time).
extern unsigned char g_EmbeddedDataFile[];
extern const unsigned long g_EmbeddedDataFile_size;

namespace {

// The compiled game has no variable or function records yet: both lists are empty.
CompiledVariableRef* g_variables[] = {nullptr};
CompiledFunctionRef* g_functions[] = {nullptr};
// The game is compiled into the program; its entries are not written yet.
const CompiledEntry g_entries[1] = {{nullptr, nullptr, nullptr}};

}  // namespace

void Game_FillDescriptor(CompiledGameDescriptor* descriptor) {
    descriptor->dataFile = g_EmbeddedDataFile;
    descriptor->dataFileSize = g_EmbeddedDataFile_size;
    descriptor->globalSlots = 0;
    descriptor->instanceSlots = 0;
    descriptor->entryCount = 0;
    descriptor->variables = g_variables;
    descriptor->functions = g_functions;
    descriptor->entries = g_entries;
    descriptor->stackTraceHead = &g_StackTraceHead;
}
