// Time lines: named sequences of moments, each a step number with code (an
// event loaded from the data file, or a script added at run time), and the
// time-line table that instances name by index.
//
// Invariant: a time line's moments are in ascending step order, and each
// moment holds at most one of an owned event or a script index. Only the
// empty places a clear leaves at the end repeat the step before them. The
// table's records and names have the same length; an index whose record is
// null holds no time line (its name is empty). Deleting a time line moves the
// later ones down one index and leaves the last place empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

// The event type under which moments run; the event number is the step.
constexpr int kTimeLineEventType = 100000;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int GetCount() const { return static_cast<int>(m_moments.size()); }
    // Null out of range or for a script moment.
    CEvent* GetEvent(int i) const;
    // The script of a moment added by script; -1 out of range or for an event.
    int GetScript(int i) const;
    // The step of moment i; 0 out of range.
    int32_t GetTime(int i) const;
    // Index of the moment at exactly this step; -1 when none.
    int FindMoment(int32_t step) const;
    // First index whose step is >= t; the count when none.
    int FindNextMoment(double t) const;
    // Last index whose step is <= t; -1 when none.
    int FindPreviousMoment(double t) const;
    // A script moment at step, kept in order; nothing when the step is taken.
    void InsertScriptMoment(int32_t step, int script);
    // An event moment (the loader); takes the event. False, and the event is
    // deleted, when the step is taken.
    bool InsertEventMoment(int32_t step, CEvent* event);
    // The step's moment keeps the code it holds; an empty place that a clear
    // left takes the script. Nothing when no moment has the step.
    void AddMomentScript(int32_t step, int script);
    // Removes the moment at exactly this step (nothing when there is none):
    // later moments move down, the count stays, and the last place becomes
    // an empty moment at the step before it.
    void ClearMoment(int32_t step);
    void Clear();
    // Sets the current event of every moment (type 100000, number = step) while compiling it.
    bool Compile(int timeLineIndex);

private:
    struct Moment {
        int32_t step;
        CEvent* event;  // owned; null for a script moment
        int32_t script;  // -1 for an event moment
    };
    int InsertionPoint(int32_t step) const;
    std::vector<Moment> m_moments;
};

// The table.
void TimeLine_Init();
int TimeLine_Count();
bool TimeLine_Exists(int index);
const char* TimeLine_Name(int index);  // "<undefined>" when absent
CTimeLine* TimeLine_Data(int index);  // null when absent or out of range
// From index 0 up, present time lines only, exact and case-sensitive; -1 when none.
int TimeLine_Find(const char* name);
// Stores a loaded time line (the chunk reader); the count covers the index.
void TimeLine_Store(int index, CTimeLine* timeLine, const char* name);
// Sizes the table to count empty slots (the chunk reader, after TimeLine_Init).
void TimeLine_SetCount(int count);
bool TimeLine_Prepare();
// A new empty time line "__newtimeline<index>" at index = count.
int TimeLine_Add();
// Deletes the time line and its name; later ones move down one index, the
// count stays and the last place becomes empty. False when absent.
bool TimeLine_Delete(int index);
void TimeLine_FreeAll();

// Runs moment `moment` of time line `index` on self: nothing while a room
// change is pending, for an absent time line or an empty moment.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int index, int moment);

// The frame stage: advances every running time line of the room's active
// instances and performs the moments passed over.
void HandleTimeLines();
