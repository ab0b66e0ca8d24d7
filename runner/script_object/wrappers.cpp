// Wrappers of plain values made for one access: a member read or a method
// call on a string, number or boolean, the this of call and apply, an
// element of toLocaleString. Each is given back when its access ends unless
// something may still reach it: it was handed as this to a callee that may
// keep it (a script whose code can reach its this, a native routine not
// known to leave its this alone, a builtin variable's accessor), or the
// access's result is the wrapper or an object only it holds. A method level
// whose code cannot reach its this gives its wrapper back with its locals.
//
// Invariant: every wrapper on the in-flight list or tied to a level was
// made by its access and is reachable from nothing but that access (and
// the collector's marker here), so giving it back frees nothing live.
#include <algorithm>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

struct InFlight {
    ZZObjectBase* object;
    bool kept;
};
// Innermost last.
std::vector<InFlight> g_inFlight;

struct LevelWrapper {
    ZZObjectBase* locals;
    ZZObjectBase* wrapper;
};
// Innermost level last.
std::vector<LevelWrapper> g_levels;

// Routines that use their this only to read it: they neither keep it,
// return it nor hand it to anything but through the calls noted here.
std::vector<void*>& LeaveThis() {
    static std::vector<void*> routines;
    return routines;
}

// The object a Boolean wrapper holds in slot 0 (a holder whose
// "constructor" is the wrapper), or null. A game with an instance variable
// of that name keeps it in the variable's slot, not in a node.
ZZObjectBase* Holder(ZZObjectBase* wrapper) {
    const RValue* slot = JS_PeekSlot(wrapper, 0);
    if (!slot || !JS_IsObject(slot)) return nullptr;
    const int named = Variable_FindInstanceSlot("constructor");
    const RValue* back = named >= 0 && named < slot->pObj->m_numSlots ? JS_PeekSlot(slot->pObj, named)
                                                                        : JS_FindOwnNode(slot->pObj, "constructor");
    return back && JS_IsObject(back) && back->pObj == wrapper ? slot->pObj : nullptr;
}

// Whether the value refers to the wrapper or to what it alone holds.
bool Reaches(const RValue* value, ZZObjectBase* wrapper) {
    if (!value || JS_Kind(value) != VALUE_OBJECT || !value->pObj) return false;
    return value->pObj == wrapper || value->pObj == Holder(wrapper);
}

// Keeps the in-flight wrappers (and their holders) through a collection.
void MarkInFlight(uint8_t* marks, int count) {
    for (const InFlight& w : g_inFlight) w.object->Mark(marks, count);
    for (const LevelWrapper& l : g_levels) {
        if (l.wrapper) l.wrapper->Mark(marks, count);
    }
}

}  // namespace

bool g_JS_WrappersInFlight = false;

namespace {

void NoteFlight() { g_JS_WrappersInFlight = !g_inFlight.empty() || !g_levels.empty(); }

// Our entry's kept flag, the entry and any left above it taken off.
bool Leave(size_t mark, ZZObjectBase* object) {
    const bool kept = mark < g_inFlight.size() && g_inFlight[mark].object == object ? g_inFlight[mark].kept : true;
    g_inFlight.resize(std::min(g_inFlight.size(), mark));
    NoteFlight();
    return kept;
}

}  // namespace

JS_AccessWrapper::JS_AccessWrapper(RValue* value) {
    RValue made = JS_Unset();
    if (!JS_IsPrimitive(value) || F_JS_ToObject(&made, value) != 0 || !JS_IsObject(&made)) {
        RValue_Free(&made);
        return;
    }
    static const bool marked = (ObjectGC_AddRootMarker(MarkInFlight), true);
    (void)marked;
    m_object = made.pObj;
    m_mark = g_inFlight.size();
    g_inFlight.push_back({m_object, false});
    NoteFlight();
}

JS_AccessWrapper::~JS_AccessWrapper() { End(nullptr); }

void JS_AccessWrapper::End(const RValue* result) {
    if (!m_object) return;
    if (!Leave(m_mark, m_object) && !Reaches(result, m_object)) JS_GiveBackWrapper(m_object);
    m_object = nullptr;
}

ZZObjectBase* JS_AccessWrapper::TieToLevel(ZZObjectBase* locals) {
    ZZObjectBase* wrapper = m_object;
    if (!wrapper) return nullptr;
    m_object = nullptr;
    if (!Leave(m_mark, wrapper)) g_levels.push_back({locals, wrapper});
    NoteFlight();
    return wrapper;
}

void JS_NoteThisHandedSlow(ZZObjectBase* self) {
    for (InFlight& w : g_inFlight) {
        if (w.object == self) w.kept = true;
    }
    for (LevelWrapper& l : g_levels) {
        if (l.wrapper == self) l.wrapper = nullptr;
    }
}

void JS_NoteRoutineLeavesThis(BuiltinFunction routine) {
    std::vector<void*>& r = LeaveThis();
    void* p = reinterpret_cast<void*>(routine);
    const auto at = std::lower_bound(r.begin(), r.end(), p);
    if (at == r.end() || *at != p) r.insert(at, p);
}

bool JS_RoutineLeavesThis(void* routine) {
    const std::vector<void*>& r = LeaveThis();
    return std::binary_search(r.begin(), r.end(), routine);
}

void JS_FreeLevelWrapper(ZZObjectBase* locals, bool giveBack) {
    if (g_levels.empty() || g_levels.back().locals != locals) return;
    ZZObjectBase* wrapper = g_levels.back().wrapper;
    g_levels.pop_back();
    NoteFlight();
    if (wrapper && giveBack) JS_GiveBackWrapper(wrapper);
}

void JS_GiveBackWrapper(ZZObjectBase* wrapper) {
    ZZObjectBase* holder = Holder(wrapper);
    ZZObjectBase::Free(wrapper);
    if (holder) ZZObjectBase::Free(holder);
}
