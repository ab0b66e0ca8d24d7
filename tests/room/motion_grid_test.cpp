// Motion-planning grids through their builtins: creation and its refusals,
// cells and rectangles, instances, the breadth-first route (against a
// checker on seeded random grids), copying to a data-structure grid, and the
// rectangles drawing fills.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_table.h"
#include "runner/room/motion_grid.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"
#include "runner/room/room_services.h"
#include "runner/sprite/sprite_table.h"

namespace gametest {
namespace {

// A room with a path at index 0 and no grids.
class Grids : public Room {
public:
    Grids() { path = Path_Add(); }
    ~Grids() {
        Path_FreeAll();
        MPGrid_DeleteAll();
    }
    double Grid(double left, double top, double h, double v, double w, double hh) {
        return Call(nullptr, "mp_grid_create", {left, top, h, v, w, hh});
    }
    double Cell(double id, double h, double v) { return Call(nullptr, "mp_grid_get_cell", {id, h, v}); }
    // The grid's cells as text, row by row: '.' free, '#' forbidden.
    std::string Cells(int id) {
        const CGrid* g = MPGrid_Get(id);
        std::string s;
        for (int v = 0; v < g->VerticalCells(); ++v) {
            for (int h = 0; h < g->HorizontalCells(); ++h) s += g->GetCell(h, v) < 0 ? '#' : (g->GetCell(h, v) == 0 ? '.' : '?');
            s += '\n';
        }
        return s;
    }
    double Route(int id, double xs, double ys, double xg, double yg, bool diagonal) {
        return Call(nullptr, "mp_grid_path", {double(id), double(path), xs, ys, xg, yg, diagonal ? 1.0 : 0.0});
    }
    std::vector<std::pair<float, float>> RoutePoints() {
        const CPath* p = Path_Data(path);
        std::vector<std::pair<float, float>> out;
        for (int k = 0; k < p->GetCount(); ++k) out.push_back({p->GetPoint(k).x, p->GetPoint(k).y});
        return out;
    }
    // Forbids the cells marked '#' in rows of text.
    void Forbid(int id, const std::vector<std::string>& rows) {
        for (size_t v = 0; v < rows.size(); ++v) {
            for (size_t h = 0; h < rows[v].size(); ++h) {
                if (rows[v][h] == '#') Call(nullptr, "mp_grid_add_cell", {double(id), double(h), double(v)});
            }
        }
    }

    int path;
};

using Points = std::vector<std::pair<float, float>>;

TEST(MotionGrid, CreationTakesTheFirstEmptySlotAndRefusesBadSizes) {
    Grids g;
    EXPECT_EQ(g.Grid(0, 0, 4, 4, 16, 16), 0);
    EXPECT_EQ(g.Grid(0, 0, 4, 4, 16, 16), 1);
    Call(nullptr, "mp_grid_destroy", {0});
    EXPECT_EQ(MPGrid_Get(0), nullptr);
    EXPECT_EQ(g.Grid(8, 8, 2, 3, 5, 7), 0) << "destroyed ids are reused";
    EXPECT_EQ(MPGrid_Get(0)->Left(), 8);
    EXPECT_EQ(MPGrid_Count(), 2);

    const std::string sizes = "mp_grid_create: the cell width, cell height and numbers of cells must be above 0";
    const std::string many = "mp_grid_create: a grid may have at most 16777216 cells";
    struct Case {
        double h, v, w, hh;
        const std::string& message;
    } const cases[] = {
        {0, 4, 16, 16, sizes},  {4, 0, 16, 16, sizes}, {4, 4, 0, 16, sizes}, {4, 4, 16, -1, sizes},
        {-4, -4, 16, 16, sizes},
        {4097, 4096, 1, 1, many},
        {65536, 65536, 1, 1, many},  // 2^32 cells: 0 in 32 bits
        {46341, 46341, 1, 1, many},  // negative in 32 bits
    };
    for (const Case& c : cases) {
        double id = 0;
        const libtest::Reported r = libtest::ReportOf([&] { id = g.Grid(0, 0, c.h, c.v, c.w, c.hh); });
        EXPECT_EQ(id, -1) << c.h << " x " << c.v;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        EXPECT_FALSE(r.fatal);
    }
    EXPECT_EQ(MPGrid_Count(), 2) << "refused grids take no slot";
    MPGrid_DeleteAll();
    EXPECT_EQ(MPGrid_Count(), 0);
}

TEST(MotionGrid, CellsAndRectangles) {
    Grids g;
    const int id = int(g.Grid(0, 0, 4, 3, 16, 16));
    Call(nullptr, "mp_grid_add_cell", {double(id), 1, 2});
    Call(nullptr, "mp_grid_add_cell", {double(id), 4, 0});   // outside: nothing
    Call(nullptr, "mp_grid_add_cell", {double(id), -1, 0});  // outside: nothing
    EXPECT_EQ(g.Cells(id), "....\n....\n.#..\n");
    EXPECT_EQ(g.Cell(id, 1, 2), -1);
    EXPECT_EQ(g.Cell(id, 0, 0), 0);
    EXPECT_EQ(g.Cell(id, 4, 0), -1) << "outside reads as forbidden";
    EXPECT_EQ(g.Cell(id, 0, -1), -1);
    EXPECT_EQ(g.Cell(7, 0, 0), -1) << "no such grid";
    Call(nullptr, "mp_grid_clear_cell", {double(id), 1, 2});
    EXPECT_EQ(g.Cell(id, 1, 2), 0);

    // Corners in either order: x 20 and 40 lie in columns 1 and 2, y 16 and 32 in rows 1 and 2.
    Call(nullptr, "mp_grid_add_rectangle", {double(id), 40, 32, 20, 16});
    EXPECT_EQ(g.Cells(id), "....\n.##.\n.##.\n");
    Call(nullptr, "mp_grid_clear_rectangle", {double(id), 47, 0, 47, 47});
    EXPECT_EQ(g.Cells(id), "....\n.#..\n.#..\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    EXPECT_EQ(g.Cells(id), "....\n....\n....\n");
    // Just left of the grid, within a cell: the division truncates toward zero.
    Call(nullptr, "mp_grid_add_rectangle", {double(id), -10, 0, -2, 0});
    EXPECT_EQ(g.Cells(id), "#...\n....\n....\n");
    // Wholly right of the grid, or far left of it: nothing.
    Call(nullptr, "mp_grid_add_rectangle", {double(id), 100, 0, 200, 40});
    Call(nullptr, "mp_grid_add_rectangle", {double(id), -100, 0, -20, 40});
    EXPECT_EQ(g.Cells(id), "#...\n....\n....\n");
    // Beyond the grid on both sides: clamped to it.
    Call(nullptr, "mp_grid_add_rectangle", {double(id), -1e9, 20, 1e9, 20});
    EXPECT_EQ(g.Cells(id), "#...\n####\n....\n");
}

// A sprite whose mask is the one pixel 8 px right of and below the instance's position.
class PointMaskSprite : public CSprite {
public:
    bool CollisionRectangle(int, const RectI&, int x, int y, float, float, float, const RectI& r) override {
        ++calls;
        return r.left <= x + 8 && x + 8 <= r.right && r.top <= y + 8 && y + 8 <= r.bottom;
    }
    int calls = 0;
};

TEST(MotionGrid, InstancesMarkTheirBoxOrTheirMask) {
    Grids g;
    const int id = int(g.Grid(0, 0, 4, 4, 10, 10));
    // Boxes of 16 x 16 at (5, 5) and (25, 25): columns and rows 0..2 and 2..4.
    CInstance* a = g.Put(0, 5, 5);
    CInstance* b = g.Put(1, 25, 25);
    Call(a, "mp_grid_add_instances", {double(id), -1, 0});
    EXPECT_EQ(g.Cells(id), "###.\n###.\n###.\n....\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    Call(a, "mp_grid_add_instances", {double(id), 1, 0});  // object 1 and its child 2
    EXPECT_EQ(g.Cells(id), "....\n....\n..##\n..##\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    Call(nullptr, "mp_grid_add_instances", {double(id), double(a->id), 0});
    EXPECT_EQ(g.Cells(id), "###.\n###.\n###.\n....\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    CallFull(a, b, "mp_grid_add_instances", {double(id), -2, 0});
    EXPECT_EQ(g.Cells(id), "....\n....\n..##\n..##\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    Call(nullptr, "mp_grid_add_instances", {double(id), -3, 0});
    EXPECT_EQ(g.Cells(id), "###.\n###.\n####\n..##\n");
    Call(nullptr, "mp_grid_clear_all", {double(id)});
    // Nothing: no such object, no self or other in the call, a destroyed instance.
    Call(nullptr, "mp_grid_add_instances", {double(id), 42, 0});
    Call(nullptr, "mp_grid_add_instances", {double(id), -1, 0});
    Call(nullptr, "mp_grid_add_instances", {double(id), -2, 0});
    b->marked = 1;
    Call(nullptr, "mp_grid_add_instances", {double(id), double(b->id), 0});
    EXPECT_EQ(g.Cells(id), "....\n....\n....\n....\n");

    // Precise: the mask is tested against each free cell of the box.
    Sprite_SetFactory([]() -> CSprite* { return new PointMaskSprite(); });
    const int masked = g.AddSprite({0, 0, 15, 15}, 0, 0, 1, true);
    Sprite_SetFactory(nullptr);
    auto* mask = static_cast<PointMaskSprite*>(Sprite_Data(masked));
    a->SetSpriteIndex(masked);
    Call(nullptr, "mp_grid_add_cell", {double(id), 0, 0});
    Call(a, "mp_grid_add_instances", {double(id), -1, 1});
    EXPECT_EQ(g.Cells(id), "#...\n.#..\n....\n....\n");
    EXPECT_EQ(mask->calls, 8) << "the forbidden cell is skipped";
}

TEST(MotionGrid, RoutesBetweenCells) {
    Grids g;
    const int id = int(g.Grid(0, 0, 5, 5, 10, 10));
    // The same cell: start to goal.
    EXPECT_EQ(g.Route(id, 1, 2, 8, 9, false), 1);
    EXPECT_EQ(g.RoutePoints(), (Points{{1, 2}, {8, 9}}));
    EXPECT_FALSE(Path_Data(g.path)->GetClosed());
    // Around an L: orthogonal steps through cell centres.
    g.Forbid(id, {
                     ".....",
                     ".#...",
                     ".###.",
                     ".....",
                     ".....",
                 });
    EXPECT_EQ(g.Route(id, 15, 35, 25, 15, false), 1);
    // Both ways round take seven steps; the walk back tries the cell to the
    // right before the one above, so the route runs round the right.
    EXPECT_EQ(g.RoutePoints(),
              (Points{{15, 35}, {25, 35}, {35, 35}, {45, 35}, {45, 25}, {45, 15}, {35, 15}, {25, 15}}));
    EXPECT_EQ(g.Route(id, 15, 35, 25, 15, true), 1) << "no diagonal shortens it: each would cut a corner";
    EXPECT_EQ(g.RoutePoints(),
              (Points{{15, 35}, {25, 35}, {35, 35}, {45, 35}, {45, 25}, {45, 15}, {35, 15}, {25, 15}}));
    // On open ground the diagonal route crosses cells corner to corner.
    const int open = int(g.Grid(0, 0, 5, 5, 10, 10));
    EXPECT_EQ(g.Route(open, 5, 5, 35, 35, true), 1);
    EXPECT_EQ(g.RoutePoints(), (Points{{5, 5}, {15, 15}, {25, 25}, {35, 35}}));

    // No route: the path stays as it was; so with a start or goal outside
    // the grid or on a forbidden cell.
    const Points before = g.RoutePoints();
    for (auto [xs, ys, xg, yg] : std::vector<std::array<double, 4>>{
             {15, 35, 15, 15},   // the goal is forbidden
             {15, 15, 5, 5},     // so is the start
             {-1, 35, 25, 15},   // the start left of the grid
             {15, 35, 50, 15},   // the goal right of it
             {15, 50, 25, 15},   // below it
         }) {
        EXPECT_EQ(g.Route(id, xs, ys, xg, yg, true), 0) << xs << "," << ys << " to " << xg << "," << yg;
        EXPECT_EQ(g.RoutePoints(), before);
    }
    g.Forbid(id, {".....", ".#...", ".###.", "#...#", "#####"});
    EXPECT_EQ(g.Route(id, 15, 35, 5, 5, true), 0) << "walled in";
    EXPECT_EQ(g.RoutePoints(), before);
    EXPECT_EQ(g.Cells(id), ".....\n.#...\n.###.\n#...#\n#####\n") << "no marks are left behind";
    EXPECT_EQ(g.Route(7, 15, 35, 5, 5, true), 0) << "no such grid";
}

// Cell (2, 2) is first reached from (3, 1), but (3, 3) holds the same mark
// and comes first in the walk back's order: across the forbidden (2, 3).
TEST(MotionGrid, TheWalkBackNeverCutsAForbiddenCorner) {
    Grids g;
    const int id = int(g.Grid(0, 0, 7, 5, 10, 10));
    g.Forbid(id, {
                     ".......",
                     ".......",
                     "....#..",
                     "..#....",
                     ".......",
                 });
    EXPECT_EQ(g.Route(id, 55, 25, 25, 25, true), 1);
    EXPECT_EQ(g.RoutePoints(), (Points{{55, 25}, {55, 15}, {45, 15}, {35, 15}, {25, 25}}));
}

// Seeded random grids: every route starts and ends at the given points,
// steps between neighbouring free cells through their centres, diagonally
// only with both cells beside the step free, and exists exactly when the
// two cells are connected; the cells are as before afterwards.
TEST(MotionGrid, RandomRoutesAgainstAChecker) {
    Grids g;
    std::mt19937 rng(48);
    int found = 0, missing = 0;
    for (int round = 0; round < 300; ++round) {
        const int H = 3 + int(rng() % 30), V = 3 + int(rng() % 30), cw = 1 + int(rng() % 12), ch = 1 + int(rng() % 12);
        const int left = int(rng() % 50) - 25, top = int(rng() % 50) - 25;
        const bool diagonal = rng() % 2;
        const int id = int(g.Grid(left, top, H, V, cw, ch));
        CGrid* grid = MPGrid_Get(id);
        std::vector<int> free(size_t(H * V), 1);
        for (int h = 0; h < H; ++h) {
            for (int v = 0; v < V; ++v) {
                if (rng() % 10 < 3) {
                    grid->AddCell(h, v);
                    free[size_t(h * V + v)] = 0;
                }
            }
        }
        auto isFree = [&](int h, int v) { return h >= 0 && h < H && v >= 0 && v < V && free[size_t(h * V + v)]; };
        const int hs = int(rng() % H), vs = int(rng() % V), hg = int(rng() % H), vg = int(rng() % V);
        grid->ClearCell(hs, vs);
        grid->ClearCell(hg, vg);
        free[size_t(hs * V + vs)] = free[size_t(hg * V + vg)] = 1;
        const int xs = left + hs * cw + int(rng() % cw), ys = top + vs * ch + int(rng() % ch);
        const int xg = left + hg * cw + int(rng() % cw), yg = top + vg * ch + int(rng() % ch);

        // Connected through free cells, four ways (a diagonal past two free cells adds nothing).
        std::vector<int> seen(free.size(), 0), stack{hs * V + vs};
        seen[size_t(hs * V + vs)] = 1;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const int h = c / V, v = c % V;
            for (auto [dh, dv] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                if (isFree(h + dh, v + dv) && !seen[size_t((h + dh) * V + v + dv)]) {
                    seen[size_t((h + dh) * V + v + dv)] = 1;
                    stack.push_back((h + dh) * V + v + dv);
                }
            }
        }
        const std::string cellsBefore = g.Cells(id);
        const double answer = g.Route(id, xs, ys, xg, yg, diagonal);
        const std::string what = "round " + std::to_string(round);
        EXPECT_EQ(g.Cells(id), cellsBefore) << what;
        EXPECT_EQ(answer, seen[size_t(hg * V + vg)] ? 1 : 0) << what;
        if (answer != 1) {
            ++missing;
            Call(nullptr, "mp_grid_destroy", {double(id)});
            continue;
        }
        ++found;
        const Points route = g.RoutePoints();
        ASSERT_GE(route.size(), 2u) << what;
        EXPECT_EQ(route.front(), std::make_pair(float(xs), float(ys))) << what;
        EXPECT_EQ(route.back(), std::make_pair(float(xg), float(yg))) << what;
        std::vector<std::pair<int, int>> cells{{hs, vs}};
        for (size_t k = 1; k + 1 < route.size(); ++k) {
            const int h = (int(route[k].first) - left) / cw, v = (int(route[k].second) - top) / ch;
            EXPECT_EQ(route[k], std::make_pair(float(left + h * cw + cw / 2), float(top + v * ch + ch / 2))) << what;
            cells.push_back({h, v});
        }
        cells.push_back({hg, vg});
        for (size_t k = 1; k < cells.size(); ++k) {
            const auto [h0, v0] = cells[k - 1];
            const auto [h1, v1] = cells[k];
            const int dh = h1 - h0, dv = v1 - v0;
            EXPECT_TRUE(isFree(h1, v1)) << what << " step " << k;
            // Only a start and goal in one cell make a step that stays put.
            EXPECT_TRUE(std::abs(dh) <= 1 && std::abs(dv) <= 1 && (dh || dv || cells.size() == 2)) << what << " step " << k;
            if (dh && dv) {
                EXPECT_TRUE(diagonal) << what << " step " << k;
                EXPECT_TRUE(isFree(h0 + dh, v0) && isFree(h0, v0 + dv)) << what << " cuts a corner at step " << k;
            }
        }
        Call(nullptr, "mp_grid_destroy", {double(id)});
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(missing, 20);
}

TEST(MotionGrid, CopyingToADataStructureGrid) {
    Grids g;
    const int id = int(g.Grid(0, 0, 10, 5, 4, 4));
    Call(nullptr, "mp_grid_add_cell", {double(id), 9, 4});
    Call(nullptr, "mp_grid_add_cell", {double(id), 3, 0});
    const int wrong = DS_Grids().Add(new CDS_Grid(5, 10));
    const int right = DS_Grids().Add(new CDS_Grid(10, 5));
    RValue seven{};
    RValue_SetReal(&seven, 7);
    DSGrid_SetCell(DS_Grids().Get(wrong), 3, 0, &seven);
    DSGrid_SetCell(DS_Grids().Get(right), 0, 0, &seven);

    const libtest::Reported mismatch = libtest::ReportOf([&] { Call(nullptr, "mp_grid_to_ds_grid", {double(id), double(wrong)}); });
    EXPECT_NE(mismatch.message.find("Error, grid sizes do not match (mp_grid_to_ds_grid) "), std::string::npos)
        << mismatch.message;
    EXPECT_FALSE(mismatch.fatal);
    EXPECT_EQ(DS_Grids().Get(wrong)->Cell(3, 0)->val, 7.0) << "nothing copied";

    for (const auto& pair : std::vector<std::pair<double, double>>{{7, double(right)}, {double(id), 99}, {double(id), -1}}) {
        const double grid = pair.first, ds = pair.second;  // clang 14 lambdas take no structured bindings
        const libtest::Reported bad = libtest::ReportOf([&] { Call(nullptr, "mp_grid_to_ds_grid", {grid, ds}); });
        EXPECT_NE(bad.message.find("Invalid source or destination grid"), std::string::npos) << grid << " " << ds;
    }

    Call(nullptr, "mp_grid_to_ds_grid", {double(id), double(right)});
    CDS_Grid* d = DS_Grids().Get(right);
    EXPECT_EQ(d->Cell(0, 0)->val, 0.0);
    EXPECT_EQ(d->Cell(9, 4)->val, -1.0);
    EXPECT_EQ(d->Cell(3, 0)->val, -1.0);
    EXPECT_EQ(d->Cell(4, 3)->val, 0.0);
    EXPECT_EQ(RValue_Kind(d->Cell(9, 4)), uint32_t(VALUE_REAL));
    DS_Grids().Destroy(wrong);
    DS_Grids().Destroy(right);
}

TEST(MotionGrid, DeadIdsAreSilent) {
    Grids g;
    const int id = int(g.Grid(0, 0, 2, 2, 8, 8));
    Call(nullptr, "mp_grid_destroy", {double(id)});
    const libtest::Reported r = libtest::ReportOf([&] {
        for (double dead : {double(id), -1.0, 5.0}) {
            Call(nullptr, "mp_grid_destroy", {dead});
            Call(nullptr, "mp_grid_clear_all", {dead});
            Call(nullptr, "mp_grid_add_cell", {dead, 0, 0});
            Call(nullptr, "mp_grid_clear_cell", {dead, 0, 0});
            Call(nullptr, "mp_grid_add_rectangle", {dead, 0, 0, 9, 9});
            Call(nullptr, "mp_grid_clear_rectangle", {dead, 0, 0, 9, 9});
            Call(nullptr, "mp_grid_add_instances", {dead, -3, 0});
            Call(nullptr, "mp_grid_draw", {dead});
            EXPECT_EQ(g.Cell(dead, 0, 0), -1);
            EXPECT_EQ(g.Route(int(dead), 1, 1, 2, 2, false), 0);
        }
    });
    EXPECT_EQ(r.message, "");
}

TEST(MotionGrid, DrawingFillsEveryCellInItsColour) {
    Grids g;
    const int id = int(g.Grid(10, 20, 2, 2, 8, 4));
    Call(nullptr, "mp_grid_add_cell", {double(id), 1, 0});
    std::vector<std::array<float, 5>> rects;
    MPGrid_Get(id)->ForEachDrawRectangle(
        [&](float x1, float y1, float x2, float y2, uint32_t c) { rects.push_back({x1, y1, x2, y2, float(c)}); });
    const std::vector<std::array<float, 5>> want = {
        {10, 20, 18, 24, 32768}, {10, 24, 18, 28, 32768}, {18, 20, 26, 24, 255}, {18, 24, 26, 28, 32768}};
    EXPECT_EQ(rects, want);
}

}  // namespace
}  // namespace gametest
