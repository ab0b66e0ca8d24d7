#include "runner/library/ds_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/ds_list.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

std::string Order(const CDS_Map& m) {
    std::string out;
    for (const MapElement* e = m.FindFirst(); e; e = m.Next(e)) out += (out.empty() ? "" : ",") + Show(&e->key);
    return out;
}

TEST(DsMap, IterationOrderIsByBucketThenInsertion) {
    CDS_Map letters;
    for (const char* k : {"a", "b", "c"}) {
        const Val key(k);
        letters.Add(&key.v, &key.v);
    }
    EXPECT_EQ(Order(letters), "\"b\",\"c\",\"a\"");

    CDS_Map reals;
    for (int i = 0; i < 4; ++i) {
        const RValue k = R(i);
        reals.Add(&k, &k);
    }
    EXPECT_EQ(Order(reals), "0,2,3,1");

    CDS_Map eight(8);
    for (int i = 0; i < 4; ++i) {
        const RValue k = R(i);
        eight.Add(&k, &k);
    }
    // Buckets by hash AND 7: 150 & 7 = 6, 3094 & 7 = 6, 262 & 7 = 6, 2830 & 7 = 6.
    std::vector<std::pair<uint32_t, int>> expected;
    for (int i = 0; i < 4; ++i) {
        const RValue k = R(i);
        expected.push_back({Value_Hash(&k) & 7u, i});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string want;
    for (const auto& e : expected) want += (want.empty() ? "" : ",") + std::to_string(e.second);
    EXPECT_EQ(Order(eight), want);
}

TEST(DsMap, AddSetReplaceAndDelete) {
    CDS_Map m;
    const Val a("a"), one(1.0), two(2.0), three(3.0);
    EXPECT_TRUE(m.Add(&a.v, &one.v));
    EXPECT_FALSE(m.Add(&a.v, &two.v));
    EXPECT_EQ(m.Find(&a.v)->value.val, 1.0) << "a present key keeps its first value";
    const Val b("b");
    EXPECT_FALSE(m.Replace(&b.v, &two.v)) << "replace of an absent key adds it";
    EXPECT_EQ(m.Size(), 2);
    EXPECT_TRUE(m.Replace(&b.v, &three.v));
    Val old;
    const Val c("c");
    m.Set(&c.v, &one.v, &old);
    EXPECT_EQ(old.Real(), 1.0) << "set of an absent key hands back the new value";
    m.Set(&c.v, &two.v, &old);
    EXPECT_EQ(old.Real(), 1.0) << "set of a present key hands back the old value";
    EXPECT_EQ(m.Find(&c.v)->value.val, 2.0);
    m.Delete(&a.v);
    m.Delete(&a.v);
    EXPECT_EQ(m.Size(), 2);
    EXPECT_FALSE(m.Exists(&a.v));
}

TEST(DsMap, KeysMatchByHashAndPrecision) {
    CDS_Map m;
    const RValue one = R(1.0), near = R(1.000000001), five = R(5.0), i5 = I(5);
    m.Add(&one, &one);
    EXPECT_EQ(m.Find(&near), nullptr) << "a different hash is a different key";
    m.Add(&five, &five);
    EXPECT_NE(m.Find(&i5), nullptr) << "the int32 5 finds the real 5";
    EXPECT_FALSE(m.Add(&i5, &i5));
    // The same key whichever kind was stored first.
    CDS_Map byInt;
    byInt.Add(&i5, &i5);
    EXPECT_NE(byInt.Find(&five), nullptr) << "the real 5 finds the int32 5";
    EXPECT_FALSE(byInt.Add(&five, &five));
    EXPECT_EQ(byInt.Size(), 1);

    // Set of a present key stores the key it is given, in the entry's place;
    // Replace keeps the key stored.
    CDS_Map kinds;
    const RValue two = R(2.0), three = R(3.0), zero = R(0.0);
    kinds.Add(&zero, &zero);
    kinds.Add(&five, &one);
    kinds.Add(&two, &two);
    // Where the entry of 5 stands in iteration order.
    const auto placeOfFive = [&] {
        int place = 0;
        for (const MapElement* e = kinds.FindFirst(); e && e != kinds.Find(&five); e = kinds.Next(e)) ++place;
        return place;
    };
    const int place = placeOfFive();
    const struct {
        const char* step;
        bool set;
        const RValue* key;
        const RValue* value;
        uint32_t keyKind;
    } steps[] = {
        {"set with the int32 5", true, &i5, &two, VALUE_INT32},
        {"replace with the real 5", false, &five, &three, VALUE_INT32},
        {"set with the real 5", true, &five, &one, VALUE_REAL},
    };
    for (const auto& s : steps) {
        if (s.set) {
            kinds.Set(s.key, s.value, nullptr);
        } else {
            kinds.Replace(s.key, s.value);
        }
        const MapElement* e = kinds.Find(&five);
        ASSERT_NE(e, nullptr) << s.step;
        EXPECT_EQ(RValue_Kind(&e->key), s.keyKind) << s.step;
        EXPECT_EQ(e->value.val, s.value->val) << s.step;
        EXPECT_EQ(placeOfFive(), place) << s.step;
        EXPECT_EQ(kinds.Size(), 3) << s.step;
    }
}

TEST(DsMap, FindNextAndPreviousFollowTheOrder) {
    CDS_Map m;
    for (const char* k : {"a", "b", "c"}) {
        const Val key(k);
        m.Add(&key.v, &key.v);
    }
    const Val a("a"), b("b"), c("c"), zz("zz");
    EXPECT_EQ(Show(&m.FindNext(&b.v)->key), "\"c\"");
    EXPECT_EQ(m.FindNext(&a.v), nullptr) << "the last key has no next";
    EXPECT_EQ(m.FindNext(&zz.v), nullptr);
    EXPECT_EQ(m.FindPrevious(&b.v), nullptr) << "the first key has no previous";
    EXPECT_EQ(Show(&m.FindPrevious(&a.v)->key), "\"c\"");
    EXPECT_EQ(Show(&m.FindLast()->key), "\"a\"");

    // Numeric keys match by comparison alone: 1.000000001 finds the entry 1.
    CDS_Map reals;
    for (int i = 0; i < 4; ++i) {
        const RValue k = R(i);
        reals.Add(&k, &k);
    }
    const RValue near = R(2.000000001);
    EXPECT_EQ(reals.FindNext(&near)->key.val, 3.0);
    EXPECT_EQ(reals.FindPrevious(&near)->key.val, 0.0);
}

// The map against a plain model (a vector in iteration order) through random
// adds, sets, replaces and deletes, across the switch to the index.
TEST(DsMap, LargeMapsKeepTheSameOrderAndLookupsAsTheModel) {
    struct Entry {
        std::string key;
        uint32_t bucket;
        double value;
    };
    std::mt19937 gen(7);
    // Up to 65,536 buckets the runs are an array, above that a sparse index;
    // 65,537 buckets use two (mask 65,536). 40 keys leave most buckets empty.
    for (int buckets : {4096, 8, 1, 65536, 65537, 100000, 1048576, 2147483647})
    for (int keys : {600, 40}) {
        SCOPED_TRACE(std::to_string(buckets) + " buckets, " + std::to_string(keys) + " keys");
        CDS_Map m(buckets);
        std::vector<Entry> model;
        const uint32_t mask = static_cast<uint32_t>(buckets - 1);
        for (int step = 0; step < 4000; ++step) {
            const std::string key = "k" + std::to_string(gen() % keys);
            const Val k(key.c_str());
            const RValue v = R(step);
            const uint32_t bucket = Value_Hash(&k.v) & mask;
            auto found = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.key == key; });
            switch (gen() % 4) {
                case 0:
                case 1:
                    m.Set(&k.v, &v, nullptr);
                    if (found != model.end()) {
                        found->value = step;
                    } else {
                        auto at = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.bucket > bucket; });
                        model.insert(at, {key, bucket, static_cast<double>(step)});
                    }
                    break;
                case 2:
                    m.Delete(&k.v);
                    if (found != model.end()) model.erase(found);
                    break;
                default:
                    ASSERT_EQ(m.Find(&k.v) != nullptr, found != model.end()) << key;
                    if (found != model.end()) {
                        ASSERT_EQ(m.Find(&k.v)->value.val, found->value);
                        const MapElement* next = m.FindNext(&k.v);
                        auto after = found + 1;
                        ASSERT_EQ(next ? Show(&next->key) : "none",
                                  after == model.end() ? "none" : "\"" + after->key + "\"");
                    }
                    break;
            }
        }
        ASSERT_EQ(m.Size(), static_cast<int32_t>(model.size()));
        std::string want;
        for (const Entry& e : model) want += (want.empty() ? "" : ",") + ("\"" + e.key + "\"");
        EXPECT_EQ(Order(m), want) << buckets << " buckets";
        if (!model.empty()) {
            EXPECT_EQ(Show(&m.FindLast()->key), "\"" + model.back().key + "\"");
        }
    }
}

// FindNext and FindPrevious of numbers against the first match of a plain
// walk, in maps large enough to search through their ordered numbers.
TEST(DsMap, NumericFindNextMatchesTheFirstEqualKeyInOrder) {
    std::mt19937 gen(3);
    auto number = [&](int kindPick, double d) {
        switch (kindPick) {
            case 0: return I(Real_TruncInt32(d));  // NaN and out-of-range numbers without undefined behaviour
            case 1: return L(Real_TruncInt64(d));
            case 2: return B(d);
            default: return R(d);
        }
    };
    const double specials[] = {NAN, INFINITY, -2147483648.0, 3e9, 16777217.0, 16777216.0, 1e300, -0.0};
    for (int buckets : {4096, 1}) for (double precision : {1e-08, 0.5, 3.0}) {
        DS_SetPrecision(precision);
        CDS_Map m(buckets);
        for (int i = 0; i < 300; ++i) {
            const double base = static_cast<double>(gen() % 60) - 10;
            const double offsets[] = {0, 1e-9, 0.25, 0.5, 0.999};
            double d = base + offsets[gen() % 5];
            if (gen() % 20 == 0) d = specials[gen() % 8];
            const RValue key = number(static_cast<int>(gen() % 4), d);
            m.Add(&key, &key);
            if (gen() % 7 == 0) m.Delete(&key);
        }
        ASSERT_GT(m.Size(), CDS_Map::kSmallMap);
        std::vector<const MapElement*> order;
        for (int i = 0; i < 400; ++i) {
            if (i % 10 == 5 && m.Size() > CDS_Map::kSmallMap + 1) {
                // Deleting and adding while stepping keeps the ordered numbers true.
                const RValue old = m.FindNext(&m.FindFirst()->key)->key;
                m.Delete(&old);
                const RValue added = number(static_cast<int>(gen() % 4), static_cast<double>(gen() % 60) - 10.5);
                m.Add(&added, &added);
            }
            order.clear();
            for (const MapElement* e = m.FindFirst(); e; e = m.Next(e)) order.push_back(e);
            double d = static_cast<double>(gen() % 70) - 15 + (gen() % 4) * 0.3;
            if (gen() % 10 == 0) d = specials[gen() % 8];
            const RValue q = number(static_cast<int>(gen() % 4), d);
            size_t first = order.size();
            for (size_t k = 0; k < order.size(); ++k) {
                if (Value_Compare(&q, &order[k]->key, DS_Precision()) == 0) {
                    first = k;
                    break;
                }
            }
            const MapElement* wantNext = first + 1 < order.size() ? order[first + 1] : nullptr;
            const MapElement* wantPrev = first < order.size() && first > 0 ? order[first - 1] : nullptr;
            ASSERT_EQ(m.FindNext(&q), wantNext) << "query " << d << " kind " << q.kind << " precision " << precision;
            ASSERT_EQ(m.FindPrevious(&q), wantPrev) << "query " << d << " kind " << q.kind;
        }
    }
    DS_SetPrecision(1e-08);
}

// Keys of one hash (these pairs have equal CRC-32s) are different keys.
// Each second key is added, set or replaced after 0 to 150 other keys, so
// that in some of the maps the index grows on that very change, or on the
// next; every key keeps its own value and its place in the order.
TEST(DsMap, KeysOfOneHashStayApartAsTheIndexGrows) {
    const std::pair<const char*, const char*> pairs[] = {
        {"uejgtcuo", "iiwucoup"}, {"lvtnpxbn", "cxjabgax"}, {"lmqucafa", "zsuyunvo"}};
    for (const auto& [a, b] : pairs) ASSERT_EQ(Value_Hash(&Val(a)), Value_Hash(&Val(b))) << a << " " << b;
    for (int others = 0; others <= 150; ++others)
    for (int change = 0; change < 3; ++change) {
        SCOPED_TRACE(std::to_string(others) + " other keys, change " + std::to_string(change));
        CDS_Map m;
        struct Entry {
            std::string key;
            uint32_t bucket;
            double value;
        };
        std::vector<Entry> model;
        const auto put = [&](const std::string& key, double value, int how) {
            const Val k(key.c_str());
            const RValue v = R(value);
            switch (how) {
                case 0: ASSERT_TRUE(m.Add(&k.v, &v)); break;
                case 1: m.Set(&k.v, &v, nullptr); break;
                default: ASSERT_FALSE(m.Replace(&k.v, &v)); break;
            }
            const uint32_t bucket = Value_Hash(&k.v) & (CDS_Map::kDefaultBuckets - 1);
            auto at = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.bucket > bucket; });
            model.insert(at, {key, bucket, value});
        };
        int value = 0;
        for (const auto& [a, b] : pairs) put(a, ++value, 0);
        for (int i = 0; i < others; ++i) put("o" + std::to_string(i), ++value, 0);
        for (const auto& [a, b] : pairs) put(b, ++value, change);
        put("after", ++value, change);
        for (const Entry& e : model) {
            const Val k(e.key.c_str());
            const MapElement* found = m.Find(&k.v);
            ASSERT_NE(found, nullptr) << e.key;
            ASSERT_EQ(found->value.val, e.value) << e.key;
        }
        std::string want;
        for (const Entry& e : model) want += (want.empty() ? "" : ",") + ("\"" + e.key + "\"");
        ASSERT_EQ(Order(m), want);
        // Without its partner each key is still found.
        for (const auto& [a, b] : pairs) m.Delete(&Val(a));
        for (const auto& [a, b] : pairs) {
            EXPECT_EQ(m.Find(&Val(a)), nullptr) << a;
            ASSERT_NE(m.Find(&Val(b)), nullptr) << b;
        }
    }
}

// Entries' nodes come from blocks of the map's own: the nodes of deleted
// entries serve the next ones, and emptying the map gives the blocks back.
TEST(DsMap, DeletedEntriesNodesServeNewOnesAndEmptyingGivesTheBlocksBack) {
    const int64_t before = MemoryManager::LargeBlockTotal();
    CDS_Map m;
    const auto fill = [&](const char* prefix) {
        for (int i = 0; i < 20000; ++i) {
            const Val k((prefix + std::to_string(i)).c_str());
            const RValue v = R(i);
            ASSERT_TRUE(m.Add(&k.v, &v));
        }
    };
    fill("a");
    const int64_t filled = MemoryManager::LargeBlockTotal();
    ASSERT_GT(filled, before);
    for (int i = 0; i < 20000; ++i) m.Delete(&Val(("a" + std::to_string(i)).c_str()));
    ASSERT_EQ(m.Size(), 0);
    fill("b");
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), filled) << "the second fill takes no new block";
    for (int i : {0, 777, 19999}) EXPECT_EQ(m.Find(&Val(("b" + std::to_string(i)).c_str()))->value.val, i);
    m.Clear();
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), before);
    fill("c");
    EXPECT_EQ(m.Size(), 20000);
}

// A large map's index grows by a walk over the node blocks in address
// order. A node of one hash that lies below the first of its chain (it took
// a deleted entry's node) must not take the chain's slot, or the key before
// it is lost.
TEST(DsMap, AnIndexGrownOverFreedAndReusedNodesFindsWhatTheMapHolds) {
    const char* const first = "uejgtcuo";
    const char* const second = "iiwucoup";  // the same hash
    ASSERT_EQ(Value_Hash(&Val(first)), Value_Hash(&Val(second)));
    for (int fill : {20, 200, 3000})
    for (bool keepFreed : {false, true}) {
        SCOPED_TRACE(std::to_string(fill) + " keys, " + (keepFreed ? "five more deleted" : "none more deleted"));
        CDS_Map m;
        std::vector<std::string> keys;
        const auto add = [&](const std::string& key) {
            const Val k(key.c_str());
            const RValue v = R(static_cast<double>(keys.size()));
            ASSERT_TRUE(m.Add(&k.v, &v)) << key;
            keys.push_back(key);
        };
        const auto remove = [&](const std::string& key) {
            m.Delete(&Val(key.c_str()));
            keys.erase(std::find(keys.begin(), keys.end(), key));
        };
        for (int i = 0; i < 20; ++i) add("f" + std::to_string(i));
        add(first);
        // The second key of the hash takes f0's node, below the first's.
        remove("f0");
        add(second);
        if (keepFreed) {
            for (int i = 1; i < 6; ++i) remove("f" + std::to_string(i));
        }
        for (int i = 0; i < fill; ++i) add("g" + std::to_string(i));
        ASSERT_EQ(m.Size(), static_cast<int32_t>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            const MapElement* e = m.Find(&Val(keys[i].c_str()));
            ASSERT_NE(e, nullptr) << keys[i];
        }
        EXPECT_FALSE(m.Exists(&Val("f0")));
        int walked = 0;
        for (const MapElement* e = m.FindFirst(); e; e = m.Next(e)) ++walked;
        EXPECT_EQ(walked, m.Size());
        // Deleting either key of the hash leaves the other found.
        m.Delete(&Val(first));
        EXPECT_FALSE(m.Exists(&Val(first)));
        EXPECT_TRUE(m.Exists(&Val(second)));
    }
}

// Deleted keys that shared hashes leave more free nodes than the slots they
// gave up, so the index can grow while some are still free. Those must not
// be filed: a key coming back in its old node would find its stale slot and
// chain itself to itself.
TEST(DsMap, FreeNodesAreNotFiledWhenTheIndexGrows) {
    const std::pair<const char*, const char*> pairs[] = {
        {"uejgtcuo", "iiwucoup"}, {"lvtnpxbn", "cxjabgax"}, {"lmqucafa", "zsuyunvo"}};
    for (int others = 17; others <= 140; ++others)
    for (int extra = 0; extra <= 6; ++extra) {
        SCOPED_TRACE(std::to_string(others) + " other keys, " + std::to_string(extra) + " new");
        CDS_Map m;
        const RValue v = R(1);
        for (int i = 0; i < others; ++i) m.Add(&Val(("o" + std::to_string(i)).c_str()), &v);
        for (const auto& [a, b] : pairs) {
            m.Add(&Val(a), &v);
            m.Add(&Val(b), &v);
        }
        for (const auto& [a, b] : pairs) {
            m.Delete(&Val(a));
            m.Delete(&Val(b));
        }
        for (int i = 0; i < extra; ++i) m.Add(&Val(("n" + std::to_string(i)).c_str()), &v);
        const auto& [a, b] = pairs[0];
        ASSERT_TRUE(m.Add(&Val(b), &v));
        EXPECT_FALSE(m.Exists(&Val(a)));
        ASSERT_TRUE(m.Exists(&Val(b)));
        m.Delete(&Val(b));
        EXPECT_FALSE(m.Exists(&Val(b)));
        EXPECT_FALSE(m.Exists(&Val(a)));
        ASSERT_EQ(m.Size(), others + extra);
    }
}

// A value whose release adds keys to the map that held it.
class AddsOnRelease final : public IOwnedObject {
public:
    AddsOnRelease(CDS_Map* map, int count) : m_map(map), m_count(count) {}
    ~AddsOnRelease() override {
        const RValue v = R(2);
        for (int i = 0; i < m_count; ++i) m_map->Add(&Val(("r" + std::to_string(i)).c_str()), &v);
    }

private:
    CDS_Map* m_map;
    int m_count;
};

// A delete whose value's release grows the index: the deleted entry's node,
// out of the list by then, is not filed with the live ones, so the key
// coming back in that node and a missing key of its hash are answered.
TEST(DsMap, AnIndexGrownWhileADeletedValueIsReleasedLeavesItsNodeOut) {
    const char* const key = "uejgtcuo";
    const char* const sameHash = "iiwucoup";
    CDS_Map m;
    const RValue one = R(1);
    for (int i = 0; i < 20; ++i) m.Add(&Val(("o" + std::to_string(i)).c_str()), &one);
    RValue adder = U();
    adder.kind = VALUE_PTR;
    adder.flags = RVALUE_FLAG_OWNS;
    adder.ptr = new AddsOnRelease(&m, 200);
    ASSERT_TRUE(m.Add(&Val(key), &adder));  // the map's copy owns the adder now
    m.Delete(&Val(key));
    ASSERT_EQ(m.Size(), 220);
    ASSERT_TRUE(m.Add(&Val(key), &one));
    EXPECT_TRUE(m.Exists(&Val(key)));
    EXPECT_FALSE(m.Exists(&Val(sameHash)));
    m.Delete(&Val(key));
    EXPECT_FALSE(m.Exists(&Val(key)));
    EXPECT_EQ(m.Size(), 220);
}

TEST(DsMap, CopyRehashesIntoItsOwnBuckets) {
    CDS_Map source, target(1);
    for (const char* k : {"a", "b", "c"}) {
        const Val key(k);
        source.Add(&key.v, &key.v);
    }
    const Val x("x");
    target.Add(&x.v, &x.v);
    target.Copy(&source);
    EXPECT_EQ(Order(target), "\"b\",\"c\",\"a\"") << "one bucket keeps the source's order";
    EXPECT_FALSE(target.Exists(&x.v));
    // A copy of itself keeps what the map holds (emptied first, it would lose it all).
    source.Copy(&source);
    EXPECT_EQ(Order(source), "\"b\",\"c\",\"a\"");
    EXPECT_EQ(source.Size(), 3);
}

}  // namespace
