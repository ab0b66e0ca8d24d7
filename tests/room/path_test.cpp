// CPath: the straight and smooth polylines, length and time, positions
// along the path, the setting clamps, point edits, transforms and the
// vertices drawing hands the line strip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runner/room/path.h"

namespace {

// The same three floats serve as control points, computed points and expected values, so one
// comparison helper covers what was put in as well as what the path built.
struct P {
    float x, y, speed;
};

// The caller owns the returned path and wraps it in a unique_ptr. It is open by default, unlike a
// freshly constructed CPath, which is closed. The closed flag and kind are set before any point
// goes in, so a test that changes another setting, such as the precision, does so on a finished
// path and relies on the setter to rebuild.
CPath* Make(std::initializer_list<P> points, bool closed = false, int kind = 0) {
    CPath* p = new CPath();
    p->SetClosed(closed);
    p->SetKind(kind);
    for (const P& q : points) p->AddPoint(q.x, q.y, q.speed);
    return p;
}

// Copies the computed points out, leaving their running length l aside, so the result stays valid
// when a later edit rebuilds the path's own array.
std::vector<P> Polyline(const CPath& p) {
    std::vector<P> out;
    for (int i = 0; i < p.GetComputedCount(); ++i) {
        const PathComputedPoint& c = p.GetComputed()[i];
        out.push_back({c.x, c.y, c.speed});
    }
    return out;
}

// Reads the control points as stored. For a smooth path these differ from Polyline, since the
// curve only passes near its inner control points.
std::vector<P> Points(const CPath& p) {
    std::vector<P> out;
    for (int i = 0; i < p.GetCount(); ++i) out.push_back({p.GetPoint(i).x, p.GetPoint(i).y, p.GetPoint(i).speed});
    return out;
}

// Used in failure messages only. std::to_string prints six decimals, so two values a few units in
// the last place apart can look equal in the message.
std::string Text(const std::vector<P>& points) {
    std::string s;
    for (const P& p : points) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.speed) + ")";
    return s;
}

// Positions within a few units in the last place, or within near when given
// (a turn leaves the residue of the single-precision sine and cosine).
void ExpectPoints(const std::vector<P>& got, const std::vector<P>& want, const std::string& what, float near = 0) {
    // The size check comes first because the loop indexes want by got's size. A fatal failure
    // leaves only this helper; the calling test goes on with its next statement.
    ASSERT_EQ(got.size(), want.size()) << what << ": " << Text(got);
    for (size_t i = 0; i < got.size(); ++i) {
        // A unit-in-the-last-place comparison is useless around an expected 0, where a turn may
        // leave something like 1e-6, so such cases pass an absolute tolerance instead.
        if (near > 0) {
            EXPECT_NEAR(got[i].x, want[i].x, near) << what << " point " << i << ": " << Text(got);
            EXPECT_NEAR(got[i].y, want[i].y, near) << what << " point " << i << ": " << Text(got);
        } else {
            EXPECT_FLOAT_EQ(got[i].x, want[i].x) << what << " point " << i << ": " << Text(got);
            EXPECT_FLOAT_EQ(got[i].y, want[i].y) << what << " point " << i << ": " << Text(got);
        }
        // Speed is held to the strict comparison even when near is given: the transforms move or
        // reorder points but do no arithmetic on their speeds.
        EXPECT_FLOAT_EQ(got[i].speed, want[i].speed) << what << " point " << i << ": " << Text(got);
    }
}

TEST(Path, ANewPathIsStraightAndClosedSoTwoPointsGoThereAndBack) {
    CPath p;
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    EXPECT_EQ(p.GetLength(), 0.0f);
    // AddPoint returns the index of the new point, here 0 and then 1, and the polyline is current
    // right after it without a call to Recompute.
    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p.AddPoint(30, 40, 100), 1);
    // The closing leg is a real leg back to the first point. Each of the two legs is sqrt(30 * 30
    // + 40 * 40) = 50 long, which gives the length of 100, and l at the second point is the 50
    // covered so far.
    ExpectPoints(Polyline(p), {{0, 0, 100}, {30, 40, 100}, {0, 0, 100}}, "A, B, A");
    EXPECT_FLOAT_EQ(p.GetLength(), 100.0f);
    EXPECT_FLOAT_EQ(p.GetTime(), 100.0f) << "full speed: time equals length";
    EXPECT_FLOAT_EQ(p.GetComputed()[1].l, 50.0f);
}

TEST(Path, TimeDividesEachLegByItsMeanSpeed) {
    // Speeds are percentages, averaged over the two ends of a leg: (100 + 50) / 2 = 75, (50 + 0) /
    // 2 = 25 and (0 + 0) / 2 = 0.
    std::unique_ptr<CPath> p(Make({{0, 0, 100}, {100, 0, 50}, {100, 30, 0}, {100, 60, 0}}));
    // 100 / 0.75 + 30 / 0.25 + 30 / 0 (two speeds of 0: infinite).
    EXPECT_FLOAT_EQ(p->GetLength(), 160.0f);
    EXPECT_TRUE(std::isinf(p->GetTime()));
    // Dropping the last point removes the leg with no speed, so the time becomes finite again:
    // 133.33 + 120 = 253.33. This also shows that time is recomputed from scratch and not adjusted
    // from the old infinite sum.
    p->DeletePoint(3);
    EXPECT_FLOAT_EQ(p->GetTime(), 100.0f / 0.75f + 120.0f);
}

TEST(Path, PositionsAlongThePath) {
    std::unique_ptr<CPath> two(Make({{0, 0, 100}, {100, 0, 50}}));
    std::unique_ptr<CPath> legs(Make({{0, 0, 100}, {10, 0, 100}, {10, 0, 80}, {20, 0, 60}}));  // a leg of length 0
    std::unique_ptr<CPath> empty(new CPath());
    std::unique_ptr<CPath> one(Make({{7, 8, 30}}));
    std::unique_ptr<CPath> still(Make({{5, 5, 40}, {5, 5, 90}}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The paths stay owned by the unique_ptrs above; the table only borrows them. Position and
    // speed are both interpolated within a leg: at t = 0.25 of a length of 100, x is 25 and the
    // speed is 100 - 0.25 * 50 = 87.5. Values of t below 0, above 1 or NaN give an end of the
    // path.
    struct Case {
        const CPath* path;
        float t;
        P want;
    } const cases[] = {
        {two.get(), 0.5f, {50, 0, 75}},   {two.get(), 2.0f, {100, 0, 50}}, {two.get(), 1.0f, {100, 0, 50}},
        {two.get(), 0.0f, {0, 0, 100}},   {two.get(), -1.0f, {0, 0, 100}}, {two.get(), nan, {0, 0, 100}},
        {two.get(), 0.25f, {25, 0, 87.5f}},
        {empty.get(), 0.5f, {0, 0, 100}},  // no points: the start values
        {one.get(), 0.5f, {7, 8, 30}},     // one point
        {still.get(), 0.5f, {5, 5, 40}},   // length 0: the first point
        // l = 0, 10, 10, 20: D = 10 falls past the zero leg onto the last one.
        {legs.get(), 0.25f, {5, 0, 100}},  {legs.get(), 0.5f, {10, 0, 80}}, {legs.get(), 0.75f, {15, 0, 70}},
    };
    for (const Case& c : cases) {
        // The outputs start at -1, a value no case expects, so an early return that leaves them
        // unwritten fails the comparison.
        float x = -1, y = -1, s = -1;
        c.path->GetPosition(c.t, &x, &y, &s);
        const std::string what = "case " + std::to_string(&c - cases);
        EXPECT_FLOAT_EQ(x, c.want.x) << what;
        EXPECT_FLOAT_EQ(y, c.want.y) << what;
        EXPECT_FLOAT_EQ(s, c.want.speed) << what;
        // The single-value getters have to agree with GetPosition in every case, the empty path
        // and NaN included.
        EXPECT_FLOAT_EQ(c.path->GetX(c.t), c.want.x) << what;
        EXPECT_FLOAT_EQ(c.path->GetY(c.t), c.want.y) << what;
        EXPECT_FLOAT_EQ(c.path->GetSpeed(c.t), c.want.speed) << what;
    }
}

TEST(Path, PositionsOnALongPathMatchTheLegTheyLieOn) {
    // 1000 legs of growing length: the leg of D is where l first exceeds it.
    CPath p;
    // Closing the path would add a leg back to x = 0 and double the length, so that x would no
    // longer equal the distance travelled.
    p.SetClosed(false);
    float x = 0;
    for (int i = 0; i <= 1000; ++i) {
        // The deferred append leaves the polyline alone, which avoids a rebuild for each of the
        // 1001 points. Length and positions mean nothing until Recompute runs after the loop.
        p.AppendPointDeferred(x, 0, 100);
        // Leg lengths cycle through 1 to 7. All sums are whole numbers far below 2^24, so every x
        // is exact in a float and the lookup is the only source of error.
        x += float(i % 7 + 1);
    }
    p.Recompute();
    for (int i = 1; i < 1000; ++i) {
        const float t = float(i) / 1000.0f;
        const float d = p.GetLength() * t;
        float px, py, ps;
        p.GetPosition(t, &px, &py, &ps);
        EXPECT_NEAR(px, d, d * 1e-6f) << t;  // every x equals its l on a straight line
    }
}

// An inner corner is drawn as a curve between the midpoints of its two sides, with the corner as
// control point. Its middle is (M + 2 * P1 + M') / 4, for y (32 + 128 + 32) / 4 = 48. The left
// half has the controls (32, 32), (48, 48), (64, 48), whose middle is (48, 44). Speed is halved
// the same way.
TEST(Path, SmoothPolylines) {
    struct Case {
        bool closed;
        int precision;
        std::vector<P> want;
    } const cases[] = {
        // M(P0, P1) = (32, 32, 75), M(P1, P2) = (96, 32, 75), the middle (64, 48, 62.5).
        {false, 0, {{0, 0, 100}, {128, 0, 100}}},
        {false, 1, {{0, 0, 100}, {64, 48, 62.5f}, {128, 0, 100}}},
        {false, 2, {{0, 0, 100}, {48, 44, 65.625f}, {64, 48, 62.5f}, {80, 44, 65.625f}, {128, 0, 100}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPath> p(Make({{0, 0, 100}, {64, 64, 50}, {128, 0, 100}}, c.closed, 1));
        // The path was built at the default precision of 4, so the expected points appear only if
        // the setter rebuilds the polyline.
        p->SetPrecision(c.precision);
        ExpectPoints(Polyline(*p), c.want, "precision " + std::to_string(c.precision));
    }
    std::unique_ptr<CPath> four(Make({{0, 0, 100}, {64, 64, 50}, {128, 0, 100}}, false, 1));
    // Full subdivision to depth n gives 2^n - 1 inner points, 15 for the default precision of 4,
    // plus the two ends. Index 8 is therefore the middle of the curve.
    EXPECT_EQ(four->GetComputedCount(), 2 + 15) << "legs of 45 px halve four times, never to 4 px";
    EXPECT_FLOAT_EQ(four->GetComputed()[8].x, 64.0f);
    EXPECT_FLOAT_EQ(four->GetComputed()[8].y, 48.0f);

    // Legs of 4 px or less stop the subdivision early.
    std::unique_ptr<CPath> small(Make({{0, 0, 100}, {4, 4, 100}, {8, 0, 100}}, false, 1));
    // Precision 8 would allow 255 inner points, but the control legs here, from (2, 2) to (4, 4),
    // are about 2.8 long, so only the middle is added between the two ends.
    small->SetPrecision(8);
    EXPECT_EQ(small->GetComputedCount(), 3);

    ExpectPoints(Polyline(*std::unique_ptr<CPath>(Make({{3, 4, 100}}, false, 1))), {{3, 4, 100}, {3, 4, 100}}, "one open point");
    ExpectPoints(Polyline(*std::unique_ptr<CPath>(Make({{0, 0, 100}, {10, 0, 50}}, false, 1))),
                 {{0, 0, 100}, {10, 0, 50}}, "two open points: the straight segment");
}

TEST(Path, ClosedSmoothPathsJoinUpAndPrecisionZeroBuildsNothing) {
    std::unique_ptr<CPath> p(Make({{0, 0, 100}, {64, 0, 100}, {64, 64, 100}}, true, 1));
    // The first corner handled is the second point, (64, 0): its curve runs from (32, 0) to (64,
    // 32) and has its middle at ((32 + 128 + 64) / 4, 32 / 4) = (56, 8). The corner at (0, 0)
    // comes last.
    p->SetPrecision(1);
    // One point per corner, at the middle of its curve, then the first again.
    ExpectPoints(Polyline(*p), {{56, 8, 100}, {56, 48, 100}, {16, 8, 100}, {56, 8, 100}}, "closed");
    // With no subdivision there is no first point to repeat.
    p->SetPrecision(0);
    EXPECT_EQ(p->GetComputedCount(), 0);
    EXPECT_EQ(p->GetLength(), 0.0f);
    float x, y, s;
    // The path still has three control points, yet with an empty polyline the position falls back
    // to the start values, as for a path with no points.
    p->GetPosition(0.5f, &x, &y, &s);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(s, 100.0f);
}

TEST(Path, SettingsClamp) {
    CPath p;
    struct Case {
        int set, want;
    };
    // Precision is clamped to the nearer end of 0 to 8, while an unknown kind below becomes 0, not
    // the nearest valid kind: 2 gives 0, not 1.
    for (const Case c : {Case{12, 8}, Case{-3, 0}, Case{8, 8}, Case{0, 0}, Case{5, 5}}) {
        p.SetPrecision(c.set);
        EXPECT_EQ(p.GetPrecision(), c.want) << c.set;
    }
    for (const Case c : {Case{2, 0}, Case{-1, 0}, Case{1, 1}, Case{0, 0}}) {
        p.SetKind(c.set);
        EXPECT_EQ(p.GetKind(), c.want) << c.set;
    }
}

TEST(Path, PointEditsAndTheDefaultPoint) {
    std::unique_ptr<CPath> p(Make({{1, 1, 100}, {2, 2, 100}}));
    // An insert index may run from 0 to the count itself, where it appends; changes and deletes
    // need an existing point. The indices are judged against the count at that moment: 3 is the
    // end here but out of range once a point has been deleted.
    p->InsertPoint(0, 0, 0, 10);
    p->InsertPoint(3, 3, 3, 30);   // at the end
    p->InsertPoint(5, 9, 9, 90);   // beyond: nothing
    p->InsertPoint(-1, 9, 9, 90);  // nothing
    p->ChangePoint(1, 5, 6, 70);
    p->ChangePoint(4, 9, 9, 90);  // nothing
    ExpectPoints(Points(*p), {{0, 0, 10}, {5, 6, 70}, {2, 2, 100}, {3, 3, 30}}, "inserted and changed");
    p->DeletePoint(1);
    p->DeletePoint(3);  // nothing
    ExpectPoints(Points(*p), {{0, 0, 10}, {2, 2, 100}, {3, 3, 30}}, "deleted");
    ExpectPoints(Polyline(*p), {{0, 0, 10}, {2, 2, 100}, {3, 3, 30}}, "rebuilt after every edit");
    // A bad index gives a reference to a default point with speed 1, not the speed of 100 that
    // GetPosition reports for an empty path.
    for (int bad : {-1, 3, 1000}) {
        const PathPoint& d = p->GetPoint(bad);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(d.speed, 1.0f) << bad;
    }
    // Clear has to reset the polyline, length and time along with the points; otherwise drawing
    // and positions would go on using the old shape.
    p->Clear();
    EXPECT_EQ(p->GetCount(), 0);
    EXPECT_EQ(p->GetComputedCount(), 0);
    EXPECT_EQ(p->GetLength(), 0.0f);
    EXPECT_EQ(p->GetTime(), 0.0f);
}

TEST(Path, AssignCopiesAndAppendAddsCopies) {
    std::unique_ptr<CPath> a(Make({{0, 0, 100}, {10, 0, 100}}, false, 1));
    a->SetPrecision(2);
    CPath b;
    b.Assign(a.get());
    EXPECT_EQ(b.GetKind(), 1);
    EXPECT_FALSE(b.GetClosed());
    EXPECT_EQ(b.GetPrecision(), 2);
    // Changing the source after the copy exposes shared point storage: b would then show (5, 5, 5)
    // as its first point.
    a->ChangePoint(0, 5, 5, 5);
    ExpectPoints(Points(b), {{0, 0, 100}, {10, 0, 100}}, "the copy keeps its own points");

    b.Append(a.get());
    ExpectPoints(Points(b), {{0, 0, 100}, {10, 0, 100}, {5, 5, 5}, {10, 0, 100}}, "appended");
    // Here source and destination are the same array, which grows during the append. The count has
    // to be fixed beforehand or the loop would chase its own end. Point 6 is the copy of point 2.
    b.Append(&b);
    EXPECT_EQ(b.GetCount(), 8) << "a path appended to itself doubles";
    EXPECT_EQ(b.GetPoint(6).x, 5.0f);
    CPath none;
    b.Append(&none);
    b.Append(nullptr);
    EXPECT_EQ(b.GetCount(), 8);
}

TEST(Path, TransformsAboutTheCentre) {
    // The points span x 10..30 and y 0..20: the centre is (20, 10).
    struct Case {
        const char* name;
        void (*change)(CPath&);
        std::vector<P> want;
    } const cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{30, 0, 100}, {10, 20, 50}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{10, 20, 100}, {30, 0, 50}}},
        // A positive angle turns anticlockwise on the screen (y down).
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{10, 20, 100}, {30, 0, 50}}},
        {"rotate 180", [](CPath& p) { p.Rotate(180); }, {{30, 20, 100}, {10, 0, 50}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{0, 5, 100}, {40, 15, 50}}},
        {"shift", [](CPath& p) { p.Shift(5, -5); }, {{15, -5, 100}, {35, 15, 50}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{30, 20, 50}, {10, 0, 100}}},
    };
    // Each transform gets a fresh path. Mirror gives x = 40 - x, so 10 becomes 30; rescale gives
    // 20 + 2 * (10 - 20) = 0 for x and 10 + 0.5 * (0 - 10) = 5 for y.
    for (const Case& c : cases) {
        std::unique_ptr<CPath> p(Make({{10, 0, 100}, {30, 20, 50}}));
        c.change(*p);
        ExpectPoints(Points(*p), c.want, c.name, 1e-5f);
        EXPECT_NEAR(p->GetComputed()[0].x, c.want[0].x, 1e-5f) << c.name << ": rebuilt";
    }
    float cx = -1, cy = -1;
    CPath().GetCenter(&cx, &cy);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
    // Coordinates beyond the starting bounds of 1e8 keep those bounds.
    std::unique_ptr<CPath> far(Make({{2e8f, 2e8f, 100}}));
    // The minimum stays at its start of 1e8 because 2e8 is not below it, while the maximum moves
    // to 2e8; their mean is 1.5e8.
    far->GetCenter(&cx, &cy);
    EXPECT_FLOAT_EQ(cx, 1.5e8f);
}

TEST(Path, DrawingStepsEveryFourPixels) {
    struct Case {
        float length;
        size_t vertices;
        float lastX;
    } const cases[] = {
        {2, 0, 0},  // 0.5 rounds to 0: nothing
        {1, 0, 0},
        {10, 3, 20},  // 2.5 rounds to 2 (halves to even): t = 0, 0.5, 1
        {14, 5, 24},  // 3.5 rounds to 4
        {8000, size_t(kPathDrawVertexLimit), 4010},  // 2000 steps: the primitive keeps its first 1001, up to t = 0.5
    };
    // A length of n steps gives n + 1 vertices spread evenly over t, except that 0 steps give
    // none. For 8000 the vertex at index 1000 of 2000 steps lies at t = 0.5, hence 10 + 4000 =
    // 4010.
    for (const Case& c : cases) {
        std::unique_ptr<CPath> p(Make({{10, 10, 100}, {10 + c.length, 10, 100}}));
        const std::vector<PathDrawVertex> v = p->DrawVertices(0, 0, true);
        ASSERT_EQ(v.size(), c.vertices) << c.length;
        // front and back are undefined on an empty vector, and the two shortest paths produce one.
        if (v.empty()) continue;
        EXPECT_FLOAT_EQ(v.front().x, 10.0f);
        EXPECT_FLOAT_EQ(v.back().x, c.lastX) << c.length;
        EXPECT_FLOAT_EQ(v.back().y, 10.0f);
    }
    std::unique_ptr<CPath> p(Make({{10, 10, 100}, {20, 10, 100}}));
    // Without the absolute flag the path's own start is subtracted first: the end at 20 becomes 20
    // - 10 + 100 = 110.
    const std::vector<PathDrawVertex> moved = p->DrawVertices(100, 50, false);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_FLOAT_EQ(moved[0].x, 100.0f) << "not absolute: the path starts at (x, y)";
    EXPECT_FLOAT_EQ(moved[1].x, 105.0f);
    EXPECT_FLOAT_EQ(moved[2].x, 110.0f);
    EXPECT_FLOAT_EQ(moved[2].y, 50.0f);
    const std::vector<PathDrawVertex> placed = p->DrawVertices(3, 4, true);
    EXPECT_FLOAT_EQ(placed[0].x, 13.0f) << "absolute: the offset is added as it is";
    EXPECT_FLOAT_EQ(placed[0].y, 14.0f);
}

}  // namespace
