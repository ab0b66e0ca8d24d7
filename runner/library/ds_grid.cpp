#include "runner/library/ds_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/library/ds_value.h"
#include "runner/library/ds_work.h"
#include "runner/vm/work_poll.h"

namespace {

bool g_checks = true;

// Inclusive column and row ranges, already clamped to the grid.
struct Box {
    int32_t x0, x1, y0, y1;
};

Box RegionBox(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::max(std::min(x1, x2), 0), std::min(std::max(x1, x2), width - 1), std::max(std::min(y1, y2), 0),
            std::min(std::max(y1, y2), height - 1)};
}

int32_t ClampToInt(double d, int32_t lo, int32_t hi) {
    if (!(d >= lo)) return lo;  // NaN too
    if (d > hi) return hi;
    return static_cast<int32_t>(d);
}

Box DiskBox(int32_t width, int32_t height, double xm, double ym, double r) {
    return {ClampToInt(std::floor(xm - r), 0, INT32_MAX), ClampToInt(std::ceil(xm + r), INT32_MIN, width - 1),
            ClampToInt(std::floor(ym - r), 0, INT32_MAX), ClampToInt(std::ceil(ym + r), INT32_MIN, height - 1)};
}

// Visits cells column by column: x ascending outside, y ascending inside;
// visit returns false to stop.
template <typename Visit>
void VisitBox(CDS_Grid* grid, const Box& box, Visit visit) {
    for (int32_t x = box.x0; x <= box.x1; ++x) {
        for (int32_t y = box.y0; y <= box.y1; ++y) {
            if (!visit(grid->Cell(x, y), x, y)) return;
        }
    }
}

template <typename Visit>
void VisitRegion(CDS_Grid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
    VisitBox(grid, RegionBox(grid->Width(), grid->Height(), x1, y1, x2, y2), visit);
}

template <typename Visit>
void VisitDisk(CDS_Grid* grid, double xm, double ym, double r, Visit visit) {
    const double r2 = r * r;
    VisitBox(grid, DiskBox(grid->Width(), grid->Height(), xm, ym, r), [&](RValue* cell, int32_t x, int32_t y) {
        const double dx = x - xm;
        const double dy = y - ym;
        return dx * dx + dy * dy <= r2 ? visit(cell, x, y) : true;
    });
}

bool IsWholeString(const RValue* v) { return v->kind == VALUE_STRING; }
bool IsString(const RValue* v) { return RValue_Kind(v) == VALUE_STRING; }
const char* TextOf(const RValue* v) {
    const char* t = RValue_GetStringText(v);
    return t ? t : "";
}
double NumberOf(const RValue* v) { return ZZGR(const_cast<RValue*>(v), 0); }

// The extreme cell of a region or disk (sign 1 maximum, -1 minimum), with the
// mixed-kind warning; result is left alone when nothing was visited. The
// reading walks (this, Sum and Search) stop at a watch's deadline.
struct Extreme {
    int32_t sign;
    RValue* best = nullptr;
    bool mixed = false;
    VM_WorkPoll poll{};
    bool operator()(RValue* cell, int32_t, int32_t) {
        if (poll.Stop()) return false;
        if (!best) {
            best = cell;
            return true;
        }
        const bool bs = IsString(best);
        const bool cs = IsString(cell);
        if (g_checks ? bs != cs : (!bs && cs)) mixed = true;
        if (Value_Compare(best, cell, DS_Precision()) * sign < 0) best = cell;
        return true;
    }
    void Finish(RValue* result, const char* name) const {
        if (!best || poll.Stopped()) return;
        if (mixed) rel_csol->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
        DS_CopyValue(result, best);
    }
};

// Sum of every cell as a number, or (plainOnly) of unmarked reals with their count.
struct Sum {
    bool plainOnly;
    double total = 0.0;
    int64_t taken = 0;
    VM_WorkPoll poll{};
    bool operator()(RValue* cell, int32_t, int32_t) {
        if (poll.Stop()) return false;
        if (plainOnly && cell->kind != VALUE_REAL) return true;
        total += plainOnly ? cell->val : NumberOf(cell);
        ++taken;
        return true;
    }
    double Mean() const { return taken ? total / static_cast<double>(taken) : 0.0; }
};

// First cell equal to the value.
struct Search {
    const RValue* value;
    int32_t x = -1;
    int32_t y = -1;
    VM_WorkPoll poll{};
    bool operator()(RValue* cell, int32_t cx, int32_t cy) {
        if (poll.Stop()) return false;
        if (Value_Compare(cell, value, DS_Precision()) != 0) return true;
        x = cx;
        y = cy;
        return false;
    }
    double Answer(int32_t which) const {
        if (which == 0) return x >= 0 ? 1.0 : 0.0;
        return which == 1 ? x : y;
    }
};

}  // namespace

void DSGrid_SetChecks(bool checks) { g_checks = checks; }
bool DSGrid_Checks() { return g_checks; }

bool DS_GridSizeValid(int32_t width, int32_t height) {
    return width >= 0 && height >= 0 && static_cast<int64_t>(width) * height <= INT32_MAX;
}

void DSGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue* value) {
    DS_Releases released;
    released.Write(grid->Cell(x, y), value);
}

namespace {

enum class Combined { Unchanged, Made, Refused };

// The value add or multiply makes of a cell and a value into `made` (two
// texts join, two numbers add or multiply, a text and a number stay);
// Refused when the memory budget refuses the joined text.
Combined Combine(int32_t op, const RValue* cell, const RValue* value, RValue* made) {
    if (op != DS_GRID_ADD && op != DS_GRID_MULTIPLY) return Combined::Unchanged;
    const bool cs = IsWholeString(cell);
    const bool vs = IsWholeString(value);
    if (op == DS_GRID_ADD && cs && vs) {
        const char* a = TextOf(cell);
        const char* b = TextOf(value);
        if (!MemoryBudget::Allow(uint64_t{std::strlen(a)} + std::strlen(b) + 1)) return Combined::Refused;
        char* text = String_Concat(a, b);
        RValue_SetString(made, text);
        QB_FREE(text);
        return Combined::Made;
    }
    if (cs || vs) return Combined::Unchanged;
    const double a = NumberOf(cell);
    const double b = NumberOf(value);
    RValue_SetReal(made, op == DS_GRID_ADD ? a + b : a * b);
    return Combined::Made;
}

// What a cell held goes with `released`, once the whole operation is done.
void ApplyOp(int32_t op, RValue* cell, const RValue* value, DS_Releases& released) {
    if (op == DS_GRID_SET) {
        released.Write(cell, value);
        return;
    }
    RValue made = {{0.0}, 0, VALUE_UNDEFINED};
    if (Combine(op, cell, value, &made) != Combined::Made) return;
    released.Write(cell, &made);
    RValue_Free(&made);
}

}  // namespace

void DSGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
    DS_Releases released;
    ApplyOp(op, cell, value, released);
}

namespace {

// A write over many cells that may stop part way (a watch's deadline): the
// new values are made aside, within the memory budget, and put in place
// only once every one is made; stopped or refused, the grid is as it was.
// Without a deadline the writes go straight to the cells.
class StagedCells {
public:
    static bool Wanted() { return VM_RunDeadline != 0; }
    StagedCells() = default;
    StagedCells(const StagedCells&) = delete;
    StagedCells& operator=(const StagedCells&) = delete;
    ~StagedCells() {
        for (Staged& s : m_staged) RValue_Free(&s.value);
    }
    // Room for `cells` new values; false when the budget refuses it.
    bool Reserve(uint64_t cells) {
        if (!MemoryBudget::AllowItems(cells, sizeof(Staged))) return false;
        m_staged.reserve(static_cast<size_t>(cells));
        return true;
    }
    // The op's new value of the cell, as ApplyOp would write it; false when
    // the work must stop.
    bool Stage(int32_t op, RValue* cell, const RValue* value) {
        if (m_poll.Stop()) return false;
        RValue made = {{0.0}, 0, VALUE_UNDEFINED};
        if (op == DS_GRID_SET) {
            DS_CopyValue(&made, value);
            // The copy waits aside: the cell, not this slot, comes to own an array.
            if (RValue_Kind(&made) == VALUE_ARRAY && made.pRefArray && made.pRefArray->owner == &made) {
                made.pRefArray->owner = nullptr;
            }
        } else {
            const Combined c = Combine(op, cell, value, &made);
            if (c != Combined::Made) return c == Combined::Unchanged;
        }
        m_staged.push_back({cell, made});
        return true;
    }
    // Puts every new value in its cell, as a write there would have (an
    // array no value owns comes to be owned by the cell); what the cells
    // held goes once all are written.
    void Commit() {
        DS_Releases released;
        for (Staged& s : m_staged) {
            released.Take(s.cell);
            DS_MoveValue(s.cell, &s.value);
            if (RValue_Kind(s.cell) == VALUE_ARRAY && s.cell->pRefArray && !s.cell->pRefArray->owner) {
                s.cell->pRefArray->owner = s.cell;
            }
        }
        m_staged.clear();
    }

private:
    struct Staged {
        RValue* cell;
        RValue value;
    };
    std::vector<Staged> m_staged;
    VM_WorkPoll m_poll;
};

uint64_t BoxCells(const Box& b) {
    if (b.x0 > b.x1 || b.y0 > b.y1) return 0;
    return uint64_t(int64_t(b.x1) - b.x0 + 1) * uint64_t(int64_t(b.y1) - b.y0 + 1);
}

// Stages the op for each (cell, value) that `visit` hands its callback (at
// most `cells` of them), then commits them when none stopped.
template <typename Visit>
void StagedOp(int32_t op, uint64_t cells, Visit visit) {
    StagedCells staged;
    if (!staged.Reserve(cells)) return;
    bool whole = true;
    visit([&](RValue* cell, const RValue* value) { return whole = staged.Stage(op, cell, value); });
    if (whole) staged.Commit();
}

// The callback of a visit that hands each cell with the one value.
template <typename Stage>
auto WithValue(Stage& stage, const RValue* value) {
    return [&stage, value](RValue* cell, int32_t, int32_t) { return stage(cell, value); };
}

}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

// A release may still write to a grid being deleted: what it wrote goes too.
CDS_Grid::~CDS_Grid() {
    do {
        Free();
    } while (m_cells);
}

// Writes release what they replace last, with the grid whole: a release
// that runs code may write to this grid.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
    DS_Releases released;
    SetSize(width, height, released);
}

void CDS_Grid::SetSize(int32_t width, int32_t height, DS_Releases& released) {
    const int64_t old = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < old; ++i) released.Take(&m_cells[i]);
    const int64_t n = static_cast<int64_t>(width) * height;
    if (n <= 0) {
        QB_FREE(m_cells);
        m_cells = nullptr;
    } else {
        MemoryManager::ReallocPtr(m_cells, static_cast<size_t>(n) * sizeof(RValue), __FILE__, __LINE__);
        for (int64_t i = 0; i < n; ++i) m_cells[i] = RValue{{0.0}, 0, VALUE_REAL};
    }
    m_width = width;
    m_height = height;
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
    DS_Releases released;
    RValue* old = m_cells;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    m_cells = nullptr;
    m_width = m_height = 0;
    SetSize(width, height, released);
    // Moved, not copied: an owning value has one owner.
    for (int32_t y = 0; y < std::min(oldHeight, height); ++y) {
        for (int32_t x = 0; x < std::min(oldWidth, width); ++x) {
            DS_MoveValue(Cell(x, y), &old[static_cast<int64_t>(y) * oldWidth + x]);
        }
    }
    const int64_t n = static_cast<int64_t>(oldWidth) * oldHeight;
    for (int64_t i = 0; i < n; ++i) released.Take(&old[i]);
    QB_FREE(old);
}

// Made aside, so that a copy stopped part way leaves the grid as it was; the
// old cells go once the grid holds the copy.
void CDS_Grid::Copy(const CDS_Grid* source) {
    if (source == this) return;
    VM_WorkPoll poll;
    RValue* copied = nullptr;
    const int64_t n = static_cast<int64_t>(source->m_width) * source->m_height;
    if (!DS_CopyBlock(source->m_cells, static_cast<int32_t>(n), poll, &copied)) return;
    RValue* const old = m_cells;
    const int64_t oldCount = static_cast<int64_t>(m_width) * m_height;
    m_cells = copied;
    m_width = source->m_width;
    m_height = source->m_height;
    DS_ReleaseBlock(old, static_cast<int32_t>(oldCount));
}

void CDS_Grid::SetAll(const RValue* value) {
    if (StagedCells::Wanted()) {
        const Box all{0, m_width - 1, 0, m_height - 1};
        StagedOp(DS_GRID_SET, BoxCells(all), [&](auto stage) { VisitBox(this, all, WithValue(stage, value)); });
        return;
    }
    DS_Releases released;
    const int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) released.Write(&m_cells[i], value);
}

void CDS_Grid::CellOp(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    if (!Inside(x, y)) {
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                         m_height);
        return;
    }
    DSGrid_ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    if (StagedCells::Wanted()) {
        const Box box = RegionBox(m_width, m_height, x1, y1, x2, y2);
        StagedOp(op, BoxCells(box), [&](auto stage) { VisitBox(this, box, WithValue(stage, value)); });
        return;
    }
    DS_Releases released;
    VisitRegion(this, x1, y1, x2, y2, [&](RValue* cell, int32_t, int32_t) {
        ApplyOp(op, cell, value, released);
        return true;
    });
}

void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value) {
    if (StagedCells::Wanted()) {
        StagedOp(op, BoxCells(DiskBox(m_width, m_height, xm, ym, r)),
                 [&](auto stage) { VisitDisk(this, xm, ym, r, WithValue(stage, value)); });
        return;
    }
    DS_Releases released;
    VisitDisk(this, xm, ym, r, [&](RValue* cell, int32_t, int32_t) {
        ApplyOp(op, cell, value, released);
        return true;
    });
}

void CDS_Grid::GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
    const Box b = RegionBox(source->m_width, source->m_height, x1, y1, x2, y2);
    int64_t xs = b.x0, xe = b.x1, ys = b.y0, ye = b.y1;
    int64_t px = xpos, py = ypos;
    if (px < 0) {
        xs -= px;
        px = 0;
    }
    if (py < 0) {
        ys -= py;
        py = 0;
    }
    xe = std::min(xe, m_width - 1 - px + xs);
    ye = std::min(ye, m_height - 1 - py + ys);
    if (xs > xe || ys > ye) return;
    // Runs against the shift so that every source cell is read before it is
    // overwritten when both rectangles lie in one grid (staged, none is
    // written before all are read).
    const bool xDown = xs < px;
    const bool yDown = ys < py;
    const auto visit = [&](auto apply) {
        for (int64_t i = 0; i <= xe - xs; ++i) {
            const int64_t x = xDown ? xe - i : xs + i;
            for (int64_t j = 0; j <= ye - ys; ++j) {
                const int64_t y = yDown ? ye - j : ys + j;
                const int64_t dx = px + x - xs;
                const int64_t dy = py + y - ys;
                if (!source->Inside(static_cast<int32_t>(x), static_cast<int32_t>(y)) || dx >= m_width ||
                    dy >= m_height) {
                    continue;
                }
                if (!apply(Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)),
                           source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)))) {
                    return;
                }
            }
        }
    };
    if (StagedCells::Wanted()) {
        StagedOp(op, uint64_t(xe - xs + 1) * uint64_t(ye - ys + 1), visit);
        return;
    }
    DS_Releases released;
    visit([&](RValue* cell, const RValue* from) {
        ApplyOp(op, cell, from, released);
        return true;
    });
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Sum sum{false};
    VisitRegion(this, x1, y1, x2, y2, std::ref(sum));
    RValue_SetReal(result, sum.total);
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Sum sum{true};
    VisitRegion(this, x1, y1, x2, y2, std::ref(sum));
    RValue_SetReal(result, sum.Mean());
}

void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) {
    Sum sum{true};
    VisitDisk(this, xm, ym, r, std::ref(sum));
    RValue_SetReal(result, sum.total);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) {
    Sum sum{true};
    VisitDisk(this, xm, ym, r, std::ref(sum));
    RValue_SetReal(result, sum.Mean());
}

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Extreme e{1};
    VisitRegion(this, x1, y1, x2, y2, std::ref(e));
    e.Finish(result, "ds_grid_get_max");
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Extreme e{-1};
    VisitRegion(this, x1, y1, x2, y2, std::ref(e));
    e.Finish(result, "ds_grid_get_min");
}

void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) {
    Extreme e{1};
    VisitDisk(this, xm, ym, r, std::ref(e));
    e.Finish(result, "ds_grid_get_disk_max");
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) {
    Extreme e{-1};
    VisitDisk(this, xm, ym, r, std::ref(e));
    e.Finish(result, "ds_grid_get_disk_min");
}

void CDS_Grid::ValueFind(RValue* result, int32_t which, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const RValue* value) {
    Search s{value};
    VisitRegion(this, x1, y1, x2, y2, std::ref(s));
    RValue_SetReal(result, s.Answer(which));
}

void CDS_Grid::ValueDiskFind(RValue* result, int32_t which, double xm, double ym, double r, const RValue* value) {
    Search s{value};
    VisitDisk(this, xm, ym, r, std::ref(s));
    RValue_SetReal(result, s.Answer(which));
}

namespace {

// A sort that must stop part way: thrown from inside the comparison, past
// the standard sort, which leaves only its own order of rows unsorted.
struct SortStopped {};

}  // namespace

// The rows move only once their order is whole: a sort stopped part way
// leaves the grid as it was.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height == 0) return;
    const uint64_t cells = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
    if (!MemoryBudget::AllowItems(cells, sizeof(RValue)) ||
        !MemoryBudget::AllowItems(static_cast<uint64_t>(m_height), sizeof(int32_t))) {
        return;
    }
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    std::iota(rows.begin(), rows.end(), 0);
    const double precision = DS_Precision();
    VM_WorkPoll poll;
    // A comparison within an epsilon is no strict weak order, so the sort
    // must be one that stays inside the array whatever the answers.
    try {
        std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
            if (poll.Stop()) throw SortStopped();
            return Value_Compare(Cell(column, a), Cell(column, b), precision) * direction < 0;
        });
    } catch (const SortStopped&) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * sizeof(RValue);
    RValue* sorted = static_cast<RValue*>(QB_ALLOC(rowBytes * static_cast<size_t>(m_height), false));
    for (int32_t k = 0; k < m_height; ++k) std::memcpy(sorted + static_cast<int64_t>(k) * m_width, Cell(0, rows[k]), rowBytes);
    QB_FREE(m_cells);
    m_cells = sorted;
}

void CDS_Grid::Shuffle() {
    const int32_t w = m_width, h = m_height;
    DS_ShuffleSlots(m_cells, int64_t(w) * h, 8 * int64_t(w) * h, [w, h](RValue* cells) {
        const int32_t x1 = static_cast<int32_t>(Random_Int(w));
        const int32_t x2 = static_cast<int32_t>(Random_Int(w));
        const int32_t y1 = static_cast<int32_t>(Random_Int(h));
        const int32_t y2 = static_cast<int32_t>(Random_Int(h));
        if (x1 != x2 || y1 != y2) std::swap(cells[int64_t(y1) * w + x1], cells[int64_t(y2) * w + x2]);
    });
}

void CDS_Grid::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    const int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) visit(&m_cells[i], context);
}
