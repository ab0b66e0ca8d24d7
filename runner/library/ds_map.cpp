#include "runner/library/ds_map.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "runner/core/asan_poison.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_map_runs.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/vm/work_poll.h"

struct CDS_Map::Node {
    Node* prev;  // kFreeMark while on the free list
    Node* next;
    uint32_t sameHash;  // ref of the next node of the same full hash, in list order (indexed maps)
    uint32_t ref;       // this node's own
    uint32_t hash;
    uint32_t seq;  // order of addition, renumbered along the list when it runs out
    MapElement element;
};
static_assert(sizeof(CDS_Map::Node) == 64, "a node fills one cache line");

inline CDS_Map::Node* CDS_Map::NodeAt(uint32_t ref) const {
    const uint32_t n = ref - 1;
    return m_blockTable[n >> kBlockShift].nodes + (n & (kLargestNodeBlock - 1));
}

struct CDS_Map::NumericIndex {
    std::multimap<double, Node*> byValue;
};

namespace {

constexpr RValue kEmpty = {{0.0}, 0, VALUE_UNDEFINED};

CDS_Map::Node* const kFreeMark = reinterpret_cast<CDS_Map::Node*>(uintptr_t{1});

uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(0x80u | (hash >> 25)); }

// Blocks this large are filled whole soon after they are taken, so their
// pages are faulted in with one call.
constexpr size_t kPrefaultFrom = size_t{64} << 10;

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

// A release may still write to a map being deleted: what it wrote goes too.
CDS_Map::~CDS_Map() {
    DS_Busy::Forget(this);
    do {
        Clear();
    } while (m_head || m_blockTable);
}

static CDS_Map::Node* NodeOf(const MapElement* e);

// Finding.

// A tag that matches is checked against the node's full hash: for a key
// that is there, that node is the one the lookup reads next anyway.
uint32_t CDS_Map::IndexProbe(uint32_t hash) const {
    const uint8_t tag = TagOf(hash);
    uint32_t i = hash & m_indexMask;
    for (; m_tags[i]; i = (i + 1) & m_indexMask) {
        if (m_tags[i] == tag && NodeAt(m_refs[i])->hash == hash) break;
    }
    return i;
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key) const { return FindNode(key, Value_Hash(key)); }

// In line in each of its few callers: every lookup of a key starts here.
inline __attribute__((always_inline)) CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t h,
                                                                        uint32_t* position) const {
    const double precision = DS_Precision();
    if (m_tags) {
        const uint32_t at = IndexProbe(h);
        if (position) *position = at;
        for (uint32_t r = m_tags[at] ? m_refs[at] : 0; r;) {
            Node* n = NodeAt(r);
            if (SameKey(&n->element.key, key, precision)) return n;
            r = n->sameHash;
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
    if (m_tags && FirstNumericMatch(key, &found)) return found;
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
// node serves the map's next one. Block b's nodes have refs from
// 1 + (b << kBlockShift).
CDS_Map::Node* CDS_Map::TakeNode() {
    if (Node* n = m_freeNodes) {
        Asan::Unpoison(n, sizeof(Node));
        m_freeNodes = n->next;
        return n;
    }
    if (m_carveLeft == 0) {
        if (m_blockCount == kMostBlocks) MemoryManager::OutOfMemory(uint64_t{kMostBlocks} << kBlockShift);
        if (m_blockCount == m_blockCapacity) {
            const uint32_t capacity = m_blockCapacity == 0 ? 4
                                      : m_blockCapacity < kMostBlocks / 2 ? m_blockCapacity * 2
                                                                           : kMostBlocks;
            auto* table = static_cast<NodeBlock*>(QB_ALLOC(size_t(capacity) * sizeof(NodeBlock), false));
            for (uint32_t i = 0; i < m_blockCount; ++i) table[i] = m_blockTable[i];
            QB_FREE(m_blockTable);
            m_blockTable = table;
            m_blockCapacity = capacity;
        }
        const size_t bytes = size_t(m_blockNodes) * sizeof(Node) + 64;
        void* memory = QB_ALLOC(bytes, false);
        if (bytes >= kPrefaultFrom) MemoryManager::Prefault(memory, bytes);
        auto* nodes = reinterpret_cast<Node*>((reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t{63});
        m_blockTable[m_blockCount] = {nodes, memory, m_blockNodes};
        m_carve = nodes;
        m_carveRef = (m_blockCount << kBlockShift) + 1;
        ++m_blockCount;
        m_carveLeft = m_blockNodes;
        if (m_blockNodes < kLargestNodeBlock) m_blockNodes *= 2;
    }
    --m_carveLeft;
    Node* n = m_carve++;
    n->ref = m_carveRef++;
    // The next node's line is on its way while this one is filled.
    __builtin_prefetch(m_carve + 1, 1);
    return n;
}

// The mark stays readable, so that a walk over the blocks can pass the node.
void CDS_Map::GiveNode(Node* n) {
    n->prev = kFreeMark;
    n->next = m_freeNodes;
    m_freeNodes = n;
    Asan::Poison(reinterpret_cast<char*>(n) + sizeof(Node*), sizeof(Node) - sizeof(Node*));
}

CDS_Map::Node* CDS_Map::NewNode(const RValue* key, const RValue* value, uint32_t hash) {
    // Every field is written here or by Link: no clearing.
    Node* n = TakeNode();
    n->sameHash = 0;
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
    if (m_tags) {
        IndexAdd(node, position);
    } else if (m_count > kSmallMap) {
        BuildIndex();
    }
}

void CDS_Map::Unlink(Node* node) {
    if (m_tags) IndexRemove(node);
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

// Writes release what they replace last, with the node whole (as Delete
// does): a release that runs code may write to this map.
void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old) {
    DS_Releases released;
    const uint32_t hash = Value_Hash(key);
    uint32_t position = kNoPosition;
    if (Node* n = FindNode(key, hash, &position)) {
        if (old) released.Write(old, &n->element.value);
        // The key's kind class (string or not) cannot change: only a string
        // equals a string. Its number can, by a hair, so it is filed again.
        NumericRemove(n);
        released.Write(&n->element.key, key);
        NumericAdd(n);
        released.Write(&n->element.value, value);
        return;
    }
    if (old) released.Write(old, value);
    Link(NewNode(key, value, hash), position);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    DS_Releases released;
    const uint32_t hash = Value_Hash(key);
    uint32_t position = kNoPosition;
    if (Node* n = FindNode(key, hash, &position)) {
        released.Write(&n->element.value, value);
        return true;
    }
    Link(NewNode(key, value, hash), position);
    return false;
}

void CDS_Map::Delete(const RValue* key) {
    Node* n = FindNode(key);
    if (!n) return;
    Unlink(n);
    // The node is free before its values go: a release that adds to this
    // map may grow the index, whose walk over the blocks files every node
    // not marked free.
    MapElement gone = n->element;
    GiveNode(n);
    FreeNodeValues(&gone);
}

// The blocks are the map's no more before any value is let go: whatever a
// release might add to the map gets blocks of its own.
CDS_Map::Detached CDS_Map::Detach() {
    Detached d{m_head, m_blockTable, m_blockCount};
    m_head = m_tail = nullptr;
    m_count = 0;
    m_otherKeys = 0;
    FreeIndex();
    m_blockTable = nullptr;
    m_blockCount = m_blockCapacity = 0;
    m_freeNodes = m_carve = nullptr;
    m_carveLeft = 0;
    m_blockNodes = kFirstNodeBlock;
    return d;
}

void CDS_Map::Release(const Detached& d) {
    for (Node* n = d.head; n;) {
        Node* next = n->next;
        FreeNodeValues(&n->element);
        n = next;
    }
    for (uint32_t i = 0; i < d.blockCount; ++i) QB_FREE(d.blocks[i].memory);
    QB_FREE(d.blocks);
}

// The entries leave the map before any structure they name is destroyed
// or any of them goes: either may run code that writes to this map or
// destroys it, which then finds it empty and touches nothing of it after.
void CDS_Map::Clear() {
    const DS_Busy busy(this);
    const Detached old = Detach();
    std::vector<RValue> nested;
    for (Node* n = old.head; n; n = n->next) {
        if (DS_IsNestedReference(&n->element.value)) nested.push_back(n->element.value);
    }
    for (const RValue& v : nested) DS_DestroyNested(&v);
    Release(old);
}

// Made aside in a map of this one's buckets, so that a copy stopped part
// way leaves this map as it was; the old entries go once this map holds the
// copy, without destroying the structures they name.
void CDS_Map::Copy(const CDS_Map* source) {
    if (!source || source == this) return;
    if (!MemoryBudget::AllowItems(static_cast<uint64_t>(source->m_count), sizeof(Node))) return;
    CDS_Map copy(static_cast<int32_t>(m_mask + 1));
    VM_WorkPoll poll;
    bool whole = true;
    for (Node* n = source->m_head; n && whole; n = n->next) {
        whole = !poll.Stop();
        if (whole) copy.Link(copy.NewNode(&n->element.key, &n->element.value, n->hash));
    }
    if (whole) SwapContents(copy);
    Release(copy.Detach());
}

void CDS_Map::SwapContents(CDS_Map& other) {
    std::swap(m_head, other.m_head);
    std::swap(m_tail, other.m_tail);
    std::swap(m_count, other.m_count);
    std::swap(m_mask, other.m_mask);
    std::swap(m_otherKeys, other.m_otherKeys);
    std::swap(m_runs, other.m_runs);
    std::swap(m_tags, other.m_tags);
    std::swap(m_refs, other.m_refs);
    std::swap(m_indexMask, other.m_indexMask);
    std::swap(m_indexUsed, other.m_indexUsed);
    std::swap(m_nextSeq, other.m_nextSeq);
    std::swap(m_numeric, other.m_numeric);
    std::swap(m_blockTable, other.m_blockTable);
    std::swap(m_blockCount, other.m_blockCount);
    std::swap(m_blockCapacity, other.m_blockCapacity);
    std::swap(m_freeNodes, other.m_freeNodes);
    std::swap(m_carve, other.m_carve);
    std::swap(m_carveRef, other.m_carveRef);
    std::swap(m_carveLeft, other.m_carveLeft);
    std::swap(m_blockNodes, other.m_blockNodes);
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
    m_tags = static_cast<uint8_t*>(QB_ALLOC(capacity, true));
    m_refs = static_cast<uint32_t*>(QB_ALLOC(capacity * sizeof(uint32_t), false));
    m_indexMask = capacity - 1;
    m_indexUsed = 0;
    // In list order, which chains nodes of one hash in that order.
    for (Node* n = m_head; n; n = n->next) {
        m_runs->Set(BucketOf(n->hash), n);
        IndexAdd(n, kNoPosition);
    }
}

void CDS_Map::FreeIndex() {
    delete m_numeric;
    m_numeric = nullptr;
    delete m_runs;
    QB_FREE(m_tags);
    QB_FREE(m_refs);
    m_runs = nullptr;
    m_tags = nullptr;
    m_refs = nullptr;
    m_indexMask = 0;
    m_indexUsed = 0;
}

void CDS_Map::IndexAdd(Node* node, uint32_t position) {
    node->sameHash = 0;
    const uint32_t i = position != kNoPosition ? position : IndexProbe(node->hash);
    if (m_tags[i]) {
        // Nodes of one hash share a bucket, and a new node ends its bucket's
        // run, so it also ends the chain.
        Node* last = NodeAt(m_refs[i]);
        while (last->sameHash) last = NodeAt(last->sameHash);
        last->sameHash = node->ref;
        return;
    }
    // At most half full: a missing hash, which every new key is, ends its
    // probe within a slot or two.
    if (static_cast<uint32_t>(m_indexUsed + 1) * 2 > m_indexMask + 1) {
        // The node is linked already: the new index takes it with the rest.
        IndexGrow();
        return;
    }
    m_tags[i] = TagOf(node->hash);
    m_refs[i] = node->ref;
    ++m_indexUsed;
}

// Twice the slots, filled by a walk over the node blocks in address order
// rather than over the old slots, whose nodes lie at random places: each
// hash's slot takes the first node of its chain, the one of lowest sequence
// number (nodes of one hash share a bucket, whose run rises in sequence).
void CDS_Map::IndexGrow() {
    const uint32_t capacity = (m_indexMask + 1) * 2;
    QB_FREE(m_tags);
    QB_FREE(m_refs);
    m_tags = static_cast<uint8_t*>(QB_ALLOC(capacity, true));
    m_refs = static_cast<uint32_t*>(QB_ALLOC(capacity * sizeof(uint32_t), false));
    if (capacity * sizeof(uint32_t) >= kPrefaultFrom) MemoryManager::Prefault(m_refs, capacity * sizeof(uint32_t));
    m_indexMask = capacity - 1;
    m_indexUsed = 0;
    for (uint32_t b = 0; b < m_blockCount; ++b) {
        const NodeBlock& block = m_blockTable[b];
        const uint32_t cut = b + 1 == m_blockCount ? block.count - m_carveLeft : block.count;
        for (uint32_t k = 0; k < cut; ++k) {
            Node* n = &block.nodes[k];
            if (n->prev == kFreeMark) continue;
            const uint8_t tag = TagOf(n->hash);
            uint32_t j = n->hash & m_indexMask;
            for (; m_tags[j]; j = (j + 1) & m_indexMask) {
                if (m_tags[j] != tag) continue;
                Node* other = NodeAt(m_refs[j]);
                if (other->hash == n->hash) break;
            }
            if (!m_tags[j]) {
                m_tags[j] = tag;
                m_refs[j] = n->ref;
                ++m_indexUsed;
            } else if (n->seq < NodeAt(m_refs[j])->seq) {
                m_refs[j] = n->ref;
            }
        }
    }
}

void CDS_Map::IndexRemove(Node* node) {
    const uint32_t i = IndexProbe(node->hash);
    if (!m_tags[i]) return;
    if (m_refs[i] == node->ref) {
        if (node->sameHash) {
            m_refs[i] = node->sameHash;
        } else {
            IndexErase(i);
        }
        return;
    }
    for (Node* n = NodeAt(m_refs[i]); n->sameHash; n = NodeAt(n->sameHash)) {
        if (n->sameHash == node->ref) {
            n->sameHash = node->sameHash;
            return;
        }
    }
}

// Linear probing without tombstones: later entries of the probe run move
// back into the hole when their home allows it.
void CDS_Map::IndexErase(uint32_t i) {
    uint32_t j = i;
    for (;;) {
        j = (j + 1) & m_indexMask;
        if (!m_tags[j]) break;
        const uint32_t home = NodeAt(m_refs[j])->hash & m_indexMask;
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            m_tags[i] = m_tags[j];
            m_refs[i] = m_refs[j];
            i = j;
        }
    }
    m_tags[i] = 0;
    --m_indexUsed;
}

static CDS_Map::Node* NodeOf(const MapElement* e) {
    return reinterpret_cast<CDS_Map::Node*>(reinterpret_cast<char*>(const_cast<MapElement*>(e)) -
                                            offsetof(CDS_Map::Node, element));
}
