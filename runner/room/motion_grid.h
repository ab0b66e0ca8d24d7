// Motion-planning grids: cells laid over the room, marked free (0) or
// forbidden (-1), searched breadth first for a route between two points.
//
// Invariant: cell width, cell height and both cell counts are at least 1,
// the cell count is their product and at most kGridCellLimit, and the cell
// array holds that many values, cell (h, v) at h * vertical cells + v. Between
// searches every cell is 0 or -1; a search leaves positive marks only while
// it runs. A grid id is its index in the grid table; destroyed ids are reused.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The most cells a grid may have (a 4096 x 4096 grid): 64 MB of cells and
// at most as much again for the search queue.
constexpr int64_t kGridCellLimit = int64_t(1) << 24;

// mp_grid_draw's colours: red for forbidden cells, green for the others.
constexpr uint32_t kGridForbiddenColour = 255;
constexpr uint32_t kGridFreeColour = 32768;

class CGrid {
public:
    // The sizes must have passed MPGrid_SizeError.
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    void ClearAll();
    void ClearCell(int32_t h, int32_t v) { SetCell(h, v, 0); }
    void AddCell(int32_t h, int32_t v) { SetCell(h, v, -1); }
    int32_t GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? m_cells[Index(h, v)] : -1; }
    // Room coordinates in either order.
    void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, 0); }
    void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, -1); }
    void AddInstance(CInstance* instance, bool precise);
    // Breadth-first search from the start point's cell to the goal's; on
    // success the path runs from the start point through the centres of the
    // cells between to the goal point. The cells are as before afterwards.
    bool ComputePath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
    // Fills every cell as a rectangle of its colour.
    void Draw() const;
    // Visits the rectangles Draw fills, column by column:
    // visit(x1, y1, x2, y2, colour).
    template <typename Visit>
    void ForEachDrawRectangle(Visit visit) const {
        for (int32_t h = 0; h < m_hcells; ++h) {
            for (int32_t v = 0; v < m_vcells; ++v) {
                visit(float(CellX(h)), float(CellY(v)), float(CellX(h + 1)), float(CellY(v + 1)),
                      m_cells[Index(h, v)] < 0 ? kGridForbiddenColour : kGridFreeColour);
            }
        }
    }

    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t HorizontalCells() const { return m_hcells; }
    int32_t VerticalCells() const { return m_vcells; }
    int32_t CellWidth() const { return m_cellWidth; }
    int32_t CellHeight() const { return m_cellHeight; }

private:
    bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    int64_t Index(int32_t h, int32_t v) const { return int64_t(h) * m_vcells + v; }
    int64_t CellX(int64_t h) const { return m_left + h * m_cellWidth; }
    int64_t CellY(int64_t v) const { return m_top + v * m_cellHeight; }
    // The column or row of a room coordinate, truncated toward zero; it may lie outside the grid.
    int64_t Column(int32_t x) const { return (int64_t(x) - m_left) / m_cellWidth; }
    int64_t Row(int32_t y) const { return (int64_t(y) - m_top) / m_cellHeight; }
    bool ContainsPoint(int32_t x, int32_t y) const;
    void SetCell(int32_t h, int32_t v, int32_t value);
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Marks every cell of columns h0..h1 and rows v0..v1, clamped to the grid.
    void MarkBlock(int64_t h0, int64_t h1, int64_t v0, int64_t v1, int32_t value);
    // The search's walk back from the goal cell, adding cell centres.
    void WalkBack(CPath* path, int32_t start, int32_t goal, bool diagonal) const;

    int32_t m_left, m_top;
    int32_t m_cellWidth, m_cellHeight;
    int32_t m_hcells, m_vcells;
    int32_t* m_cells = nullptr;
    int32_t m_cellCount;
};

// The grid table.
// Null unless the id names a live grid.
CGrid* MPGrid_Get(int id);
// A new grid's id (the first empty slot, else a new one), or -1 with a
// non-fatal report when the sizes are not allowed.
int MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
// Why a grid of these sizes cannot be made, or null when it can.
const char* MPGrid_SizeError(int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int id);
// Copies the cells into the data-structure grid of that index.
void MPGrid_ToDsGrid(int id, int dsGrid);
// MPGrid_DeleteAll (room_services.h) ends the run's grids and frees the search queue.
int MPGrid_Count();
