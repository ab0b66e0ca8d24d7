// The SDL window behind a PlatformWindow, for the other platform layers (gpu).
#pragma once

struct SDL_Window;
struct PlatformWindow;

SDL_Window* Window_SdlWindow(PlatformWindow* window);
