// The graphics device: creation with its fallbacks, adapters and modes,
// reset and release, and the back-buffer size.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/graphics/device_state.h"

bool GR_D3D_CreateDevice(PlatformWindow* window, int width, int height, uint32_t flags);
void GR_D3D_EnumerateModes();
void GR_D3D_CheckIntelAdapter();
// Index of the mode chosen for a wanted size, -1 for an empty list.
int GR_D3D_MatchMode(const std::vector<DisplayModeEntry>& modes, int width, int height);
bool GR_D3D_Reset();
bool GR_D3D_ResizeAndReset();
void GR_D3D_ReleaseDevice();
// The presentation interval by the sync flags: ONE with the alternate sync
// method, else DEFAULT with vertical sync and IMMEDIATE without.
GpuPresentInterval GR_D3D_IntervalBySync();
void GR_D3D_SetBackBufferSize(int width, int height);
void GR_D3D_GetBackBufferSize(int* width, int* height);
bool GR_D3D_ShadersSupported();
int GR_D3D_GetFogSupport();
void GR_Display_Reset(int samples);
void GR_Display_SetVSync(bool on);
void GR_Display_ExitFullscreen();
