#include "platform/dialog/dialog.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool HaveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
}  // namespace

void Dialog_ShowMessage(const char* title, const char* text) {
    if (HaveDisplay() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title ? title : "", text ? text : "", nullptr) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}
