#include "runner/room/draw_path.h"

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/primitives.h"
#include "runner/room/path_standin.h"

namespace {

DrawPathHooks g_hooks;

void F_DrawPath(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const int32_t path = ZZGI32(args, 0);
    const float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const bool absolute = ZZGB(args, 3);
    if (!g_hooks.exists || !g_hooks.exists(path)) {
        Error_ReportScript("Trying to drawn non-existing path.", false);
        return;
    }
    const std::vector<CPathPoint> points = absolute ? CPath(path).Draw(0, 0, true) : CPath(path).Draw(x, y, false);
    if (points.empty()) return;
    // It replaces any user primitive pending; the store keeps the first 1,001 points.
    GR_Draw_PrimitiveBegin(3, -1);
    for (const CPathPoint& p : points) GR_Draw_Vertex(p.x, p.y);
    GR_Draw_PrimitiveEnd();
}

}  // namespace

std::vector<CPathPoint> CPath::Draw(float, float, bool) const {
    Console_NotAvailable("CPath::Draw");
    return {};
}

DrawPathHooks& DrawPath_Hooks() { return g_hooks; }

void DrawPath_RegisterBuiltin() { Function_Add("draw_path", F_DrawPath, 4, true); }
