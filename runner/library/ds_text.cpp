// The text forms of the data structures: a header naming the kind and
// version, the counts, and one value record per stored value, rendered as
// uppercase hex. Readers check every count and length against what the text
// holds, build the new content aside and put it in place only when the whole
// record was read, so a damaged text never leaves a half-read structure.
#include "runner/library/ds_text.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/console.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/library/stream.h"
#include "runner/vm/work_poll.h"

namespace {

// An array whose rows are being written: the next row, and the next
// element of it (-1 before the row's length is written).
struct ArrayFrame {
    const RefCountedArray* array;
    int32_t row;
    int32_t index;
};

enum : int32_t {
    kHeaderStack = 102,
    kHeaderQueue = 202,
    kHeaderList = 302,
    kHeaderMap = 402,
    kHeaderPriority = 502,
    kHeaderGrid = 602,
};

// One value record; an array's rows are left to WriteRecord's loop.
void WriteOne(CStream* s, const RValue* value, std::vector<ArrayFrame>& frames,
              std::unordered_set<const RefCountedArray*>& path) {
    s->WriteInteger(static_cast<int32_t>(value->kind));
    switch (value->kind) {
        case VALUE_REAL:
        case VALUE_BOOL: s->WriteReal(value->val); break;
        case VALUE_STRING: s->WriteString(RValue_GetStringText(value)); break;
        case VALUE_ARRAY: {
            const RefCountedArray* a = value->pRefArray;
            // An array met again inside itself is written without rows.
            if (!a || !path.insert(a).second) {
                s->WriteInteger(0);
                break;
            }
            s->WriteInteger(a->rowCount);
            frames.push_back({a, 0, -1});
            break;
        }
        case VALUE_PTR: s->WriteInteger64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr))); break;
        case VALUE_UNDEFINED: break;
        case VALUE_INT32: s->WriteInteger(value->v32); break;
        case VALUE_INT64: s->WriteInteger64(value->v64); break;
        default: dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind)); break;
    }
}

// Nested arrays on a work list, in the order recursion would write them:
// arrays may nest deeper than the native stack.
void WriteRecord(CStream* s, const RValue* value) {
    std::vector<ArrayFrame> frames;
    std::unordered_set<const RefCountedArray*> path;
    WriteOne(s, value, frames, path);
    while (!frames.empty()) {
        ArrayFrame& f = frames.back();
        if (f.row >= f.array->rowCount) {
            path.erase(f.array);
            frames.pop_back();
            continue;
        }
        const RefCountedArrayRow& row = f.array->rows[f.row];
        if (f.index < 0) {
            s->WriteInteger(row.length);
            f.index = 0;
        }
        if (f.index >= row.length) {
            ++f.row;
            f.index = -1;
            continue;
        }
        WriteOne(s, &row.elements[f.index++], frames, path);
    }
}

bool ReadI32(CStream* s, int32_t* n) {
    if (s->Remaining() < 4) return false;
    *n = s->ReadInteger();
    return true;
}

// A count of items of at least minBytes each that the rest of the stream can hold.
bool ReadCount(CStream* s, int32_t* n, int64_t minBytes) {
    return ReadI32(s, n) && *n >= 0 && *n <= s->Remaining() / minBytes;
}

bool ReadTextValue(CStream* s, RValue* target) {
    int32_t n = 0;
    if (!ReadCount(s, &n, 1)) return false;
    if (n == 0) {
        RValue_SetString(target, nullptr);
        return true;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
    s->ReadBuffer(text.data(), n);
    RValue_SetString(target, text.data());
    return true;
}

// Records and row lengths announced but not yet begun, across every level
// of nesting: each takes at least 4 bytes, so together they may claim no
// more than the rest of the text holds.
struct ReadBudget {
    int64_t outstanding = 0;

    bool Claim(const CStream* s, int32_t n) {
        if (n < 0 || outstanding + n > s->Remaining() / 4) return false;
        outstanding += n;
        return true;
    }
    void Begin() {
        if (outstanding > 0) --outstanding;
    }
};

// One value record; an array's rows are left to ReadRecord's loop.
bool ReadOne(RValue* target, CStream* s, int mode, ReadBudget& budget, std::vector<ArrayReadFrame>& frames) {
    budget.Begin();
    DS_ReleaseValue(target);
    int32_t word = 0;
    if (!ReadI32(s, &word)) return false;
    const auto kind = static_cast<uint32_t>(word);
    if (mode == DS_TEXT_LEGACY) {
        // Kind word, double and text are always all present.
        if (s->Remaining() < 8) return false;
        const double d = s->ReadReal();
        RValue text = {{0.0}, 0, VALUE_UNDEFINED};
        const bool ok = ReadTextValue(s, &text);
        if (ok && kind == VALUE_STRING) {
            RValue_Assign(target, &text);
        } else if (ok && kind == VALUE_REAL) {
            RValue_SetReal(target, d);
        }
        RValue_Free(&text);
        return ok;
    }
    if (mode == DS_TEXT_OLDER && kind != VALUE_REAL && kind != VALUE_STRING && kind != VALUE_ARRAY) {
        // Older records had payloads for these three kinds only: any other
        // kind word reads nothing and keeps a zero payload. A kind whose zero
        // payload names nothing (a nesting mark on real 0 would claim map or
        // list 0) reads as undefined instead.
        if (kind == VALUE_PTR || kind == VALUE_UNDEFINED || kind == VALUE_INT32 || kind == VALUE_INT64 ||
            kind == VALUE_NULL || kind == VALUE_BOOL) {
            target->kind = kind;
        }
        return true;
    }
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT64:
        case VALUE_PTR:
            if (s->Remaining() < 8) return false;
            target->v64 = s->ReadInteger64();
            target->kind = kind;
            return true;
        case VALUE_INT32:
            if (!ReadI32(s, &target->v32)) return false;
            target->kind = kind;
            return true;
        case VALUE_UNDEFINED: return true;
        case VALUE_STRING: return ReadTextValue(s, target);
        case VALUE_ARRAY: {
            target->kind = VALUE_ARRAY;
            RefCountedArray* a = Code_AllocArray(target);
            target->pRefArray = a;
            int32_t rows = 0;
            if (!ReadI32(s, &rows) || !budget.Claim(s, rows)) return false;
            Array_GrowRows(a, rows);
            frames.push_back({a, rows, -1, 0, 0});
            return true;
        }
        default:
            dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", word);
            return true;
    }
}

// Nested arrays on a work list, in the order recursion would read them:
// the reader takes any depth the writer writes, without native recursion.
bool ReadRecord(RValue* target, CStream* s, int mode, ReadBudget& budget) {
    std::vector<ArrayReadFrame> frames;
    if (!ReadOne(target, s, mode, budget, frames)) return false;
    while (!frames.empty()) {
        ArrayReadFrame& f = frames.back();
        if (f.index < f.length) {
            // Every element block is allocated before its row is read, so the address holds.
            RValue* element = &f.array->rows[f.row].elements[f.index++];
            if (!ReadOne(element, s, mode, budget, frames)) return false;
            continue;
        }
        if (++f.row >= f.rows) {
            frames.pop_back();
            continue;
        }
        int32_t length = 0;
        budget.Begin();
        if (!ReadI32(s, &length) || !budget.Claim(s, length)) return false;
        Array_GrowRow(f.array, f.row, length);
        f.length = length;
        f.index = 0;
    }
    return true;
}

// Values read aside: released and freed unless taken.
struct ValueBlock {
    RValue* values = nullptr;
    int32_t count = 0;

    ValueBlock() = default;
    ValueBlock(const ValueBlock&) = delete;
    ValueBlock& operator=(const ValueBlock&) = delete;
    ~ValueBlock() {
        for (int32_t i = 0; i < count; ++i) RValue_Free(&values[i]);
        QB_FREE(values);
    }
    RValue* Take() {
        RValue* v = values;
        values = nullptr;
        count = 0;
        return v;
    }
    // n records; every slot starts as the real 0.
    bool Read(CStream* s, int64_t n, int mode) {
        ReadBudget budget;
        if (n > INT32_MAX || !budget.Claim(s, static_cast<int32_t>(n))) return false;
        if (!MemoryBudget::AllowItems(uint64_t(n), sizeof(RValue))) return false;
        if (n > 0) values = static_cast<RValue*>(QB_ALLOC(static_cast<size_t>(n) * sizeof(RValue), true));
        count = static_cast<int32_t>(n);
        VM_WorkPoll poll;
        for (int32_t i = 0; i < count; ++i) {
            if (poll.Stop() || !ReadRecord(&values[i], s, mode, budget)) return false;
        }
        return true;
    }
};

// Opens a text under the kind's headers; the mode its records use.
bool OpenText(CStream& s, const char* text, int32_t header, bool legacy, int* mode) {
    s.ConvertFromString(text);
    int32_t found = 0;
    if (!ReadI32(&s, &found) || (found != header && found != header - 1)) return false;
    *mode = legacy ? DS_TEXT_LEGACY : found == header ? DS_TEXT_CURRENT : DS_TEXT_OLDER;
    return true;
}

// A text form being written, its header first: the value records go into
// the stream while a watch's deadline allows, and a form stopped part way
// gives no text.
struct FormWriter {
    explicit FormWriter(int32_t header) { stream.WriteInteger(header); }
    void Value(const RValue* value) {
        if (!poll.Stop()) WriteRecord(&stream, value);
    }
    char* Text() const { return poll.Stopped() ? nullptr : stream.ConvertToString(); }

    CStream stream{0};
    VM_WorkPoll poll;
};

char* WriteCounted(int32_t header, const RValue* values, int32_t count) {
    FormWriter w(header);
    w.stream.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) w.Value(&values[i]);
    return w.Text();
}

bool ReadCounted(const char* text, int32_t header, bool legacy, ValueBlock& block) {
    CStream s(0);
    int mode = 0;
    int32_t n = 0;
    return OpenText(s, text, header, legacy, &mode) && ReadI32(&s, &n) && block.Read(&s, n, mode);
}



}  // namespace

void WriteValue(CStream* stream, const RValue* value) { WriteRecord(stream, value); }

bool ReadValue(RValue* target, CStream* stream, int mode) {
    ReadBudget budget;
    return ReadRecord(target, stream, mode, budget);
}

// Stacks and lists: count, values bottom first or in list order.

char* CDS_Stack::WriteText() const { return WriteCounted(kHeaderStack, m_values, m_count); }

bool CDS_Stack::ReadText(const char* text, bool legacy) {
    ValueBlock block;
    if (!ReadCounted(text, kHeaderStack, legacy, block)) return false;
    RValue* const old = m_values;
    const int32_t oldCapacity = m_capacity;
    m_count = m_capacity = block.count;
    m_values = block.Take();
    DS_ReleaseBlock(old, oldCapacity);
    return true;
}

char* CDS_List::WriteText() const { return WriteCounted(kHeaderList, m_values, m_count); }

bool CDS_List::ReadText(const char* text, bool legacy) {
    ValueBlock block;
    if (!ReadCounted(text, kHeaderList, legacy, block)) return false;
    // The old values go once the list holds the ones read (a cycle of marks
    // back to this list leaves it alone meanwhile).
    const DS_Busy busy(this);
    RValue* const old = m_values;
    const int32_t oldCount = m_count, oldCapacity = m_capacity;
    m_count = m_capacity = block.count;
    m_values = block.Take();
    DS_ListReleaseBlock(old, oldCount, oldCapacity);
    return true;
}

// Queues: end, head, slot count, every slot.

char* CDS_Queue::WriteText() const {
    FormWriter w(kHeaderQueue);
    w.stream.WriteInteger(m_end);
    w.stream.WriteInteger(m_head);
    w.stream.WriteInteger(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) w.Value(&m_values[i]);
    return w.Text();
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
    CStream s(0);
    int mode = 0;
    int32_t end = 0, head = 0, n = 0;
    ValueBlock block;
    if (!OpenText(s, text, kHeaderQueue, legacy, &mode) || !ReadI32(&s, &end) || !ReadI32(&s, &head) ||
        !ReadI32(&s, &n)) {
        return false;
    }
    // The head and end must lie inside the slots they index.
    if (head < 0 || head > end || end > n || !block.Read(&s, n, mode)) return false;
    RValue* const old = m_values;
    const int32_t oldCapacity = m_capacity;
    m_values = block.Take();
    m_capacity = n;
    m_head = head;
    m_end = end;
    DS_ReleaseBlock(old, oldCapacity);
    return true;
}

// Priority queues: count, the priorities, then the values.

char* CDS_Priority::WriteText() const {
    FormWriter w(kHeaderPriority);
    w.stream.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) w.Value(&m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) w.Value(&m_values[i]);
    return w.Text();
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
    CStream s(0);
    int mode = 0;
    int32_t n = 0;
    ValueBlock priorities;
    ValueBlock values;
    if (!OpenText(s, text, kHeaderPriority, legacy, &mode) || !ReadI32(&s, &n) || !priorities.Read(&s, n, mode) ||
        !values.Read(&s, n, mode)) {
        return false;
    }
    RValue* const oldValues = m_values;
    RValue* const oldPriorities = m_priorities;
    const int32_t valueCapacity = m_valueCapacity, priorityCapacity = m_priorityCapacity;
    m_priorities = priorities.Take();
    m_values = values.Take();
    m_count = m_valueCapacity = m_priorityCapacity = n;
    DS_ReleaseBlock(oldValues, valueCapacity);
    DS_ReleaseBlock(oldPriorities, priorityCapacity);
    return true;
}

// Grids: width, height, cells column by column.

char* CDS_Grid::WriteText() const {
    FormWriter w(kHeaderGrid);
    w.stream.WriteInteger(m_width);
    w.stream.WriteInteger(m_height);
    // A grid of no cells may still be very wide: no walk over its columns.
    for (int32_t x = 0; m_height > 0 && x < m_width; ++x) {
        for (int32_t y = 0; y < m_height; ++y) w.Value(&m_cells[static_cast<int64_t>(y) * m_width + x]);
    }
    return w.Text();
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
    CStream s(0);
    int mode = 0;
    int32_t width = 0, height = 0;
    if (!OpenText(s, text, kHeaderGrid, legacy, &mode) || !ReadI32(&s, &width) || !ReadI32(&s, &height)) return false;
    if (width < 0 || height < 0 || !DS_GridSizeValid(width, height)) return false;
    ValueBlock block;
    if (!block.Read(&s, static_cast<int64_t>(width) * height, mode)) return false;
    // Read column by column, stored row by row; the old cells go once the
    // grid holds the new ones.
    DS_Releases released;
    SetSize(width, height, released);
    int64_t k = 0;
    for (int32_t x = 0; height > 0 && x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) std::swap(m_cells[static_cast<int64_t>(y) * width + x], block.values[k++]);
    }
    return true;
}

// Maps: count, then (key, value) pairs in iteration order.

char* CDS_Map::WriteText() const {
    FormWriter w(kHeaderMap);
    w.stream.WriteInteger(m_count);
    for (const MapElement* e = FindFirst(); e; e = Next(e)) {
        w.Value(&e->key);
        w.Value(&e->value);
    }
    return w.Text();
}

namespace {

// A field of the colon form: the run up to the next ':' or ',' or the end.
const char* FieldEnd(const char* p) {
    while (*p && *p != ':' && *p != ',') ++p;
    return p;
}

uint8_t ColonDigit(char c) { return static_cast<uint8_t>(c < 'A' ? c - 48 : c - 55); }

// Pairs of digits, high nibble first; a lone last digit is ignored.
std::vector<uint8_t> ColonBytes(const char* from, const char* to) {
    std::vector<uint8_t> bytes;
    for (const char* p = from; p + 1 < to; p += 2) {
        bytes.push_back(static_cast<uint8_t>(ColonDigit(p[0]) * 16 + ColonDigit(p[1])));
    }
    return bytes;
}

void ColonField(RValue* target, const char* from, const char* to, bool isString) {
    std::vector<uint8_t> bytes = ColonBytes(from, to);
    if (isString) {
        bytes.push_back(0);
        RValue_SetString(target, reinterpret_cast<const char*>(bytes.data()));
        return;
    }
    // The most significant byte comes first; missing bytes are 0.
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | (i < bytes.size() ? bytes[i] : 0);
    RValue_SetUndefined(target);
    target->kind = VALUE_REAL;
    target->v64 = static_cast<int64_t>(bits);
}

}  // namespace

// The map is emptied whatever the text holds, and the entries it held go
// last, once it holds what was read: a release may write to the map or
// destroy it. Nested structures they name stay.
bool CDS_Map::ReadText(const char* text, bool legacy) {
    (void)legacy;  // map records are always read as current ones
    const Detached old = Detach();
    bool read = false;
    if (text && text[0] && text[1]) read = text[1] == ':' ? ReadColonText(text) : ReadHexText(text);
    Release(old);
    return read;
}

bool CDS_Map::ReadColonText(const char* text) {
    RValue key = {{0.0}, 0, VALUE_UNDEFINED};
    RValue value = {{0.0}, 0, VALUE_UNDEFINED};
    const char* p = text;
    while (*p) {
        const int flags = *p - '0';
        ++p;
        if (*p) ++p;  // ':'
        const char* keyEnd = FieldEnd(p);
        ColonField(&key, p, keyEnd, flags & 1);
        p = keyEnd;
        if (*p) ++p;  // ':'
        const char* valueEnd = FieldEnd(p);
        ColonField(&value, p, valueEnd, flags & 2);
        p = valueEnd;
        // A repeated key keeps its first value, as every map entry must be unique.
        Add(&key, &value);
        if (*p) ++p;  // ','
    }
    RValue_Free(&key);
    RValue_Free(&value);
    return true;
}

bool CDS_Map::ReadHexText(const char* text) {
    CStream s(0);
    s.ConvertFromString(text);
    int32_t header = 0, n = 0;
    if (!ReadI32(&s, &header) || (header != kHeaderMap && header != kHeaderMap - 1)) return false;
    ValueBlock pairs;
    if (!ReadI32(&s, &n) || n < 0 || !pairs.Read(&s, 2 * static_cast<int64_t>(n), DS_TEXT_CURRENT)) return false;
    for (int32_t i = 0; i < n; ++i) Add(&pairs.values[2 * i], &pairs.values[2 * i + 1]);
    return true;
}
