// RValue: the one value type of the script world, with its reference-counted
// strings and arrays.
//
// Invariant: a value holds a reference exactly when its kind (low 24 bits of
// the kind word) is 1 to 4; a string record's count is the number of values
// and owners that point at it, an array record's count the number of values
// that point at it, and neither is freed while its count is above zero. Texts
// of string records never change after creation. Numbers never allocate.
#pragma once

#include <cstddef>
#include <cstdint>

struct RefCountedString;
struct RefCountedArray;
class ZZObjectBase;

enum : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_MATRIX = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};
constexpr uint32_t MASK_KIND_RVALUE = 0x00FFFFFF;
// Flag bit: a ptr value owns the object it points at.
constexpr uint32_t RVALUE_FLAG_OWNS = 8;

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefCountedString* pRefString;
        RefCountedArray* pRefArray;
        ZZObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "values are 16 bytes");

// An object a ptr value may own (flag 8): deleted through its virtual destructor.
class IOwnedObject {
public:
    virtual ~IOwnedObject() = default;
};

// A shared text. m_size is always the length of m_thing up to its first zero
// byte; the block may be longer than the text (a record that grew in place).
// While m_hashKnown is set, m_hash is CRC32_String of the text: every
// record starts without it, and AppendInPlace, the one change of a text,
// drops it.
struct RefCountedString final {
    char* m_thing;       // NUL-terminated UTF-8 in memory-manager memory, or null
    int32_t m_refCount;
    int32_t m_size;      // bytes, without the terminator
    // What a layer above worked out from the text once, to keep with it
    // (the script objects' UTF-16 units): deleted with the record, and when
    // its text grows in place.
    IOwnedObject* m_derived = nullptr;
    uint32_t m_hash = 0;
    bool m_hashKnown = false;

    explicit RefCountedString(const char* text);
    // A copy of the length bytes at text, which hold no zero byte.
    RefCountedString(const char* text, size_t length);
    ~RefCountedString();
    // Records come and go with every text a script builds: each thread keeps
    // a few freed ones to hand out again before asking the C heap.
    static void* operator new(size_t size);
    static void operator delete(void* record);
    static void* operator new(size_t, void* place) { return place; }
    // Drops one reference; at zero frees the text and deletes the record.
    void Release();
    // Appends n bytes (no zero among them) to the text in place, doubling
    // the block when it is full, so that repeated appends cost amortised
    // O(n). Only for a record whose single holder is about to take the
    // result: every holder sees the change. False, with nothing changed, when
    // the record has no text block of the memory manager or would pass 2^31 bytes.
    bool AppendInPlace(const char* text, size_t n);
    // CRC32_String of the text (a map key's hash), worked out once.
    uint32_t TextHash() {
        if (__builtin_expect(!m_hashKnown, 0)) HashText();
        return m_hash;
    }

private:
    void HashText();
};

struct RefCountedArrayRow {
    int32_t length;
    // Clear only while no element holds a reference (kinds 1 to 4): every
    // path that may write one sets it, so a clear row is freed unwalked.
    uint32_t mayHoldRefs;
    RValue* elements;  // `length` values, null when length is 0
};

struct RefCountedArray {
    int32_t refCount;
    RefCountedArrayRow* rows;  // `rowCount` rows, or null
    RValue* owner;             // the value that may write in place; null when none
    uint32_t printStamp;
    int32_t rowCount;
    uint32_t gcStamp;  // the last collection that followed this array's elements
};

inline uint32_t RValue_Kind(const RValue* v) { return v->kind & MASK_KIND_RVALUE; }
// Kinds 1 to 4 hold a reference that must be released before overwriting.
inline bool RValue_HoldsRef(const RValue* v) { return ((v->kind - 1) & 0x00FFFFFC) == 0; }

// Slow paths of the inline routines below.
void RefCountedString_Destroy(RefCountedString* s);
void RefCountedArray_Destroy(RefCountedArray* a);
void RValue_DeleteOwnedPtr(RValue* v);

inline void RValue_Free(RValue* v) {
    switch (v->kind & MASK_KIND_RVALUE) {
        case VALUE_STRING:
            if (RefCountedString* s = v->pRefString) {
                if (--s->m_refCount <= 0) RefCountedString_Destroy(s);
            }
            v->pRefString = nullptr;
            break;
        case VALUE_ARRAY:
            if (RefCountedArray* a = v->pRefArray) {
                if (a->owner == v) a->owner = nullptr;
                if (--a->refCount <= 0) RefCountedArray_Destroy(a);
                // Cleared even while others share it: a second release of
                // this value must not drop someone else's reference.
                v->pRefArray = nullptr;
            }
            break;
        case VALUE_PTR:
            if ((v->flags & RVALUE_FLAG_OWNS) && v->ptr) RValue_DeleteOwnedPtr(v);
            break;
        default:
            break;
    }
}

// Kinds whose payload a copy carries (the others copy kind and flags only).
constexpr uint32_t kPayloadKinds = (1u << VALUE_REAL) | (1u << VALUE_STRING) | (1u << VALUE_ARRAY) |
                                   (1u << VALUE_PTR) | (1u << VALUE_OBJECT) | (1u << VALUE_INT32) |
                                   (1u << VALUE_INT64) | (1u << VALUE_BOOL) | (1u << VALUE_ITERATOR);

inline void RValue_Assign(RValue* dest, const RValue* src) {
    if (dest == src) return;
    // The source may live inside what the destination releases (an element
    // of its array), so take its reference before releasing.
    const uint32_t kind = src->kind;
    const uint32_t flags = src->flags;
    const uint32_t k = kind & MASK_KIND_RVALUE;
    const bool payload = k < 15 && ((kPayloadKinds >> k) & 1u);
    const int64_t bits = src->v64;
    if (k == VALUE_STRING) {
        if (src->pRefString) ++src->pRefString->m_refCount;
    } else if (k == VALUE_ARRAY) {
        if (src->pRefArray) ++src->pRefArray->refCount;
    }
    if (RValue_HoldsRef(dest)) RValue_Free(dest);
    dest->kind = kind;
    dest->flags = flags;
    if (payload) {
        dest->v64 = bits;
        if (k == VALUE_ARRAY && dest->pRefArray && !dest->pRefArray->owner) dest->pRefArray->owner = dest;
    }
}

inline void RValue_SetReal(RValue* v, double d) {
    if (RValue_HoldsRef(v)) RValue_Free(v);
    v->kind = VALUE_REAL;
    v->flags = 0;
    v->val = d;
}

inline void RValue_SetUndefined(RValue* v) {
    if (RValue_HoldsRef(v)) RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}

void RValue_SetString(RValue* v, const char* text);
// The same for a text of known length (no zero byte among its bytes).
void RValue_SetText(RValue* v, const char* text, size_t length);
RValue* RValue_InitString(RValue* v, const char* text);
void RValue_AssignStringRecord(RValue* v, const RefCountedString* record);
ZZObjectBase* RValue_NewObject(RValue* v);
const char* RValue_GetStringText(const RValue* v);

// Null-safe release; always returns null for the caller to store back.
RefCountedString* String_Release(RefCountedString* s);
// Destructor of a private record whose owner dropped the last reference and
// freed the text; bit 0 of the flag also frees the record.
void RefCountedString_Delete(RefCountedString* s, int deleteFlag);
char* String_Duplicate(const char* text);
char* String_Concat(const char* a, const char* b);

void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);
