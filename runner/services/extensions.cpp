/*
 * Turns the data file's extension packages into a table of callable functions and routes each call
 * by function id. Extension_Load fills g_packages and the name index, then Extension_Prepare
 * removes one package and builds g_calls, where the position is the function id. Extension_Call
 * reads only that table, so before Prepare it refuses each id. The init and final walks run a
 * function named by each file, looking first among the scripts and then in the package. The name
 * index and the call table both point into g_packages, so they have to be renewed or cleared
 * together with it.
 */
#include "runner/services/extensions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "runner/core/console.h"
#include "runner/core/constants.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/random.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "runner/object/instance.h"
#include "runner/object/script_run.h"
#include "runner/object/script_table.h"
#include "runner/services/external_calls.h"

namespace {

// The package the runner does not carry: dropped at preparation.
constexpr const char* kDroppedPackage = "ZoltWorks";

// One place in the call table. The defaults matter: an id inside the table that no function holds
// stays a library call with handle -1, which DLL_Call answers with real 0.
struct CallEntry {
    int32_t handle = -1;  // the external-call index of a library function, -1 when none is bound
    int32_t kind = EXTENSION_CALL_LIBRARY;
    int32_t scriptIndex = 0;
    // Borrowed from the file's functions vector; resizing that vector after Prepare would leave
    // this pointer dangling.
    CExtensionFunction* function = nullptr;
};

// A package keeps the position it has in the chunk. Places with a zero offset and the dropped
// package are null, so each walk tests for null first.
std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
std::vector<CallEntry> g_calls;
// Each name's id as the walk in package, file and function order finds it
// first; made again whenever the table changes, so that the binding's look-up
// of every function name stays linear.
std::unordered_map<std::string_view, int32_t> g_idByName;

// A name belongs to the first package whose own first function of that name
// has an id; a package whose first one has none leaves it to the next.
void IndexNames() {
    // The keys are views into the functions' own name strings. Once a package goes, its keys must
    // not be looked up until this has run again.
    g_idByName.clear();
    std::unordered_set<std::string_view> seen;
    for (auto& package : g_packages) {
        if (!package) continue;
        // Emptied for each package because "first of that name" is judged within one package, not
        // across them.
        seen.clear();
        for (const CExtensionFile& file : package->files) {
            for (const CExtensionFunction& fn : file.functions) {
                // The name is marked as seen before the id is tested. If a package holds "f" with
                // id -1 and then "f" with id 7, the second is skipped, and "f" is left to a later
                // package.
                if (fn.name.empty() || !seen.insert(fn.name).second || fn.id < 0) continue;
                // emplace keeps an entry that is already there, so the earlier package wins.
                g_idByName.emplace(fn.name, fn.id);
            }
        }
    }
}

// Strings are stored as offsets from base, numbers directly in the record. The argument kinds
// start at byte 24, so the kind of argument 2 lies at byte 32.
void ReadFunction(const uint8_t* at, const uint8_t* base, CExtensionFunction* fn) {
    fn->name = DataFile_String(base, DataFile_Word(at));
    fn->id = DataFile_Int(at + 4);
    fn->callingKind = DataFile_Word(at + 8);
    fn->returnKind = DataFile_Word(at + 12);
    fn->externalName = DataFile_String(base, DataFile_Word(at + 16));
    fn->argumentCount = DataFile_Int(at + 20);
    // The declared count is kept whole in argumentCount, while the stored kinds stop at 16: a
    // count of 20 gives argumentCount 20 and 16 kinds.
    const uint32_t count = DataFile_Word(at + 20);
    for (uint32_t a = 0; a < count && a < uint32_t(kExtensionArgumentKindsKept); ++a) {
        fn->SetArgKind(int(a), DataFile_Word(at + 24 + 4 * a));
    }
}

void ReadFile(const uint8_t* at, const uint8_t* base, CExtensionFile* file) {
    file->name = DataFile_String(base, DataFile_Word(at));
    file->finalFunction = DataFile_String(base, DataFile_Word(at + 4));
    file->initFunction = DataFile_String(base, DataFile_Word(at + 8));
    file->kind = DataFile_Word(at + 12);
    const uint32_t n = DataFile_Word(at + 16);
    file->SetFunctionCount(int(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t off = DataFile_Word(at + 20 + 4 * i);
        // A zero offset leaves the default function in its place. It has no name, so no look-up by
        // name finds it, and the functions after it keep their positions.
        if (off) ReadFunction(base + off, base, &file->functions[i]);
    }
}

// Runs the init or final function of that name with a temporary instance as
// self and other; false after the fatal report when it cannot.
bool RunNamed(CExtensionPackage* package, const std::string& name, const char* missingFormat) {
    // Failures below set ok instead of returning, so that the one delete at the end serves each
    // branch.
    CInstance* temporary = new CInstance(0, 0, 0, 0, false);
    bool ok = true;
    const int script = Script_Find(name.c_str());
    // A script takes precedence over an extension function of the same name.
    if (script >= 0) {
        RValue result{};
        RValue_SetUndefined(&result);
        if (!Script_Run(script, temporary, temporary, 0, &result, nullptr)) {
            const RefCountedString* pending = ErrorReport_LastError();
            Error_Report(pending && pending->m_thing ? pending->m_thing : "", true);
            ok = false;
        }
        RValue_Free(&result);
    } else if (CExtensionFunction* fn = package->FindFunction(name.c_str())) {
        // The value the function returns is not used, but it may own a string, so it is freed
        // after the call.
        RValue result{};
        RValue_SetReal(&result, 0);
        Extension_Call(fn->id, 0, nullptr, &result);
        RValue_Free(&result);
    } else {
        char text[1024];
        std::snprintf(text, sizeof text, missingFormat, name.c_str());
        Error_Report(text, true);
        ok = false;
    }
    delete temporary;
    return ok;
}

// The library lies in the game folder; a path that does not fit the fixed
// buffer is refused rather than cut, leaving the function unbound.
int32_t DefineLibraryFunction(const CExtensionFile& file, const CExtensionFunction& fn) {
    const LoadSaveFolderHooks& hooks = LoadSave_FolderHooks();
    const std::string folder = hooks.gameFolder ? hooks.gameFolder() : std::string();
    char library[kDllLibraryNameBuffer];
    // snprintf returns the length the full text needs, which is how a cut path is noticed. Nothing
    // is put between the two parts, so the folder has to bring its own separator.
    const int length = std::snprintf(library, sizeof library, "%s%s", folder.c_str(), file.name.c_str());
    if (length < 0 || size_t(length) >= sizeof library) {
        dbg_csol->Output("ERROR :: extension library path longer than %d bytes: %s\n", int(sizeof library) - 1,
                         file.name.c_str());
        return -1;
    }
    // All 16 kept kinds are passed whatever the declared count; DLL_Define reads only the first
    // argumentCount of them and refuses counts above 16 before reading any.
    int kinds[kDllSlots] = {};
    for (int i = 0; i < kExtensionArgumentKindsKept; ++i) {
        kinds[i] = fn.argumentKinds[i] == 1 ? DLL_KIND_STRING : DLL_KIND_REAL;
    }
    return DLL_Define(library, fn.externalName.c_str(), fn.callingKind == 12 ? 0 : 1, fn.argumentCount, kinds,
                      fn.returnKind == 1);
}

// The member pointer chooses between the init and the final names, so both walks share one order:
// packages, then their files. The first failure ends the walk.
bool RunAll(std::string CExtensionFile::*which, const char* missingFormat) {
    for (auto& package : g_packages) {
        if (!package) continue;
        for (CExtensionFile& file : package->files) {
            const std::string& name = file.*which;
            if (!name.empty() && !RunNamed(package.get(), name, missingFormat)) return false;
        }
    }
    return true;
}

}  // namespace

uint32_t CExtensionFunction::GetArgKind(int i) const {
    return i >= 0 && i < kExtensionArgumentKindsKept ? argumentKinds[i] : EXTENSION_KIND_REAL;
}

void CExtensionFunction::SetArgKind(int i, uint32_t kind) {
    if (i >= 0 && i < kExtensionArgumentKindsKept) argumentKinds[i] = kind;
}

namespace {

template <typename T>
T* At(std::vector<T>& items, int i) {
    return i >= 0 && size_t(i) < items.size() ? &items[size_t(i)] : nullptr;
}

template <typename T>
void Resize(std::vector<T>& items, int n) {
    // The count is raised to 0 before the cast, since a negative int would become an enormous
    // size_t.
    items.resize(size_t(std::max(n, 0)));
}

}  // namespace

CExtensionFunction* CExtensionFile::GetFunction(int i) { return At(functions, i); }
CExtensionConstant* CExtensionFile::GetConstant(int i) { return At(constants, i); }
void CExtensionFile::SetFunctionCount(int n) { Resize(functions, n); }
void CExtensionFile::SetConstantCount(int n) { Resize(constants, n); }

CExtensionFunction* CExtensionFile::FindFunction(const char* wanted) {
    // Without the test for an empty text, a function that has no name would match it.
    if (!wanted || !*wanted) return nullptr;
    for (CExtensionFunction& fn : functions) {
        if (fn.name == wanted) return &fn;
    }
    return nullptr;
}

void CExtensionPackage::Reset() {
    secondText.clear();
    thirdText.clear();
    files.clear();
    // The draw advances the generator the scripts use, as every new package does.
    name = "temp" + std::to_string(Random_Int(999));
}

CExtensionFile* CExtensionPackage::GetFile(int i) { return At(files, i); }
void CExtensionPackage::SetFileCount(int n) { Resize(files, n); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted) {
    for (CExtensionFile& file : files) {
        if (CExtensionFunction* fn = file.FindFunction(wanted)) return fn;
    }
    return nullptr;
}

bool Extension_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    Extension_Free();
    const uint32_t count = DataFile_Word(chunk);
    // The new places are null, and a zero offset below leaves them so, which keeps table positions
    // equal to chunk positions.
    g_packages.resize(count);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * p);
        if (!off) continue;
        const uint8_t* at = base + off;
        // The constructor draws a random number for a name that is replaced at once. The draw
        // still moves the scripts' generator one step per package, so leaving it out would change
        // their later numbers.
        auto package = std::make_unique<CExtensionPackage>();
        package->name = DataFile_String(base, DataFile_Word(at));
        package->secondText = DataFile_String(base, DataFile_Word(at + 4));
        package->thirdText = DataFile_String(base, DataFile_Word(at + 8));
        const uint32_t files = DataFile_Word(at + 12);
        package->SetFileCount(int(files));
        for (uint32_t f = 0; f < files; ++f) {
            const uint32_t fileOff = DataFile_Word(at + 16 + 4 * f);
            if (fileOff) ReadFile(base + fileOff, base, &package->files[f]);
        }
        g_packages[p] = std::move(package);
    }
    // Indexing here already lets names be found between the load and Prepare.
    IndexNames();
    return true;
}

bool Extension_Prepare() {
    // Starting at -1 gives a table of size 0 when no function has a usable id.
    int32_t largest = -1;
    for (auto& package : g_packages) {
        // The package goes before its constants and ids are looked at, so it adds nothing to
        // either. Its place stays null and the other packages do not shift.
        if (package && package->name == kDroppedPackage) package.reset();
        if (!package) continue;
        for (CExtensionFile& file : package->files) {
            for (const CExtensionConstant& c : file.constants) Code_Constant_PrepareOne(c.name.c_str());
            for (const CExtensionFunction& fn : file.functions) {
                // The load refused ids past the bound; a negative one has no place.
                if (fn.id > largest && uint32_t(fn.id) <= kExtensionIdMax) largest = fn.id;
            }
        }
    }
    // With ids 0, 2 and 5 the largest is 5 and the table gets six entries; 1, 3 and 4 keep the
    // defaults.
    g_calls.assign(size_t(largest + 1), CallEntry());
    for (auto& package : g_packages) {
        if (!package) continue;
        for (CExtensionFile& file : package->files) {
            for (CExtensionFunction& fn : file.functions) {
                // Set before the id is tested, so that functions without a place in the table know
                // their package too.
                fn.package = package.get();
                if (fn.id < 0 || fn.id > largest) continue;
                CallEntry& entry = g_calls[size_t(fn.id)];
                // Functions sharing an id share this entry, and the one met last in the walk is
                // the one it points to.
                entry.function = &fn;
                // A file of neither kind leaves the entry's kind and handle as they are.
                if (file.kind == EXTENSION_FILE_LIBRARY) {
                    entry.kind = EXTENSION_CALL_LIBRARY;
                    entry.handle = DefineLibraryFunction(file, fn);
                } else if (file.kind == EXTENSION_FILE_SCRIPTS) {
                    entry.kind = EXTENSION_CALL_SCRIPT;
                    entry.scriptIndex = 0;
                    fn.externalName.clear();
                }
            }
        }
    }
    // The dropped package took its name strings with it, so the index is rebuilt from those that
    // remain.
    IndexNames();
    return true;
}

int Extension_FindFunction(const char* name) {
    if (!name) return -1;
    const auto found = g_idByName.find(name);
    return found == g_idByName.end() ? -1 : found->second;
}

bool Extension_Call(int id, int argc, RValue* args, RValue* result) {
    if (id < 0 || id >= int(g_calls.size())) return false;
    const CallEntry& entry = g_calls[size_t(id)];
    switch (entry.kind) {
        case EXTENSION_CALL_LIBRARY:
            DLL_Call(entry.handle, argc, args, result);  // an unbound function gives real 0
            return true;
        case EXTENSION_CALL_SCRIPT: return true;
        default: return false;
    }
}

bool Extension_CallById(int builtinId, int argc, RValue* args, RValue* result) {
    // Builtin id 500003 becomes function id 3; one below the base turns negative and is refused by
    // Extension_Call.
    return Extension_Call(builtinId - kExtensionIndexBase, argc, args, result);
}

bool Extension_RunInitFunctions() {
    return RunAll(&CExtensionFile::initFunction, "Could not locate initialization function %s");
}

bool Extension_RunFinalFunctions() {
    return RunAll(&CExtensionFile::finalFunction, "Could not locate finalization function %s");
}

void Extension_Free() {
    g_idByName.clear();
    g_packages.clear();
    g_calls.clear();
}

int Extension_PackageCount() { return int(g_packages.size()); }

CExtensionPackage* Extension_Package(int index) {
    return index >= 0 && index < int(g_packages.size()) ? g_packages[size_t(index)].get() : nullptr;
}

int Extension_CallTableSize() { return int(g_calls.size()); }

int32_t Extension_CallKind(int id) { return id >= 0 && id < int(g_calls.size()) ? g_calls[size_t(id)].kind : -1; }
