#include "runner/collision/rtree.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every descent calls these for each branch it passes: always inline.
#define QB_RTREE_INLINE inline __attribute__((always_inline))

QB_RTREE_INLINE RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

QB_RTREE_INLINE float Area(const RTreeRect& r) { return float(int64_t(r.maxX) - r.minX) * float(int64_t(r.maxY) - r.minY); }

bool SameRect(const RTreeRect& a, const RTreeRect& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Bit i set when branch i's rectangle overlaps r (bounds inclusive).
QB_RTREE_INLINE unsigned OverlapMask(const RTreeNode* n, const RTreeRect& r) {
    const unsigned used = (1u << n->count) - 1;
#if defined(__SSE2__)
    const __m128i qMinX = _mm_set1_epi32(r.minX), qMinY = _mm_set1_epi32(r.minY);
    const __m128i qMaxX = _mm_set1_epi32(r.maxX), qMaxY = _mm_set1_epi32(r.maxY);
    unsigned apart = 0;
    for (int h = 0; h < kRTreeLanes; h += 4) {
        auto load = [h](const int32_t* a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(a + h)); };
        const __m128i x = _mm_or_si128(_mm_cmpgt_epi32(load(n->minX), qMaxX), _mm_cmpgt_epi32(qMinX, load(n->maxX)));
        const __m128i y = _mm_or_si128(_mm_cmpgt_epi32(load(n->minY), qMaxY), _mm_cmpgt_epi32(qMinY, load(n->maxY)));
        apart |= unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(x, y)))) << h;
    }
    return ~apart & used;
#else
    unsigned mask = 0;
    for (int i = 0; i < n->count; ++i) {
        if (n->minX[i] <= r.maxX && r.minX <= n->maxX[i] && n->minY[i] <= r.maxY && r.minY <= n->maxY[i]) mask |= 1u << i;
    }
    return mask & used;
#endif
}

void Disconnect(RTreeNode* node, int i) {
    const int last = node->count - 1;
    node->SetRect(i, node->Rect(last));
    node->item[i] = node->item[last];
    --node->count;
}

// The branch whose rectangle grows least to hold r, the smaller on a tie.
// Growth and area of every branch first, then the choice in branch order.
QB_RTREE_INLINE int PickBranch(const RTreeRect& r, const RTreeNode* node, bool narrow) {
    float growth[kRTreeLanes], area[kRTreeLanes];
#if defined(__SSE2__)
    if (narrow) {
        // Every bound lies within +-2^30, so widths fit in 32 bits and
        // convert to the same f32 values as through 64 bits.
        const __m128i qMinX = _mm_set1_epi32(r.minX), qMinY = _mm_set1_epi32(r.minY);
        const __m128i qMaxX = _mm_set1_epi32(r.maxX), qMaxY = _mm_set1_epi32(r.maxY);
        // Written as vector selects, so that a build for a processor with
        // single-instruction minimum and maximum uses them.
        using V4 = int32_t __attribute__((vector_size(16)));
        auto min = [](__m128i a, __m128i b) { return __m128i(V4(a) < V4(b) ? V4(a) : V4(b)); };
        auto max = [](__m128i a, __m128i b) { return __m128i(V4(a) > V4(b) ? V4(a) : V4(b)); };
        auto extent = [](__m128i lo, __m128i hi) { return _mm_cvtepi32_ps(_mm_sub_epi32(hi, lo)); };
        for (int h = 0; h < kRTreeLanes; h += 4) {
            auto load = [h](const int32_t* a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(a + h)); };
            const __m128i minX = load(node->minX), minY = load(node->minY), maxX = load(node->maxX), maxY = load(node->maxY);
            const __m128 own = _mm_mul_ps(extent(minX, maxX), extent(minY, maxY));
            const __m128 both = _mm_mul_ps(extent(min(minX, qMinX), max(maxX, qMaxX)), extent(min(minY, qMinY), max(maxY, qMaxY)));
            _mm_storeu_ps(area + h, own);
            _mm_storeu_ps(growth + h, _mm_sub_ps(both, own));
        }
    } else
#endif
    {
        for (int i = 0; i < node->count; ++i) {
            const RTreeRect b = node->Rect(i);
            area[i] = Area(b);
            growth[i] = Area(Combine(r, b)) - area[i];
        }
    }
    int best = 0;
    for (int i = 1; i < node->count; ++i) {
        if (growth[i] < growth[best] || (growth[i] == growth[best] && area[i] < area[best])) best = i;
    }
    return best;
}

// The place of data's entry in a leaf, -1 when absent.
int EntryIndex(const RTreeNode* leaf, const CInstance* data) {
    for (int i = 0; i < leaf->count; ++i) {
        if (leaf->item[i].data == data) return i;
    }
    return -1;
}

struct Entry {
    RTreeRect rect;
    RTreeItem item;
};

}  // namespace

RTreeRect RTree_Cover(const RTreeNode* node) {
    RTreeRect r = node->Rect(0);
    for (int i = 1; i < node->count; ++i) r = Combine(r, node->Rect(i));
    return r;
}

RTreeNodePool::~RTreeNodePool() {
    for (RTreeNode* b : m_blocks) delete[] b;
}

RTreeNode* RTreeNodePool::Take() {
    RTreeNode* n;
    if (m_free) {
        n = m_free;
        m_free = n->item[0].child;
    } else {
        if (m_nextInBlock == kNodesPerBlock) {
            // Zeroed, so that the padding lanes a node test reads are defined.
            m_blocks.push_back(new RTreeNode[kNodesPerBlock]());
            m_nextInBlock = 0;
        }
        n = &m_blocks.back()[m_nextInBlock++];
    }
    n->count = 0;
    n->level = 0;
    n->parent = nullptr;
    return n;
}

void RTreeNodePool::Release(RTreeNode* node) {
    node->level = -1;
    node->count = 0;
    node->item[0].child = m_free;
    m_free = node;
}

RTree::RTree(LeafSlot slot) : m_root(m_pool.Take()), m_leafSlot(slot) {}

// Every branch enters a node here, so that parent links and leaf slots follow.
void RTree::Append(RTreeNode* node, const RTreeRect& r, RTreeItem item) {
    node->SetRect(node->count, r);
    node->item[node->count++] = item;
    if (node->level > 0) item.child->parent = node;
    else if (m_leafSlot) *m_leafSlot(item.data) = node;
}

bool RTree::AddBranch(const RTreeRect& r, RTreeItem item, RTreeNode* node, RTreeNode** newNode) {
    if (node->count < kRTreeMaxBranches) {
        Append(node, r, item);
        return false;
    }
    Split(node, r, item, newNode);
    return true;
}

// Quadratic split of a full node and one more branch into node and a new node.
void RTree::Split(RTreeNode* node, const RTreeRect& extraRect, RTreeItem extra, RTreeNode** newNode) {
    constexpr int kTotal = kRTreeMaxBranches + 1;
    constexpr int kMaxGroup = kTotal - kRTreeMinBranches;
    Entry buf[kTotal];
    for (int i = 0; i < kRTreeMaxBranches; ++i) buf[i] = {node->Rect(i), node->item[i]};
    buf[kRTreeMaxBranches] = {extraRect, extra};
    float area[kTotal];
    for (int i = 0; i < kTotal; ++i) area[i] = Area(buf[i].rect);
    int seed0 = 0, seed1 = 1;
    float worst = 0;
    for (int i = 0; i < kTotal - 1; ++i) {
        for (int j = i + 1; j < kTotal; ++j) {
            const float waste = Area(Combine(buf[i].rect, buf[j].rect)) - area[i] - area[j];
            if ((i == 0 && j == 1) || waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    }
    int group[kTotal];
    std::fill(group, group + kTotal, -1);
    int count[2] = {1, 1};
    RTreeRect cover[2] = {buf[seed0].rect, buf[seed1].rect};
    group[seed0] = 0;
    group[seed1] = 1;
    while (count[0] + count[1] < kTotal && count[0] < kMaxGroup && count[1] < kMaxGroup) {
        int chosen = -1, chosenGroup = 0;
        float biggest = -1;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] >= 0) continue;
            const float g0 = Area(Combine(buf[i].rect, cover[0])) - Area(cover[0]);
            const float g1 = Area(Combine(buf[i].rect, cover[1])) - Area(cover[1]);
            float diff = g1 - g0;
            int g = 0;
            if (diff < 0) {
                diff = -diff;
                g = 1;
            }
            if (diff > biggest || (diff == biggest && count[g] < count[chosenGroup])) {
                biggest = diff;
                chosen = i;
                chosenGroup = g;
            }
        }
        group[chosen] = chosenGroup;
        cover[chosenGroup] = Combine(cover[chosenGroup], buf[chosen].rect);
        ++count[chosenGroup];
    }
    const int rest = count[0] >= kMaxGroup ? 1 : 0;
    for (int i = 0; i < kTotal; ++i) {
        if (group[i] < 0) group[i] = rest;
    }
    *newNode = m_pool.Take();
    (*newNode)->level = node->level;
    node->count = 0;
    for (int i = 0; i < kTotal; ++i) Append(group[i] == 0 ? node : *newNode, buf[i].rect, buf[i].item);
}

// The descent widens each branch it takes to hold r at once: when a node below
// splits, that branch's rectangle is set to its child's cover anyway.
// Built twice and chosen at load time: with SSE4.1 each lane's minimum and
// maximum in the choice of branch is one instruction instead of four. Not
// under the thread sanitizer: the loader runs the choice before the
// sanitizer's runtime is up, and the program dies before main.
#if defined(__SANITIZE_THREAD__)
#define QB_RTREE_CLONES
#else
#define QB_RTREE_CLONES __attribute__((target_clones("sse4.1", "default")))
#endif
QB_RTREE_CLONES void RTree::InsertAt(const RTreeRect& rect, RTreeItem item, int level) {
    // A copy that the nodes written below cannot alias, so that its lanes are
    // set up once for the whole descent.
    const RTreeRect r = rect;
    // A path longer than 64 levels would need more than 2^64 entries.
    RTreeNode* path[64];
    int taken[64];
    int depth = 0;
    RTreeNode* node = m_root;
    while (node->level > level) {
        const int i = PickBranch(r, node, m_narrow);
        node->SetRect(i, Combine(r, node->Rect(i)));
        path[depth] = node;
        taken[depth++] = i;
        node = node->item[i].child;
    }
    RTreeNode* split = nullptr;
    if (!AddBranch(r, item, node, &split)) return;
    while (depth > 0) {
        RTreeNode* parent = path[--depth];
        const int i = taken[depth];
        parent->SetRect(i, RTree_Cover(parent->item[i].child));
        RTreeItem half;
        half.child = split;
        split = nullptr;
        if (!AddBranch(RTree_Cover(half.child), half, parent, &split)) return;
    }
    RTreeNode* root = m_pool.Take();
    root->level = m_root->level + 1;
    RTreeItem a, b;
    a.child = m_root;
    b.child = split;
    Append(root, RTree_Cover(m_root), a);
    Append(root, RTree_Cover(split), b);
    m_root = root;
}

void RTree::Insert(const RTreeRect& r, CInstance* data) {
    constexpr int32_t kNarrow = 1 << 30;
    if (r.minX < -kNarrow || r.minY < -kNarrow || r.maxX >= kNarrow || r.maxY >= kNarrow) m_narrow = false;
    RTreeItem item;
    item.data = data;
    InsertAt(r, item, 0);
}

// The leaf holding data, searched under r as the removal descends: every
// branch overlapping r, in order.
RTreeNode* RTree::FindLeaf(const RTreeRect& r, const CInstance* data, RTreeNode* node) const {
    if (node->level > 0) {
        for (unsigned m = OverlapMask(node, r); m; m &= m - 1) {
            if (RTreeNode* leaf = FindLeaf(r, data, node->item[__builtin_ctz(m)].child)) return leaf;
        }
        return nullptr;
    }
    return EntryIndex(node, data) >= 0 ? node : nullptr;
}

// Takes data's entry out of its leaf and mends the way up. Every branch's
// rectangle is its child's exact cover, so once a child's new cover equals
// its branch's rectangle no rectangle above changes either and the way up
// has nothing more to do.
void RTree::RemoveFrom(RTreeNode* leaf, int at, CInstance* data) {
    Disconnect(leaf, at);
    if (m_leafSlot) *m_leafSlot(data) = nullptr;
    m_reinsert.clear();
    for (RTreeNode* child = leaf; child != m_root;) {
        RTreeNode* parent = child->parent;
        int i = 0;
        while (parent->item[i].child != child) ++i;
        if (child->count >= kRTreeMinBranches) {
            const RTreeRect cover = RTree_Cover(child);
            if (SameRect(cover, parent->Rect(i))) break;
            parent->SetRect(i, cover);
        } else {
            m_reinsert.push_back(child);
            Disconnect(parent, i);
        }
        child = parent;
    }
    for (RTreeNode* n : m_reinsert) {
        for (int i = 0; i < n->count; ++i) InsertAt(n->Rect(i), n->item[i], n->level);
        m_pool.Release(n);
    }
    while (m_root->count == 1 && m_root->level > 0) {
        RTreeNode* child = m_root->item[0].child;
        m_pool.Release(m_root);
        m_root = child;
        m_root->parent = nullptr;
    }
}

bool RTree::Remove(const RTreeRect& r, CInstance* data, bool retry) {
    // A slot that does not name a leaf holding the entry (it cannot, while
    // the owner keeps its slots as the tree leaves them) falls back to the search.
    RTreeNode* leaf = retry && m_leafSlot ? *m_leafSlot(data) : nullptr;
    int at = leaf && leaf->level == 0 ? EntryIndex(leaf, data) : -1;
    if (at < 0) {
        leaf = FindLeaf(r, data, m_root);
        if (!leaf && retry && m_root->count > 0) leaf = FindLeaf(RTree_Cover(m_root), data, m_root);
        if (!leaf) return true;
        at = EntryIndex(leaf, data);
    }
    RemoveFrom(leaf, at, data);
    return false;
}

// Depth first with branches in order, as a recursion would go; the stack
// keeps each level's overlapping branches still to visit.
int RTree::Search(const RTreeRect& query, Callback callback, void* context) const {
    // A copy that no callback can reach, so that its lanes are set up once.
    const RTreeRect r = query;
    const RTreeNode* nodes[64];
    unsigned pending[64];
    int depth = 0, found = 0;
    const RTreeNode* node = m_root;
    unsigned m = OverlapMask(node, r);
    for (;;) {
        if (node->level > 0) {
            if (m) {
                nodes[depth] = node;
                pending[depth++] = m & (m - 1);
                node = node->item[__builtin_ctz(m)].child;
                m = OverlapMask(node, r);
                continue;
            }
        } else {
            for (; m; m &= m - 1) {
                ++found;
                if (!callback(node->item[__builtin_ctz(m)].data, context)) return found;
            }
        }
        if (depth == 0) return found;
        --depth;
        node = nodes[depth];
        m = pending[depth];
    }
}

namespace {

// A line from its left end (x, y) with extent (dx, dy), dx >= 0, in 64 bits
// so that no end of the i32 range overflows.
struct LineQuery {
    int64_t x, y, dx, dy;

    bool Meets(const RTreeRect& b) const {
        if (x >= int64_t(b.maxX) + 1 || b.minX > x + dx) return false;
        if (std::min(y, y + dy) >= int64_t(b.maxY) + 1 || b.minY > std::max(y, y + dy)) return false;
        // Clipped to the branch's columns; a line with dx 0 needs no clipping.
        double y0 = double(y), y1 = double(y + dy);
        if (b.minX > x) y0 = double(y) + double(dy) * double(int64_t(b.minX) - x) / double(dx);
        if (x + dx > b.maxX) y1 = double(y) + double(dy) * double(int64_t(b.maxX) - x) / double(dx);
        if (y0 < b.minY && y1 < b.minY) return false;
        return !(y0 >= double(b.maxY) + 1 && y1 >= double(b.maxY) + 1);
    }
};

// Depth first, branches in order; false once the callback said stop.
bool SearchLineRec(const RTreeNode* node, const LineQuery& line, RTree::Callback callback, void* context, int* found) {
    for (int i = 0; i < node->count; ++i) {
        if (!line.Meets(node->Rect(i))) continue;
        if (node->level > 0) {
            if (!SearchLineRec(node->item[i].child, line, callback, context, found)) return false;
        } else {
            ++*found;
            if (!callback(node->item[i].data, context)) return false;
        }
    }
    return true;
}

}  // namespace

int RTree::SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* context) const {
    // From the left end; of two ends with one x, from the second.
    const bool firstLeft = x1 < x2;
    const LineQuery line{firstLeft ? x1 : x2, firstLeft ? y1 : y2, firstLeft ? int64_t(x2) - x1 : int64_t(x1) - x2,
                         firstLeft ? int64_t(y2) - y1 : int64_t(y1) - y2};
    int found = 0;
    SearchLineRec(m_root, line, callback, context, &found);
    return found;
}

namespace {

int CountRec(const RTreeNode* n) {
    if (n->level == 0) return n->count;
    int total = 0;
    for (int i = 0; i < n->count; ++i) total += CountRec(n->item[i].child);
    return total;
}

}  // namespace

bool RTree::ValidRec(const RTreeNode* n) const {
    if (n->count > kRTreeMaxBranches || (n != m_root && n->count < kRTreeMinBranches)) return false;
    if (n->level == 0) {
        for (int i = 0; i < n->count; ++i) {
            if (m_leafSlot && *m_leafSlot(n->item[i].data) != n) return false;
        }
        return true;
    }
    for (int i = 0; i < n->count; ++i) {
        const RTreeNode* c = n->item[i].child;
        if (c->level != n->level - 1 || c->count == 0 || c->parent != n || !SameRect(n->Rect(i), RTree_Cover(c))) return false;
        if (!ValidRec(c)) return false;
    }
    return true;
}

int RTree::Count() const { return CountRec(m_root); }
bool RTree::Valid() const { return m_root->parent == nullptr && ValidRec(m_root); }
