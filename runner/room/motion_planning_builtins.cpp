// The mp_* builtins: step and path planners for self, potential settings,
// and the motion-planning grids.
#include "runner/collision/geometry_math.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/game_builtins.h"
#include "runner/room/motion_grid.h"
#include "runner/room/motion_planning.h"
#include "runner/room/path_table.h"

namespace {

void SetFlag(RValue* result, bool value) { RValue_SetReal(result, value ? 1 : 0); }

// Room coordinates reach the grids as whole numbers, truncated toward zero.
int32_t Coordinate(RValue* args, int n) { return Geometry_ToInt(ZZGF(args, n), true); }

// The path a path planner writes; null, after the report, when it does not exist.
CPath* TargetPath(RValue* args, int n) {
    const int index = ZZGI32(args, n);
    if (!Path_Exists(index)) {
        Error_ReportScript("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Data(index);
}

// The step builtins read x, y and the step size, then the check-all flag,
// or an object (which always checks all).
void StepBuiltin(RValue* result, CInstance* self, RValue* args, bool potential, bool byObject) {
    // The arguments are read before self is tested, so a call without an instance still reads them
    // and then answers false.
    const float x = ZZGF(args, 0), y = ZZGF(args, 1), step = ZZGF(args, 2);
    const int object = byObject ? ZZGI32(args, 3) : kTargetAll;
    // In the object form slot 3 holds the object, and the short circuit keeps it from being read
    // as a flag. The true value matters only when the object given is the all target, as MP_IsFree
    // ignores it otherwise.
    const bool all = byObject || ZZGB(args, 3);
    if (!self) return SetFlag(result, false);
    SetFlag(result, potential ? MP_PotentialStep(self, x, y, step, object, all) : MP_LinearStep(self, x, y, step, object, all));
}

// The path builtins read the path, x, y, the step size and, for the
// potential planner, the factor; then the flag or the object.
void PathBuiltin(RValue* result, CInstance* self, RValue* args, bool potential, bool byObject) {
    CPath* path = TargetPath(args, 0);
    // Leaves the result as the caller set it, and the remaining arguments unread.
    if (!path) return;
    const float x = ZZGF(args, 1), y = ZZGF(args, 2), step = ZZGF(args, 3);
    // Only the potential form has a factor. In the linear form slot 4 already holds the flag or
    // the object, so it must not be read as a factor; the 0 is never passed on.
    const float factor = potential ? ZZGF(args, 4) : 0.0f;
    const int last = potential ? 5 : 4;
    const int object = byObject ? ZZGI32(args, last) : kTargetAll;
    const bool all = byObject || ZZGB(args, last);
    // Self needs no test here: both planners answer false for a null instance, before they touch
    // the path.
    SetFlag(result, potential ? MP_PotentialPath(self, path, x, y, step, factor, object, all)
                              : MP_LinearPath(self, path, x, y, step, object, all));
}

// In these eight wrappers the first flag picks the potential planner over the linear one, and the
// second says that the last argument is an object instead of the check-all flag.
QB_GAME_BUILTIN(F_MpLinearStep) { StepBuiltin(result, self, args, false, false); }
QB_GAME_BUILTIN(F_MpLinearStepObject) { StepBuiltin(result, self, args, false, true); }
QB_GAME_BUILTIN(F_MpLinearPath) { PathBuiltin(result, self, args, false, false); }
QB_GAME_BUILTIN(F_MpLinearPathObject) { PathBuiltin(result, self, args, false, true); }
QB_GAME_BUILTIN(F_MpPotentialStep) { StepBuiltin(result, self, args, true, false); }
QB_GAME_BUILTIN(F_MpPotentialStepObject) { StepBuiltin(result, self, args, true, true); }
QB_GAME_BUILTIN(F_MpPotentialPath) { PathBuiltin(result, self, args, true, false); }
QB_GAME_BUILTIN(F_MpPotentialPathObject) { PathBuiltin(result, self, args, true, true); }

QB_GAME_BUILTIN(F_MpPotentialSettings) {
    // Nothing is limited here; MP_PotentialSettings raises low values to 1. The new settings are
    // shared, so they apply to every instance that takes a potential step afterwards.
    const float rotation = ZZGF(args, 0), rotationStep = ZZGF(args, 1), ahead = ZZGF(args, 2);
    MP_PotentialSettings(rotation, rotationStep, ahead, ZZGB(args, 3));
}

QB_GAME_BUILTIN(F_MpGridCreate) {
    const int32_t left = Coordinate(args, 0), top = Coordinate(args, 1);
    const int32_t hcells = ZZGI32(args, 2), vcells = ZZGI32(args, 3);
    const int32_t width = ZZGI32(args, 4), height = ZZGI32(args, 5);
    // Set before the budget test, so that a refused grid answers -1.
    RValue_SetReal(result, -1);
    // Negative counts become 0 before the cast, which would otherwise turn them into huge unsigned
    // numbers. The product is taken in 64 bits: 100000 by 100000 cells is 10000000000, too many
    // for 32 bits.
    const uint64_t cells = uint64_t(hcells > 0 ? hcells : 0) * uint64_t(vcells > 0 ? vcells : 0);
    if (!MemoryBudget::AllowItems(cells, sizeof(int32_t))) return;
    RValue_SetReal(result, MPGrid_Create(left, top, hcells, vcells, width, height));
}

QB_GAME_BUILTIN(F_MpGridDestroy) { MPGrid_Destroy(ZZGI32(args, 0)); }

QB_GAME_BUILTIN(F_MpGridClearAll) {
    // A grid index that yields no grid makes the call do nothing; the other cell and rectangle
    // builtins follow the same rule.
    if (CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) grid->ClearAll();
}

QB_GAME_BUILTIN(F_MpGridClearCell) {
    if (CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) grid->ClearCell(ZZGI32(args, 1), ZZGI32(args, 2));
}

QB_GAME_BUILTIN(F_MpGridAddCell) {
    if (CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) grid->AddCell(ZZGI32(args, 1), ZZGI32(args, 2));
}

QB_GAME_BUILTIN(F_MpGridGetCell) {
    const CGrid* grid = MPGrid_Get(ZZGI32(args, 0));
    // Without a grid the answer is -1 and the cell arguments are not read.
    RValue_SetReal(result, grid ? grid->GetCell(ZZGI32(args, 1), ZZGI32(args, 2)) : -1);
}

QB_GAME_BUILTIN(F_MpGridClearRectangle) {
    if (CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) {
        // Corners are room coordinates, unlike the cell indices that the single-cell builtins
        // take.
        grid->ClearRectangle(Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4));
    }
}

QB_GAME_BUILTIN(F_MpGridAddRectangle) {
    if (CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) {
        grid->AddRectangle(Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4));
    }
}

// Adds the instances a target stands for. The order of the tests matters: self, other and all are
// special values, numbers from kFirstInstanceIdTarget up are instance ids, and what remains is
// looked up as an object index. A number that matches none of these adds nothing.
QB_GAME_BUILTIN(F_MpGridAddInstances) {
    CGrid* grid = MPGrid_Get(ZZGI32(args, 0));
    const int target = ZZGI32(args, 1);
    const bool precise = ZZGB(args, 2);
    if (!grid) return;
    if (target == kTargetSelf || target == kTargetOther) {
        // Without such an instance in the call there is nothing to add.
        grid->AddInstance(target == kTargetSelf ? self : other, precise);
    } else if (target == kTargetAll) {
        if (!g_RoomActiveList) return;
        for (CInstance* i = g_RoomActiveList->first; i; i = i->next) grid->AddInstance(i, precise);
    } else if (target >= kFirstInstanceIdTarget) {
        CInstance* i = Instance_Lookup(target);
        // An id may belong to no instance, or to one that is not usable; both are passed over.
        if (i && i->Usable()) grid->AddInstance(i, precise);
    } else if (const CObject* o = Object_Data(target)) {
        // Walks the list kept by the object, whose nodes point to the instances instead of being
        // the instances, hence n->item.
        for (auto* n = o->m_familyInstances.First(); n; n = n->next) grid->AddInstance(n->item, precise);
    }
}

QB_GAME_BUILTIN(F_MpGridPath) {
    // The path is resolved before the grid although it is the second argument, so a missing path
    // is reported whether or not the grid exists.
    CPath* path = TargetPath(args, 1);
    if (!path) return;
    CGrid* grid = MPGrid_Get(ZZGI32(args, 0));
    const int32_t xs = Coordinate(args, 2), ys = Coordinate(args, 3), xg = Coordinate(args, 4), yg = Coordinate(args, 5);
    // Without a grid the answer is false, the path keeps its points and argument 6 is not read.
    SetFlag(result, grid && grid->ComputePath(path, xs, ys, xg, yg, ZZGB(args, 6)));
}

QB_GAME_BUILTIN(F_MpGridDraw) {
    if (const CGrid* grid = MPGrid_Get(ZZGI32(args, 0))) grid->Draw();
}

QB_GAME_BUILTIN(F_MpGridToDsGrid) { MPGrid_ToDsGrid(ZZGI32(args, 0), ZZGI32(args, 1)); }

}  // namespace

// Makes the builtins callable by name. A new builtin needs its handler above and a row in this
// table.
void GameBuiltins_RegisterPlanning() {
    struct Entry {
        const char* name;
        BuiltinFunction fn;
        // Must cover the highest slot the handler reads: F_MpGridPath reads slots 0 to 6, so its
        // row says 7. The object variants have the same count as the plain ones, because the
        // object takes the flag's slot.
        int args;
        bool flag;
    };
    static const Entry entries[] = {
        {"mp_linear_step", F_MpLinearStep, 4, false},
        {"mp_linear_path", F_MpLinearPath, 5, true},
        {"mp_linear_step_object", F_MpLinearStepObject, 4, false},
        {"mp_linear_path_object", F_MpLinearPathObject, 5, true},
        {"mp_potential_settings", F_MpPotentialSettings, 4, false},
        {"mp_potential_step", F_MpPotentialStep, 4, false},
        {"mp_potential_path", F_MpPotentialPath, 6, true},
        {"mp_potential_step_object", F_MpPotentialStepObject, 4, false},
        {"mp_potential_path_object", F_MpPotentialPathObject, 6, true},
        {"mp_grid_create", F_MpGridCreate, 6, true},
        {"mp_grid_destroy", F_MpGridDestroy, 1, true},
        {"mp_grid_clear_all", F_MpGridClearAll, 1, true},
        {"mp_grid_clear_cell", F_MpGridClearCell, 3, true},
        {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, true},
        {"mp_grid_add_cell", F_MpGridAddCell, 3, true},
        {"mp_grid_get_cell", F_MpGridGetCell, 3, true},
        {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, true},
        {"mp_grid_add_instances", F_MpGridAddInstances, 3, true},
        {"mp_grid_path", F_MpGridPath, 7, true},
        {"mp_grid_draw", F_MpGridDraw, 1, true},
        {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, true},
    };
    for (const Entry& e : entries) Function_Add(e.name, e.fn, e.args, e.flag);
}
