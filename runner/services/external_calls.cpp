/*
 * Loads shared libraries, binds their functions and calls them with argument lists known only at
 * run time. DLL_Define maps the library name to a permitted path, opens the library or reuses the
 * open one, and appends a record whose position is the index the caller keeps. DLL_Call checks the
 * call against that record and picks a ready-made call shape from tables built at compile time.
 * DLL_Free closes the library but keeps the records, so old indexes stay valid and simply answer
 * 0. Libraries may call back into the runner through four functions that share one lock.
 */
#include "runner/services/external_calls.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/os/shared_library.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

// What one definition found and promised. argc and the kinds are checked by DLL_Define before they
// are stored, and the choice of a call shape relies on that.
struct DLLFunctionRecord {
    std::string library;   // the mapped name
    void* module = nullptr;  // null once freed
    std::string name;
    void* entry = nullptr;
    // Found only under the decorated name. Kept for what it says of the
    // export; on this machine both conventions are called the same way.
    bool calleeCleans = false;
    int argc = 0;
    int kinds[kDllSlots] = {};
    int resultKind = DLL_KIND_REAL;
};

// The position is the index given out, so records are only appended and never removed singly;
// removing one would make later indexes name other functions.
std::vector<std::unique_ptr<DLLFunctionRecord>> g_functions;

// ---- call shapes -----------------------------------------------------------
// Every argument list a definition allows is one function-pointer type fixed
// at build time: up to four arguments in every mix of reals and strings, and
// five to sixteen reals, each with a real or a string result.

using Shape = void (*)(void* entry, const double* reals, const char* const* texts, RValue* result);

// Serves for parameters as well as results: a string travels as const char*, a real as double.
template <bool String>
using Result = std::conditional_t<String, const char*, double>;

template <bool String>
void Store(RValue* result, Result<String> value) {
    if constexpr (String) {
        RValue_SetString(result, value);  // the library keeps its own text
    } else {
        RValue_SetReal(result, value);
    }
}

// The two overloads are chosen by type, so each argument expression has exactly the type its
// parameter needs; a run-time choice could not return both a pointer and a double.
inline const char* PickArgument(std::true_type, const double*, const char* const* texts, size_t i) { return texts[i]; }
inline double PickArgument(std::false_type, const double* reals, const char* const*, size_t i) { return reals[i]; }

// Mask bit i set: argument i is a string.
template <unsigned Mask, bool StringResult, size_t... I>
void MixedCall(void* entry, [[maybe_unused]] const double* reals, [[maybe_unused]] const char* const* texts,
               RValue* result, std::index_sequence<I...>) {
    using Function = Result<StringResult> (*)(Result<((Mask >> I) & 1u) != 0>...);
    // The address is cast to the full function type before the call, which decides where each
    // argument is passed. Mask 5 with three arguments has bits 0 and 2 set and gives (const char*,
    // double, const char*).
    Store<StringResult>(result, reinterpret_cast<Function>(entry)(
                                    PickArgument(std::bool_constant<((Mask >> I) & 1u) != 0>(), reals, texts, I)...));
}

template <int N, unsigned Mask, bool StringResult>
void MixedShape(void* entry, const double* reals, const char* const* texts, RValue* result) {
    MixedCall<Mask, StringResult>(entry, reals, texts, result, std::make_index_sequence<N>());
}

// Ignores its number and is always double, so expanding it over N indexes yields a parameter list
// of N doubles.
template <size_t>
using Real = double;

template <bool StringResult, size_t... I>
void RealCall(void* entry, const double* reals, RValue* result, std::index_sequence<I...>) {
    using Function = Result<StringResult> (*)(Real<I>...);
    Store<StringResult>(result, reinterpret_cast<Function>(entry)(reals[I]...));
}

template <int N, bool StringResult>
void RealShape(void* entry, const double* reals, const char* const*, RValue* result) {
    RealCall<StringResult>(entry, reals, result, std::make_index_sequence<N>());
}

// The mixed table: all masks of 0 arguments, then of 1, ... of 4 (31 in all);
// entry k belongs to the count n with 2^n - 1 <= k < 2^(n+1) - 1.
constexpr int MixedCount(size_t k) {
    // For k = 9, k + 1 is 10, which reaches 2, 4 and 8 but not 16, so the count is 3.
    int n = 0;
    while (k + 1 >= (size_t(2) << n)) ++n;
    return n;
}
// The distance from the first entry of that count: for k = 9 it is 10 - 8 = 2, meaning that only
// the second of three arguments is a string.
constexpr unsigned MixedMask(size_t k) { return unsigned(k + 1 - (size_t(1) << MixedCount(k))); }

template <bool StringResult, size_t... K>
constexpr std::array<Shape, sizeof...(K)> MixedTable(std::index_sequence<K...>) {
    return {&MixedShape<MixedCount(K), MixedMask(K), StringResult>...};
}
template <bool StringResult, size_t... K>
constexpr std::array<Shape, sizeof...(K)> RealTable(std::index_sequence<K...>) {
    // Entry 0 takes five reals and entry 11 takes sixteen.
    return {&RealShape<int(K) + 5, StringResult>...};
}

// 31 is 1 + 2 + 4 + 8 + 16, the masks for zero to four arguments; the 12 below covers the counts 5
// to 16. Changing either limit means changing these sizes and ShapeFor together.
constexpr auto kMixedReal = MixedTable<false>(std::make_index_sequence<31>());
constexpr auto kMixedString = MixedTable<true>(std::make_index_sequence<31>());
constexpr auto kRealsReal = RealTable<false>(std::make_index_sequence<12>());
constexpr auto kRealsString = RealTable<true>(std::make_index_sequence<12>());

// Turns a record back into a table position. There is no range check, because DLL_Define admits
// only 0 to 16 arguments and no strings among more than four.
Shape ShapeFor(const DLLFunctionRecord& record) {
    const bool stringResult = record.resultKind == DLL_KIND_STRING;
    if (record.argc <= 4) {
        unsigned mask = 0;
        for (int i = 0; i < record.argc; ++i) {
            if (record.kinds[i] == DLL_KIND_STRING) mask |= 1u << i;
        }
        // The reverse of MixedCount and MixedMask: three arguments with only the second a string
        // give 8 - 1 + 2 = 9.
        const size_t k = (size_t(1) << record.argc) - 1 + mask;
        return stringResult ? kMixedString[k] : kMixedReal[k];
    }
    const size_t k = size_t(record.argc - 5);
    return stringResult ? kRealsString[k] : kRealsReal[k];
}

// ---- the runner functions a library may call -------------------------------

void PostMapEvent(int32_t map, int32_t event) {
    // Each of the four callbacks takes this lock first, since a library may call from a thread of
    // its own while the runner uses the same lists.
    const MutexLock lock(DLL_CallbackLock());
    Async_PostMapEvent(map, event);
}

// count, then count triples of key, real and text (null: the real is taken).
int32_t CreateMapFromPairs(int32_t count, ...) {
    const MutexLock lock(DLL_CallbackLock());
    std::vector<DsMapPair> pairs;
    va_list args;
    va_start(args, count);
    // Each round takes three arguments, so a count of 2 needs six after it. A count of 0 or less
    // reads none and makes the map from no pairs.
    for (int32_t i = 0; i < count; ++i) {
        DsMapPair pair{};
        // The three reads must stay in this order and with these types; va_arg cannot check what
        // the library really passed.
        pair.key = va_arg(args, const char*);
        pair.real = va_arg(args, double);
        pair.text = va_arg(args, const char*);
        pairs.push_back(pair);
    }
    va_end(args);
    return DsMap_CreateFromPairs(int(pairs.size()), pairs.data());
}

int32_t AddRealDirect(int32_t map, const char* key, double value) {
    const MutexLock lock(DLL_CallbackLock());
    return DsMap_AddRealDirect(map, key, value) ? 1 : 0;
}

int32_t AddStringDirect(int32_t map, const char* key, const char* value) {
    const MutexLock lock(DLL_CallbackLock());
    return DsMap_AddStringDirect(map, key, value) ? 1 : 0;
}

using RegisterCallbacks = void (*)(void*, void*, void*, void*);

// ---- library names ----------------------------------------------------------

bool HasSeparator(const char* name) { return std::strchr(name, '/') || std::strchr(name, '\\'); }

// Gives a full path ending in a slash, or an empty text when there is no such folder, which
// InFolder then never matches.
std::string Folder(const std::string& (*hook)()) {
    if (!hook || hook().empty()) return std::string();
    std::string folder = LoadSave_FullPath(hook().c_str());
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The slash at the folder's end makes the prefix test exact: "/home/game/" does not match
// "/home/game2/a.so".
bool InFolder(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0;
}

// The file at that full path (the letter case may differ below the folders), or "".
std::string Existing(const std::string& path) { return LoadSave_FindExisting(path); }

DLLFunctionRecord* Record(int index) {
    return index >= 0 && index < int(g_functions.size()) ? g_functions[size_t(index)].get() : nullptr;
}

}  // namespace

// The same mutex that guards the async list, so holding either name of it keeps the callbacks out.
Mutex& DLL_CallbackLock() { return Async_ListLock(); }

namespace {

bool MapLibraryName(const char* library, std::string* mapped, bool report) {
    // With report false the pointer is null and each message is skipped; DLL_Free uses that to try
    // a name quietly.
    tagIConsole* const console = report ? static_cast<tagIConsole*>(dbg_csol) : nullptr;
    mapped->clear();
    if (!library || !*library) {
        if (console) console->Output("ERROR :: DLL_Define :: no library name given\n");
        return false;
    }
    // A length equal to the buffer is refused too, because the ending null needs a byte. The found
    // path is measured again below, since adding a folder makes it longer.
    if (std::strlen(library) >= kDllLibraryNameBuffer) {
        if (console) console->Output("ERROR :: DLL_Define :: library name longer than %d bytes\n", int(kDllLibraryNameBuffer) - 1);
        return false;
    }
    std::string name = library;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    const LoadSaveFolderHooks& hooks = LoadSave_FolderHooks();
    std::string game = Folder(hooks.gameFolder);
    // Without a game folder the current directory takes its place.
    if (game.empty()) game = LoadSave_FullPath(".") + "/";
    const std::string save = Folder(hooks.saveArea);
    std::string found;
    if (name[0] == '/') {
        // The path is normalised before the folder test, so that ".." parts cannot make an outside
        // path look like an inside one. A file that is absent keeps its full path and is left for
        // the loader to report.
        const std::string full = File_NormalisePath(name);
        if (InFolder(full, game) || InFolder(full, save)) found = Existing(full).empty() ? full : Existing(full);
    } else {
        // A relative name lies in the save area when the file is there, else in
        // the game folder; a ".." that climbs out of the folder is refused.
        const std::string inSave = save.empty() ? std::string() : File_NormalisePath(save + name);
        const std::string inGame = File_NormalisePath(game + name);
        // Without a save area both texts are empty, InFolder says no and the game folder is tried.
        if (InFolder(inSave, save) && !Existing(inSave).empty()) {
            found = Existing(inSave);
        } else if (InFolder(inGame, game)) {
            found = Existing(inGame);
            // The name as given is tested for separators, backslashes included, so only a plain
            // file name reaches the loader's search. A name such as "sub/a.so" stays tied to the
            // game folder.
            if (found.empty() && !HasSeparator(library)) {
                // A bare name the folders do not hold: the loader's own search.
                *mapped = library;
                return true;
            }
            if (found.empty()) found = inGame;  // the loader reports it missing
        }
    }
    if (found.empty()) {
        if (console) console->Output("ERROR :: DLL_Define :: library %s is outside the game folder and the save area\n", library);
        return false;
    }
    if (found.size() >= kDllLibraryNameBuffer) {
        if (console) console->Output("ERROR :: DLL_Define :: library path longer than %d bytes\n", int(kDllLibraryNameBuffer) - 1);
        return false;
    }
    *mapped = found;
    return true;
}

}  // namespace

bool DLL_MapLibraryName(const char* library, std::string* mapped) { return MapLibraryName(library, mapped, true); }

// Checks everything it can before opening a library, and each failure returns -1 with no record
// added. The unnamed parameter, the calling convention, has no effect here.
int DLL_Define(const char* library, const char* name, int, int argc, const int* kinds, bool resultIsString) {
    if (!name) name = "";
    if (argc > kDllArgumentMax) {
        dbg_csol->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name, argc);
        return -1;
    }
    if (argc < 0) return -1;  // an extension function may declare none (-1)
    if (argc > 4) {
        // The loop does not stop at the first string, so one message is written for each of them
        // before the definition is refused.
        bool strings = false;
        for (int i = 0; i < argc; ++i) {
            if (kinds[i] == DLL_KIND_REAL) continue;
            dbg_csol->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
            strings = true;
        }
        if (strings) return -1;
    }
    // A decorated name ends in the size of its arguments, counted as 8 bytes for a real and 4 for
    // a string pointer. "Add" with one real and one string becomes "_Add@12".
    int bytes = 0;
    for (int i = 0; i < argc; ++i) bytes += kinds[i] == DLL_KIND_REAL ? 8 : 4;
    char decorated[kDllDecoratedNameBuffer];
    const int length = std::snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
    if (length < 0 || size_t(length) >= sizeof decorated) {
        dbg_csol->Output("ERROR :: DLL_Define :: function name too long for its decorated form (limit %d bytes)\n",
                         int(sizeof decorated) - 1);
        return -1;
    }
    std::string mapped;
    if (!DLL_MapLibraryName(library, &mapped)) return -1;

    void* module = nullptr;
    // The last record of that library decides. Freed records hold null, so a library opened again
    // after a free is found through its newer records.
    for (const auto& record : g_functions) {
        if (record->library == mapped) module = record->module;
    }
    if (!module) {
        std::string error;
        module = Platform_OpenLibrary(mapped.c_str(), &error);
        if (!module) {
            // The loader's own text stands where a system error code would.
            rel_csol->Output("LoadLibraryA failed with error code %s\n", error.c_str());
            return -1;
        }
    }
    auto record = std::make_unique<DLLFunctionRecord>();
    record->library = mapped;
    record->module = module;
    record->name = name;
    record->entry = Platform_FindSymbol(module, name);
    if (!record->entry) {
        // The plain name is tried first; the decorated one is only looked up when that fails.
        record->entry = Platform_FindSymbol(module, decorated);
        record->calleeCleans = true;
    }
    if (!record->entry) return -1;  // the library stays loaded
    record->argc = argc;
    for (int i = 0; i < argc; ++i) record->kinds[i] = kinds[i] == DLL_KIND_REAL ? DLL_KIND_REAL : DLL_KIND_STRING;
    record->resultKind = resultIsString ? DLL_KIND_STRING : DLL_KIND_REAL;
    // Copied now because record is empty after the move into the table.
    void* entry = record->entry;
    g_functions.push_back(std::move(record));
    // A function with this text in its name is called at once, with no call from the script, to
    // receive the four runner functions. The library takes them by position, so their order must
    // not change.
    if (std::strstr(name, "RegisterCallbacks")) {
        reinterpret_cast<RegisterCallbacks>(entry)(reinterpret_cast<void*>(&PostMapEvent),
                                                   reinterpret_cast<void*>(&CreateMapFromPairs),
                                                   reinterpret_cast<void*>(&AddRealDirect),
                                                   reinterpret_cast<void*>(&AddStringDirect));
    }
    return int(g_functions.size()) - 1;
}

void DLL_Call(int index, int argc, const RValue* args, RValue* result) {
    // Real 0 is the answer for each early return below: an unknown index, a wrong argument count
    // or a freed library.
    RValue_SetReal(result, 0);
    const DLLFunctionRecord* record = Record(index);
    if (!record || argc != record->argc || !record->module) return;
    double reals[kDllSlots] = {};
    const char* texts[kDllSlots] = {};
    for (int i = 0; i < argc; ++i) {
        const RValue& arg = args[i];
        std::memcpy(&reals[i], &arg, sizeof(double));  // any kind's payload as it lies
        // Both arrays are filled at the same position and the shape picks one by the declared
        // kind. A value that is neither string nor pointer leaves its text null, and a parameter
        // declared as a string then receives null.
        switch (RValue_Kind(&arg)) {
            case VALUE_STRING: texts[i] = RValue_GetStringText(&arg); break;
            case VALUE_PTR: texts[i] = static_cast<const char*>(arg.ptr); break;
            default: break;
        }
    }
    if (g_Launch.skipExternalCalls) return;
    ShapeFor(*record)(record->entry, reals, texts, result);
}

void DLL_Free(const char* library) {
    if (!library) return;
    std::string mapped;
    // A name that cannot be mapped still gets its chance below, where the records are also
    // compared with the name as given.
    const bool known = MapLibraryName(library, &mapped, false);
    void* freed = nullptr;
    for (const auto& record : g_functions) {
        if (!record->module || (record->library != library && !(known && record->library == mapped))) continue;
        // Functions of one library share a module. Remembering the one just closed lets three
        // records in a row close it once, not three times.
        if (record->module != freed) {
            Platform_CloseLibrary(record->module);
            freed = record->module;
        }
        // The record itself stays, so the index remains taken and calls through it give 0.
        record->module = nullptr;
    }
}

int DLL_FunctionCount() { return int(g_functions.size()); }

// New definitions start again at index 0, so an index kept from before may then name another
// function.
void DLL_Reset() { g_functions.clear(); }
