#include "runner/library/async_requests.h"

#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"

int32_t g_AsyncLoad = -1;

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
// The last record, so that appending does not walk the list (null when empty).
HTTP_REQ_CONTEXT* g_tail = nullptr;
int32_t g_nextId = 0;

// The maps live in the data structures' map table, the buffers in the buffer table.
AsyncServices DataStructureServices() {
    AsyncServices s;
    s.createMap = DsMap_Create;
    s.createMapFromPairs = [](const AsyncMapValue* values, int count) {
        std::vector<DsMapPair> pairs;
        for (int i = 0; i < count; ++i) pairs.push_back({values[i].key, values[i].number, values[i].text});
        return DsMap_CreateFromPairs(count, pairs.data());
    };
    // A script may have destroyed the map during its event: an empty slot is left alone.
    s.destroyMap = [](int32_t map) {
        if (DsMap_Get(map)) DsMap_Destroy(map);
    };
    s.setText = [](int32_t map, const char* key, RefCountedString* text) {
        CDS_Map* m = DsMap_Get(map);
        if (!m || !text) return;
        RValue k = {};
        RValue_SetString(&k, key);
        RValue v = {};
        v.kind = VALUE_STRING;
        v.pRefString = text;
        m->Replace(&k, &v);  // the map's copy takes its own reference
        RValue_Free(&k);
    };
    s.deleteBuffer = [](BufferRef buffer) {
        if (Buffer_Resolve(buffer)) Buffer_Delete(buffer.index);
    };
    return s;
}

AsyncServices g_services = DataStructureServices();

int32_t NextId() {
    const MutexLock lock(Async_ListLock());
    return g_nextId++;
}

struct MapEventPayload {
    int32_t map;
    int32_t event;
    BufferRef buffer;  // index -1: none
};

}  // namespace

AsyncServices& Async_Services() { return g_services; }

int32_t Async_CreateMap(const AsyncMapValue* values, int count) {
    if (values && count > 0) return g_services.createMapFromPairs ? g_services.createMapFromPairs(values, count) : -1;
    return g_services.createMap ? g_services.createMap() : -1;
}

void Async_DestroyMap(int32_t map) {
    if (map >= 0 && g_services.destroyMap) g_services.destroyMap(map);
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessFn process, AsyncRecordFn cleanup,
                                   void* userData, bool append)
    : m_process(process), m_cleanup(cleanup), m_userData(userData), m_id(NextId()) {
    if (url) m_url = String_Duplicate(url);
    if (bufferSize > 0) {
        m_buffer = static_cast<uint8_t*>(QB_ALLOC(size_t(bufferSize), false));
        std::memset(m_buffer, 0xFF, size_t(bufferSize));
        m_bufferSize = bufferSize;
    }
    m_resultMap = Async_CreateMap(nullptr, 0);
    const MutexLock lock(Async_ListLock());
    if (!append || !g_head) {
        m_next = g_head;
        g_head = this;
        if (!g_tail) g_tail = this;
        return;
    }
    g_tail->m_next = this;
    g_tail = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    QB_FREE(m_buffer);
    QB_FREE(m_url);
    Async_DestroyMap(m_resultMap);
}

Mutex& Async_ListLock() {
    static Mutex lock("asyncrequests");
    return lock;
}

int32_t Async_PeekNextId() {
    const MutexLock lock(Async_ListLock());
    return g_nextId;
}

int32_t Async_TakeNextId() { return NextId(); }

HTTP_REQ_CONTEXT* Async_ListHead() { return g_head; }

void Async_Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
    const MutexLock lock(Async_ListLock());
    // A callback may have linked records since the caller looked: find the link again.
    if (!previous || previous->m_next != record) {
        previous = nullptr;
        for (HTTP_REQ_CONTEXT* r = g_head; r && r != record; r = r->m_next) previous = r;
    }
    if (previous) {
        previous->m_next = record->m_next;
    } else if (g_head == record) {
        g_head = record->m_next;
    }
    if (g_tail == record) g_tail = previous;
    record->m_next = nullptr;
}

HTTP_REQ_CONTEXT* Async_FindRecord(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->m_next) {
        if (r->m_id == id) return r;
    }
    return nullptr;
}

void Async_ForgetAll() {
    // In the order an async stage would take them, before any is freed.
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->m_next) {
        if (r->m_active && r->m_finishAtExit) r->m_finishAtExit(r);
    }
    // Freed rather than dropped: a record posted in the last frame (an audio
    // group that finished loading) would otherwise outlive the run.
    while (HTTP_REQ_CONTEXT* r = g_head) {
        Async_Unlink(r, nullptr);
        if (r->m_cleanup) r->m_cleanup(r);
        delete r;
    }
    g_tail = nullptr;
}

int Async_MapEventProcess(HTTP_REQ_CONTEXT*, void* payload, int32_t* map) {
    const MapEventPayload* p = static_cast<const MapEventPayload*>(payload);
    *map = p->map;
    return p->event;
}

void Async_MapEventCleanup(HTTP_REQ_CONTEXT* record) {
    MapEventPayload* p = static_cast<MapEventPayload*>(record->m_userData);
    if (!p) return;
    Async_DestroyMap(p->map);
    if (p->buffer.index >= 0 && g_services.deleteBuffer) g_services.deleteBuffer(p->buffer);
    delete p;
    record->m_userData = nullptr;
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t event) {
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(nullptr, 0, Async_MapEventProcess, Async_MapEventCleanup,
                                               new MapEventPayload{map, event, BufferRef{}}, true);
    r->m_state = ASYNC_FINISHED;
    return r;
}

void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t event) {
    HTTP_REQ_CONTEXT* r = Async_PostMapEvent(map, event);
    // The slot's generation now: a buffer that later takes the index is not this one.
    static_cast<MapEventPayload*>(r->m_userData)->buffer = BufferRef{buffer, Buffer_Ref(buffer).generation};
}
