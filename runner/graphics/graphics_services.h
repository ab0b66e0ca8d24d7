// What start-up, the frame loop and shut-down ask of the graphics subsystem.
#pragma once

#include <cstdint>

void GR_BuiltinTex_SetTable();
void GR_Graphics_InitHook();            // empty graphics hook of the start-up order
void GR_Camera_RegisterBuiltins();
bool GR_Window_Create(int width, int height);
bool GR_Window_Exists();
void GR_Window_SetFocus();
// Drains pending window messages; false once a quit was requested.
bool GR_Window_ProcessMessages();
// The same for calls many times a frame: cheap while nothing is waiting.
bool GR_Window_ProcessWaitingMessages();
bool GR_Display_ChangeMode(int width, int height, int frequency, int bitsPerPixel);
bool GR_D3D_Init(int width, int height, uint32_t windowFlags);
void GR_PostInit();
bool Start_Frame();
bool End_Frame(bool present);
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

// Later parts of the renderer that the device, the reset and the frame call
// (the surface table, render-state cache, texture table, vertex batch, device
// target stack, 2D projection, world matrix and debug overlay).
void GR_Surface_FreeAll();
void GR_State_Construct();
void GR_State_RestoreAfterReset();
void GR_Texture_FreeAll();
// A texture from ARGB pixels (byte count width x height x 4) or an image file.
int GR_Texture_CreateFromPixels(int width, int height, const void* pixels, uint32_t bytes);
void GR_Texture_Free(int id);
void GraphicsFlush();
void GR_VB_UnlockAll();
void GR_VB_ReleaseAll();
void VertexBuffer_ReleaseDeviceBuffers();
int GR_Target_Depth();
void GR_Target_Pop();
void GR_Target_PopAll();
void GR_Target_SetDepth(int depth);
void GR_SetViewProjection(float x, float y, float width, float height, float angle);
void GR_Matrix_SetWorldIdentity();
void GR_Debug_InitOverlay();
void GR_Debug_ResetMarks();
void GR_Debug_DrawOverlay();
// Whether the main window is the active window (true without a window).
bool GR_Window_IsActive();
// A new room has started: size the window and back buffer for it.
void GR_Room_Prepare(int width, int height);
// The vertex writer builtins in their checked or unchecked variants.
void Vertex_SelectWriters(bool checks);
