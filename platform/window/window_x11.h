// The X11 display behind SDL's video driver, where the driver is X11's: what
// a pump would find waiting on it. Kept apart since Xlib's header defines
// names the rest of the layer uses.
#pragma once

struct SDL_Window;

// Notes the display of an SDL window if it is on X11, else forgets the one noted.
void WindowX11_NoteDisplay(SDL_Window* window);
// Forgets the noted display (its window is gone; the connection may go next).
void WindowX11_Forget();
// True while a noted display is open.
bool WindowX11_Noted();
// True when messages may wait on the noted display: in Xlib's queue, or to
// be read from the connection.
bool WindowX11_MessagesWaiting();
