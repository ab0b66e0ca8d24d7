/*
 * Holds the table of time lines and plays their moments on instances. The table is sized with
 * TimeLine_SetCount, filled with TimeLine_Store and compiled by TimeLine_Prepare. HandleTimeLines
 * then walks the active instances, turns position and speed into a range of moment indices, and
 * hands each index to TimeLine_PerformMoment, which sets the current event, runs the event or
 * script and restores what was there. Records and names are separate vectors, so each change of
 * length is made to both.
 */
#include "runner/object/time_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runner/core/error_report.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/script_run.h"

namespace {

// Owns its time lines: whatever a run leaves loaded is deleted at exit.
struct TimeLineList : std::vector<CTimeLine*> {
    ~TimeLineList() {
        for (CTimeLine* t : *this) delete t;
    }
};
TimeLineList g_timeLines;
std::vector<std::string> g_names;

}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

CEvent* CTimeLine::GetEvent(int i) const { return i >= 0 && i < GetCount() ? m_moments[size_t(i)].event : nullptr; }
int CTimeLine::GetScript(int i) const { return i >= 0 && i < GetCount() ? m_moments[size_t(i)].script : -1; }
int32_t CTimeLine::GetTime(int i) const { return i >= 0 && i < GetCount() ? m_moments[size_t(i)].step : 0; }

// Of several moments with the same step the lowest index is found, which is the one with code when
// a clear has left empty places behind it.
int CTimeLine::FindMoment(int32_t step) const {
    const int i = InsertionPoint(step);
    return i < GetCount() && m_moments[size_t(i)].step == step ? i : -1;
}

// With moments at steps 0, 10 and 20, t = 10 gives 1, t = 10.5 gives 2 and t = 21 gives 3, the
// count.
int CTimeLine::FindNextMoment(double t) const {
    int i = 0;
    while (i < GetCount() && m_moments[size_t(i)].step < t) ++i;
    return i;
}

// With moments at steps 0, 10 and 20, t = 10 gives 1, t = 9.5 gives 0 and t = -1 gives -1.
int CTimeLine::FindPreviousMoment(double t) const {
    int i = GetCount() - 1;
    while (i >= 0 && m_moments[size_t(i)].step > t) --i;
    return i;
}

// The index of the first moment whose step is >= step.
int CTimeLine::InsertionPoint(int32_t step) const {
    int i = 0;
    while (i < GetCount() && m_moments[size_t(i)].step < step) ++i;
    return i;
}

void CTimeLine::InsertScriptMoment(int32_t step, int script) {
    if (FindMoment(step) >= 0) return;
    m_moments.insert(m_moments.begin() + InsertionPoint(step), Moment{step, nullptr, script});
}

bool CTimeLine::InsertEventMoment(int32_t step, CEvent* event) {
    if (FindMoment(step) >= 0) {
        delete event;
        return false;
    }
    m_moments.insert(m_moments.begin() + InsertionPoint(step), Moment{step, event, -1});
    return true;
}

void CTimeLine::AddMomentScript(int32_t step, int script) {
    const int i = FindMoment(step);
    if (i < 0) return;
    // Only a place a clear emptied takes the script: a moment with code keeps it.
    Moment& m = m_moments[size_t(i)];
    if (!m.event && m.script < 0) m.script = script;
}

void CTimeLine::ClearMoment(int32_t step) {
    const int n = GetCount();
    if (n == 0) return;
    // A step past the last moment gives the count as its insertion point; the clamp keeps the
    // index valid, and the comparison below then rejects it.
    const int i = std::min(InsertionPoint(step), n - 1);
    if (m_moments[size_t(i)].step != step) return;
    delete m_moments[size_t(i)].event;
    // Later moments move down one place and the count stays: the last place
    // becomes an empty moment at the step of the one before it.
    for (int k = i; k + 1 < n; ++k) m_moments[size_t(k)] = m_moments[size_t(k) + 1];
    // After the shift the last place still holds a copy of the event pointer that the place before
    // it now owns, so it must be emptied or Clear would delete the event twice.
    Moment& last = m_moments[size_t(n) - 1];
    last.event = nullptr;
    last.script = -1;
    // Clearing step 10 of 0, 10, 20 leaves 0, 20, 20, the last one empty. A single moment keeps
    // its own step and only loses its code.
    if (n > 1) last.step = m_moments[size_t(n) - 2].step;
}

void CTimeLine::Clear() {
    for (Moment& m : m_moments) delete m.event;
    m_moments.clear();
}

bool CTimeLine::Compile(int timeLineIndex) {
    g_EventObject = timeLineIndex;
    g_EventType = kTimeLineEventType;
    for (Moment& m : m_moments) {
        g_EventNumber = m.step;
        // The first failure ends the loop with the current event still naming the failed moment;
        // TimeLine_Prepare puts the earlier values back.
        if (m.event && !m.event->Compile()) return false;
    }
    return true;
}

void TimeLine_Init() { TimeLine_FreeAll(); }
int TimeLine_Count() { return static_cast<int>(g_timeLines.size()); }
bool TimeLine_Exists(int index) { return index >= 0 && index < TimeLine_Count() && g_timeLines[size_t(index)]; }
const char* TimeLine_Name(int index) { return TimeLine_Exists(index) ? g_names[size_t(index)].c_str() : "<undefined>"; }
CTimeLine* TimeLine_Data(int index) { return TimeLine_Exists(index) ? g_timeLines[size_t(index)] : nullptr; }

int TimeLine_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < TimeLine_Count(); ++i) {
        // The record is tested first because an empty place has an empty name, which a search for
        // "" would otherwise match.
        if (g_timeLines[size_t(i)] && g_names[size_t(i)] == name) return i;
    }
    return -1;
}

void TimeLine_SetCount(int count) {
    // The old records must be deleted before the assign below, which would overwrite their
    // pointers.
    TimeLine_FreeAll();
    if (count < 0) count = 0;
    g_timeLines.assign(size_t(count), nullptr);
    g_names.assign(size_t(count), std::string());
}

void TimeLine_Store(int index, CTimeLine* timeLine, const char* name) {
    if (index < 0) {
        delete timeLine;
        return;
    }
    if (index >= TimeLine_Count()) {
        g_timeLines.resize(size_t(index) + 1, nullptr);
        g_names.resize(size_t(index) + 1);
    }
    delete g_timeLines[size_t(index)];
    g_timeLines[size_t(index)] = timeLine;
    g_names[size_t(index)] = timeLine && name ? name : "";
}

bool TimeLine_Prepare() {
    const int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
    bool ok = true;
    for (int i = 0; i < TimeLine_Count() && ok; ++i) {
        CTimeLine* t = g_timeLines[size_t(i)];
        ok = !t || t->Compile(i);
    }
    // Code outside events must not read a moment as its event.
    g_EventObject = savedObject;
    g_EventType = savedType;
    g_EventNumber = savedNumber;
    return ok;
}

int TimeLine_Add() {
    const int index = TimeLine_Count();
    char name[64];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    // The index equals the count, so the store grows the table by one: with three places the new
    // time line is "__newtimeline3" at index 3.
    TimeLine_Store(index, new CTimeLine(), name);
    return index;
}

bool TimeLine_Delete(int index) {
    if (!TimeLine_Exists(index)) return false;
    // Later time lines move down one index (instances keep the numbers they
    // hold); the table keeps its length and its last place becomes empty.
    delete g_timeLines[size_t(index)];
    g_timeLines.erase(g_timeLines.begin() + index);
    g_names.erase(g_names.begin() + index);
    g_timeLines.push_back(nullptr);
    g_names.emplace_back();
    return true;
}

void TimeLine_FreeAll() {
    for (CTimeLine* t : g_timeLines) delete t;
    g_timeLines.clear();
    g_names.clear();
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int index, int moment) {
    // Tested for each moment, so once one moment asks for a room change the rest of the same range
    // does nothing.
    if (g_RoomRequest != -1) return;
    const CTimeLine* t = TimeLine_Data(index);
    if (!t || moment < 0 || moment >= t->GetCount()) return;
    CEvent* event = t->GetEvent(moment);
    // Event, script and step are all read before any code runs, as that code may delete the time
    // line.
    const int script = t->GetScript(moment);
    if (!event && script < 0) return;
    const int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
    const ErrorContext savedContext = g_ErrorContext;
    g_EventObject = g_ErrorContext.objectIndex = index;
    g_EventType = g_ErrorContext.eventType = kTimeLineEventType;
    g_EventNumber = g_ErrorContext.eventNumber = t->GetTime(moment);
    if (event) {
        event->Execute(self, other);
    } else {
        RValue scratch{};
        scratch.kind = VALUE_UNDEFINED;
        Script_Run(script, self, other, 0, &scratch, nullptr);
        RValue_Free(&scratch);
    }
    g_EventObject = savedObject;
    g_EventType = savedType;
    g_EventNumber = savedNumber;
    g_ErrorContext = savedContext;
}

void HandleTimeLines() {
    if (!g_RoomActiveList) return;
    // The counter moves on before the walk, so an instance stamped with its new value during the
    // walk compares greater and waits for the next pass.
    const uint64_t stamp = g_EventPassNumber++;
    for (CInstance* i = g_RoomActiveList->first; i;) {
        // Taken before the moments run, so the walk goes on from here whatever they do to this
        // instance.
        CInstance* next = i->next;
        const CTimeLine* t = i->timeline_running ? TimeLine_Data(i->timeline_index) : nullptr;
        if (!t || t->GetCount() == 0 || i->marked || i->deactivated || i->passStamp > stamp) {
            i = next;
            continue;
        }
        const int index = i->timeline_index;
        // The range is worked out from these copies, so a moment that changes speed or position
        // does not alter which moments this frame plays.
        const float s = i->timeline_speed, p = i->timeline_position;
        if (s > 0) {
            const int b = t->FindNextMoment(static_cast<float>(p + s));
            // Going forward covers [p, p + s): from 9.5 at speed 1 a moment at step 10 runs, while
            // from 9 it waits for the next frame.
            for (int m = t->FindNextMoment(p); m < b; ++m) TimeLine_PerformMoment(i, i, index, m);
        } else if (s < 0) {
            // Going back over (p + s, p]: a moment exactly at p + s is the next frame's.
            const int b = t->FindPreviousMoment(static_cast<float>(p + s));
            // From 10 at speed -1 the moment at step 10 runs and one at step 9 does not.
            for (int m = t->FindPreviousMoment(p); m > b; --m) TimeLine_PerformMoment(i, i, index, m);
        } else {
            const int b = t->FindNextMoment(p);
            // At speed 0 only a position moved forward by other code plays anything: from 5 to 8,
            // the moments in [5, 8) run once, since the previous position is then set to 8.
            for (int m = t->FindNextMoment(i->timelinePrevious); m < b; ++m) TimeLine_PerformMoment(i, i, index, m);
        }
        // A position set by one of the moments stands; only an unchanged one is advanced.
        if (i->timeline_position == p) i->timeline_position = static_cast<float>(p + s);
        i->timelinePrevious = p;
        // A moment may have deleted the time line or switched the instance to another.
        const CTimeLine* now = TimeLine_Data(i->timeline_index);
        if (i->timeline_loop && now && now->GetCount() > 0) {
            const float last = static_cast<float>(now->GetTime(now->GetCount() - 1));
            // Strictly past the end, so a position equal to the last step is kept and that moment
            // still plays in the next frame before the wrap to 0.
            if (s >= 0 && i->timeline_position > last) i->timeline_position = 0;
            if (s < 0 && i->timeline_position < 0) i->timeline_position = last;
        }
        i = next;
    }
}
