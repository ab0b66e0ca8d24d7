#include "runner/library/ds_map.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>

#include "runner/core/asan_poison.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_map_runs.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"

struct CDS_Map::Node {
    Node* prev;
    Node* next;
    Node* sameHash;  // next node of the same full hash, in list order (indexed maps)
    uint32_t hash;
    uint32_t seq;  // order of addition, renumbered along the list when it runs out
    MapElement element;
};

struct CDS_Map::NumericIndex {
    std::multimap<double, Node*> byValue;
};

namespace {

constexpr RValue kEmpty = {{0.0}, 0, VALUE_UNDEFINED};

bool IsStringKey(const RValue* key) { return RValue_Kind(key) == VALUE_STRING; }

bool IsNumericKey(const RValue* key) {
    const uint32_t k = RValue_Kind(key);
    return k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64;
}

double NumberOf(const RValue* key) {
    switch (RValue_Kind(key)) {
        case VALUE_INT32: return key->v32;
        case VALUE_INT64: return static_cast<double>(key->v64);
        default: return key->val;
    }
}

// Keys that share one string record are equal without reading the text.
bool SameKey(const RValue* stored, const RValue* key, double precision) {
    if (IsStringKey(key) && stored->kind == key->kind && key->pRefString && stored->pRefString == key->pRefString) {
        return true;
    }
    return Value_Compare(stored, key, precision) == 0;
}

}  // namespace

CDS_Map::CDS_Map(int32_t buckets) : m_mask(buckets >= 1 ? static_cast<uint32_t>(buckets - 1) : 0u) {}

CDS_Map::~CDS_Map() {
    Clear();
    FreeIndex();
}

static CDS_Map::Node* NodeOf(const MapElement* e);

// Finding.

uint32_t CDS_Map::IndexProbe(uint32_t hash) const {
    uint32_t i = hash & m_indexMask;
    while (m_index[i].first && m_index[i].hash != hash) i = (i + 1) & m_indexMask;
    return i;
}

CDS_Map::IndexSlot* CDS_Map::IndexFind(uint32_t hash) const {
    IndexSlot* slot = &m_index[IndexProbe(hash)];
    return slot->first ? slot : nullptr;
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key) const { return FindNode(key, Value_Hash(key)); }

// In line in each of its few callers: every lookup of a key starts here.
inline __attribute__((always_inline)) CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t h,
                                                                        uint32_t* position) const {
    const double precision = DS_Precision();
    if (m_index) {
        const uint32_t at = IndexProbe(h);
        if (position) *position = at;
        for (Node* n = m_index[at].first; n; n = n->sameHash) {
            if (SameKey(&n->element.key, key, precision)) return n;
        }
        return nullptr;
    }
    for (Node* n = m_head; n; n = n->next) {
        if (n->hash == h && SameKey(&n->element.key, key, precision)) return n;
    }
    return nullptr;
}

// The walk of FindNext and FindPrevious: the first entry in iteration order
// whose key the given key equals, hash not considered. A string equals only
// a string of the same text, which has the same hash, so the index answers
// that case; other keys are compared one by one.
CDS_Map::Node* CDS_Map::FirstMatchInOrder(const RValue* key) const {
    if (IsStringKey(key)) return FindNode(key);
    if (m_otherKeys == 0) return nullptr;
    Node* found = nullptr;
    if (m_index && FirstNumericMatch(key, &found)) return found;
    const double precision = DS_Precision();
    for (Node* n = m_head; n; n = n->next) {
        if (!IsStringKey(&n->element.key) && Value_Compare(key, &n->element.key, precision) == 0) return n;
    }
    return nullptr;
}

MapElement* CDS_Map::Find(const RValue* key) const {
    Node* n = FindNode(key);
    return n ? &n->element : nullptr;
}

MapElement* CDS_Map::FindFirst() const { return m_head ? &m_head->element : nullptr; }
MapElement* CDS_Map::FindLast() const { return m_tail ? &m_tail->element : nullptr; }

MapElement* CDS_Map::Next(const MapElement* element) const {
    Node* n = NodeOf(element)->next;
    return n ? &n->element : nullptr;
}

MapElement* CDS_Map::FindNext(const RValue* key) const {
    Node* n = FirstMatchInOrder(key);
    return n && n->next ? &n->next->element : nullptr;
}

MapElement* CDS_Map::FindPrevious(const RValue* key) const {
    Node* n = FirstMatchInOrder(key);
    return n && n->prev ? &n->prev->element : nullptr;
}

// Which numeric keys can equal a number q: within eps of it (reals),
// within eps plus single-precision rounding (int32 keys), or within 1
// (truncation against integers). That holds while |q| < 2^31; beyond it, and
// for NaN, a truncation can land on the most negative integer, so those
// queries walk the whole map.
bool CDS_Map::FirstNumericMatch(const RValue* key, Node** found) const {
    const double q = NumberOf(key);
    const double precision = DS_Precision();
    const double window = precision * (1.0 + 0x1p-20) + (std::fabs(q) + precision) * 0x1p-22 + 1.0;
    if (!IsNumericKey(key) || !(std::fabs(q) < 0x1p31) || !std::isfinite(window)) return false;
    if (!m_numeric) {
        m_numeric = new NumericIndex();
        for (Node* n = m_head; n; n = n->next) NumericAdd(n);
    }
    *found = nullptr;
    const auto end = m_numeric->byValue.upper_bound(q + window);
    for (auto it = m_numeric->byValue.lower_bound(q - window); it != end; ++it) {
        Node* n = it->second;
        if ((!*found || Before(n, *found)) && Value_Compare(key, &n->element.key, precision) == 0) *found = n;
    }
    return true;
}

bool CDS_Map::Before(const Node* a, const Node* b) const {
    const uint32_t ba = BucketOf(a->hash), bb = BucketOf(b->hash);
    return ba != bb ? ba < bb : a->seq < b->seq;
}

// NaN keys never equal a query the index answers, and would break its order.
void CDS_Map::NumericAdd(Node* node) const {
    if (!m_numeric || !IsNumericKey(&node->element.key)) return;
    const double v = NumberOf(&node->element.key);
    if (!std::isnan(v)) m_numeric->byValue.emplace(v, node);
}

void CDS_Map::NumericRemove(Node* node) const {
    if (!m_numeric || !IsNumericKey(&node->element.key)) return;
    auto [it, end] = m_numeric->byValue.equal_range(NumberOf(&node->element.key));
    for (; it != end; ++it) {
        if (it->second == node) {
            m_numeric->byValue.erase(it);
            return;
        }
    }
}

// Changing.

// Nodes are cut from blocks of the map's own (16 nodes, doubling up to
// 4096): a node costs no call into the memory manager, and a deleted entry's
// node serves the map's next one.
CDS_Map::Node* CDS_Map::TakeNode() {
    if (Node* n = m_freeNodes) {
        Asan::Unpoison(n, sizeof(Node));
        m_freeNodes = n->next;
        return n;
    }
    if (m_carveLeft == 0) {
        auto* block = static_cast<NodeBlock*>(QB_ALLOC(sizeof(NodeBlock) + size_t(m_blockNodes) * sizeof(Node), false));
        block->next = m_blocks;
        m_blocks = block;
        m_carve = reinterpret_cast<Node*>(block + 1);
        m_carveLeft = m_blockNodes;
        if (m_blockNodes < kLargestNodeBlock) m_blockNodes *= 2;
    }
    --m_carveLeft;
    return m_carve++;
}

void CDS_Map::GiveNode(Node* n) {
    n->next = m_freeNodes;
    m_freeNodes = n;
    Asan::Poison(n, sizeof(Node));
}

CDS_Map::Node* CDS_Map::NewNode(const RValue* key, const RValue* value, uint32_t hash) {
    // Every field is written here or by Link: no clearing.
    Node* n = TakeNode();
    n->sameHash = nullptr;
    n->hash = hash;
    n->element.key = kEmpty;
    n->element.value = kEmpty;
    DS_CopyValue(&n->element.key, key);
    DS_CopyValue(&n->element.value, value);
    return n;
}

// Puts the node at the end of its bucket's run; `position` is IndexProbe of
// its hash when the caller has it, kNoPosition otherwise.
void CDS_Map::Link(Node* node, uint32_t position) {
    if (m_nextSeq == std::numeric_limits<uint32_t>::max()) {
        m_nextSeq = 0;
        for (Node* n = m_head; n; n = n->next) n->seq = m_nextSeq++;
    }
    node->seq = m_nextSeq++;
    const uint32_t b = BucketOf(node->hash);
    Node* after = nullptr;
    if (m_runs) {
        after = m_runs->Last(b);
        if (!after) after = m_runs->LastBefore(b);
        m_runs->Set(b, node);
    } else {
        after = m_tail;
        while (after && BucketOf(after->hash) > b) after = after->prev;
    }
    node->prev = after;
    node->next = after ? after->next : m_head;
    (node->next ? node->next->prev : m_tail) = node;
    (after ? after->next : m_head) = node;
    ++m_count;
    if (!IsStringKey(&node->element.key)) ++m_otherKeys;
    if (m_numeric) NumericAdd(node);
    if (m_index) {
        IndexAdd(node, position);
    } else if (m_count > kSmallMap) {
        BuildIndex();
    }
}

void CDS_Map::Unlink(Node* node) {
    if (m_index) IndexRemove(node);
    NumericRemove(node);
    if (m_runs) {
        const uint32_t b = BucketOf(node->hash);
        if (m_runs->Last(b) == node) m_runs->Set(b, node->prev && BucketOf(node->prev->hash) == b ? node->prev : nullptr);
    }
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    --m_count;
    if (!IsStringKey(&node->element.key)) --m_otherKeys;
}

static void FreeNodeValues(MapElement* e) {
    RValue_Free(&e->key);
    RValue_Free(&e->value);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = Value_Hash(key);
    uint32_t position = kNoPosition;
    if (FindNode(key, hash, &position)) return false;
    Link(NewNode(key, value, hash), position);
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double real, const char* text) {
    RValue k = {};
    RValue_SetString(&k, key);
    RValue v = {};
    if (text) {
        RValue_SetString(&v, text);
    } else {
        RValue_SetReal(&v, real);
    }
    const bool added = Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old) {
    const uint32_t hash = Value_Hash(key);
    uint32_t position = kNoPosition;
    if (Node* n = FindNode(key, hash, &position)) {
        if (old) DS_CopyValue(old, &n->element.value);
        // The key's kind class (string or not) cannot change: only a string
        // equals a string. Its number can, by a hair, so it is filed again.
        NumericRemove(n);
        DS_CopyValue(&n->element.key, key);
        NumericAdd(n);
        DS_CopyValue(&n->element.value, value);
        return;
    }
    if (old) DS_CopyValue(old, value);
    Link(NewNode(key, value, hash), position);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = Value_Hash(key);
    uint32_t position = kNoPosition;
    if (Node* n = FindNode(key, hash, &position)) {
        DS_CopyValue(&n->element.value, value);
        return true;
    }
    Link(NewNode(key, value, hash), position);
    return false;
}

void CDS_Map::Delete(const RValue* key) {
    Node* n = FindNode(key);
    if (!n) return;
    Unlink(n);
    FreeNodeValues(&n->element);
    GiveNode(n);
}

void CDS_Map::RemoveAll() {
    Node* n = m_head;
    m_head = m_tail = nullptr;
    m_count = 0;
    m_otherKeys = 0;
    FreeIndex();
    // The blocks are the map's no more before any value is let go: whatever
    // a release might add to the map gets blocks of its own.
    NodeBlock* blocks = m_blocks;
    m_blocks = nullptr;
    m_freeNodes = m_carve = nullptr;
    m_carveLeft = 0;
    m_blockNodes = kFirstNodeBlock;
    while (n) {
        Node* next = n->next;
        FreeNodeValues(&n->element);
        n = next;
    }
    while (blocks) {
        NodeBlock* next = blocks->next;
        QB_FREE(blocks);
        blocks = next;
    }
}

void CDS_Map::Clear() {
    const bool wasBusy = m_busy;
    m_busy = true;
    for (Node* n = m_head; n; n = n->next) {
        if (DS_IsNestedReference(&n->element.value)) DS_DestroyNested(&n->element.value);
    }
    RemoveAll();
    m_busy = wasBusy;
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (!source || source == this) return;
    RemoveAll();
    for (Node* n = source->m_head; n; n = n->next) {
        Link(NewNode(&n->element.key, &n->element.value, Value_Hash(&n->element.key)));
    }
}

void CDS_Map::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (Node* n = m_head; n; n = n->next) {
        visit(&n->element.key, context);
        visit(&n->element.value, context);
    }
}

// The index of large maps.

void CDS_Map::BuildIndex() {
    m_runs = new MapBucketRuns(uint64_t{m_mask} + 1);
    uint32_t capacity = 64;
    while (capacity < static_cast<uint32_t>(m_count) * 2) capacity *= 2;
    m_index = static_cast<IndexSlot*>(QB_ALLOC(capacity * sizeof(IndexSlot), true));
    m_indexMask = capacity - 1;
    m_indexUsed = 0;
    for (Node* n = m_head; n; n = n->next) {
        m_runs->Set(BucketOf(n->hash), n);
        IndexAdd(n, kNoPosition);
    }
}

void CDS_Map::FreeIndex() {
    delete m_numeric;
    m_numeric = nullptr;
    delete m_runs;
    QB_FREE(m_index);
    m_runs = nullptr;
    m_index = nullptr;
    m_indexMask = 0;
    m_indexUsed = 0;
}

void CDS_Map::IndexAdd(Node* node, uint32_t position) {
    node->sameHash = nullptr;
    uint32_t i = position != kNoPosition ? position : IndexProbe(node->hash);
    if (m_index[i].first) {
        // Nodes of one hash share a bucket, and a new node ends its bucket's
        // run, so it also ends the chain.
        Node* last = m_index[i].first;
        while (last->sameHash) last = last->sameHash;
        last->sameHash = node;
        return;
    }
    // At most half full: a missing hash, which every new key is, ends its
    // probe within a slot or two.
    if (static_cast<uint32_t>(m_indexUsed + 1) * 2 > m_indexMask + 1) {
        IndexSlot* old = m_index;
        const uint32_t oldCapacity = m_indexMask + 1;
        m_index = static_cast<IndexSlot*>(QB_ALLOC(oldCapacity * 2 * sizeof(IndexSlot), true));
        m_indexMask = oldCapacity * 2 - 1;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].first) continue;
            uint32_t j = old[i].hash & m_indexMask;
            while (m_index[j].first) j = (j + 1) & m_indexMask;
            m_index[j] = old[i];
        }
        QB_FREE(old);
        i = IndexProbe(node->hash);
    }
    m_index[i] = {node->hash, node};
    ++m_indexUsed;
}

void CDS_Map::IndexRemove(Node* node) {
    IndexSlot* slot = IndexFind(node->hash);
    if (!slot) return;
    if (slot->first == node) {
        slot->first = node->sameHash;
        if (!slot->first) IndexErase(slot);
        return;
    }
    for (Node* n = slot->first; n->sameHash; n = n->sameHash) {
        if (n->sameHash == node) {
            n->sameHash = node->sameHash;
            return;
        }
    }
}

// Linear probing without tombstones: later entries of the probe run move
// back into the hole when their home allows it.
void CDS_Map::IndexErase(IndexSlot* slot) {
    uint32_t i = static_cast<uint32_t>(slot - m_index);
    uint32_t j = i;
    for (;;) {
        j = (j + 1) & m_indexMask;
        if (!m_index[j].first) break;
        const uint32_t home = m_index[j].hash & m_indexMask;
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            m_index[i] = m_index[j];
            i = j;
        }
    }
    m_index[i].first = nullptr;
    --m_indexUsed;
}

static CDS_Map::Node* NodeOf(const MapElement* e) {
    return reinterpret_cast<CDS_Map::Node*>(reinterpret_cast<char*>(const_cast<MapElement*>(e)) -
                                            offsetof(CDS_Map::Node, element));
}
