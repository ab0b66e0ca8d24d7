// What adding sprites and backgrounds from files and URLs shares: finding a
// local file, telling a URL, and decoding downloaded bytes by their
// signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;

// "http://" or "https://", exactly (an upper-case prefix names a local file).
bool Asset_IsUrl(const char* name);
// Whether the name ends in ext, without regard to letter case.
bool Asset_HasExtension(const char* name, const char* ext);

// Finds a file by its save-area name, then its read name, through the file
// sandbox; the path found is the one to open. Tests may install a finder of their own.
using AssetFileFinder = bool (*)(const char* name, std::string* path);
void Asset_SetFileFinder(AssetFileFinder finder);
bool Asset_FindFile(const char* name, std::string* path);

// The bytes a request received: never more than its buffer holds.
size_t Asset_ReceivedSize(const HTTP_REQ_CONTEXT* record);

enum class ImageKind { JPEG, GIF, PNG };
// Calls decode(kind) for each kind whose signature the bytes start with, in
// the order JPEG, GIF, PNG; true at the first that succeeds.
template <typename Decode>
bool Asset_DecodeBySignature(const uint8_t* data, size_t size, Decode decode) {
    if (!data) return false;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && decode(ImageKind::JPEG)) return true;
    if (size >= 4 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F' && data[3] == '8' && decode(ImageKind::GIF)) return true;
    return size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G' && decode(ImageKind::PNG);
}

// The map of an "Image Loaded" event: "filename", "id", "http_status" and
// "status" (-1 when nothing arrived, else 0); its index goes to *map.
void Asset_MakeLoadedMap(const HTTP_REQ_CONTEXT* record, int index, int32_t* map);
void Asset_LogDecodeFailure(const char* adder, const HTTP_REQ_CONTEXT* record);
constexpr int kImageLoadedEvent = 60;

// The completion of an image download for asset `index`: the event's map,
// then, for a 200 that brought bytes into a present asset, decode(kind,
// data, size) by the bytes' signature. Returns the event number.
template <typename Decode>
int Asset_OnImageLoaded(const HTTP_REQ_CONTEXT* record, int index, bool present, const char* adder, int32_t* map,
                        Decode decode);

#include "runner/library/async_requests.h"

template <typename Decode>
int Asset_OnImageLoaded(const HTTP_REQ_CONTEXT* r, int index, bool present, const char* adder, int32_t* map, Decode decode) {
    Asset_MakeLoadedMap(r, index, map);
    const size_t size = Asset_ReceivedSize(r);
    if (r->m_status != 200 || size == 0 || !present) return kImageLoadedEvent;
    const uint8_t* data = r->m_buffer;
    if (!Asset_DecodeBySignature(data, size, [&](ImageKind kind) { return decode(kind, data, size); })) {
        Asset_LogDecodeFailure(adder, r);
    }
    return kImageLoadedEvent;
}
