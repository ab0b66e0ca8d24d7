// The ds_list and ds_map builtins, and the helpers that build lists and maps
// for the rest of the runner.
#include <cstdio>
#include <initializer_list>

#include "runner/core/function_registry.h"
#include "runner/library/builtin_table.h"
#include "runner/core/value_convert.h"
#include "runner/library/ds_builtin_args.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"

using namespace ds_builtin;

namespace {

// List and map builtins look up their structure and forward to it, adding a mark to the kind of a
// stored value when that value is the index of a nested list or map. Reads strip the marks from
// the copy a script receives, so they stay inside the structures. The helpers after the
// registration let the rest of the runner build the same structures. Many of them pack their
// arguments into values and go through Call to the builtin, which gives them the builtin's checks
// and reports, while others use the tables directly.
DS_BUILTIN(F_DsListCreate) {
    (void)argc;
    (void)args;
    RValue_SetReal(result, DS_Lists().Add(new CDS_List()));
}

DS_BUILTIN(F_DsMapCreate) {
    // The argument is an optional bucket count. It is tested here because I32 would turn a missing
    // one into 0 instead of the default.
    const int32_t buckets = argc >= 1 ? I32(argc, args, 0) : CDS_Map::kDefaultBuckets;
    RValue_SetReal(result, DS_Maps().Add(new CDS_Map(buckets)));
}

// Lists and maps ignore an emptied index inside the table on destroy.
template <typename T>
void DestroyQuietly(DsTable<T>& table, int argc, RValue* args) {
    const int32_t index = I32(argc, args, 0);
    // Only an index that lies outside the table is reported. With Used() at 3, destroying index 1
    // twice is silent the second time, while index 3 or -1 gives the report.
    if (index < 0 || index >= table.Used()) {
        ReportMissing();
        return;
    }
    if (table.Get(index)) table.Destroy(index);
}

DS_BUILTIN(F_DsListDestroy) {
    (void)result;
    DestroyQuietly(DS_Lists(), argc, args);
}

DS_BUILTIN(F_DsMapDestroy) {
    (void)result;
    DestroyQuietly(DS_Maps(), argc, args);
}

using ListCommon = Common<CDS_List, DS_Lists>;
using MapCommon = Common<CDS_Map, DS_Maps>;

// Lists.

DS_BUILTIN(F_DsListAdd) {
    (void)result;
    // As with ds_stack_push, a call without a value is reported before the index is looked at.
    if (argc < 2) {
        ReportMissing();
        return;
    }
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) {
        for (int i = 1; i < argc; ++i) l->Add(&args[i]);
    }
}

DS_BUILTIN(F_DsListInsert) {
    (void)result;
    const int32_t pos = I32(argc, args, 1);
    // The position is passed on as given, with no range check at this level; Replace, Set and
    // Delete are called the same way.
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Insert(pos, Arg(argc, args, 2));
}

DS_BUILTIN(F_DsListReplace) {
    (void)result;
    const int32_t pos = I32(argc, args, 1);
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Replace(pos, Arg(argc, args, 2));
}

DS_BUILTIN(F_DsListSet) {
    (void)result;
    const int32_t pos = I32(argc, args, 1);
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Set(pos, Arg(argc, args, 2), nullptr);
}

DS_BUILTIN(F_DsListSetPre) {
    const int32_t pos = I32(argc, args, 1);
    CDS_List* l = Lookup(DS_Lists(), argc, args);
    if (!l) return;
    l->Set(pos, Arg(argc, args, 2), nullptr);
    // The result is copied from the argument, not read back from the list, so it is the new value
    // whatever Set did with the position. A dead list has returned above with the result
    // untouched.
    DS_CopyValue(result, Arg(argc, args, 2));
}

DS_BUILTIN(F_DsListSetPost) {
    const int32_t pos = I32(argc, args, 1);
    // Passing the result lets Set itself write what the script gets back; the other two set forms
    // pass null there.
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Set(pos, Arg(argc, args, 2), result);
}

DS_BUILTIN(F_DsListDelete) {
    (void)result;
    const int32_t pos = I32(argc, args, 1);
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Delete(pos);
}

DS_BUILTIN(F_DsListFindIndex) {
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) RValue_SetReal(result, l->FindIndex(Arg(argc, args, 1)));
}

DS_BUILTIN(F_DsListFindValue) {
    const int32_t pos = I32(argc, args, 1);
    // GetValue may return null, which becomes undefined. The marks are cleared in the result only,
    // and the stored entry keeps its own.
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) ResultUnmarked(result, l->GetValue(pos));
}

// The mark is or-ed into the entry inside the list, so it persists and adds to any mark already
// there. The script gets the value back without marks, or undefined when there is no entry at that
// position. Whether the entry really names a live list or map is not checked here.
void MarkListEntry(RValue* result, int argc, RValue* args, uint32_t mark) {
    const int32_t pos = I32(argc, args, 1);
    CDS_List* l = Lookup(DS_Lists(), argc, args);
    if (!l) return;
    RValue* v = l->GetValue(pos);
    if (v) v->kind |= mark;
    ResultUnmarked(result, v);
}

DS_BUILTIN(F_DsListMarkAsList) { MarkListEntry(result, argc, args, kDsMarkList); }
DS_BUILTIN(F_DsListMarkAsMap) { MarkListEntry(result, argc, args, kDsMarkMap); }

DS_BUILTIN(F_DsListSort) {
    (void)result;
    const bool ascending = Bool(argc, args, 1);
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Sort(ascending);
}

DS_BUILTIN(F_DsListShuffle) {
    (void)result;
    if (CDS_List* l = Lookup(DS_Lists(), argc, args)) l->Shuffle();
}

// Maps.

DS_BUILTIN(F_DsMapAdd) {
    // The 0 stands both for a dead map and for an Add that returned false; only a successful Add
    // changes it to 1.
    RValue_SetReal(result, 0.0);
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) {
        if (m->Add(Arg(argc, args, 1), Arg(argc, args, 2))) RValue_SetReal(result, 1.0);
    }
}

DS_BUILTIN(F_DsMapSet) {
    (void)result;
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) m->Set(Arg(argc, args, 1), Arg(argc, args, 2), nullptr);
}

DS_BUILTIN(F_DsMapSetPre) {
    // Copied before the lookup, so the script gets its value back even when the map is dead.
    // F_DsListSetPre copies only after a successful lookup.
    DS_CopyValue(result, Arg(argc, args, 2));
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) m->Set(Arg(argc, args, 1), Arg(argc, args, 2), nullptr);
}

DS_BUILTIN(F_DsMapSetPost) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) m->Set(Arg(argc, args, 1), Arg(argc, args, 2), result);
}

// The value of the nested forms: a plain real naming a live structure, given
// its mark; false after the report otherwise.
bool NestedValue(const RValue* value, uint32_t mark, RValue* marked) {
    const bool isList = mark == kDsMarkList;
    // The whole kind word is compared, so a value that already carries a mark is refused, and so
    // is an index held as a 64-bit integer.
    const bool live = value->kind == VALUE_REAL &&
                      (isList ? DS_Lists().Get(Real_TruncInt32(value->val)) != nullptr
                              : DS_Maps().Get(Real_TruncInt32(value->val)) != nullptr);
    if (!live) {
        Error_ReportScript(isList ? "Invalid list index for value" : "Invalid map index for value", false);
        return false;
    }
    *marked = *value;
    // The mark goes on the copy, which leaves the script's own argument unmarked. The plain
    // assignment is enough because a real owns no storage.
    marked->kind |= mark;
    return true;
}

void AddNested(RValue* result, int argc, RValue* args, uint32_t mark, bool replace) {
    RValue_SetReal(result, 0.0);
    CDS_Map* m = Lookup(DS_Maps(), argc, args);
    RValue marked;
    // The order matters: a dead map stops the test before NestedValue runs, so only one report is
    // made. marked is filled only when NestedValue returns true and must not be read otherwise.
    if (!m || !NestedValue(Arg(argc, args, 2), mark, &marked)) return;
    const bool done = replace ? m->Replace(Arg(argc, args, 1), &marked) : m->Add(Arg(argc, args, 1), &marked);
    if (done) RValue_SetReal(result, 1.0);
}

DS_BUILTIN(F_DsMapAddList) { AddNested(result, argc, args, kDsMarkList, false); }
DS_BUILTIN(F_DsMapAddMap) { AddNested(result, argc, args, kDsMarkMap, false); }
DS_BUILTIN(F_DsMapReplaceList) { AddNested(result, argc, args, kDsMarkList, true); }
DS_BUILTIN(F_DsMapReplaceMap) { AddNested(result, argc, args, kDsMarkMap, true); }

DS_BUILTIN(F_DsMapReplace) {
    RValue_SetReal(result, 0.0);
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) {
        if (m->Replace(Arg(argc, args, 1), Arg(argc, args, 2))) RValue_SetReal(result, 1.0);
    }
}

DS_BUILTIN(F_DsMapDelete) {
    (void)result;
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) m->Delete(Arg(argc, args, 1));
}

DS_BUILTIN(F_DsMapExists) {
    // A dead map leaves the result untouched after the report, unlike the add and replace
    // builtins, which answer 0.
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) RValue_SetReal(result, m->Exists(Arg(argc, args, 1)) ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapFindValue) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) {
        const MapElement* e = m->Find(Arg(argc, args, 1));
        // A missing key gives undefined, just as a stored undefined would; ds_map_exists is what
        // tells the two apart.
        ResultUnmarked(result, e ? &e->value : nullptr);
    }
}

// Turns the element found by the four walking builtins into its key. A null element gives
// undefined, so a script that starts at ds_map_find_first and feeds each key to ds_map_find_next
// can stop there.
void ResultKey(RValue* result, const MapElement* e) { ResultUnmarked(result, e ? &e->key : nullptr); }

DS_BUILTIN(F_DsMapFindFirst) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) ResultKey(result, m->FindFirst());
}
DS_BUILTIN(F_DsMapFindLast) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) ResultKey(result, m->FindLast());
}
DS_BUILTIN(F_DsMapFindNext) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) ResultKey(result, m->FindNext(Arg(argc, args, 1)));
}
DS_BUILTIN(F_DsMapFindPrevious) {
    if (CDS_Map* m = Lookup(DS_Maps(), argc, args)) ResultKey(result, m->FindPrevious(Arg(argc, args, 1)));
}

// Runs a builtin from C++ with a list of values as its arguments. The array behind the list lasts
// until the call is over and is const underneath, so the builtin must not write to its arguments.
// Without a result slot, a throwaway one is used and freed afterwards; a slot the caller passes
// stays the caller's to free. The arguments are not freed here either.
void Call(BuiltinFunction f, RValue* result, std::initializer_list<RValue> args) {
    RValue undefined = {{0.0}, 0, VALUE_UNDEFINED};
    f(result ? result : &undefined, nullptr, nullptr, static_cast<int>(args.size()), const_cast<RValue*>(args.begin()));
    RValue_Free(&undefined);
}

RValue RealValue(double d) { return RValue{{d}, 0, VALUE_REAL}; }

// A map builtin with a string key made from text, then freed.
void MapCallWithKey(BuiltinFunction f, int32_t map, const char* key, const RValue& value) {
    RValue k = {{0.0}, 0, VALUE_UNDEFINED};
    RValue_SetString(&k, key);
    Call(f, nullptr, {RealValue(map), k, value});
    // The key is freed as soon as the builtin returns, so the map must hold its own copy by then.
    RValue_Free(&k);
}

}  // namespace

void DS_RegisterListMapFunctions() {
    // ds_list_add is registered with -1 because it takes any number of values after the index.
    static const BuiltinTableEntry kLists[] = {
        {"ds_list_create", F_DsListCreate, 0, true},
        {"ds_list_destroy", F_DsListDestroy, 1, true},
        {"ds_list_clear", ListCommon::Clear, 1, true},
        {"ds_list_copy", ListCommon::Copy, 2, true},
        {"ds_list_size", ListCommon::Size, 1, true},
        {"ds_list_empty", ListCommon::Empty, 1, true},
        {"ds_list_add", F_DsListAdd, -1, true},
        {"ds_list_insert", F_DsListInsert, 3, true},
        {"ds_list_replace", F_DsListReplace, 3, true},
        {"ds_list_set", F_DsListSet, 3, true},
        {"ds_list_set_pre", F_DsListSetPre, 3, true},
        {"ds_list_set_post", F_DsListSetPost, 3, true},
        {"ds_list_delete", F_DsListDelete, 2, true},
        {"ds_list_find_index", F_DsListFindIndex, 2, true},
        {"ds_list_find_value", F_DsListFindValue, 2, true},
        {"ds_list_mark_as_list", F_DsListMarkAsList, 2, true},
        {"ds_list_mark_as_map", F_DsListMarkAsMap, 2, true},
        {"ds_list_sort", F_DsListSort, 2, true},
        {"ds_list_shuffle", F_DsListShuffle, 1, true},
    };
    static const BuiltinTableEntry kMaps[] = {
        {"ds_map_create", F_DsMapCreate, 0, true},
        {"ds_map_destroy", F_DsMapDestroy, 1, true},
        {"ds_map_clear", MapCommon::Clear, 1, true},
        {"ds_map_copy", MapCommon::Copy, 2, true},
        {"ds_map_size", MapCommon::Size, 1, true},
        {"ds_map_empty", MapCommon::Empty, 1, true},
        {"ds_map_add", F_DsMapAdd, 3, true},
        {"ds_map_set", F_DsMapSet, 3, true},
        {"ds_map_set_pre", F_DsMapSetPre, 3, true},
        {"ds_map_set_post", F_DsMapSetPost, 3, true},
        {"ds_map_add_list", F_DsMapAddList, 3, true},
        {"ds_map_add_map", F_DsMapAddMap, 3, true},
        {"ds_map_replace", F_DsMapReplace, 3, true},
        {"ds_map_replace_list", F_DsMapReplaceList, 3, true},
        {"ds_map_replace_map", F_DsMapReplaceMap, 3, true},
        {"ds_map_delete", F_DsMapDelete, 2, true},
        {"ds_map_exists", F_DsMapExists, 2, true},
        {"ds_map_find_value", F_DsMapFindValue, 2, true},
        {"ds_map_find_first", F_DsMapFindFirst, 1, true},
        {"ds_map_find_last", F_DsMapFindLast, 1, true},
        {"ds_map_find_next", F_DsMapFindNext, 2, true},
        {"ds_map_find_previous", F_DsMapFindPrevious, 2, true},
    };
    Builtin_AddTable(kLists);
    // Text forms are registered right after their kind, here for lists and below for maps, so
    // DS_RegisterFunctions need not add them.
    DS_RegisterTextFunctions(DS_TEXT_LIST);
    Builtin_AddTable(kMaps);
    DS_RegisterTextFunctions(DS_TEXT_MAP);
}

// Helpers for the rest of the runner.

int32_t DsMap_AllocIndex() { return DS_Maps().AllocIndex(); }
int32_t DsList_AllocIndex() { return DS_Lists().AllocIndex(); }

CDS_Map* DsMap_Get(int32_t index) { return DS_Maps().Get(index); }
// Going through the builtin brings its quiet rule along: destroying an already emptied index does
// nothing, and one outside the table is reported.
void DsMap_Destroy(int32_t index) { Call(F_DsMapDestroy, nullptr, {RealValue(index)}); }
int32_t DsMap_Create() { return DS_Maps().Add(new CDS_Map()); }

// The map is filled before it enters the table, so its index never names a half-built map. A count
// of 0 gives an empty map. What AddKeyValue returns is ignored, so a pair it refuses is dropped
// without notice.
int32_t DsMap_CreateFromPairs(int count, const DsMapPair* pairs) {
    CDS_Map* map = new CDS_Map();
    for (int i = 0; i < count; ++i) map->AddKeyValue(pairs[i].key, pairs[i].real, pairs[i].text);
    return DS_Maps().Add(map);
}

void DsMap_Clear(int32_t map) {
    if (CDS_Map* m = DS_Maps().Get(map)) {
        m->Clear();
    } else {
        ReportMissing();
    }
}

void DsMap_AddInt(int32_t map, const char* key, int32_t n) { DsMap_AddReal(map, key, n); }
// Uses the add builtin, not set, so whether a key that is already present is accepted depends on
// CDS_Map::Add. The outcome is not returned to the caller.
void DsMap_AddReal(int32_t map, const char* key, double x) { MapCallWithKey(F_DsMapAdd, map, key, RealValue(x)); }
// Stored as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would
// turn into 9007199254740992.
void DsMap_AddInt64(int32_t map, const char* key, int64_t n) {
    RValue v = {{0.0}, 0, VALUE_INT64};
    v.v64 = n;
    MapCallWithKey(F_DsMapAdd, map, key, v);
}
void DsMap_AddString(int32_t map, const char* key, const char* text) {
    RValue v = {{0.0}, 0, VALUE_UNDEFINED};
    RValue_SetString(&v, text);
    MapCallWithKey(F_DsMapAdd, map, key, v);
    // The text value belongs to this function and is freed after the call, under the same
    // condition as the key: the map keeps its own copy.
    RValue_Free(&v);
}
// The list must already be live, since the builtin checks its index. Otherwise the error is
// reported and the key is not added.
void DsMap_AddList(int32_t map, const char* key, int32_t list) {
    MapCallWithKey(F_DsMapAddList, map, key, RealValue(list));
}

// No report for the runner's own callers, but never a write through a dead index.
bool DsMap_AddRealDirect(int32_t map, const char* key, double x) {
    CDS_Map* m = DS_Maps().Get(map);
    // False covers both a dead map and a refused pair, and the caller cannot tell which it was.
    return m && m->AddKeyValue(key, x, nullptr);
}
bool DsMap_AddStringDirect(int32_t map, const char* key, const char* text) {
    CDS_Map* m = DS_Maps().Get(map);
    return m && m->AddKeyValue(key, 0.0, text);
}

int32_t DsList_Create() {
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    // The builtin reads no arguments, so a null array with a count of 0 is fine. The index comes
    // back as a real and is narrowed to an integer below.
    F_DsListCreate(&result, nullptr, nullptr, 0, nullptr);
    return static_cast<int32_t>(result.val);
}

void DsList_Clear(int32_t list) { Call(ListCommon::Clear, nullptr, {RealValue(list)}); }

// Despite the name, what is stored is a VALUE_INT64, so large numbers keep all their digits. The
// value owns nothing and needs no freeing.
void DsList_AddReal(int32_t list, int64_t n) {
    CDS_List* l = DS_Lists().Get(list);
    if (!l) {
        ReportMissing();
        return;
    }
    RValue v = {{0.0}, 0, VALUE_INT64};
    v.v64 = n;
    l->Add(&v);
}

// Appends the map's index as a plain real, then marks that entry as a map. The entry is found as
// the last one: a list of 4 grows to 5 and entry 4 gets the mark. The map index itself is not
// checked.
void DsList_AddMap(int32_t list, int32_t map) {
    Call(F_DsListAdd, nullptr, {RealValue(list), RealValue(map)});
    // A dead list has been reported by the add above; this test avoids a second report and gives
    // the size needed for the position.
    if (CDS_List* l = DS_Lists().Get(list)) {
        RValue ignored = {{0.0}, 0, VALUE_UNDEFINED};
        Call(F_DsListMarkAsMap, &ignored, {RealValue(list), RealValue(l->Size() - 1)});
        RValue_Free(&ignored);
    }
}
