/*
 * Keeps sprites in an indexed record table and beside it a hash map from name to indices, so that
 * a sprite can be reached either way. Adding, replacing and deleting go through small helpers that
 * change both together: a slot is stored first, then the record gets the slot's index and name,
 * then the name enters the map. Removal runs the other way, since the map entry is found through
 * the name the slot still holds. Downloads keep only an index and look the sprite up again when
 * the data arrives.
 */
#include "runner/sprite/sprite_table.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/library/library_services.h"
#include "runner/object/instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/record_table.h"

namespace {

// MurmurHash3, x86 32-bit, seed 0, top bit cleared.
struct NameHash {
    size_t operator()(const std::string& s) const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
        const size_t n = s.size();
        uint32_t h = 0;
        const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
        auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            // The word is put together byte by byte, lowest first, so the hash depends neither on
            // the machine's byte order nor on the alignment of the text.
            uint32_t k = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
            h ^= rotl(k * c1, 15) * c2;
            h = rotl(h, 13) * 5 + 0xe6546b64;
        }
        uint32_t k = 0;
        // One to three bytes are left after the whole words. For a name of 7 bytes i is 4 and the
        // cases fall through p[6], p[5] and p[4]; a length divisible by 4 enters no case.
        switch (n & 3) {
            case 3: k ^= uint32_t(p[i + 2]) << 16; [[fallthrough]];
            case 2: k ^= uint32_t(p[i + 1]) << 8; [[fallthrough]];
            case 1: k ^= p[i]; h ^= rotl(k * c1, 15) * c2;
        }
        h ^= uint32_t(n);
        h ^= h >> 16;
        h *= 0x85ebca6b;
        h ^= h >> 13;
        h *= 0xc2b2ae35;
        h ^= h >> 16;
        return h & 0x7FFFFFFFu;
    }
};

RecordTable<CSprite> g_sprites;

// An instance's image_number is its sprite's frame count, which the instance
// layer asks through its hooks.
const bool g_hooksFilled = [] {
    // The initialiser runs for its side effects while the program's statics are set up; the bool
    // exists only to give it a place to run.
    Instance_Hooks().spriteFrameCount = Sprite_FrameCount;
    Skeleton_InstallInstanceHooks();
    return true;
}();
// Name -> indices in ascending order: two sprites may share a name, and the
// text is compared, so names that only share a hash are told apart.
std::unordered_map<std::string, std::vector<int32_t>, NameHash> g_nameMap;

// Allocated for one download and owned by it until Sprite_FreeLoadRequest. It holds an index
// instead of a pointer, so a sprite deleted in the meantime is found absent rather than used.
struct LoadRequest {
    int32_t index;
    SpriteLoadSettings settings;
};

// Keeps the list ascending and free of duplicates, so calling it again for the same slot changes
// nothing: 5 put into {2, 7} gives {2, 5, 7}, and a second 5 is ignored.
void MapInsert(int index) {
    const char* name = g_sprites.RawName(index);
    if (!name) return;
    std::vector<int32_t>& v = g_nameMap[name];
    auto at = v.begin();
    while (at != v.end() && *at < index) ++at;
    if (at == v.end() || *at != index) v.insert(at, index);
}

// Must run while the slot still has its name, hence before the slot is disposed of or taken back.
// A list that becomes empty is erased with its key.
void MapRemove(int index) {
    const char* name = g_sprites.RawName(index);
    if (!name) return;
    auto it = g_nameMap.find(name);
    if (it == g_nameMap.end()) return;
    std::erase(it->second, index);
    if (it->second.empty()) g_nameMap.erase(it);
}

// The record's own index and name follow its slot.
void Identify(int index) {
    if (CSprite* s = g_sprites.Data(index)) {
        s->m_index = index;
        s->m_name = g_sprites.RawName(index);
    }
}

int AppendSprite() {
    const int index = g_sprites.Append(Sprite_NewRecord(), "__newsprite");
    Identify(index);
    MapInsert(index);
    return index;
}

// Undoes AppendSprite. It works on the last slot whichever that is, so it may only follow an
// append with no other in between.
void TakeBack() {
    MapRemove(g_sprites.Count() - 1);
    g_sprites.TakeBack();
}

bool LoadLocal(CSprite* sprite, const std::string& path, const SpriteLoadSettings& s) {
    if (Asset_HasExtension(path.c_str(), ".zzs")) return sprite->LoadVectorFromFile(path.c_str(), s.xOrigin, s.yOrigin);
    return sprite->LoadFromFile(path.c_str(), s);
}

// The request is handed over together with the function that frees it; nothing here keeps a
// pointer to it.
void StartDownload(int index, const char* url, const SpriteLoadSettings& s) {
    LoadSave_HttpGet(url, Sprite_OnHttpLoaded, Sprite_FreeLoadRequest, new LoadRequest{index, s});
}

// An empty slot in range gets a new record with a name of its own.
CSprite* SlotForReplace(int index) {
    // The index must already be in range, which the callers check. A present sprite is returned as
    // it is, old contents included. An empty slot keeps a name it still has; otherwise slot 12
    // becomes "__newsprite12". The name is copied into a string first, so Store is not handed a
    // pointer into the slot it fills.
    if (CSprite* s = g_sprites.Data(index)) return s;
    const char* name = g_sprites.RawName(index);
    const std::string made = name ? name : "__newsprite" + std::to_string(index);
    g_sprites.Store(index, Sprite_NewRecord(), made.c_str());
    Identify(index);
    MapInsert(index);
    return g_sprites.Data(index);
}

// A load clears the record's index and name with the rest: the slot's are
// set again, and its name re-entered in the map.
bool Reidentified(int index, bool loaded) {
    // The load is an argument, so it has finished before this body runs. Both steps are done after
    // a failed load too, since that may have cleared the record as well.
    Identify(index);
    MapInsert(index);
    return loaded;
}

int AddLocal(const char* file, const SpriteLoadSettings& s, int index) {
    std::string path;
    // A file that isn't found skips the load. Either failure gives up the slot appended by
    // Sprite_Add, so the table is as long as it was before the call.
    if (!Asset_FindFile(file, &path) || !Reidentified(index, LoadLocal(g_sprites.Data(index), path, s))) {
        TakeBack();
        return -1;
    }
    return index;
}

}  // namespace

void Sprite_Reset() {
    g_sprites.FreeAll();
    g_nameMap.clear();
}

// The chunk starts with a count, followed by one offset word per sprite, each counted from base:
// entry 2 is read at chunk + 12. An offset of 0 leaves that slot empty, so the indices of later
// sprites don't shift. The first word of a sprite's data is the offset of its name.
bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    Sprite_Reset();
    const uint32_t count = DataFile_Word(chunk);
    g_sprites.Resize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        if (off == 0) continue;
        CSprite* s = Sprite_NewRecord();
        s->LoadFromChunk(base + off, base, chunk + size);
        g_sprites.Store(int(i), s, DataFile_String(base, DataFile_Word(base + off)));
        // Has to follow Store, because index and name are read back from the slot.
        Identify(int(i));
        MapInsert(int(i));
    }
    return true;
}

void Sprite_InitTextures() {
    for (int i = 0; i < g_sprites.Count(); ++i) {
        if (CSprite* s = g_sprites.Data(i)) {
            s->InitTexture();
            s->CreateTPEntries();
        }
    }
}

int Sprite_Count() { return g_sprites.Count(); }
bool Sprite_Exists(int index) { return g_sprites.Exists(index); }
const char* Sprite_Name(int index) { return g_sprites.Name(index); }
CSprite* Sprite_Data(int index) { return g_sprites.Data(index); }
int Sprite_FrameCount(int index) {
    const CSprite* s = g_sprites.Data(index);
    return s ? s->m_frameCount : 0;
}

// Of several sprites with the same name the lowest index is returned, as the lists are ascending.
int Sprite_Find(const char* name) {
    if (!name) return -1;
    const auto it = g_nameMap.find(name);
    return it == g_nameMap.end() || it->second.empty() ? -1 : it->second.front();
}

// The slot is made before the file is looked at. A URL returns its index at once with the sprite
// still empty; a local file that fails gives -1.
int Sprite_Add(const char* file, const SpriteLoadSettings& s) {
    if (!file || !*file) return -1;
    const int index = AppendSprite();
    if (Asset_IsUrl(file)) {
        StartDownload(index, file, s);
        return index;
    }
    return AddLocal(file, s, index);
}

// True means that a local file was loaded during the call. A URL gives false although its download
// has been started.
bool Sprite_Replace(int index, const char* file, const SpriteLoadSettings& s) {
    if (!g_sprites.InRange(index) || !file) return false;
    if (Asset_IsUrl(file)) {
        SlotForReplace(index);
        StartDownload(index, file, s);
        return false;
    }
    std::string path;
    // Looked up before SlotForReplace, so a missing file doesn't fill an empty slot.
    if (!Asset_FindFile(file, &path)) return false;
    return Reidentified(index, SlotForReplace(index)->LoadFromFile(path.c_str(), s));
}

// The file is found before anything is appended; only a failed load has a slot to take back.
int Sprite_AddAlpha(const char* file, const SpriteLoadSettings& settings) {
    std::string path;
    if (!file || !Asset_FindFile(file, &path)) return -1;
    const int index = AppendSprite();
    // The file's own alpha is kept, and the sprite counts as transparent.
    SpriteLoadSettings s = settings;
    s.flags[1] = true;
    s.flags[2] = false;
    s.keepAlpha = true;
    if (Reidentified(index, g_sprites.Data(index)->LoadFromFile(path.c_str(), s))) return index;
    TakeBack();
    return -1;
}

bool Sprite_ReplaceFromFile(int index, const char* file, const SpriteLoadSettings& s) {
    std::string path;
    if (!g_sprites.InRange(index) || !file || !Asset_FindFile(file, &path)) return false;
    return Reidentified(index, SlotForReplace(index)->LoadFromFile(path.c_str(), s));
}

bool Sprite_Delete(int index) {
    CSprite* s = g_sprites.Data(index);
    if (!s) return false;
    // The record is emptied first, then its name leaves the map, and only then is the slot
    // disposed of, because MapRemove reads the name from it.
    s->Clear();
    MapRemove(index);
    g_sprites.Dispose(index);
    return true;
}

int Sprite_Duplicate(int index) {
    const CSprite* source = g_sprites.Data(index);
    if (!source) return -1;
    const int copy = AppendSprite();
    CSprite* s = g_sprites.Data(copy);
    s->AssignFrom(*source);
    // A copy of a data-file sprite reads its frames back and becomes a run-time sprite.
    if (s->m_bitmaps.empty() && s->MakeBitmapsFromTextures()) s->m_pageEntries.clear();
    if (s->NeedsTextures()) {
        s->InitTexture();
        s->CreateTPEntries();
    }
    return copy;
}

bool Sprite_Assign(int target, int source) {
    const CSprite* from = g_sprites.Data(source);
    if (!from || !g_sprites.InRange(target)) return false;
    CSprite* to = SlotForReplace(target);
    // Assigning a sprite to itself skips the copy. Identify then makes sure that the target
    // carries its own slot's index and name; the map needs no change, as the slot's name stays.
    if (to != from) to->AssignFrom(*from);
    Identify(target);
    return true;
}

int Sprite_AddEmpty() { return AppendSprite(); }

void Sprite_FreeAll() {
    for (int i = 0; i < g_sprites.Count(); ++i) {
        if (CSprite* s = g_sprites.Data(i)) s->Clear();
    }
    Sprite_Reset();
}

void Sprite_FreeTable() { Sprite_FreeAll(); }

int Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* r, void* userData, int32_t* map) {
    const LoadRequest* req = static_cast<const LoadRequest*>(userData);
    // Looked up anew, since the sprite may have been deleted during the download. The lambda uses
    // s without a test and relies on the presence flag passed along with it.
    CSprite* s = g_sprites.Data(req->index);
    const SpriteLoadSettings& set = req->settings;
    const int index = req->index;
    return Asset_OnImageLoaded(r, index, s != nullptr, "Sprite_Add", map,
                               [&](ImageKind kind, const uint8_t* data, size_t size) {
                                   bool ok = false;
                                   switch (kind) {
                                       case ImageKind::JPEG: ok = s->LoadFromJPEG(data, size, set); break;
                                       case ImageKind::GIF: ok = s->LoadFromGIF(data, size, set); break;
                                       case ImageKind::PNG: ok = s->LoadFromPNG(data, size, set); break;
                                   }
                                   return Reidentified(index, ok);
                               });
}

void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* r) {
    delete static_cast<LoadRequest*>(r->m_userData);
    r->m_userData = nullptr;
}
