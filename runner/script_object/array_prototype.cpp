// The Array constructor and the members of Array.prototype. The generic
// members go through [[Get]], [[Put]] and [[Delete]] by index name; sort,
// unshift, the searches and the iteration members work on the element store,
// where an element that is an accessor is read through its getter and
// written through its setter as [[Get]] and [[Put]] would.
//
// A callback may change the array it walks: the iteration members look at
// the store again at each index, and sort orders a held copy of the slots
// and writes it back, so no slot is read after the store moved or shrank.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_budget.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

uint64_t g_JS_SortComparisons = 0;

namespace {

constexpr uint32_t kElementAttributes = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;

std::string Name(uint64_t k) { return std::to_string(k); }

const char* Chars(const RValue* v) {
    const char* t = RValue_GetStringText(v);
    return t ? t : "";
}

ZZObjectBase* ThisObject(CInstance* self) {
    if (!self) JS_ThrowTypeError("NoMessage");
    return self ? JS_AsObject(self) : nullptr;
}

// The "length" of o through [[Get]], as ZZGU32 reads it; false while an
// exception travels.
bool Length(ZZObjectBase* o, uint64_t* out) {
    RValue l = JS_Unset();
    JS_Get(o, &l, "length");
    if (JS_Unwinding()) {
        RValue_Free(&l);
        return false;
    }
    *out = ZZGU32(&l, 0);
    RValue_Free(&l);
    return true;
}

bool Get(ZZObjectBase* o, uint64_t k, RValue* out) {
    JS_Get(o, out, Name(k).c_str());
    return !JS_Unwinding();
}

// [[HasProperty]]: present along the chain.
bool Has(ZZObjectBase* o, uint64_t k) {
    RValue v = JS_Unset();
    JS_GetProperty(o, &v, Name(k).c_str());
    const bool present = JS_Kind(&v) != VALUE_UNSET;
    RValue_Free(&v);
    return present;
}

bool Put(ZZObjectBase* o, uint64_t k, RValue* value, bool throwFlag) {
    JS_Put(o, value, Name(k).c_str(), throwFlag);
    return !JS_Unwinding();
}

bool Delete(ZZObjectBase* o, uint64_t k, bool throwFlag) {
    RValue out = JS_Unset();
    JS_Delete(o, &out, Name(k).c_str(), throwFlag);
    RValue_Free(&out);
    return !JS_Unwinding();
}

bool PutLength(ZZObjectBase* o, uint64_t length, bool throwFlag) {
    RValue v = JS_Unset();
    RValue_SetReal(&v, double(length));
    JS_Put(o, &v, "length", throwFlag);
    return !JS_Unwinding();
}

// Moves element `from` to `to` through the generic operations: a present
// element is put, an absent one deletes its target.
bool Move(ZZObjectBase* o, uint64_t from, uint64_t to) {
    if (!Has(o, from)) return Delete(o, to, true);
    RValue v = JS_Unset();
    const bool ok = Get(o, from, &v) && Put(o, to, &v, true);
    RValue_Free(&v);
    return ok;
}

// A new array value; its store.
ZZObjectBase* NewArray(RValue* array, int32_t count) {
    *array = JS_Unset();
    JS_Array_New(array, count);
    return JS_IsObject(array) ? JS_ElementStore(array->pObj) : nullptr;
}

void Define(ZZObjectBase* o, uint64_t k, const RValue* value) {
    RValue d = JS_Unset();
    RValue_Assign(&d, value);
    d.flags = kElementAttributes;
    JS_DefineOwnProperty(o, Name(k).c_str(), &d, false);
    RValue_Free(&d);
}

// Appends a copy at the store's end (attributes 7); false after the RangeError.
bool Append(ZZObjectBase* store, const RValue* value) {
    RValue copy = JS_Unset();
    RValue_Assign(&copy, value);
    copy.flags = kElementAttributes;
    const bool ok = JS_ArrayStore_Set(store, uint64_t(JS_ElementCount(store)), &copy);
    RValue_Free(&copy);
    return ok;
}

// Index arguments: ZZGI32 of argument i, or the fallback when it is absent.
int64_t IndexArgument(int argc, RValue* args, int i, int64_t absent) { return i < argc ? ZZGI32(args, i) : absent; }

// A start or end made relative to the length: negative counts from the end.
uint64_t Relative(int64_t v, uint64_t length) {
    if (v < 0) return uint64_t(std::max<int64_t>(int64_t(length) + v, 0));
    return std::min<uint64_t>(uint64_t(v), length);
}

bool Absent(const RValue* v) { return JS_Kind(v) == VALUE_UNSET || JS_Kind(v) == VALUE_UNDEFINED; }

// True when a data element of the store may not be written (frozen; an
// undefined one counts as absent, as for [[Put]], and an accessor takes
// its value through its setter): the members that move elements in the
// store itself refuse such an array.
bool HoldsReadOnly(ZZObjectBase* store) {
    for (int i = 0; store && i < JS_ElementCount(store); ++i) {
        const RValue& e = JS_Element(store, i);
        if (!Absent(&e) && !JS_IsAccessorRecord(&e) && !(e.flags & JS_WRITABLE)) return true;
    }
    return false;
}

// The text of join and toLocaleString: each element through `text`, which
// gives its form in `piece` (a string, or unset for nothing) and answers
// false to end the member. The text's growth is asked of the memory budget
// first (a watch's: an array of one long text many times joins to far more
// than it holds); refused, the member ends without a result.
template <typename Text>
void JoinWith(RValue* result, ZZObjectBase* o, const char* separator, Text text) {
    uint64_t length;
    if (!Length(o, &length)) return;
    std::string out;
    MemoryBudgetGrowth grown;
    const size_t separatorLength = std::strlen(separator);
    bool previousAbsent = false;
    for (uint64_t k = 0; k < length; ++k) {
        if (k > 0 && !previousAbsent) {
            if (!grown.Reach(uint64_t{out.size()} + separatorLength)) return;
            out += separator;
        }
        RValue element = JS_Unset(), piece = JS_Unset();
        if (!Get(o, k, &element)) return RValue_Free(&element);
        previousAbsent = JS_Kind(&element) == VALUE_UNSET;
        bool ok = previousAbsent || JS_Kind(&element) == VALUE_UNDEFINED || JS_Kind(&element) == VALUE_NULL ||
                  text(&element, &piece);
        if (ok && JS_Kind(&piece) == VALUE_STRING && piece.pRefString) {
            ok = grown.Reach(uint64_t{out.size()} + uint64_t(piece.pRefString->m_size) + 1);
            if (ok) out.append(Chars(&piece), size_t(piece.pRefString->m_size));
        }
        RValue_Free(&piece);
        RValue_Free(&element);
        if (!ok) return;
    }
    RValue_SetString(result, out.c_str());
}

// Iteration members.

enum class Walk { Every, Some, ForEach, Map, Filter };

struct WalkNames {
    const char* notCallable;
    const char* callFailed;
};

const WalkNames kWalkNames[] = {
    {"Could not call comparison function from Array.prototype.every",
     "Type error occurred in function called by Array.prototype.every"},
    {"Could not call comparison function from Array.prototype.some",
     "Type error occurred in function called by Array.prototype.some"},
    {"Could not call comparison function from Array.prototype.forEach",
     "Type error occurred in function called by Array.prototype.forEach"},
    {"Could not call comparison function from Array.prototype.map",
     "Type error occurred in function called by Array.prototype.map"},
    {"Could not call comparison function from Array.prototype.filter",
     "Type error occurred in function called by Array.prototype.filter"},
    {"Could not call comparison function from Array.prototype.reduce",
     "Type error occurred in function called by Array.prototype.reduce"},
    {"Could not call comparison function from Array.prototype.reduceRight",
     "Type error occurred in function called by Array.prototype.reduceRight"},
};

// Element k as the store holds it now: null past the current length (a
// callback may have shortened the array) or for a hole.
RValue* StoredElement(ZZObjectBase* o, uint64_t k) {
    ZZObjectBase* store = JS_ElementStore(o);
    if (!store || k >= uint64_t(JS_ElementCount(store))) return nullptr;
    RValue* v = &JS_Element(store, int(k));
    return JS_Kind(v) == VALUE_UNSET ? nullptr : v;
}

// Calls the callback with (extra..., value, k, array); false when the member ends.
bool CallBack(ZZObjectBase* self, ZZObjectBase* function, ZZObjectBase* o, const RValue* accumulator,
              const RValue* value, uint64_t k, RValue* answer, const WalkNames& names) {
    RValue call[4] = {JS_Unset(), JS_Unset(), JS_Unset(), JS_Unset()};
    int n = 0;
    if (accumulator) RValue_Assign(&call[n++], accumulator);
    RValue_Assign(&call[n++], value);
    RValue_SetReal(&call[n++], double(k));
    JS_SetObject(&call[n++], o);
    const int status = JS_CallFunctionObject(self, answer, function, n, call);
    for (RValue& v : call) RValue_Free(&v);
    if (status == 1) JS_ThrowTypeError(names.callFailed);
    return status == 0 && !JS_Unwinding();
}

void Iterate(Walk walk, RValue* result, CInstance* self, int argc, RValue* args) {
    const WalkNames& names = kWalkNames[int(walk)];
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    if (argc < 1 || !JS_IsCallable(&args[0])) return JS_ThrowTypeError(names.notCallable);
    ZZObjectBase* function = args[0].pObj;
    ZZObjectBase* thisArgument = argc > 1 && JS_IsObject(&args[1]) ? args[1].pObj : nullptr;
    ZZObjectBase* store = JS_ElementStore(o);
    const uint64_t length = store ? uint64_t(JS_ElementCount(store)) : 0;
    ZZObjectBase* made = nullptr;
    ZZObjectBase* madeStore = nullptr;
    switch (walk) {
        case Walk::Every: JS_SetBool(result, false); break;
        case Walk::Some: JS_SetBool(result, true); break;
        case Walk::ForEach: break;
        case Walk::Map:
        case Walk::Filter: {
            RValue array;
            madeStore = NewArray(&array, walk == Walk::Map ? int32_t(length) : 0);
            made = array.pObj;
            RValue_Free(result);
            *result = array;
            break;
        }
    }
    // The array map and filter build is held by the caller's result alone.
    const GCHeldValues building(result);
    for (uint64_t k = 0; k < length; ++k) {
        const RValue* stored = StoredElement(o, k);
        if (!stored) continue;
        RValue value = JS_Unset(), answer = JS_Undefined();
        RValue_Assign(&value, stored);
        const GCHeldValues element(&value);
        if (!JS_ElementForScript(o, &value)) return RValue_Free(&value);
        const bool called = CallBack(thisArgument, function, o, nullptr, &value, k, &answer, names);
        bool stop = !called;
        if (called) {
            switch (walk) {
                case Walk::Every:
                    if (!JS_ToBoolean(&answer)) stop = true;
                    break;
                case Walk::Some:
                    if (JS_ToBoolean(&answer)) stop = true;
                    break;
                case Walk::ForEach: break;
                case Walk::Map:
                    answer.flags = kElementAttributes;
                    JS_Array_PutByName(made, &answer, Name(k).c_str());
                    break;
                case Walk::Filter:
                    if (JS_ToBoolean(&answer)) Append(madeStore, &value);
                    break;
            }
        }
        RValue_Free(&value);
        RValue_Free(&answer);
        if (stop) return;
    }
    if (walk == Walk::Every) JS_SetBool(result, true);
    if (walk == Walk::Some) JS_SetBool(result, false);
}

void Reduce(bool right, RValue* result, CInstance* self, int argc, RValue* args) {
    const WalkNames& names = kWalkNames[right ? 6 : 5];
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    if (argc < 1 || !JS_IsCallable(&args[0])) return JS_ThrowTypeError(names.notCallable);
    ZZObjectBase* function = args[0].pObj;
    ZZObjectBase* store = JS_ElementStore(o);
    const int64_t length = store ? JS_ElementCount(store) : 0;
    RValue accumulator = JS_Undefined();
    // A native callback is handed it (and the element) in a list of ours,
    // which nothing else may hold.
    const GCHeldValues heldAccumulator(&accumulator);
    int64_t k = right ? length - 1 : 0;
    const int64_t step = right ? -1 : 1;
    if (argc >= 2) {
        RValue_Assign(&accumulator, &args[1]);
    } else if (length == 0) {
        RValue_Free(result);
        *result = JS_Undefined();
        return;
    } else {
        RValue_Assign(&accumulator, &JS_Element(store, int(k)));
        if (!JS_ElementForScript(o, &accumulator)) return RValue_Free(&accumulator);
        k += step;
    }
    for (; k >= 0 && k < length; k += step) {
        const RValue* stored = StoredElement(o, uint64_t(k));
        if (!stored) continue;
        RValue value = JS_Unset(), answer = JS_Undefined();
        RValue_Assign(&value, stored);
        const GCHeldValues element(&value);
        if (!JS_ElementForScript(o, &value)) {
            RValue_Free(&value);
            RValue_Free(&accumulator);
            return;
        }
        const bool called = CallBack(nullptr, function, o, &accumulator, &value, uint64_t(k), &answer, names);
        RValue_Free(&value);
        if (!called) {
            RValue_Free(&answer);
            RValue_Free(&accumulator);
            return;
        }
        RValue_Free(&accumulator);
        accumulator = answer;
    }
    RValue_Free(result);
    *result = accumulator;
}

// Sorting.

// One value being sorted, with its text when that was made before the sort:
// its first eight bytes, zero-padded and read big-endian, order as the text's
// start does, so most comparisons end there.
struct SortEntry {
    RValue value;
    RValue key;  // unset: not made yet
    const char* text;
    uint64_t prefix;
};

void MakeKey(SortEntry* e) {
    F_JS_ToString(&e->key, &e->value);
    e->text = Chars(&e->key);
    e->prefix = 0;
    for (int i = 0; i < 8 && e->text[i]; ++i) e->prefix |= uint64_t(uint8_t(e->text[i])) << (56 - 8 * i);
}

// Byte order of two made keys, as strcmp gives it.
int KeyOrder(const SortEntry* a, const SortEntry* b) {
    if (a->prefix != b->prefix) return a->prefix < b->prefix ? -1 : 1;
    // Equal starts: a text shorter than eight bytes ended in both.
    if ((a->prefix & 0xFF) == 0) return 0;
    return std::strcmp(a->text + 8, b->text + 8);
}

struct SortContext {
    ZZObjectBase* function = nullptr;  // null: the default comparator
    int abortCode = 0;                 // -5 a conversion failed, -4 an exception travels
};

// The text of an entry for the default order (made now into *scratch when
// it was not made before the sort); null with the abort code set.
const char* SortText(SortContext* c, SortEntry* e, RValue* scratch) {
    if (JS_Kind(&e->key) == VALUE_STRING) return Chars(&e->key);
    const int status = F_JS_ToString(scratch, &e->value);
    c->abortCode = JS_Unwinding() ? -4 : JS_SortAbortCode(status);
    return c->abortCode == 0 ? Chars(scratch) : nullptr;
}

// The order of a and b: negative when a sorts first, positive when b does,
// 0 when they tie; 0 with *abort set to end the whole sort.
int SortCompare(SortContext* c, SortEntry* a, SortEntry* b, bool* abort) {
    ++g_JS_SortComparisons;
    if (c->function) {
        RValue call[2] = {JS_Unset(), JS_Unset()};
        RValue_Assign(&call[0], &a->value);
        RValue_Assign(&call[1], &b->value);
        RValue answer = JS_Undefined(), n = JS_Unset();
        const int status = JS_CallFunctionObject(nullptr, &answer, c->function, 2, call);
        RValue_Free(&call[0]);
        RValue_Free(&call[1]);
        if (status != 0 || JS_Unwinding()) {
            RValue_Free(&answer);
            c->abortCode = -4;
            *abort = true;
            return 0;
        }
        F_JS_ToNumber(&n, &answer);
        RValue_Free(&answer);
        const double d = JS_Kind(&n) == VALUE_REAL ? std::trunc(n.val) : 0.0;
        RValue_Free(&n);
        if (JS_Unwinding()) {
            c->abortCode = -4;
            *abort = true;
            return 0;
        }
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    // Undefined values and holes sort last.
    if (Absent(&a->value)) return Absent(&b->value) ? 0 : 1;
    if (Absent(&b->value)) return -1;
    if (a->text && b->text) return KeyOrder(a, b);
    RValue scratchA = JS_Unset(), scratchB = JS_Unset();
    const char* x = SortText(c, a, &scratchA);
    const char* y = x ? SortText(c, b, &scratchB) : nullptr;
    const int order = x && y ? std::strcmp(x, y) : 0;  // unsigned bytes
    RValue_Free(&scratchA);
    RValue_Free(&scratchB);
    if (c->abortCode != 0) *abort = true;
    return order;
}

// Sifts the value at `root` down the heap of the n values from `base`
// (children of i at 2i + 1 and 2i + 2), the larger child going up.
void SiftDown(SortEntry* base, int64_t root, int64_t n, SortContext* context, bool* abort) {
    for (int64_t child; (child = 2 * root + 1) < n; root = child) {
        if (child + 1 < n) {
            const int order = SortCompare(context, &base[child], &base[child + 1], abort);
            if (*abort) return;
            if (order < 0) ++child;
        }
        const int order = SortCompare(context, &base[root], &base[child], abort);
        if (*abort || order >= 0) return;
        std::swap(base[root], base[child]);
    }
}

// The fallback for a range the pivots failed to halve: a heap sort, at most
// about 2 n log2 n comparisons whatever the comparator answers.
void HeapSort(SortEntry* base, int64_t n, SortContext* context, bool* abort) {
    for (int64_t i = n / 2; i-- > 0 && !*abort;) SiftDown(base, i, n, context, abort);
    for (int64_t end = n - 1; end > 0 && !*abort; --end) {
        std::swap(base[0], base[end]);
        SiftDown(base, 0, end, context, abort);
    }
}

// The index of the median of the values at a, b and c by the comparator;
// b, the middle one, when they tie.
int64_t MedianOfThree(SortEntry* entries, int64_t a, int64_t b, int64_t c, SortContext* context, bool* abort) {
    const auto before = [&](int64_t x, int64_t y) {
        const int order = SortCompare(context, &entries[x], &entries[y], abort);
        return !*abort && order < 0;
    };
    if (before(a, b)) {
        if (*abort || !before(c, b)) return b;  // a < b <= c
        return before(a, c) ? c : a;
    }
    if (*abort || !before(b, c)) return b;  // c <= b <= a
    return before(c, a) ? c : a;
}

// Takes the median of the first, middle and last values as the pivot (of
// three such medians, spread over the range, from 41 values on) and parts
// the values three ways, those that sort before it, those that tie
// with it and those after it (each value compared once with the pivot, as
// the value first), then sorts the outer parts: ties cost linear time. A
// range still being parted after 2 log2 n levels is heap sorted, so no
// order of values (nor a comparator that contradicts itself) costs more
// than O(n log n) comparisons. The recursion's order (lower part, then
// upper) is kept on a work list, so no order of values nests deeply.
void JS_Array_QuickSort(SortEntry* entries, int64_t lo, int64_t hi, SortContext* context, bool* abort) {
    if (lo >= hi) return;
    int depth = 0;
    for (int64_t n = hi - lo + 1; n > 1; n >>= 1) depth += 2;
    struct Range {
        int64_t l, h;
        int depth;
    };
    std::vector<Range> pending{{lo, hi, depth}};
    while (!pending.empty() && !*abort) {
        const Range r = pending.back();
        pending.pop_back();
        const int64_t l = r.l, h = r.h;
        if (l >= h) continue;
        if (r.depth <= 0) {
            HeapSort(entries + l, h - l + 1, context, abort);
            continue;
        }
        const int64_t middle = l + (h - l) / 2;
        int64_t pivot = middle;
        if (h - l >= 40) {
            // Tukey's ninther: the median of three medians of three.
            const int64_t d = (h - l) / 8;
            const int64_t a = MedianOfThree(entries, l, l + d, l + 2 * d, context, abort);
            const int64_t b = *abort ? 0 : MedianOfThree(entries, middle - d, middle, middle + d, context, abort);
            const int64_t c = *abort ? 0 : MedianOfThree(entries, h - 2 * d, h - d, h, context, abort);
            if (!*abort) pivot = MedianOfThree(entries, a, b, c, context, abort);
        } else if (h - l >= 2) {
            pivot = MedianOfThree(entries, l, middle, h, context, abort);
        }
        if (*abort) return;
        std::swap(entries[l], entries[pivot]);
        // Before: l .. below - 1; ties: below .. i - 1; after: above + 1 .. h.
        // The pivot is read where it lies, the first of the ties.
        int64_t below = l, i = l + 1, above = h;
        while (i <= above) {
            const int order = SortCompare(context, &entries[i], &entries[below], abort);
            if (*abort) return;
            if (order < 0) {
                std::swap(entries[below], entries[i]);
                ++below;
                std::swap(entries[below], entries[i]);
                ++i;
            } else if (order > 0) {
                std::swap(entries[i], entries[above--]);
            } else {
                ++i;
            }
        }
        pending.push_back({above + 1, h, r.depth - 1});
        pending.push_back({l, below - 1, r.depth - 1});
    }
}

void Sort(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    SortContext context;
    if (argc > 0) {
        if (!JS_IsCallable(&args[0])) {
            return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        }
        context.function = args[0].pObj;
    }
    ZZObjectBase* store = JS_ElementStore(o);
    if (HoldsReadOnly(store)) return JS_ThrowTypeError("NoMessage");
    const int64_t length = store ? JS_ElementCount(store) : 0;
    // A held copy: a comparator may grow or shrink the store under the sort.
    // It may be all that keeps its objects while a getter, a comparator or
    // a setter runs.
    std::vector<SortEntry> entries(static_cast<size_t>(length), SortEntry{JS_Unset(), JS_Unset(), nullptr, 0});
    const GCHeldValues held(length > 0 ? &entries[0].value : nullptr, int(length), sizeof(SortEntry));
    bool abort = false;
    for (int64_t i = 0; i < length && !abort; ++i) {
        SortEntry& e = entries[size_t(i)];
        // An element's getter may change the store: each is read afresh.
        store = JS_ElementStore(o);
        if (store && i < JS_ElementCount(store)) RValue_Assign(&e.value, &JS_Element(store, int(i)));
        abort = !JS_ElementForScript(o, &e.value);
        // A primitive's text has no side effects: made once, not per comparison.
        const uint32_t kind = JS_Kind(&e.value);
        if (!context.function && (kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 ||
                                  kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_NULL)) {
            MakeKey(&e);
        }
    }
    if (!abort) JS_Array_QuickSort(entries.data(), 0, length - 1, &context, &abort);
    for (int64_t i = 0; i < length; ++i) {
        SortEntry& e = entries[size_t(i)];
        RValue_Free(&e.key);
        store = JS_ElementStore(o);
        RValue* slot = store && i < JS_ElementCount(store) ? &JS_Element(store, int(i)) : nullptr;
        if (slot && JS_IsAccessorRecord(slot)) {
            // An accessor element takes its value through its setter.
            RValue accessor = *slot;
            JS_CallSetter(o, &e.value, &accessor);
            RValue_Free(&e.value);
        } else if (slot) {
            RValue_Free(slot);
            *slot = e.value;
        } else {
            if (store) JS_ArrayStore_Set(store, uint64_t(i), &e.value);
            RValue_Free(&e.value);
        }
        e.value = JS_Unset();
    }
    if (context.abortCode == -5) {
        return JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    }
    if (abort || JS_Unwinding()) return;
    JS_SetObject(result, o);
}

// The other members.

void ToString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    RValue join = JS_Unset();
    JS_Get(o, &join, "join");
    if (JS_Unwinding()) return RValue_Free(&join);
    if (JS_IsCallable(&join)) JS_CallFunctionObject(o, result, join.pObj, 0, nullptr);
    else JS_Object_prototype_toString(result, self, other, argc, args);
    RValue_Free(&join);
}

void ToLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    JoinWith(result, o, ",", [](RValue* element, RValue* text) {
        RValue f = JS_Unset(), answer = JS_Undefined();
        bool ok = true;
        // A plain value's wrapper lives for this element's call alone.
        std::optional<JS_AccessWrapper> made;
        ZZObjectBase* object = JS_IsObject(element) ? element->pObj : nullptr;
        if (!object && JS_IsPrimitive(element)) {
            made.emplace(element);
            object = made->object();
        } else if (!object) {
            RValue none = JS_Unset();
            F_JS_ToObject(&none, element);  // reports the kind it cannot convert
            RValue_Free(&none);
        }
        if (!object) {
            if (!JS_Unwinding()) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            ok = false;
        } else {
            JS_Get(object, &f, "toLocaleString");
            ok = !JS_Unwinding();
            if (ok && JS_IsCallable(&f)) {
                ok = JS_CallFunctionObject(object, &answer, f.pObj, 0, nullptr) == 0;
                if (ok && F_JS_ToString(text, &answer) != 0) RValue_Free(text);
                ok = ok && !JS_Unwinding();
            }
        }
        if (made) made->End(&answer);
        for (RValue* v : {&f, &answer}) RValue_Free(v);
        return ok;
    });
}

void Join(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    RValue separator = JS_Unset();
    if (argc < 1) {
        RValue_SetString(&separator, ",");
    } else {
        const int status = F_JS_ToString(&separator, &args[0]);
        if (status == 1) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        if (status != 0 || JS_Unwinding()) return RValue_Free(&separator);
    }
    JoinWith(result, o, Chars(&separator), [](RValue* element, RValue* text) {
        const int status = F_JS_ToString(text, element);
        if (status == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
        return status == 0 && !JS_Unwinding();
    });
    RValue_Free(&separator);
}

void Pop(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    if (length == 0) {
        RValue_Free(result);
        *result = JS_Undefined();
        return;
    }
    if (!Get(o, length - 1, result)) return;
    // Taken out of the object: a setter of its length may collect.
    const GCHeldValues held(result);
    RValue out = JS_Unset();
    JS_DefaultDelete(o, &out, Name(length - 1).c_str(), false);
    RValue_Free(&out);
    PutLength(o, length - 1, false);
}

void Push(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    for (int i = 0; i < argc; ++i) {
        if (!Put(o, length, &args[i], false)) return;
        ++length;
    }
    if (PutLength(o, length, false)) RValue_SetReal(result, double(length));
}

void Reverse(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    for (uint64_t lower = 0; lower < length / 2; ++lower) {
        const uint64_t upper = length - lower - 1;
        RValue low = JS_Unset(), high = JS_Unset();
        // Each is held here alone once the other's put replaced it.
        const GCHeldValues heldLow(&low), heldHigh(&high);
        bool ok = Get(o, lower, &low) && Get(o, upper, &high);
        const bool hasLower = ok && Has(o, lower), hasUpper = ok && Has(o, upper);
        if (hasLower && hasUpper) ok = Put(o, lower, &high, true) && Put(o, upper, &low, true);
        else if (hasUpper) ok = Put(o, lower, &high, true) && Delete(o, upper, true);
        else if (hasLower) ok = Put(o, upper, &low, true) && Delete(o, lower, true);
        RValue_Free(&low);
        RValue_Free(&high);
        if (!ok) return;
    }
    JS_SetObject(result, o);
}

void Shift(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    if (length == 0) {
        PutLength(o, 0, false);
        RValue_Free(result);
        *result = JS_Undefined();
        return;
    }
    RValue first = JS_Unset();
    // Held here alone once the moves replaced it.
    const GCHeldValues held(&first);
    if (!Get(o, 0, &first)) return RValue_Free(&first);
    for (uint64_t k = 1; k < length; ++k) {
        if (!Move(o, k, k - 1)) return RValue_Free(&first);
    }
    if (!Delete(o, length - 1, true) || !PutLength(o, length - 1, false)) return RValue_Free(&first);
    RValue_Free(result);
    *result = first;
}

void Slice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    const uint64_t start = Relative(IndexArgument(argc, args, 0, 0), length);
    const uint64_t end = Relative(IndexArgument(argc, args, 1, int64_t(length)), length);
    RValue array;
    NewArray(&array, 0);
    // Held here alone while getters run.
    const GCHeldValues held(&array);
    for (uint64_t k = start, n = 0; k < end; ++k, ++n) {
        if (!Has(o, k)) continue;
        RValue v = JS_Unset();
        if (!Get(o, k, &v)) return RValue_Free(&v);
        Define(array.pObj, n, &v);
        RValue_Free(&v);
    }
    RValue_Free(result);
    *result = array;
}

void Splice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    uint64_t length;
    if (!o || !Length(o, &length)) return;
    const uint64_t start = Relative(IndexArgument(argc, args, 0, 0), length);
    const int64_t asked = IndexArgument(argc, args, 1, 0);
    const uint64_t count = std::min<uint64_t>(uint64_t(std::max<int64_t>(asked, 0)), length - start);
    RValue removed;
    NewArray(&removed, 0);
    // Held here alone while getters and setters run.
    const GCHeldValues held(&removed);
    for (uint64_t k = 0; k < count; ++k) {
        if (!Has(o, start + k)) continue;
        RValue v = JS_Unset();
        if (!Get(o, start + k, &v)) return RValue_Free(&v);
        Define(removed.pObj, k, &v);
        RValue_Free(&v);
    }
    const uint64_t items = argc > 2 ? uint64_t(argc - 2) : 0;
    if (items < count) {
        for (uint64_t k = start; k < length - count; ++k) {
            if (!Move(o, k + count, k + items)) return;
        }
        for (uint64_t k = length; k > length - count + items; --k) {
            if (!Delete(o, k - 1, true)) return;
        }
    } else if (items > count) {
        for (uint64_t k = length - count; k > start; --k) {
            if (!Move(o, k + count - 1, k + items - 1)) return;
        }
    }
    for (uint64_t j = 0; j < items; ++j) {
        if (!Put(o, start + j, &args[2 + j], true)) return;
    }
    if (!PutLength(o, length - count + items, true)) return;
    RValue_Free(result);
    *result = removed;
}

void Unshift(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    ZZObjectBase* store = o ? JS_ElementStore(o) : nullptr;
    if (!store) return;
    const uint64_t length = uint64_t(JS_ElementCount(store)), n = uint64_t(std::max(argc, 0));
    // New elements need an extensible array; moved ones writable slots.
    if (n > 0 && (!o->IsExtensible() || HoldsReadOnly(store))) return JS_ThrowTypeError("NoMessage");
    if (!JS_ArrayStore_SetLength(store, length + n, true)) return;
    for (uint64_t i = length; i-- > 0;) {
        JS_Element(store, int(i + n)) = JS_Element(store, int(i));
        JS_Element(store, int(i)) = JS_Unset();
    }
    for (uint64_t i = 0; i < n; ++i) {
        RValue_Assign(&JS_Element(store, int(i)), &args[i]);
        JS_Element(store, int(i)).flags = kElementAttributes;
    }
    RValue_SetReal(result, double(length + n));
}

void IndexSearch(bool last, RValue* result, CInstance* self, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    ZZObjectBase* o = self ? JS_AsObject(self) : nullptr;
    ZZObjectBase* store = o ? JS_ElementStore(o) : nullptr;
    const int64_t length = store ? JS_ElementCount(store) : 0;
    if (length == 0) return;
    RValue undefined = JS_Undefined();
    const RValue* search = argc > 0 ? &args[0] : &undefined;
    int64_t start = IndexArgument(argc, args, 1, last ? length - 1 : 0);
    if (last) start = std::min(start, length - 1);
    if (start < 0) return;
    for (int64_t k = start; k >= 0 && k < length; k += last ? -1 : 1) {
        // An element's getter may change the store: it is read afresh.
        store = JS_ElementStore(o);
        if (!store || k >= JS_ElementCount(store)) continue;
        const RValue* element = &JS_Element(store, int(k));
        if (!JS_IsAccessorRecord(element)) {
            if (JS_SameValue(element, search)) return RValue_SetReal(result, double(k));
            continue;
        }
        RValue value = *element;
        const bool read = JS_ElementForScript(o, &value);
        const bool same = read && JS_SameValue(&value, search);
        RValue_Free(&value);
        if (!read) return;
        if (same) return RValue_SetReal(result, double(k));
    }
}

void Concat(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ThisObject(self);
    if (!o) return;
    RValue array;
    ZZObjectBase* target = NewArray(&array, 0);
    // Held here alone while an item's toString runs.
    const GCHeldValues held(&array);
    for (int i = -1; i < argc; ++i) {
        RValue thisValue = JS_Unset();
        JS_SetObject(&thisValue, o);
        RValue* item = i < 0 ? &thisValue : &args[i];
        ZZObjectBase* source = JS_IsObject(item) && JS_HasClass(item->pObj, "Array") ? JS_ElementStore(item->pObj) : nullptr;
        if (source) {
            for (int k = 0; k < JS_ElementCount(source); ++k) {
                const RValue* element = &JS_Element(source, k);
                if (JS_Kind(element) == VALUE_UNSET) continue;
                // Each a new element of the new array (attributes 7), whatever
                // its source's were: a frozen array's elements come out writable.
                if (!JS_IsAccessorRecord(element)) {
                    if (!Append(target, element)) return;
                    continue;
                }
                // Through the getter, with the array it is in as this.
                RValue value = *element;
                const bool ok = JS_ElementForScript(item->pObj, &value) && Append(target, &value);
                RValue_Free(&value);
                if (!ok) return;
            }
            continue;
        }
        RValue text = JS_Unset();
        const int status = F_JS_ToString(&text, item);
        if (status == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
        const bool ok = status == 0 && !JS_Unwinding() && Append(target, &text);
        RValue_Free(&text);
        if (!ok) return;
    }
    RValue_Free(result);
    *result = array;
}

template <Walk W>
void IterateMember(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    Iterate(W, result, self, argc, args);
}

template <bool Right>
void ReduceMember(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    Reduce(Right, result, self, argc, args);
}

template <bool Last>
void IndexMember(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    IndexSearch(Last, result, self, argc, args);
}

void IsArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_SetBool(result, argc > 0 && JS_IsObject(&args[0]) && JS_HasClass(args[0].pObj, "Array"));
}

}  // namespace

void JS_Array_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue array = JS_Unset();
    if (argc == 1 && (JS_Kind(&args[0]) == VALUE_REAL || JS_Kind(&args[0]) == VALUE_INT32 ||
                      JS_Kind(&args[0]) == VALUE_INT64)) {
        const uint32_t kind = JS_Kind(&args[0]);
        const double n = kind == VALUE_REAL ? args[0].val : kind == VALUE_INT32 ? args[0].v32 : double(args[0].v64);
        if (!(n >= 0) || n > 4294967295.0 || n != std::floor(n)) return JS_ThrowRangeError("NoMessage");
        ZZObjectBase* store = NewArray(&array, 0);
        // Holes all; a length past the store's limit is refused before any allocation.
        if (!store || !JS_ArrayStore_SetLength(store, uint64_t(n), true)) return;
    } else {
        const int count = argc == 1 ? 1 : argc;
        ZZObjectBase* store = NewArray(&array, count);
        for (int k = 0; store && k < count; ++k) {
            RValue_Assign(&JS_Element(store, k), &args[k]);
            JS_Element(store, k).flags = JS_WRITABLE | JS_CONFIGURABLE;
        }
    }
    RValue_Free(result);
    *result = array;
}

void JS_InitArray() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    prototype->AddString("[[Class]]", "[[Array]]", 0);
    const struct {
        const char* name;
        int32_t length;
        BuiltinFunction routine;
    } members[] = {
        {"toString", 0, ToString},
        {"toLocaleString", 0, ToLocaleString},
        {"concat", 1, Concat},
        {"join", 0, Join},
        {"pop", 0, Pop},
        {"push", 1, Push},
        {"reverse", 0, Reverse},
        {"shift", 0, Shift},
        {"slice", 2, Slice},
        {"sort", 1, Sort},
        {"splice", 2, Splice},
        {"unshift", 1, Unshift},
        {"indexOf", 1, IndexMember<false>},
        {"lastIndexOf", 1, IndexMember<true>},
        {"every", 1, IterateMember<Walk::Every>},
        {"some", 1, IterateMember<Walk::Some>},
        {"forEach", 1, IterateMember<Walk::ForEach>},
        {"map", 1, IterateMember<Walk::Map>},
        {"filter", 1, IterateMember<Walk::Filter>},
        {"reduce", 1, ReduceMember<false>},
        {"reduceRight", 1, ReduceMember<true>},
    };
    for (const auto& m : members) {
        prototype->AddObject(m.name, JS_NewNativeFunctionObject(m.routine, m.length, false), JS_WRITABLE | JS_CONFIGURABLE);
    }
    r.arrayPrototype = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_Array_Construct, 0, false);
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_Array_Construct), 0);
    constructor->AddObject("isArray", JS_NewNativeFunctionObject(IsArray, 0, false), 0);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, 0);
    prototype->AddObject("constructor", constructor, 0);
    if (g_pGlobal) g_pGlobal->AddObject("Array", constructor, 0);
}
