#include "runner/graphics/graphics_services.h"

#include "runner/core/console.h"

void GR_Graphics_InitHook() {}
void GR_PostInit() {}
void Vertex_RegisterFunctions() { Console_NotAvailable("Vertex_RegisterFunctions"); }
void VertexFormat_RegisterFunctions() { Console_NotAvailable("VertexFormat_RegisterFunctions"); }
void Vertex_SelectWriters(bool) { Console_NotAvailable("Vertex_SelectWriters"); }
void VertexFormat_DeleteAll() {}
void VertexFormat_FreeAll() {}
void VertexFormat_Init() {}

void VertexBuffer_ReleaseDeviceBuffers() {}
bool GR_Window_IsActive() { return true; }
void GR_Room_Draw() {}
void GR_Room_Prepare(int, int) {}
