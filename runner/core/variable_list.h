// CVariableList: a small hashed list of variables for an object that has no
// slot for them, keyed by variable id, by name or by any value.
//
// Invariant: every linked node is in bucket (hash & 63), most recently linked
// first, and `count` is the number of linked nodes. A list of few nodes keeps
// them in one chain instead, most recently linked first, with no bucket
// array (most objects hold a handful of properties); the bucket array is
// made from that chain when the list grows past the few or something walks
// the buckets, and it gives the buckets the nodes and order that linking
// them there would have. A list with index names not made yet has its
// buckets; one with a template run not made yet (LinkTemplate) has none,
// and `count` counts the run's nodes. A node is either linked in
// exactly one list, on the process-wide free list, or in a template run; a free node
// holds undefined as key and value. Nodes are never given back to the
// allocator while the process runs.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class IValueStream;

struct CVariableListNode {
    CVariableListNode* next;
    RValue key;
    RValue value;
    uint32_t hash;
};

// Whether a name is an internal property's ("[[Prototype]]" and the like),
// which script code neither reads nor writes.
inline bool VariableList_IsInternalName(const char* name) {
    return name && name[0] == '[' && name[1] == '[' && name[2];
}

// The comparison epsilon of keyed lookups (set by math_set_epsilon).
extern double g_CompareEpsilon;
// The not-found rule: a missing variable reads as 12345678.9 and counts as not found.
bool VariableList_MissingIsNotSet();

class CVariableList {
public:
    static constexpr int kBuckets = 64;

    CVariableList() = default;
    virtual ~CVariableList() { Reset(); }
    // Lists are cut from blocks of many and freed ones kept for the next
    // (every script object has one, and scripts make them by the hundred
    // thousand in a frame): no heap block each.
    static void* operator new(size_t bytes);
    static void operator delete(void* list, size_t bytes);
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Link(CVariableListNode* node);
    static CVariableListNode* NewNode(int32_t id);
    static CVariableListNode* NewNamedNode(const char* name);
    // A node keyed by a shared name record (one more reference of it) whose
    // CRC32_String is `hash`.
    static CVariableListNode* NewNamedNode(RefCountedString* name, uint32_t hash);
    static CVariableListNode* NewKeyedNode(const RValue* key);
    // A node to link by LinkNewNamed: a shared name record, its
    // CRC32_String and the value (no array).
    struct Named {
        RefCountedString* name;
        uint32_t hash;
        RValue value;
    };
    // Links `count` new nodes keyed by the names (one more reference each)
    // holding copies of the values (a string value one more reference), in
    // that order: the list they leave is the one NewNamedNode and Link would
    // leave one by one. None of the names may be in the list yet: none is
    // looked up.
    void LinkNewNamed(const Named* items, int count);
    // A run of named nodes that many lists start with (a new object's
    // internal properties), made once. A list given it holds the run
    // instead of nodes of its own: the nodes are made, as LinkNewNamed
    // would have made them when the run was given, when something first
    // looks for one of the names (by name or by key), walks the buckets,
    // grows the list past the few, or copies or saves the list. The
    // collector's walk of made nodes visits the run's own. A run is kept
    // while its maker or any list holds it.
    struct Template;
    // At most kFewNodes items, their names distinct; the caller holds the run.
    static Template* NewTemplate(const Named* items, int count);
    static void ReleaseTemplate(Template* run);
    // Onto an empty list: what LinkNewNamed of the run's items leaves.
    void LinkTemplate(Template* run);
    static CVariableListNode* CloneNode(const CVariableListNode* node);
    // Links nodes named "0" to "count - 1", in that order, each holding
    // undefined with these flags. The names must be new to the list: none is
    // looked up. Their texts are shared by every list that holds them.
    // The nodes are made only when something first looks for an index name,
    // removes a node or walks the buckets: a String object whose characters
    // are never named costs no node per character.
    void LinkIndexNames(int32_t count, uint32_t flags);

    CVariableListNode* FindById(int32_t id) const {
        for (CVariableListNode* n = Head(static_cast<uint32_t>(id)); n; n = n->next) {
            if (n->key.v32 == id && RValue_Kind(&n->key) == VALUE_INT32) return n;
        }
        return nullptr;
    }
    bool HasId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
    // The same with the name's CRC32_String worked out before.
    // (Inline up to the hash bits: most searches of a long list or along
    // a prototype chain end there.)
    CVariableListNode* FindByName(const char* name, uint32_t hash) const {
        if (!m_pending && !(m_hashBits & NameBit(hash))) return nullptr;
        return FindNamed(name, hash);
    }
    CVariableListNode* FindByKey(const RValue* key) const;
    // The node keyed by this very name record (of an internal name, whose
    // CRC32_String is `hash`), in line: its pointer is compared, not its
    // text. A node keyed by another record of the same text is not found.
    CVariableListNode* FindByRecord(const RefCountedString* name, uint32_t hash) const {
        if (!(m_hashBits & NameBit(hash))) return nullptr;
        for (CVariableListNode* n = Head(hash); n; n = n->next) {
            if (n->key.pRefString == name && RValue_Kind(&n->key) == VALUE_STRING) return n;
        }
        return nullptr;
    }
    // False when no node carries this name's hash (CRC32_String): a search
    // for the name would find nothing. Inline, for the hottest reads.
    bool MayHoldName(uint32_t hash) const { return m_pending || (m_hashBits & NameBit(hash)); }
    // The same for a name that is not internal (VariableList_IsInternalName):
    // such a search passes over the internal nodes every script object
    // holds, whose bits would otherwise answer "maybe" for about one name
    // in ten.
    bool MayHoldPlainName(uint32_t hash) const { return m_pending || (m_plainBits & NameBit(hash)); }

    // The variable (or its element when index is not ARRAY_INDEX_NONE); a
    // missing one follows the not-found rule.
    bool GetVar(int32_t id, int32_t index, RValue* result);
    void SetVar(int32_t id, int32_t index, const RValue* value);

    // The list whose lost nodes are counted (the global object's: its scope
    // reads keep the node where they found a name), and the count: a node
    // found in it stays linked there, under its key, while the count stays.
    static void Watch(const CVariableList* list) {
        if (list != s_watched) ++s_watchedRemovals;
        s_watched = list;
    }
    static const CVariableList* Watched() { return s_watched; }
    static uint64_t WatchedRemovals() { return s_watchedRemovals; }

    void RemoveNode(CVariableListNode* node);
    static void FreeNode(CVariableListNode* node);
    void Clear();
    void Reset();
    void CopyFrom(const CVariableList& source);

    // The saved form: the count, then per node the variable's name and its
    // value. Nodes keyed by a name keep that name; nodes keyed by any other
    // value (script-object arrays) are not saved.
    void Serialise(IValueStream* buffer) const;
    // Replaces the list with a saved one; a name the game lacks is warned
    // about and its value skipped. A damaged stream ends the read.
    void Deserialise(IValueStream* buffer);

    // Counts the index names not made yet too.
    int Count() const { return m_count; }
    CVariableListNode* Bucket(int b) const {
        MakeBuckets();
        if (m_pending) MakePendingIndexNames();
        return m_buckets[b];
    }
    // The bucket as made so far: index names not made yet hold undefined
    // under a shared name, so a walk that only looks for references (the
    // collector's) may pass them by.
    CVariableListNode* MadeBucket(int b) const {
        MakeBuckets();
        return m_buckets[b];
    }
    // Every node made so far, in no given order, the list left as it is
    // (the collector's walk).
    template <typename Visit>
    void ForEachMadeNode(Visit visit) const {
        if (!m_buckets) {
            for (const CVariableListNode* n = m_few; n; n = n->next) visit(n);
            if (m_template) {
                for (const CVariableListNode* n = TemplateNodes(m_template); n; n = n->next) visit(n);
            }
            return;
        }
        // The chains' first nodes are asked for together, so that their
        // misses overlap rather than follow one another.
        for (int b = 0; b < kBuckets; ++b) {
            if (const CVariableListNode* n = m_buckets[b]) __builtin_prefetch(n);
        }
        for (int b = 0; b < kBuckets; ++b) {
            for (const CVariableListNode* n = m_buckets[b]; n; n = n->next) visit(n);
        }
    }

    // The chain of a list of few nodes, first node first (null when the list
    // has its bucket array, or no node): the collector walks several at once.
    const CVariableListNode* FewNodes() const { return m_buckets ? nullptr : m_few; }
    // The nodes of a template run not made yet (null when none), a chain too.
    const CVariableListNode* RunNodes() const { return m_template ? TemplateNodes(m_template) : nullptr; }
    bool HasBuckets() const { return m_buckets != nullptr; }

    // Asks the processor for the list's first nodes ahead of a walk that
    // frees or visits them (the collector's, over many cold objects).
    void PrefetchNodes() const {
        if (const CVariableListNode* n = FewNodes()) __builtin_prefetch(n, 1);
    }

private:
    struct PendingIndexNames;
    // The run's nodes in walk order (most recently linked first).
    static const CVariableListNode* TemplateNodes(const Template* run);
    void MakeTemplateNodes() const;
    CVariableListNode* FindNamed(const char* name, uint32_t hash) const;
    // Lists of at most this many nodes keep them in one chain.
    static constexpr int kFewNodes = 8;
    // Where a search for a node of this hash starts: its bucket, or the chain.
    CVariableListNode* Head(uint32_t hash) const { return m_buckets ? m_buckets[hash & 63] : m_few; }
    CVariableListNode** HeadSlot(uint32_t hash) const { return m_buckets ? &m_buckets[hash & 63] : &m_few; }
    // Moves the chain's nodes into a new bucket array (nothing when made).
    void MakeBuckets() const;
    void MakePendingIndexNames() const;
    void DropPendingIndexNames();

    // Making pending index names changes no property the list holds, so
    // const readers may make them.
    mutable CVariableListNode** m_buckets = nullptr;  // kBuckets heads, or null
    mutable CVariableListNode* m_few = nullptr;       // the chain while there is no bucket array
    int32_t m_count = 0;
    mutable PendingIndexNames* m_pending = nullptr;
    // A run given by LinkTemplate whose nodes are not made yet: they belong
    // behind the chain's last node (they were linked first). Never held
    // together with a bucket array.
    mutable Template* m_template = nullptr;
    // One bit (NameBit) for each hash a node linked since the last reset
    // carries; a removal leaves its bit. A name whose bit is clear is in no
    // node, so most failed searches read no node at all.
    mutable uint64_t m_hashBits = 0;
    // The same bits for the nodes whose key is not an internal name.
    mutable uint64_t m_plainBits = 0;
    // Sets a linked node's bits.
    void NoteHash(const CVariableListNode* node) const {
        m_hashBits |= NameBit(node->hash);
        if (!IsInternalKey(node)) m_plainBits |= NameBit(node->hash);
    }
    static bool IsInternalKey(const CVariableListNode* node) {
        return RValue_Kind(&node->key) == VALUE_STRING && node->key.pRefString &&
               VariableList_IsInternalName(node->key.pRefString->m_thing);
    }
    static uint64_t NameBit(uint32_t hash) { return uint64_t(1) << ((hash >> 6) & 63); }
    static inline const CVariableList* s_watched = nullptr;
    static inline uint64_t s_watchedRemovals = 0;
};

// Nodes waiting on the free list, and nodes ever allocated (for tests of reuse).
int VariableList_FreeNodeCount();
int VariableList_AllocatedNodeCount();
