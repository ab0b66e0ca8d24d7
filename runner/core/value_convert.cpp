/*
 * Converts script values to doubles, integers, pointers, hashes and text. The numeric conversions
 * switch on the kind, and an array stands for its first non-array element, found by a walk that
 * may write to the array. Text is appended to a growable buffer described by its end, start and
 * capacity, which the callees update together. Three shared print variables mark the arrays and
 * objects already met in the running conversion, so that cycles end. Kinds that a numeric
 * conversion does not take are reported as a runtime error and read as 0.
 */
#include "runner/core/value_convert.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/crc32.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/script_object_hooks.h"

int32_t Real_TruncInt32(double d) {
    // Written as a negated range so that NaN, which fails every comparison, lands here too. The
    // lower bound is one below INT32_MIN because truncation comes after: -2147483648.5 still
    // becomes -2147483648.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

int64_t Real_TruncInt64(double d) {
    // Here the lower bound is INT64_MIN itself, included: a double cannot hold the integer just
    // below it.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

namespace {

const RefCountedArray* NextInChain(const RefCountedArray* a) {
    if (!a || a->rowCount < 1 || a->rows[0].length < 1) return nullptr;
    const RValue& e = a->rows[0].elements[0];
    return RValue_Kind(&e) == VALUE_ARRAY ? e.pRefArray : nullptr;
}

// Follows element [0] down nested arrays through the write accessor (so an
// empty array gains its element and a shared one is copied first). A chain
// that leads back to an array already met gives null: the caller reads 0.
RValue* FirstElement(RValue* v) {
    const RefCountedArray* slow = v->pRefArray;
    const RefCountedArray* fast = slow;
    // Two walkers, one taking single steps and one double, meet only if the chain loops. For A
    // holding B holding A they part in the first round and meet at A in the second. The check
    // comes before the loop below, which would never end on such a chain.
    while (fast && (fast = NextInChain(fast)) && (fast = NextInChain(fast))) {
        slow = NextInChain(slow);
        if (slow == fast) return nullptr;
    }
    while (RValue_Kind(v) == VALUE_ARRAY) v = Array_GetElementForWrite(v, 0);
    return v;
}

// Base-10 text to a 32-bit integer as a 32-bit C library's strtol reads it (saturating).
int32_t TextToInt32(const char* text) {
    // strtoll saturates as well, so longer digit strings still end at the right limit:
    // "3000000000" gives 2147483647, and text without a leading number gives 0.
    const long long n = std::strtoll(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

inline bool IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }

int32_t FoldPointer(const void* p) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(p);
    // Mixes the high half in, so that addresses differing only there still get different results.
    // With 32-bit pointers the high half is zero and the address comes back as it is.
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

}  // namespace

double RValue_ToReal(RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val;
        // atof reads the leading number and ignores the rest: "12px" gives 12 and "px" gives 0.
        case VALUE_STRING: return (v->pRefString && v->pRefString->m_thing) ? std::atof(v->pRefString->m_thing) : 0.0;
        case VALUE_ARRAY: {
            RValue* e = FirstElement(v);
            // FirstElement returns a value that is no array, so this recursion goes one level
            // deep.
            return e ? RValue_ToReal(e) : 0.0;
        }
        case VALUE_UNDEFINED: return 0.0;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<double>(v->v64);
        default: break;
    }
    if (IsUnset(v)) Error_Runtime("REAL argument is unset");
    else Error_Runtime("REAL argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
    return 0.0;
}

// Values too large for 32 bits end differently by kind. For 3000000000, a real gives INT32_MIN, a
// string gives INT32_MAX, and an int64 keeps its low 32 bits, which read as -1294967296.
int32_t RValue_ToInt32(RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return Real_TruncInt32(v->val);
        case VALUE_STRING: return (v->pRefString && v->pRefString->m_thing) ? TextToInt32(v->pRefString->m_thing) : 0;
        case VALUE_ARRAY: {
            RValue* e = FirstElement(v);
            return e ? RValue_ToInt32(e) : 0;
        }
        case VALUE_PTR: return static_cast<int32_t>(reinterpret_cast<uintptr_t>(v->ptr));
        case VALUE_UNDEFINED: return 0;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<int32_t>(v->v64);
        default: break;
    }
    if (IsUnset(v)) Error_Runtime("I32 argument is unset");
    else Error_Runtime("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
    return 0;
}

int64_t RValue_ToInt64(RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return Real_TruncInt64(v->val);
        case VALUE_STRING:
            // Only base-10 digits are read, so "1e3" gives 1 here but 1000 in RValue_ToReal.
            return (v->pRefString && v->pRefString->m_thing) ? std::strtoll(v->pRefString->m_thing, nullptr, 10) : 0;
        case VALUE_ARRAY: {
            RValue* e = FirstElement(v);
            return e ? RValue_ToInt64(e) : 0;
        }
        case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
        case VALUE_UNDEFINED: return 0;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return v->v64;
        default: break;
    }
    if (IsUnset(v)) Error_Runtime("I64 argument is unset");
    else Error_Runtime("I64 argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
    return 0;
}

intptr_t RValue_ToPointer(RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return static_cast<intptr_t>(Real_TruncInt64(v->val));
        case VALUE_STRING:
            // Text is read in base 16, with or without a 0x prefix: "10" gives 16. This matches
            // the hexadecimal form that common C libraries write for %p.
            return (v->pRefString && v->pRefString->m_thing)
                       ? static_cast<intptr_t>(std::strtoll(v->pRefString->m_thing, nullptr, 16))
                       : 0;
        case VALUE_ARRAY: {
            RValue* e = FirstElement(v);
            return e ? RValue_ToPointer(e) : 0;
        }
        case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr);
        case VALUE_UNDEFINED: return 0;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<intptr_t>(v->v64);
        default: break;
    }
    if (IsUnset(v)) Error_Runtime("PTR argument is unset");
    else Error_Runtime("PTR argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
    return 0;
}

int32_t RValue_Hash(const RValue* v) {
    switch (RValue_Kind(v)) {
        // Reals that differ only in their fraction share a hash: 1.2 and 1.9 both give 1. An equal
        // hash therefore does not prove equal values.
        case VALUE_REAL: return Real_TruncInt32(v->val);
        case VALUE_STRING: return v->pRefString ? static_cast<int32_t>(CRC32_String(v->pRefString->m_thing)) : 0;
        // Identity of the record: the row table moves when the array grows.
        case VALUE_ARRAY: return v->pRefArray ? FoldPointer(v->pRefArray) : 0;
        case VALUE_UNDEFINED: return 0;
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_ITERATOR: return FoldPointer(v->ptr);
        case VALUE_UNSET: Error_Runtime("HASH argument is unset"); return 0;
        // The cast keeps the low half of the payload. On a little-endian machine that is v32
        // itself for an int32, whatever the upper bytes hold.
        default: return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    }
}

size_t TextBuffer_GrownCapacity(size_t capacity, size_t needed) {
    // From a capacity of 100, a need of 150 gives 200, while a need of 250 gives 251, as doubling
    // falls short.
    size_t grown = capacity * 2;
    if (grown < needed + 1) grown = needed + 1;
    // The doubling stops at the largest block while the text still fits it.
    if (grown > MemoryManager::kLargestBlock && needed <= MemoryManager::kLargestBlock) {
        grown = MemoryManager::kLargestBlock;
    }
    return grown;
}

// Here end points at the current terminator, which the new text overwrites. The text must not lie
// in the buffer itself, since growing may move it.
void TextBuffer_Append(char*& end, char*& start, size_t& capacity, const char* text) {
    const size_t used = static_cast<size_t>(end - start);
    const size_t n = std::strlen(text);
    const size_t needed = used + 1 + n;
    if (capacity < needed) {
        const size_t grown = TextBuffer_GrownCapacity(capacity, needed);
        // Under a memory budget (a watch) the growth is asked first: refused,
        // the text stays as it is and the run stops.
        if (!MemoryBudget::Allow(grown - capacity)) return;
        start = static_cast<char*>(MemoryManager::Realloc(start, grown, __FILE__, __LINE__));
        capacity = grown;
        // The block may have moved, so end is rebuilt from the offset taken before the resize.
        end = start + used;
    }
    // n + 1 copies the terminator too, but end advances by n only, ready for the next append.
    std::memcpy(end, text, n + 1);
    end += n;
}

namespace {

// The counter rises with each value converted and supplies the stamps. The base is its value when
// the outermost conversion began, so a stamp at or above the base means "met in this conversion".
// The depth tells an outermost conversion from one started inside it, such as by a toString call.
uint32_t g_printCounter = 0;
int32_t g_printDepth = 0;
uint32_t g_printBase = 0;

// A text form walks the values of arrays however many they hold: a run with
// a deadline (a watch) reads its gate every 4,096 of them and, stopped,
// appends nothing more. Without a deadline the gate never stops it.
struct FormWalk {
    uint32_t count = 0;
    bool stopped = false;
    bool Stop() {
        // Once stopped it stays stopped and the gate is not read again. The first reading comes at
        // call 4,096, so short arrays never pay for it.
        if (stopped || (++count & 4095) != 0) return stopped;
        stopped = Function_WorkMustStop();
        return stopped;
    }
};

// A whole number's digits with the NUL; out holds at least 24 bytes.
size_t WholeText(int64_t n, char* out) {
    // to_chars writes no terminator, so one byte is held back for it. The longest number,
    // INT64_MIN, takes 20 characters.
    char* end = std::to_chars(out, out + 23, n).ptr;
    *end = 0;
    return size_t(end - out);
}

void AppendReal(char*& end, char*& start, size_t& capacity, double d) {
    char scratch[512];
    if (std::isnan(d)) {
        TextBuffer_Append(end, start, capacity, "NaN");
        return;
    }
    const int64_t whole = Real_TruncInt64(d);
    // Converting back tells whether d is whole and fits 64 bits: 3.0 is written as "3" and 2.5 as
    // "2.50". 1e20 does not fit and takes the second form, whose longest text, over 300 digits, is
    // what the large scratch buffer is for.
    if (static_cast<double>(whole) == d) WholeText(whole, scratch);
    else std::snprintf(scratch, sizeof scratch, "%.2f", d);
    TextBuffer_Append(end, start, capacity, scratch);
}

// An array whose rows are being written, and the place reached.
struct PrintFrame {
    RefCountedArray* array;
    int32_t row;
    int32_t element;  // -1 before the row's opening brace
};

// An array's text begins; its rows follow when this conversion has not
// printed it yet (else it is closed at once, so that cycles end).
void OpenArray(char*& end, char*& start, size_t& capacity, RefCountedArray* a, std::vector<PrintFrame>& frames) {
    TextBuffer_Append(end, start, capacity, "{ ");
    // The stamp outlasts the array's own text, so an array held twice is written in full the first
    // time and as an empty pair of braces the second, even where there is no cycle.
    if (a && a->printStamp < g_printBase) {
        a->printStamp = g_printCounter;
        frames.push_back({a, 0, -1});
    } else {
        TextBuffer_Append(end, start, capacity, " }");
    }
}

void AppendPlain(char*& end, char*& start, size_t& capacity, RValue* v);

// Arrays inside arrays are written with a stack of frames rather than by
// recursion, so that nesting of any depth cannot exhaust the machine stack.
// Each element still counts as a conversion of its own.
void AppendArray(char*& end, char*& start, size_t& capacity, RefCountedArray* top) {
    std::vector<PrintFrame> frames;
    OpenArray(end, start, capacity, top, frames);
    FormWalk walk;
    while (!frames.empty() && !walk.Stop()) {
        PrintFrame& f = frames.back();
        RefCountedArray* a = f.array;
        if (f.row >= a->rowCount) {
            TextBuffer_Append(end, start, capacity, " }");
            frames.pop_back();
            continue;
        }
        if (f.element < 0) {
            TextBuffer_Append(end, start, capacity, "{ ");
            f.element = 0;
        }
        if (f.element >= a->rows[f.row].length) {
            TextBuffer_Append(end, start, capacity, " }, ");
            ++f.row;
            f.element = -1;
            continue;
        }
        if (f.element > 0) TextBuffer_Append(end, start, capacity, ",");
        // The place is advanced before the element is written: opening a nested array pushes a
        // frame, which may move the vector's storage and leave f dangling. Nothing below may use
        // f.
        RValue* e = &a->rows[f.row].elements[f.element++];
        ++g_printCounter;
        ++g_printDepth;
        if (RValue_Kind(e) == VALUE_ARRAY) OpenArray(end, start, capacity, e->pRefArray, frames);
        else AppendPlain(end, start, capacity, e);
        --g_printDepth;
    }
}

void AppendObject(char*& end, char*& start, size_t& capacity, ZZObjectBase* object) {
    if (!object) {
        TextBuffer_Append(end, start, capacity, "null");
        return;
    }
    const ScriptObjectHooks& hooks = ScriptObject_Hooks();
    const uint32_t stamp = hooks.getPrintStamp ? hooks.getPrintStamp(object) : 0;
    // Already met in this conversion: nothing is written, not even a placeholder.
    if (stamp >= g_printBase) return;
    // Stamped before toString runs, so that a toString which converts its own object finds the
    // mark and ends.
    if (hooks.setPrintStamp) hooks.setPrintStamp(object, g_printCounter);
    RValue method;
    // Starts as a kind that holds no reference, so the release at the end is harmless when no hook
    // fills it in.
    method.kind = VALUE_UNSET;
    method.flags = 0;
    method.v64 = 0;
    if (hooks.getProperty) hooks.getProperty(object, &method, "toString");
    if (hooks.isCallable && hooks.callFunction && hooks.isCallable(&method)) {
        RValue result;
        result.kind = VALUE_UNDEFINED;
        result.flags = 0;
        result.v64 = 0;
        hooks.callFunction(object, &result, &method, 0, nullptr);
        // A result that is not a string adds nothing. The text belongs to the result, so it is
        // copied into the buffer before the release.
        if (const char* text = RValue_GetStringText(&result)) TextBuffer_Append(end, start, capacity, text);
        RValue_Free(&result);
    }
    RValue_Free(&method);
}

}  // namespace

namespace {

// Writes any value but an array, which the callers send to AppendArray or OpenArray first. Kinds
// without a case here, such as null, add no text and raise no error.
void AppendPlain(char*& end, char*& start, size_t& capacity, RValue* v) {
    char scratch[256];
    switch (RValue_Kind(v)) {
        case VALUE_REAL: AppendReal(end, start, capacity, v->val); break;
        case VALUE_STRING:
            if (v->pRefString && v->pRefString->m_thing) TextBuffer_Append(end, start, capacity, v->pRefString->m_thing);
            break;
        case VALUE_PTR:
            std::snprintf(scratch, sizeof scratch, "%p", v->ptr);
            TextBuffer_Append(end, start, capacity, scratch);
            break;
        case VALUE_UNDEFINED: TextBuffer_Append(end, start, capacity, "undefined"); break;
        case VALUE_OBJECT: AppendObject(end, start, capacity, v->pObj); break;
        case VALUE_INT32:
            std::snprintf(scratch, sizeof scratch, "%d", v->v32);
            TextBuffer_Append(end, start, capacity, scratch);
            break;
        case VALUE_INT64:
            std::snprintf(scratch, sizeof scratch, "%" PRId64, v->v64);
            TextBuffer_Append(end, start, capacity, scratch);
            break;
        case VALUE_BOOL: TextBuffer_Append(end, start, capacity, v->val == 0.0 ? "0" : "1"); break;
        case VALUE_UNSET: Error_Runtime("STRING argument is unset"); break;
        default: break;
    }
}

}  // namespace

// Gives the length without the terminator, or 0 when the value is not a whole number that fits 64
// bits; a number has at least one digit, so 0 is unambiguous. The digits are those RValue_ToString
// would append. As WholeText demands, out needs 24 bytes.
size_t RValue_WholeNumberText(const RValue* v, char* out) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL: {
            if (std::isnan(v->val)) return 0;
            const int64_t whole = Real_TruncInt64(v->val);
            if (static_cast<double>(whole) != v->val) return 0;
            return WholeText(whole, out);
        }
        case VALUE_INT32: return WholeText(v->v32, out);
        case VALUE_INT64: return WholeText(v->v64, out);
        case VALUE_BOOL: return WholeText(v->val == 0.0 ? 0 : 1, out);
        default: return 0;
    }
}

void RValue_ToString(char*& end, char*& start, size_t& capacity, RValue* v) {
    ++g_printCounter;
    // The counter has just risen, so all earlier stamps lie below the new base: if the last
    // conversion ended at 7, this one starts at 8 and every array counts as unprinted. A nested
    // conversion keeps the outer base, and with it the marks already made.
    if (g_printDepth == 0) g_printBase = g_printCounter;
    ++g_printDepth;
    if (RValue_Kind(v) == VALUE_ARRAY) AppendArray(end, start, capacity, v->pRefArray);
    else AppendPlain(end, start, capacity, v);
    // Must balance the increment above: were the depth left above zero, the base would never move
    // again and arrays printed before would come out empty.
    --g_printDepth;
}
