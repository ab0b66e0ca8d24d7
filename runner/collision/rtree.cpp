#include "runner/collision/rtree.h"

#include <algorithm>

namespace {

// Every descent calls these for each branch it passes: always inline.
#define QB_RTREE_INLINE inline __attribute__((always_inline))

QB_RTREE_INLINE RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

QB_RTREE_INLINE float Area(const RTreeRect& r) { return float(int64_t(r.maxX) - r.minX) * float(int64_t(r.maxY) - r.minY); }

QB_RTREE_INLINE bool Overlap(const RTreeRect& a, const RTreeRect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool Contains(const RTreeRect& outer, const RTreeRect& inner) {
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;
}

void Disconnect(RTreeNode* node, int i) {
    node->branch[i] = node->branch[node->count - 1];
    --node->count;
}

// The branch whose rectangle grows least to hold r, the smaller on a tie.
int PickBranch(const RTreeRect& r, const RTreeNode* node) {
    int best = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int i = 0; i < node->count; ++i) {
        const float area = Area(node->branch[i].rect);
        const float growth = Area(Combine(r, node->branch[i].rect)) - area;
        if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
            best = i;
            bestGrowth = growth;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

RTreeRect RTree_Cover(const RTreeNode* node) {
    RTreeRect r = node->branch[0].rect;
    for (int i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
    return r;
}

RTreeNodePool::~RTreeNodePool() {
    for (RTreeNode* b : m_blocks) delete[] b;
}

RTreeNode* RTreeNodePool::Take() {
    RTreeNode* n;
    if (m_free) {
        n = m_free;
        m_free = n->branch[0].child;
    } else {
        if (m_nextInBlock == kNodesPerBlock) {
            m_blocks.push_back(new RTreeNode[kNodesPerBlock]);
            m_nextInBlock = 0;
        }
        n = &m_blocks.back()[m_nextInBlock++];
    }
    n->count = 0;
    n->level = 0;
    return n;
}

void RTreeNodePool::Release(RTreeNode* node) {
    node->level = -1;
    node->count = 0;
    node->branch[0].child = m_free;
    m_free = node;
}

RTree::RTree() : m_root(m_pool.Take()) {}

bool RTree::AddBranch(const RTreeBranch& b, RTreeNode* node, RTreeNode** newNode) {
    if (node->count < kRTreeMaxBranches) {
        node->branch[node->count++] = b;
        return false;
    }
    Split(node, b, newNode);
    return true;
}

// Quadratic split of a full node and one more branch into node and a new node.
void RTree::Split(RTreeNode* node, const RTreeBranch& extra, RTreeNode** newNode) {
    constexpr int kTotal = kRTreeMaxBranches + 1;
    constexpr int kMaxGroup = kTotal - kRTreeMinBranches;
    RTreeBranch buf[kTotal];
    for (int i = 0; i < kRTreeMaxBranches; ++i) buf[i] = node->branch[i];
    buf[kRTreeMaxBranches] = extra;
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
    for (int i = 0; i < kTotal; ++i) {
        RTreeNode* into = group[i] == 0 ? node : *newNode;
        into->branch[into->count++] = buf[i];
    }
}

bool RTree::InsertRec(const RTreeBranch& b, RTreeNode* node, RTreeNode** newNode, int level) {
    if (node->level > level) {
        const int i = PickBranch(b.rect, node);
        RTreeNode* other = nullptr;
        if (!InsertRec(b, node->branch[i].child, &other, level)) {
            node->branch[i].rect = Combine(b.rect, node->branch[i].rect);
            return false;
        }
        node->branch[i].rect = RTree_Cover(node->branch[i].child);
        return AddBranch({RTree_Cover(other), other, nullptr}, node, newNode);
    }
    return AddBranch(b, node, newNode);
}

void RTree::InsertAt(const RTreeBranch& b, int level) {
    RTreeNode* split = nullptr;
    if (!InsertRec(b, m_root, &split, level)) return;
    RTreeNode* root = m_pool.Take();
    root->level = m_root->level + 1;
    root->branch[0] = {RTree_Cover(m_root), m_root, nullptr};
    root->branch[1] = {RTree_Cover(split), split, nullptr};
    root->count = 2;
    m_root = root;
}

void RTree::Insert(const RTreeRect& r, CInstance* data) { InsertAt({r, nullptr, data}, 0); }

bool RTree::RemoveRec(const RTreeRect& r, CInstance* data, RTreeNode* node, std::vector<RTreeNode*>& reinsert) {
    if (node->level > 0) {
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(r, node->branch[i].rect)) continue;
            RTreeNode* child = node->branch[i].child;
            if (RemoveRec(r, data, child, reinsert)) continue;
            if (child->count >= kRTreeMinBranches) {
                node->branch[i].rect = RTree_Cover(child);
            } else {
                reinsert.push_back(child);
                Disconnect(node, i);
            }
            return false;
        }
        return true;
    }
    for (int i = 0; i < node->count; ++i) {
        if (node->branch[i].data == data) {
            Disconnect(node, i);
            return false;
        }
    }
    return true;
}

bool RTree::Remove(const RTreeRect& r, CInstance* data, bool retry) {
    std::vector<RTreeNode*> reinsert;
    bool missed = RemoveRec(r, data, m_root, reinsert);
    if (missed && retry && m_root->count > 0) missed = RemoveRec(RTree_Cover(m_root), data, m_root, reinsert);
    if (missed) return true;
    for (RTreeNode* n : reinsert) {
        for (int i = 0; i < n->count; ++i) InsertAt(n->branch[i], n->level);
        m_pool.Release(n);
    }
    while (m_root->count == 1 && m_root->level > 0) {
        RTreeNode* child = m_root->branch[0].child;
        m_pool.Release(m_root);
        m_root = child;
    }
    return false;
}

bool RTree::SearchRec(const RTreeNode* node, const RTreeRect& r, Callback cb, void* ctx, int* found) const {
    for (int i = 0; i < node->count; ++i) {
        const RTreeBranch& b = node->branch[i];
        if (!Overlap(r, b.rect)) continue;
        if (node->level > 0) {
            if (!SearchRec(b.child, r, cb, ctx, found)) return false;
        } else {
            ++*found;
            if (!cb(b.data, ctx)) return false;
        }
    }
    return true;
}

int RTree::Search(const RTreeRect& r, Callback callback, void* context) const {
    int found = 0;
    SearchRec(m_root, r, callback, context, &found);
    return found;
}

namespace {

int CountRec(const RTreeNode* n) {
    if (n->level == 0) return n->count;
    int total = 0;
    for (int i = 0; i < n->count; ++i) total += CountRec(n->branch[i].child);
    return total;
}

bool ValidRec(const RTreeNode* n, bool root) {
    if (n->count > kRTreeMaxBranches || (!root && n->count < kRTreeMinBranches)) return false;
    if (n->level == 0) return true;
    for (int i = 0; i < n->count; ++i) {
        const RTreeNode* c = n->branch[i].child;
        if (c->level != n->level - 1 || c->count == 0 || !Contains(n->branch[i].rect, RTree_Cover(c))) return false;
        if (!ValidRec(c, false)) return false;
    }
    return true;
}

}  // namespace

int RTree::Count() const { return CountRec(m_root); }
bool RTree::Valid() const { return ValidRec(m_root, true); }
