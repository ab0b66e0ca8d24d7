#include "runner/run/async_stage.h"

#include "runner/core/threads.h"
#include "runner/library/async_requests.h"
#include "runner/library/library_services.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_walk.h"
#include "runner/services/platform_events.h"
#include "runner/services/platform_services.h"

namespace {

constexpr int kFirstAsyncEvent = 60;

bool Deliverable(int number) {
    return (number >= 60 && number <= 64) || number == 67 || (number >= 69 && number <= 75);
}

// The map named by async_load dies with the event.
void DestroyAsyncLoad() {
    Async_DestroyMap(g_AsyncLoad);
    g_AsyncLoad = -1;
}

}  // namespace

void Async_PerformEvent(int number) {
    if (!Deliverable(number)) return;
    Event_WalkListWith(EVENT_OTHER, number,
                       [number](CInstance* i) { PerformEvent(i, i, i->object_index, EVENT_OTHER, number); });
}

int Async_HttpProgressMap(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"status", nullptr, 1},
        {"url", r->m_url ? r->m_url : "", 0},
        {"contentLength", nullptr, double(r->m_contentLength)},
        {"sizeDownloaded", nullptr, double(r->m_received)},
    };
    *map = Async_CreateMap(values, 5);
    return kHttpEvent;
}

void Async_Dispatch() {
    Notifications_Poll();
    Zolt_RunQueuedCallbacks();
    LoadSave_HttpPoll();
    // Each delivery starts the walk again from the head; the tick and the
    // progress event of a record come once a stage all the same.
    static uint32_t stage = 0;
    if (++stage == 0) stage = 1;
    const MutexLock lock(Async_ListLock());
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r;) {
        if (!r->m_active) {
            previous = r;
            r = r->m_next;
            continue;
        }
        const bool firstVisit = r->m_stageVisited != stage;
        r->m_stageVisited = stage;
        if (firstVisit && r->m_tick) r->m_tick(r);
        const int32_t state = r->m_state;
        if (state == ASYNC_RECEIVING && firstVisit) {
            g_AsyncLoad = -1;
            if (r->m_process) {
                Async_HttpProgressMap(r, r->m_userData, &g_AsyncLoad);
                Async_PerformEvent(kHttpEvent);
                DestroyAsyncLoad();
            }
            g_AsyncLoad = -1;
        } else if (state == ASYNC_FINISHED) {
            Async_Unlink(r, previous);
            g_AsyncLoad = -1;
            if (r->m_process) {
                const int number = r->m_process(r, r->m_userData, &g_AsyncLoad);
                if (number >= kFirstAsyncEvent) Async_PerformEvent(number);
            }
            DestroyAsyncLoad();
            if (r->m_cleanup) r->m_cleanup(r);
            delete r;
            // Events may have added or finished records anywhere: start again.
            previous = nullptr;
            r = Async_ListHead();
            continue;
        }
        previous = r;
        r = r->m_next;
    }
    // After the walk: an answer given now is delivered at the next stage.
    Dialog_Poll();
}
