/*
 * Unpacks zip archives through libzip, which is bound at run time into a table of function
 * pointers. Command_Unzip opens the archive and walks its entries by index, and ExtractEntry
 * decides for each whether it is skipped, refused or written. An entry is read completely into
 * memory before its file is written, so a failed read leaves no partial file. The byte budget
 * shrinks with each written entry, and running over it ends the walk, while other failures cost
 * just the one entry.
 */
#include "runner/library/unzip.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"
#include "platform/os/shared_library.h"

namespace {

// libzip is loaded at the first unzip, never at start-up: linked, it brings
// the crypto library, the largest of a run's start. It stays loaded.
struct ZipApi {
    // decltype takes each signature from zip.h without evaluating the function, so the types match
    // the header and no link dependency arises.
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_get_name) get_name = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_open) open = nullptr;
    decltype(&zip_stat_index) stat_index = nullptr;
    decltype(&zip_stat_init) stat_init = nullptr;
};
// Filled by LoadZip; the pointers may be called only after it has returned true.
ZipApi g_zip;

// The static's initialiser runs once, so a failure is remembered too: a missing library or symbol
// is not looked for again in this run.
bool LoadZip() {
    static const bool loaded = [] {
        std::string error;
        void* library = Platform_OpenLibrary("libzip.so.4", &error);
        if (!library) return false;
// Pastes the field name into the symbol name: QB_ZIP_LOAD(fread) fills g_zip.fread from
// "zip_fread". One missing symbol fails the whole load.
#define QB_ZIP_LOAD(name)                                                                         \
        g_zip.name = reinterpret_cast<decltype(g_zip.name)>(Platform_FindSymbol(library, "zip_" #name)); \
        if (!g_zip.name) return false;
        QB_ZIP_LOAD(discard)
        QB_ZIP_LOAD(fclose)
        QB_ZIP_LOAD(fopen_index)
        QB_ZIP_LOAD(fread)
        QB_ZIP_LOAD(get_name)
        QB_ZIP_LOAD(get_num_entries)
        QB_ZIP_LOAD(open)
        QB_ZIP_LOAD(stat_index)
        QB_ZIP_LOAD(stat_init)
#undef QB_ZIP_LOAD
        return true;
    }();
    return loaded;
}

// An entry name that stays below the folder it is extracted into.
bool SafeEntryName(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    // The length test comes first so that name[1] is a real character; "C:x" is refused as well as
    // "C:/x".
    if (std::strlen(name) >= 2 && name[1] == ':') return false;  // a drive
    const std::string text = name;
    size_t start = 0;
    // Compares whole segments between either kind of slash: "a/../b" is refused at its second
    // segment, "a..b" passes. With "a/" the last segment is empty, start becomes 3, past the size
    // of 2, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool InsideSaveArea(const std::string& path) {
    std::string save = LoadSave_SaveArea();
    if (save.empty() || path.empty() || path[0] != '/') return false;
    save = File_NormalisePath(save);
    // Without the closing slash, a save area "/save" would also match "/saved/x".
    if (save.back() != '/') save += '/';
    const std::string resolved = File_NormalisePath(path);
    // The size must be strictly greater, so the save folder itself is not a valid target.
    return resolved.size() > save.size() && resolved.compare(0, save.size(), save) == 0;
}

UnzipSettings g_settings;

// Reads entry i whole in pieces; false when it fails, ends short of its
// record or passes the bytes allowed.
bool ReadEntry(zip_t* zip, zip_uint64_t i, zip_uint64_t declared, int64_t allowed, std::vector<unsigned char>* out,
               bool* overBudget) {
    // From here on failures leave the loop with break, not return, so that the entry is closed
    // below.
    zip_file_t* file = g_zip.fopen_index(zip, i, 0);
    if (!file) return false;
    out->clear();
    unsigned char piece[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = g_zip.fread(file, piece, sizeof piece);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before the piece is added, so out never holds more than allowed. With 100000
        // allowed and full pieces, the first makes 65536 and the second would make 131072, so it
        // is dropped and the budget flag set.
        if (int64_t(out->size()) + n > allowed) {
            *overBudget = true;
            ok = false;
            break;
        }
        out->insert(out->end(), piece, piece + n);
    }
    g_zip.fclose(file);
    // A declared size of 0 stands for no recorded size, and this test then passes.
    if (ok && out->size() < declared) {
        dbg_csol->Output("read underflow detected\n");
        ok = false;
    }
    return ok;
}

enum class Extracted { kNothing, kWritten, kOverBudget };

// allowed: the bytes this call may still write.
Extracted ExtractEntry(zip_t* zip, zip_uint64_t i, const char* name, const std::string& target, int64_t allowed,
                       int64_t* written) {
    zip_stat_t st;
    g_zip.stat_init(&st);
    if (g_zip.stat_index(zip, i, 0, &st) != 0) return Extracted::kNothing;
    const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
    // Comes before the name checks, so folder entries are passed over without a message.
    if (sized && st.size == 0) return Extracted::kNothing;
    // The name and the final path are both tested: the first looks at the entry's text alone, the
    // second at where it lands once joined to the folder.
    if (!SafeEntryName(name) || !InsideSaveArea(target)) {
        dbg_csol->Output("UNZIP: Refusing entry outside the destination folder: %s\n", name ? name : "");
        return Extracted::kNothing;
    }
    // Refuses by the recorded size before anything is decompressed; ReadEntry enforces the same
    // limit for a missing or too small record.
    if (sized && st.size > zip_uint64_t(allowed)) {
        dbg_csol->Output("UNZIP: Refusing entry larger than the %lld bytes left to write: %s\n",
                         static_cast<long long>(allowed), name);
        return Extracted::kOverBudget;
    }
    std::vector<unsigned char> bytes;
    bool overBudget = false;
    if (!ReadEntry(zip, i, sized ? st.size : 0, allowed, &bytes, &overBudget)) {
        if (overBudget) {
            dbg_csol->Output("UNZIP: Refusing entry larger than the %lld bytes left to write: %s\n",
                             static_cast<long long>(allowed), name);
            return Extracted::kOverBudget;
        }
        dbg_csol->Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return Extracted::kNothing;
    }
    // Reached by an entry without a recorded size that turns out to be empty.
    if (bytes.empty()) return Extracted::kNothing;
    if (!LoadSave_WriteWholeFile(target.c_str(), bytes.data(), int32_t(bytes.size()))) {
        dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
        return Extracted::kNothing;
    }
    *written += int64_t(bytes.size());
    return Extracted::kWritten;
}

void F_ZipUnzip(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so that the early return below yields 0.
    RValue_SetReal(result, 0);
    const char* archive = argc > 0 ? ZZGS(args, 0) : nullptr;
    const char* folder = argc > 1 ? ZZGS(args, 1) : nullptr;
    if (!archive || !folder) return;
    // As file_bin_open chooses: the save area's copy, else the game's file.
    std::string path = LoadSave_FindExisting(LoadSave_MapSaveName(archive));
    if (path.empty()) path = LoadSave_FindExisting(LoadSave_MapReadName(archive));
    // Found in neither place: the save path is kept so that the failure message has a path to
    // name.
    if (path.empty()) path = LoadSave_MapSaveName(archive);
    const std::string destination = LoadSave_MapSaveName(folder);
    RValue_SetReal(result, Command_Unzip(path.c_str(), destination.c_str(), 0, 0, nullptr));
}

}  // namespace

// The reference is to the live settings: totalBytes is read once as an extraction starts, entries
// again before each entry.
UnzipSettings& Unzip_Settings() { return g_settings; }

int32_t Command_Unzip(const char* archive, const char* folder, int32_t slots, int32_t width, char* names) {
    int error = 0;
    // LoadZip runs only for a non-empty path, so an empty call does not load the library.
    zip_t* zip = archive && *archive && LoadZip() ? g_zip.open(archive, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        dbg_csol->Output("Unable to open %s for decompression\n", archive ? archive : "");
        return 0;
    }
    const zip_int64_t count = g_zip.get_num_entries(zip, 0);
    const std::string base = folder ? folder : "";
    // A negative setting counts as 0, which keeps the unsigned comparison in ExtractEntry valid.
    const int64_t totalCap = std::max<int64_t>(g_settings.totalBytes, 0);
    int64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (i >= g_settings.entries) {
            dbg_csol->Output("UNZIP: Stopping after %d entries of %lld\n", g_settings.entries, static_cast<long long>(count));
            break;
        }
        const char* name = g_zip.get_name(zip, zip_uint64_t(i), ZIP_FL_UNCHANGED);
        const std::string target = base + "/" + (name ? name : "");
        // Done before extraction, so refused entries fill their slot too. With width 260, entry 2
        // starts at byte 520 and keeps at most 259 characters and the terminator.
        if (i < slots && names && width > 0) {
            std::snprintf(names + size_t(i) * size_t(width), size_t(width), "%s", target.c_str());
        }
        // A refused destination folder (an empty mapping) makes every target unsafe.
        const Extracted e =
            ExtractEntry(zip, zip_uint64_t(i), name, base.empty() ? std::string() : target, totalCap - written, &written);
        // Only the budget ends the walk; after a refused or unreadable entry the next one is
        // tried.
        if (e == Extracted::kOverBudget) break;
    }
    // Closes the archive and frees it without writing anything back.
    g_zip.discard(zip);
    // The archive's entry count, whatever was extracted of it.
    return count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : int32_t(count);
}

// Makes zip_unzip known to the builtin table; the static array outlives this call.
void Zip_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {{"zip_unzip", F_ZipUnzip, 2, false}};
    Builtin_AddTable(kEntries);
}
