// What compiled game code calls besides builtins by index: scripts by index
// and `with` iteration over self, other, all, an object or an instance.
//
// Invariant: the with-collection list is empty between collections (every
// collection unlinks every instance it gathered), and an instance is on it
// at most once. A with record's array holds a null entry first, then the
// instances still to visit; the cursor is one past the next one.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class CObject;

RValue* Script_Call(CInstance* self, CInstance* other, RValue* result, int argc, int scriptIndex, RValue** args);

struct WithRecord {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** array;
    CInstance** cursor;
};

// The targets of `with` that are not objects or instance ids.
enum : int32_t {
    WITH_SELF = -1,
    WITH_OTHER = -2,
    WITH_ALL = -3,
    WITH_NOONE = -4,
    WITH_GLOBAL = -5,
    WITH_SELF_ALT = -6,
    WITH_LOCAL = -7,
};
constexpr int32_t kFirstInstanceId = 100000;

// Compiled code: n = With_Begin(...); if (n > 0) do body while (With_Next(...));
// With_End(...) in every case.
int With_Begin(WithRecord* record, CInstance** self, CInstance** other, int32_t target);
bool With_Next(WithRecord* record, CInstance** self);
void With_End(WithRecord* record, CInstance** self, CInstance** other);
int With_CollectObject(WithRecord* record, CInstance** self, CInstance** other, int objectIndex);

void WithList_Clear();
void WithList_Add(CInstance* instance);
bool WithList_AddCheck(CInstance* instance);
int WithList_Count();
// Stores, for each listed instance from the first, the one before it (null
// for the first) at *at onward, makes each in turn *self and unlinks it;
// returns the position after the last stored entry.
CInstance** WithList_Drain(CInstance** at, CInstance** self);
void WithList_AddObjectList(CObject* object);
void WithList_AddPendingChanged(CObject* object);
void WithList_AddPendingReactivated(CObject* object);
