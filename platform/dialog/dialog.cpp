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

int Dialog_ShowError(const char* title, const char* text, bool abortAllowed) {
    if (HaveDisplay()) {
        SDL_MessageBoxButtonData buttons[2];
        int count = 0;
        if (abortAllowed) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Abort"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Ignore"};
        SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, title ? title : "", text ? text : "", count, buttons, nullptr};
        int pressed = 0;
        if (SDL_ShowMessageBox(&box, &pressed) == 0) return pressed == 1 ? 1 : 0;
    }
    std::fprintf(stderr, "%s\n", text ? text : "");
    return 0;
}
