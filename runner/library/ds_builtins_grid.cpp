// The ds_grid builtins. Every one reads its numeric arguments before the
// lookup; region stands for x1, y1, x2, y2 and disk for xm, ym, r.
#include <cstdio>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_budget.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtin_args.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_grid.h"

using namespace ds_builtin;

namespace {

// Grid builtins read their coordinates, find the grid through this lookup and pass the work to a
// CDS_Grid method. Families that differ only in the operation or the query share one template, and
// the registration table picks the variant. Single cells are read and written through CheckedCell
// or UncheckedCell, and DS_SelectGridAccessors decides which of the two stands behind the script
// names for get and set. Creation and resizing also have to pass a size check and a memory budget
// before any grid is built or changed.
CDS_Grid* Grid(int argc, RValue* args) { return Lookup(DS_Grids(), argc, args); }

DS_BUILTIN(F_DsGridCreate) {
    const int32_t width = I32(argc, args, 0);
    const int32_t height = I32(argc, args, 1);
    // Both refusals below answer -1 in place of an index. This one also reports the size it was
    // given, while the budget refusal adds no report here.
    if (!DS_GridSizeValid(width, height)) {
        char text[160];
        std::snprintf(text, sizeof text, "ds_grid_create : invalid grid size [%d,%d]", width, height);
        Error_ReportScript(text, false);
        RValue_SetReal(result, -1.0);
        return;
    }
    // Each side is widened before the multiplication because the product can outgrow 32 bits:
    // 70000 by 70000 is 4,900,000,000 cells. The size check has to come first, since a negative
    // side would turn into a huge unsigned number in the cast.
    if (!MemoryBudget::AllowItems(uint64_t(width) * uint64_t(height), sizeof(RValue))) {
        RValue_SetReal(result, -1.0);
        return;
    }
    RValue_SetReal(result, DsGrid_Create(width, height));
}

DS_BUILTIN(F_DsGridDestroy) {
    (void)result;
    if (!Grid(argc, args)) return;
    DS_Grids().Destroy(I32(argc, args, 0));
}

DS_BUILTIN(F_DsGridCopy) {
    (void)result;
    CDS_Grid* g = Grid(argc, args);
    // The source is looked up only when the destination is live, so a call with two dead indices
    // gives one report, not two.
    CDS_Grid* source = g ? Lookup(DS_Grids(), argc, args, 1) : nullptr;
    if (source) g->Copy(source);
}

DS_BUILTIN(F_DsGridResize) {
    (void)result;
    const int32_t width = I32(argc, args, 1);
    const int32_t height = I32(argc, args, 2);
    CDS_Grid* g = Grid(argc, args);
    if (!g) return;
    // A size that was not passed reads as 0 and ends here. This report passes true as its second
    // argument, where the other reports in these grid builtins pass false. Every refusal in this
    // function returns before Resize, so the grid keeps its old size and cells.
    if (width < 1 || height < 1) {
        Error_ReportScript("Error: Can not resize a grid with a dimension of <=0\n", true);
        return;
    }
    if (!DS_GridSizeValid(width, height)) {
        char text[160];
        std::snprintf(text, sizeof text, "ds_grid_resize : invalid grid size [%d,%d]", width, height);
        Error_ReportScript(text, false);
        return;
    }
    if (!MemoryBudget::AllowItems(uint64_t(width) * uint64_t(height), sizeof(RValue))) return;
    g->Resize(width, height);
}

DS_BUILTIN(F_DsGridWidth) {
    // Set before the lookup, so a dead index yields 0 after the report. The shared Size builtin of
    // the other kinds leaves its result untouched in that case.
    RValue_SetReal(result, 0.0);
    if (CDS_Grid* g = Grid(argc, args)) RValue_SetReal(result, g->Width());
}

DS_BUILTIN(F_DsGridHeight) {
    RValue_SetReal(result, 0.0);
    if (CDS_Grid* g = Grid(argc, args)) RValue_SetReal(result, g->Height());
}

DS_BUILTIN(F_DsGridClear) {
    (void)result;
    // The second argument is the fill value for the whole grid; when it is not passed, the cells
    // are set to undefined.
    if (CDS_Grid* g = Grid(argc, args)) g->SetAll(Arg(argc, args, 1));
}

// The checked cell lookup: null after the report or the console line.
RValue* CheckedCell(int argc, RValue* args) {
    const int32_t index = I32(argc, args, 0);
    const int32_t x = I32(argc, args, 1);
    const int32_t y = I32(argc, args, 2);
    CDS_Grid* g = Grid(argc, args);
    if (!g) return nullptr;
    // A position outside the grid only gets a console line, not a script error, so the script
    // carries on and the caller sees null.
    if (!g->Inside(x, y)) {
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y, g->Width(),
                         g->Height());
        return nullptr;
    }
    return g->Cell(x, y);
}

// Without the checks there is no report or line, but a cell outside a live
// grid is still never touched.
RValue* UncheckedCell(int argc, RValue* args) {
    CDS_Grid* g = DS_Grids().Get(I32(argc, args, 0));
    const int32_t x = I32(argc, args, 1);
    const int32_t y = I32(argc, args, 2);
    return g && g->Inside(x, y) ? g->Cell(x, y) : nullptr;
}

DS_BUILTIN(F_DsGridSetChecked) {
    (void)result;
    // Declared outside the if, so anything it takes over from the overwritten cell is kept until
    // the function returns.
    DS_Releases released;
    if (RValue* cell = CheckedCell(argc, args)) released.Write(cell, Arg(argc, args, 3));
}
// A null cell has two causes, which the second Get tells apart. With a live grid the position was
// outside and the result becomes undefined; with a dead index the report has been made and the
// result stays as it was. The unchecked form gives undefined for both.
DS_BUILTIN(F_DsGridGetChecked) {
    if (RValue* cell = CheckedCell(argc, args)) {
        DS_CopyValue(result, cell);
    } else if (DS_Grids().Get(I32(argc, args, 0))) {
        RValue_SetUndefined(result);
    }
}
DS_BUILTIN(F_DsGridSetUnchecked) {
    (void)result;
    DS_Releases released;
    if (RValue* cell = UncheckedCell(argc, args)) released.Write(cell, Arg(argc, args, 3));
}
DS_BUILTIN(F_DsGridGetUnchecked) { ResultCopy(result, UncheckedCell(argc, args)); }

// Gives back the value written, where F_DsGridSetPost gives the value replaced. If a cell holds 5
// and 8 is written, this returns 8 and the other returns 5. When there is no such cell, both leave
// the result alone.
DS_BUILTIN(F_DsGridSetPre) {
    DS_Releases released;
    if (RValue* cell = CheckedCell(argc, args)) {
        released.Write(cell, Arg(argc, args, 3));
        DS_CopyValue(result, Arg(argc, args, 3));
    }
}
DS_BUILTIN(F_DsGridSetPost) {
    DS_Releases released;
    if (RValue* cell = CheckedCell(argc, args)) {
        // The copy has to come before the write, or the old value would be gone and the new one
        // returned.
        DS_CopyValue(result, cell);
        released.Write(cell, Arg(argc, args, 3));
    }
}

// Op is fixed at registration, so one body serves both ds_grid_add and ds_grid_multiply. The
// position is not tested here; CellOp receives it as the script gave it.
template <int32_t Op>
DS_BUILTIN(F_DsGridCellOp) {
    (void)result;
    const int32_t index = I32(argc, args, 0);
    const int32_t x = I32(argc, args, 1);
    const int32_t y = I32(argc, args, 2);
    if (CDS_Grid* g = Grid(argc, args)) g->CellOp(index, Op, x, y, Arg(argc, args, 3));
}

// The corners go to RegionOp in the order given, with no sorting or clipping at this level.
template <int32_t Op>
DS_BUILTIN(F_DsGridRegionOp) {
    (void)result;
    const int32_t x1 = I32(argc, args, 1), y1 = I32(argc, args, 2), x2 = I32(argc, args, 3), y2 = I32(argc, args, 4);
    if (CDS_Grid* g = Grid(argc, args)) g->RegionOp(Op, x1, y1, x2, y2, Arg(argc, args, 5));
}

template <int32_t Op>
DS_BUILTIN(F_DsGridDiskOp) {
    (void)result;
    // Centre and radius are read as doubles, so a centre of 2.5 keeps its fraction. Region corners
    // are read as 32-bit integers.
    const double xm = Real(argc, args, 1), ym = Real(argc, args, 2), r = Real(argc, args, 3);
    if (CDS_Grid* g = Grid(argc, args)) g->DiskOp(Op, xm, ym, r, Arg(argc, args, 4));
}

template <int32_t Op>
DS_BUILTIN(F_DsGridGridRegionOp) {
    (void)result;
    // Argument 0 is the grid written to and argument 1 the source, which moves the corners to 2 to
    // 5 and the target position to 6 and 7. Nothing here stops both indices naming the same grid,
    // so GridRegionOp can be handed its own grid as source.
    const int32_t x1 = I32(argc, args, 2), y1 = I32(argc, args, 3), x2 = I32(argc, args, 4), y2 = I32(argc, args, 5);
    const int32_t xpos = I32(argc, args, 6), ypos = I32(argc, args, 7);
    CDS_Grid* g = Grid(argc, args);
    CDS_Grid* source = g ? Lookup(DS_Grids(), argc, args, 1) : nullptr;
    if (source) g->GridRegionOp(Op, source, x1, y1, x2, y2, xpos, ypos);
}

using RegionQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t);
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double);

// The query is a member pointer given as a template argument, so sum, max, min and mean differ
// only in their table entry. The query writes the result itself, and a dead grid leaves it
// untouched.
template <RegionQuery Query>
DS_BUILTIN(F_DsGridRegionQuery) {
    const int32_t x1 = I32(argc, args, 1), y1 = I32(argc, args, 2), x2 = I32(argc, args, 3), y2 = I32(argc, args, 4);
    if (CDS_Grid* g = Grid(argc, args)) (g->*Query)(result, x1, y1, x2, y2);
}

template <DiskQuery Query>
DS_BUILTIN(F_DsGridDiskQuery) {
    const double xm = Real(argc, args, 1), ym = Real(argc, args, 2), r = Real(argc, args, 3);
    if (CDS_Grid* g = Grid(argc, args)) (g->*Query)(result, xm, ym, r);
}

// Which selects the answer: 0 whether the value exists, 1 its x, 2 its y. The disk form below uses
// the same codes.
template <int32_t Which>
DS_BUILTIN(F_DsGridValueFind) {
    const int32_t x1 = I32(argc, args, 1), y1 = I32(argc, args, 2), x2 = I32(argc, args, 3), y2 = I32(argc, args, 4);
    if (CDS_Grid* g = Grid(argc, args)) g->ValueFind(result, Which, x1, y1, x2, y2, Arg(argc, args, 5));
}

template <int32_t Which>
DS_BUILTIN(F_DsGridValueDiskFind) {
    const double xm = Real(argc, args, 1), ym = Real(argc, args, 2), r = Real(argc, args, 3);
    if (CDS_Grid* g = Grid(argc, args)) g->ValueDiskFind(result, Which, xm, ym, r, Arg(argc, args, 4));
}

DS_BUILTIN(F_DsGridShuffle) {
    (void)result;
    if (CDS_Grid* g = Grid(argc, args)) g->Shuffle();
}

DS_BUILTIN(F_DsGridSort) {
    (void)result;
    const int32_t column = I32(argc, args, 1);
    // True sorts with direction 1 and false with -1. A missing third argument reads as false and
    // so gives -1.
    const int32_t direction = Bool(argc, args, 2) ? 1 : -1;
    if (CDS_Grid* g = Grid(argc, args)) g->Sort(column, direction);
}

}  // namespace

// Neither the size nor the memory budget is checked here; F_DsGridCreate does both before it
// calls.
int32_t DsGrid_Create(int32_t width, int32_t height) { return DS_Grids().Add(new CDS_Grid(width, height)); }

// Replaces by name the two entries that DS_RegisterGridFunctions adds, so registration has to come
// first. The pre and post setters are not swapped and keep their checks in both modes.
void DS_SelectGridAccessors(bool checks) {
    DSGrid_SetChecks(checks);
    Function_Replace("ds_grid_set", checks ? F_DsGridSetChecked : F_DsGridSetUnchecked);
    Function_Replace("ds_grid_get", checks ? F_DsGridGetChecked : F_DsGridGetUnchecked);
}

void DS_RegisterGridFunctions() {
    // Get and set start out as the checked variants. The counts include the index: a region
    // operation takes index, four corners and value, 6 in all, and a disk operation takes index,
    // centre, radius and value, 5 in all.
    static const BuiltinTableEntry kEntries[] = {
        {"ds_grid_create", F_DsGridCreate, 2, true},
        {"ds_grid_destroy", F_DsGridDestroy, 1, true},
        {"ds_grid_copy", F_DsGridCopy, 2, true},
        {"ds_grid_resize", F_DsGridResize, 3, true},
        {"ds_grid_width", F_DsGridWidth, 1, true},
        {"ds_grid_height", F_DsGridHeight, 1, true},
        {"ds_grid_clear", F_DsGridClear, 2, true},
        {"ds_grid_set", F_DsGridSetChecked, 4, true},
        {"ds_grid_get", F_DsGridGetChecked, 3, true},
        {"ds_grid_set_pre", F_DsGridSetPre, 4, true},
        {"ds_grid_set_post", F_DsGridSetPost, 4, true},
        {"ds_grid_add", F_DsGridCellOp<DS_GRID_ADD>, 4, true},
        {"ds_grid_multiply", F_DsGridCellOp<DS_GRID_MULTIPLY>, 4, true},
        {"ds_grid_set_region", F_DsGridRegionOp<DS_GRID_SET>, 6, true},
        {"ds_grid_add_region", F_DsGridRegionOp<DS_GRID_ADD>, 6, true},
        {"ds_grid_multiply_region", F_DsGridRegionOp<DS_GRID_MULTIPLY>, 6, true},
        {"ds_grid_set_disk", F_DsGridDiskOp<DS_GRID_SET>, 5, true},
        {"ds_grid_add_disk", F_DsGridDiskOp<DS_GRID_ADD>, 5, true},
        {"ds_grid_multiply_disk", F_DsGridDiskOp<DS_GRID_MULTIPLY>, 5, true},
        {"ds_grid_set_grid_region", F_DsGridGridRegionOp<DS_GRID_SET>, 8, true},
        {"ds_grid_add_grid_region", F_DsGridGridRegionOp<DS_GRID_ADD>, 8, true},
        {"ds_grid_multiply_grid_region", F_DsGridGridRegionOp<DS_GRID_MULTIPLY>, 8, true},
        {"ds_grid_get_sum", F_DsGridRegionQuery<&CDS_Grid::GetSum>, 5, true},
        {"ds_grid_get_max", F_DsGridRegionQuery<&CDS_Grid::GetMax>, 5, true},
        {"ds_grid_get_min", F_DsGridRegionQuery<&CDS_Grid::GetMin>, 5, true},
        {"ds_grid_get_mean", F_DsGridRegionQuery<&CDS_Grid::GetMean>, 5, true},
        {"ds_grid_get_disk_sum", F_DsGridDiskQuery<&CDS_Grid::GetDiskSum>, 4, true},
        {"ds_grid_get_disk_max", F_DsGridDiskQuery<&CDS_Grid::GetDiskMax>, 4, true},
        {"ds_grid_get_disk_min", F_DsGridDiskQuery<&CDS_Grid::GetDiskMin>, 4, true},
        {"ds_grid_get_disk_mean", F_DsGridDiskQuery<&CDS_Grid::GetDiskMean>, 4, true},
        {"ds_grid_value_exists", F_DsGridValueFind<0>, 6, true},
        {"ds_grid_value_x", F_DsGridValueFind<1>, 6, true},
        {"ds_grid_value_y", F_DsGridValueFind<2>, 6, true},
        {"ds_grid_value_disk_exists", F_DsGridValueDiskFind<0>, 5, true},
        {"ds_grid_value_disk_x", F_DsGridValueDiskFind<1>, 5, true},
        {"ds_grid_value_disk_y", F_DsGridValueDiskFind<2>, 5, true},
        {"ds_grid_shuffle", F_DsGridShuffle, 1, true},
        {"ds_grid_sort", F_DsGridSort, 3, true},
    };
    Builtin_AddTable(kEntries);
}
