// The OpenGL entry points the device uses, loaded through SDL for the current
// context. Only this folder includes GL headers.
#pragma once

// Prototypes only give the entry points' types; nothing links against them.
#define GL_GLEXT_PROTOTYPES 1
#include <cstdint>

#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

// Every entry here is needed; optional ones are fields of their own below.
#define QB_GL_FUNCTIONS(X) \
    X(glGetString) \
    X(glGetIntegerv) \
    X(glGetError) \
    X(glEnable) \
    X(glDisable) \
    X(glViewport) \
    X(glDepthRange) \
    X(glScissor) \
    X(glClearColor) \
    X(glClearDepth) \
    X(glClearStencil) \
    X(glClear) \
    X(glColorMask) \
    X(glDepthMask) \
    X(glDepthFunc) \
    X(glStencilMask) \
    X(glStencilFunc) \
    X(glStencilOp) \
    X(glBlendFuncSeparate) \
    X(glBlendEquationSeparate) \
    X(glCullFace) \
    X(glFrontFace) \
    X(glPixelStorei) \
    X(glReadPixels) \
    X(glReadBuffer) \
    X(glDrawBuffers) \
    X(glFinish) \
    X(glFlush) \
    X(glGenTextures) \
    X(glDeleteTextures) \
    X(glBindTexture) \
    X(glTexImage2D) \
    X(glTexParameteri) \
    X(glGenFramebuffers) \
    X(glDeleteFramebuffers) \
    X(glBindFramebuffer) \
    X(glFramebufferTexture2D) \
    X(glFramebufferRenderbuffer) \
    X(glCheckFramebufferStatus) \
    X(glBlitFramebuffer) \
    X(glGenRenderbuffers) \
    X(glDeleteRenderbuffers) \
    X(glBindRenderbuffer) \
    X(glRenderbufferStorageMultisample) \
    X(glPolygonMode) \
    X(glTexSubImage2D) \
    X(glActiveTexture) \
    X(glGenBuffers) \
    X(glDeleteBuffers) \
    X(glBindBuffer) \
    X(glBufferData) \
    X(glBufferSubData) \
    X(glGenVertexArrays) \
    X(glDeleteVertexArrays) \
    X(glBindVertexArray) \
    X(glVertexAttribPointer) \
    X(glEnableVertexAttribArray) \
    X(glDisableVertexAttribArray) \
    X(glVertexAttrib4f) \
    X(glDrawArrays) \
    X(glDrawElementsBaseVertex) \
    X(glCreateShader) \
    X(glDeleteShader) \
    X(glShaderSource) \
    X(glCompileShader) \
    X(glGetShaderiv) \
    X(glGetShaderInfoLog) \
    X(glCreateProgram) \
    X(glDeleteProgram) \
    X(glAttachShader) \
    X(glBindAttribLocation) \
    X(glLinkProgram) \
    X(glGetProgramiv) \
    X(glGetProgramInfoLog) \
    X(glUseProgram) \
    X(glGetUniformLocation) \
    X(glUniform1i) \
    X(glUniform1f) \
    X(glUniform4f) \
    X(glUniformMatrix4fv) \
    X(glUniform2f) \
    X(glUniform1fv) \
    X(glUniform2fv) \
    X(glUniform3fv) \
    X(glUniform4fv) \
    X(glUniform1iv) \
    X(glUniform2iv) \
    X(glUniform3iv) \
    X(glUniform4iv) \
    X(glUniformMatrix2fv) \
    X(glUniformMatrix3fv) \
    X(glUniformMatrix2x3fv) \
    X(glUniformMatrix3x2fv) \
    X(glUniformMatrix2x4fv) \
    X(glUniformMatrix4x2fv) \
    X(glUniformMatrix3x4fv) \
    X(glUniformMatrix4x3fv) \
    X(glGetActiveUniform)

#define QB_GL_TYPE(name) using name##_fn = decltype(&::name);
QB_GL_FUNCTIONS(QB_GL_TYPE)
#undef QB_GL_TYPE
using glClipControl_fn = decltype(&::glClipControl);
using glGetGraphicsResetStatus_fn = GLenum(APIENTRY*)();

struct GlFunctions {
#define QB_GL_FIELD(name) name##_fn name = nullptr;
    QB_GL_FUNCTIONS(QB_GL_FIELD)
#undef QB_GL_FIELD
    glClipControl_fn glClipControl = nullptr;  // optional: GL 4.5 or ARB_clip_control
    glGetGraphicsResetStatus_fn glGetGraphicsResetStatus = nullptr;  // optional: GL 4.5 or ARB_robustness
};

// Loads every entry for the current context; false when a required one is missing.
bool Gl_Load(GlFunctions* gl);
// True when a GL_VERSION text names major.minor or later.
bool Gl_VersionAtLeast(const char* version, int major, int minor);
// Errors other code left pending would be taken for the failure of the next
// call judged by glGetError. Bounded: a lost context may keep reporting one.
void Gl_DrainErrors(const GlFunctions& gl);
// The clear colour of an ARGB word, as every colour clear of the device converts it.
void Gl_ClearColour(const GlFunctions& gl, uint32_t argb);
