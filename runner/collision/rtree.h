// RTree: the spatial index of instance bounding boxes, an R-tree of integer
// rectangles (bounds inclusive) with at most 6 and, below the root, at least
// 2 branches per node, and quadratic splits.
//
// Invariant: every leaf lies at level 0 and every inner node one level above
// its children; each branch's rectangle is the exact cover of its child, and
// each child's parent link names the node that holds it (the root's is null);
// each stored instance appears once per Insert not undone by a Remove. With a
// leaf slot, an instance stored once has its slot naming its leaf, and a
// removed one a null slot. Nodes come from the tree's pool (blocks of 1024)
// and return to its free list, marked level -1 while free; blocks are freed
// only with the tree.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

struct RTreeRect {
    int32_t minX, minY, maxX, maxY;
};

constexpr int kRTreeMaxBranches = 6;
constexpr int kRTreeMinBranches = 2;

struct RTreeNode;
// A branch's child node (inner nodes) or instance (leaves).
union RTreeItem {
    RTreeNode* child;
    CInstance* data;
};

// A node keeps its branches' rectangles one array per bound, padded to 8,
// so that a descent tests every branch against the query at once.
// Three whole cache lines a node; the lane arrays come first, so that every
// four lanes load aligned from within one line.
constexpr int kRTreeLanes = 8;
struct alignas(64) RTreeNode {
    alignas(16) int32_t minX[kRTreeLanes], minY[kRTreeLanes], maxX[kRTreeLanes], maxY[kRTreeLanes];
    RTreeItem item[kRTreeMaxBranches];
    int32_t count;
    int32_t level;  // 0 leaf, -1 free
    RTreeNode* parent;

    RTreeRect Rect(int i) const { return {minX[i], minY[i], maxX[i], maxY[i]}; }
    void SetRect(int i, const RTreeRect& r) {
        minX[i] = r.minX;
        minY[i] = r.minY;
        maxX[i] = r.maxX;
        maxY[i] = r.maxY;
    }
};

class RTreeNodePool {
public:
    static constexpr int kNodesPerBlock = 1024;
    RTreeNodePool() = default;
    ~RTreeNodePool();
    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;
    RTreeNode* Take();
    void Release(RTreeNode* node);
    int BlockCount() const { return static_cast<int>(m_blocks.size()); }

private:
    std::vector<RTreeNode*> m_blocks;
    int m_nextInBlock = kNodesPerBlock;
    RTreeNode* m_free = nullptr;
};

class RTree {
public:
    using Callback = bool (*)(CInstance* found, void* context);
    // Where the tree keeps the leaf of an instance's entry, so that a removal
    // goes straight to it instead of searching. The owner of a tree it drops
    // must not trust the slots that tree wrote.
    using LeafSlot = RTreeNode** (*)(CInstance* data);

    explicit RTree(LeafSlot slot = nullptr);
    ~RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const RTreeRect& r, CInstance* data);
    // False when the entry was removed. With retry, the leaf that the
    // entry's leaf slot names is tried first (the one a search would find),
    // and a miss under r is looked for again under the root's cover; without
    // retry only the search under r finds it.
    bool Remove(const RTreeRect& r, CInstance* data, bool retry);
    // Calls back for each entry overlapping r until the callback says stop;
    // returns the number of entries met.
    int Search(const RTreeRect& r, Callback callback, void* context) const;
    // The same for the entries the line from (x1, y1) to (x2, y2) may cross:
    // a branch is passed over only when the line, clipped to its x range,
    // lies wholly beside, above or below it.
    int SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* context) const;

    // For checks: the number of entries and whether the invariant holds.
    int Count() const;
    bool Valid() const;
    int Height() const { return m_root->level; }

private:
    void InsertAt(const RTreeRect& r, RTreeItem item, int level);
    void Append(RTreeNode* node, const RTreeRect& r, RTreeItem item);
    bool AddBranch(const RTreeRect& r, RTreeItem item, RTreeNode* node, RTreeNode** newNode);
    void Split(RTreeNode* node, const RTreeRect& r, RTreeItem item, RTreeNode** newNode);
    RTreeNode* FindLeaf(const RTreeRect& r, const CInstance* data, RTreeNode* node) const;
    void RemoveFrom(RTreeNode* leaf, int at, CInstance* data);
    bool ValidRec(const RTreeNode* node) const;

    RTreeNodePool m_pool;
    RTreeNode* m_root;
    LeafSlot m_leafSlot;
    std::vector<RTreeNode*> m_reinsert;
    // Every rectangle inserted so far lies within +-2^30 (see PickBranch).
    bool m_narrow = true;
};

// The cover of a node's branches.
RTreeRect RTree_Cover(const RTreeNode* node);
