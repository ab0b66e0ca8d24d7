// CPath: a route of control points {x, y, speed in percent} and the polyline
// computed from them, which answers positions at a fraction of its length.
//
// Invariant: after every operation that changes the points, the kind, the
// closed flag or the precision, the computed points, their running lengths l,
// the length and the time are those of the current control points (only the
// deferred appends of the planners leave that to their closing Recompute).
// Counts never exceed capacities; the arrays come from the memory manager.
// Along the computed points l never decreases while the coordinates are
// finite, which lets GetPosition find its segment by halving.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed, l;
};

struct PathDrawVertex {
    float x, y;
};

// The user primitive keeps at most this many vertices; later ones are dropped.
constexpr int kPathDrawVertexLimit = 1001;
// The smooth subdivision's depth range.
constexpr int kPathPrecisionMax = 8;

class CPath {
public:
    CPath() { Recompute(); }
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // From a PATH record whose size the loader has checked: kind, closed,
    // precision (clamped to 0..8) and the points.
    bool LoadFromData(const uint8_t* record);
    void Assign(const CPath* source);
    void Clear();
    // Appends copies of the source's points; nothing for a null or empty source.
    void Append(const CPath* source);

    int AddPoint(float x, float y, float speed);
    void InsertPoint(int i, float x, float y, float speed);
    void ChangePoint(int i, float x, float y, float speed);
    void DeletePoint(int i);
    // Point i, or the shared default point (0, 0, speed 1) for a bad index.
    const PathPoint& GetPoint(int i) const;

    int GetCount() const { return m_count; }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed != 0; }
    int GetPrecision() const { return m_precision; }
    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }

    void SetKind(int kind);
    void SetClosed(bool closed);
    void SetPrecision(int precision);

    void Reverse();
    void Shift(float dx, float dy);
    void Mirror();
    void Flip();
    void Rotate(float angle);
    void Rescale(float sx, float sy);
    void GetCenter(float* cx, float* cy) const;

    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    // Draws the polyline as a line strip in the draw colour.
    void Draw(float x, float y, bool absolute) const;
    // The vertices Draw hands the line strip (at most the primitive's limit).
    std::vector<PathDrawVertex> DrawVertices(float x, float y, bool absolute) const;

    // The planners add many points and rebuild once: AppendPointDeferred
    // leaves the polyline stale until Recompute.
    void AppendPointDeferred(float x, float y, float speed);
    void Recompute();

    int GetComputedCount() const { return m_computedCount; }
    const PathComputedPoint* GetComputed() const { return m_computed; }

private:
    void GrowPoints(int needed);
    void AppendComputed(const PathComputedPoint& p);
    void BuildStraight();
    void BuildSmooth();
    void Subdivide(int depth, const PathComputedPoint& q1, const PathComputedPoint& q2, const PathComputedPoint& q3);
    void Measure();
    // Offsets from the centre are changed by change(x, y), then moved back.
    template <typename Change>
    void AboutCentre(Change change);

    int32_t m_capacity = 0;
    PathPoint* m_points = nullptr;
    int32_t m_computedCapacity = 0;
    PathComputedPoint* m_computed = nullptr;
    int32_t m_count = 0;
    int32_t m_kind = 0;
    uint8_t m_closed = 1;
    int32_t m_precision = 4;
    int32_t m_computedCount = 0;
    float m_length = 0;
    float m_time = 0;
};

// Clears and deletes a path; null is ignored.
void Path_Delete(CPath* path);
// The length of one leg, as the polyline measures it (single precision).
float Path_LegLength(float x0, float y0, float x1, float y1);
