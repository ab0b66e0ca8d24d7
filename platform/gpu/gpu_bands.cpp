/*
 * Splits one large 2-D triangle draw into horizontal bands of the target, each drawn by its own
 * thread on an EGL context that shares objects with the caller's. GpuDevice::DrawInBands decides
 * whether a draw qualifies and describes it; GpuBands::Draw copies the caller's GL state, gives
 * each worker its rows, wakes them and waits until they have finished. A worker gathers the
 * triangles that may touch its rows and cuts them with the scissor, so bands do not overlap and
 * order within a band is kept. False from DrawInBands means the bands drew nothing.
 */
#include "platform/gpu/gpu_bands.h"

// Keeps the X11 headers and their macros out of egl.h, so it must come before that include.
#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

// The renderer's tile edge: bands meeting on it never share a tile.
constexpr int kTile = 64;

using FenceSyncFn = GLsync(APIENTRY*)(GLenum, GLbitfield);
using ClientWaitSyncFn = GLenum(APIENTRY*)(GLsync, GLbitfield, GLuint64);
using DeleteSyncFn = void(APIENTRY*)(GLsync);

// The current context's state a band copies.
struct Snapshot {
    // Contexts share textures and programs but not state like this, so it has to be carried over.
    // Flags and enums are GLint because glGetIntegerv writes them.
    GLint viewport[4], scissor[4], scissorOn;
    GLint blend, blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha, blendEqRgb, blendEqAlpha;
    GLint colourMask[4], cull, cullMode, frontFace;
    GLint program, texture;
    // Marks the end of the caller's earlier commands; null when no fence could be made, and then
    // nobody waits.
    GLsync ready;
};

}  // namespace

struct GpuBands::Impl {
    struct Worker {
        EGLContext context = EGL_NO_CONTEXT;
        std::thread thread;
        // Framebuffers and vertex arrays are not shared between contexts, so each worker makes and
        // deletes its own.
        GLuint fbo = 0, vao = 0, buffer = 0;
        std::vector<uint8_t> gathered;
        // Target rows: top is included, bottom is not.
        int top = 0, bottom = 0;
        bool drew = false;
    };
    EGLDisplay display = EGL_NO_DISPLAY;
    // Sized once, before the threads start: each thread keeps a reference to its element, so the
    // vector must not grow while they run.
    std::vector<Worker> workers;
    FenceSyncFn fenceSync = nullptr;
    ClientWaitSyncFn clientWaitSync = nullptr;
    DeleteSyncFn deleteSync = nullptr;
    const GlFunctions* gl = nullptr;

    // Guards job, pending and quit. Workers read draw, state and their rows without it while
    // drawing, which works because Draw leaves these alone until pending is 0.
    std::mutex mutex;
    std::condition_variable wake, done;
    // A counter and not a flag: each worker compares it with the number it saw last, so it takes a
    // job once and cannot miss one announced before it began to wait.
    uint64_t job = 0;
    int pending = 0;
    bool quit = false;
    const GpuBandDraw* draw = nullptr;
    Snapshot state{};

    void Run(size_t index);
    void DrawBand(Worker& w);
};

void GpuBands::Impl::Run(size_t index) {
    Worker& w = workers[index];
    eglBindAPI(EGL_OPENGL_API);
    // No surface is needed, since drawing goes to the worker's own framebuffer. A thread without a
    // current context still counts its jobs off, or Draw would wait for ever.
    const bool current = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, w.context) == EGL_TRUE;
    // Clip control is context state, so a new context starts from GL's default. With the
    // upper-left origin, clip y 1 falls on the viewport's first row, as in rowMap.
    if (current && gl->glClipControl) gl->glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return quit || job != seen; });
            if (quit) break;
            seen = job;
        }
        w.drew = false;
        if (current) DrawBand(w);
        // Counting down under the lock keeps the last worker's notice from falling between Draw's
        // test and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        if (--pending == 0) done.notify_one();
    }
    // The objects are deleted while their context is current; the context is then let go, so that
    // the destructor can destroy it after the join.
    if (current) {
        const GLuint vaos[] = {w.vao};
        if (w.vao) gl->glDeleteVertexArrays(1, vaos);
        if (w.buffer) gl->glDeleteBuffers(1, &w.buffer);
        if (w.fbo) gl->glDeleteFramebuffers(1, &w.fbo);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglReleaseThread();
}

void GpuBands::Impl::DrawBand(Worker& w) {
    const GlFunctions& g = *gl;
    const GpuBandDraw& d = *draw;
    const Snapshot& s = state;
    // The band's triangles, in order: every one whose rows may meet it.
    const double margin = 2;
    w.gathered.clear();
    const auto vertex = [&](uint32_t i) {
        uint32_t index = 0;
        if (d.indexSize == 2) {
            uint16_t h;
            std::memcpy(&h, d.indices + size_t(i) * 2, 2);
            index = h;
        } else {
            std::memcpy(&index, d.indices + size_t(i) * 4, 4);
        }
        // Added in 64 bits so that a negative base works: index 5 with base -2 is vertex 3, at
        // byte 72.
        return d.vertices + (int64_t(index) + d.baseVertex) * 24;
    };
    for (uint32_t i = 0; i + 3 <= d.count; i += 3) {
        const uint8_t* v[3] = {vertex(i), vertex(i + 1), vertex(i + 2)};
        // The triangle's span of rows, tested below with 2 rows of slack. One covering rows 62 to
        // 63 is also gathered by the band starting at 64, as 63 + 2 is not below 64; the scissor
        // removes what lies outside.
        double low = 1e300, high = -1e300;
        for (const uint8_t* p : v) {
            float xyz[3];
            std::memcpy(xyz, p, 12);
            const double row = d.rowMap[0] * xyz[0] + d.rowMap[1] * xyz[1] + d.rowMap[2] * xyz[2] + d.rowMap[3];
            low = std::min(low, row), high = std::max(high, row);
        }
        // Not a number keeps the triangle: the scissor decides.
        if (high + margin < w.top || low - margin >= w.bottom) continue;
        // Copied in index order, which blending depends on. Shared vertices are repeated, so the
        // draw needs no index buffer.
        for (const uint8_t* p : v) w.gathered.insert(w.gathered.end(), p, p + 24);
    }
    const uint32_t vertices = uint32_t(w.gathered.size() / 24);
    // Waiting after the gathering lets that work overlap with what the GPU still has to finish.
    if (s.ready) clientWaitSync(s.ready, 0, ~GLuint64(0));
    if (vertices == 0) return;
    if (!w.fbo) {
        g.glGenFramebuffers(1, &w.fbo);
        g.glGenVertexArrays(1, &w.vao);
        g.glGenBuffers(1, &w.buffer);
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
    // Attached afresh each time: the name may stand for a new object.
    if (d.renderbuffer) g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.target);
    else g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.target, 0);
    if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
    g.glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    // Without a scissor the columns are left practically unbounded. With one, the rows are
    // intersected: band 64 to 128 and scissor rows 100 to 200 leave 100 to 128.
    int left = 0, right = 1 << 30, top = w.top, bottom = w.bottom;
    if (s.scissorOn) {
        left = s.scissor[0], right = s.scissor[0] + s.scissor[2];
        top = std::max(top, s.scissor[1]), bottom = std::min(bottom, s.scissor[1] + s.scissor[3]);
    }
    // An empty intersection ends here, because glScissor rejects negative sizes.
    if (right <= left || bottom <= top) return;
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(left, top, right - left, bottom - top);
    s.blend ? g.glEnable(GL_BLEND) : g.glDisable(GL_BLEND);
    g.glBlendFuncSeparate(GLenum(s.blendSrcRgb), GLenum(s.blendDstRgb), GLenum(s.blendSrcAlpha), GLenum(s.blendDstAlpha));
    g.glBlendEquationSeparate(GLenum(s.blendEqRgb), GLenum(s.blendEqAlpha));
    g.glColorMask(s.colourMask[0] != 0, s.colourMask[1] != 0, s.colourMask[2] != 0, s.colourMask[3] != 0);
    s.cull ? g.glEnable(GL_CULL_FACE) : g.glDisable(GL_CULL_FACE);
    g.glCullFace(GLenum(s.cullMode));
    g.glFrontFace(GLenum(s.frontFace));
    // Bound afresh so the program's uniforms, set in another context, are read again.
    g.glUseProgram(0);
    g.glUseProgram(GLuint(s.program));
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, GLuint(s.texture));
    g.glBindVertexArray(w.vao);
    g.glBindBuffer(GL_ARRAY_BUFFER, w.buffer);
    // The attribute pointers below record the buffer bound now, so the binding must come before
    // them.
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(w.gathered.size()), w.gathered.data(), GL_STREAM_DRAW);
    // The layout our shader reads from a vertex of position, colour and texture coordinates.
    g.glEnableVertexAttribArray(kGpuAttribPosition);
    g.glVertexAttribPointer(kGpuAttribPosition, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(0));
    // The vertices carry no normal or slot, so those attributes read constants, which are context
    // state and are set here for this context.
    g.glDisableVertexAttribArray(kGpuAttribNormal);
    g.glVertexAttrib4f(kGpuAttribNormal, 0, 0, 0, 0);
    g.glEnableVertexAttribArray(kGpuAttribColour);
    g.glVertexAttribPointer(kGpuAttribColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<const void*>(12));
    g.glEnableVertexAttribArray(kGpuAttribTexCoord);
    g.glVertexAttribPointer(kGpuAttribTexCoord, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    g.glDisableVertexAttribArray(kGpuAttribSlot);
    g.glVertexAttrib4f(kGpuAttribSlot, 0, 0, 0, 1);
    // Triangles stay whole across calls only while kGpuDrawCallVertices is a multiple of 3.
    for (uint32_t first = 0; first < vertices; first += kGpuDrawCallVertices) {
        g.glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(std::min(kGpuDrawCallVertices, vertices - first)));
    }
    // A flush would not do: once Draw returns, the caller's context may go on using the target, so
    // the pixels must be there.
    g.glFinish();
    w.drew = true;
}

// Needs the caller's EGL context current on this thread. Gives null when there is none, for fewer
// than 2 bands, or when a config, sync function or context cannot be had.
std::unique_ptr<GpuBands> GpuBands::Create(const GlFunctions& gl, int bands) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext shared = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || shared == EGL_NO_CONTEXT || bands < 2) return nullptr;
    EGLint id = 0, count = 0;
    EGLConfig config = nullptr;
    if (!eglQueryContext(display, shared, EGL_CONFIG_ID, &id)) return nullptr;
    // Asking by id finds the very config of the caller's context, so the new contexts match it for
    // sharing.
    const EGLint wanted[] = {EGL_CONFIG_ID, id, EGL_NONE};
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count != 1) return nullptr;
    std::unique_ptr<GpuBands> b(new GpuBands);
    b->m_impl = std::make_unique<Impl>();
    Impl& m = *b->m_impl;
    m.display = display;
    // Kept by address: the table must outlive the bands.
    m.gl = &gl;
    m.fenceSync = reinterpret_cast<FenceSyncFn>(SDL_GL_GetProcAddress("glFenceSync"));
    m.clientWaitSync = reinterpret_cast<ClientWaitSyncFn>(SDL_GL_GetProcAddress("glClientWaitSync"));
    m.deleteSync = reinterpret_cast<DeleteSyncFn>(SDL_GL_GetProcAddress("glDeleteSync"));
    if (!m.fenceSync || !m.clientWaitSync || !m.deleteSync) return nullptr;
    m.workers.resize(size_t(bands));
    for (Impl::Worker& w : m.workers) {
        w.context = eglCreateContext(display, config, shared, nullptr);
        // The destructor clears up the contexts made so far; no thread has started yet, so there
        // is none to join.
        if (w.context == EGL_NO_CONTEXT) return nullptr;
    }
    // Started last, when the vector has its final size. The reference to Impl stays good after the
    // return because Impl is on the heap.
    for (size_t i = 0; i < m.workers.size(); ++i) m.workers[i].thread = std::thread([&m, i] { m.Run(i); });
    return b;
}

// Each thread is joined before its context is destroyed, as it lets go of the context on its way
// out.
GpuBands::~GpuBands() {
    if (!m_impl) return;
    Impl& m = *m_impl;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.quit = true;
    }
    m.wake.notify_all();
    for (Impl::Worker& w : m.workers) {
        if (w.thread.joinable()) w.thread.join();
        if (w.context != EGL_NO_CONTEXT) eglDestroyContext(m.display, w.context);
    }
}

int GpuBands::Count() const { return int(m_impl->workers.size()); }

bool GpuBands::Draw(const GlFunctions& gl, const GpuBandDraw& draw) {
    Impl& m = *m_impl;
    const int bands = int(m.workers.size());
    // The top is rounded down to a tile edge: rows 100 to 300 become 64 to 300, which is 4 tiles,
    // the last one partial.
    const int top = std::max(draw.top, 0) / kTile * kTile, bottom = draw.bottom;
    const int tiles = (bottom - top + kTile - 1) / kTile;
    if (tiles < 2) return false;
    Snapshot& s = m.state;
    gl.glGetIntegerv(GL_VIEWPORT, s.viewport);
    gl.glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    gl.glGetIntegerv(GL_SCISSOR_TEST, &s.scissorOn);
    gl.glGetIntegerv(GL_BLEND, &s.blend);
    gl.glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    gl.glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    gl.glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    gl.glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    gl.glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRgb);
    gl.glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqAlpha);
    gl.glGetIntegerv(GL_COLOR_WRITEMASK, s.colourMask);
    gl.glGetIntegerv(GL_CULL_FACE, &s.cull);
    gl.glGetIntegerv(GL_CULL_FACE_MODE, &s.cullMode);
    gl.glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    // The texture binding is read for unit 0, so the caller's active unit is saved and put back.
    GLint unit = 0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    gl.glActiveTexture(GLenum(unit));
    // What this context drew before reaches the target before the bands draw.
    s.ready = m.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The workers wait without a flush flag or a timeout, so the fence must be sent to the GPU
    // here or they might never wake.
    gl.glFlush();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Whole tiles a band, the first bands taking one more where they do not divide.
        int at = top;
        for (int i = 0; i < bands; ++i) {
            // 4 tiles from row 64 to 300 over 3 bands are shared as 2, 1 and 1: rows 64 to 192,
            // 192 to 256 and 256 to 300.
            const int n = tiles / bands + (i < tiles % bands ? 1 : 0);
            m.workers[size_t(i)].top = at;
            // The last band ends at the true bottom. With more bands than tiles, at may have
            // passed it: rows 0 to 100 over 3 bands give 0 to 64, 64 to 128 and an empty 128 to
            // 128.
            at = i == bands - 1 ? std::max(bottom, at) : at + n * kTile;
            m.workers[size_t(i)].bottom = at;
        }
        // The caller's struct, vertices and indices are used in place, which holds because Draw
        // returns only after the last worker is done.
        m.draw = &draw;
        m.pending = bands;
        ++m.job;
    }
    m.wake.notify_all();
    {
        std::unique_lock<std::mutex> lock(m.mutex);
        m.done.wait(lock, [&] { return m.pending == 0; });
    }
    // Deleted only now, when no worker can still be waiting on it.
    if (s.ready) m.deleteSync(s.ready);
    s.ready = nullptr;
    m.draw = nullptr;
    return true;
}

// Fewer indices than this are drawn faster by one context than the bands' hand-over costs.
constexpr uint32_t kGpuBandMinIndices = 6144;

bool GpuDevice::DrawInBands(uint32_t fvf, uint32_t stride, int32_t baseVertex, const uint8_t* indices, uint32_t count,
                            const GpuRect& reach) {
    // Turns away what the workers do not set up: user shaders, depth, several targets,
    // multisampling and other vertex layouts. The accepted vertex is 12 bytes of position, 4 of
    // colour and 8 of texture coordinates, 24 in all.
    if (m_bandCount < 2 || count < kGpuBandMinIndices || m_userShader || fvf != (kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1) ||
        stride != 24 || DepthInUse() || !m_targets[0] || m_targets[1] || m_targets[2] || m_targets[3] ||
        m_targets[0]->m_samples > 1 || reach.bottom <= reach.top) {
        return false;
    }
    // Rows of a 2-D transform only (w is 1 everywhere).
    double m[16];
    // World times view times projection for row vectors, so column 1 (m[1], m[5], m[9], m[13])
    // yields clip y.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double wv = 0, sum = 0;
            for (int k = 0; k < 4; ++k) {
                wv = 0;
                for (int j = 0; j < 4; ++j) wv += double(m_world[r * 4 + j]) * m_view[j * 4 + k];
                sum += wv * m_projection[k * 4 + c];
            }
            m[r * 4 + c] = sum;
        }
    }
    // The last column makes w, and 0, 0, 0, 1 keeps it at 1. Only then is a row a plain sum of x,
    // y and z with no division.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    // A changed band count drops the old workers and allows a new try.
    if (m_bands && m_bands->Count() != m_bandCount) m_bands.reset(), m_bandsTried = false;
    if (!m_bandsTried) {
        // Set before the attempt, so a failed Create is not repeated on every draw.
        m_bandsTried = true;
        m_bands = GpuBands::Create(*m_gl, m_bandCount);
    }
    if (!m_bands) return false;
    const GpuSurface& target = *m_targets[0];
    GpuBandDraw d;
    d.renderbuffer = target.m_renderbuffer != 0;
    d.target = d.renderbuffer ? target.m_renderbuffer : target.m_texture;
    d.vertices = m_stream->m_memory.data() + m_streamOffset;
    d.indices = indices;
    d.indexSize = m_indices->m_indexSize;
    d.count = count;
    d.baseVertex = baseVertex;
    // Target rows from the top, as WrittenRect maps them.
    const GpuViewport& v = m_viewport;
    const double half = 0.5 * v.height;
    // Clip y 1 maps to v.y and -1 to v.y + height. With y 0, height 480, m[5] = -2/480 and m[13] =
    // 1, rowMap[1] is 1 and rowMap[3] is 0, so a vertex at y 100 lands on row 100.
    d.rowMap[0] = -half * m[1], d.rowMap[1] = -half * m[5], d.rowMap[2] = -half * m[9];
    d.rowMap[3] = v.y + half - half * m[13];
    d.top = reach.top, d.bottom = reach.bottom;
    if (!d.target || !m_bands->Draw(*m_gl, d)) return false;
    ++m_bandDraws;
    return true;
}
