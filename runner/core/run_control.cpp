#include "runner/core/run_control.h"

#include <cstdio>

int32_t g_RoomRequest = -1;

namespace {
RunControlHooks g_hooks;
}

RunControlHooks& RunControl_Hooks() { return g_hooks; }

bool RunControl_IsChained() { return g_hooks.chainedRun && g_hooks.chainedRun(); }

void RunControl_PostQuit() {
    if (g_hooks.postQuit) g_hooks.postQuit();
}

void RunControl_ShowMessage(const char* text) {
    if (g_hooks.showMessage) {
        g_hooks.showMessage(text);
    } else {
        std::fprintf(stderr, "%s\n", text ? text : "");
    }
}
