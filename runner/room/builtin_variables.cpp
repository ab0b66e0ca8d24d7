/*
 * Fills the registry of names that scripts use as variables and holds two pieces of state behind
 * them: the table of geometry functions and the recorded program folder. Variable_BuiltIn_Init
 * runs the instance families, then the game-wide ones, and Add passes a family's getters and
 * setters on to the registry. The folder stays empty until Variable_InitProgramDirectory has run,
 * which needs g_DataFilePath filled in first.
 */
#include "runner/room/builtin_variables.h"

#include <string>

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/services/os_variables.h"

namespace {

// The instance's own motion and box operations; tests may replace them.
InstanceGeometryOps g_geometry = {
    [](CInstance* i, float v) { i->SetDirection(v); },
    [](CInstance* i, float v) { i->SetSpeed(v); },
    [](CInstance* i, float v) { i->SetHspeed(v); },
    [](CInstance* i, float v) { i->SetVspeed(v); },
    [](CInstance* i) { i->Compute_BoundingBox(true); },
};

std::string g_programDirectory;
// Kept apart from the string because an empty folder is a valid result, as when the data path has
// no separator.
bool g_programDirectoryKnown = false;

}  // namespace

InstanceGeometryOps& BuiltinVariables_GeometryOps() { return g_geometry; }

namespace bvar {

std::string TextOf(RValue* v) {
    if (RValue_Kind(v) == VALUE_STRING) {
        const char* t = RValue_GetStringText(v);
        return t ? t : "";
    }
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    RValue_ToString(end, start, capacity, v);
    // The length is the distance from start to end, and the copy has to be made before the buffer
    // is freed.
    std::string text(start, static_cast<size_t>(end - start));
    QB_FREE(start);
    return text;
}

void Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    Variable_BuiltIn_Add(name, getter, setter);
}

}  // namespace bvar

void Variable_BuiltIn_RegisterInstance() {
    bvar::RegisterInstanceFields();
    bvar::RegisterPhysics();
    bvar::RegisterInstanceLast();
}

void Variable_BuiltIn_RegisterGlobal() {
    bvar::RegisterArguments();
    bvar::RegisterRoomAndGame();
    bvar::RegisterBackgroundsAndViews();
    bvar::RegisterInputAndCaptions();
    bvar::RegisterTimeAndErrors();
    OS_RegisterVariables();
}

// One registered name is enough to make this return, so running only half of the registration
// beforehand would leave the other half out.
void Variable_BuiltIn_Init() {
    // Registered once: a second start in the same process keeps the ids.
    if (Variable_BuiltIn_Count() > 0) return;
    Variable_BuiltIn_RegisterInstance();
    Variable_BuiltIn_RegisterGlobal();
}

void Variable_InitProgramDirectory() {
    if (g_programDirectoryKnown) return;
    g_programDirectoryKnown = true;
    size_t cut = g_DataFilePath.rfind('/');
    // A backslash counts only when the path has no slash at all.
    if (cut == std::string::npos) cut = g_DataFilePath.rfind('\\');
    g_programDirectory = cut == std::string::npos ? std::string() : g_DataFilePath.substr(0, cut + 1);
    const std::string rule(73, '#');
    dbg_csol->Output("%s\n", rule.c_str());
    dbg_csol->Output("####!!!!$$$$$$ pwd - %s\n", g_programDirectory.c_str());
    dbg_csol->Output("%s\n", rule.c_str());
}

void Variable_ResetProgramDirectory() {
    g_programDirectory.clear();
    g_programDirectoryKnown = false;
}

namespace bvar {
const std::string& ProgramDirectory() { return g_programDirectory; }
}  // namespace bvar
