/*
 * Gives two start-up hooks empty bodies and sizes the window to the room, ignoring the passed
 * size.
 */
#include "runner/graphics/graphics_services.h"

#include "runner/core/console.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/window_state.h"

void GR_Graphics_InitHook() {}
void GR_PostInit() {}

void GR_Room_Prepare(int, int) { GR_Window_SizeToRoom(); }
