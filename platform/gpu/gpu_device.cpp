// The device on OpenGL: its states, reset, scenes, clears and present. The
// back buffer is a texture of its own (a renderbuffer when multisampled) that
// Present copies, flipped and scaled, into the window.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_context.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

namespace {

GLenum CompareFunc(uint32_t v) {
    static const GLenum k[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return (v >= 1 && v <= 8) ? k[v - 1] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v) {
    static const GLenum k[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return (v >= 1 && v <= 11) ? k[v - 1] : GL_ONE;
}

GLenum BlendEquation(uint32_t v) {
    static const GLenum k[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return (v >= 1 && v <= 5) ? k[v - 1] : GL_FUNC_ADD;
}

GLenum StencilOp(uint32_t v) {
    static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return (v >= 1 && v <= 8) ? k[v - 1] : GL_KEEP;
}

void DefaultStates(uint32_t* s, bool depth) {
    std::memset(s, 0, sizeof(uint32_t) * kGpuRenderStateCount);
    s[kGpuRsZEnable] = depth ? 1 : 0;
    s[kGpuRsFillMode] = 3;
    s[kGpuRsZWriteEnable] = 1;
    s[kGpuRsSrcBlend] = kGpuBlendOne;
    s[kGpuRsDestBlend] = kGpuBlendZero;
    s[kGpuRsCullMode] = kGpuCullCCW;
    s[kGpuRsZFunc] = kGpuCmpLessEqual;
    s[kGpuRsAlphaFunc] = kGpuCmpAlways;
    s[kGpuRsStencilFail] = s[kGpuRsStencilZFail] = s[kGpuRsStencilPass] = kGpuStencilOpKeep;
    s[kGpuRsStencilFunc] = kGpuCmpAlways;
    s[kGpuRsStencilMask] = s[kGpuRsStencilWriteMask] = 0xFFFFFFFFu;
    // Off until asked, unlike the device the runner was written for: the
    // runner sets it before any draw, and a draw made without it stays unlit.
    s[kGpuRsLighting] = 0;
    s[kGpuRsColorWriteEnable] = 0xF;
    s[kGpuRsBlendOp] = kGpuBlendOpAdd;
    s[kGpuRsSrcBlendAlpha] = kGpuBlendOne;
    s[kGpuRsDestBlendAlpha] = kGpuBlendZero;
    s[kGpuRsBlendOpAlpha] = kGpuBlendOpAdd;
}

}  // namespace

GpuDevice::~GpuDevice() {
    m_mergedVertices = 0;
    // Textures outliving the device lose their storage with the context.
    for (GpuTexture* t : m_textures) {
        t->m_device = nullptr;
        t->m_surface.m_valid = false;
    }
    for (GpuDepthSurface* d : m_depthSurfaces) {
        d->m_device = nullptr;
        d->m_surface.m_valid = false;
    }
    for (GpuBuffer* b : m_buffers) {
        b->m_device = nullptr;
        b->m_buffer = 0;
    }
    // Programs go with the context.
    for (GpuShader* s : m_shaders) {
        s->m_device = nullptr;
        s->m_program = s->m_plainProgram = 0;
    }
    m_userShader = nullptr;
    if (m_context) {
        FreeDrawObjects();
        SDL_GL_MakeCurrent(Window_SdlWindow(m_window), static_cast<SDL_GLContext>(m_context));
        FreeBackBuffer();
        DropFramebuffers(nullptr);
        const GLuint fbos[] = {m_readFbo, m_resolveFbo};
        m_gl->glDeleteFramebuffers(2, fbos);
        m_gl->glDeleteRenderbuffers(1, &m_keeperDepth);
        GpuContext_Destroy(m_context);
    }
}

void GpuDevice::FreeBackBuffer() {
    DropFramebuffers(&m_backBuffer);
    DropFramebuffers(&m_depthStencil);
    const GLuint rbs[] = {m_backBuffer.m_renderbuffer, m_depthStencil.m_renderbuffer, m_resolveColour};
    m_gl->glDeleteRenderbuffers(3, rbs);
    if (m_backBuffer.m_texture) m_gl->glDeleteTextures(1, &m_backBuffer.m_texture);
    m_backBuffer.m_renderbuffer = m_depthStencil.m_renderbuffer = m_resolveColour = m_backBuffer.m_texture = 0;
    m_backBuffer.m_valid = m_depthStencil.m_valid = false;
    ReleaseStore();
    m_composedFrom = nullptr;
    m_backClearKept = false;
    if (m_spareStore.m_texture) m_gl->glDeleteTextures(1, &m_spareStore.m_texture);
    m_spareStore = GpuSurface();
}

bool GpuDevice::CreateBackBuffer() {
    const GlFunctions& gl = *m_gl;
    const int w = m_params.backBufferWidth, h = m_params.backBufferHeight;
    const int samples = m_params.multiSampleType;
    Gl_DrainErrors(gl);
    auto makeRb = [&](GLenum format, int s) {
        GLuint rb = 0;
        gl.glGenRenderbuffers(1, &rb);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, w, h);
        return rb;
    };
    m_backBuffer = GpuSurface();
    m_backBuffer.m_width = w;
    m_backBuffer.m_height = h;
    m_backBuffer.m_format = GpuFormat::A8R8G8B8;
    m_backBuffer.m_samples = samples;
    m_backBuffer.m_written = GpuRect{0, 0, w, h};
    m_backBuffer.m_tracksUniform = true;
    if (samples == 0) {
        // Kept as B, G, R, A bytes, as the window's buffer is (see NewColourStorage).
        m_backBuffer.m_texture = NewColourStorage(w, h, false, true);
    } else {
        m_backBuffer.m_renderbuffer = makeRb(GL_RGBA8, samples);
    }
    if (samples > 0) {
        m_resolveColour = makeRb(GL_RGBA8, 0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_resolveColour);
    }
    m_depthStencil = GpuSurface();
    m_depthStencil.m_valid = m_params.enableAutoDepthStencil;
    if (m_params.enableAutoDepthStencil) {
        const bool d16 = m_params.autoDepthStencilFormat == GpuFormat::D16;
        m_depthStencil.m_width = w;
        m_depthStencil.m_height = h;
        m_depthStencil.m_format = d16 ? GpuFormat::D16 : GpuFormat::D24S8;
        m_depthStencil.m_depth = true;
        m_depthStencil.m_samples = samples;
        m_depthStencil.m_renderbuffer = makeRb(d16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, samples);
    }
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR;
}

void GpuDevice::ApplyViewportAndScissor() {
    m_shaderDirty = true;  // the pixel-centre offset and the guard band depend on the viewport size
    if (!m_gl) return;
    const GlFunctions& gl = *m_gl;
    const GpuViewport& v = m_viewport;
    // A guard band: GL's viewport is k times the device's about the same
    // centre (k a power of two, so that the shader's scale by 1 / k is
    // exact) and the scissor keeps drawing inside the device's. The software
    // renderer then clips almost nothing, and its clipping of a primitive
    // that crosses the viewport costs far more than the pixels it saves.
    if (!m_maxViewport) {
        GLint dims[2] = {0, 0};
        gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
        m_maxViewport = std::max(1, std::min(dims[0], dims[1]));
    }
    m_guard = 1;
    if (v.width % 2 == 0 && v.height % 2 == 0) {
        while (m_guard < 4 && int64_t(std::max(v.width, v.height)) * m_guard * 2 <= m_maxViewport) m_guard *= 2;
    }
    const int k = m_guard;
    // Rows count from the top in both the target's memory and these rectangles.
    gl.glViewport(v.x - (k - 1) * (v.width / 2), v.y - (k - 1) * (v.height / 2), v.width * k, v.height * k);
    gl.glDepthRange(v.minZ, v.maxZ);
    ApplyScissor();
}

GpuRect GpuDevice::DrawRect() const {
    const GpuViewport& v = m_viewport;
    GpuRect r{v.x, v.y, v.x + v.width, v.y + v.height};
    if (m_states[kGpuRsScissorTestEnable]) {
        r.left = std::max(r.left, m_scissor.left);
        r.top = std::max(r.top, m_scissor.top);
        r.right = std::min(r.right, m_scissor.right);
        r.bottom = std::min(r.bottom, m_scissor.bottom);
    }
    return r;
}

void GpuDevice::ApplyScissor() {
    if (!m_gl) return;
    const GlFunctions& gl = *m_gl;
    const GpuRect r = DrawRect();
    if (m_states[kGpuRsScissorTestEnable] || m_guard > 1) gl.glEnable(GL_SCISSOR_TEST);
    else gl.glDisable(GL_SCISSOR_TEST);
    gl.glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void GpuDevice::ApplyState(uint32_t state) {
    if (!m_gl) return;
    const GlFunctions& gl = *m_gl;
    const uint32_t* s = m_states;
    auto enable = [&](GLenum cap, bool on) { on ? gl.glEnable(cap) : gl.glDisable(cap); };
    switch (state) {
        case kGpuRsZEnable:
            // Binding the targets sets the test as well.
            if (DepthInUse() != m_attachedDepth) BindTargets();
            else enable(GL_DEPTH_TEST, s[kGpuRsZEnable] != 0 && m_attachedDepth);
            break;
        case kGpuRsZWriteEnable:
            gl.glDepthMask(s[kGpuRsZWriteEnable] ? GL_TRUE : GL_FALSE);
            break;
        case kGpuRsZFunc:
            gl.glDepthFunc(CompareFunc(s[kGpuRsZFunc]));
            break;
        case kGpuRsAlphaBlendEnable:
            m_blendHeld = false;
            enable(GL_BLEND, s[kGpuRsAlphaBlendEnable] != 0);
            break;
        case kGpuRsSrcBlend: case kGpuRsDestBlend: case kGpuRsSeparateAlphaBlendEnable:
        case kGpuRsSrcBlendAlpha: case kGpuRsDestBlendAlpha: {
            const bool separate = s[kGpuRsSeparateAlphaBlendEnable] != 0;
            gl.glBlendFuncSeparate(BlendFactor(s[kGpuRsSrcBlend]), BlendFactor(s[kGpuRsDestBlend]),
                                   BlendFactor(s[separate ? kGpuRsSrcBlendAlpha : kGpuRsSrcBlend]),
                                   BlendFactor(s[separate ? kGpuRsDestBlendAlpha : kGpuRsDestBlend]));
            if (state == kGpuRsSeparateAlphaBlendEnable) ApplyState(kGpuRsBlendOp);
            break;
        }
        case kGpuRsBlendOp: case kGpuRsBlendOpAlpha: {
            const bool separate = s[kGpuRsSeparateAlphaBlendEnable] != 0;
            gl.glBlendEquationSeparate(BlendEquation(s[kGpuRsBlendOp]),
                                       BlendEquation(s[separate ? kGpuRsBlendOpAlpha : kGpuRsBlendOp]));
            break;
        }
        case kGpuRsCullMode:
            // Triangles clockwise on the screen (rows from the top) face the
            // viewer. The upper-left clip origin reverses the facing of window
            // coordinates, so that clockwise is GL's clockwise; a context
            // without it flips rows in the projection, where it is GL's
            // counter-clockwise.
            enable(GL_CULL_FACE, s[kGpuRsCullMode] != kGpuCullNone);
            gl.glFrontFace(m_caps.upperLeftOrigin ? GL_CW : GL_CCW);
            gl.glCullFace(s[kGpuRsCullMode] == kGpuCullCW ? GL_FRONT : GL_BACK);
            break;
        case kGpuRsColorWriteEnable: {
            const uint32_t m = s[kGpuRsColorWriteEnable];
            gl.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
            break;
        }
        case kGpuRsFillMode:
            // Core profiles know only both faces at once.
            gl.glPolygonMode(GL_FRONT_AND_BACK, s[kGpuRsFillMode] == kGpuFillPoint       ? GL_POINT
                                                : s[kGpuRsFillMode] == kGpuFillWireframe ? GL_LINE
                                                                                         : GL_FILL);
            break;
        case kGpuRsScissorTestEnable:
            ApplyScissor();
            break;
        case kGpuRsStencilEnable:
            enable(GL_STENCIL_TEST, s[kGpuRsStencilEnable] != 0);
            if (DepthInUse() != m_attachedDepth) BindTargets();
            break;
        case kGpuRsStencilFunc: case kGpuRsStencilRef: case kGpuRsStencilMask:
            gl.glStencilFunc(CompareFunc(s[kGpuRsStencilFunc]), static_cast<GLint>(s[kGpuRsStencilRef]), s[kGpuRsStencilMask]);
            break;
        case kGpuRsStencilWriteMask:
            gl.glStencilMask(s[kGpuRsStencilWriteMask]);
            break;
        case kGpuRsStencilFail: case kGpuRsStencilZFail: case kGpuRsStencilPass:
            gl.glStencilOp(StencilOp(s[kGpuRsStencilFail]), StencilOp(s[kGpuRsStencilZFail]), StencilOp(s[kGpuRsStencilPass]));
            break;
        default:
            m_shaderDirty = true;  // alpha test and fog are read by our shader
            break;
    }
}

void GpuDevice::ApplyAllStates() {
    for (uint32_t i = 0; i < kGpuRenderStateCount; ++i) ApplyState(i);
    ApplyViewportAndScissor();
}

void GpuDevice::SetSwapInterval() {
    // Drivers without a swap interval (offscreen) simply refuse.
    SDL_GL_SetSwapInterval(m_params.presentationInterval == GpuPresentInterval::Immediate ? 0 : 1);
}

GpuResult GpuDevice::TestCooperativeLevel() {
    CheckLost();
    if (m_lost == 1) {
        m_lost = 2;  // the next look finds it ready to be reset
        return GpuResult::DeviceLost;
    }
    return m_lost == 2 ? GpuResult::DeviceNotReset : GpuResult::Ok;
}

void GpuDevice::SimulateLoss() {
    ReplayParked();
    FlushMerged();
    m_lost = 1;
}

GpuResult GpuDevice::Reset(GpuPresentParams* params) {
    ReplayParked();
    FlushMerged();
    if (m_lost == 1) return GpuResult::DeviceLost;
    if (!m_gl) {
        for (GpuTexture* t : m_textures) {
            if (t->m_usage & kGpuUsageRenderTarget) t->m_surface.m_valid = false;
        }
        m_params = *params;
        m_backBuffer.m_width = m_depthStencil.m_width = params->backBufferWidth;
        m_backBuffer.m_height = m_depthStencil.m_height = params->backBufferHeight;
        std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
        m_targets[0] = &m_backBuffer;
        m_viewport = GpuViewport{0, 0, params->backBufferWidth, params->backBufferHeight, 0.0f, 1.0f};
        m_scissor = GpuRect{0, 0, params->backBufferWidth, params->backBufferHeight};
        m_lost = 0;
        return GpuResult::Ok;
    }
    GpuFaults& faults = Gpu_Faults();
    // A refused reset, like a failed one, leaves the device waiting for another.
    if ((params->swapEffect == GpuSwapEffect::FlipEx && (!m_extended || params->backBufferCount < 2)) ||
        (params->multiSampleType != 0 && (params->multiSampleType < 2 || params->multiSampleType > m_caps.maxSamples ||
                                          (faults.failMultisample > 0 && params->multiSampleType >= faults.failMultisample)))) {
        if (m_readFbo) m_lost = 2;
        return GpuResult::InvalidCall;
    }
    SDL_Window* sdl = Window_SdlWindow(params->deviceWindow ? params->deviceWindow : m_window);
    SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(m_context));
    const GlFunctions& gl = *m_gl;
    const bool creating = m_readFbo == 0;
    if (creating) {
        gl.glGenFramebuffers(1, &m_readFbo);
        gl.glGenFramebuffers(1, &m_resolveFbo);
        DefaultStates(m_states, params->enableAutoDepthStencil);
        DefaultDrawState();
    }
    // Render-target textures do not survive a reset.
    for (GpuTexture* t : m_textures) {
        if (t->m_usage & kGpuUsageRenderTarget) FreeTextureSurface(&t->m_surface);
    }
    FreeBackBuffer();
    if (params->deviceWindow) m_window = params->deviceWindow;
    Window_SetFullScreen(m_window, !params->windowed);
    if (params->backBufferWidth <= 0 || params->backBufferHeight <= 0) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdl, &w, &h);
        if (params->backBufferWidth <= 0) params->backBufferWidth = std::max(1, w);
        if (params->backBufferHeight <= 0) params->backBufferHeight = std::max(1, h);
    }
    m_params = *params;
    // From here a failure leaves no back buffer: the device waits for another
    // reset, as one that was lost does.
    std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
    m_boundDepth = nullptr;
    const bool refused = !creating && faults.failReset > 0 && faults.failReset--;
    if (refused || !CreateBackBuffer()) {
        FreeBackBuffer();
        m_lost = 2;
        return refused ? GpuResult::InvalidCall : GpuResult::OutOfVideoMemory;
    }
    m_targets[0] = &m_backBuffer;
    m_boundDepth = m_params.enableAutoDepthStencil ? &m_depthStencil : nullptr;
    BindTargets();
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        FreeBackBuffer();
        m_lost = 2;
        return GpuResult::OutOfVideoMemory;
    }
    m_viewport = GpuViewport{0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
    m_scissor = GpuRect{0, 0, m_params.backBufferWidth, m_params.backBufferHeight};
    ApplyAllStates();
    SetSwapInterval();
    m_lost = 0;
    return GpuResult::Ok;
}

void GpuDevice::DefaultDrawState() {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m_world, kIdentity, sizeof kIdentity);
    std::memcpy(m_view, kIdentity, sizeof kIdentity);
    std::memcpy(m_projection, kIdentity, sizeof kIdentity);
    for (auto& s : m_samplers) {
        std::fill(std::begin(s), std::end(s), 0u);
        s[kGpuSampAddressU] = s[kGpuSampAddressV] = kGpuAddressWrap;
        s[kGpuSampMagFilter] = s[kGpuSampMinFilter] = kGpuTexfPoint;
    }
    m_colourOp = m_alphaOp = kGpuTopModulate;
    m_shaderDirty = true;
}

std::unique_ptr<GpuDevice> GpuDevice::CreateRecording(const GpuPresentParams& params) {
    std::unique_ptr<GpuDevice> d(new GpuDevice);
    d->m_caps.maxTextureWidth = d->m_caps.maxTextureHeight = 16384;
    d->m_caps.rasterCaps = kGpuRasterFogVertex | kGpuRasterFogTable;
    d->m_caps.vertexShaderVersion = 0xFFFE0300u;
    d->m_caps.pixelShaderVersion = 0xFFFF0300u;
    DefaultStates(d->m_states, params.enableAutoDepthStencil);
    d->DefaultDrawState();
    d->m_backBuffer.m_format = GpuFormat::A8R8G8B8;
    d->m_depthStencil.m_format = GpuFormat::D24S8;
    d->m_depthStencil.m_depth = true;
    GpuPresentParams p = params;
    d->Reset(&p);
    d->m_boundDepth = params.enableAutoDepthStencil ? &d->m_depthStencil : nullptr;
    return d;
}

GpuResult GpuDevice::BeginScene() {
    if (m_inScene) return GpuResult::InvalidCall;
    m_inScene = true;
    return GpuResult::Ok;
}

GpuResult GpuDevice::EndScene() {
    if (!m_inScene) return GpuResult::InvalidCall;
    FlushMerged();
    m_inScene = false;
    return GpuResult::Ok;
}

GpuResult GpuDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    FlushMerged();
    if (m_lost) return GpuResult::Ok;  // calls on a lost device do nothing
    if (!m_gl) {
        Record(GpuOp::Clear, flags, argb);
        return GpuResult::Ok;
    }
    const GlFunctions& gl = *m_gl;
    GLbitfield bits = 0;
    if (flags & kGpuClearTarget) bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & kGpuClearZBuffer) && m_boundDepth) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & kGpuClearStencil) && m_boundDepth && m_boundDepth->m_format == GpuFormat::D24S8) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return flags ? GpuResult::InvalidCall : GpuResult::Ok;
    // Write masks do not apply to a clear.
    const GpuRect r = DrawRect();
    if (r.right <= r.left || r.bottom <= r.top) return GpuResult::Ok;
    BeforeClear(flags, r);
    // A clear of depth and stencil of a surface that is not attached now
    // waits until it is: a colour clear then goes to the framebuffer the
    // draws use, and a frame that never tests depth never clears it. One
    // clear waits at a time; a later one that covers it replaces it.
    GpuSurface* depth = m_boundDepth;
    const GLbitfield depthAll = GL_DEPTH_BUFFER_BIT | (depth && depth->m_format == GpuFormat::D24S8 ? GL_STENCIL_BUFFER_BIT : 0);
    if (depth && m_attachedDepth != depth && (bits & depthAll) == depthAll) {
        const GpuRect& p = depth->m_clearRect;
        if (depth->m_clearPending && !(r.left <= p.left && r.top <= p.top && r.right >= p.right && r.bottom >= p.bottom)) {
            SendPendingClear(depth);
            BindTargets();
        }
        depth->m_clearPending = true;
        depth->m_clearRect = r;
        depth->m_clearDepth = std::clamp(z, 0.0f, 1.0f);
        depth->m_clearStencil = stencil;
        bits &= ~depthAll;
        if (!bits) return GpuResult::Ok;
    }
    const GpuSurface& b = m_backBuffer;
    if (bits == GL_COLOR_BUFFER_BIT && m_keepBackClears && m_targets[0] == &b && !m_targets[1] && !m_targets[2] && !m_targets[3] &&
        b.m_texture && b.m_samples == 0 && r.left <= 0 && r.top <= 0 && r.right >= b.m_width && r.bottom >= b.m_height) {
        m_backClearKept = true;
        m_backClearArgb = argb;
        NoteColourClear(r, argb);
        return GpuResult::Ok;
    }
    const bool depthBits = (bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0;
    if (depthBits && m_attachedDepth != m_boundDepth) BindFramebuffer(m_boundDepth);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glStencilMask(0xFFFFFFFFu);
    Gl_ClearColour(gl, argb);
    gl.glClearDepth(std::clamp(z, 0.0f, 1.0f));
    gl.glClearStencil(static_cast<GLint>(stencil));
    gl.glClear(bits);
    if (bits & GL_COLOR_BUFFER_BIT) NoteColourClear(r, argb);
    if (depthBits && m_attachedDepth != DepthInUse()) BindTargets();
    for (uint32_t s : {kGpuRsColorWriteEnable, kGpuRsZWriteEnable, kGpuRsStencilWriteMask}) ApplyState(s);
    ApplyScissor();
    return GpuResult::Ok;
}

void GpuDevice::NoteColourClear(const GpuRect& r, uint32_t argb) {
    // A clear to 0 of all that may be written leaves nothing written.
    for (GpuSurface* target : m_targets) {
        if (!target) continue;
        const GpuRect& w = target->m_written;
        if (argb != 0) target->Widen(r);
        else if (r.left <= w.left && r.top <= w.top && r.right >= w.right && r.bottom >= w.bottom) target->m_written = GpuRect();
        target->MarkUniform(r, argb);
    }
}

GpuResult GpuDevice::Present() {
    ReplayParked();
    FlushMerged();
    GpuFaults& faults = Gpu_Faults();
    if (faults.failPresent > 0) {
        --faults.failPresent;
        return GpuResult::DeviceLost;
    }
    if (m_lost) return GpuResult::DeviceLost;
    if (!m_gl) return GpuResult::Ok;
    // The present hands on the frame's work; the next frame counts afresh.
    m_drawnSinceHandOn = false;
    m_shaderHandOnsThisFrame = 0;
    const GlFunctions& gl = *m_gl;
    SDL_Window* sdl = Window_SdlWindow(m_window);
    const int w = m_backBuffer.m_width, h = m_backBuffer.m_height;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl, &dw, &dh);
    // A composed back buffer shows its texture's pixels, but a scaling
    // filter would read that texture's texels beyond the back buffer's edge.
    const GpuSurface* t = m_composedFrom;
    if (t && (dw != w || dh != h) && (t->m_width != w || t->m_height != h)) ComposeNow();
    SendBackClear();
    // After those, which leave the scissor as the states say: it would cut
    // the copy into a larger window. A multisampled back buffer is resolved
    // first: a resolving copy cannot flip.
    gl.glDisable(GL_SCISSOR_TEST);
    BindReadSource(m_composedFrom ? m_composedFrom : &m_backBuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLenum filter = (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR;
    // Row 0 of the back buffer goes to the top of the window.
    gl.glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, filter);
    SDL_GL_SwapWindow(sdl);
    BindTargets();
    ApplyState(kGpuRsScissorTestEnable);
    return GpuResult::Ok;
}

GpuResult GpuDevice::GetRasterStatus(bool* inVBlank) {
    // No driver here reports the scan-out position.
    *inVBlank = false;
    return GpuResult::NotAvailable;
}

void GpuDevice::SetViewport(const GpuViewport& viewport) {
    FlushMerged();
    m_viewport = viewport;
    Record(GpuOp::Viewport, uint32_t(viewport.x), uint32_t(viewport.y), uint32_t(viewport.width), uint32_t(viewport.height));
    ApplyViewportAndScissor();
}

void GpuDevice::SetScissorRect(const GpuRect& rect) {
    FlushMerged();
    m_scissor = rect;
    ApplyScissor();
}

void GpuDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= kGpuRenderStateCount) return;
    if (m_states[state] != value) FlushMerged();
    m_states[state] = value;
    Record(GpuOp::RenderState, state, value);
    ApplyState(state);
}

uint32_t GpuDevice::GetRenderState(uint32_t state) const { return state < kGpuRenderStateCount ? m_states[state] : 0; }

