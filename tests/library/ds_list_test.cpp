/*
 * Checks the list's storage, lookup, sorting, shuffling and copying, each test on lists of its
 * own. Contents shows the values within the size, while Slot also reaches the leftovers behind it,
 * which matter because a later Set can bring them back into view. Sorting is compared with
 * ReferenceSort, a plain insertion sort that uses the same Value_Compare and DS_Precision. The
 * shuffle test seeds the global random generator before each run.
 */
#include "runner/library/ds_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runner/core/random.h"
#include "runner/library/ds_map.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

std::string Contents(CDS_List& l) {
    std::string out;
    // Stops at the size, so leftover slots do not appear.
    for (int i = 0; i < l.Size(); ++i) out += (i ? "," : "") + Show(l.GetValue(i));
    return out;
}

TEST(DsList, AddGrowsBySixteenThenByAnEighth) {
    CDS_List l;
    std::vector<int32_t> capacities;
    // Each growth adds 16 or an eighth of the capacity, whichever is more: 128 + 16 = 144, 144 +
    // 18 = 162, 162 + 20 = 182. The 182 values fill the last step exactly.
    for (int i = 0; i < 182; ++i) {
        const RValue v = R(i);
        l.Add(&v);
        // Notes a capacity only when it changes, so the vector holds the growth steps.
        if (capacities.empty() || capacities.back() != l.Capacity()) capacities.push_back(l.Capacity());
    }
    const std::vector<int32_t> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(l.GetValue(181)->val, 181.0);
}

TEST(DsList, InsertAndSetGrowBySixteen) {
    CDS_List l;
    const RValue v = R(7);
    l.Insert(0, &v);
    EXPECT_EQ(l.Capacity(), 16);
    l.Insert(2, &v);
    l.Insert(-1, &v);
    EXPECT_EQ(l.Size(), 1) << "insert beyond count or below 0 does nothing";
    l.Insert(1, &v);
    EXPECT_EQ(l.Size(), 2) << "insert at count appends";

    CDS_List s;
    // Set past the end extends the list to index + 1 = 6 values and makes room for 16 more, hence
    // 22 slots. The skipped slots 0 to 4 read as reals.
    s.Set(5, &v, nullptr);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Capacity(), 22);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.GetValue(i)->kind, VALUE_REAL) << i;
    s.Set(-1, &v, nullptr);
    EXPECT_EQ(s.Size(), 6);
}

TEST(DsList, SetBeyondTheEndExposesLeftovers) {
    CDS_List l;
    const Val a("a"), v(9.0);
    l.Add(&a);
    // Clear drops the value but keeps the slots, so the Set below at index 3 needs no growth and
    // uncovers slots 0 to 2 as they are.
    l.Clear();
    // Starts out undefined, so a real kind after the call proves that Set wrote to it.
    Val old;
    l.Set(3, &v, &old);
    EXPECT_EQ(l.Size(), 4);
    EXPECT_EQ(l.GetValue(0)->kind, VALUE_UNDEFINED) << "a cleared slot reads undefined";
    EXPECT_EQ(l.GetValue(1)->kind, VALUE_REAL) << "a never used slot reads real 0";
    EXPECT_EQ(old.Kind(), VALUE_REAL) << "old receives the leftover of slot 3";
    Val old2;
    l.Set(3, &a, &old2);
    EXPECT_EQ(old2.Real(), 9.0);
}

TEST(DsList, DeleteReplaceAndFind) {
    CDS_List l;
    const Val a("a"), b("b"), c("c");
    l.Add(&a);
    l.Add(&b);
    l.Add(&c);
    l.Delete(0);
    EXPECT_EQ(Contents(l), "\"b\",\"c\"");
    // The size is 2 by now, so slot 2 lies behind the end and is read through Slot.
    EXPECT_EQ(l.Slot(2)->kind, VALUE_REAL) << "the vacated slot becomes real 0";
    // Index 5 is past the end and nothing happens. The same holds for Replace at 2 below: unlike
    // Set, Replace does not extend the list.
    l.Delete(5);
    l.Replace(1, &a);
    l.Replace(2, &a);
    EXPECT_EQ(Contents(l), "\"b\",\"a\"");
    EXPECT_EQ(l.FindIndex(&a.v), 1);
    EXPECT_EQ(l.FindIndex(&c.v), -1);
    const RValue i7 = I(7), r7 = R(7.0);
    l.Add(&i7);
    EXPECT_EQ(l.FindIndex(&r7), 2) << "the real 7 finds the int32 7";
    l.Delete(2);
    // Only the kind is set; the payload stays the zero from U(), so no array is allocated for this
    // value.
    RValue array = U();
    array.kind = VALUE_ARRAY;
    l.Add(&array);
    EXPECT_EQ(l.FindIndex(&array), -1) << "arrays never compare equal";
}

TEST(DsList, SortIsStableAscendingAndReversesTiesDescending) {
    CDS_List l;
    const Val items[] = {Val(3.0), Val("b"), Val(1.0), Val("a")};
    for (const Val& v : items) l.Add(&v.v);
    // Numbers come before strings when ascending.
    l.Sort(true);
    EXPECT_EQ(Contents(l), "1,3,\"a\",\"b\"");
    l.Sort(false);
    EXPECT_EQ(Contents(l), "\"b\",\"a\",3,1");

    CDS_List ties;
    // The two differ by 1e-9, less than the precision, so they compare as equal while their exact
    // values still tell them apart.
    RValue first = R(1.0), second = R(1.000000001);
    ties.Add(&first);
    ties.Add(&second);
    ties.Sort(true);
    EXPECT_EQ(ties.GetValue(0)->val, 1.0) << "equal values keep their order ascending";
    // Starts from the order the ascending sort left, so the swap seen here is the work of this
    // sort alone.
    ties.Sort(false);
    EXPECT_EQ(ties.GetValue(0)->val, 1.000000001) << "and swap descending";
}

// The plain insertion sort as the rule gives it, over the same kind of slots.
void ReferenceSort(std::vector<RValue>& v, bool ascending) {
    for (size_t i = 1; i < v.size(); ++i) {
        // Carries one value down until its neighbour stops it; testing j >= 1 ends the loop before
        // j - 1 could wrap around.
        for (size_t j = i; j >= 1; --j) {
            const int32_t c = Value_Compare(&v[j - 1], &v[j], DS_Precision());
            // Ascending swaps only when the left value is greater, so ties stay. Descending swaps
            // unless it is greater, so ties swap as well: three equal values p, q, r become q, p,
            // r and then r, q, p.
            if ((c > 0) != ascending) break;
            std::swap(v[j - 1], v[j]);
        }
    }
}

// Random lists of each mix, sorted both ways, against the reference: the
// same values in the same slots. Each slot is told apart by its flags word,
// which the sort moves with the value and nothing compares.
TEST(DsList, SortMatchesTheInsertionSortOverRandomLists) {
    struct Mix {
        const char* name;
        std::vector<RValue> (*make)(std::mt19937&, std::vector<Val>&);
    };
    // The returned value borrows its string from keep, which must outlive it. The lambda is static
    // so that the makers below can use it without a capture, as they must convert to plain
    // function pointers.
    static auto text = [](std::vector<Val>& keep, const char* t) {
        keep.emplace_back(t);
        return keep.back().v;
    };
    const Mix mixes[] = {
        {"reals with ties", [](std::mt19937& g, std::vector<Val>&) {
             std::vector<RValue> v;
             // 300 values drawn from only 40 numbers, -20 to 19, so ties are certain.
             for (int i = 0; i < 300; ++i) v.push_back(R(static_cast<double>(g() % 40) - 20.0));
             return v;
         }},
        {"reals and bools", [](std::mt19937& g, std::vector<Val>&) {
             std::vector<RValue> v;
             // The reals run from 0 to 2 in steps of 0.5, so the bools 0 and 1 meet reals of equal
             // value.
             for (int i = 0; i < 300; ++i) v.push_back(g() % 3 ? R(static_cast<double>(g() % 5) * 0.5) : B(g() % 2));
             return v;
         }},
        {"texts with ties", [](std::mt19937& g, std::vector<Val>& keep) {
             std::vector<RValue> v;
             // About one text in five is a two-byte UTF-8 character, the others are numbers from 0
             // to 29.
             for (int i = 0; i < 300; ++i) v.push_back(text(keep, (g() % 5 ? std::to_string(g() % 30) : std::string("\xc3\xa9")).c_str()));
             return v;
         }},
        {"reals and texts", [](std::mt19937& g, std::vector<Val>& keep) {
             std::vector<RValue> v;
             for (int i = 0; i < 300; ++i) v.push_back(g() % 2 ? R(static_cast<double>(g() % 9)) : text(keep, std::to_string(g() % 9).c_str()));
             return v;
         }},
        {"bools and texts", [](std::mt19937& g, std::vector<Val>& keep) {
             std::vector<RValue> v;
             for (int i = 0; i < 60; ++i) v.push_back(g() % 2 ? B(g() % 2) : text(keep, std::to_string(g() % 4).c_str()));
             return v;
         }},
        {"reals within the precision", [](std::mt19937& g, std::vector<Val>&) {
             std::vector<RValue> v;
             // Offsets of 0, 4e-9 and 8e-9 differ by less than 1e-08, so values around the same
             // whole number tie without being identical.
             for (int i = 0; i < 100; ++i) v.push_back(R(static_cast<double>(g() % 4) + static_cast<double>(g() % 3) * 4e-9));
             return v;
         }},
        {"NaN and infinities", [](std::mt19937& g, std::vector<Val>&) {
             // NaN has no place in an order, and 0.0 equals -0.0; the list must still end up
             // exactly like the reference.
             const double special[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1.0, 0.0, -0.0};
             std::vector<RValue> v;
             for (int i = 0; i < 60; ++i) v.push_back(R(special[g() % 6]));
             return v;
         }},
        {"integers, undefined and reals", [](std::mt19937& g, std::vector<Val>&) {
             std::vector<RValue> v;
             for (int i = 0; i < 60; ++i) {
                 const int k = static_cast<int>(g() % 4);
                 v.push_back(k == 0 ? I(static_cast<int32_t>(g() % 5)) : k == 1 ? L(g() % 5) : k == 2 ? U() : R(g() % 5));
             }
             return v;
         }},
    };
    std::mt19937 g(20261214);
    for (const Mix& mix : mixes) {
        for (int round = 0; round < 4; ++round) {
            // Declared before the values and the list, so the strings are released last.
            std::vector<Val> keep;
            std::vector<RValue> values = mix.make(g, keep);
            CDS_List l;
            for (size_t i = 0; i < values.size(); ++i) {
                values[i].flags = static_cast<uint32_t>(i);
                l.Add(&values[i]);
                // Stamped again on the stored slot, so the check does not depend on Add copying
                // the flags.
                l.GetValue(static_cast<int32_t>(i))->flags = static_cast<uint32_t>(i);
            }
            std::vector<RValue> expected(values);
            // The descending pass sorts the ascending result on both sides, so an error in tie
            // order would carry over.
            for (bool ascending : {true, false}) {
                ReferenceSort(expected, ascending);
                l.Sort(ascending);
                std::vector<uint32_t> want, got;
                for (size_t i = 0; i < expected.size(); ++i) {
                    // Compares the flags rather than the values, so two equal values in exchanged
                    // places count as a difference.
                    want.push_back(expected[i].flags);
                    got.push_back(l.GetValue(static_cast<int32_t>(i))->flags);
                }
                EXPECT_EQ(got, want) << mix.name << (ascending ? ", ascending" : ", descending") << ", round " << round;
            }
        }
    }
}

TEST(DsList, SeededShuffleIsRepeatableAndConsumesSixteenDrawsPerValue) {
    auto shuffled = [](int n) {
        CDS_List l;
        for (int i = 0; i < n; ++i) {
            const RValue v = R(i);
            l.Add(&v);
        }
        Random_SetSeed(1234);
        l.Shuffle();
        return Contents(l);
    };
    const std::string once = shuffled(10);
    EXPECT_EQ(shuffled(10), once);
    EXPECT_NE(once, "0,1,2,3,4,5,6,7,8,9");

    Random_SetSeed(99);
    // Skips 16 draws; the number after them must be the next one once a single value has been
    // shuffled from the same seed. So even a shuffle that cannot change anything moves the
    // generator on.
    for (int i = 0; i < 16; ++i) Random_Next();
    const uint32_t expectedNext = Random_Next();
    CDS_List one;
    const RValue v = R(5);
    one.Add(&v);
    Random_SetSeed(99);
    one.Shuffle();
    EXPECT_EQ(Contents(one), "5");
    EXPECT_EQ(Random_Next(), expectedNext) << "a one-value shuffle draws 16 numbers";
}

TEST(DsList, CopyTakesCapacityAndLeftoversAndKeepsMarks) {
    CDS_List source, target;
    const Val s("x");
    for (int i = 0; i < 20; ++i) source.Add(&s.v);
    // Leaves 19 values in 32 slots, with a real 0 in the vacated slot 19.
    source.Delete(0);
    RValue marked = R(4);
    marked.kind |= kDsMarkList;
    source.Set(0, &marked, nullptr);
    const Val t("old");
    // 40 values need 48 slots, so the copy has to go down to the source's 32.
    for (int i = 0; i < 40; ++i) target.Add(&t.v);
    target.Copy(&source);
    EXPECT_EQ(target.Size(), 19);
    EXPECT_EQ(target.Capacity(), source.Capacity());
    EXPECT_EQ(target.GetValue(0)->kind, VALUE_REAL | kDsMarkList);
    EXPECT_EQ(Show(target.GetValue(18)), "\"x\"");
    // This slot held "old" before; a real here shows that the copy also took the source's slot
    // behind the end.
    EXPECT_EQ(target.Slot(19)->kind, VALUE_REAL);
    // Copying from null empties the list.
    target.Copy(nullptr);
    EXPECT_EQ(target.Size(), 0);
}

}  // namespace
