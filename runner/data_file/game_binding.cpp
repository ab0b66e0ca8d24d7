/*
 * Ties a loaded game to the runner in three steps. Binding_InstallNameSources hands the function
 * registry, the VM and the asset lookup their finders; Binding_CreateGlobals sizes the global
 * object and the instance slots; Binding_BindGame then turns the names in the descriptor's records
 * into ids and indices. The last step searches through the finders of the first, and those read
 * the loaded asset tables, so both must be ready before it runs.
 */
#include "runner/data_file/game_binding.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/core/asset_lookup.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/constants.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/stack_trace.h"
#include "runner/core/variables.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/code_chunks.h"
#include "runner/data_file/data_file.h"
#include "runner/data_file/game_header.h"
#include "runner/graphics/shader.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/object/variable_access.h"
#include "runner/room/path_table.h"
#include "runner/room/room_table.h"
#include "runner/services/extensions.h"
#include "runner/vm/vm_hooks.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_table.h"

#include <cstring>
#include <set>

namespace {

// The descriptor's count wins only when positive, and a negative result becomes 0: (5, 12) gives
// 5, (0, 12) gives 12 and (0, -1) gives 0.
int SlotCount(int fromDescriptor, int fromChunk) {
    const int n = fromDescriptor > 0 ? fromDescriptor : fromChunk;
    return n > 0 ? n : 0;
}

// The first live legacy sound of that name.
int LegacySound_Find(const char* name) {
    for (int i = 0, n = Sound_Number(); i < n; ++i) {
        // The slot is tested first, so the name of an empty one is never compared.
        if (Sound_Exists(i) && std::strcmp(Sound_GetName(i), name) == 0) return i;
    }
    return -1;
}

}  // namespace

void Binding_InstallNameSources() {
    // Script_Find serves twice, here for calls by name and below for script assets, so both
    // lookups agree on a script's index.
    FunctionNameSources sources;
    sources.findScript = Script_Find;
    sources.findExtensionFunction = Extension_FindFunction;
    sources.callExtension = Extension_Call;
    sources.codeIsBytecode = DataFile_CodePresent;
    Function_SetNameSources(sources);
    VM_Hooks().extensionCall = Extension_Call;
    Asset_SetNameFinder(AssetKind::Sprite, Sprite_Find);
    Asset_SetNameFinder(AssetKind::LegacySound, LegacySound_Find);
    Asset_SetNameFinder(AssetKind::Background, Background_Find);
    Asset_SetNameFinder(AssetKind::TimeLine, TimeLine_Find);
    Asset_SetNameFinder(AssetKind::Path, Path_Find);
    Asset_SetNameFinder(AssetKind::Font, Font_Find);
    Asset_SetNameFinder(AssetKind::Script, Script_Find);
    Asset_SetNameFinder(AssetKind::Room, Room_Find);
    Asset_SetNameFinder(AssetKind::Audio, Audio_Find);
    Asset_SetNameFinder(AssetKind::Shader, GR_Shader_FindByName);
}

void Binding_CreateGlobals(const CompiledGameDescriptor& d) {
    const int globals = SlotCount(d.globalSlots, VARI_GlobalCount());
    const int instances = SlotCount(d.instanceSlots, VARI_InstanceCount());
    // A second load replaces the object of the one before, which is released first.
    if (g_pGlobal) ZZObjectBase::Free(g_pGlobal);
    // One object is made for the larger need: 40 globals and 60 instance slots give it 60 slots,
    // while the global count below stays 40.
    g_pGlobal = Object_NewWithSlots(globals > instances ? globals : instances);
    Variable_SetGlobalCount(globals);
    Instance_SetSlotCount(instances);
}

void Binding_BindGame(const CompiledGameDescriptor& d) {
    // Without a table the count is forced to 0, so no index can pass a range check against a null
    // table.
    Code_SetCompiledEntries(d.entries, d.entries ? d.entryCount : 0);
    ErrorReport_SetAbortOnEveryError(g_Options.abortOnError);
    Code_Constant_SetUserNames(g_Options.constantNames);
    for (CompiledVariableRef** v = d.variables; v && *v; ++v) (*v)->id = Variable_GetIdByName((*v)->name);
    // Unknown names are not reported here: a call through a record left at -1
    // raises the registry's error for a bad index when it runs.
    for (CompiledFunctionRef** f = d.functions; f && *f; ++f) {
        int index = -1;
        // The result is not tested: index starts at -1, and whatever negative value comes back is
        // stored as -1.
        Function_Find((*f)->name, &index);
        (*f)->index = index < 0 ? -1 : index;
    }
    for (CompiledAssetRef** a = d.assets; a && *a; ++a) {
        // The number must be read out of value before RValue_Free releases it.
        RValue value{};
        (*a)->index = Asset_FindIndexByName((*a)->name, &value) ? RValue_ToInt32(&value) : -1;
        RValue_Free(&value);
    }
    // Until the game's code is compiled in, its entries run nothing; said once a load.
    if (!DataFile_CodePresent()) {
        const int unserved = Binding_CountUnservedEntries(d);
        if (unserved > 0) dbg_csol->Output("%d code entries have no compiled function: they run nothing\n", unserved);
    }
}

int Binding_CountUnservedEntries(const CompiledGameDescriptor& d) {
    // A set, because objects, rooms and scripts may share an index: without a table, the indices
    // 3, 3 and -1 count as 2.
    std::set<int32_t> unserved;
    auto check = [&](int32_t index) {
        // An entry serves when it has either an event or a script function; the range test comes
        // before the table is read.
        const bool served = d.entries && index >= 0 && index < d.entryCount && (d.entries[index].event || d.entries[index].script);
        if (!served) unserved.insert(index);
    };
    for (CCode* c = CodeObjectList_Head(); c; c = c->m_next) check(c->m_index);
    for (int i = 0; i < Script_Count(); ++i) {
        // Script_Data gives null for an empty script slot, which has no code to count.
        if (const CScript* s = Script_Data(i)) check(s->GetCodeIndex());
    }
    return static_cast<int>(unserved.size());
}
