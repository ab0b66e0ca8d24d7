#include "runner/core/value_serialise.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"

namespace {

inline RValue Real(double d) {
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.val = d;
    return v;
}

inline void Clear(RValue* v) {
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}

bool WriteInt(IValueStream* buffer, int32_t n) { return buffer->WriteInt(n); }
bool ReadInt(IValueStream* buffer, int32_t& n) { return buffer->ReadInt(n); }

// Writes one value; an array with rows to walk gets a frame. An array met
// again inside itself (open holds those being written) is written as an
// array without rows, so a self-containing array ends.
struct WriteFrame {
    const RefCountedArray* array;
    int32_t row;
    int32_t element;  // -1 before the row's length is written
};

void WriteOne(RValue* value, IValueStream* buffer, std::vector<WriteFrame>& frames,
              std::unordered_set<const RefCountedArray*>& open) {
    WriteInt(buffer, static_cast<int32_t>(value->kind));
    if (value->kind == VALUE_REAL) {
        buffer->Write(BUFFER_F64, value);
    } else if (value->kind == VALUE_STRING) {
        buffer->WriteString(RValue_GetStringText(value));
    } else if (value->kind == VALUE_ARRAY) {
        const RefCountedArray* a = value->pRefArray;
        if (!a || open.count(a)) {
            WriteInt(buffer, 0);
            return;
        }
        open.insert(a);
        WriteInt(buffer, a->rowCount);
        frames.push_back({a, 0, -1});
    }
}

// Arrays inside arrays are written with a stack of frames rather than by
// recursion, so that nesting of any depth cannot exhaust the machine stack.
void Serialise(RValue* value, IValueStream* buffer) {
    std::vector<WriteFrame> frames;
    std::unordered_set<const RefCountedArray*> open;
    WriteOne(value, buffer, frames, open);
    while (!frames.empty()) {
        WriteFrame& f = frames.back();
        const RefCountedArray* a = f.array;
        if (f.row >= a->rowCount) {
            open.erase(a);
            frames.pop_back();
            continue;
        }
        if (f.element < 0) {
            WriteInt(buffer, a->rows[f.row].length);
            f.element = 0;
        }
        if (f.element >= a->rows[f.row].length) {
            ++f.row;
            f.element = -1;
            continue;
        }
        WriteOne(&a->rows[f.row].elements[f.element++], buffer, frames, open);
    }
}

// Kinds a stream may name: those with a payload in the stream, and those
// that mean something with an empty payload. Anything else (an object,
// vectors, a kind no value has, a marked string or array whose payload is
// not read) would be a value without its object, and is read as undefined.
bool PayloadFreeOrKnown(uint32_t kind) {
    switch (kind & MASK_KIND_RVALUE) {
        case VALUE_REAL: return true;  // with marks it reads as real 0
        // The payload is read only for the plain kind word.
        case VALUE_STRING:
        case VALUE_ARRAY: return kind == (kind & MASK_KIND_RVALUE);
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_UNSET: return true;
        default: return false;
    }
}

// Reads one value; an array gets a frame for its rows. False when the
// stream ended or broke.
bool ReadOne(RValue* value, IValueStream* buffer, std::vector<ArrayReadFrame>& frames) {
    if (RValue_HoldsRef(value)) RValue_Free(value);
    value->v64 = 0;
    int32_t kind = 0;
    if (!ReadInt(buffer, kind)) {
        value->kind = VALUE_UNDEFINED;
        return false;
    }
    value->flags = 0;
    value->kind = PayloadFreeOrKnown(static_cast<uint32_t>(kind)) ? static_cast<uint32_t>(kind) : VALUE_UNDEFINED;
    if (value->kind == VALUE_REAL) {
        RValue d;
        Clear(&d);
        const bool ok = buffer->Read(BUFFER_F64, &d);
        value->val = ok ? RValue_ToReal(&d) : 0.0;
        RValue_Free(&d);
        return ok;
    }
    if (value->kind == VALUE_STRING) {
        // A text item that cannot be read ends the read like any other.
        RValue item;
        Clear(&item);
        const bool ok = buffer->Read(BUFFER_STRING, &item);
        RValue_SetString(value, ok ? RValue_GetStringText(&item) : nullptr);
        RValue_Free(&item);
        return ok;
    }
    if (value->kind != VALUE_ARRAY) return true;
    RefCountedArray* a = Code_AllocArray(value);
    value->pRefArray = a;
    int32_t rows = 0;
    if (!ReadInt(buffer, rows)) return false;
    frames.push_back({a, rows, -1, 0, 0});
    return true;
}

// Arrays inside arrays are read with a stack of frames rather than by
// recursion, so that whatever depth the writer writes is read back.
// Counts come from outside: rows and elements are added as they are read,
// so a damaged count cannot ask for more than the stream holds.
bool Deserialise(RValue* value, IValueStream* buffer) {
    std::vector<ArrayReadFrame> frames;
    if (!ReadOne(value, buffer, frames)) return false;
    while (!frames.empty()) {
        ArrayReadFrame& f = frames.back();
        if (f.index < f.length) {
            Array_GrowRow(f.array, f.row, f.index + 1);
            RValue* element = &f.array->rows[f.row].elements[f.index++];
            if (!ReadOne(element, buffer, frames)) return false;
            continue;
        }
        if (++f.row >= f.rows) {
            frames.pop_back();
            continue;
        }
        int32_t length = 0;
        if (!ReadInt(buffer, length)) return false;
        Array_GrowRows(f.array, f.row + 1);
        f.length = length;
        f.index = 0;
    }
    return true;
}

}  // namespace

bool IValueStream::WriteInt(int32_t n) {
    RValue v = Real(n);
    return Write(BUFFER_S32, &v);
}

bool IValueStream::ReadInt(int32_t& n) {
    RValue v;
    Clear(&v);
    const bool ok = Read(BUFFER_S32, &v);
    n = ok ? Real_TruncInt32(RValue_ToReal(&v)) : 0;
    RValue_Free(&v);
    return ok;
}

bool IValueStream::WriteString(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    const bool ok = Write(BUFFER_STRING, &v);
    RValue_Free(&v);
    return ok;
}

char* IValueStream::ReadString() {
    RValue v;
    Clear(&v);
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &v)) copy = String_Duplicate(RValue_GetStringText(&v));
    RValue_Free(&v);
    return copy;
}

void RValue_Serialise(RValue* value, IValueStream* buffer) { Serialise(value, buffer); }

void RValue_Deserialise(RValue* value, IValueStream* buffer) { Deserialise(value, buffer); }
