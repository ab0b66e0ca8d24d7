// CVariableList: a small hashed list of variables for an object that has no
// slot for them, keyed by variable id, by name or by any value.
//
// Invariant: every linked node is in bucket (hash & 63), most recently linked
// first, and `count` is the number of linked nodes. A node is either linked in
// exactly one list or on the process-wide free list, never both; a free node
// holds undefined as key and value. Nodes are never given back to the
// allocator while the process runs.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class IValueStream;

struct CVariableListNode {
    CVariableListNode* next;
    CVariableListNode* freeLink;
    RValue key;
    RValue value;
    uint32_t hash;
};

// The comparison epsilon of keyed lookups (set by math_set_epsilon).
extern double g_CompareEpsilon;
// The not-found rule: a missing variable reads as 12345678.9 and counts as not found.
bool VariableList_MissingIsNotSet();

class CVariableList {
public:
    static constexpr int kBuckets = 64;

    CVariableList() = default;
    virtual ~CVariableList() { Reset(); }
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Link(CVariableListNode* node);
    static CVariableListNode* NewNode(int32_t id);
    static CVariableListNode* NewNamedNode(const char* name);
    // A node keyed by a shared name record (one more reference of it) whose
    // CRC32_String is `hash`.
    static CVariableListNode* NewNamedNode(RefCountedString* name, uint32_t hash);
    static CVariableListNode* NewKeyedNode(const RValue* key);
    static CVariableListNode* CloneNode(const CVariableListNode* node);
    // Links nodes named "0" to "count - 1", in that order, each holding
    // undefined with these flags. The names must be new to the list: none is
    // looked up. Their texts are shared by every list that holds them.
    // The nodes are made only when something first looks for an index name,
    // removes a node or walks the buckets: a String object whose characters
    // are never named costs no node per character.
    void LinkIndexNames(int32_t count, uint32_t flags);

    CVariableListNode* FindById(int32_t id) const {
        for (CVariableListNode* n = m_buckets[static_cast<uint32_t>(id) & 63]; n; n = n->next) {
            if (n->key.v32 == id && RValue_Kind(&n->key) == VALUE_INT32) return n;
        }
        return nullptr;
    }
    bool HasId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
    // The same with the name's CRC32_String worked out before.
    CVariableListNode* FindByName(const char* name, uint32_t hash) const;
    CVariableListNode* FindByKey(const RValue* key) const;

    // The variable (or its element when index is not ARRAY_INDEX_NONE); a
    // missing one follows the not-found rule.
    bool GetVar(int32_t id, int32_t index, RValue* result);
    void SetVar(int32_t id, int32_t index, const RValue* value);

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
        if (m_pending) MakePendingIndexNames();
        return m_buckets[b];
    }
    // The bucket as made so far: index names not made yet hold undefined
    // under a shared name, so a walk that only looks for references (the
    // collector's) may pass them by.
    CVariableListNode* MadeBucket(int b) const { return m_buckets[b]; }

private:
    struct PendingIndexNames;
    void MakePendingIndexNames() const;
    void DropPendingIndexNames();

    // Making pending index names changes no property the list holds, so
    // const readers may make them.
    mutable CVariableListNode* m_buckets[kBuckets] = {};
    int32_t m_count = 0;
    mutable PendingIndexNames* m_pending = nullptr;
};

// Nodes waiting on the free list, and nodes ever allocated (for tests of reuse).
int VariableList_FreeNodeCount();
int VariableList_AllocatedNodeCount();
