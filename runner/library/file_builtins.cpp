/*
 * Gives scripts binary and text files through numeric handles, which are indexes into two separate
 * tables, so handle 1 can name a binary and a text file at the same time. An open call takes a
 * free entry, maps the name to a path and stores the LoadSaveFile; later calls look the entry up
 * by handle, report a bad one, and work on the file's in-memory contents. Closing hands the file
 * to LoadSave_fclose and resets the entry, which frees the handle. Openers set the result to -1
 * first, so every early return leaves a failed handle.
 */
#include "runner/library/file_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/buffer.h"
#include "runner/library/builtin_table.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

// Handles run from 1 to 31 in each table, as the search for a free entry starts at 1.
constexpr int kFiles = 32;

// An entry is in use while file is not null. The name is the path chosen at opening, kept so that
// a rewrite can open the same file again.
struct BinaryEntry {
    std::string name;
    int mode = 0;  // 0 read, 1 write, 2 both
    LoadSaveFile* file = nullptr;
};
// The state must match the operation: an entry open for writing cannot be read, nor the other way
// round.
struct TextEntry {
    std::string name;
    LoadSaveFile* file = nullptr;
    int state = 0;  // 0 closed, 1 reading, 2 writing
};
BinaryEntry g_binary[kFiles];
TextEntry g_text[kFiles];  // entry 0 unused: the legacy file lives in file_builtins_legacy.cpp

void Report(const char* message) { Error_ReportScript(message, false); }

// A missing argument gives -1, which the range checks of the callers turn down like any other bad
// handle.
int HandleArg(RValue* args, int argc) { return argc > 0 ? ZZGI32(args, 0) : -1; }

// Returns null after reporting the error itself, so callers just stop. The range is tested before
// the table is indexed.
BinaryEntry* Binary(RValue* args, int argc) {
    const int h = HandleArg(args, argc);
    if (h < 1 || h >= kFiles || !g_binary[h].file) {
        Report("File is not opened.");
        return nullptr;
    }
    return &g_binary[h];
}

// Succeeds when the entry is in exactly the wanted state. The caller supplies the message, since a
// file open the other way is reported just like one that is closed.
LoadSaveFile* Text(RValue* args, int argc, int state, const char* message) {
    const int h = HandleArg(args, argc);
    if (h < 1 || h >= kFiles || g_text[h].state != state || !g_text[h].file) {
        Report(message);
        return nullptr;
    }
    return g_text[h].file;
}

// Works on an unused entry too: there is nothing to close, and the reset changes nothing.
void CloseText(TextEntry& e) {
    if (e.file) LoadSave_fclose(e.file);
    e = TextEntry();
}

void CloseBinary(BinaryEntry& e) {
    if (e.file) LoadSave_fclose(e.file);
    e = BinaryEntry();
}

// Callers take an empty path from either lookup as meaning that no such file was found.
std::string SaveExisting(const char* name) { return LoadSave_FindExisting(LoadSave_MapSaveName(name)); }
std::string ReadExisting(const char* name) { return LoadSave_FindExisting(LoadSave_MapReadName(name)); }

// Bytes to the end of the line (CR or LF not consumed); 0xFF bytes are not stored.
std::string ReadLineContent(LoadSaveFile* f) {
    std::string line;
    IBuffer* b = f->contents;
    // With "ab\r\ncd" the first call gives "ab" and stops on the CR. A second call gives an empty
    // string, because the line end stays until ReadThroughLineEnd takes it.
    while (b->m_position < b->m_size) {
        const uint8_t c = b->m_pData[b->m_position];
        if (c == '\r' || c == '\n') break;
        // A skipped 0xFF byte still moves the position, so the loop goes on past it.
        if (c != 0xFF) line += char(c);
        ++b->m_position;
    }
    return line;
}

// Bytes up to and including an LF, or to the end.
std::string ReadThroughLineEnd(LoadSaveFile* f) {
    std::string line;
    IBuffer* b = f->contents;
    // The line end is part of the result: from the start of "ab\r\ncd" this gives "ab\r\n", and
    // from the CR it gives "\r\n".
    while (b->m_position < b->m_size) {
        const char c = char(b->m_pData[b->m_position++]);
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// Gives the lowest free handle, or -1 after reporting that the table is full. The entry is not
// reserved: it stays free until the caller stores a file in it.
int FreeSlot(bool binary) {
    for (int h = 1; h < kFiles; ++h) {
        if (binary ? !g_binary[h].file : g_text[h].state == 0 && !g_text[h].file) return h;
    }
    Report("Cannot open another file (maximum exceeded).");
    return -1;
}

// The text is passed as a C string, so the script receives it up to its first zero byte.
void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// Binary files.

void F_FileBinOpen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Builtin_TextArg(args, argc, 0);
    const int mode = argc > 1 ? ZZGI32(args, 1) : 0;
    const int h = FreeSlot(true);
    if (h < 0 || !name) return;
    // A file in the save area wins over one in the read area. When neither exists, the mapped save
    // name is used, so that a writing mode can make a new file there.
    std::string path = SaveExisting(name);
    if (path.empty()) path = ReadExisting(name).empty() ? LoadSave_MapSaveName(name) : ReadExisting(name);
    // Missing folders are made at write-back, without following links.
    // A name the save mapping refuses still opens in memory; its write-back is refused at close.
    if (path.empty() && mode != 0) path = name;
    LoadSaveFile* f = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (!f) {
        dbg_csol->Output("Error opening binary file %s\n", name);
        return;
    }
    // Modes other than 0 and 1 are stored as 2: a script that passes 7 gets a file opened with
    // "rw" that both reads and writes.
    g_binary[h] = {path, mode == 0 ? 0 : mode == 1 ? 1 : 2, f};
    RValue_SetReal(result, h);
}

void F_FileBinRewrite(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    const int h = HandleArg(args, argc);
    if (h < 1 || h >= kFiles || !g_binary[h].file) {
        Report("Trying to rewrite unopened file.");
        return;
    }
    const std::string path = g_binary[h].name;
    LoadSave_fclose(g_binary[h].file);
    // The mode becomes 1 whatever it was before, so reading bytes fails after a rewrite. If the
    // file cannot be opened again, the null pointer makes the entry count as free.
    g_binary[h] = {path, 1, LoadSave_fopen(path.c_str(), "wb+")};
}

void F_FileBinClose(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // Checks the handle itself rather than through Binary because the message differs.
    const int h = HandleArg(args, argc);
    if (h < 1 || h >= kFiles || !g_binary[h].file) {
        Report("Trying to close unopened file.");
        return;
    }
    CloseBinary(g_binary[h]);
}

void F_FileBinSeek(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (BinaryEntry* e = Binary(args, argc)) LoadSave_fseek(e->file, argc > 1 ? ZZGI32(args, 1) : 0, 0);
}

void F_FileBinSize(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    // The size is that of the in-memory contents, not of the file on disk.
    if (BinaryEntry* e = Binary(args, argc)) RValue_SetReal(result, e->file->contents->m_size);
}

void F_FileBinPosition(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (BinaryEntry* e = Binary(args, argc)) RValue_SetReal(result, LoadSave_ftell(e->file));
}

void F_FileBinReadByte(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    BinaryEntry* e = Binary(args, argc);
    if (!e) return;
    uint8_t byte = 0;
    // The mode is tested first, so a file open for writing alone is not touched. A failed read, as
    // at the end of the file, is reported and leaves the result at 0.
    if (e->mode == 1 || LoadSave_fread(&byte, 1, 1, e->file) != 1) {
        Report("Error reading byte.");
        return;
    }
    RValue_SetReal(result, byte);
}

void F_FileBinWriteByte(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    BinaryEntry* e = Binary(args, argc);
    // Writing to a file opened for reading is ignored without a report; a bad handle has been
    // reported by Binary.
    if (!e || e->mode == 0) return;
    // Just the low eight bits are written: 257 becomes 1 and -1 becomes 255.
    const uint8_t byte = uint8_t(argc > 1 ? ZZGI32(args, 1) : 0);
    LoadSave_fwrite(&byte, 1, 1, e->file);
}

// Text files.

void OpenText(RValue* result, const char* shown, const std::string& path, const char* mode, int state) {
    // Failure leaves the result alone, so callers must have set it to -1 before.
    const int h = FreeSlot(false);
    if (h < 0) return;
    // A name the save mapping refuses still opens in memory; its write-back is refused at close.
    LoadSaveFile* f = path.empty() && state == 1 ? nullptr : LoadSave_fopen(path.empty() ? shown : path.c_str(), mode);
    if (!f) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? shown : path.c_str());
        return;
    }
    g_text[h] = {path, f, state};
    RValue_SetReal(result, h);
}

void F_FileTextOpenFromString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* text = Builtin_TextArg(args, argc, 0);
    if (!text) {
        dbg_csol->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int h = FreeSlot(false);
    if (h < 0) return;
    // Built by hand, as there is no file on disk behind it. The table entry owns it until
    // CloseText passes it to LoadSave_fclose.
    LoadSaveFile* f = new LoadSaveFile;
    f->text = true;
    f->contents = IBuffer::IBufferEmpty();
    // The length leaves out the terminating zero, which would otherwise be read back as part of
    // the text.
    f->contents->WriteBytes(text, 1, int32_t(std::strlen(text)));
    // Reading has to start at the first byte, not where the writing ended.
    f->contents->m_position = 0;
    g_text[h] = {"FileFromString", f, 1};
    RValue_SetReal(result, h);
}

void F_FileTextOpenRead(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Builtin_TextArg(args, argc, 0);
    if (!name) return;
    // The save area is searched first, so a saved file hides one of the same name in the read
    // area.
    std::string path = SaveExisting(name);
    if (path.empty()) path = ReadExisting(name);
    if (path.empty()) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    OpenText(result, name, path, "rt", 1);
}

void F_FileTextOpenWrite(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    // Goes straight to the save mapping with no search for an existing file. A missing name leaves
    // -1.
    if (const char* name = Builtin_TextArg(args, argc, 0)) OpenText(result, name, LoadSave_MapSaveName(name), "w", 2);
}

void F_FileTextOpenAppend(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Builtin_TextArg(args, argc, 0);
    if (!name) return;
    const std::string path = LoadSave_MapSaveName(name);
    // The copy is made just when the name maps into the save area, no file is there yet, and the
    // read area has one. Copying again on a later append would replace the saved file and lose the
    // lines added before.
    if (!path.empty() && SaveExisting(name).empty() && !ReadExisting(name).empty()) {
        // The game's own file is copied into the save area first and appended there.
        int32_t size = 0;
        if (unsigned char* bytes = LoadSave_ReadFileByReadName(name, &size)) {
            LoadSave_WriteWholeFile(name, bytes, size);
            MemoryManager::Free(bytes);
        }
    }
    OpenText(result, name, path, "a+", 2);
}

void F_FileTextClose(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    const int h = HandleArg(args, argc);
    // A handle in range but not open passes this test, and CloseText then does nothing, without a
    // report.
    if (h < 1 || h >= kFiles) {
        Report("Trying to close text file that has not been opened.");
        return;
    }
    CloseText(g_text[h]);
}

void F_FileTextEof(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (LoadSaveFile* f = Text(args, argc, 1, "File is not opened for reading.")) RValue_SetReal(result, LoadSave_feof(f));
}

void F_FileTextEoln(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (LoadSaveFile* f = Text(args, argc, 1, "File is not opened for reading.")) RValue_SetReal(result, LoadSave_eoln(f));
}

void F_FileTextReadString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Text(args, argc, 1, "File is not opened for reading.");
    // A bad handle gives an empty string, the same result as an empty line.
    SetText(result, f ? ReadLineContent(f) : std::string());
}

void F_FileTextReadReal(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double value = 0;
    if (LoadSaveFile* f = Text(args, argc, 1, "File is not opened for reading.")) LoadSave_ReadReal(f, &value);
    RValue_SetReal(result, value);
}

void F_FileTextReadln(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Text(args, argc, 1, "File is not opened for reading.");
    SetText(result, f ? ReadThroughLineEnd(f) : std::string());
}

void F_FileTextWriteString(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Text(args, argc, 2, "File not opened for writing.");
    const char* text = argc > 1 ? ZZGS(args, 1) : nullptr;
    if (f && text) LoadSave_fputs(f, text);
}

void F_FileTextWriteReal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* f = Text(args, argc, 2, "File not opened for writing.");
    if (!f) return;
    char text[400];
    // Six significant digits and a trailing space, which keeps reals written one after another
    // apart: 0.5 is written as "0.5 " and 1234567 as "1.23457e+06 ".
    std::snprintf(text, sizeof text, "%g ", argc > 1 ? ZZGR(args, 1) : 0.0);
    LoadSave_fputs(f, text);
}

void F_FileTextWriteln(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LoadSaveFile* f = Text(args, argc, 2, "File not opened for writing.")) LoadSave_fputs(f, "\r\n");
}

}  // namespace

// Can be called repeatedly: each close resets its entry, so a second call finds nothing open.
void File_CloseAllFiles() {
    for (BinaryEntry& e : g_binary) CloseBinary(e);
    for (TextEntry& e : g_text) CloseText(e);
    File_CloseLegacy();
}

void File_RegisterFileBuiltins() {
    // Runs before registering, so handles from an earlier run no longer name a file.
    File_CloseAllFiles();
    static const BuiltinTableEntry kEntries[] = {
        {"file_bin_open", F_FileBinOpen, 2, false},
        {"file_bin_rewrite", F_FileBinRewrite, 1, false},
        {"file_bin_close", F_FileBinClose, 1, false},
        {"file_bin_position", F_FileBinPosition, 1, false},
        {"file_bin_size", F_FileBinSize, 1, false},
        {"file_bin_seek", F_FileBinSeek, 2, false},
        {"file_bin_read_byte", F_FileBinReadByte, 1, false},
        {"file_bin_write_byte", F_FileBinWriteByte, 2, false},
        {"file_text_open_from_string", F_FileTextOpenFromString, 1, false},
        {"file_text_open_read", F_FileTextOpenRead, 1, false},
        {"file_text_open_write", F_FileTextOpenWrite, 1, false},
        {"file_text_open_append", F_FileTextOpenAppend, 1, false},
        {"file_text_close", F_FileTextClose, 1, false},
        {"file_text_read_string", F_FileTextReadString, 1, false},
        {"file_text_read_real", F_FileTextReadReal, 1, false},
        {"file_text_readln", F_FileTextReadln, 1, false},
        {"file_text_eof", F_FileTextEof, 1, false},
        {"file_text_eoln", F_FileTextEoln, 1, false},
        {"file_text_write_string", F_FileTextWriteString, 2, false},
        {"file_text_write_real", F_FileTextWriteReal, 2, false},
        {"file_text_writeln", F_FileTextWriteln, 1, false},
    };
    Builtin_AddTable(kEntries);
    File_RegisterLegacyBuiltins();
}
