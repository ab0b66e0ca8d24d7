/*
 * Remembers the X connection of the window last noted and tells, without blocking, whether a
 * message pump could find anything on it.
 */
#include "platform/window/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

namespace {

Display* g_display = nullptr;

}  // namespace

void WindowX11_NoteDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version before it fills the rest of the struct.
    SDL_VERSION(&info.version);
    const bool x11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    g_display = x11 ? info.info.x11.display : nullptr;
}

void WindowX11_Forget() { g_display = nullptr; }

// The display goes with SDL's video.
bool WindowX11_Noted() { return g_display && SDL_WasInit(SDL_INIT_VIDEO); }

bool WindowX11_MessagesWaiting() {
    if (!WindowX11_Noted()) return true;
    if (QLength(g_display) != 0) return true;
    pollfd connection{ConnectionNumber(g_display), POLLIN, 0};
    // The zero timeout returns at once; an error (-1) counts as waiting, so the caller pumps.
    return poll(&connection, 1, 0) != 0;
}
