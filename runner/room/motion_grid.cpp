/*
 * Plans routes by flooding outward from the start cell with rising step numbers, then walking
 * those numbers back down from the goal. The step numbers are written into the grid's own cells
 * and wiped before the search returns, so the cells double as map and scratch space. All grids
 * share one queue, so only one search can run at a time. Scripts reach grids by id through a slot
 * table, and deleting all grids also frees the queue, which the next search allocates again.
 */
#include "runner/room/motion_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/graphics/primitives.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_table.h"
#include "runner/object/instance.h"
#include "runner/room/path.h"
#include "runner/room/room_services.h"
#include "runner/vm/work_poll.h"

namespace {

// The table deletes the grids it still holds when the program ends.
struct GridSlots : std::vector<CGrid*> {
    // Destroyed grids leave null slots, and deleting null does nothing, so the slots need no test.
    ~GridSlots() {
        for (CGrid* grid : *this) delete grid;
    }
};

GridSlots g_grids;

// The ring of cell indices every search shares. Its capacity is a power of
// two (4096 at the first push), doubled before a push would fill it, so the
// indices wrap with a mask; head == tail means empty.
struct SearchQueue {
    int32_t* items = nullptr;
    // The next cell to read is at head and the next free slot is at tail.
    uint32_t capacity = 0, head = 0, tail = 0;

    void Clear() { head = tail = 0; }
    bool Empty() const { return head == tail; }
    // One slot always stays unused, since a completely full ring would have head == tail and look
    // empty. At capacity 4096 with head 0 and tail 4095, the ring holds 4095 cells and the next
    // push grows it first.
    void Push(int32_t cell) {
        if (capacity == 0) {
            capacity = 4096;
            items = static_cast<int32_t*>(QB_ALLOC(sizeof(int32_t) * capacity, false));
        } else if (((tail + 1) & (capacity - 1)) == head) {
            Grow();
        }
        items[tail] = cell;
        tail = (tail + 1) & (capacity - 1);
    }
    // Does not test for an empty ring, so the caller must check Empty first.
    int32_t Pop() {
        const int32_t cell = items[head];
        head = (head + 1) & (capacity - 1);
        return cell;
    }
    // Unrolls the ring so the oldest cell lands at index 0, since the old wrap point means nothing
    // under the larger mask. The unsigned subtraction also works once tail has wrapped: with
    // capacity 4096, head 10 and tail 9, the count is 4095.
    void Grow() {
        const uint32_t count = (tail - head) & (capacity - 1);
        int32_t* bigger = static_cast<int32_t*>(QB_ALLOC(sizeof(int32_t) * capacity * 2, false));
        for (uint32_t k = 0; k < count; ++k) bigger[k] = items[(head + k) & (capacity - 1)];
        QB_FREE(items);
        items = bigger;
        capacity *= 2;
        head = 0;
        tail = count;
    }
    void Free() {
        QB_FREE(items);
        items = nullptr;
        // A capacity of 0 makes the next Push allocate a new ring.
        capacity = head = tail = 0;
    }
    ~SearchQueue() { QB_FREE(items); }
};

SearchQueue g_queue;

}  // namespace

// The product of the cell counts fits 32 bits because the sizes were checked against the cell
// limit beforehand.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cellCount(hcells * vcells) {
    m_cells = static_cast<int32_t*>(QB_ALLOC(sizeof(int32_t) * size_t(m_cellCount), false));
    ClearAll();
}

CGrid::~CGrid() { QB_FREE(m_cells); }

void CGrid::ClearAll() { std::memset(m_cells, 0, sizeof(int32_t) * size_t(m_cellCount)); }

// Cells outside the grid are ignored without a report.
void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
    if (Inside(h, v)) m_cells[Index(h, v)] = value;
}

// A block that misses the grid clamps to an empty range: columns 12 to 15 of a grid 10 wide become
// 12 to 9, and the loop does not run.
void CGrid::MarkBlock(int64_t h0, int64_t h1, int64_t v0, int64_t v1, int32_t value) {
    h0 = std::max<int64_t>(h0, 0);
    h1 = std::min<int64_t>(h1, m_hcells - 1);
    v0 = std::max<int64_t>(v0, 0);
    v1 = std::min<int64_t>(v1, m_vcells - 1);
    for (int64_t h = h0; h <= h1; ++h) {
        for (int64_t v = v0; v <= v1; ++v) m_cells[h * m_vcells + v] = value;
    }
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    MarkBlock(Column(std::min(x1, x2)), Column(std::max(x1, x2)), Row(std::min(y1, y2)), Row(std::max(y1, y2)), value);
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
    if (!instance) return;
    // The box is brought up to date first, because it decides which cells are looked at in both
    // modes.
    if (instance->bboxDirty) instance->Compute_BoundingBox(true);
    const int64_t h0 = Column(instance->bbox_left), h1 = Column(instance->bbox_right);
    const int64_t v0 = Row(instance->bbox_top), v1 = Row(instance->bbox_bottom);
    if (!precise) {
        MarkBlock(h0, h1, v0, v1, -1);
        return;
    }
    for (int64_t h = std::max<int64_t>(h0, 0); h <= std::min<int64_t>(h1, m_hcells - 1); ++h) {
        for (int64_t v = std::max<int64_t>(v0, 0); v <= std::min<int64_t>(v1, m_vcells - 1); ++v) {
            int32_t& cell = m_cells[h * m_vcells + v];
            // A forbidden cell stays forbidden whatever the test says, so the collision check is
            // skipped.
            if (cell < 0) continue;
            const int64_t x1 = CellX(h), y1 = CellY(v);
            // The far edges are inclusive, hence the - 1: a cell 32 wide at x 64 is tested from 64
            // to 95 and does not touch its neighbour's first column.
            if (instance->Collision_Rectangle(float(x1), float(y1), float(x1 + m_cellWidth - 1),
                                              float(y1 + m_cellHeight - 1), true)) {
                cell = -1;
            }
        }
    }
}

// The right and bottom edges are outside: with left 0 and 10 columns of 32, x 319 is in and 320 is
// not. The 64-bit sums keep a far edge from overflowing.
bool CGrid::ContainsPoint(int32_t x, int32_t y) const {
    return m_left <= x && int64_t(x) < CellX(m_hcells) && m_top <= y && int64_t(y) < CellY(m_vcells);
}

// Every failure, whether a point outside, a forbidden end cell, no route or a passed deadline,
// returns false and leaves the path as it was.
bool CGrid::ComputePath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
    if (!path) return false;
    // A search that stops at its goal leaves cells in the shared queue, and they would be indices
    // into another grid's array.
    g_queue.Clear();
    // This must come before Column and Row, which truncate toward zero: with left 100 and cells 32
    // wide, x 80 would give column 0 though it lies outside.
    if (!ContainsPoint(xs, ys)) return false;
    const int32_t start = int32_t(Index(int32_t(Column(xs)), int32_t(Row(ys))));
    if (m_cells[start] < 0) return false;
    if (!ContainsPoint(xg, yg)) return false;
    const int32_t goal = int32_t(Index(int32_t(Column(xg)), int32_t(Row(yg))));
    if (m_cells[goal] < 0) return false;

    const int32_t V = m_vcells;
    int32_t* cells = m_cells;
    // Marks start at 1 because 0 means free and unvisited.
    cells[start] = 1;
    g_queue.Push(start);
    bool found = false;
    // A watch's search stops at its deadline: no path, and the marks go as after any search.
    VM_WorkPoll poll;
    while (!g_queue.Empty() && !poll.Stop()) {
        const int32_t c = g_queue.Pop();
        if (c == goal) {
            found = true;
            break;
        }
        // Undoes Index. With 5 rows, cell 7 is column 1, row 2, and its left-down neighbour is 7 -
        // 5 + 1 = 3, which is column 0, row 3.
        const int32_t h = c / V, v = c % V;
        const int32_t m = cells[c] + 1;
        // Every neighbour's availability (inside, free and unmarked) is
        // decided before any of them is marked.
        const bool left = h > 0 && cells[c - V] == 0;
        const bool right = h < m_hcells - 1 && cells[c + V] == 0;
        const bool up = v > 0 && cells[c - 1] == 0;
        const bool down = v < V - 1 && cells[c + 1] == 0;
        // A diagonal needs both cells beside it available too, so a route never cuts a forbidden
        // corner. Had left been marked before this line, it would read as taken and block the
        // diagonal.
        const bool leftDown = diagonal && left && down && cells[c - V + 1] == 0;
        const bool leftUp = diagonal && left && up && cells[c - V - 1] == 0;
        const bool rightDown = diagonal && right && down && cells[c + V + 1] == 0;
        const bool rightUp = diagonal && right && up && cells[c + V - 1] == 0;
        // Marking on push rather than on pop lets a cell enter the queue at most once, which
        // bounds the queue by the cell count.
        auto visit = [&](bool available, int32_t n) {
            if (!available) return;
            cells[n] = m;
            g_queue.Push(n);
        };
        visit(left, c - V);
        visit(right, c + V);
        visit(up, c - 1);
        visit(down, c + 1);
        visit(leftDown, c - V + 1);
        visit(leftUp, c - V - 1);
        visit(rightDown, c + V + 1);
        visit(rightUp, c + V - 1);
    }
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // Points are added from goal to start because the marks can only be followed downhill, and
        // Reverse then puts them in travel order. When both points share a cell, the walk adds
        // nothing and the path is just these two points.
        path->AppendPointDeferred(float(xg), float(yg), 100.0f);
        WalkBack(path, start, goal, diagonal);
        path->AppendPointDeferred(float(xs), float(ys), 100.0f);
        path->Reverse();  // rebuilds the polyline once for every point added
    }
    // Runs after a failed search as well, and only after WalkBack has read the marks. Forbidden
    // cells are negative and so survive.
    for (int32_t k = 0; k < m_cellCount; ++k) {
        if (cells[k] > 0) cells[k] = 0;
    }
    return found;
}

// Each step goes to a neighbour whose mark is one lower. A goal marked 4 leads through cells
// marked 3 and 2, whose centres are added, to the start marked 1.
void CGrid::WalkBack(CPath* path, int32_t start, int32_t goal, bool diagonal) const {
    const int32_t V = m_vcells;
    const int32_t* cells = m_cells;
    // Visited cells hold positive marks during the walk, so free here means not forbidden rather
    // than equal to 0.
    auto free = [&](int32_t h, int32_t v) { return Inside(h, v) && cells[Index(h, v)] >= 0; };
    int32_t c = goal;
    while (c != start) {
        const int32_t h = c / V, v = c % V;
        const int32_t want = cells[c] - 1;
        struct Step {
            int32_t dh, dv;
        };
        // The four straight steps come first, so they win over a diagonal with the same mark, and
        // a search without diagonals uses only those four.
        static const Step kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        int32_t previous = -1;
        for (int k = 0; k < (diagonal ? 8 : 4) && previous < 0; ++k) {
            const int32_t nh = h + kSteps[k].dh, nv = v + kSteps[k].dv;
            if (!Inside(nh, nv) || cells[Index(nh, nv)] != want) continue;
            // A diagonal only where both cells beside it are free: a cell
            // one mark lower across a forbidden corner is not where the
            // search came from, and the one it came from is always legal.
            if (kSteps[k].dh != 0 && kSteps[k].dv != 0 && !(free(nh, v) && free(h, nv))) continue;
            previous = int32_t(Index(nh, nv));
        }
        if (previous < 0) return;  // cannot happen: the search marked c from such a cell
        // The start cell's centre is left out because the caller adds the exact start point.
        if (previous != start) {
            const int32_t ph = previous / V, pv = previous % V;
            path->AppendPointDeferred(float(CellX(ph) + m_cellWidth / 2), float(CellY(pv) + m_cellHeight / 2), 100.0f);
        }
        c = previous;
    }
}

void CGrid::Draw() const {
    ForEachDrawRectangle([](float x1, float y1, float x2, float y2, uint32_t colour) {
        GR_Draw_RectangleColor(x1, y1, x2, y2, colour, colour, colour, colour, false);
    });
}

// Null covers both an id out of range and a slot whose grid was destroyed.
CGrid* MPGrid_Get(int id) { return id >= 0 && id < MPGrid_Count() ? g_grids[size_t(id)] : nullptr; }

int MPGrid_Count() { return static_cast<int>(g_grids.size()); }

const char* MPGrid_SizeError(int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight) {
    if (hcells <= 0 || vcells <= 0 || cellWidth <= 0 || cellHeight <= 0) {
        return "mp_grid_create: the cell width, cell height and numbers of cells must be above 0";
    }
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. Exactly
    // 4096 by 4096 is allowed.
    if (int64_t(hcells) * vcells > kGridCellLimit) return "mp_grid_create: a grid may have at most 16777216 cells";
    return nullptr;
}

int MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight) {
    if (const char* error = MPGrid_SizeError(hcells, vcells, cellWidth, cellHeight)) {
        Error_ReportScript(error, false);
        return -1;
    }
    CGrid* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    // Reusing the lowest empty slot means an id kept after its grid was destroyed may later name a
    // different grid.
    for (size_t i = 0; i < g_grids.size(); ++i) {
        if (!g_grids[i]) {
            g_grids[i] = grid;
            return int(i);
        }
    }
    g_grids.push_back(grid);
    return MPGrid_Count() - 1;
}

void MPGrid_Destroy(int id) {
    CGrid* grid = MPGrid_Get(id);
    if (!grid) return;
    delete grid;
    // The slot is emptied rather than erased, so the ids of later grids do not shift.
    g_grids[size_t(id)] = nullptr;
}

void MPGrid_ToDsGrid(int id, int dsGrid) {
    const CGrid* grid = MPGrid_Get(id);
    CDS_Grid* target = DS_Grids().Get(dsGrid);
    if (!grid || !target) {
        Error_ReportScript("Invalid source or destination grid", false);
        return;
    }
    // Both sizes must match exactly, and the test comes before any write, so a mismatch leaves the
    // target unchanged.
    if (target->Width() != grid->HorizontalCells() || target->Height() != grid->VerticalCells()) {
        Error_ReportScript("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t v = 0; v < grid->VerticalCells(); ++v) {
        for (int32_t h = 0; h < grid->HorizontalCells(); ++h) {
            RValue value{};
            RValue_SetReal(&value, grid->GetCell(h, v));
            DSGrid_SetCell(target, h, v, &value);
        }
    }
}

// Emptying the table as well as the slots makes the ids of later grids start from 0 again.
void MPGrid_DeleteAll() {
    for (CGrid*& grid : g_grids) {
        delete grid;
        grid = nullptr;
    }
    g_grids.clear();
    g_grids.shrink_to_fit();
    g_queue.Free();
}
