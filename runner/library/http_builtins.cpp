// The HTTP builtins, the header block of http_request and the maps the
// finished requests hand to scripts.
#include <cctype>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/http_requests.h"
#include "runner/library/library_services.h"
#include "runner/library/load_save.h"

namespace {

// A line break inside a header name or value would start a header line of its own.
bool HasBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// A method is one token: anything else would change the request line.
bool IsToken(const char* text) {
    if (!*text) return false;
    for (const char* c = text; *c; ++c) {
        // *c is not zero here, which matters because strchr would also match the string's closing
        // zero. The cast keeps bytes above 127 from reaching isalnum as negative numbers.
        if (!std::isalnum(static_cast<unsigned char>(*c)) && !std::strchr("!#$%&'*+-.^_`|~", *c)) return false;
    }
    return true;
}

bool IsHttpUrl(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

double IdOf(const HTTP_REQ_CONTEXT* r) { return r ? double(r->m_id) : -1.0; }

// The status scripts see: 0 when the response arrived whole (an empty body
// included) or when at least one byte came before a failure; -1 otherwise.
double ScriptStatus(const HTTP_REQ_CONTEXT* r) {
    // A record of another class gives null here and is judged by its received bytes alone.
    const auto* h = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(r);
    return (h && h->m_completed) || r->m_received > 0 ? 0 : -1;
}

const char* UrlOf(const HTTP_REQ_CONTEXT* r) { return r->m_url ? r->m_url : ""; }

// The record's buffer becomes the text of a string as it is: a body of many
// megabytes reaches scripts without a copy on the main thread.
RefCountedString* AdoptBufferAsText(HTTP_REQ_CONTEXT* r) {
    const auto* h = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(r);
    auto* text = new RefCountedString(nullptr);
    // Ownership moves from the record to the string; the record's pointer is cleared below so that
    // the memory has a single owner. The caller must make sure that m_buffer is not null, since
    // strlen may read it.
    text->m_thing = reinterpret_cast<char*>(r->m_buffer);
    text->m_size = h ? h->m_textLength : int32_t(std::strlen(text->m_thing));
    r->m_buffer = nullptr;
    r->m_bufferSize = 0;
    return text;
}

void F_HttpGet(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* url = Builtin_TextArg(args, argc, 0);
    // Set before the checks, so that each early return leaves -1 with the script.
    RValue_SetReal(result, -1);
    if (!IsHttpUrl(url)) return;
    RValue_SetReal(result, IdOf(LoadSave_HttpGet(url, HTTP_ProcessStringResult, nullptr, nullptr)));
}

void F_HttpPostString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* url = Builtin_TextArg(args, argc, 0);
    RValue_SetReal(result, -1);
    if (!IsHttpUrl(url)) return;
    const char* body = Builtin_TextArg(args, argc, 1);
    RValue_SetReal(result, IdOf(LoadSave_HttpPost(url, body ? body : "", HTTP_ProcessStringResult, nullptr, nullptr)));
}

void F_HttpGetFile(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* url = Builtin_TextArg(args, argc, 0);
    RValue_SetReal(result, -1);
    const char* local = Builtin_TextArg(args, argc, 1);
    if (!IsHttpUrl(url) || !local) return;
    // A name the sandbox refuses is requested all the same: the game waiting
    // for the event gets it, with "status" -1, and nothing is written.
    const std::string mapped = LoadSave_MapSaveName(local);
    // The copy travels with the request as its user data and is freed by HTTP_ProcessFileResult; a
    // null name marks a refused one.
    char* name = mapped.empty() ? nullptr : String_Duplicate(mapped.c_str());
    HTTP_REQ_CONTEXT* r = LoadSave_HttpGet(url, HTTP_ProcessFileResult, nullptr, name);
    // Without a request no callback will run, so the name is freed here.
    if (!r) QB_FREE(name);
    RValue_SetReal(result, IdOf(r));
}

void F_HttpRequest(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* url = Builtin_TextArg(args, argc, 0);
    RValue_SetReal(result, -1);
    if (!IsHttpUrl(url)) return;
    const char* method = Builtin_TextArg(args, argc, 1);
    if (!method || !IsToken(method)) return;
    int32_t contentLength = -1;
    const std::string block = argc > 2 ? HTTP_BuildHeaderBlock(ZZGI32(args, 2), &contentLength) : std::string();
    // A string body is tried first; only when the argument has no text is it read as a buffer
    // index.
    if (const char* text = Builtin_TextArg(args, argc, 3)) {
        RValue_SetReal(result, IdOf(LoadSave_HttpRequest(url, method, block, reinterpret_cast<const uint8_t*>(text),
                                                         HTTP_ProcessStringResult, nullptr, nullptr, -1)));
        return;
    }
    const int32_t index = argc > 3 ? ZZGI32(args, 3) : -1;
    IBuffer* buffer = Buffer_Get(index);
    // No request into (or from) a buffer that does not exist.
    if (!buffer) return;
    // The position picks the direction: a buffer that has been moved off 0 is sent as the body,
    // one at 0 receives the response.
    if (buffer->m_position != 0) {
        // Upload: as many bytes as "Content-Length" says, else up to the
        // first zero, and never more than the buffer holds.
        const int32_t size = buffer->m_pData ? buffer->m_size : 0;
        int32_t n = size;
        if (contentLength >= 0) {
            // With 100 bytes held, a Content-Length of 250 sends 100 and one of 40 sends 40;
            // without the header a zero at offset 12 sends 12, and no zero sends all 100.
            n = contentLength < size ? contentLength : size;
        } else if (const void* zero = std::memchr(buffer->m_pData, 0, size_t(size))) {
            n = int32_t(static_cast<const uint8_t*>(zero) - buffer->m_pData);
        }
        // An empty body is passed as "" because a null pointer is what the download call below
        // passes for no body.
        RValue_SetReal(result, IdOf(LoadSave_HttpRequest(url, method, block, n ? buffer->m_pData : reinterpret_cast<const uint8_t*>(""),
                                                         HTTP_ProcessStringResult, nullptr, nullptr, n)));
        return;
    }
    // The script may delete the buffer before the response arrives, so the request carries a
    // reference that HTTP_ProcessBufferResult resolves again, not a pointer. That callback deletes
    // it; when no request starts it is deleted here.
    auto* target = new BufferRef(Buffer_Ref(index));
    HTTP_REQ_CONTEXT* r =
        LoadSave_HttpRequest(url, method, block, nullptr, HTTP_ProcessBufferResult, nullptr, target, -1);
    if (!r) delete target;
    RValue_SetReal(result, IdOf(r));
}

}  // namespace

bool HTTP_SplitHeaderLine(const std::string& line, std::string* name, std::string* value) {
    // Splits at the first colon followed by a space: "Location: a: b" gives the value "a: b",
    // while "X:1" is refused and leaves both outputs untouched.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return false;
    *name = line.substr(0, colon);
    *value = line.substr(colon + 2);
    return true;
}

std::string HTTP_BuildHeaderBlock(int32_t map, int32_t* contentLength) {
    *contentLength = -1;
    std::string block;
    const CDS_Map* m = DsMap_Get(map);
    if (!m) return block;
    for (const MapElement* e = m->FindFirst(); e; e = m->Next(e)) {
        // Entries that are not text on both sides are left out, so a Content-Length given as a
        // number is neither sent nor counted.
        if (RValue_Kind(&e->key) != VALUE_STRING || RValue_Kind(&e->value) != VALUE_STRING) continue;
        const char* name = RValue_GetStringText(&e->key);
        const char* value = RValue_GetStringText(&e->value);
        if (!name || !value || HasBreak(name) || HasBreak(value)) continue;
        block.append(name).append(": ").append(value).append("\r\n");
        // The name must match in case to set the length; a negative value is later treated as no
        // length given.
        if (std::strcmp(name, "Content-Length") == 0) *contentLength = std::atoi(value);
    }
    return block;
}

int HTTP_ProcessStringResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* map) {
    // Handing the buffer over needs the setText service; without it the body goes into the map as
    // ordinary C text, which ends at the first zero byte.
    const bool share = r->m_buffer && Async_Services().setText;
    const char* text = r->m_buffer && !share ? reinterpret_cast<const char*>(r->m_buffer) : "";
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"url", UrlOf(r), 0},
        {"result", text, 0},
        {"http_status", nullptr, double(r->m_status)},
        {"response_headers", nullptr, double(r->m_resultMap)},
        {"status", nullptr, ScriptStatus(r)},
    };
    *map = Async_CreateMap(values, 6);
    if (share) {
        RefCountedString* body = AdoptBufferAsText(r);
        Async_Services().setText(*map, "result", body);
        // This drops the reference held since new, so setText has to take its own for the map.
        body->Release();
    }
    QB_FREE(userData);
    r->m_userData = nullptr;
    return kHttpEvent;
}

int HTTP_ProcessBufferResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* map) {
    BufferRef* ref = static_cast<BufferRef*>(userData);
    double position = -1;
    // A buffer deleted since the call (its index perhaps reused) is not written.
    if (IBuffer* b = ref ? Buffer_Resolve(*ref) : nullptr) {
        // Writing starts at the buffer's current position; a negative end is taken as failure and
        // leaves the position as it was. With nothing received the position is reported unchanged,
        // and -1 means the buffer is gone.
        const int32_t end = r->m_received > 0 ? IBuffer::CopyMemoryToBuffer(b, r->m_buffer, r->m_received, 0,
                                                                             r->m_received, b->m_position, true,
                                                                             false, false)
                                              : b->m_position;
        if (end >= 0) b->m_position = end;
        position = b->m_position;
    }
    delete ref;
    r->m_userData = nullptr;
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"url", UrlOf(r), 0},
        {"result", nullptr, position},
        {"http_status", nullptr, double(r->m_status)},
        {"response_headers", nullptr, double(r->m_resultMap)},
        {"status", nullptr, ScriptStatus(r)},
        {"contentLength", nullptr, double(r->m_received)},
        {"sizeDownloaded", nullptr, double(r->m_received)},
    };
    *map = Async_CreateMap(values, 8);
    return kHttpEvent;
}

int HTTP_ProcessFileResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* map) {
    char* name = static_cast<char*>(userData);
    // A request that failed with nothing received leaves no empty file behind.
    const bool written = name && ScriptStatus(r) == 0 && LoadSave_WriteWholeFile(name, r->m_buffer, r->m_received);
    // "status" is 0 only when the file was written, so a complete download whose write failed
    // still reports -1.
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"url", UrlOf(r), 0},
        {"result", name ? name : "", 0},
        {"http_status", nullptr, double(r->m_status)},
        {"response_headers", nullptr, double(r->m_resultMap)},
        {"status", nullptr, written ? 0.0 : -1.0},
    };
    *map = Async_CreateMap(values, 6);
    // Freed only after Async_CreateMap, because the "result" entry points at this text.
    QB_FREE(name);
    r->m_userData = nullptr;
    return kHttpEvent;
}

void Http_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {
        {"http_post_string", F_HttpPostString, 2, false},
        {"http_get", F_HttpGet, 1, false},
        {"http_get_file", F_HttpGetFile, 2, false},
        {"http_request", F_HttpRequest, 4, false},
    };
    Builtin_AddTable(kEntries);
}
