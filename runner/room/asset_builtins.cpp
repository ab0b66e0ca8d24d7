// The resource builtins for paths, scripts, time lines, objects and room
// templates, and the asset lookups by name. Setters do nothing for an absent
// asset; room setters change the template, which the next start of the room
// copies.
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/asset_lookup.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/object/event_lists.h"
#include "runner/object/object.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"
#include "runner/room/resource_builtins.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/script_execute.h"
#include "runner/sprite/background_table.h"

// Provides the script functions that read and edit paths, time lines, objects and room templates,
// and that find assets by name. Small helpers turn the first argument into a pointer that is null
// for an absent asset, and PathValue, PathChange and ObjectValue handle that null once, running a
// callback only on a real asset. Edits to an object's parent or events must be followed by the
// calls that refresh the derived event data. kRows ties script names to these functions and
// Resource_AssetRows hands the table out. The macro gives them one shared signature, with the two
// instance parameters unnamed because none of them uses an instance.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

namespace {

void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1 : 0); }
void Report(const char* message) { Error_ReportScript(message, false); }

// ---- Paths ----

CPath* PathArg(RValue* args) { return Path_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_PathExists) { SetFlag(result, Path_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_PathGetName) { RValue_SetString(result, Path_Name(ZZGI32(args, 0))); }

// A value of the path, or -1 when it is absent.
template <typename Read>
void PathValue(RValue* result, RValue* args, Read read) {
    // The callback gets a reference to an existing path, so the lambdas below need no null check.
    // An absent path gives -1 without an error report.
    const CPath* p = PathArg(args);
    RValue_SetReal(result, p ? double(read(*p)) : -1.0);
}

QB_BUILTIN(F_PathGetLength) { PathValue(result, args, [](const CPath& p) { return p.GetLength(); }); }
QB_BUILTIN(F_PathGetTime) {
    const double position = ZZGR(args, 1);
    // The position scales the path's whole time: 0.25 of a time of 8 gives 2. The product is
    // narrowed to float before it is stored as a real.
    PathValue(result, args, [&](const CPath& p) { return float(position * p.GetTime()); });
}
QB_BUILTIN(F_PathGetKind) { PathValue(result, args, [](const CPath& p) { return p.GetKind(); }); }
QB_BUILTIN(F_PathGetPrecision) { PathValue(result, args, [](const CPath& p) { return p.GetPrecision(); }); }
QB_BUILTIN(F_PathGetNumber) { PathValue(result, args, [](const CPath& p) { return p.GetCount(); }); }
// Does not go through PathValue, so an absent path reads as 0, the same as an open one, and not as
// -1.
QB_BUILTIN(F_PathGetClosed) {
    const CPath* p = PathArg(args);
    SetFlag(result, p && p->GetClosed());
}
QB_BUILTIN(F_PathGetPointX) {
    // Read before the call because the lambda captures it by reference; it stays alive while
    // PathValue runs the lambda at once.
    const int i = ZZGI32(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetPoint(i).x; });
}
QB_BUILTIN(F_PathGetPointY) {
    const int i = ZZGI32(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetPoint(i).y; });
}
QB_BUILTIN(F_PathGetPointSpeed) {
    const int i = ZZGI32(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetPoint(i).speed; });
}
QB_BUILTIN(F_PathGetX) {
    // The position is narrowed to float before the path sees it, so very close positions may give
    // the same point.
    const float t = ZZGF(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetX(t); });
}
QB_BUILTIN(F_PathGetY) {
    const float t = ZZGF(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetY(t); });
}
QB_BUILTIN(F_PathGetSpeed) {
    const float t = ZZGF(args, 1);
    PathValue(result, args, [&](const CPath& p) { return p.GetSpeed(t); });
}

// Runs change(path) when the path exists.
template <typename Change>
void PathChange(RValue* args, Change change) {
    // An absent path is skipped in silence. The callers decode their further arguments inside the
    // callback, so those are not even read in that case, and none of these setters writes a
    // result.
    if (CPath* p = PathArg(args)) change(*p);
}

QB_BUILTIN(F_PathSetKind) { PathChange(args, [&](CPath& p) { p.SetKind(ZZGI32(args, 1)); }); }
QB_BUILTIN(F_PathSetClosed) { PathChange(args, [&](CPath& p) { p.SetClosed(ZZGB(args, 1)); }); }
QB_BUILTIN(F_PathSetPrecision) { PathChange(args, [&](CPath& p) { p.SetPrecision(ZZGI32(args, 1)); }); }
QB_BUILTIN(F_PathAddPoint) { PathChange(args, [&](CPath& p) { p.AddPoint(ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3)); }); }
QB_BUILTIN(F_PathInsertPoint) {
    // The point's index comes first after the path, followed by the three values that
    // F_PathAddPoint takes without an index.
    PathChange(args, [&](CPath& p) { p.InsertPoint(ZZGI32(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4)); });
}
QB_BUILTIN(F_PathChangePoint) {
    PathChange(args, [&](CPath& p) { p.ChangePoint(ZZGI32(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4)); });
}
QB_BUILTIN(F_PathDeletePoint) { PathChange(args, [&](CPath& p) { p.DeletePoint(ZZGI32(args, 1)); }); }
QB_BUILTIN(F_PathClearPoints) { PathChange(args, [](CPath& p) { p.Clear(); }); }
QB_BUILTIN(F_PathReverse) { PathChange(args, [](CPath& p) { p.Reverse(); }); }
QB_BUILTIN(F_PathMirror) { PathChange(args, [](CPath& p) { p.Mirror(); }); }
QB_BUILTIN(F_PathFlip) { PathChange(args, [](CPath& p) { p.Flip(); }); }
QB_BUILTIN(F_PathRotate) { PathChange(args, [&](CPath& p) { p.Rotate(ZZGF(args, 1)); }); }
QB_BUILTIN(F_PathRescale) { PathChange(args, [&](CPath& p) { p.Rescale(ZZGF(args, 1), ZZGF(args, 2)); }); }
QB_BUILTIN(F_PathShift) { PathChange(args, [&](CPath& p) { p.Shift(ZZGF(args, 1), ZZGF(args, 2)); }); }

QB_BUILTIN(F_PathAdd) { RValue_SetReal(result, Path_Add()); }

QB_BUILTIN(F_PathDuplicate) {
    const int index = ZZGI32(args, 0);
    // Tested first so that an absent source gets its own error message and a result of 0, and
    // Path_Duplicate only sees an existing index.
    if (!Path_Exists(index)) {
        Report("Trying to duplicate non-existing path.");
        RValue_SetReal(result, 0);
        return;
    }
    RValue_SetReal(result, Path_Duplicate(index));
}

QB_BUILTIN(F_PathAssign) {
    // Failure shows up only as an error report; result is not written either way.
    if (!Path_Assign(ZZGI32(args, 0), ZZGI32(args, 1))) Report("Error assigning a path.");
}

QB_BUILTIN(F_PathAppend) {
    CPath* dest = PathArg(args);
    const CPath* source = Path_Data(ZZGI32(args, 1));
    // The two tests are independent, so a call with both paths absent reports two errors.
    // Appending needs both.
    if (!dest) Report("Appending to non-existing path.");
    if (!source) Report("Appending a non-existing path.");
    if (dest && source) dest->Append(source);
}

QB_BUILTIN(F_PathDelete) {
    const int index = ZZGI32(args, 0);
    if (!Path_Exists(index)) {
        Report("Trying to delete non-existing path.");
        RValue_SetReal(result, 0);
        return;
    }
    // For an existing path the answer is whether the removal itself succeeded, so 0 can come with
    // or without an error report.
    SetFlag(result, Path_Remove(index));
}

// ---- Scripts and time lines ----

QB_BUILTIN(F_ScriptExists) { SetFlag(result, Script_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_ScriptGetName) { RValue_SetString(result, Script_Name(ZZGI32(args, 0))); }
QB_BUILTIN(F_ScriptGetText) {
    const CScript* script = Script_Data(ZZGI32(args, 0));
    // An absent script gives an empty string, not an error. If GetText returns a temporary, it
    // lives until this whole statement ends, so the pointer holds for the duration of the call.
    RValue_SetString(result, script ? script->GetText().c_str() : "");
}

CTimeLine* TimeLineArg(RValue* args) { return TimeLine_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_TimeLineExists) { SetFlag(result, TimeLine_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_TimeLineGetName) { RValue_SetString(result, TimeLine_Name(ZZGI32(args, 0))); }
QB_BUILTIN(F_TimeLineAdd) { RValue_SetReal(result, TimeLine_Add()); }

QB_BUILTIN(F_TimeLineDelete) {
    const int index = ZZGI32(args, 0);
    // An absent time line is reported and answered with 0 before TimeLine_Delete is tried.
    if (!TimeLine_Exists(index)) {
        Report("Trying to delete non-existing timeline.");
        RValue_SetReal(result, 0);
        return;
    }
    SetFlag(result, TimeLine_Delete(index));
}

QB_BUILTIN(F_TimeLineMomentClear) {
    // The second argument is the step of the moment, handed on as given; an absent time line is
    // ignored without a report.
    if (CTimeLine* t = TimeLineArg(args)) t->ClearMoment(ZZGI32(args, 1));
}

QB_BUILTIN(F_TimeLineClear) {
    if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}

QB_BUILTIN(F_TimeLineSize) {
    const CTimeLine* t = TimeLineArg(args);
    // An empty time line answers 0 and an absent one -1, so a script can tell them apart.
    RValue_SetReal(result, t ? t->GetCount() : -1);
}

QB_BUILTIN(F_TimeLineMaxMoment) {
    const CTimeLine* t = TimeLineArg(args);
    // Gives -1 for an absent time line, 0 for an empty one, and otherwise the time of the last
    // entry: with 3 moments it reads entry 2. That is the largest moment only while the entries
    // are kept in ascending order of time.
    RValue_SetReal(result, !t ? -1 : t->GetCount() > 0 ? t->GetTime(t->GetCount() - 1) : 0);
}

// Kept so that scripts calling it still run: it prints a notice, ignores its arguments and changes
// nothing.
QB_BUILTIN(F_TimeLineMomentAdd) { dbg_csol->Output("timeline_moment_add :: deprecated function\n"); }

QB_BUILTIN(F_TimeLineMomentAddScript) {
    CTimeLine* t = TimeLineArg(args);
    if (!t) return;
    const int32_t step = ZZGI32(args, 1);
    // A negative answer from FindMoment means the step has no moment yet, so one is inserted. Two
    // calls for step 30 therefore insert a moment first and then add the second script to that
    // same moment.
    if (t->FindMoment(step) < 0) t->InsertScriptMoment(step, ZZGI32(args, 2));
    else t->AddMomentScript(step, ZZGI32(args, 2));
}

// ---- Objects ----

CObject* ObjectArg(RValue* args) { return Object_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_ObjectExists) { SetFlag(result, Object_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_ObjectGetName) { RValue_SetString(result, Object_Name(ZZGI32(args, 0))); }

template <typename Read>
void ObjectValue(RValue* result, RValue* args, double absent, Read read) {
    // The caller picks the answer for an absent object: -1 for indices and depth, 0 for the
    // yes-or-no settings.
    const CObject* o = ObjectArg(args);
    RValue_SetReal(result, o ? double(read(*o)) : absent);
}

QB_BUILTIN(F_ObjectGetSprite) { ObjectValue(result, args, -1, [](const CObject& o) { return o.m_spriteIndex; }); }
// A real depth may also be -1, so object_exists is the way to tell that from an absent object.
QB_BUILTIN(F_ObjectGetDepth) { ObjectValue(result, args, -1, [](const CObject& o) { return o.m_depth; }); }
QB_BUILTIN(F_ObjectGetMask) { ObjectValue(result, args, -1, [](const CObject& o) { return o.m_maskIndex; }); }
QB_BUILTIN(F_ObjectGetParent) { ObjectValue(result, args, -1, [](const CObject& o) { return o.m_parentIndex; }); }
// The masked flag is turned into 1 or 0, so scripts never see the bit's own value.
QB_BUILTIN(F_ObjectGetSolid) { ObjectValue(result, args, 0, [](const CObject& o) { return (o.m_flags & OBJECT_SOLID) ? 1 : 0; }); }
QB_BUILTIN(F_ObjectGetVisible) { ObjectValue(result, args, 0, [](const CObject& o) { return (o.m_flags & OBJECT_VISIBLE) ? 1 : 0; }); }
QB_BUILTIN(F_ObjectGetPersistent) {
    ObjectValue(result, args, 0, [](const CObject& o) { return (o.m_flags & OBJECT_PERSISTENT) ? 1 : 0; });
}
// Physics use is held in a field of its own and not in m_flags, which is why F_ObjectSetBit cannot
// be used to change it.
QB_BUILTIN(F_ObjectGetPhysics) { ObjectValue(result, args, 0, [](const CObject& o) { return o.m_usesPhysics ? 1 : 0; }); }

QB_BUILTIN(F_ObjectIsAncestor) {
    const int ancestor = ZZGI32(args, 1);
    // The first argument is the possible descendant and the second the ancestor; swapping them
    // asks a different question.
    ObjectValue(result, args, 0, [&](const CObject& o) { return o.IsDescendantOf(ancestor) ? 1 : 0; });
}

// The field is a template argument, so each table row that names one gets its own plain function,
// which the table can store. It fits only int32_t members of CObject, and the value is stored as
// given.
template <int32_t CObject::*Field>
QB_BUILTIN(F_ObjectSetIndex) {
    if (CObject* o = ObjectArg(args)) o->*Field = ZZGI32(args, 1);
}

// Sets or clears one bit of m_flags and leaves the others alone. Bit should be a mask such as
// OBJECT_SOLID, not a bit number, because it is used directly in the or and the and-not.
template <uint32_t Bit>
QB_BUILTIN(F_ObjectSetBit) {
    CObject* o = ObjectArg(args);
    if (!o) return;
    if (ZZGB(args, 1)) o->m_flags |= Bit;
    else o->m_flags &= ~Bit;
}

// Keeps the parent index and parent pointer in step and refuses links that would break the family
// tree. A refused call leaves the old parent in place.
QB_BUILTIN(F_ObjectSetParent) {
    const int index = ZZGI32(args, 0);
    const int parent = ZZGI32(args, 1);
    // An object cannot be its own parent. This case ends quietly, while a longer cycle is reported
    // further down.
    if (index == parent) return;
    CObject* o = Object_Data(index);
    if (!o) return;
    // Every negative number means no parent and is stored as -1. The pointer is cleared along with
    // the index, so no link to the former parent remains.
    if (parent < 0) {
        o->m_parentIndex = -1;
        o->m_parent = nullptr;
        Object_EventsChanged();
        Object_FamilyShapeChanged();
        return;
    }
    const CObject* p = Object_Data(parent);
    if (!p) {
        Report("Setting a non-existing parent.");
        return;
    }
    // If object 2 already descends from object 1, making 2 the parent of 1 would close a loop, and
    // a walk up the parents would never end. The test must come before either field is changed.
    if (p->IsDescendantOf(index)) {
        Report("Creating a cycle in the parent relation.");
        return;
    }
    o->m_parentIndex = parent;
    if (parent <= 999999) o->m_parent = Object_Data(parent);
    // These calls follow the field changes so that whatever they work out starts from the new
    // parent. The event lists are rebuilt last, after both change notices.
    Object_EventsChanged();
    Object_FamilyShapeChanged();
    Object_BuildEventLists();
}

QB_BUILTIN(F_ObjectAdd) { RValue_SetReal(result, Object_Add()); }

QB_BUILTIN(F_ObjectDelete) {
    const int index = ZZGI32(args, 0);
    // An absent object is reported and answered with 0; otherwise the result is what Object_Delete
    // returns.
    if (!Object_Exists(index)) {
        Report("Trying to delete non-existing object.");
        RValue_SetReal(result, 0);
        return;
    }
    SetFlag(result, Object_Delete(index));
}

QB_BUILTIN(F_ObjectEventClear) {
    CObject* o = ObjectArg(args);
    if (!o) return;
    const int type = ZZGI32(args, 1), number = ZZGI32(args, 2);
    // When the object has no such event there is nothing to remove, so the rebuild of the event
    // lists is skipped.
    if (!o->GetEvent(type, number)) return;
    o->ClearEvent(type, number);
    // The lists are derived from the objects' events, so they are rebuilt after the removal; doing
    // it before would still take in the cleared event.
    Object_BuildEventLists();
}

// Prints a notice only; no event is added and result is not written.
QB_BUILTIN(F_ObjectEventAdd) { dbg_csol->Output("object_event_add :: deprecated function\n"); }

// ---- Room templates ----

CRoom* RoomArg(RValue* args) {
    const int index = ZZGI32(args, 0);
    // The index is tested before the template is fetched, so the room functions below need only a
    // null check.
    return Room_Exists(index) ? Room_Template(index) : nullptr;
}

QB_BUILTIN(F_RoomExists) { SetFlag(result, RoomArg(args) != nullptr); }
QB_BUILTIN(F_RoomGetName) { RValue_SetString(result, Room_Name(ZZGI32(args, 0))); }

QB_BUILTIN(F_RoomSetWidth) {
    if (CRoom* r = RoomArg(args)) r->m_width = ZZGI32(args, 1);
}
QB_BUILTIN(F_RoomSetHeight) {
    if (CRoom* r = RoomArg(args)) r->m_height = ZZGI32(args, 1);
}
QB_BUILTIN(F_RoomSetPersistent) {
    if (CRoom* r = RoomArg(args)) r->m_persistent = ZZGB(args, 1);
}
QB_BUILTIN(F_RoomSetViewEnabled) {
    if (CRoom* r = RoomArg(args)) r->m_viewsEnabled = ZZGB(args, 1);
}

void ReplaceText(char*& text, const char* with) {
    // The old text is freed before the new one is copied, so with must not point into text itself.
    // Afterwards the field owns the copy, and the next replacement frees it here.
    QB_FREE(text);
    text = Room_CopyText(with);
}

QB_BUILTIN(F_RoomSetCaption) {
    if (CRoom* r = RoomArg(args)) ReplaceText(r->m_caption, ZZGS(args, 1));
}
QB_BUILTIN(F_RoomSetCode) {
    // Only the stored text changes; nothing is compiled or run at this point.
    if (CRoom* r = RoomArg(args)) ReplaceText(r->m_codeText, ZZGS(args, 1));
}

QB_BUILTIN(F_RoomSetBackgroundColour) {
    CRoom* r = RoomArg(args);
    if (!r) return;
    // The conversion keeps all 32 bits, so a negative argument becomes a large unsigned word: -1
    // turns into 0xFFFFFFFF.
    r->m_colour = uint32_t(ZZGI32(args, 1));
    r->m_showColour = ZZGB(args, 2);
}

QB_BUILTIN(F_RoomSetBackground) {
    CRoom* r = RoomArg(args);
    const int slot = ZZGI32(args, 1);
    // Slots run from 0 to 7, and a number outside that range is ignored without a report. This
    // test guards the array access on the next line.
    if (!r || slot < 0 || slot > 7) return;
    RoomBackground& b = r->m_backgrounds[slot];
    b.visible = ZZGB(args, 2);
    b.foreground = ZZGB(args, 3);
    b.index = ZZGI32(args, 4);
    b.x = ZZGF(args, 5);
    b.y = ZZGF(args, 6);
    b.tileH = ZZGB(args, 7);
    b.tileV = ZZGB(args, 8);
    // The script function has no scale arguments, so both scales go back to 1 and any earlier
    // scale of this slot is lost.
    b.xscale = b.yscale = 1;
    b.speedH = ZZGF(args, 9);
    b.speedV = ZZGF(args, 10);
    b.alpha = ZZGF(args, 11);
}

QB_BUILTIN(F_RoomSetView) {
    CRoom* r = RoomArg(args);
    const int view = ZZGI32(args, 1);
    // The same limits as for backgrounds: views 0 to 7, with anything else ignored silently.
    if (!r || view < 0 || view > 7) return;
    CView& v = r->m_views[view];
    v.visible = ZZGB(args, 2);
    // The view rectangle is kept as floats, while the port, border, speed and followed values
    // after it are integers and lose any fraction given.
    v.viewX = ZZGF(args, 3);
    v.viewY = ZZGF(args, 4);
    v.viewW = ZZGF(args, 5);
    v.viewH = ZZGF(args, 6);
    v.portX = ZZGI32(args, 7);
    v.portY = ZZGI32(args, 8);
    v.portW = ZZGI32(args, 9);
    v.portH = ZZGI32(args, 10);
    v.borderH = ZZGI32(args, 11);
    v.borderV = ZZGI32(args, 12);
    v.speedH = ZZGI32(args, 13);
    v.speedV = ZZGI32(args, 14);
    // The view's camera is not among the fields written here, so what room_get_camera answers is
    // unchanged by this call.
    v.followed = ZZGI32(args, 15);
}

QB_BUILTIN(F_RoomGetCamera) {
    const CRoom* r = RoomArg(args);
    const int view = ZZGI32(args, 1);
    // The tests run from left to right, so the array is read only for an existing room and a view
    // from 0 to 7; all other calls answer -1.
    RValue_SetReal(result, r && view >= 0 && view <= 7 ? r->m_views[view].camera : -1);
}

QB_BUILTIN(F_RoomAdd) { RValue_SetReal(result, Room_Add()); }
QB_BUILTIN(F_RoomDuplicate) { RValue_SetReal(result, Room_Duplicate(ZZGI32(args, 0))); }
QB_BUILTIN(F_RoomAssign) {
    // The script learns of a failure only through the error report, as result is not written.
    if (!Room_Assign(ZZGI32(args, 0), ZZGI32(args, 1))) Report("Error assigning a room.");
}

QB_BUILTIN(F_RoomInstanceAdd) {
    CRoom* r = RoomArg(args);
    // The answer is what AddInstanceRecord returns for the new record, or -1 when the room does
    // not exist.
    RValue_SetReal(result, r ? r->AddInstanceRecord(ZZGF(args, 1), ZZGF(args, 2), ZZGI32(args, 3)) : -1);
}

QB_BUILTIN(F_RoomInstanceClear) {
    if (CRoom* r = RoomArg(args)) r->ClearInstanceRecords();
}

// The tile record of room_tile_add and room_tile_add_ext, with its colour word.
void TileAdd(RValue* result, RValue* args, float xscale, float yscale, uint32_t colour) {
    // The background is tested before the room, so a missing background is reported even when the
    // room is absent too. An absent room on its own gives -1 with no report.
    if (!Background_Exists(ZZGI32(args, 1))) {
        Report("Background does not exist.");
        RValue_SetReal(result, -1);
        return;
    }
    CRoom* r = RoomArg(args);
    // Arguments 1 to 8 go on in the order the script gave them; only the scales and the colour
    // word differ between the two callers.
    RValue_SetReal(result, r ? r->AddTileRecord(ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4), ZZGI32(args, 5),
                                                ZZGI32(args, 6), ZZGI32(args, 7), ZZGI32(args, 8), xscale, yscale, colour)
                             : -1);
}

// The plain form is the extended one at scale 1, with every byte of the colour word full: white in
// the low 24 bits and alpha 255 in the top byte.
QB_BUILTIN(F_RoomTileAdd) { TileAdd(result, args, 1, 1, 0xFFFFFFFFu); }

QB_BUILTIN(F_RoomTileAddExt) {
    float alpha = ZZGF(args, 11);
    alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;  // NaN stays, and truncates to 0 below
    // Only NaN differs from itself, and converting it to an integer is undefined, so it is caught
    // here and becomes 0. The fraction is cut off: an alpha of 0.5 gives 127.5 and so 127.
    const uint32_t top = alpha == alpha ? uint32_t(alpha * 255.0f) : 0;
    // Alpha goes in the top byte above full white: an alpha of 0.5 makes 0x7FFFFFFF. The scales
    // are arguments 9 and 10, just before alpha.
    TileAdd(result, args, ZZGF(args, 9), ZZGF(args, 10), (top << 24) | 0xFFFFFFu);
}

QB_BUILTIN(F_RoomTileClear) {
    if (CRoom* r = RoomArg(args)) r->ClearTileRecords();
}

// ---- Asset lookups ----

QB_BUILTIN(F_AssetGetIndex) { Asset_FindIndexByName(ZZGS(args, 0), result); }

// Searches the tables one after another for the name and answers the type number of the first that
// holds it.
QB_BUILTIN(F_AssetGetType) {
    // The order of the rows decides between assets that share a name: an object wins over a
    // sprite, giving 0 and not 1. Both sound tables answer 2, so a script sees no difference
    // between them.
    static const struct {
        AssetKind table;
        int type;
    } kOrder[] = {
        {AssetKind::Object, 0},     {AssetKind::Sprite, 1}, {AssetKind::LegacySound, 2}, {AssetKind::Audio, 2},
        {AssetKind::Background, 4}, {AssetKind::Path, 5},   {AssetKind::Font, 7},        {AssetKind::TimeLine, 8},
        {AssetKind::Script, 6},     {AssetKind::Room, 3},   {AssetKind::Shader, 10},
    };
    const char* name = ZZGS(args, 0);
    // Set beforehand so that a name found in no table leaves -1 as the answer.
    RValue_SetReal(result, -1);
    for (const auto& k : kOrder) {
        // An index of 0 is a valid find, so the test is for zero or above.
        if (Asset_FindIn(k.table, name) >= 0) {
            RValue_SetReal(result, k.type);
            return;
        }
    }
}

// A row holds the script name, its function and the number of arguments, where -1 stands for a
// variable number. The count has to cover the highest argument the function reads: F_RoomSetView
// reads args 15, so its row says 16. Some names are aliases for one function, such as the two
// spellings of colour. A fourth value ties a row to one resource model, as for the object depth
// functions and room_get_camera.
const ResourceRow kRows[] = {
    // Scripts.
    {"script_exists", F_ScriptExists, 1},
    {"script_name", F_ScriptGetName, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
    // Paths.
    {"path_exists", F_PathExists, 1},
    {"path_name", F_PathGetName, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_time", F_PathGetTime, 2},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    // Time lines.
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_name", F_TimeLineGetName, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    // Objects.
    {"object_exists", F_ObjectExists, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_depth", F_ObjectGetDepth, 1, ResourceModel::Version1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetIndex<&CObject::m_spriteIndex>, 2},
    {"object_set_depth", F_ObjectSetIndex<&CObject::m_depth>, 2, ResourceModel::Version1},
    {"object_set_mask", F_ObjectSetIndex<&CObject::m_maskIndex>, 2},
    {"object_set_solid", F_ObjectSetBit<OBJECT_SOLID>, 2},
    {"object_set_visible", F_ObjectSetBit<OBJECT_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetBit<OBJECT_PERSISTENT>, 2},
    {"object_set_collisions", F_ObjectSetBit<OBJECT_COLLISIONS>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    // Rooms.
    {"room_exists", F_RoomExists, 1},
    {"room_name", F_RoomGetName, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_get_camera", F_RoomGetCamera, 2, ResourceModel::Version2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
    // Assets.
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

}  // namespace

// Gives the caller a pointer to the static table, which is not to be freed, and a row count worked
// out from the array so that it follows any added row.
const ResourceRow* Resource_AssetRows(int* count) {
    *count = int(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
