// Paths are being rebuilt as records of their own; until they land, CPath
// only stands in for them here: Draw says that it is not built yet and
// yields no points, so draw_path draws nothing for a path that exists.
#pragma once

#include <vector>

struct CPathPoint {
    float x, y;
};

class CPath {
public:
    explicit CPath(int index) : m_index(index) {}
    // The polyline draw_path draws: moved so that it starts at (x, y) unless
    // absolute; empty when the path is too short to have a segment.
    std::vector<CPathPoint> Draw(float x, float y, bool absolute) const;

private:
    int m_index;
};
