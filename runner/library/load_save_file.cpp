// LoadSaveFile: an in-memory file over a grow buffer; its position is the
// file position and its used size the length written back at close.
#include <cstdlib>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/library/buffer.h"
#include "runner/library/load_save.h"

// Loads the whole file into memory for 'r' and 'a', trying the read name before the save name.
// Returns null for a null name or mode, or when nothing was loaded and the mode does not allow
// writing. With "w" nothing is loaded, so the file starts empty.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool read = std::strchr(mode, 'r') || append;
    const bool write = std::strchr(mode, 'w') || append || std::strchr(mode, '+');
    unsigned char* bytes = nullptr;
    int32_t size = 0;
    if (read) {
        bytes = LoadSave_ReadFileByReadName(name, &size);
        if (!bytes) bytes = LoadSave_ReadFileBySaveName(name, &size);
    }
    if (!bytes && !write) return nullptr;
    LoadSaveFile* file = new LoadSaveFile;
    file->text = text;
    if (bytes) {
        file->contents = IBuffer::IBufferFromMemory(bytes, size, BUFFER_GROW, 1, true);
        if (text && size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) file->contents->m_position = 3;
        // Runs after the byte order mark test so that append wins: a marked file of 10 bytes gets
        // position 3, then 10.
        if (append) file->contents->m_position = size;
    } else {
        file->contents = IBuffer::IBufferEmpty();
    }
    // The name is kept only for writable modes; LoadSave_fclose needs both it and the flag to
    // save.
    if (write) {
        file->name = name;
        file->writeBack = true;
    }
    return file;
}

// The buffer and the handle are deleted even when the save fails, so the handle is dead after
// either result.
bool LoadSave_fclose(LoadSaveFile* file) {
    if (!file) return false;
    bool ok = true;
    if (file->writeBack && !file->name.empty()) {
        ok = file->contents->Save(file->name.c_str(), 0, file->contents->m_usedSize);
    }
    delete file->contents;
    delete file;
    return ok;
}

int32_t LoadSave_ftell(LoadSaveFile* file) { return file->contents->m_position; }

int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin) {
    return file->contents->Seek(origin, offset);
}

bool LoadSave_feof(LoadSaveFile* file) { return file->contents->m_position >= file->contents->m_size; }

bool LoadSave_eoln(LoadSaveFile* file) {
    if (LoadSave_feof(file)) return true;
    const uint8_t c = file->contents->m_pData[file->contents->m_position];
    return c == '\r' || c == '\n';
}

int32_t LoadSave_fgetc(LoadSaveFile* file) {
    IBuffer* b = file->contents;
    // Outside the buffer the result is 0xFF, the same value as a real 0xFF byte, so callers need
    // LoadSave_feof to tell them apart.
    const int32_t c = b->m_position >= 0 && b->m_position < b->m_size ? b->m_pData[b->m_position] : 0xFF;
    ++b->m_position;
    return c;
}

void LoadSave_ReadReal(LoadSaveFile* file, double* out) {
    IBuffer* b = file->contents;
    int32_t p = b->m_position < 0 ? 0 : b->m_position;
    while (p < b->m_size && std::strchr(" \t\n\v\f\r", b->m_pData[p]) && b->m_pData[p]) ++p;
    // strtod needs a terminated text: copy at most the bytes a number can use.
    const int32_t take = b->m_size - p < 512 ? b->m_size - p : 512;
    char text[513];
    // The loop above tests the byte itself as well because strchr also matches the terminator,
    // which would make a zero byte count as a blank.
    if (take > 0) std::memcpy(text, b->m_pData + p, size_t(take));
    text[take > 0 ? take : 0] = '\0';
    char* end = text;
    *out = std::strtod(text, &end);
    // Moves past the blanks and the characters strtod used. Without a number, end stays at text,
    // so only the blanks are skipped and the value is 0.
    b->m_position = p + int32_t(end - text);
}

int32_t LoadSave_fread(void* data, int32_t size, int32_t count, LoadSaveFile* file) {
    return file->contents->ReadBytes(data, size, count);
}

int32_t LoadSave_fwrite(const void* data, int32_t size, int32_t count, LoadSaveFile* file) {
    return file->contents->WriteBytes(data, size, count);
}

// Writes text with each bare '\n' turned into "\r\n": "a\nb" goes out as "a", "\r\n", "b". An
// existing "\r\n" stays inside the run and is copied unchanged.
void LoadSave_fputs(LoadSaveFile* file, const char* text) {
    if (!text) return;
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) {
            file->contents->WriteBytes(run, 1, int32_t(p - run));
            file->contents->WriteBytes("\r\n", 1, 2);
            run = p + 1;
        }
    }
    file->contents->WriteBytes(run, 1, int32_t(std::strlen(run)));
}
