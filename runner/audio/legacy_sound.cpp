/*
 * Keeps the sounds of a data file, and those added at run time, in two parallel tables of sound
 * objects and names that share one index. Sound_Init fills them from the sound records, Wave_Init
 * then points the sounds at their sample bytes, and Sound_Prepare loads those marked for
 * preloading; the rest load when their hardware id is first asked for. The samples of data-file
 * sounds are not copied here, so that memory must outlive their use. Deleting leaves an empty
 * slot, so the other indices do not move.
 */
#include "runner/audio/legacy_sound.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/sound_hardware.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/memory_manager.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"
#include "runner/library/stream.h"

namespace {

int32_t g_count = 0;
std::vector<char*> g_names;     // memory-manager copies; null for an empty slot
std::vector<CSound*> g_sounds;  // owned; null for an empty slot

char* Copy(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, true));
    std::memcpy(copy, text, n);
    return copy;
}

// Clears the caller's pointer, so a repeated call does nothing.
void FreeText(char*& text) {
    if (text) MemoryManager::Free(text);
    text = nullptr;
}

void DeleteAll() {
    for (CSound*& s : g_sounds) {
        delete s;
        s = nullptr;
    }
    g_sounds.clear();
}

void FreeNames() {
    for (char*& n : g_names) FreeText(n);
    g_names.clear();
}

// The whole file read through the sandbox (the save area first), or null.
CStream* ReadThroughSandbox(const char* path) {
    CStream* stream = new CStream(0);
    if (stream->LoadFromFile(path, 0)) return stream;
    delete stream;
    return nullptr;
}

}  // namespace

// Also run by the constructor and destructor, so it has to cope with null texts and a null stream.
void CSound::Reset() {
    kind = -1;
    FreeText(fileType);
    FreeText(fileName);
    volume = 1.0;
    effects = 0;
    pan = 0.0;
    preload = true;
    delete stream;
    stream = nullptr;
    // The discard hook does nothing: the entry stays in the hardware table.
    hardwareId = -1;
}

void CSound::LoadFromChunk(const uint8_t* record, const uint8_t* base) {
    Reset();
    kind = DataFile_Int(record + 4);
    fileType = Copy(DataFile_String(base, DataFile_Word(record + 8)));
    fileName = Copy(DataFile_String(base, DataFile_Word(record + 12)));
    effects = DataFile_Int(record + 16);
    volume = DataFile_Float(record + 20);
    pan = DataFile_Float(record + 24);
    preload = DataFile_Word(record + 28) != 0;
    audoIndex = DataFile_Int(record + 32);
}

bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload) {
    Reset();
    if (!LoadSave_FileExistsBySaveName(path) && !LoadSave_FileExistsByReadName(path)) return false;
    fileType = Copy(File_GetExtension(path).c_str());
    fileName = Copy(File_GetName(path).c_str());
    stream = ReadThroughSandbox(path);
    // A failed read leaves the texts set but the kind at -1.
    if (!stream) return false;
    kind = newKind;
    preload = newPreload;
    if (preload) Prepare();
    return true;
}

// An .mp3 of kind 1 or 3 gets an entry without samples, one of kind 2 is reported and gets none,
// and one of kind 0 loads as samples. Other files of kind 3 also get an entry without samples; a
// kind below 0 gets nothing.
void CSound::Prepare() {
    const bool mp3 = fileType && std::strncmp(fileType, ".mp3", 4) == 0;
    if (kind != 0 && mp3) {
        // Music plays from its file through the music player: an entry
        // without sample data. Only music kinds may: any other kind would be
        // asked to load samples from nothing.
        if (kind != 1 && kind != 3) {
            dbg_csol->Output("Sound_Prepare: %s is an MP3 sound of kind %d: not loaded\n", fileName ? fileName : "",
                             kind);
            return;
        }
        hardwareId = SND_LoadFromMemory(nullptr, kind);
    } else if (kind >= 0 && kind != 3) {
        // Data-file bytes win over a stream; with neither, the hardware id is left as it was.
        if (!audioData && !stream) return;
        hardwareId = audioData ? SND_LoadFromMemory(audioData, kind) : SND_LoadFromFile(stream, kind);
    } else if (kind == 3) {
        hardwareId = SND_LoadFromMemory(nullptr, 3);
    }
    // The effects and pan hooks do nothing.
    if (hardwareId >= 0) SND_SetVolume(hardwareId, volume, 0);
}

// Loads on first use. If Prepare gives no id, it stays negative and the next call tries again.
int32_t CSound::GetSoundId() {
    if (hardwareId < 0) Prepare();
    return hardwareId;
}

int32_t CSound::Discard() {
    const int32_t old = hardwareId;
    hardwareId = -1;
    return old;
}

bool Sound_Init(uint8_t* chunk, uint32_t size, uint8_t* base) {
    dbg_csol->Output("Sound_Init()\n");
    // The loader's check has held every record and text of the chunk to the file.
    const uint32_t count = size >= 4 ? DataFile_Word(chunk) : 0;
    DeleteAll();
    FreeNames();
    g_count = static_cast<int32_t>(count);
    g_sounds.assign(count, nullptr);
    g_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // The chunk is a count and then 32-bit offsets from base: entry 2 lies at byte 12. A zero
        // offset leaves a null slot, so later sounds keep their index.
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CSound* s = new CSound;
        s->LoadFromChunk(record, base);
        g_sounds[i] = s;
        g_names[i] = Copy(DataFile_String(base, DataFile_Word(record)));
    }
    return true;
}

// Needs the table Sound_Init has built, and must run before Sound_Prepare, which reads the
// pointers set here.
bool Wave_Init(uint8_t* chunk, uint32_t size, uint8_t* base) {
    dbg_csol->Output("Wave_Init()\n");
    // The loader's check has held each entry, with its length, to the file.
    const uint32_t room = size >= 4 ? (size - 4) / 4 : 0;
    uint32_t entries = size >= 4 ? DataFile_Word(chunk) : 0;
    // The count is held to what the chunk has room for: 20 bytes fit 4 offsets, so a count of 9 is
    // cut to 4.
    if (entries > room) entries = room;
    for (int i = 0; i < g_count && size_t(i) < g_sounds.size(); ++i) {
        CSound* s = g_sounds[size_t(i)];
        if (!s) continue;
        s->audioData = nullptr;
        // The sign is tested before the cast, which would turn -1 into a huge number. A sound
        // without a valid entry keeps null.
        if (s->audoIndex < 0 || uint32_t(s->audoIndex) >= entries) continue;
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * uint32_t(s->audoIndex));
        if (offset != 0) s->audioData = base + offset;
    }
    return true;
}

bool Sound_Prepare() {
    for (int i = 0; i < g_count && size_t(i) < g_sounds.size(); ++i) {
        CSound* s = g_sounds[size_t(i)];
        if (s && s->preload) s->Prepare();
    }
    return true;
}

void Sound_Reset() {
    // The current system's sounds point into the data file about to be replaced.
    Audio_ResetSounds();
    DeleteAll();
    FreeNames();
    g_count = 0;
}

void Sound_Free() {
    DeleteAll();
    FreeNames();
}

CSound* Sound_Data(int index) {
    // Sound_Free empties the tables but leaves g_count, so both bounds are checked.
    if (index < 0 || index >= g_count || size_t(index) >= g_sounds.size()) return nullptr;
    return g_sounds[size_t(index)];
}

int Sound_Number() { return g_count; }
bool Sound_Exists(int index) { return Sound_Data(index) != nullptr; }

const char* Sound_GetName(int index) {
    if (!Sound_Exists(index) || size_t(index) >= g_names.size() || !g_names[size_t(index)]) return "<undefined>";
    return g_names[size_t(index)];
}

int Sound_GetKind(int index) {
    const CSound* s = Sound_Data(index);
    return s ? s->kind : -1;
}

bool Sound_GetPreload(int index) {
    const CSound* s = Sound_Data(index);
    return s && s->preload;
}

int Sound_Find(const char* name) {
    for (int i = 0; i < g_count; ++i) {
        if (Sound_Exists(i) && size_t(i) < g_names.size() && g_names[size_t(i)] &&
            std::strcmp(g_names[size_t(i)], name) == 0)
            return i;
    }
    return -1;
}

int Sound_Add(const char* path, int kind, bool preload) {
    // The slot is taken before the load is tried: in a table of 5 the new sound has index 5 and
    // the count becomes 6 even on failure. The path as given serves as the name, so Sound_Find
    // matches it.
    const int index = g_count++;
    g_sounds.resize(size_t(g_count), nullptr);
    g_names.resize(size_t(g_count), nullptr);
    g_names[size_t(index)] = Copy(path);
    CSound* s = new CSound;
    g_sounds[size_t(index)] = s;
    return s->LoadFromFile(path, kind, preload) ? index : -1;
}

bool Sound_Replace(int index, const char* path, int kind, bool preload) {
    if (index < 0 || index >= g_count) return false;
    if (size_t(index) >= g_sounds.size()) {
        g_sounds.resize(size_t(index) + 1, nullptr);
        g_names.resize(size_t(index) + 1, nullptr);
    }
    // An empty slot holds null, so a deleted sound can be replaced as well. When the load fails,
    // the new object stays in the slot and the index still exists.
    delete g_sounds[size_t(index)];
    CSound* s = new CSound;
    g_sounds[size_t(index)] = s;
    return s->LoadFromFile(path, kind, preload);
}

bool Sound_Delete(int index) {
    if (!Sound_Exists(index)) return false;
    delete g_sounds[size_t(index)];
    g_sounds[size_t(index)] = nullptr;
    if (size_t(index) < g_names.size()) FreeText(g_names[size_t(index)]);
    return true;
}

void Sound_Discard(int index) {
    if (CSound* s = Sound_Data(index)) s->Discard();
}

void Sound_Restore(int index) {
    // Loads only a sound that has no hardware id; one already loaded is left alone.
    if (CSound* s = Sound_Data(index)) s->GetSoundId();
}
