/*
 * Fills a table of OpenGL entry points through SDL and offers small helpers on top of it. The
 * context must be current before the table is loaded, and the helpers that take the table need it
 * loaded first.
 */
#include "platform/gpu/gl_functions.h"

#include <SDL.h>

#include <cstdio>

bool Gl_Load(GlFunctions* gl) {
    bool ok = true;
// A missing entry does not stop the loading; the others are still filled in.
#define QB_GL_LOAD(name)                                                            \
    gl->name = reinterpret_cast<decltype(gl->name)>(SDL_GL_GetProcAddress(#name)); \
    if (!gl->name) ok = false;
    QB_GL_FUNCTIONS(QB_GL_LOAD)
#undef QB_GL_LOAD
    gl->glClipControl = reinterpret_cast<decltype(gl->glClipControl)>(SDL_GL_GetProcAddress("glClipControl"));
    gl->glGetGraphicsResetStatus = reinterpret_cast<glGetGraphicsResetStatus_fn>(SDL_GL_GetProcAddress("glGetGraphicsResetStatus"));
    if (!gl->glGetGraphicsResetStatus) {
        // Tried under the ARB name next; null remains when neither is there.
        gl->glGetGraphicsResetStatus = reinterpret_cast<glGetGraphicsResetStatus_fn>(SDL_GL_GetProcAddress("glGetGraphicsResetStatusARB"));
    }
    return ok;
}

bool Gl_VersionAtLeast(const char* version, int major, int minor) {
    int ma = 0, mi = 0;
    // "4.5 (Core Profile)" gives 4 and 5; text that starts with letters, such as "OpenGL ES 3.2",
    // gives false.
    if (!version || std::sscanf(version, "%d.%d", &ma, &mi) != 2) return false;
    return ma > major || (ma == major && mi >= minor);
}

void Gl_DrainErrors(const GlFunctions& gl) {
    for (int i = 0; i < 32 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

void Gl_ClearColour(const GlFunctions& gl, uint32_t argb) {
    // Alpha is the top byte but goes last: 0x80FF0000 is red 1 with alpha near 0.5.
    gl.glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                    ((argb >> 24) & 0xFF) / 255.0f);
}
