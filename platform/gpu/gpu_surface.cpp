// Textures, depth-stencil surfaces, render targets and read-back. Every
// target is drawn into through one framebuffer object with row 0 of the
// target at memory row 0 (the context's clip origin is the upper left).
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/window_sdl.h"

namespace {

// Packs GL_BGRA bytes into 0xAARRGGBB words with shifts, so the result does not depend on the
// processor's byte order. Bytes 10 20 30 FF (hex) become 0xFF302010. count is in pixels: bytes
// must hold four times as many.
void ArgbRowsFromBgra(const uint8_t* bytes, size_t count, uint32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * 4;
        out[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

}  // namespace

// A texture whose creation failed has no device and is left alone here. Otherwise the pending work
// goes out first, while the surface still has its storage, and only then are the device's pointers
// to it cleared and the storage freed.
GpuTexture::~GpuTexture() {
    if (!m_device) return;
    GpuDevice* d = m_device;
    d->ReplayParked();
    // The back buffer keeps the pixels it was composed from.
    if (d->m_composedFrom == &m_surface) d->ComposeNow();
    d->FlushMerged();
    // The slots are cleared directly because SetRenderTarget refuses a null surface in slot 0.
    // That slot may stay empty only until the end of this destructor.
    for (auto& t : d->m_targets) {
        if (t == &m_surface) t = nullptr;
    }
    d->m_textures.erase(std::remove(d->m_textures.begin(), d->m_textures.end(), this), d->m_textures.end());
    for (auto& t : d->m_stageTextures) {
        if (t == this) t = nullptr;
    }
    d->FreeTextureSurface(&m_surface);
    // Slot 0 must hold a surface again, so the back buffer takes over, with its full viewport.
    // Otherwise the remaining set is bound anew, since the framebuffer in use may have been among
    // those just deleted.
    if (!d->m_targets[0]) d->SetRenderTarget(0, &d->m_backBuffer);
    else d->BindTargets();
}

// Forgets the cached framebuffers that carry the surface, or the whole cache when surface is null.
// Entries are found by address, so this must run before a surface dies: a new one at the same
// address would match a stale framebuffer. Deleting the bound one leaves GL on framebuffer 0 until
// the next BindTargets.
void GpuDevice::DropFramebuffers(const GpuSurface* surface) {
    // Runs from the end so that erasing an entry does not shift those still to be looked at.
    for (size_t i = m_fbos.size(); i-- > 0;) {
        const FboEntry& e = m_fbos[i];
        const bool uses = !surface || e.depth == surface || std::find(e.targets, e.targets + 4, surface) != e.targets + 4;
        if (!uses) continue;
        if (m_gl) m_gl->glDeleteFramebuffers(1, &e.fbo);
        m_fbos.erase(m_fbos.begin() + std::ptrdiff_t(i));
    }
}

// Releases the GL side of a texture's surface but leaves its size and format in place. With
// m_valid false, SetRenderTarget and the copy and read calls refuse it.
void GpuDevice::FreeTextureSurface(GpuSurface* s) {
    if (s == m_composedFrom) m_composedFrom = nullptr;  // a reset: the back buffer's pixels are gone too
    DropFramebuffers(s);
    if (s->m_texture && m_gl) m_gl->glDeleteTextures(1, &s->m_texture);
    s->m_texture = 0;
    s->m_valid = false;
    // m_written bounds the pixels that may differ from a cleared target; the full rectangle means
    // nothing is known about them.
    s->m_written = GpuRect{0, 0, s->m_width, s->m_height};
    s->m_uniform.clear();
    s->m_uniformCells = 0;
}

// The bound depth surface counts only while the depth or the stencil test is on. With both off the
// result is null, and BindFramebuffer attaches the keeper in its place.
GpuSurface* GpuDevice::DepthInUse() const {
    return m_states[kGpuRsZEnable] || m_states[kGpuRsStencilEnable] ? m_boundDepth : nullptr;
}

void GpuDevice::BindTargets() { BindFramebuffer(DepthInUse()); }

// Carries out a clear that was only noted on the depth surface, through a temporary framebuffer
// without colour. It leaves framebuffer 0 bound, so the caller must bind its own afterwards.
void GpuDevice::SendPendingClear(GpuSurface* depth) {
    depth->m_clearPending = false;
    const GlFunctions& gl = *m_gl;
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    const bool stencil = depth->m_format == GpuFormat::D24S8;
    gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                 depth->m_renderbuffer);
    // There is no colour attachment, and a draw buffer naming a missing one can make the
    // framebuffer incomplete.
    const GLenum none = GL_NONE;
    gl.glDrawBuffers(1, &none);
    const GpuRect& r = depth->m_clearRect;
    // glClear obeys the scissor, which is how the clear is held to its rectangle: {10, 20, 110,
    // 70} gives glScissor(10, 20, 100, 50). No row flip is needed, as row 0 is the top row.
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // glClear also obeys the depth and stencil write masks; with either closed, that part of the
    // clear would do nothing.
    gl.glDepthMask(GL_TRUE);
    gl.glStencilMask(0xFFFFFFFFu);
    gl.glClearDepth(depth->m_clearDepth);
    gl.glClearStencil(static_cast<GLint>(depth->m_clearStencil));
    gl.glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fbo);
    // Puts back the device's own masks and scissor, which were overridden above.
    ApplyState(kGpuRsZWriteEnable);
    ApplyState(kGpuRsStencilWriteMask);
    ApplyScissor();
}

// Binds the framebuffer for the four current targets plus depth, making it on first use. A null
// depth means the keeper depth buffer, if the targets allow one. The attached depth is recorded
// even without GL.
void GpuDevice::BindFramebuffer(GpuSurface* depth) {
    m_attachedDepth = depth;
    if (!m_gl) return;
    const GlFunctions& gl = *m_gl;
    // Before the search: a keeper that grows drops the framebuffers carrying it.
    const GLuint keeper = depth ? 0 : KeeperDepth();
    // Without a depth surface the test passes every pixel: off, so that it
    // cannot test the keeper depth buffer.
    if (m_states[kGpuRsZEnable] && depth) gl.glEnable(GL_DEPTH_TEST);
    else gl.glDisable(GL_DEPTH_TEST);
    // Must come before the binding below, because it ends on framebuffer 0, and before any draw
    // can test against the old depth values.
    if (depth && depth->m_clearPending) SendPendingClear(depth);
    for (const FboEntry& e : m_fbos) {
        // The slot order is part of the key: targets {A, B} and {B, A} need separate framebuffers,
        // as their draw buffers differ.
        if (e.depth == depth && std::equal(e.targets, e.targets + 4, m_targets)) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
            return;
        }
    }
    // A set not seen before: a framebuffer of its own, the oldest dropped past a few.
    if (m_fbos.size() >= 8) {
        // The front entry is the one made first, not the one unused for longest, since a hit does
        // not move an entry. Eight entries become seven, and the new one makes eight again.
        gl.glDeleteFramebuffers(1, &m_fbos.front().fbo);
        m_fbos.erase(m_fbos.begin());
    }
    // The keeper is not part of the key; a null depth stands for it. That is why KeeperDepth has
    // to drop such entries itself when it grows.
    FboEntry entry{{m_targets[0], m_targets[1], m_targets[2], m_targets[3]}, depth, 0};
    gl.glGenFramebuffers(1, &entry.fbo);
    m_fbos.push_back(entry);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, entry.fbo);
    GLenum drawBuffers[4];
    // Never above the size of drawBuffers. SetRenderTarget refuses slots past the same limits, so
    // no target set through it is left out here.
    const int slots = std::min(4, m_caps.numSimultaneousRTs);
    for (int i = 0; i < slots; ++i) {
        const GpuSurface* s = m_targets[i];
        const GLenum at = GL_COLOR_ATTACHMENT0 + i;
        if (s && s->m_renderbuffer) gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, at, GL_RENDERBUFFER, s->m_renderbuffer);
        else if (s && s->m_texture) gl.glFramebufferTexture2D(GL_FRAMEBUFFER, at, GL_TEXTURE_2D, s->m_texture, 0);
        // Shader output i stays tied to slot i even with gaps: targets {A, null, B} give
        // attachment 0, GL_NONE, attachment 2.
        drawBuffers[i] = s ? at : GL_NONE;
    }
    gl.glDrawBuffers(slots, drawBuffers);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    // May be 0 when the keeper does not fit these targets; attaching renderbuffer 0 simply leaves
    // the depth attachment empty.
    const GLuint rb = depth ? depth->m_renderbuffer : keeper;
    const bool stencil = depth && depth->m_format == GpuFormat::D24S8;
    if (stencil) gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    else gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
}

// Gives one shared depth renderbuffer at least as wide and as high as the largest target. The
// result is 0 without targets, or when one is multisampled or not a texture: the keeper has a
// single sample, and the attachments of a framebuffer must agree in sample count.
uint32_t GpuDevice::KeeperDepth() {
    int w = 0, h = 0;
    for (const GpuSurface* s : m_targets) {
        if (!s) continue;
        if (s->m_samples != 0 || !s->m_texture) return 0;
        w = std::max(w, s->m_width);
        h = std::max(h, s->m_height);
    }
    if (w == 0) return 0;
    // The keeper only grows, each side by itself. From 800 x 600, targets of 1024 x 512 make it
    // 1024 x 600, and later targets up to that size reuse it.
    if (w <= m_keeperWidth && h <= m_keeperHeight) return m_keeperDepth;
    const GlFunctions& gl = *m_gl;
    // Framebuffers made with the smaller one would draw only within it.
    for (size_t i = m_fbos.size(); i-- > 0;) {
        // Entries with a depth surface of their own do not carry the keeper and can stay.
        if (m_fbos[i].depth) continue;
        gl.glDeleteFramebuffers(1, &m_fbos[i].fbo);
        m_fbos.erase(m_fbos.begin() + std::ptrdiff_t(i));
    }
    // The renderbuffer's name is kept when it grows; only its storage is replaced, and its
    // contents are lost.
    if (!m_keeperDepth) gl.glGenRenderbuffers(1, &m_keeperDepth);
    m_keeperWidth = std::max(w, m_keeperWidth);
    m_keeperHeight = std::max(h, m_keeperHeight);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_keeperDepth);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH_COMPONENT16, m_keeperWidth, m_keeperHeight);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return m_keeperDepth;
}

// The caller owns the result, while m_textures keeps a plain pointer that the destructor removes.
// Every failure leaves *texture null. Without GL only the sizes, format and usage are kept.
GpuResult GpuDevice::CreateTexture(int width, int height, uint32_t usage, GpuFormat format, std::unique_ptr<GpuTexture>* texture) {
    texture->reset();
    if (width <= 0 || height <= 0 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return GpuResult::InvalidCall;
    const bool small = format == GpuFormat::A4R4G4B4;
    if (format != GpuFormat::A8R8G8B8 && format != GpuFormat::X8R8G8B8 && !small) return GpuResult::NotAvailable;
    // The four-bit format can be sampled but not drawn into.
    if (small && (usage & kGpuUsageRenderTarget)) return GpuResult::NotAvailable;
    if (!m_gl) {
        std::unique_ptr<GpuTexture> t(new GpuTexture);
        t->m_device = this;
        t->m_usage = usage;
        t->m_surface.m_width = width;
        t->m_surface.m_height = height;
        t->m_surface.m_format = format;
        t->m_surface.m_written = GpuRect{0, 0, width, height};
        m_textures.push_back(t.get());
        *texture = std::move(t);
        return GpuResult::Ok;
    }
    const GlFunctions& gl = *m_gl;
    // Empties the error queue, so that the check after the allocation reports this allocation and
    // not an earlier call.
    Gl_DrainErrors(gl);
    std::unique_ptr<GpuTexture> t(new GpuTexture);
    t->m_device = this;
    t->m_usage = usage;
    GpuSurface& s = t->m_surface;
    s.m_width = width;
    s.m_height = height;
    s.m_format = format;
    s.m_texture = NewColourStorage(width, height, small, (usage & kGpuUsageRenderTarget) != 0);
    if (gl.glGetError() != GL_NO_ERROR) {
        FreeTextureSurface(&s);
        // Without a device the destructor returns at once: the storage is already freed and the
        // texture was never listed.
        t->m_device = nullptr;
        return GpuResult::OutOfVideoMemory;
    }
    s.m_tracksUniform = (usage & kGpuUsageRenderTarget) != 0;
    // Storage made without data has undefined pixels. A target is cleared to a known state, while
    // a plain texture is marked as unknown throughout.
    if (usage & kGpuUsageRenderTarget) ClearNewTarget(&s);
    else s.m_written = GpuRect{0, 0, width, height};
    m_textures.push_back(t.get());
    *texture = std::move(t);
    return GpuResult::Ok;
}

uint32_t GpuDevice::NewColourStorage(int width, int height, bool small, bool target) {
    const GlFunctions& gl = *m_gl;
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // Targets are kept as B, G, R, A bytes (a format without a size keeps
    // the bytes as given), as the window's buffer is: the present's copy of
    // the back buffer or of a composed target into the window is then a
    // plain copy of rows, many times cheaper than a conversion from R, G, B,
    // A. Draws into them go through the same path as into R, G, B, A
    // targets while the keeper depth buffer is attached.
    if (small) gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, width, height, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, nullptr);
    else gl.glTexImage2D(GL_TEXTURE_2D, 0, target ? GL_RGBA : GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps. With only level 0 present, the texture would
    // be incomplete and could not be sampled without these settings.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Merged draws go out first, before ClearStorage changes the framebuffer, the colour mask and the
// scissor. An empty m_written then records that all pixels hold the clear colour 0.
void GpuDevice::ClearNewTarget(GpuSurface* s) {
    FlushMerged();
    ClearStorage(s->m_texture, 0);
    // Unknown where the clear did not take.
    s->m_written = m_gl->glGetError() == GL_NO_ERROR ? GpuRect() : GpuRect{0, 0, s->m_width, s->m_height};
}

// Clears one whole texture through a temporary framebuffer, whatever targets are bound, then
// restores the bound set and the states it touched.
void GpuDevice::ClearStorage(uint32_t texture, uint32_t argb) {
    const GlFunctions& gl = *m_gl;
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    gl.glDrawBuffers(1, &drawBuffer);
    // glClear obeys the scissor and the colour mask, so both are opened to reach every pixel and
    // channel.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Gl_ClearColour(gl, argb);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fbo);
    BindTargets();
    ApplyState(kGpuRsColorWriteEnable);
    ApplyState(kGpuRsScissorTestEnable);
}

// Sends a back buffer clear that was held back. The flag drops first, so the clear is sent once
// however many callers ask. The framebuffer of the current targets must be bound on entry, as the
// second path clears straight into it.
void GpuDevice::SendBackClear() {
    if (!m_backClearKept) return;
    m_backClearKept = false;
    // glClear fills every attached target, so the bound framebuffer will do only when the back
    // buffer is alone in it.
    if (m_targets[0] != &m_backBuffer || m_targets[1] || m_targets[2] || m_targets[3]) {
        ClearStorage(m_backBuffer.m_texture, m_backClearArgb);
        return;
    }
    // Through the framebuffer the draws use: the software renderer then
    // clears within the pass that draws, as it would have at the clear.
    const GlFunctions& gl = *m_gl;
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Gl_ClearColour(gl, m_backClearArgb);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    ApplyState(kGpuRsColorWriteEnable);
    ApplyState(kGpuRsScissorTestEnable);
}

// Works as CreateTexture does: the caller owns the surface, the device lists a plain pointer, and
// *surface stays null on failure. Without GL there is no renderbuffer.
GpuResult GpuDevice::CreateDepthStencilSurface(int width, int height, GpuFormat format,
                                                std::unique_ptr<GpuDepthSurface>* surface) {
    surface->reset();
    if (width <= 0 || height <= 0 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return GpuResult::InvalidCall;
    if (format != GpuFormat::D24S8 && format != GpuFormat::D16) return GpuResult::NotAvailable;
    std::unique_ptr<GpuDepthSurface> d(new GpuDepthSurface);
    d->m_device = this;
    GpuSurface& s = d->m_surface;
    s.m_width = width;
    s.m_height = height;
    s.m_format = format;
    s.m_depth = true;
    if (m_gl) {
        const GlFunctions& gl = *m_gl;
        Gl_DrainErrors(gl);
        gl.glGenRenderbuffers(1, &s.m_renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, s.m_renderbuffer);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, format == GpuFormat::D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                                            width, height);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glDeleteRenderbuffers(1, &s.m_renderbuffer);
            // Keeps the destructor from deleting the renderbuffer a second time, as its name is
            // still in the surface.
            d->m_device = nullptr;
            return GpuResult::OutOfVideoMemory;
        }
    }
    m_depthSurfaces.push_back(d.get());
    *surface = std::move(d);
    return GpuResult::Ok;
}

// Pending draws may still test against this surface, so they are sent before its framebuffers and
// storage go.
GpuDepthSurface::~GpuDepthSurface() {
    if (!m_device) return;
    GpuDevice* d = m_device;
    d->ReplayParked();
    d->FlushMerged();
    d->m_depthSurfaces.erase(std::remove(d->m_depthSurfaces.begin(), d->m_depthSurfaces.end(), this), d->m_depthSurfaces.end());
    d->DropFramebuffers(&m_surface);
    if (d->m_gl && m_surface.m_renderbuffer) d->m_gl->glDeleteRenderbuffers(1, &m_surface.m_renderbuffer);
    m_surface.m_renderbuffer = 0;
    m_surface.m_valid = false;
    if (d->m_boundDepth == &m_surface) {
        // With no bound depth, BindTargets falls back to the keeper.
        d->m_boundDepth = nullptr;
        d->BindTargets();
    }
}

// Slot 0 can never be emptied, while the others accept null. All checks come before any change, so
// a refused call leaves the targets as they were.
GpuResult GpuDevice::SetRenderTarget(int slot, GpuSurface* surface) {
    if (slot < 0 || slot >= m_caps.numSimultaneousRTs || slot >= 4) return GpuResult::InvalidCall;
    if (surface && (!surface->m_valid || surface->m_depth)) return GpuResult::InvalidCall;
    if (!surface && slot == 0) return GpuResult::InvalidCall;
    // When the merged draws cannot be parked they are flushed here, while the old targets are
    // still bound; after the next line they would land in the new ones.
    if (!ParkMerged(slot, surface)) FlushMerged();
    m_targets[slot] = surface;
    BindTargets();
    if (slot == 0) {
        // A new slot 0 resets the viewport to the whole surface: a 320 x 240 target gives 0, 0,
        // 320, 240 with depth 0 to 1. The other slots leave it alone.
        m_viewport = GpuViewport{0, 0, surface->m_width, surface->m_height, 0.0f, 1.0f};
        ApplyViewportAndScissor();
    }
    return GpuResult::Ok;
}

GpuSurface* GpuDevice::GetRenderTarget(int slot) const { return (slot >= 0 && slot < 4) ? m_targets[slot] : nullptr; }

// Null unbinds the depth surface. Merged draws go out against the old one first. The new one is
// attached only while a depth or stencil test is on, as DepthInUse decides.
GpuResult GpuDevice::SetDepthStencilSurface(GpuSurface* surface) {
    if (surface && (!surface->m_valid || !surface->m_depth)) return GpuResult::InvalidCall;
    FlushMerged();
    m_boundDepth = surface;
    BindTargets();
    return GpuResult::Ok;
}

// Leaves GL_READ_FRAMEBUFFER ready for a read or blit from the surface. The caller turns the
// scissor off first, since it would clip the resolve, and calls BindTargets when done.
void GpuDevice::BindReadSource(GpuSurface* surface) {
    const GlFunctions& gl = *m_gl;
    // The software renderer copies and reads on the processor, and waits
    // only for the first queued draw it finds using the source: one that
    // samples it hides a later one still drawing into it, whose pixels the
    // copy would miss. Every queued draw is finished first, except for the
    // back buffer, which nothing samples (the present reads it every frame).
    if (surface != &m_backBuffer) gl.glFinish();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    // For a surface without a texture this passes name 0, which detaches what the shared read
    // framebuffer held before; the renderbuffer is then attached.
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->m_texture, 0);
    if (!surface->m_texture) {
        gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->m_renderbuffer);
    }
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (surface->m_samples == 0) return;
    // A multisampled surface is resolved into the single-sample copy first
    // (a resolving copy can neither flip nor scale).
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    // The whole surface is resolved at its own coordinates, so the caller's rectangle stays valid
    // in the copy.
    gl.glBlitFramebuffer(0, 0, surface->m_width, surface->m_height, 0, 0, surface->m_width, surface->m_height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
}

// Fills argb with width x height words, top row first, so the caller must provide that much room.
// The bounds are tested as width > m_width - x because x + width could overflow.
GpuResult GpuDevice::ReadSurface(GpuSurface* surface, int x, int y, int width, int height, uint32_t* argb) {
    if (!m_gl ||!surface || !surface->m_valid || surface->m_depth || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        width > surface->m_width - x || height > surface->m_height - y) {
        return GpuResult::InvalidCall;
    }
    // Parked draws, merged draws and then the held back clear are sent in this order, so that the
    // pixels read include all of them.
    ReplayParked();
    FlushMerged();
    if (surface == &m_backBuffer) SendBackClear();
    // A composed back buffer's pixels are its texture's.
    if (surface == &m_backBuffer && m_composedFrom) surface = m_composedFrom;
    const GlFunctions& gl = *m_gl;
    gl.glDisable(GL_SCISSOR_TEST);
    BindReadSource(surface);
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    // Rows of four-byte pixels are always a multiple of 4 long, so the packing adds no padding and
    // the buffer can be converted in one run.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
    ArgbRowsFromBgra(bytes.data(), size_t(width) * height, argb);
    BindTargets();
    ApplyState(kGpuRsScissorTestEnable);
    return gl.glGetError() == GL_NO_ERROR ? GpuResult::Ok : GpuResult::InvalidCall;
}

// Copies a rectangle of equal size between colour surfaces; both rectangles must lie wholly
// inside. The destination's written area grows even without GL, where nothing else happens.
GpuResult GpuDevice::CopySurfaceRect(GpuSurface* source, int sx, int sy, GpuSurface* dest, int dx, int dy, int width,
                                     int height) {
    auto inside = [](const GpuSurface* s, int x, int y, int w, int h) {
        return s && s->m_valid && !s->m_depth && x >= 0 && y >= 0 && w > 0 && h > 0 && w <= s->m_width - x &&
               h <= s->m_height - y;
    };
    if (!inside(source, sx, sy, width, height) || !inside(dest, dx, dy, width, height)) return GpuResult::InvalidCall;
    dest->Widen(GpuRect{dx, dy, dx + width, dy + height});
    if (!m_gl) return GpuResult::Ok;
    ReplayParked();
    // While the back buffer is only composed from a texture, writing to either would break the
    // link: a changed texture would alter the back buffer, and a write to the back buffer needs
    // its own pixels. The composition is therefore carried out first.
    if (m_composedFrom && (dest == &m_backBuffer || dest == m_composedFrom)) ComposeNow();
    FlushMerged();
    if (source == &m_backBuffer || dest == &m_backBuffer) SendBackClear();
    if (source == &m_backBuffer && m_composedFrom) source = m_composedFrom;
    // GL leaves a blit within one surface undefined where the rectangles
    // meet: the rectangle goes through a texture of its own.
    if (source == dest && dx < sx + width && sx < dx + width && dy < sy + height && sy < dy + height) {
        // With sx 0 and width 100, dx 50 overlaps and comes here, while dx 100 only touches and is
        // copied directly, given equal rows. The staging texture is freed on return.
        std::unique_ptr<GpuTexture> staging;
        const GpuResult made = CreateTexture(width, height, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &staging);
        if (made != GpuResult::Ok) return made;
        const GpuResult first = BlitRect(source, sx, sy, staging->Surface(), 0, 0, width, height);
        if (first != GpuResult::Ok) return first;
        return BlitRect(staging->Surface(), 0, 0, dest, dx, dy, width, height);
    }
    return BlitRect(source, sx, sy, dest, dx, dy, width, height);
}

// Takes rectangles already checked by the caller. Source and destination sizes are equal, so the
// blit is a copy without scaling.
GpuResult GpuDevice::BlitRect(GpuSurface* source, int sx, int sy, GpuSurface* dest, int dx, int dy, int width, int height) {
    const GlFunctions& gl = *m_gl;
    // A blit is clipped by the scissor, and so is the resolve inside BindReadSource.
    gl.glDisable(GL_SCISSOR_TEST);
    // Comes before the destination is bound, since resolving a multisampled source changes the
    // draw framebuffer.
    BindReadSource(source);
    // The destination through a framebuffer of its own, so that the bound set is untouched.
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (dest->m_texture) gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dest->m_texture, 0);
    else gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, dest->m_renderbuffer);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    gl.glDrawBuffers(1, &drawBuffer);
    gl.glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fbo);
    BindTargets();
    ApplyState(kGpuRsScissorTestEnable);
    return gl.glGetError() == GL_NO_ERROR ? GpuResult::Ok : GpuResult::InvalidCall;
}

// Reads the window's own buffer, framebuffer 0, and not the device's back buffer surface. The size
// is stored before it is checked, so an empty window still reports its size along with
// InvalidCall.
GpuResult GpuDevice::ReadPresented(int* width, int* height, std::vector<uint32_t>* argb) {
    if (!m_gl) return GpuResult::InvalidCall;
    FlushMerged();
    const GlFunctions& gl = *m_gl;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Window_SdlWindow(m_window), &w, &h);
    *width = w;
    *height = h;
    if (w <= 0 || h <= 0) return GpuResult::InvalidCall;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glReadBuffer(GL_BACK);
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
    argb->resize(size_t(w) * h);
    // The window's rows run from the bottom.
    for (int row = 0; row < h; ++row) {
        // Flips the rows to put the top one first: with h 3, output row 0 comes from read row 2
        // and row 2 from row 0. The size_t casts keep the offsets from overflowing an int.
        ArgbRowsFromBgra(bytes.data() + size_t(h - 1 - row) * w * 4, size_t(w), argb->data() + size_t(row) * w);
    }
    BindTargets();
    return gl.glGetError() == GL_NO_ERROR ? GpuResult::Ok : GpuResult::InvalidCall;
}
