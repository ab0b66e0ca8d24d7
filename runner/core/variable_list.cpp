#include "runner/core/variable_list.h"

#include <cmath>
#include <charconv>
#include <cstring>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/cell_stack.h"
#include "runner/core/crc32.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/console.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_serialise.h"
#include "runner/core/variables.h"

double g_CompareEpsilon = 1e-10;

namespace {

// Nodes are cut from blocks of many: a node each from the memory manager
// would take its lock every time, and objects are made by the hundred
// thousand within a frame. The free ones wait on the stack, taken in order,
// so that a long run of takes can fetch the nodes ahead.
CellStack& Nodes() { return CellsOf<CVariableListNode>(); }

// A new node (cleared: zero bits, as a caller that fills only some fields wants it).
CVariableListNode* CarveNode(bool cleared = true) {
    auto* n = static_cast<CVariableListNode*>(Nodes().Carve());
    if (cleared) std::memset(static_cast<void*>(n), 0, sizeof(CVariableListNode));
    return n;
}

// A free node, else a new one (cleared when asked: a free one holds
// undefined as key and value).
__attribute__((always_inline)) inline CVariableListNode* TakeRawNode(bool cleared) {
    std::vector<void*>& free = Nodes().Free();
    if (free.empty()) return CarveNode(cleared);
    auto* n = static_cast<CVariableListNode*>(free.back());
    free.pop_back();
    Nodes().Unpoison(n);
    return n;
}

CVariableListNode* TakeNode() {
    CVariableListNode* n = TakeRawNode(true);
    n->next = nullptr;
    n->value.kind = VALUE_REAL;
    n->value.flags = 0;
    n->value.val = 0.0;
    return n;
}

// The shared texts of the names "0", "1", ...: each record is held by the
// table, so a node keyed by one takes a reference instead of a copy.
struct IndexNames {
    std::vector<RefCountedString*> texts;
    std::vector<uint32_t> hashes;
};

IndexNames& SharedIndexNames(int32_t count) {
    // Never destroyed, like the nodes that hold its records.
    static auto* names = new IndexNames();
    char text[16];
    for (int32_t i = int32_t(names->texts.size()); i < count; ++i) {
        *std::to_chars(text, text + sizeof text - 1, i).ptr = 0;
        names->texts.push_back(new RefCountedString(text));
        names->hashes.push_back(CRC32_String(text));
    }
    return *names;
}

void ClearValue(RValue* v) {
    RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}

bool IsNumber(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Equality of keys: numbers within the comparison epsilon, strings by text,
// other kinds by kind and payload.
bool KeysEqual(const RValue* a, const RValue* b) {
    const uint32_t ka = RValue_Kind(a);
    const uint32_t kb = RValue_Kind(b);
    if (IsNumber(ka) && IsNumber(kb)) {
        const double da = RValue_ToReal(const_cast<RValue*>(a));
        const double db = RValue_ToReal(const_cast<RValue*>(b));
        return std::fabs(da - db) <= g_CompareEpsilon;
    }
    if (ka != kb) return false;
    if (ka == VALUE_STRING) {
        const char* ta = RValue_GetStringText(a);
        const char* tb = RValue_GetStringText(b);
        if (!ta || !tb) return ta == tb;
        return std::strcmp(ta, tb) == 0;
    }
    if (ka == VALUE_UNDEFINED || ka == VALUE_NULL || ka == VALUE_UNSET) return true;
    return a->v64 == b->v64;
}

}  // namespace

void* CVariableList::operator new(size_t bytes) { return CellNew<CVariableList>(bytes); }

void CVariableList::operator delete(void* list, size_t bytes) { CellDelete<CVariableList>(list, bytes); }

bool VariableList_MissingIsNotSet() { return g_Options.missingIsNotSet; }
int VariableList_FreeNodeCount() { return int(Nodes().Free().size()); }
int VariableList_AllocatedNodeCount() { return Nodes().CarvedCount(); }

void CVariableList::Link(CVariableListNode* node) {
    if (!m_buckets && m_count >= kFewNodes) MakeBuckets();
    CVariableListNode** first = HeadSlot(node->hash);
    node->next = *first;
    *first = node;
    NoteHash(node);
    ++m_count;
}

void CVariableList::MakeBuckets() const {
    if (m_template) MakeTemplateNodes();
    if (m_buckets) return;
    m_buckets = new CVariableListNode*[kBuckets]();
    // The chain runs most recent first: each node goes behind those of its
    // bucket already placed.
    CVariableListNode* last[kBuckets] = {};
    for (CVariableListNode* n = m_few; n;) {
        CVariableListNode* next = n->next;
        const uint32_t b = n->hash & 63;
        n->next = nullptr;
        if (last[b]) last[b]->next = n;
        else m_buckets[b] = n;
        last[b] = n;
        n = next;
    }
    m_few = nullptr;
}

CVariableListNode* CVariableList::NewNode(int32_t id) {
    CVariableListNode* n = TakeNode();
    n->key.kind = VALUE_INT32;
    n->key.flags = 0;
    n->key.v64 = 0;
    n->key.v32 = id;
    n->hash = static_cast<uint32_t>(id) & 63;
    return n;
}

CVariableListNode* CVariableList::NewNamedNode(const char* name) {
    CVariableListNode* n = TakeNode();
    n->key.flags = 0;
    RValue_InitString(&n->key, name);
    n->hash = CRC32_String(name);
    return n;
}

CVariableListNode* CVariableList::NewNamedNode(RefCountedString* name, uint32_t hash) {
    CVariableListNode* n = TakeNode();
    ++name->m_refCount;
    n->key.kind = VALUE_STRING;
    n->key.flags = 0;
    n->key.v64 = 0;
    n->key.pRefString = name;
    n->hash = hash;
    return n;
}

void CVariableList::LinkNewNamed(const Named* items, int count) {
    // Past the few, each link may make the buckets: the one-by-one way.
    if (m_buckets || m_count + count > kFewNodes) {
        for (int i = 0; i < count; ++i) {
            CVariableListNode* n = NewNamedNode(items[i].name, items[i].hash);
            RValue_Assign(&n->value, &items[i].value);
            n->value.flags = items[i].value.flags;
            Link(n);
        }
        return;
    }
    // The nodes the next lists will take: after a collection they are cold,
    // and fetching them now overlaps their misses with this work.
    {
        const std::vector<void*>& free = Nodes().Free();
        const size_t size = free.size();
        for (size_t k = size_t(count); k < size_t(2 * count) && k < size; ++k) {
            __builtin_prefetch(free[size - 1 - k], 1);
        }
    }
    for (int i = 0; i < count; ++i) {
        const Named& item = items[i];
        CVariableListNode* n = TakeRawNode(false);
        ++item.name->m_refCount;
        n->key.v64 = 0;
        n->key.pRefString = item.name;
        n->key.flags = 0;
        n->key.kind = VALUE_STRING;
        n->hash = item.hash;
        n->value = item.value;
        if (RValue_Kind(&item.value) == VALUE_STRING && item.value.pRefString) ++item.value.pRefString->m_refCount;
        // Most recently linked first, as Link leaves the chain.
        n->next = m_few;
        m_few = n;
        NoteHash(n);
    }
    m_count += count;
}

struct CVariableList::Template {
    int32_t uses;
    int32_t count;
    uint64_t hashBits;
    uint64_t plainBits;
    // Walk order: the last item first, each linked to the next.
    CVariableListNode nodes[kFewNodes];
};

CVariableList::Template* CVariableList::NewTemplate(const Named* items, int count) {
    if (count < 1) count = 1;
    if (count > kFewNodes) count = kFewNodes;
    auto* run = new Template{1, count, 0, 0, {}};
    for (int i = 0; i < count; ++i) {
        const Named& item = items[count - 1 - i];
        CVariableListNode& n = run->nodes[i];
        ++item.name->m_refCount;
        n.key.v64 = 0;
        n.key.pRefString = item.name;
        n.key.flags = 0;
        n.key.kind = VALUE_STRING;
        n.hash = item.hash;
        n.value = item.value;
        if (RValue_Kind(&item.value) == VALUE_STRING && item.value.pRefString) ++item.value.pRefString->m_refCount;
        n.next = i + 1 < count ? &run->nodes[i + 1] : nullptr;
        run->hashBits |= NameBit(n.hash);
        if (!IsInternalKey(&n)) run->plainBits |= NameBit(n.hash);
    }
    return run;
}

void CVariableList::ReleaseTemplate(Template* run) {
    if (!run || --run->uses > 0) return;
    for (int i = 0; i < run->count; ++i) {
        RValue_Free(&run->nodes[i].key);
        RValue_Free(&run->nodes[i].value);
    }
    delete run;
}

const CVariableListNode* CVariableList::TemplateNodes(const Template* run) { return &run->nodes[0]; }

void CVariableList::LinkTemplate(Template* run) {
    if (m_count != 0 || m_template || m_buckets) {
        // Not a new list: the run's nodes, made now.
        Named items[kFewNodes];
        for (int i = 0; i < run->count; ++i) {
            const CVariableListNode& n = run->nodes[run->count - 1 - i];
            items[i] = {n.key.pRefString, n.hash, n.value};
        }
        LinkNewNamed(items, run->count);
        return;
    }
    ++run->uses;
    m_template = run;
    m_count = run->count;
    m_hashBits |= run->hashBits;
    m_plainBits |= run->plainBits;
}

void CVariableList::MakeTemplateNodes() const {
    Template* run = m_template;
    m_template = nullptr;
    // The run was linked first: it goes behind every node linked since.
    CVariableListNode** tail = &m_few;
    while (*tail) tail = &(*tail)->next;
    for (int i = 0; i < run->count; ++i) {
        const CVariableListNode& from = run->nodes[i];
        CVariableListNode* n = TakeRawNode(false);
        ++from.key.pRefString->m_refCount;
        n->key = from.key;
        n->hash = from.hash;
        n->value = from.value;
        if (RValue_Kind(&from.value) == VALUE_STRING && from.value.pRefString) ++from.value.pRefString->m_refCount;
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
    }
    ReleaseTemplate(run);
}

CVariableListNode* CVariableList::NewKeyedNode(const RValue* key) {
    CVariableListNode* n = TakeNode();
    n->key.kind = VALUE_UNDEFINED;
    n->key.flags = 0;
    n->key.v64 = 0;
    RValue_Assign(&n->key, key);
    n->hash = static_cast<uint32_t>(RValue_Hash(key));
    return n;
}

CVariableListNode* CVariableList::CloneNode(const CVariableListNode* node) {
    CVariableListNode* n = TakeNode();
    n->key.kind = VALUE_UNDEFINED;
    n->key.flags = 0;
    n->key.v64 = 0;
    RValue_Assign(&n->key, &node->key);
    RValue_Assign(&n->value, &node->value);
    n->hash = node->hash;
    return n;
}

namespace {

// Only a name that begins with a digit can be an index name.
bool MayNameIndex(const char* name) { return name && *name >= '0' && *name <= '9'; }

}  // namespace

CVariableListNode* CVariableList::FindByName(const char* name) const { return FindByName(name, CRC32_String(name)); }

CVariableListNode* CVariableList::FindNamed(const char* name, uint32_t h) const {
    if (m_pending && MayNameIndex(name)) MakePendingIndexNames();
    if (m_template && (m_template->hashBits & NameBit(h))) {
        for (int i = 0; i < m_template->count; ++i) {
            if (m_template->nodes[i].hash == h) {
                MakeTemplateNodes();
                break;
            }
        }
    }
    if (!(m_hashBits & NameBit(h))) return nullptr;
    for (CVariableListNode* n = Head(h); n; n = n->next) {
        if (n->hash != h || RValue_Kind(&n->key) != VALUE_STRING || !n->key.pRefString) continue;
        const char* text = n->key.pRefString->m_thing;
        // Shared name records answer at once.
        if (text && (text == name || std::strcmp(text, name) == 0)) return n;
    }
    return nullptr;
}

CVariableListNode* CVariableList::FindByKey(const RValue* key) const {
    if (m_pending && RValue_Kind(key) == VALUE_STRING && MayNameIndex(RValue_GetStringText(key))) {
        MakePendingIndexNames();
    }
    // Only a string key can name a node of the run.
    if (m_template && RValue_Kind(key) == VALUE_STRING) MakeTemplateNodes();
    const uint32_t h = static_cast<uint32_t>(RValue_Hash(key));
    for (CVariableListNode* n = Head(h); n; n = n->next) {
        if (n->hash == h && KeysEqual(&n->key, key)) return n;
    }
    return nullptr;
}

bool CVariableList::GetVar(int32_t id, int32_t index, RValue* result) {
    ArrayIndexError.error = 0;
    VariableTargetNotFound = 0;
    if (CVariableListNode* n = FindById(id)) return RValue_GetIndexed(result, &n->value, index);
    if (!VariableList_MissingIsNotSet()) {
        RValue_SetReal(result, 0.0);
        return true;
    }
    RValue_SetReal(result, 12345678.9);
    return false;
}

void CVariableList::SetVar(int32_t id, int32_t index, const RValue* value) {
    ArrayIndexError.error = 0;
    CVariableListNode* n = FindById(id);
    if (!n) {
        n = NewNode(id);
        Link(n);
    }
    RValue_SetIndexed(&n->value, value, index);
}

// A run of index names linked but not made: each bucket's first node at
// the time of linking, before which that bucket's index names go.
struct CVariableList::PendingIndexNames {
    int32_t count;
    uint32_t flags;
    CVariableListNode* before[kBuckets];
};

void CVariableList::LinkIndexNames(int32_t count, uint32_t flags) {
    if (count <= 0) return;
    if (m_pending) MakePendingIndexNames();
    MakeBuckets();
    m_pending = new PendingIndexNames{count, flags, {}};
    std::memcpy(m_pending->before, m_buckets, sizeof(CVariableListNode*) * kBuckets);
    m_count += count;
}

void CVariableList::MakePendingIndexNames() const {
    PendingIndexNames* pending = m_pending;
    m_pending = nullptr;
    const IndexNames& names = SharedIndexNames(pending->count);
    // Each bucket's run, most recently linked (highest index) first.
    CVariableListNode* first[kBuckets] = {};
    CVariableListNode* last[kBuckets] = {};
    std::vector<void*>& free = Nodes().Free();
    constexpr size_t kAhead = 8;
    for (int32_t i = 0; i < pending->count; ++i) {
        if (free.size() > kAhead) __builtin_prefetch(free[free.size() - 1 - kAhead], 1);
        CVariableListNode* n = TakeNode();
        RefCountedString* text = names.texts[size_t(i)];
        ++text->m_refCount;
        n->key.kind = VALUE_STRING;
        n->key.flags = 0;
        n->key.v64 = 0;
        n->key.pRefString = text;
        n->hash = names.hashes[size_t(i)];
        n->value.kind = VALUE_UNDEFINED;
        n->value.flags = pending->flags;
        n->value.v64 = 0;
        const uint32_t b = n->hash & 63;
        NoteHash(n);
        n->next = first[b];
        if (!last[b]) last[b] = n;
        first[b] = n;
    }
    // Nodes linked since sit ahead of the run, those linked before behind
    // it; none of the latter can have gone, as removing makes the run first.
    for (int b = 0; b < kBuckets; ++b) {
        if (!first[b]) continue;
        CVariableListNode** at = &m_buckets[b];
        while (*at != pending->before[b]) at = &(*at)->next;
        last[b]->next = *at;
        *at = first[b];
    }
    delete pending;
}

void CVariableList::DropPendingIndexNames() {
    if (!m_pending) return;
    m_count -= m_pending->count;
    delete m_pending;
    m_pending = nullptr;
}

void CVariableList::RemoveNode(CVariableListNode* node) {
    if (this == s_watched) ++s_watchedRemovals;
    if (m_pending) MakePendingIndexNames();
    for (CVariableListNode** at = HeadSlot(node->hash); *at; at = &(*at)->next) {
        if (*at != node) continue;
        *at = node->next;
        --m_count;
        FreeNode(node);
        return;
    }
}

void CVariableList::FreeNode(CVariableListNode* node) {
    node->next = nullptr;
    ClearValue(&node->key);
    ClearValue(&node->value);
    // A node on the free list belongs to no list: any use of it is a fault
    // (it is poisoned there).
    Nodes().Give(node);
}

void CVariableList::Clear() {
    if (this == s_watched) ++s_watchedRemovals;
    DropPendingIndexNames();
    if (m_template) {
        ReleaseTemplate(m_template);
        m_template = nullptr;
    }
    const auto freeChain = [](CVariableListNode* n) {
        while (n) {
            CVariableListNode* next = n->next;
            FreeNode(n);
            n = next;
        }
    };
    freeChain(m_few);
    if (m_buckets) {
        for (int b = 0; b < kBuckets; ++b) freeChain(m_buckets[b]);
    }
}

void CVariableList::Reset() {
    // A new object's list, its shared run of internals alone (most objects
    // die so): nothing of its own to free.
    if (m_template && !m_few && !m_buckets && !m_pending && this != s_watched) {
        Template* run = m_template;
        m_template = nullptr;
        m_count = 0;
        m_hashBits = 0;
        m_plainBits = 0;
        if (run->uses > 1) {
            --run->uses;
        } else {
            ReleaseTemplate(run);
        }
        return;
    }
    Clear();
    delete[] m_buckets;
    m_buckets = nullptr;
    m_few = nullptr;
    m_count = 0;
    m_hashBits = 0;
    m_plainBits = 0;
}

namespace {

// The name a node is saved under: its variable's for an id key, its own for a
// name key; null for other keys.
const char* SavedName(const CVariableListNode* n) {
    const uint32_t kind = RValue_Kind(&n->key);
    if (kind == VALUE_INT32) return Variable_GetName(nullptr, VARIABLE_SCOPE_INSTANCE, n->key.v32);
    if (kind == VALUE_STRING) return RValue_GetStringText(&n->key);
    return nullptr;
}

}  // namespace

void CVariableList::Serialise(IValueStream* buffer) const {
    MakeBuckets();
    if (m_pending) MakePendingIndexNames();
    int32_t saved = 0;
    for (int b = 0; b < kBuckets; ++b) {
        for (const CVariableListNode* n = m_buckets[b]; n; n = n->next) saved += SavedName(n) ? 1 : 0;
    }
    buffer->WriteInt(saved);
    for (int b = 0; b < kBuckets; ++b) {
        for (const CVariableListNode* n = m_buckets[b]; n; n = n->next) {
            const char* name = SavedName(n);
            if (!name) continue;
            buffer->WriteString(name);
            RValue_Serialise(const_cast<RValue*>(&n->value), buffer);
        }
    }
}

void CVariableList::Deserialise(IValueStream* buffer) {
    Reset();
    int32_t count = 0;
    if (!buffer->ReadInt(count)) return;
    for (int32_t k = 0; k < count; ++k) {
        RValue item;
        item.kind = VALUE_UNDEFINED;
        item.flags = 0;
        item.v64 = 0;
        if (!buffer->Read(BUFFER_STRING, &item)) break;
        const char* name = RValue_GetStringText(&item);
        const int32_t id = Variable_FindName(name ? name : "");
        if (id < 0) {
            dbg_csol->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
            RValue skipped;
            skipped.kind = VALUE_UNDEFINED;
            skipped.flags = 0;
            skipped.v64 = 0;
            RValue_Deserialise(&skipped, buffer);
            RValue_Free(&skipped);
        } else {
            CVariableListNode* n = NewNode(id);
            RValue_Deserialise(&n->value, buffer);
            Link(n);
        }
        RValue_Free(&item);
    }
}

void CVariableList::CopyFrom(const CVariableList& source) {
    if (&source == this) return;
    Reset();
    source.MakeBuckets();
    if (source.m_pending) source.MakePendingIndexNames();
    for (int b = 0; b < kBuckets; ++b) {
        for (const CVariableListNode* n = source.m_buckets[b]; n; n = n->next) Link(CloneNode(n));
    }
}
