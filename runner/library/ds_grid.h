// CDS_Grid: the two-dimensional array of values behind the ds_grid builtins.
//
// Invariant: width >= 0 and height >= 0; cells holds width * height values
// (null when either is 0), cell (x, y) at y * width + x; every cell owns the
// value it holds. Every operation reads and writes only cells inside the grid.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

#include "runner/library/ds_value.h"

enum : int32_t { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

class CDS_Grid {
public:
    // Sizes must be valid (see DS_GridSizeValid).
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[static_cast<int64_t>(y) * m_width + x]; }

    void SetSize(int32_t width, int32_t height);
    // The old cells go with `released`.
    void SetSize(int32_t width, int32_t height, DS_Releases& released);
    void Free() { SetSize(0, 0); }
    void Resize(int32_t width, int32_t height);
    void Copy(const CDS_Grid* source);
    void SetAll(const RValue* value);
    // Out of bounds: the console line naming gridIndex, nothing changes.
    void CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
    void GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                      int32_t ypos);

    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskSum(RValue* result, double xm, double ym, double r);
    void GetDiskMean(RValue* result, double xm, double ym, double r);
    void GetDiskMax(RValue* result, double xm, double ym, double r);
    void GetDiskMin(RValue* result, double xm, double ym, double r);

    // which: 0 exists (1 or 0), 1 the x, 2 the y of the first match (or -1).
    void ValueFind(RValue* result, int32_t which, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ValueDiskFind(RValue* result, int32_t which, double xm, double ym, double r, const RValue* value);

    // A negative column or one at or beyond the width does nothing.
    void Sort(int32_t column, int32_t direction);
    void Shuffle();
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back, false (and the content unchanged) for a text that is not whole.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Whether a grid of that size can exist (both sizes >= 0, cells countable).
bool DS_GridSizeValid(int32_t width, int32_t height);
void DSGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue* value);
void DSGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);
// The checks flag: mixed-kind warnings of the minimum and maximum depend on it.
void DSGrid_SetChecks(bool checks);
bool DSGrid_Checks();
