/*
 * Drives an AssetTable and two parallel vectors, one of names and one of presence flags, through
 * the same operations. Lookups are compared after each operation, so a stale answer shows up at
 * the step that caused it.
 */
#include "runner/core/asset_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Seeded random adds, puts and removes with few names (so names repeat),
// against a plain model walked from index 0: every name finds the same index.
TEST(AssetTable, FindMatchesAWalkFromTheFirstIndexOverRandomChanges) {
    const std::string names[] = {"", "room_a", "room_b", "room_c", "Room_a", "room_d"};
    std::mt19937 g(5);
    for (int round = 0; round < 6; ++round) {
        AssetTable table;
        std::vector<std::string> modelNames;
        std::vector<bool> modelPresent;
        for (int op = 0; op < 600; ++op) {
            const std::string& name = names[g() % 6];
            const int count = static_cast<int>(modelNames.size());
            // Reaches one place beyond either end: with 3 entries, g() % 5 - 1 gives -1 to 3, so
            // out-of-range puts and removes are tried too.
            const int index = count ? static_cast<int>(g() % static_cast<unsigned>(count + 2)) - 1 : -1;
            switch (g() % 4) {
                case 0:
                    EXPECT_EQ(table.Add(name), count);
                    modelNames.push_back(name);
                    modelPresent.push_back(true);
                    break;
                case 1:
                    table.Put(index, name, nullptr);
                    // A put outside the table changes nothing, while one on a removed entry makes
                    // it present again.
                    if (index >= 0 && index < count) modelNames[size_t(index)] = name, modelPresent[size_t(index)] = true;
                    break;
                default: {
                    const bool present = index >= 0 && index < count && modelPresent[size_t(index)];
                    EXPECT_EQ(table.Remove(index), present);
                    if (present) modelNames[size_t(index)].clear(), modelPresent[size_t(index)] = false;
                    break;
                }
            }
            for (const std::string& n : names) {
                int want = -1;
                // Stopping at the first match makes the lowest index win among repeated names.
                for (size_t i = 0; i < modelNames.size() && want < 0; ++i) {
                    if (modelPresent[i] && modelNames[i] == n) want = static_cast<int>(i);
                }
                ASSERT_EQ(table.Find(n.c_str()), want) << "\"" << n << "\", round " << round << ", op " << op;
            }
        }
        table.Clear();
        EXPECT_EQ(table.Find("room_a"), -1);
    }
}

}  // namespace
