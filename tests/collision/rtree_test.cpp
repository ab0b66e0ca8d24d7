// The R-tree against a brute-force list over seeded random edits and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <vector>

#include "runner/collision/rtree.h"

namespace {

// Stand-in instance pointers: the tree never looks behind them.
CInstance* Item(int k) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(k + 1) * 16); }

// Leaf slots for the stand-ins, one table per tree; emptied for each new tree.
template <int kTable>
RTreeNode** Slot(CInstance* data) {
    static RTreeNode* slots[5001];
    if (!data) std::fill(std::begin(slots), std::end(slots), nullptr);
    return data ? &slots[reinterpret_cast<uintptr_t>(data) / 16 - 1] : nullptr;
}

bool Overlaps(const RTreeRect& a, const RTreeRect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

RTreeRect RandomRect(std::mt19937& rng) {
    std::uniform_int_distribution<int> pos(-500, 500), size(0, 40);
    const int x = pos(rng), y = pos(rng);
    return {x, y, x + size(rng), y + size(rng)};
}

bool Collect(CInstance* found, void* context) {
    static_cast<std::multiset<CInstance*>*>(context)->insert(found);
    return true;
}

TEST(RTree, MatchesBruteForce) {
    for (unsigned seed : {1u, 2u, 3u, 17u, 2024u}) {
        std::mt19937 rng(seed);
        // Half the runs find leaves through slots (for removals with retry).
        Slot<0>(nullptr);
        RTree tree(seed % 2 ? Slot<0> : nullptr);
        std::vector<RTreeRect> rects(600);
        std::vector<bool> in(600, false);
        std::uniform_int_distribution<int> pick(0, 599), op(0, 9);
        for (int step = 0; step < 6000; ++step) {
            const int k = pick(rng);
            const int o = op(rng);
            if (o < 4) {  // insert or move
                const RTreeRect r = RandomRect(rng);
                if (in[size_t(k)]) {
                    ASSERT_FALSE(tree.Remove(rects[size_t(k)], Item(k), false)) << seed << " step " << step;
                }
                tree.Insert(r, Item(k));
                rects[size_t(k)] = r;
                in[size_t(k)] = true;
            } else if (o < 6) {  // remove, sometimes under a stale rectangle
                const bool stale = o == 5;
                const RTreeRect under = stale ? RandomRect(rng) : rects[size_t(k)];
                const bool missed = tree.Remove(under, Item(k), stale);
                EXPECT_EQ(missed, !in[size_t(k)]) << seed << " step " << step;
                in[size_t(k)] = false;
            } else {  // search
                const RTreeRect q = RandomRect(rng);
                std::multiset<CInstance*> expected, got;
                for (int j = 0; j < 600; ++j) {
                    if (in[size_t(j)] && Overlaps(rects[size_t(j)], q)) expected.insert(Item(j));
                }
                EXPECT_EQ(tree.Search(q, Collect, &got), int(expected.size())) << seed << " step " << step;
                ASSERT_EQ(got, expected) << seed << " step " << step;
            }
            if (step % 500 == 0) {
                ASSERT_TRUE(tree.Valid()) << seed << " step " << step;
            }
        }
        EXPECT_TRUE(tree.Valid());
        EXPECT_EQ(tree.Count(), int(std::count(in.begin(), in.end(), true)));
    }
}

// Collision events follow the order in which a search meets entries, and
// that order follows from the tree's shape: pinned here over a seeded run of
// inserts, moves (remove, then insert) and removes, as the collision pass
// makes them.
bool Record(CInstance* found, void* context) {
    static_cast<std::vector<CInstance*>*>(context)->push_back(found);
    return true;
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

TEST(RTree, SearchOrderFollowsTheTreeShape) {
    // A full leaf split by a seventh entry, then one entry taken out: the
    // last entry fills its place.
    RTree small;
    const int xs[] = {0, 100, 10, 110, 20, 120, 30};
    for (int k = 0; k < 7; ++k) small.Insert({xs[k], 0, xs[k] + 5, 5}, Item(k));
    std::vector<CInstance*> got;
    small.Search({-1000, -1000, 1000, 1000}, Record, &got);
    EXPECT_EQ(got, (std::vector<CInstance*>{Item(0), Item(2), Item(4), Item(6), Item(1), Item(3), Item(5)}));
    EXPECT_FALSE(small.Remove({10, 0, 15, 5}, Item(2), false));
    got.clear();
    small.Search({-1000, -1000, 1000, 1000}, Record, &got);
    EXPECT_EQ(got, (std::vector<CInstance*>{Item(0), Item(6), Item(4), Item(1), Item(3), Item(5)}));

    std::mt19937 rng(77);
    Slot<1>(nullptr);
    RTree tree(Slot<1>);
    // A second tree that has once held a rectangle out at 2^31 - 1, which
    // makes its choice of branch take the wide arithmetic, and that finds
    // leaves by searching: it must choose alike.
    RTree wide;
    wide.Insert({0, 0, INT32_MAX, 10}, Item(5000));
    EXPECT_FALSE(wide.Remove({0, 0, INT32_MAX, 10}, Item(5000), false));
    std::vector<CInstance*> wideGot;
    std::vector<RTreeRect> rects(2000);
    std::vector<bool> in(2000, false);
    std::uniform_int_distribution<int> pick(0, 1999), op(0, 9), step(-3, 3);
    uint64_t digest = 14695981039346656037ull;
    for (int n = 0; n < 40000; ++n) {
        const int k = pick(rng);
        const int o = op(rng);
        if (o < 5) {
            RTreeRect r = RandomRect(rng);
            if (in[size_t(k)]) {
                const int dx = step(rng), dy = step(rng);
                r = rects[size_t(k)];
                r = {r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
                digest = Mix(digest, tree.Remove(rects[size_t(k)], Item(k), true));
                wide.Remove(rects[size_t(k)], Item(k), true);
            }
            tree.Insert(r, Item(k));
            wide.Insert(r, Item(k));
            rects[size_t(k)] = r;
            in[size_t(k)] = true;
        } else if (o < 6) {
            digest = Mix(digest, tree.Remove(rects[size_t(k)], Item(k), true));
            wide.Remove(rects[size_t(k)], Item(k), true);
            in[size_t(k)] = false;
        } else {
            got.clear();
            wideGot.clear();
            const RTreeRect q = RandomRect(rng);
            digest = Mix(digest, uint64_t(tree.Search(q, Record, &got)));
            for (CInstance* f : got) digest = Mix(digest, reinterpret_cast<uintptr_t>(f));
            wide.Search(q, Record, &wideGot);
            ASSERT_EQ(wideGot, got) << "step " << n;
        }
    }
    EXPECT_TRUE(tree.Valid());
    EXPECT_TRUE(wide.Valid());
    EXPECT_EQ(tree.Height(), 5);
    EXPECT_EQ(digest, 15315925995324558111ull);
}

// Removals worked out by hand on rectangles 5 x 5 along one row: entry k of
// the list below lies at x = xs[k]. Seven entries split the root leaf into
// {0 2 4 6} and {1 3 5}; three more go to the second leaf (least growth), and
// the eleventh splits it into {1 3 5 7} and {8 9 10}. Taking entries out of a
// leaf moves its last entry into the gap; a leaf left with one entry leaves
// its parent and that entry is inserted again (where it grows a leaf least);
// an inner root left with one branch gives way to its child.
TEST(RTree, RemovalsUnderfillReinsertAndShrinkTheRoot) {
    const int xs[] = {0, 100, 10, 110, 20, 120, 30, 130, 140, 150, 160};
    auto at = [&](int k) { return RTreeRect{xs[k], 0, xs[k] + 5, 5}; };
    struct Step {
        int removed;  // -1: the inserts
        std::vector<int> order;
        int height;
    };
    const Step steps[] = {
        {-1, {0, 2, 4, 6, 1, 3, 5, 7, 8, 9, 10}, 1},
        {1, {0, 2, 4, 6, 7, 3, 5, 8, 9, 10}, 1},
        {3, {0, 2, 4, 6, 7, 5, 8, 9, 10}, 1},
        {5, {0, 2, 4, 6, 8, 9, 10, 7}, 1},  // the leaf {7} goes; 7 grows {8 9 10} least
        {8, {0, 2, 4, 6, 7, 9, 10}, 1},
        {9, {0, 2, 4, 6, 7, 10}, 1},
        {10, {0, 2, 4, 6, 7}, 0},  // 7 back into {0 2 4 6}, which becomes the root
    };
    for (const bool slots : {false, true}) {
        Slot<3>(nullptr);
        RTree tree(slots ? Slot<3> : nullptr);
        for (const Step& step : steps) {
            if (step.removed < 0) {
                for (int k = 0; k < 11; ++k) tree.Insert(at(k), Item(k));
            } else {
                EXPECT_FALSE(tree.Remove(at(step.removed), Item(step.removed), slots)) << step.removed;
            }
            std::vector<CInstance*> expected, got;
            for (int k : step.order) expected.push_back(Item(k));
            EXPECT_EQ(tree.Search({-1000, -1000, 1000, 1000}, Record, &got), int(step.order.size()));
            EXPECT_EQ(got, expected) << "slots " << slots << ", after removing " << step.removed;
            EXPECT_EQ(tree.Height(), step.height) << "slots " << slots << ", after removing " << step.removed;
            EXPECT_TRUE(tree.Valid());
        }
    }
}

// A slot that names no leaf, or a leaf without the entry, does not stop the
// removal: the tree searches as it would without slots.
TEST(RTree, RemovalSearchesWhenASlotMisleads) {
    Slot<2>(nullptr);
    RTree tree(Slot<2>);
    auto at = [](int k) { return RTreeRect{k * 10, 0, k * 10 + 5, 5}; };
    for (int k = 0; k < 50; ++k) tree.Insert(at(k), Item(k));
    ASSERT_NE(*Slot<2>(Item(7)), *Slot<2>(Item(45)));
    *Slot<2>(Item(7)) = *Slot<2>(Item(45));
    *Slot<2>(Item(8)) = nullptr;
    EXPECT_FALSE(tree.Remove(at(7), Item(7), true));
    EXPECT_FALSE(tree.Remove(at(8), Item(8), true));
    EXPECT_TRUE(tree.Remove(at(8), Item(8), true));
    std::multiset<CInstance*> left;
    EXPECT_EQ(tree.Search({-1000, -1000, 1000, 1000}, Collect, &left), 48);
    EXPECT_EQ(left.count(Item(7)) + left.count(Item(8)), 0u);
    EXPECT_TRUE(tree.Valid());
}

TEST(RTree, SearchStopsWhenTheCallbackSaysSo) {
    RTree tree;
    for (int k = 0; k < 50; ++k) tree.Insert({k, 0, k, 0}, Item(k));
    int calls = 0;
    const int met = tree.Search({0, 0, 100, 0}, [](CInstance*, void* c) { return ++*static_cast<int*>(c) < 3; }, &calls);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(met, 3);
    EXPECT_GT(tree.Height(), 0);
    // Emptied again, the root is a leaf.
    for (int k = 0; k < 50; ++k) EXPECT_FALSE(tree.Remove({k, 0, k, 0}, Item(k), false));
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Height(), 0);
    EXPECT_TRUE(tree.Remove({0, 0, 0, 0}, Item(0), true));
}

// A line search meets only the boxes the line, clipped to each box's
// columns, does not pass wholly beside, above or below; the rectangle around
// the line would hold more. Far-off boxes give the tree inner levels to pass.
TEST(RTree, LineSearchMeetsOnlyTheBoxesTheLineMayCross) {
    const RTreeRect boxes[] = {
        {45, 45, 50, 50}, {90, 0, 99, 9}, {0, 90, 9, 99}, {50, 5, 60, 6},    {50, 8, 60, 20},
        {7, 10, 9, 12},   {8, 0, 9, 20},  {-20, 3, -11, 6}, {-10, 5, -10, 5}, {0, 0, 3, 3},
    };
    RTree tree;
    for (int k = 0; k < 10; ++k) tree.Insert(boxes[k], Item(k));
    for (int k = 10; k < 210; ++k) tree.Insert({1000 + 7 * k, 1000, 1005 + 7 * k, 1010}, Item(k));
    ASSERT_GT(tree.Height(), 1);
    struct Case {
        int32_t x1, y1, x2, y2;
        std::set<int> met;
    };
    const Case cases[] = {
        {0, 0, 100, 100, {0, 6, 9}},
        {100, 100, 0, 0, {0, 6, 9}},  // the same line from its other end
        {0, 0, 100, 10, {1, 3, 6, 9}},
        {7, 0, 7, 20, {5}},
        {7, 20, 7, 0, {5}},
        {10, 5, -10, 5, {6, 8}},
        {INT32_MIN, 0, INT32_MAX, 0, {1, 6, 9}},
    };
    for (const Case& c : cases) {
        std::multiset<CInstance*> found;
        const int met = tree.SearchLine(c.x1, c.y1, c.x2, c.y2, Collect, &found);
        std::set<int> keys;
        for (CInstance* i : found) keys.insert(int(reinterpret_cast<uintptr_t>(i) / 16 - 1));
        EXPECT_EQ(keys, c.met) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(met, int(found.size()));
    }
}

TEST(RTreeNodePool, ReusesFreedNodesBeforeNewBlocks) {
    RTreeNodePool pool;
    std::vector<RTreeNode*> nodes;
    for (int k = 0; k < RTreeNodePool::kNodesPerBlock; ++k) nodes.push_back(pool.Take());
    EXPECT_EQ(pool.BlockCount(), 1);
    pool.Release(nodes[5]);
    EXPECT_EQ(nodes[5]->level, -1);
    EXPECT_EQ(pool.Take(), nodes[5]);
    EXPECT_EQ(pool.BlockCount(), 1);
    pool.Take();
    EXPECT_EQ(pool.BlockCount(), 2);
}

}  // namespace
