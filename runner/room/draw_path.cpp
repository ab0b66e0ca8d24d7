/*
 * Gives scripts draw_path, which draws an existing path either where its points lie or at a given
 * position. DrawPath_RegisterBuiltin ties the name to the function and has to run before a script
 * can call it.
 */
#include "runner/room/draw_path.h"

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"

namespace {

void F_DrawPath(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const int32_t path = ZZGI32(args, 0);
    const float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const bool absolute = ZZGB(args, 3);
    // Path_Data is asked only about an index that exists. A missing path and null data both end in
    // the same report, with nothing drawn.
    const CPath* p = Path_Exists(path) ? Path_Data(path) : nullptr;
    if (p == nullptr) {
        Error_ReportScript("Trying to drawn non-existing path.", false);
        return;
    }
    // Absolute, the path is drawn where its points are.
    if (absolute) p->Draw(0, 0, true);
    else p->Draw(x, y, false);
}

}  // namespace

void DrawPath_RegisterBuiltin() { Function_Add("draw_path", F_DrawPath, 4, true); }
