// The R-tree against a brute-force list over seeded random edits and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "runner/collision/rtree.h"

namespace {

// Stand-in instance pointers: the tree never looks behind them.
CInstance* Item(int k) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(k + 1) * 16); }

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
        RTree tree;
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
