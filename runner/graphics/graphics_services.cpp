#include "runner/graphics/graphics_services.h"

#include "runner/core/console.h"

void GR_Graphics_InitHook() {}
void GR_PostInit() {}

void GR_Room_Prepare(int, int) {}
