// draw_path: a path's polyline drawn as a user primitive line strip.
#pragma once

void DrawPath_RegisterBuiltin();
