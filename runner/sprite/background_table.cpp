/*
 * Keeps backgrounds in one file-wide table, where an index is the handle callers hold. Entries
 * come from a data file chunk at load, or at run time from local files, URLs and copies of other
 * entries. A local file is found first and then loaded into its slot before the call returns. A
 * URL only reserves the slot and starts a download; the picture arrives later in
 * Background_OnHttpLoaded, which finds the slot again by its index. Background_Load has to run
 * before Background_InitTextures, which works on the records then present.
 */
#include "runner/sprite/background_table.h"

#include <string>

#include "runner/core/data_file_words.h"
#include "runner/library/library_services.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/record_table.h"

namespace {

RecordTable<CBackground> g_backgrounds;

// Travels with a download as its user data. It holds an index and not a record pointer, because
// the entry can be deleted while the download runs.
struct LoadRequest {
    int32_t index;
    uint32_t flags;  // bit 0 remove back, bit 1 smooth, bit 2 preload
};

// Background_OnHttpLoaded unpacks the same bits, so both must change together. Remove back with
// preload gives 1 | 4 = 5. Keep-alpha is not packed, since the handler derives it as the opposite
// of remove back.
uint32_t Flags(bool removeBack, bool smooth, bool preload) {
    return (removeBack ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u);
}

// The request is allocated here and deleted in Background_FreeLoadRequest, which is handed over
// along with it.
void StartDownload(int index, const char* url, uint32_t flags) {
    LoadSave_HttpGet(url, Background_OnHttpLoaded, Background_FreeLoadRequest, new LoadRequest{index, flags});
}

// Appends an entry and loads the file into it; -1 (the entry taken back) on failure.
int AddFromPath(const std::string& path, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    const int index = g_backgrounds.Append(Background_NewRecord(), "__newbackground");
    if (g_backgrounds.Data(index)->LoadFromFile(path.c_str(), removeBack, smooth, preload, keepAlpha)) return index;
    // Takes back the entry appended above, which is still the last one, so a failed load uses up
    // no index.
    g_backgrounds.TakeBack();
    return -1;
}

// Gives the record to load into, making one if the slot is empty. An empty slot keeps its name if
// it has one; otherwise slot 7 becomes "__newbackground7". Callers check first that the index is
// in range.
CBackground* SlotForReplace(int index) {
    if (CBackground* b = g_backgrounds.Data(index)) return b;
    const char* name = g_backgrounds.RawName(index);
    const std::string made = name ? name : "__newbackground" + std::to_string(index);
    g_backgrounds.Store(index, Background_NewRecord(), made.c_str());
    return g_backgrounds.Data(index);
}

bool ReplaceFromPath(int index, const char* file, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    std::string path;
    // The file is looked up before SlotForReplace runs, so a bad index or an absent file leaves
    // the slot as it was.
    if (!g_backgrounds.InRange(index) || !file || !Asset_FindFile(file, &path)) return false;
    return SlotForReplace(index)->LoadFromFile(path.c_str(), removeBack, smooth, preload, keepAlpha);
}

}  // namespace

void Background_Reset() { g_backgrounds.FreeAll(); }

// The chunk is a count followed by that many 4-byte offsets, so entry 2 has its offset at chunk +
// 12. Offsets count from base, not from the chunk, and a record's first word is the offset of its
// name.
bool Background_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    g_backgrounds.Resize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        // The slot stays empty instead of being closed up, so later backgrounds keep their
        // indices.
        if (off == 0) continue;
        CBackground* b = Background_NewRecord();
        b->LoadFromChunk(base + off, base);
        g_backgrounds.Store(int(i), b, DataFile_String(base, DataFile_Word(base + off)));
    }
    return true;
}

void Background_InitTextures() {
    for (int i = 0; i < g_backgrounds.Count(); ++i) {
        if (CBackground* b = g_backgrounds.Data(i)) b->InitTexture();
    }
}

int Background_Count() { return g_backgrounds.Count(); }
bool Background_Exists(int index) { return g_backgrounds.Exists(index); }
const char* Background_Name(int index) { return g_backgrounds.Name(index); }
int Background_Find(const char* name) { return g_backgrounds.Find(name); }
CBackground* Background_Data(int index) { return g_backgrounds.Data(index); }

// Returns the new index or -1. For a URL the index comes back at once, before it is known whether
// the download will succeed.
int Background_Add(const char* file, bool removeBack, bool smooth, bool preload) {
    if (!file || !*file) return -1;
    if (Asset_IsUrl(file)) {
        const int index = g_backgrounds.Append(Background_NewRecord(), "__newbackground");
        StartDownload(index, file, Flags(removeBack, smooth, preload));
        return index;
    }
    std::string path;
    if (!Asset_FindFile(file, &path)) return -1;
    return AddFromPath(path, removeBack, smooth, preload, !removeBack);
}

// A URL gives false because nothing is loaded yet on return. A record already in the slot keeps
// its picture in the meantime.
bool Background_Replace(int index, const char* file, bool removeBack, bool smooth, bool preload) {
    if (!g_backgrounds.InRange(index) || !file) return false;
    if (Asset_IsUrl(file)) {
        SlotForReplace(index);
        StartDownload(index, file, Flags(removeBack, smooth, preload));
        return false;
    }
    return ReplaceFromPath(index, file, removeBack, smooth, preload, !removeBack);
}

int Background_AddAlpha(const char* file, bool preload) {
    std::string path;
    if (!file || !Asset_FindFile(file, &path)) return -1;
    // Remove back and keep alpha are both on here, a pair Background_Add never passes because it
    // makes one the opposite of the other.
    return AddFromPath(path, true, false, preload, true);
}

bool Background_ReplaceAlpha(int index, const char* file, bool preload) {
    return ReplaceFromPath(index, file, true, false, preload, true);
}

bool Background_Delete(int index) {
    if (!g_backgrounds.Exists(index)) return false;
    g_backgrounds.Dispose(index);
    return true;
}

// The copy gets the default name, not the source's. An index without a record gives -1 and appends
// nothing.
int Background_Duplicate(int index) {
    const CBackground* source = g_backgrounds.Data(index);
    if (!source) return -1;
    const int copy = g_backgrounds.Append(Background_NewRecord(), "__newbackground");
    CBackground* b = g_backgrounds.Data(copy);
    b->AssignFrom(*source);
    b->MakeBitmapFromTexture();
    return copy;
}

bool Background_Assign(int target, int source) {
    const CBackground* from = g_backgrounds.Data(source);
    // Both ends are checked before SlotForReplace, so a failed call creates no record in an empty
    // target.
    if (!from || !g_backgrounds.InRange(target)) return false;
    CBackground* to = SlotForReplace(target);
    if (to != from) to->AssignFrom(*from);
    return true;
}

int Background_AddEmpty() { return g_backgrounds.Append(Background_NewRecord(), "__newbackground"); }
void Background_FreeAll() { g_backgrounds.FreeAll(); }
void Background_FreeTable() { g_backgrounds.FreeAll(); }

int Background_OnHttpLoaded(HTTP_REQ_CONTEXT* r, void* userData, int32_t* map) {
    const LoadRequest* req = static_cast<const LoadRequest*>(userData);
    // Null when the entry was deleted during the download. The lambda below does not test b; the b
    // != nullptr argument carries that fact to Asset_OnImageLoaded.
    CBackground* b = g_backgrounds.Data(req->index);
    const bool removeBack = req->flags & 1u, smooth = req->flags & 2u, preload = req->flags & 4u;
    return Asset_OnImageLoaded(r, req->index, b != nullptr, "Background_Add", map,
                               [&](ImageKind kind, const uint8_t* data, size_t size) {
                                   switch (kind) {
                                       case ImageKind::JPEG: return b->LoadFromJPEG(data, size, removeBack, smooth, preload, !removeBack);
                                       case ImageKind::GIF: return b->LoadFromGIF(data, size, removeBack, smooth, preload, !removeBack);
                                       case ImageKind::PNG: return b->LoadFromPNG(data, size, removeBack, smooth, preload, !removeBack);
                                   }
                                   return false;
                               });
}

void Background_FreeLoadRequest(HTTP_REQ_CONTEXT* r) {
    delete static_cast<LoadRequest*>(r->m_userData);
    // Cleared so that a second call would delete a null pointer, which does nothing.
    r->m_userData = nullptr;
}
