// The legacy single file and the whole-file builtins. The legacy file is an
// in-memory file of the sandbox like the others: its writes reach the disk
// when it is closed (or at shut-down). It is a text-mode file as games made
// for Windows knew it: a line end is written as CR LF, and a CR LF pair reads
// back as one LF.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/buffer.h"
#include "runner/library/builtin_table.h"
#include "runner/library/file_builtins.h"
#include "runner/library/load_save.h"

namespace {

// Null while no file is open. File_CloseLegacy resets it together with the two flags below, and
// the three must stay in step.
LoadSaveFile* g_legacy = nullptr;
// Holds the direction of the open file; Legacy compares it with the direction an operation needs.
bool g_legacyWrites = false;
bool g_legacyEof = false;  // as a stream's indicator: set once a read hits the end

void Report(const char* message) { Error_ReportScript(message, false); }

void OpenLegacy(const std::string& path, const char* mode, bool writes) {
    // Closing first writes back the previous file and clears the end flag. With an empty path the
    // function then stops, leaving no file open and reporting nothing.
    File_CloseLegacy();
    if (path.empty()) return;
    g_legacy = LoadSave_fopen(path.c_str(), mode);
    g_legacyWrites = writes;
}

// A file open in the other direction is refused just like a missing one. Callers get null after
// the report.
LoadSaveFile* Legacy(bool writing) {
    if (!g_legacy || g_legacyWrites != writing) {
        Report(writing ? "File not opened for writing." : "File not opened for reading.");
        return nullptr;
    }
    return g_legacy;
}

// The next character as text mode reads it: a CR LF pair is one LF.
int NextChar(LoadSaveFile* f) {
    IBuffer* b = f->contents;
    // The flag is set by trying to read past the last byte, not by taking that byte.
    if (b->m_position >= b->m_size) {
        g_legacyEof = true;
        return -1;
    }
    const int c = b->m_pData[b->m_position++];
    // From "a\r\nb" the calls give 'a', LF, 'b' and then -1. A CR without an LF after it, or as
    // the last byte, comes back as itself; the position test keeps the look ahead inside the data.
    if (c == '\r' && b->m_position < b->m_size && b->m_pData[b->m_position] == '\n') {
        ++b->m_position;
        return '\n';
    }
    return c;
}

// Text as text mode writes it: every LF as CR LF.
void WriteText(LoadSaveFile* f, const char* text) {
    for (const char* run = text;;) {
        const char* lf = std::strchr(run, '\n');
        const size_t n = lf ? size_t(lf - run) : std::strlen(run);
        // Empty runs are skipped, so "\n" writes just the CR LF. "a\nb" is written in three
        // pieces: "a", CR LF, "b".
        if (n) LoadSave_fwrite(run, 1, int32_t(n), f);
        if (!lf) return;
        LoadSave_fwrite("\r\n", 1, 2, f);
        run = lf + 1;
    }
}

void F_FileOpenRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    // Closed before the search, so that text just written through the legacy file is on disk when
    // the name is looked up. It happens even without a name, whereas opening for writing or
    // appending keeps the old file in that case.
    File_CloseLegacy();
    if (!name) return;
    // The read area comes first here, the reverse of file_text_open_read.
    std::string path = LoadSave_FindExisting(LoadSave_MapReadName(name));
    if (path.empty()) path = LoadSave_FindExisting(LoadSave_MapSaveName(name));
    OpenLegacy(path, "rt", false);
}

void F_FileOpenWrite(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    if (!name) {
        Report("Error opening file for writing.");
        return;
    }
    OpenLegacy(LoadSave_MapSaveName(name), "w", true);
}

void F_FileOpenAppend(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    if (!name) {
        Report("Error opening file for appending.");
        return;
    }
    // Appends to the save area's file alone: unlike file_text_open_append, nothing is copied there
    // from the read area first.
    OpenLegacy(LoadSave_MapSaveName(name), "a", true);
}

void F_FileClose(RValue*, CInstance*, CInstance*, int, RValue*) { File_CloseLegacy(); }

void F_FileEof(RValue* result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(result, 0);
    if (!g_legacy || g_legacyWrites) {
        Report("File is not opened for reading.");
        return;
    }
    // With "ab\n" this still gives 0 after one file_read_string, which stops at the LF; the next
    // read meets the end and sets the flag. With "ab" the first read already does.
    RValue_SetReal(result, g_legacyEof ? 1 : 0);
}

void F_FileReadString(RValue* result, CInstance*, CInstance*, int, RValue*) {
    std::string text;
    if (LoadSaveFile* f = Legacy(false)) {
        // The length is tested before a character is taken, so after 1023 characters the rest of
        // the line stays for the next call. The line end is consumed, where file_text_read_string
        // leaves it in place.
        for (int c; text.size() < 1023 && (c = NextChar(f)) >= 0;) {
            if (c == '\n' || c == '\r') break;
            text += char(c);
        }
    }
    RValue_SetString(result, text.c_str());
}

void F_FileReadln(RValue* result, CInstance*, CInstance*, int, RValue*) {
    std::string text;
    if (LoadSaveFile* f = Legacy(false)) {
        // The LF is kept in the result and counts towards the 1023 characters. A CR on its own
        // does not end the line here.
        for (int c; text.size() < 1023 && (c = NextChar(f)) >= 0;) {
            text += char(c);
            if (c == '\n') break;
        }
    }
    RValue_SetString(result, text.c_str());
}

void F_FileReadReal(RValue* result, CInstance*, CInstance*, int, RValue*) {
    double value = 0;
    if (LoadSaveFile* f = Legacy(false)) {
        LoadSave_ReadReal(f, &value);
        // LoadSave_ReadReal does not go through NextChar, so the end flag has to be brought up to
        // date here.
        if (LoadSave_feof(f)) g_legacyEof = true;
    }
    RValue_SetReal(result, value);
}

void F_FileWriteString(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Legacy(true);
    const char* text = argc > 0 ? ZZGS(args, 0) : nullptr;
    if (f && text) WriteText(f, text);
}

void F_FileWriteReal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Legacy(true);
    if (!f) return;
    char text[400];
    // At least ten characters with four decimals, padded on the left: 3.14159 becomes "
    // 3.1416". snprintf returns the length the full text needs, so the count is held to what the
    // array can contain.
    const int n = std::snprintf(text, sizeof text, "%10.4f", argc > 0 ? ZZGR(args, 0) : 0.0);
    LoadSave_fwrite(text, 1, n < int(sizeof text) ? n : int(sizeof text) - 1, f);
}

void F_FileWriteln(RValue*, CInstance*, CInstance*, int, RValue*) {
    if (LoadSaveFile* f = Legacy(true)) WriteText(f, "\n");
}

// Whole files.

void F_FileExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    // Gives 1 when the name is found through either mapping, and 0 when it is missing.
    RValue_SetReal(result, name && (LoadSave_FileExistsByReadName(name) || LoadSave_FileExistsBySaveName(name)));
}

void F_FileDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    RValue_SetReal(result, name && LoadSave_DeleteFile(name));
}

void F_FileRename(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* from = Builtin_TextArg(args, argc, 0);
    const char* to = Builtin_TextArg(args, argc, 1);
    RValue_SetReal(result, from && to && LoadSave_RenameFile(from, to));
}

void F_FileCopy(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* from = Builtin_TextArg(args, argc, 0);
    const char* to = Builtin_TextArg(args, argc, 1);
    if (!from || !to) return;
    int32_t size = 0;
    // A file in the save area is copied in preference to one in the read area. The bytes belong to
    // this function and must be freed here.
    unsigned char* bytes = LoadSave_FileExistsBySaveName(from) ? LoadSave_ReadFileBySaveName(from, &size)
                                                                : LoadSave_ReadFileByReadName(from, &size);
    if (!bytes) {
        dbg_csol->Output("Unable to open source file %s\n", from);
        return;
    }
    const bool ok = LoadSave_WriteWholeFile(to, bytes, size);
    // Freed before the outcome is tested, so both ways out release the bytes.
    MemoryManager::Free(bytes);
    if (!ok) {
        dbg_csol->Output("Unable to open destination file %s\n", to);
        return;
    }
    // Success is 0 and failure -1, unlike file_delete and file_rename, which give 1 for success.
    RValue_SetReal(result, 0);
}

}  // namespace

// Does no harm when nothing is open, so OpenLegacy and File_CloseAllFiles call it without a test.
void File_CloseLegacy() {
    if (g_legacy) LoadSave_fclose(g_legacy);
    g_legacy = nullptr;
    g_legacyWrites = false;
    g_legacyEof = false;
}

void File_RegisterLegacyBuiltins() {
    static const BuiltinTableEntry kEntries[] = {
        {"file_open_read", F_FileOpenRead, 1, false},
        {"file_open_write", F_FileOpenWrite, 1, false},
        {"file_open_append", F_FileOpenAppend, 1, false},
        {"file_close", F_FileClose, 0, false},
        {"file_read_string", F_FileReadString, 0, false},
        {"file_read_real", F_FileReadReal, 0, false},
        {"file_readln", F_FileReadln, 0, false},
        {"file_eof", F_FileEof, 0, false},
        {"file_write_string", F_FileWriteString, 1, false},
        {"file_write_real", F_FileWriteReal, 1, false},
        {"file_writeln", F_FileWriteln, 0, false},
        {"file_exists", F_FileExists, 1, false},
        {"file_delete", F_FileDelete, 1, false},
        {"file_rename", F_FileRename, 2, false},
        {"file_copy", F_FileCopy, 2, false},
    };
    Builtin_AddTable(kEntries);
}
