// What start-up, the frame loop and shut-down ask of the graphics subsystem.
#pragma once

#include <cstdint>

void GR_BuiltinTex_SetTable();
void GR_View_ClearMappings();           // the 32 view-mapping records of mouse-to-view conversion
void GR_Graphics_InitHook();            // empty graphics hook of the start-up order
void GR_Camera_RegisterBuiltins();
bool GR_Window_Create(int width, int height);
bool GR_Window_Exists();
void GR_Window_SetFocus();
// Drains pending window messages; false once a quit was requested.
bool GR_Window_ProcessMessages();
void GR_Display_ChangeMode(int width, int height, int frequency, int bitsPerPixel);
bool GR_D3D_Init(int width, int height, uint32_t windowFlags);
void GR_PostInit();
void Start_Frame();
void End_Frame(bool present);
void GR_RegisterBuiltins();
void Vertex_RegisterFunctions();
void GR_Shader_RegisterBuiltins();
void VertexFormat_RegisterFunctions();
void VertexFormat_DeleteAll();
void VertexFormat_FreeAll();
void VertexFormat_Init();
void GR_Debug_DumpFPSStats();
void GR_Texture_Shutdown();
void GR_D3D_Release();
void GR_Window_Destroy();
