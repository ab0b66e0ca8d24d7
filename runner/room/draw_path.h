// draw_path: a path's polyline drawn as a user primitive line strip.
#pragma once

// Filled at start-up by the owner of the path table: whether a path exists.
struct DrawPathHooks {
    bool (*exists)(int path) = nullptr;
};
DrawPathHooks& DrawPath_Hooks();

void DrawPath_RegisterBuiltin();
