#include "platform/gpu/gpu_context.h"

#include <SDL.h>

#include <cstdio>

#include "platform/gpu/gl_functions.h"
#include "platform/os/third_party_allocations.h"

namespace {

int g_created = 0;

SDL_GLContext TryContext(SDL_Window* window, int profile, int major, int minor, bool robust) {
    SDL_GL_ResetAttributes();
    if (robust) {
        // A context that reports a GPU reset, so that it is seen as a lost device.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    if (major) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    }
    // The window's own buffer only receives the finished frame.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    return SDL_GL_CreateContext(window);
}

}  // namespace

void* GpuContext_Create(SDL_Window* window, GlFunctions* gl) {
    if (!window) return nullptr;
    SDL_GLContext ctx = TryContext(window, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 0, 0, true);
    if (!ctx) ctx = TryContext(window, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 0, 0, false);
    if (!ctx) ctx = TryContext(window, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, true);
    if (!ctx) ctx = TryContext(window, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false);
    if (!ctx) return nullptr;
    ++g_created;
    SDL_GL_MakeCurrent(window, ctx);
    ThirdParty_PinGlDrivers();
    *gl = GlFunctions();
    const bool loaded = Gl_Load(gl);
    const char* version = loaded ? reinterpret_cast<const char*>(gl->glGetString(GL_VERSION)) : nullptr;
    // Framebuffer objects and blits are needed: OpenGL 3.0 at least.
    if (!loaded || !Gl_VersionAtLeast(version, 3, 0)) {
        SDL_GL_DeleteContext(ctx);
        return nullptr;
    }
    if (!Gl_VersionAtLeast(version, 4, 5) && !SDL_GL_ExtensionSupported("GL_ARB_clip_control")) gl->glClipControl = nullptr;
    // Row 0 at the top of every target and depth 0..1, whatever shader draws.
    if (gl->glClipControl) gl->glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    return ctx;
}

void GpuContext_Destroy(void* context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

int GpuContext_CreatedCount() { return g_created; }
