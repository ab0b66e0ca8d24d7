/*
 * Runs grid operations on small grids and compares the outcome with expected text or numbers.
 * Cells are filled through DSGrid_SetCell, an operation then works on a region, a disk or the
 * whole grid, and Touched or Row turns the result into one string to compare. The test that reads
 * warnings runs under DsTest, which sends the console to a file. The shuffle checks use the same
 * global random generator as the grid, so they seed it right before each shuffle.
 */
#include "runner/library/ds_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runner/core/random.h"
#include "tests/library/array_value.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

// Which cells an operation touched, as "x,y" in visiting order.
std::string Touched(CDS_Grid& g) {
    std::string out;
    for (int x = 0; x < g.Width(); ++x) {
        for (int y = 0; y < g.Height(); ++y) {
            // Looks at val alone and not at the kind, so it works for operations that write a
            // nonzero number into a grid whose cells start at 0.
            if (g.Cell(x, y)->val != 0.0) out += (out.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return out;
}

// One row from left to right. Show puts strings in quotes, so the text "1" and the real 1 stay
// distinct in the result.
std::string Row(CDS_Grid& g, int y) {
    std::string out;
    for (int x = 0; x < g.Width(); ++x) out += (x ? "," : "") + Show(g.Cell(x, y));
    return out;
}

TEST(DsGrid, CellsAreRowMajor) {
    CDS_Grid g(3, 2);
    const RValue v = R(7);
    DSGrid_SetCell(&g, 2, 1, &v);
    EXPECT_EQ(g.Cell(0, 0) + 5, g.Cell(2, 1));
}

TEST(DsGrid, RegionsAndDisksAreClampedAndVisitedColumnByColumn) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        const char* touched;
    };
    // Corners may come in either order, and the region is cut to the part inside the grid: 5 to -3
    // becomes 0 to 3. A region wholly outside, 4 to 9 on a width of 4, touches nothing; it is not
    // pulled back to the last column.
    const Case regions[] = {
        {"reversed and beyond", 5, 5, -3, -3, "0,0 0,1 0,2 0,3 1,0 1,1 1,2 1,3 2,0 2,1 2,2 2,3 3,0 3,1 3,2 3,3"},
        {"outside", 4, 4, 9, 9, ""},
        {"one column", 2, 3, 2, 1, "2,1 2,2 2,3"},
    };
    for (const Case& c : regions) {
        // A fresh grid per case, or marks from the case before would show up in Touched.
        CDS_Grid g(4, 4);
        const RValue one = R(1);
        g.RegionOp(DS_GRID_SET, c.x1, c.y1, c.x2, c.y2, &one);
        EXPECT_EQ(Touched(g), c.touched) << c.what;
    }
    CDS_Grid d(4, 4);
    const RValue one = R(1);
    // Distance runs from the centre to the whole-number cell coordinates. Cell 1,1 is 0.5 off on
    // both axes, about 0.71 away and inside the radius; cell 0,1 is about 1.58 away and outside.
    d.DiskOp(DS_GRID_SET, 1.5, 1.5, 1.0, &one);
    EXPECT_EQ(Touched(d), "1,1 1,2 2,1 2,2");

    // Visiting order: a running counter written by set through finds.
    CDS_Grid order(2, 2);
    // The same text sits at 1,0 and 0,1. A search row by row would meet 1,0 first, a search column
    // by column meets 0,1 first, so the reported position reveals the order.
    const Val x("x");
    DSGrid_SetCell(&order, 1, 0, &x.v);
    DSGrid_SetCell(&order, 0, 1, &x.v);
    Val rx, ry;
    // The second argument picks the answer: 1 gives the x of the match, 2 gives its y.
    order.ValueFind(&rx.v, 1, 0, 0, 1, 1, &x.v);
    order.ValueFind(&ry.v, 2, 0, 0, 1, 1, &x.v);
    EXPECT_EQ(rx.Real(), 0.0) << "x outer: column 0 is searched first";
    EXPECT_EQ(ry.Real(), 1.0);
}

TEST(DsGrid, AddAndMultiplyByKind) {
    struct Case {
        const char* what;
        Val cell;
        int32_t op;
        Val value;
        const char* result;
    };
    // A string and a number never combine: the cell keeps its old value. An operation number that
    // is not known leaves the cell alone too.
    Case cases[] = {
        {"strings join", Val("a"), DS_GRID_ADD, Val("b"), "\"ab\""},
        {"number to string", Val("a"), DS_GRID_ADD, Val(1.0), "\"a\""},
        {"string to number", Val(2.0), DS_GRID_ADD, Val("a"), "2"},
        {"numbers add", Val(2.0), DS_GRID_ADD, Val(3.0), "5"},
        {"multiply by int32", Val(3.0), DS_GRID_MULTIPLY, Val(I(2)), "6"},
        {"multiply a string", Val("a"), DS_GRID_MULTIPLY, Val(2.0), "\"a\""},
        {"unknown op", Val(3.0), 4, Val(2.0), "3"},
    };
    for (Case& c : cases) {
        CDS_Grid g(1, 1);
        DSGrid_SetCell(&g, 0, 0, &c.cell.v);
        DSGrid_ApplyOp(c.op, g.Cell(0, 0), &c.value.v);
        EXPECT_EQ(Show(g.Cell(0, 0)), c.result) << c.what;
        // The expected text also tells the kind: a leading quote means a string, anything else a
        // real. So 3 times the int32 2 must be stored as the real 6, not as an int32.
        EXPECT_EQ(g.Cell(0, 0)->kind, c.result[0] == '"' ? VALUE_STRING : VALUE_REAL) << c.what;
    }
    // No 1,023-byte cap on joined strings.
    CDS_Grid g(1, 1);
    const std::string big(1500, 'q');
    const Val a(big.c_str());
    DSGrid_SetCell(&g, 0, 0, &a.v);
    // The cell holds the same 1500 characters as the operand, so the join has 3000.
    DSGrid_ApplyOp(DS_GRID_ADD, g.Cell(0, 0), &a.v);
    EXPECT_EQ(std::string(RValue_GetStringText(g.Cell(0, 0))).size(), 3000u);
}

using DsGridConsole = DsTest;

TEST_F(DsGridConsole, GridSumsMeansAndExtremes) {
    CDS_Grid g(3, 1);
    // The second value has the bool kind but holds 4, which shows whether an operation counts
    // bools.
    const Val two(2.0), four(B(4.0)), x("x");
    DSGrid_SetCell(&g, 0, 0, &two.v);
    DSGrid_SetCell(&g, 1, 0, &four.v);
    DSGrid_SetCell(&g, 2, 0, &x.v);
    Val r;
    // Only the first cell is a plain real, and the divisor counts only such cells: 2 / 1 = 2.
    // Counting the bool would give 3.
    g.GetMean(&r.v, 0, 0, 2, 0);
    EXPECT_EQ(r.Real(), 2.0) << "the mean takes plain reals only";
    // The region sum does count the bool: 2 + 4 = 6.
    g.GetSum(&r.v, 0, 0, 1, 0);
    EXPECT_EQ(r.Real(), 6.0);
    g.GetDiskMean(&r.v, 0, 0, 5);
    EXPECT_EQ(r.Real(), 2.0);
    // Radius 5 covers all three cells, yet the disk sum takes plain reals only and gives 2, unlike
    // the region sum above.
    g.GetDiskSum(&r.v, 0, 0, 5);
    EXPECT_EQ(r.Real(), 2.0);

    CDS_Grid mixed(3, 1);
    const Val one(1.0), a("a"), twoAgain(2.0);
    DSGrid_SetCell(&mixed, 0, 0, &one.v);
    DSGrid_SetCell(&mixed, 1, 0, &a.v);
    DSGrid_SetCell(&mixed, 2, 0, &twoAgain.v);
    // A string ranks above every number here, so the maximum of 1, "a" and 2 is "a" and the
    // minimum is 1.
    mixed.GetMax(&r.v, 0, 0, 2, 0);
    EXPECT_EQ(Show(r), "\"a\"");
    mixed.GetMin(&r.v, 0, 0, 2, 0);
    EXPECT_EQ(Show(r), "1");
    // The disk around 1,0 with radius 1 reaches all three cells and so meets the mix; only its
    // warning is checked, not its result.
    mixed.GetDiskMin(&r.v, 1, 0, 1);
    const std::string console = MainConsole();
    EXPECT_NE(console.find("Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"),
              std::string::npos);
    EXPECT_NE(console.find("Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"),
              std::string::npos);
    EXPECT_NE(console.find("Warning:: ds_grid_get_disk_min called"), std::string::npos);

    // Preset to a known text so that any write to the result would show.
    Val untouched("keep");
    mixed.GetMax(&untouched.v, 5, 5, 6, 6);
    EXPECT_EQ(untouched.Text(), "keep") << "an empty region writes nothing";

    CDS_Grid found(4, 6);
    const Val v("v");
    DSGrid_SetCell(&found, 3, 0, &v.v);
    DSGrid_SetCell(&found, 1, 5, &v.v);
    // Column 1 is searched before column 3, so the match at 1,5 wins over the one at 3,0, although
    // its row is lower down.
    found.ValueFind(&r.v, 1, 0, 0, 3, 5, &v.v);
    EXPECT_EQ(r.Real(), 1.0);
    // With 0 as the second argument the answer is whether the value exists; column 0 does not hold
    // it.
    found.ValueFind(&r.v, 0, 0, 0, 0, 5, &v.v);
    EXPECT_EQ(r.Real(), 0.0);
    found.ValueDiskFind(&r.v, 2, 3, 0, 0.5, &v.v);
    EXPECT_EQ(r.Real(), 0.0);
}

TEST(DsGrid, GridRegionCopiesWithoutRepeatingOnOverlap) {
    CDS_Grid g(4, 1);
    for (int x = 0; x < 3; ++x) {
        const RValue v = R(x + 1);
        DSGrid_SetCell(&g, x, 0, &v);
    }
    // Columns 0 to 2 move one to the right within the same grid. Copying from the left would
    // overwrite column 1 before it is read and give 1,1,1,1.
    g.GridRegionOp(DS_GRID_SET, &g, 0, 0, 2, 0, 1, 0);
    EXPECT_EQ(Row(g, 0), "1,1,2,3");
    g.GridRegionOp(DS_GRID_SET, &g, 1, 0, 3, 0, 0, 0);
    EXPECT_EQ(Row(g, 0), "1,2,3,3") << "a shift left runs the other way";

    CDS_Grid small(2, 2), source(3, 3);
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            const RValue v = R(10 * x + y);
            DSGrid_SetCell(&source, x, y, &v);
        }
    }
    // Source column x lands on x - 1 and row y on y + 1. Column 0 falls off the left; cells 1,0
    // and 2,0, holding 10 and 20, land in row 1; source rows 1 and 2 fall below the target.
    small.GridRegionOp(DS_GRID_ADD, &source, 0, 0, 2, 2, -1, 1);
    EXPECT_EQ(Row(small, 0), "0,0");
    EXPECT_EQ(Row(small, 1), "10,20") << "a negative xpos skips source columns; clipped to the target";
}

// Equality within the precision is no strict weak order (1 ~ 1 + 0.6e-8 ~
// 1 + 1.2e-8, yet 1 < 1 + 1.2e-8), and arrays never equal even themselves:
// sorting by such keys must stay inside the grid and move whole rows, each
// row exactly once. The order of ties is not defined.
TEST(DsGrid, SortingByKeysThatAreNoStrictOrderGivesAPermutation) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 gen(11);
    for (int round = 0; round < 200; ++round) {
        const int height = 1 + static_cast<int>(gen() % 300);
        CDS_Grid g(3, height);
        std::vector<std::string> keys;
        for (int y = 0; y < height; ++y) {
            Val key;
            switch (gen() % 6) {
                case 0: key = Val(1.0 + static_cast<double>(gen() % 8) * 0.6e-8); break;
                case 1: key = Val(static_cast<double>(gen() % 3)); break;
                case 2: key = Val(("s" + std::to_string(gen() % 4)).c_str()); break;
                case 3: key = Val(I(static_cast<int32_t>(gen() % 3))); break;
                case 4: key = ArrayOfRows({{Val(1.0)}}); break;
                default: break;  // undefined
            }
            // Columns 1 and 2 both carry the original row number, as a real and as text, so a row
            // torn apart by the sort is noticed.
            const RValue id = R(y);
            const Val tag(("row" + std::to_string(y)).c_str());
            DSGrid_SetCell(&g, 0, y, &key.v);
            DSGrid_SetCell(&g, 1, y, &id);
            DSGrid_SetCell(&g, 2, y, &tag.v);
            keys.push_back(Show(&key.v));
        }
        g.Sort(0, gen() % 2 ? 1 : -1);
        std::vector<int> seen(static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const int id = static_cast<int>(g.Cell(1, y)->val);
            // Must stop the test before a bad id is used as an index into seen and keys.
            ASSERT_TRUE(id >= 0 && id < height) << round;
            ++seen[static_cast<size_t>(id)];
            ASSERT_EQ(Show(g.Cell(2, y)), "\"row" + std::to_string(id) + "\"") << "rows move whole";
            ASSERT_EQ(Show(g.Cell(0, y)), keys[static_cast<size_t>(id)]);
        }
        ASSERT_EQ(seen, std::vector<int>(static_cast<size_t>(height), 1)) << "each row once";
    }
}

TEST(DsGrid, ResizeSortAndShuffle) {
    CDS_Grid g(2, 2);
    for (int i = 0; i < 4; ++i) {
        const RValue v = R(i + 1);
        DSGrid_SetCell(&g, i % 2, i / 2, &v);
    }
    // Cells keep their x and y: 3 and 4 go with the dropped row, and the new column reads 0.
    // Keeping the cells in storage order would give 1,2,3 instead.
    g.Resize(3, 1);
    EXPECT_EQ(Row(g, 0), "1,2,0");

    CDS_Grid s(2, 3);
    const double keys[] = {3, 1, 2};
    for (int y = 0; y < 3; ++y) {
        const RValue k = R(keys[y]);
        const Val tag(std::to_string(y).c_str());
        DSGrid_SetCell(&s, 0, y, &k);
        DSGrid_SetCell(&s, 1, y, &tag.v);
    }
    s.Sort(0, 1);
    EXPECT_EQ(Row(s, 0) + "|" + Row(s, 1) + "|" + Row(s, 2), "1,\"1\"|2,\"2\"|3,\"0\"") << "whole rows move";
    s.Sort(0, -1);
    EXPECT_EQ(Row(s, 0), "3,\"0\"");
    // The width is 2, so columns -1 and 2 are both outside; the order from the descending sort
    // must remain.
    s.Sort(-1, 1);
    s.Sort(2, 1);
    EXPECT_EQ(Row(s, 0), "3,\"0\"") << "a column outside the grid does nothing";

    auto shuffled = [] {
        CDS_Grid sh(3, 3);
        for (int i = 0; i < 9; ++i) {
            const RValue v = R(i);
            DSGrid_SetCell(&sh, i % 3, i / 3, &v);
        }
        // Seeding inside the lambda gives each call the same start, hence the same order.
        Random_SetSeed(42);
        sh.Shuffle();
        return Row(sh, 0) + "|" + Row(sh, 1) + "|" + Row(sh, 2);
    };
    const std::string once = shuffled();
    EXPECT_EQ(shuffled(), once);
    EXPECT_NE(once, "0,1,2|3,4,5|6,7,8");
    Random_SetSeed(5);
    // Skips the 32 * 9 = 288 draws expected for nine cells; the next number must then match the
    // one that follows a real shuffle from the same seed.
    for (int i = 0; i < 32 * 9; ++i) Random_Next();
    const uint32_t after = Random_Next();
    CDS_Grid count(3, 3);
    Random_SetSeed(5);
    count.Shuffle();
    EXPECT_EQ(Random_Next(), after) << "a shuffle draws 32 numbers per cell";
}

}  // namespace
