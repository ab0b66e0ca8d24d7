// Points and rectangles against rectangles, triangles and circles.
#include <gtest/gtest.h>

#include "room/game_builtin_call.h"

namespace gametest {
namespace {

TEST(GeometryBuiltins, Table) {
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        double want;
    } const cases[] = {
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},  // x1 > x2 is never normalised
        {"point_in_rectangle", {11, 5, 0, 0, 10, 10}, 0},
        {"point_in_triangle", {0.5, 0.5, 0, 0, 1, 0, 0, 1}, 0},  // on the second-to-third edge
        {"point_in_triangle", {0.25, 0.25, 0, 0, 1, 0, 0, 1}, 1},
        {"point_in_triangle", {0.5, 0, 0, 0, 1, 0, 0, 1}, 1},  // on the first-to-second edge
        {"point_in_triangle", {2, 2, 0, 0, 1, 0, 0, 1}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 1, 1, 2, 2}, 0},  // degenerate
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},  // on the circle
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 10, 20, 20}, 2},  // corners touch
        {"rectangle_in_rectangle", {2, 2, 8, 8, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {8, 8, 2, 2, 10, 10, 0, 0}, 1},  // both normalised
        {"rectangle_in_rectangle", {0, 4, 10, 6, 4, 0, 6, 10}, 2},  // a cross
        {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 8, 8}, 2},  // the second inside the first
        {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
        {"rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 20, 0, 0, 20}, 1},
        {"rectangle_in_triangle", {8, 8, 12, 12, 0, 0, 20, 0, 0, 20}, 2},
        {"rectangle_in_triangle", {0, 0, 100, 100, 40, 40, 50, 40, 40, 50}, 0},  // a small triangle inside
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {-100, -100, 100, 100, 0, 0, 5}, 2},  // holds the whole circle
        {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        const Result r = CallFull(nullptr, nullptr, c.name, c.args);
        EXPECT_EQ(r.kind, uint32_t(VALUE_REAL)) << c.name;
        EXPECT_EQ(r.value, c.want) << c.name << " case " << (&c - cases);
    }
}

}  // namespace
}  // namespace gametest
