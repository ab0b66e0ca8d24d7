/*
 * Keeps a route as editable control points and, beside them, a polyline derived from those points.
 * Edits change the control points and then rebuild the polyline, either straight through the
 * points or as a smooth curve, after which running lengths, total length and travel time are
 * measured. Position queries turn a fraction of the total length into a place and a speed on that
 * polyline, and drawing samples the same query at even steps. Both arrays belong to the path and
 * grow in place; the polyline's storage is reused from one rebuild to the next.
 */
#include "runner/room/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/collision/geometry_math.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/primitives.h"

namespace {

const PathPoint kDefaultPoint{0.0f, 0.0f, 1.0f};

// The running length stays 0 until Measure fills it in.
PathComputedPoint Computed(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

PathComputedPoint Mid(const PathComputedPoint& a, const PathComputedPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

// Left squared to spare a root; Subdivide compares it with 16, which is 4 px.
float SquaredLeg(const PathComputedPoint& a, const PathComputedPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Array sizes as the memory manager takes them.
template <typename T>
void Resize(T*& array, int32_t slots) {
    array = static_cast<T*>(QB_REALLOC(array, sizeof(T) * size_t(slots)));
}

// A user primitive line strip in the draw colour: it replaces any primitive
// pending, and the store keeps its first vertices only.
void DrawLineStrip(const std::vector<PathDrawVertex>& vertices) {
    GR_Draw_PrimitiveBegin(3 /* pr_linestrip */, -1);
    for (const PathDrawVertex& v : vertices) GR_Draw_Vertex(v.x, v.y);
    GR_Draw_PrimitiveEnd();
}

}  // namespace

float Path_LegLength(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

CPath::~CPath() {
    QB_FREE(m_points);
    QB_FREE(m_computed);
}

void Path_Delete(CPath* path) {
    if (!path) return;
    path->Clear();
    delete path;
}

bool CPath::LoadFromData(const uint8_t* record) {
    // The kind is stored as it comes, and Recompute treats every value but 1 as straight.
    m_kind = DataFile_Int(record + 4);
    m_closed = DataFile_Int(record + 8) != 0 ? 1 : 0;
    // A negative precision would subdivide until every leg is 4 px long.
    m_precision = std::clamp(DataFile_Int(record + 12), 0, kPathPrecisionMax);
    const int32_t count = std::max(DataFile_Int(record + 16), 0);
    QB_FREE(m_points);
    m_points = nullptr;
    m_capacity = m_count = 0;
    if (count > 0) {
        Resize(m_points, count);
        // Points are packed as three floats of 4 bytes each, so 3 points take up bytes 20 to 55 of
        // the record.
        std::memcpy(m_points, record + 20, sizeof(PathPoint) * size_t(count));
        m_capacity = m_count = count;
    }
    Recompute();
    return true;
}

void CPath::Assign(const CPath* source) {
    // Assigning a path to itself must stop here, or its points would be freed before they were
    // copied.
    if (!source || source == this) return;
    m_kind = source->m_kind;
    m_closed = source->m_closed;
    m_precision = source->m_precision;
    QB_FREE(m_points);
    m_points = nullptr;
    m_capacity = m_count = 0;
    if (source->m_count > 0) {
        Resize(m_points, source->m_count);
        std::memcpy(m_points, source->m_points, sizeof(PathPoint) * size_t(source->m_count));
        m_capacity = m_count = source->m_count;
    }
    Recompute();
}

// Drops the points and the polyline but keeps the kind, the closed flag and the precision. The
// closing rebuild finds no points and sets length and time to 0.
void CPath::Clear() {
    QB_FREE(m_points);
    QB_FREE(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    m_capacity = m_count = 0;
    m_computedCapacity = m_computedCount = 0;
    Recompute();
}

void CPath::Append(const CPath* source) {
    if (!source || source->m_count <= 0) return;
    const int32_t added = source->m_count;  // read first: the source may be this path
    // A path appended to itself doubles: its count stays an int, and a watch's budget is asked.
    const int64_t total = int64_t{m_count} + added;
    if (total > INT32_MAX) return;
    if (total > m_capacity) {
        // Only the slots beyond the present capacity are asked for. A refusal leaves the path as
        // it was.
        if (!MemoryBudget::AllowItems(uint64_t(total - m_capacity), sizeof(PathPoint))) return;
        Resize(m_points, int32_t(total));
        m_capacity = int32_t(total);
    }
    // The source pointer is read after the resize, so a path appended to itself copies from its
    // new array and not from the old one.
    std::memmove(m_points + m_count, source->m_points, sizeof(PathPoint) * size_t(added));
    m_count = int32_t(total);
    Recompute();
}

void CPath::GrowPoints(int needed) {
    if (needed <= m_capacity) return;
    // At least five spare slots, and half again for long paths so that
    // adding point after point stays linear.
    const int32_t slots = std::max(needed + 5, m_capacity + m_capacity / 2);
    Resize(m_points, slots);
    m_capacity = slots;
}

int CPath::AddPoint(float x, float y, float speed) {
    AppendPointDeferred(x, y, speed);
    // Each call rebuilds the whole polyline, so long runs of points are cheaper through
    // AppendPointDeferred and one Recompute.
    Recompute();
    return m_count - 1;
}

void CPath::AppendPointDeferred(float x, float y, float speed) {
    GrowPoints(m_count + 1);
    m_points[m_count++] = {x, y, speed};
}

void CPath::InsertPoint(int i, float x, float y, float speed) {
    // An index equal to the count is allowed and appends.
    if (i < 0 || i > m_count) return;
    // Room comes first, since the move writes one slot past the current last point. With 4 points
    // and i = 1, points 1 to 3 move to 2 to 4.
    GrowPoints(m_count + 1);
    std::memmove(m_points + i + 1, m_points + i, sizeof(PathPoint) * size_t(m_count - i));
    m_points[i] = {x, y, speed};
    ++m_count;
    Recompute();
}

void CPath::ChangePoint(int i, float x, float y, float speed) {
    if (i < 0 || i >= m_count) return;
    m_points[i] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int i) {
    if (i < 0 || i >= m_count) return;
    // Closes the gap; for the last point nothing is moved. The capacity stays for later additions.
    std::memmove(m_points + i, m_points + i + 1, sizeof(PathPoint) * size_t(m_count - i - 1));
    --m_count;
    Recompute();
}

// The reference points into the array, so it must not be kept across a call that adds or removes
// points or clears the path.
const PathPoint& CPath::GetPoint(int i) const { return i >= 0 && i < m_count ? m_points[i] : kDefaultPoint; }

void CPath::SetKind(int kind) {
    m_kind = kind == 1 ? 1 : 0;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed ? 1 : 0;
    Recompute();
}

void CPath::SetPrecision(int precision) {
    m_precision = std::clamp(precision, 0, kPathPrecisionMax);
    Recompute();
}

void CPath::Reverse() {
    if (m_count < 2) return;
    // The first control point changes too: a closed straight path through A, B, C starts and ends
    // at C afterwards.
    std::reverse(m_points, m_points + m_count);
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (int32_t i = 0; i < m_count; ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    Recompute();
}

void CPath::GetCenter(float* cx, float* cy) const {
    if (m_count == 0) {
        *cx = *cy = 0.0f;
        return;
    }
    // The centre is the middle of the bounding box, not the average of the points: x values 0, 0
    // and 10 give 5.
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (int32_t i = 0; i < m_count; ++i) {
        minX = std::min(minX, m_points[i].x);
        maxX = std::max(maxX, m_points[i].x);
        minY = std::min(minY, m_points[i].y);
        maxY = std::max(maxY, m_points[i].y);
    }
    *cx = (minX + maxX) / 2.0f;
    *cy = (minY + maxY) / 2.0f;
}

// The shifts to the centre and back round as separate steps would; the
// rebuilds between them cannot be seen, so one rebuild closes the change.
template <typename Change>
void CPath::AboutCentre(Change change) {
    float cx, cy;
    // Taken once, before any point moves; read again inside the loop it would shift with the
    // points already changed.
    GetCenter(&cx, &cy);
    for (int32_t i = 0; i < m_count; ++i) {
        float x = m_points[i].x - cx, y = m_points[i].y - cy;
        change(x, y);
        m_points[i].x = x + cx;
        m_points[i].y = y + cy;
    }
    Recompute();
}

void CPath::Mirror() {
    // With the centre at 5, a point at x = 2 lands on 8.
    AboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Flip() {
    AboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Rotate(float angle) {
    const float a = angle * kGeometryPi / 180.0f;
    const float c = static_cast<float>(std::cos(double(a))), s = static_cast<float>(std::sin(double(a)));
    AboutCentre([c, s](float& x, float& y) {
        // Copies are needed because x is overwritten before y is worked out. As y points down, a
        // positive angle turns counterclockwise on screen: at 90 degrees the offset (10, 0)
        // becomes (0, -10), which is up.
        const float dx = x, dy = y;
        x = c * dx + s * dy;
        y = c * dy - s * dx;
    });
}

void CPath::Rescale(float sx, float sy) {
    AboutCentre([sx, sy](float& x, float& y) {
        x *= sx;
        y *= sy;
    });
}

void CPath::AppendComputed(const PathComputedPoint& p) {
    if (m_computedCount >= m_computedCapacity) {
        const int32_t slots = std::max(m_computedCount + 10, m_computedCapacity + m_computedCapacity / 2);
        Resize(m_computed, slots);
        m_computedCapacity = slots;
    }
    m_computed[m_computedCount++] = p;
}

// Rebuilds everything derived from the control points. Setting the count to 0 keeps the allocated
// slots for reuse, and measuring must come last because it walks the finished polyline.
void CPath::Recompute() {
    m_computedCount = 0;
    if (m_kind == 1) BuildSmooth();
    else BuildStraight();
    Measure();
}

void CPath::BuildStraight() {
    for (int32_t i = 0; i < m_count; ++i) AppendComputed(Computed(m_points[i]));
    // Repeating the first point creates the closing leg, so 3 points give 4 computed ones.
    if (m_closed && m_count > 0) AppendComputed(Computed(m_points[0]));
}

// Rounds each corner with a quadratic curve that runs from the middle of one leg to the middle of
// the next, pulled towards the control point between them without normally passing through it. An
// open path also keeps its exact first and last points.
void CPath::BuildSmooth() {
    const int32_t n = m_count;
    if (n == 0) return;
    if (!m_closed) AppendComputed(Computed(m_points[0]));
    // An open path has corners only at its inner points: with 4 points i runs over 1 and 2, and
    // with 2 points there is none, leaving a straight line. A closed path rounds every point, and
    // the remainders wrap: with 3 points, i = 3 uses points 2, 0 and 1.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 1; i - 1 <= last; ++i) {
        const PathComputedPoint a = Computed(m_points[(i - 1) % n]);
        const PathComputedPoint b = Computed(m_points[i % n]);
        const PathComputedPoint c = Computed(m_points[(i + 1) % n]);
        Subdivide(m_precision, Mid(a, b), b, Mid(b, c));
    }
    if (!m_closed) {
        AppendComputed(Computed(m_points[n - 1]));
    } else if (m_computedCount > 0) {
        // Precision 0 subdivides nothing: there is no first point to repeat.
        AppendComputed(m_computed[0]);
    }
}

void CPath::Subdivide(int depth, const PathComputedPoint& q1, const PathComputedPoint& q2, const PathComputedPoint& q3) {
    if (depth <= 0) return;
    // The curve's halfway point: for (0, 0), (8, 0) and (8, 8) it is (6, 2). Speed is blended in
    // the same way.
    const PathComputedPoint r{(q1.x + 2.0f * q2.x + q3.x) / 4.0f, (q1.y + 2.0f * q2.y + q3.y) / 4.0f,
                              (q1.speed + 2.0f * q2.speed + q3.speed) / 4.0f, 0.0f};
    // Left half, middle point, right half: this order puts the points out in travel order. Each
    // half stops at depth 0 or when its control leg is 4 px or shorter, so a depth of 4 gives at
    // most 15 points per corner.
    if (SquaredLeg(q2, q1) > 16.0f) Subdivide(depth - 1, q1, Mid(q1, q2), r);
    AppendComputed(r);
    if (SquaredLeg(q2, q3) > 16.0f) Subdivide(depth - 1, r, Mid(q2, q3), q3);
}

void CPath::Measure() {
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computedCount == 0) return;
    m_computed[0].l = 0.0f;
    for (int32_t i = 1; i < m_computedCount; ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        const float d = Path_LegLength(a.x, a.y, b.x, b.y);
        m_length += d;
        b.l = m_length;
        // Time is the leg's length over the mean speed of its ends, as a share of 100: 50 px
        // between speeds 100 and 50 takes 50 / 0.75, about 66.7.
        m_time += d / ((a.speed + b.speed) * 0.5f / 100.0f);
    }
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    const int32_t m = m_computedCount;
    if (m == 0) return;
    const PathComputedPoint* p = m_computed;
    const PathComputedPoint* at = nullptr;
    // Written as a negated test so that a NaN fraction also gives the start. Both ends return
    // stored points, with no rounding from interpolation.
    if (m == 1 || m_length == 0.0f || !(t > 0.0f)) at = &p[0];
    else if (t >= 1.0f) at = &p[m - 1];
    if (at) {
        *x = at->x;
        *y = at->y;
        *speed = at->speed;
        return;
    }
    // The segment is the first i in 0 .. m - 3 with D < l[i + 1], else m - 2.
    // The l values never decrease (and when they hold an infinity or NaN, so
    // does D, and no test holds), so the first such l is found by halving.
    const float d = m_length * t;
    // Here lo ends as the index of the segment's far end. With running lengths 0, 10 and 30 and t
    // = 0.5, d is 15: the test at 1 fails, lo becomes 2, and f is (15 - 10) / 20 = 0.25.
    int32_t lo = 1, hi = m - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (d < p[mid].l) hi = mid;
        else lo = mid + 1;
    }
    const PathComputedPoint& a = p[lo - 1];
    const PathComputedPoint& b = p[lo];
    // Guards the division below. Equal lengths can come up when d rounds to the full length and
    // the path ends in a leg of no length.
    if (b.l == a.l) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const float f = (d - a.l) / (b.l - a.l);
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
}

// Each of the three single-value getters runs the full search, so GetPosition is cheaper when more
// than one value is wanted.
float CPath::GetX(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return x;
}

float CPath::GetY(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float t) const {
    float x, y, s;
    GetPosition(t, &x, &y, &s);
    return s;
}

std::vector<PathDrawVertex> CPath::DrawVertices(float x, float y, bool absolute) const {
    std::vector<PathDrawVertex> out;
    float sx, sy, ss;
    GetPosition(0.0f, &sx, &sy, &ss);
    // Relative drawing moves the path so that its start lies at (x, y); absolute drawing adds x
    // and y to the path's own coordinates.
    const float ox = absolute ? x : x - sx, oy = absolute ? y : y - sy;
    // One step for about every 4 px: a length of 100 gives 25 steps and 26 vertices. A length of 2
    // or less rounds to 0 and draws nothing.
    const float n = std::nearbyint(m_length * 0.25f);  // halves to even
    if (!(n >= 1.0f)) return out;
    // The primitive keeps only its first vertices: no more are worked out.
    const int32_t count = n + 1.0f < float(kPathDrawVertexLimit) ? int32_t(n) + 1 : kPathDrawVertexLimit;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        float px, py, ps;
        // Divides by the full step count even when the vertices are cut off, so the spacing holds:
        // at length 8000 the 1001 vertices reach only halfway.
        GetPosition(float(i) / n, &px, &py, &ps);
        out.push_back({px + ox, py + oy});
    }
    return out;
}

void CPath::Draw(float x, float y, bool absolute) const {
    const std::vector<PathDrawVertex> vertices = DrawVertices(x, y, absolute);
    // Beginning a strip replaces a pending primitive, so a path too short to draw leaves that one
    // alone.
    if (!vertices.empty()) DrawLineStrip(vertices);
}
