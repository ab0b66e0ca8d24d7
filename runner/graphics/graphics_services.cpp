#include "runner/graphics/graphics_services.h"

#include "runner/core/console.h"

void GR_BuiltinTex_SetTable() {}
void GR_View_ClearMappings() {}
void GR_Graphics_InitHook() {}
void GR_Camera_RegisterBuiltins() { Console_NotAvailable("GR_Camera_RegisterBuiltins"); }
bool GR_Window_Create(int, int) {
    Console_NotAvailable("GR_Window_Create");
    return false;
}
bool GR_Window_Exists() { return false; }
void GR_Window_SetFocus() {}
bool GR_Window_ProcessMessages() { return true; }
void GR_Display_ChangeMode(int, int, int, int) { Console_NotAvailable("GR_Display_ChangeMode"); }
bool GR_D3D_Init(int, int, uint32_t) {
    Console_NotAvailable("GR_D3D_Init");
    return false;
}
void GR_PostInit() {}
void Start_Frame() {}
void End_Frame(bool) {}
void GR_RegisterBuiltins() {}
void Vertex_RegisterFunctions() {}
void GR_Shader_RegisterBuiltins() {}
void VertexFormat_RegisterFunctions() {}
void VertexFormat_DeleteAll() {}
void VertexFormat_FreeAll() {}
void VertexFormat_Init() {}
void GR_Debug_DumpFPSStats() {}
void GR_Texture_Shutdown() {}
void GR_D3D_Release() {}
void GR_Window_Destroy() {}
