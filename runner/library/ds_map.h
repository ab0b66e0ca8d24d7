// CDS_Map: the hash map from key values to values behind the ds_map builtins.
//
// Invariant: every entry is one node of a single doubly linked list kept in
// iteration order: by bucket (hash AND mask) ascending, then by the order the
// entries were added to that bucket. No two entries have equal hashes and
// keys that compare equal within the precision they were added under. Once a
// map has more than kSmallMap entries it also keeps, per bucket, the last
// node of its run (MapBucketRuns), and an index from each full hash to the first node with
// that hash (nodes of one hash are chained through sameHash in list order),
// which names nodes by ref: 1 + (block << kBlockShift | place in the block);
// below that it finds entries by walking the list. Node sequence numbers rise
// along each bucket's run. Once a large map is searched in order by a number,
// it also keeps its numeric keys (NaN aside) ordered by value. The map owns
// every key and value; values (never keys) may carry a nesting mark. Every
// node, live or on the free list of deleted entries' nodes, lies in one of
// the map's node blocks, which it gives back only when it is emptied whole;
// a node keeps its ref while its block lives, and a node on the free list
// has prev set to kFreeMark.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class MapBucketRuns;

struct MapElement {
    RValue key;
    RValue value;
};

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 4096;
    static constexpr int32_t kSmallMap = 16;

    // A bucket count below 1 gives one bucket.
    explicit CDS_Map(int32_t buckets = kDefaultBuckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t Mask() const { return m_mask; }

    MapElement* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool Add(const RValue* key, const RValue* value);
    bool AddKeyValue(const char* key, double real, const char* text);
    void Set(const RValue* key, const RValue* value, RValue* old);
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    // Destroys the nested structures marked values name, then empties the map.
    void Clear();

    // Iteration order.
    MapElement* FindFirst() const;
    MapElement* FindLast() const;
    MapElement* FindNext(const RValue* key) const;
    MapElement* FindPrevious(const RValue* key) const;
    MapElement* Next(const MapElement* element) const;

    void Copy(const CDS_Map* source);
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    struct Node;
    struct NumericIndex;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back: the map is emptied first, and false leaves it empty.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
    static constexpr uint32_t kBlockShift = 12;
    static constexpr uint32_t kFirstNodeBlock = 16, kLargestNodeBlock = 1u << kBlockShift;
    // Node refs are 32 bits (0 for none): block numbers stop where they would overflow.
    static constexpr uint32_t kMostBlocks = (0xFFFFFFFFu >> kBlockShift) - 1;
    // A node block: its nodes start on a cache line of the memory it took.
    struct NodeBlock {
        Node* nodes;
        void* memory;
        uint32_t count;  // nodes it holds
    };

    Node* NodeAt(uint32_t ref) const;
    uint32_t BucketOf(uint32_t hash) const { return hash & m_mask; }
    Node* FindNode(const RValue* key) const;
    // hash: Value_Hash(key). An indexed map also gives IndexProbe(hash) in
    // *position, when asked.
    Node* FindNode(const RValue* key, uint32_t hash, uint32_t* position = nullptr) const;
    Node* FirstMatchInOrder(const RValue* key) const;
    Node* TakeNode();
    void GiveNode(Node* node);
    Node* NewNode(const RValue* key, const RValue* value, uint32_t hash);
    void Link(Node* node, uint32_t position = kNoPosition);
    void Unlink(Node* node);
    // The entries and their blocks, taken from the map (left empty) for
    // release once nothing of the map depends on them.
    struct Detached {
        Node* head;
        NodeBlock* blocks;
        uint32_t blockCount;
    };
    Detached Detach();
    static void Release(const Detached& d);
    // Trades every field with other (a map of the same buckets): a field
    // added to the map is traded there too.
    void SwapContents(CDS_Map& other);
    bool ReadColonText(const char* text);
    bool ReadHexText(const char* text);
    void BuildIndex();
    void FreeIndex();
    // The index slot of hash, or the empty slot that ends its probe run.
    uint32_t IndexProbe(uint32_t hash) const;
    void IndexAdd(Node* node, uint32_t position);
    void IndexGrow();
    void IndexRemove(Node* node);
    void IndexErase(uint32_t slot);
    bool FirstNumericMatch(const RValue* key, Node** found) const;
    bool Before(const Node* a, const Node* b) const;
    void NumericAdd(Node* node) const;
    void NumericRemove(Node* node) const;

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    uint32_t m_mask;
    int32_t m_otherKeys = 0;       // entries whose key is not a string
    MapBucketRuns* m_runs = nullptr;  // once indexed
    // The index: per slot a tag (0: empty, else 0x80 | the hash's top seven
    // bits) and the ref of the first node of that full hash. A lookup reads
    // the tags, a byte a slot, then a ref: less memory at random places than
    // a slot holding hash and pointer, which is what a large map's lookups
    // wait on.
    uint8_t* m_tags = nullptr;
    uint32_t* m_refs = nullptr;
    uint32_t m_indexMask = 0;
    int32_t m_indexUsed = 0;
    uint32_t m_nextSeq = 0;
    mutable NumericIndex* m_numeric = nullptr;
    NodeBlock* m_blockTable = nullptr;  // the blocks nodes are cut from, by block number
    uint32_t m_blockCount = 0;
    uint32_t m_blockCapacity = 0;
    Node* m_freeNodes = nullptr;     // nodes of deleted entries, linked through next
    Node* m_carve = nullptr;         // the next node not cut yet of the newest block
    uint32_t m_carveRef = 0;         // its ref
    uint32_t m_carveLeft = 0;
    uint32_t m_blockNodes = kFirstNodeBlock;  // nodes in the next block
};
