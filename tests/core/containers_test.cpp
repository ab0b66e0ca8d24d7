#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runner/core/carray.h"
#include "runner/core/hash.h"
#include "runner/core/hash_map.h"
#include "runner/core/linked_list.h"
#include "runner/core/memory_manager.h"

namespace {

struct Counted {
    static inline int destroyed = 0;
    virtual ~Counted() { ++destroyed; }
    int tag = 0;
};

using IntMap = CHashMap<int32_t, int, SlotHashMap_Hash>;

}  // namespace

TEST(CHash, DuplicateKeysAndCollisions) {
    CHash<int*> map(16);
    int a = 1, b = 2, c = 3;
    map.Insert(5, &a);
    map.Insert(21, &c);  // same bucket as 5
    map.Insert(5, &b);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Find(5), &a);
    EXPECT_EQ(map.Find(21), &c);
    EXPECT_EQ(map.Find(37), nullptr);
    EXPECT_TRUE(map.Delete(5));
    EXPECT_EQ(map.Find(5), &b);
    EXPECT_TRUE(map.Delete(5));
    EXPECT_FALSE(map.Delete(5));
    EXPECT_EQ(map.Find(21), &c);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(a, 1);  // values are not touched
    // Negative keys bucket by their bits.
    map.Insert(-1, &a);
    EXPECT_EQ(map.Find(-1), &a);
}

TEST(CHash, IteratorVisitsEveryNodeInBucketOrder) {
    CHash<int*> empty(8);
    CHashIterator<int*> none(&empty);
    EXPECT_EQ(Hash_IteratorNext(&none), nullptr);
    EXPECT_EQ(none.bucket, -1);
    EXPECT_EQ(none.node, nullptr);

    CHash<int*> map(8);
    int v[5] = {10, 11, 12, 13, 14};
    const int keys[5] = {7, 3, 11, 19, 0};  // 3, 11 and 19 share bucket 3
    for (int i = 0; i < 5; ++i) map.Insert(keys[i], &v[i]);
    CHashIterator<int*> it(&map);
    std::vector<int> seen;
    while (int* p = Hash_IteratorNext(&it)) seen.push_back(*p);
    EXPECT_EQ(seen, (std::vector<int>{14, 11, 12, 13, 10}));
    EXPECT_EQ(Hash_IteratorNext(&it), nullptr);
}

// Far more nodes than buckets: every key is still found, a repeated key's
// first node wins through every growth of the index, and the walk keeps
// bucket order (key & 15, then insertion).
TEST(CHash, ManyMoreNodesThanBucketsKeepLookupsAndOrder) {
    CHash<int*> map(16);
    constexpr int kKeys = 20000;
    std::vector<int> values(kKeys + 2);
    for (int k = 0; k < kKeys + 2; ++k) values[k] = k;
    for (int k = 0; k < kKeys; ++k) {
        map.Insert(100000 + k * 3, &values[k]);  // keys step by 3: every bucket in turn
        // A second node for key 100000 before every growth, one for 100048 after them.
        if (k == 0) map.Insert(100000, &values[kKeys]);
    }
    map.Insert(100048, &values[kKeys + 1]);
    EXPECT_EQ(map.Count(), kKeys + 2);
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(map.Find(100000 + k * 3), &values[k]) << k;
    EXPECT_EQ(map.Find(100001), nullptr);
    EXPECT_EQ(map.Find(100000 + kKeys * 3), nullptr);

    // Bucket 0 (100000 & 15 == 0) holds keys 100000 + 48j in insertion order,
    // the early second node of 100000 after its first, the late one of 100048 last.
    CHashIterator<int*> it(&map);
    std::vector<int> first;
    for (int n = 0; n < 5; ++n) first.push_back(*Hash_IteratorNext(&it));
    EXPECT_EQ(first, (std::vector<int>{0, kKeys, 16, 32, 48}));
    int seen = 5, previousBucket = 0, lastOfBucket0 = -1;
    while (int* p = Hash_IteratorNext(&it)) {
        ++seen;
        if (it.bucket == 0) lastOfBucket0 = *p;
        ASSERT_GE(it.bucket, previousBucket);
        previousBucket = it.bucket;
    }
    EXPECT_EQ(seen, kKeys + 2);
    EXPECT_EQ(lastOfBucket0, kKeys + 1);

    // Deleting takes the first node of a key; the second then answers.
    EXPECT_TRUE(map.Delete(100000));
    EXPECT_EQ(map.Find(100000), &values[kKeys]);
    EXPECT_TRUE(map.Delete(100048));
    EXPECT_EQ(map.Find(100048), &values[kKeys + 1]);
    for (int k = 2; k < kKeys; k += 2) ASSERT_TRUE(map.Delete(100000 + k * 3)) << k;
    for (int k = 1; k < kKeys; k += 2) ASSERT_EQ(map.Find(100000 + k * 3), &values[k]) << k;
    EXPECT_EQ(map.Find(100006), nullptr);
    EXPECT_EQ(map.Count(), kKeys + 2 - 2 - (kKeys / 2 - 1));

    // Cleared, the map finds nothing and takes keys again.
    map.Clear(HASH_KEEP_VALUE);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(100003), nullptr);
    map.Insert(100003, &values[1]);
    EXPECT_EQ(map.Find(100003), &values[1]);
}

TEST(CHash, DisposalModes) {
    Counted::destroyed = 0;
    {
        CHash<Counted*> map(4);
        for (int i = 0; i < 6; ++i) map.Insert(i, new Counted());
        map.Insert(9, nullptr);
        EXPECT_TRUE(map.DeleteWithValue(0, HASH_DELETE_VALUE));
        EXPECT_EQ(Counted::destroyed, 1);
        map.Clear(HASH_DELETE_VALUE);
        EXPECT_EQ(Counted::destroyed, 6);
        EXPECT_EQ(map.Count(), 0);
        EXPECT_EQ(map.Find(3), nullptr);
    }
    CHash<Counted*> map(4);
    void* raw = QB_ALLOC(sizeof(Counted), true);
    map.Insert(1, new (raw) Counted());
    EXPECT_TRUE(map.DeleteWithValue(1, HASH_DESTROY_VALUE));
    EXPECT_EQ(Counted::destroyed, 7);
    CHash<char*> blocks(4);
    blocks.Insert(1, static_cast<char*>(QB_ALLOC(400, false)));
    const int64_t before = MemoryManager::LargeBlockTotal();
    blocks.Clear(HASH_FREE_VALUE);
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), before - 400);
}

TEST(CHashMap, GrowsAtLoadPointEight) {
    IntMap map(8);
    EXPECT_EQ(map.Threshold(), 6);
    for (int k = 0; k < 7; ++k) map.Insert(k * 10, k);
    EXPECT_EQ(map.Capacity(), 8);
    map.Insert(70, 7);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.Threshold(), 12);
    EXPECT_EQ(map.Count(), 8);
    for (int k = 0; k < 8; ++k) {
        const int32_t i = map.Find(k * 10);
        ASSERT_GE(i, 0);
        EXPECT_EQ(*map.ValueAt(i), k);
    }
}

TEST(CHashMap, CollisionsKeepRobinHoodOrder) {
    IntMap map(8);
    // Slots 0 and 8 share home 1; slot 2 sits at home 3.
    map.Insert(0, 100);
    map.Insert(8, 108);
    map.Insert(2, 102);
    EXPECT_EQ(map.Find(0), 1);
    EXPECT_EQ(map.Find(8), 2);
    EXPECT_EQ(map.Find(2), 3);
    EXPECT_EQ(map.Find(16), -1);  // stops at slot 2's entry, closer to its home
    // Slot 1 (home 2) passes slot 8 (further from home) and takes slot 2's place.
    map.Insert(1, 101);
    EXPECT_EQ(map.Find(1), 3);
    EXPECT_EQ(map.Find(2), 4);
    // Only a key at its home entry is found there; a deleted one is not.
    EXPECT_EQ(map.FindAtHome(0), 1);
    for (int displaced : {8, 1, 2, 16}) EXPECT_EQ(map.FindAtHome(displaced), -1) << displaced;
    EXPECT_TRUE(map.Delete(0));
    EXPECT_EQ(map.FindAtHome(0), -1);

    // A seeded run of inserts and deletes: every live key is found, no other.
    std::mt19937 rng(99);
    IntMap big(8);
    std::set<int> live;
    for (int step = 0; step < 3000; ++step) {
        const int key = std::uniform_int_distribution<int>(0, 400)(rng);
        if (live.count(key)) {
            if (rng() % 2) {
                EXPECT_TRUE(big.Delete(key));
                live.erase(key);
            }
        } else {
            big.Insert(key, key * 2);
            live.insert(key);
        }
    }
    EXPECT_EQ(big.Count(), static_cast<int>(live.size()));
    for (int key = 0; key <= 400; ++key) {
        const int32_t i = big.Find(key);
        EXPECT_EQ(i >= 0, live.count(key) == 1) << key;
        const int32_t home = big.FindAtHome(key);
        EXPECT_TRUE(home == -1 || home == i) << key;
        if (i >= 0) {
            EXPECT_EQ(*big.ValueAt(i), key * 2);
        }
    }
}

TEST(CHashMap, WalksSkipEmptyAndDeletedEntries) {
    IntMap map(8);
    map.Insert(6, 60);  // home 7: the last entry of the array
    map.Insert(2, 20);
    map.Insert(4, 40);
    map.Delete(4);
    std::vector<int> seen;
    int32_t pos = 0;
    int32_t key = -1;
    while (int* v = map.GetNext(&pos, &key)) seen.push_back(key * 1000 + *v);
    EXPECT_EQ(seen, (std::vector<int>{2020, 6060}));
    ASSERT_NE(map.GetNth(1, &key), nullptr);
    EXPECT_EQ(key, 6);
    EXPECT_EQ(*map.GetNth(0, nullptr), 20);
    EXPECT_EQ(map.GetNth(2, nullptr), nullptr);
}

// Taking every value empties the whole array, deleted entries too, wherever
// the last entry in use lies (the pass may end there), and leaves the map
// fit for new keys.
TEST(CHashMap, TakingAllEmptiesEveryEntry) {
    const struct {
        const char* name;
        std::vector<int> keys;
        std::vector<int> deleted;
    } cases[] = {
        {"one early", {0}, {}},
        {"one last", {6}, {}},
        {"deleted last", {0, 6}, {6}},
        {"deleted first", {0, 1, 6}, {0}},
        {"all deleted", {3, 4}, {3, 4}},
        {"wrapped", {6, 14, 22}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        IntMap map(8);
        for (int k : c.keys) map.Insert(k, k * 10 + 1);
        for (int k : c.deleted) map.Delete(k);
        std::vector<int> taken;
        map.TakeAll([&](int v) { taken.push_back(v); });
        std::vector<int> live;
        for (int k : c.keys) {
            if (std::find(c.deleted.begin(), c.deleted.end(), k) == c.deleted.end()) live.push_back(k * 10 + 1);
        }
        std::sort(taken.begin(), taken.end());
        std::sort(live.begin(), live.end());
        EXPECT_EQ(taken, live) << c.name;
        EXPECT_EQ(map.Count(), 0) << c.name;
        for (int32_t i = 0; i < map.Capacity(); ++i) EXPECT_EQ(map.EntryAt(i).hash, 0u) << c.name << ", entry " << i;
        for (int k : c.keys) EXPECT_LT(map.Find(k), 0) << c.name;
        // Filled again up to the load point: each new key is found.
        for (int k = 0; k < map.Threshold(); ++k) map.Insert(k + 100, k);
        EXPECT_EQ(map.Count(), map.Threshold()) << c.name;
        for (int k = 0; k < map.Threshold(); ++k) EXPECT_GE(map.Find(k + 100), 0) << c.name;
    }
}

TEST(SLinkedList, AppendAndRemove) {
    SLinkedList<int> list;
    for (int i : {1, 2, 3, 2}) list.Append(i);
    EXPECT_TRUE(list.Remove(2));  // the first 2
    EXPECT_TRUE(list.Remove(1));  // the head
    EXPECT_TRUE(list.Remove(2));  // the tail
    EXPECT_FALSE(list.Remove(9));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(list.First()->item, 3);
    EXPECT_EQ(list.First()->prev, nullptr);
    EXPECT_TRUE(list.Remove(3));
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

// Items held more than once (an instance whose object's parents loop): a
// remove takes the first node of the item in list order, wherever the others
// lie, and an emptied list forgets every item.
TEST(SLinkedList, RemoveTakesTheFirstOfRepeatedItems) {
    SLinkedList<int> list;
    auto items = [&] {
        std::vector<int> v;
        for (auto* n = list.First(); n; n = n->next) v.push_back(n->item);
        std::vector<int> back;
        for (auto* n = list.Last(); n; n = n->prev) back.insert(back.begin(), n->item);
        EXPECT_EQ(back, v);
        EXPECT_EQ(list.Count(), int(v.size()));
        return v;
    };
    struct Step {
        char op;  // '+' Append, '-' Remove
        int item;
        bool removed;
        std::vector<int> after;
    };
    const Step steps[] = {
        {'+', 1, false, {1}},
        {'+', 2, false, {1, 2}},
        {'+', 1, false, {1, 2, 1}},
        {'+', 3, false, {1, 2, 1, 3}},
        {'+', 1, false, {1, 2, 1, 3, 1}},
        {'-', 1, true, {2, 1, 3, 1}},
        {'+', 2, false, {2, 1, 3, 1, 2}},
        {'-', 2, true, {1, 3, 1, 2}},
        {'-', 1, true, {3, 1, 2}},
        {'+', 1, false, {3, 1, 2, 1}},
        {'-', 1, true, {3, 2, 1}},
        {'-', 1, true, {3, 2}},
        {'-', 1, false, {3, 2}},
        {'+', 1, false, {3, 2, 1}},
        {'-', 3, true, {2, 1}},
    };
    int row = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(row++));
        if (s.op == '+') list.Append(s.item);
        else EXPECT_EQ(list.Remove(s.item), s.removed);
        EXPECT_EQ(items(), s.after);
    }
    list.Clear();
    EXPECT_FALSE(list.Remove(2));
    EXPECT_FALSE(list.Remove(1));
    list.Append(2);
    EXPECT_TRUE(list.Remove(2));
    EXPECT_EQ(items(), std::vector<int>{});
}

TEST(CArray, MemoryArrayFreesSmallCellsAndLargeBlocks) {
    cARRAY_MEMORY<char> array;
    array.SetLength(3);
    EXPECT_EQ(array.Get(2), nullptr);  // new places are cleared
    char* small = static_cast<char*>(QB_ALLOC(12, false));  // a 16-byte cell; the item table is 32
    array.Set(0, small);
    array.Set(1, static_cast<char*>(QB_ALLOC(1000, false)));
    const int64_t before = MemoryManager::LargeBlockTotal();
    array.Clear();
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), before - 1000);
    // The freed cell heads its class's free list again.
    void* again = QB_ALLOC(12, false);
    EXPECT_EQ(again, small);
    QB_FREE(again);
}

TEST(CArray, ClassArrayDeletesWhatItHolds) {
    Counted::destroyed = 0;
    cARRAY_CLASS<Counted> array;
    array.SetLength(4);
    array.Set(0, new Counted());
    array.Set(2, new Counted());
    array.SetLength(4);  // same length: nothing happens
    EXPECT_EQ(Counted::destroyed, 0);
    // An item deleted elsewhere has its place cleared first.
    delete array.Get(2);
    array.Set(2, nullptr);
    array.SetLength(8);
    EXPECT_EQ(array.Get(7), nullptr);
    array.SetLength(0);
    EXPECT_EQ(Counted::destroyed, 2);

    cARRAY_STRUCTURE<int> ints;
    ints.SetLength(5);
    ints.Get(4) = 9;
    ints.SetLength(2);
    ints.SetLength(6);
    EXPECT_EQ(ints.Get(4), 0);
}

namespace {

TEST(CHashMap, KeysWhoseHashesMeetAreStillToldApart) {
    IntMap map(8);
    // Slot hashes are key + 1 with the top bit dropped: these two meet, and -1 hashes to 0.
    map.Insert(0x7FFFFFFE, 1);
    map.Insert(-2, 2);
    map.Insert(-1, 3);
    ASSERT_GE(map.Find(0x7FFFFFFE), 0);
    ASSERT_GE(map.Find(-2), 0);
    ASSERT_GE(map.Find(-1), 0) << "a key whose hash is the empty mark is still stored";
    EXPECT_EQ(*map.ValueAt(map.Find(0x7FFFFFFE)), 1);
    EXPECT_EQ(*map.ValueAt(map.Find(-2)), 2);
    EXPECT_EQ(*map.ValueAt(map.Find(-1)), 3);
    EXPECT_EQ(map.Find(0x7FFFFFFF - 0x7FFFFFFF + 5), -1);
    EXPECT_TRUE(map.Delete(-2));
    EXPECT_EQ(map.Find(-2), -1);
    EXPECT_EQ(*map.ValueAt(map.Find(0x7FFFFFFE)), 1);
    int32_t position = 0, key = 0, seen = 0;
    while (map.GetNext(&position, &key)) ++seen;
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(map.Count(), 2);
}

TEST(CHashMap, InsertAndDeleteChurnDoesNotGrowTheMap) {
    IntMap map(8);
    map.Insert(1, 1);
    for (int32_t k = 2; k < 20000; ++k) {
        map.Insert(k, k);
        ASSERT_TRUE(map.Delete(k));
    }
    EXPECT_EQ(map.Count(), 1);
    EXPECT_LE(map.Capacity(), 16) << "dead entries are cleared, not doubled over";
    ASSERT_GE(map.Find(1), 0);
    EXPECT_EQ(*map.ValueAt(map.Find(1)), 1);
}

}  // namespace
