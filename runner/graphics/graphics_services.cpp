#include "runner/graphics/graphics_services.h"

#include "runner/core/console.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/window_state.h"

void GR_Graphics_InitHook() {}
void GR_PostInit() {}

// Focus comes and goes through the window procedure.
bool GR_Window_IsActive() { return g_Window.active; }
void GR_Room_Prepare(int, int) { GR_Window_SizeToRoom(); }
