/*
 * Applies 600 random changes in each of six rounds to a table of int records and repeats them on
 * two parallel vectors, one for names and one for whether an index can be found. After every
 * change each name is looked up in the table and compared with a linear walk of the vectors. The
 * fixed seed makes a failing round and op come back on the next run.
 */
#include "runner/sprite/record_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Seeded random appends, stores (named, unnamed and empty), disposals and
// take-backs with few names, against a plain model walked from index 0:
// every name finds the same index.
TEST(RecordTable, FindMatchesAWalkFromTheFirstIndexOverRandomChanges) {
    // The two __newbackground names equal those Append makes at indices 0 and 3, so storing them
    // elsewhere duplicates generated names.
    const char* const names[] = {"bg_a", "bg_b", "bg_c", "__newbackground0", "__newbackground3", nullptr};
    std::mt19937 g(11);
    for (int round = 0; round < 6; ++round) {
        RecordTable<int> table;
        std::vector<std::string> modelNames;
        std::vector<bool> modelFound;  // a record and a name
        for (int op = 0; op < 600; ++op) {
            const char* name = names[g() % 6];
            const int count = table.Count();
            const int index = count ? static_cast<int>(g() % static_cast<unsigned>(count)) : -1;
            switch (g() % 5) {
                case 0: {
                    const int i = table.Append(new int(op), "__newbackground");
                    EXPECT_EQ(i, count);
                    modelNames.push_back("__newbackground" + std::to_string(i));
                    modelFound.push_back(true);
                    break;
                }
                case 1:
                    if (index >= 0) {
                        const bool withRecord = g() % 4 != 0;
                        table.Store(index, withRecord ? new int(op) : nullptr, name);
                        modelNames[size_t(index)] = name ? name : "";
                        modelFound[size_t(index)] = withRecord && name;
                    }
                    break;
                case 2:
                    // A disposed index stays in the table, so the model keeps its entry and later
                    // indices do not shift.
                    if (index >= 0) table.Dispose(index), modelFound[size_t(index)] = false;
                    break;
                case 3:
                    if (count > 0 && g() % 3 == 0) table.TakeBack(), modelNames.pop_back(), modelFound.pop_back();
                    break;
                default: break;
            }
            for (const char* n : names) {
                if (!n) continue;
                int want = -1;
                // The walk ends at the first match: with bg_a at 2 and 7 the answer is 2, and
                // disposing 2 must move it to 7.
                for (size_t i = 0; i < modelNames.size() && want < 0; ++i) {
                    if (modelFound[i] && modelNames[i] == n) want = static_cast<int>(i);
                }
                ASSERT_EQ(table.Find(n), want) << n << ", round " << round << ", op " << op;
            }
        }
        table.FreeAll();
        EXPECT_EQ(table.Find("bg_a"), -1);
    }
}

}  // namespace
