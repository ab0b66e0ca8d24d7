/*
 * Forwards each question or request to the hook of the same purpose in one shared table, which the
 * run fills in place through RunControl_Hooks. Hooks are tested at every call, so they may be set
 * at any time.
 */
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
        // A null text prints an empty line, since %s must not be given null.
        std::fprintf(stderr, "%s\n", text ? text : "");
    }
}

void RunControl_SetReleaseMode(bool checks) {
    if (g_hooks.setReleaseMode) g_hooks.setReleaseMode(checks);
}

bool RunControl_Restarted() { return g_hooks.restarted && g_hooks.restarted(); }

void RunControl_ChainRun(const char* nextGame, const char* launchArgument, const char* returnTo) {
    if (g_hooks.chainRun) g_hooks.chainRun(nextGame, launchArgument, returnTo);
}

const char* RunControl_CurrentGame() {
    const char* game = g_hooks.currentGame ? g_hooks.currentGame() : nullptr;
    return game ? game : "";
}
