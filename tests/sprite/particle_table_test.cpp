// The particle id table: a new record takes the first empty slot, whatever
// order records were freed in.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runner/sprite/particle_table.h"

TEST(ParticleIdTable, ANewRecordTakesTheFirstEmptySlotInAnyOrderOfFrees) {
    // Hand-worked order: 0 1 2 3 taken; free 2 then 0; the next two take 0 then 2, then 4.
    ParticleTable<int> t;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Add(), i);
    t.Remove(2);
    t.Remove(0);
    t.Remove(0);  // twice: nothing more
    t.Remove(9);  // never used
    EXPECT_EQ(t.Add(), 0);
    EXPECT_EQ(t.Add(), 2);
    EXPECT_EQ(t.Add(), 4);
    t.Empty();
    EXPECT_EQ(t.Add(), 0);

    // Random adds and frees against a plain list of taken slots.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        ParticleTable<int> table;
        std::vector<bool> taken;
        for (int step = 0; step < 5000; ++step) {
            if (rng() % 3 != 0 || taken.empty()) {
                size_t first = 0;
                while (first < taken.size() && taken[first]) ++first;
                if (first == taken.size()) taken.push_back(false);
                taken[first] = true;
                ASSERT_EQ(table.Add(), int(first));
            } else {
                const int id = int(rng() % (taken.size() + 2));
                table.Remove(id);
                if (size_t(id) < taken.size()) taken[size_t(id)] = false;
            }
            if (step % 1000 == 999) {
                table.Empty();
                taken.clear();
            }
        }
    }
}
