/*
 * Creates, grows and frees the reference-counted records behind string values, and sets values to
 * strings or objects. A record starts with one reference. When the last is dropped, its text goes
 * back to the memory manager, the destructor drops what was derived from the text, and the
 * record's memory passes through operator delete into a short per-thread list that operator new
 * draws on. Objects are not built here but through a table of hooks.
 */
#include "runner/core/value.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runner/core/asan_poison.h"
#include "runner/core/crc32.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/utf8.h"

void* Code_Alloc(size_t size) { return MemoryManager::Alloc(size, "Code_Main", __LINE__, false); }
void* Code_Realloc(void* block, size_t size) { return MemoryManager::Realloc(block, size, "Code_Main", __LINE__); }
void Code_Free(void* block) { MemoryManager::Free(block); }

namespace {

// The n bytes at text and a NUL, in a new block.
char* CopyText(const char* text, size_t n) {
    // The context only names blocks in the allocation log.
    const bool logged = MemoryManager::LogEnabled();
    if (logged) MemoryManager::PushContext("string copy");
    char* copy = static_cast<char*>(QB_ALLOC(n + 1, false));
    if (logged) MemoryManager::PopContext();
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

}  // namespace

char* String_Duplicate(const char* text) { return text ? CopyText(text, std::strlen(text)) : nullptr; }

char* String_Concat(const char* a, const char* b) {
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    const size_t na = std::strlen(a);
    const size_t nb = std::strlen(b);
    char* out = static_cast<char*>(QB_ALLOC(na + nb + 1, false));
    std::memcpy(out, a, na);
    // nb + 1 takes b's terminator along: "ab" and "cd" fill 5 bytes.
    std::memcpy(out + na, b, nb + 1);
    return out;
}

namespace {

constexpr int kKeptRecords = 64;
// A thread's freed records, linked through their first word (poisoned under
// AddressSanitizer while kept). count is -1 once the thread has ended and
// given them back: records freed after that go straight to the heap.
struct KeptRecords {
    void* head;
    int count;
    bool returnArmed;
};
// Its destructor is trivial, so it can still be used while the thread's other thread-locals are
// being destroyed.
thread_local KeptRecords t_kept{nullptr, 0, false};

struct KeptRecordsReturn {
    bool armed = false;
    ~KeptRecordsReturn() {
        KeptRecords& kept = t_kept;
        while (void* record = kept.head) {
            Asan::Unpoison(record, sizeof(RefCountedString));
            kept.head = *static_cast<void**>(record);
            ::operator delete(record);
        }
        kept.count = -1;
    }
};
thread_local KeptRecordsReturn t_keptReturn;

}  // namespace

void* RefCountedString::operator new(size_t size) {
    KeptRecords& kept = t_kept;
    if (void* record = kept.head) {
        // The link to the next record lies inside this one, so it must be readable again before
        // the new head is taken from it.
        Asan::Unpoison(record, sizeof(RefCountedString));
        kept.head = *static_cast<void**>(record);
        --kept.count;
        return record;
    }
    return ::operator new(size);
}

void RefCountedString::operator delete(void* record) {
    KeptRecords& kept = t_kept;
    if (!record) return;
    if (kept.count < 0 || kept.count >= kKeptRecords) {
        ::operator delete(record);
        return;
    }
    // Touching t_keptReturn is what registers its destructor for this thread; the flag makes that
    // happen once.
    if (!kept.returnArmed) {
        // The first keep of this thread: its end gives the kept records back.
        t_keptReturn.armed = true;
        kept.returnArmed = true;
    }
    *static_cast<void**>(record) = kept.head;
    kept.head = record;
    ++kept.count;
    Asan::Poison(record, sizeof(RefCountedString));
}

RefCountedString::RefCountedString(const char* text)
    : m_thing(String_Duplicate(text)), m_refCount(1), m_size(text ? static_cast<int32_t>(std::strlen(text)) : 0) {}

RefCountedString::RefCountedString(const char* text, size_t length)
    : m_thing(CopyText(text, length)), m_refCount(1), m_size(static_cast<int32_t>(length)) {}

// The text must not lie in this record's own block, which the resize may move before the bytes are
// copied.
bool RefCountedString::AppendInPlace(const char* text, size_t n) {
    const size_t size = size_t(m_size);
    const size_t need = size + n + 1;
    if (!m_thing || need > size_t(INT32_MAX)) return false;
    const size_t capacity = MemoryManager::BlockSize(m_thing);
    if (capacity == 0) return false;
    char* block = m_thing;
    if (need > capacity) {
        // With 60 bytes of text in a 64-byte block, adding 10 needs 71, so 128 is asked for.
        const size_t grown = std::min(std::max(need, capacity * 2), size_t(INT32_MAX));
        if (!MemoryBudget::Allow(grown - capacity)) return false;
        block = static_cast<char*>(QB_REALLOC(m_thing, grown));
    } else if (capacity <= MemoryManager::kLargestSmallBlock) {
        // A small cell's bytes past the size asked for are guard bytes: reopen them.
        block = static_cast<char*>(QB_REALLOC(m_thing, need));
    }
    if (!block) return false;
    // No step fails from here on. The derived object and the hash describe the old text, so both
    // are dropped before it changes.
    delete m_derived;
    m_derived = nullptr;
    m_hashKnown = false;
    std::memcpy(block + size, text, n);
    block[size + n] = 0;
    m_thing = block;
    m_size = int32_t(size + n);
    return true;
}

void RefCountedString::HashText() {
    m_hash = CRC32_String(m_thing);
    m_hashKnown = true;
}

// A walk by character index may have stopped inside this record's text.
RefCountedString::~RefCountedString() {
    // This must happen while the address is still this record's: operator new may soon hand it out
    // again, and a memo left for it would point into a freed text.
    UTF8_ForgetOwner(this);
    delete m_derived;
}

void RefCountedString::Release() {
    if (--m_refCount <= 0) RefCountedString_Destroy(this);
}

void RefCountedString_Destroy(RefCountedString* s) {
    // The destructor leaves the text alone, so it has to be freed here, before the record goes.
    MemoryManager::Free(s->m_thing);
    s->m_thing = nullptr;
    s->m_size = 0;
    delete s;
}

RefCountedString* String_Release(RefCountedString* s) {
    if (s) s->Release();
    return nullptr;
}

void RefCountedString_Delete(RefCountedString* s, int deleteFlag) {
    if (s && (deleteFlag & 1)) delete s;
}

// The cast from void* holds only if ptr was stored from an IOwnedObject pointer.
void RValue_DeleteOwnedPtr(RValue* v) { delete static_cast<IOwnedObject*>(v->ptr); }

namespace {

void SetRecord(RValue* v, RefCountedString* fresh) {
    if (RValue_HoldsRef(v)) RValue_Free(v);
    v->flags = 0;
    v->kind = VALUE_STRING;
    // Clears all 8 payload bytes, since a 32-bit pointer fills only half of them.
    v->v64 = 0;
    v->pRefString = fresh;
}

}  // namespace

// The text may be the value's own: it is copied before the value is released.
void RValue_SetString(RValue* v, const char* text) { SetRecord(v, new RefCountedString(text)); }
void RValue_SetText(RValue* v, const char* text, size_t length) { SetRecord(v, new RefCountedString(text, length)); }

// For a value that holds no reference yet: nothing is released, so an earlier record would leak,
// and flags stay as they were.
RValue* RValue_InitString(RValue* v, const char* text) {
    v->kind = VALUE_STRING;
    v->v64 = 0;
    v->pRefString = new RefCountedString(text);
    return v;
}

// Copies the text into a new record instead of sharing this one, so the count of the source does
// not change. A null record gives a string value with null text.
void RValue_AssignStringRecord(RValue* v, const RefCountedString* record) {
    RValue_SetString(v, record ? record->m_thing : nullptr);
}

ScriptObjectHooks& ScriptObject_Hooks() {
    static ScriptObjectHooks hooks;
    return hooks;
}

ZZObjectBase* RValue_NewObject(RValue* v) {
    if (RValue_HoldsRef(v)) RValue_Free(v);
    v->kind = VALUE_OBJECT;
    v->v64 = 0;
    const ScriptObjectHooks& hooks = ScriptObject_Hooks();
    // Without the hook the value still becomes an object, with a null pointer.
    v->pObj = hooks.newEmpty ? hooks.newEmpty() : nullptr;
    return v->pObj;
}

// The result is borrowed: it lasts only while the value's record lives and its text is not grown.
const char* RValue_GetStringText(const RValue* v) {
    if (RValue_Kind(v) != VALUE_STRING || !v->pRefString) return nullptr;
    return v->pRefString->m_thing;
}
