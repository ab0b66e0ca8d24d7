/*
 * Sorts asset names into URLs and local files, turns a local name into a path that can be opened,
 * and reports how a download ended. The lookup goes through one replaceable function pointer, the
 * only state held here. When a download completes, Asset_OnImageLoaded builds the event map first,
 * then asks for the usable byte count, and logs a failure only if no decoder accepts the bytes.
 */
#include "runner/sprite/image_asset.h"

#include <cctype>
#include <cstring>

#include "runner/core/console.h"
#include "runner/library/async_requests.h"
#include "runner/library/load_save.h"

namespace {

AssetFileFinder g_finder = nullptr;

}  // namespace

bool Asset_IsUrl(const char* name) {
    return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

bool Asset_HasExtension(const char* name, const char* ext) {
    const size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i) {
        // The casts matter for bytes above 127: passed to tolower as negative values they would be
        // undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(name[n - e + i])) != std::tolower(static_cast<unsigned char>(ext[i]))) {
            return false;
        }
    }
    return true;
}

void Asset_SetFileFinder(AssetFileFinder finder) { g_finder = finder; }

// The sandbox's own answer: the save area's copy when the game wrote one, else the game's file.
bool Asset_FindFile(const char* name, std::string* path) {
    if (!name) return false;
    // An installed finder replaces the sandbox lookup entirely; its false is final.
    if (g_finder) return g_finder(name, path);
    *path = LoadSave_FindExisting(LoadSave_MapSaveName(name));
    if (path->empty()) *path = LoadSave_FindExisting(LoadSave_MapReadName(name));
    return !path->empty();
}

size_t Asset_ReceivedSize(const HTTP_REQ_CONTEXT* r) {
    // Zero or negative counts end here, before a cast to size_t could make them huge. 500 bytes
    // received into a buffer of 400 give 400.
    if (!r->m_buffer || r->m_received <= 0 || r->m_bufferSize <= 0) return 0;
    return size_t(r->m_received < r->m_bufferSize ? r->m_received : r->m_bufferSize);
}

void Asset_MakeLoadedMap(const HTTP_REQ_CONTEXT* r, int index, int32_t* map) {
    const AsyncMapValue values[] = {
        {"filename", r->m_url ? r->m_url : "", 0},
        {"id", nullptr, double(index)},
        {"http_status", nullptr, double(r->m_status)},
        {"status", nullptr, r->m_received > 0 ? 0.0 : -1.0},
    };
    *map = Async_CreateMap(values, 4);
}

void Asset_LogDecodeFailure(const char* adder, const HTTP_REQ_CONTEXT* r) {
    dbg_csol->Output("Failed to decode data in %s %s\n", adder, r->m_url ? r->m_url : "");
}
