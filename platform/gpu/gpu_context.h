// OpenGL contexts for the device: a compatibility profile where the driver has
// one (so "#version 120" shader texts compile as they stand), else 3.3 core.
#pragma once

struct SDL_Window;
struct GlFunctions;

// Creates a context for the window, makes it current and loads *gl; null on failure.
void* GpuContext_Create(SDL_Window* window, GlFunctions* gl);
void GpuContext_Destroy(void* context);
// How many contexts this process has made.
int GpuContext_CreatedCount();
