// The request list: every result that reaches scripts after the call that
// asked for it (HTTP, dialogs, buffer groups, posted maps) is a record on
// this list until the frame's async stage delivers it as an "other" event.
//
// Invariant: the list is singly linked from its head and holds each live
// record once; only the main thread unlinks and deletes records, and other
// threads link them only under Async_ListLock. A
// record in state 7 is delivered and deleted by the next async stage. Ids
// are handed out 0, 1, 2 ... in creation order and never repeat in a run.
#pragma once

#include <cstdint>

#include "runner/library/buffer_table.h"

class HTTP_REQ_CONTEXT;
class Mutex;
struct RefCountedString;

// (record, user data, out map index) -> event number (below 60: no event).
using AsyncProcessFn = int (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
using AsyncRecordFn = void (*)(HTTP_REQ_CONTEXT* record);

enum : int32_t {
    ASYNC_CREATED = 1,
    ASYNC_RECEIVING = 3,
    ASYNC_GET_SENT = 5,
    ASYNC_POST_SENT = 6,
    ASYNC_FINISHED = 7,
    ASYNC_FORM_WAITING = 8,
    ASYNC_GET_WAITING = 9,
    ASYNC_REQUEST_WAITING = 10,
};

class HTTP_REQ_CONTEXT {
public:
    // Links the record at the head, or at the tail with append; creates its result map.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData,
                     bool append);
    // Frees the buffer and url and destroys the result map; does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_next = nullptr;
    uint8_t m_active = 1;
    int32_t m_state = ASYNC_CREATED;
    AsyncProcessFn m_process;
    AsyncRecordFn m_cleanup;
    AsyncRecordFn m_tick = nullptr;
    void* m_userData;
    char* m_url = nullptr;
    int32_t m_id;
    int32_t m_status = 200;
    int32_t m_resultMap = -1;
    uint8_t* m_buffer = nullptr;
    int32_t m_bufferSize = 0;
    int32_t m_received = 0;
    int32_t m_contentLength = -1;
    // The last async stage that ticked the record (0: none yet), so that a
    // walk started again from the head ticks it once a frame.
    uint32_t m_stageVisited = 0;
    // Work that must not be lost when the run ends before the record's
    // stage (a pending save): run by Async_ForgetAll before the record goes.
    AsyncRecordFn m_finishAtExit = nullptr;
};

// Guards the list where other threads may post to it (the runner functions a
// shared library is handed): posting and unlinking take it, and the async
// stage holds it while it walks. Re-entrant, so events may post.
Mutex& Async_ListLock();
HTTP_REQ_CONTEXT* Async_ListHead();
// The id the next request will take, without taking it.
int32_t Async_PeekNextId();
// Takes the next id for a request that keeps no record on the list.
int32_t Async_TakeNextId();
// Takes the record off the list; previous is the record before it (null: it is the head).
void Async_Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous);
// The first record with the id, from the head; null when none.
HTTP_REQ_CONTEXT* Async_FindRecord(int32_t id);
// Shut-down: every record still on the list (an event not yet delivered)
// first finishes its work when it has some that must not be lost, then is
// cleaned up and freed, and the list is empty.
void Async_ForgetAll();

// A ready-made map delivered as event `event` by the next async stage; the
// map (and the buffer, when not -1) is destroyed after the event. The buffer
// is the one the index names at posting: when the event's script deletes it
// and a new buffer takes its index, the new one stays.
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t event);
void Async_PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t event);
int Async_MapEventProcess(HTTP_REQ_CONTEXT* record, void* payload, int32_t* map);
void Async_MapEventCleanup(HTTP_REQ_CONTEXT* record);

// The maps and buffers the records hand to scripts: maps from the data
// structures' map table and buffers from the buffer table, unless replaced
// (tests). Missing entries make no maps (index -1) and destroy nothing.
struct AsyncMapValue {
    const char* key;
    const char* text;  // null: the value is `number`
    double number;
};
struct AsyncServices {
    int32_t (*createMap)() = nullptr;
    int32_t (*createMapFromPairs)(const AsyncMapValue* values, int count) = nullptr;
    // Deletes the map and empties its slot; nothing when the slot is empty.
    void (*destroyMap)(int32_t map) = nullptr;
    // Deletes the buffer the reference was taken on; nothing once it is gone.
    void (*deleteBuffer)(BufferRef buffer) = nullptr;
    // Puts a shared text under key in a map (the map takes a reference; the
    // bytes are not copied). Null: not offered, texts go in as copies.
    void (*setText)(int32_t map, const char* key, RefCountedString* text) = nullptr;
};
AsyncServices& Async_Services();
int32_t Async_CreateMap(const AsyncMapValue* values, int count);
void Async_DestroyMap(int32_t map);

// async_load: the map of the event being delivered, -1 when none.
extern int32_t g_AsyncLoad;
