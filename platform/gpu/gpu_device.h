// The graphics device: a small interface shaped after the device API the
// runner expects (an interface object with adapters, a device with scenes,
// clears, present, render targets and states), implemented on OpenGL through
// SDL. Conventions kept where scripts can see them: row 0 at the top of every
// render target (the frame is flipped at present), ARGB colours stored as
// BGRA bytes, depth 0..1, and a reset that frees every render target and
// re-sends every state. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_shader.h"
#include "platform/gpu/gpu_types.h"

class GpuDevice;
struct GlFunctions;

// A render target or depth-stencil surface. Surfaces of the device's back
// buffer belong to the device; a texture's surface belongs to its texture.
class GpuSurface {
public:
    // The side of the cells in which a uniform colour is known.
    static constexpr int kUniformCell = 8;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    GpuFormat Format() const { return m_format; }
    // False once a reset freed it.
    bool Valid() const { return m_valid; }

private:
    friend class GpuDevice;
    friend class GpuTexture;
    friend class GpuDepthSurface;
    // Widens the written bounds by `r` (cut to the surface); its pixels lose
    // their known colour.
    void Widen(const GpuRect& r);
    // Every pixel of `r` now holds `argb` (a clear): known from here on in
    // the cells `r` holds whole; what was known of another colour is dropped.
    void MarkUniform(const GpuRect& r, uint32_t argb);
    void LoseUniform(const GpuRect& r);
    // True when every pixel of `r` is known to hold `argb`.
    bool HoldsUniform(const GpuRect& r, uint32_t argb) const;
    // The largest rectangle of whole cells touching `window` whose pixels
    // all hold m_uniformArgb, in pixels; false when there is none.
    bool UniformInside(const GpuRect& window, GpuRect* inside) const;
    int m_width = 0, m_height = 0;
    GpuFormat m_format = GpuFormat::Unknown;
    bool m_valid = true;
    bool m_depth = false;
    // Bounds of the pixels that may be other than 0 (transparent black):
    // every pixel outside is 0. A new render-target texture starts cleared
    // (empty bounds); what writes pixels widens them, a clear to 0 of all
    // they hold empties them.
    GpuRect m_written;
    // Textures drawn from only: every texel's alpha is known to be 255 (the
    // uploads said so); whatever else writes pixels drops it.
    bool m_opaque = false;
    // A depth-stencil surface's clear of depth and stencil over m_clearRect
    // not yet sent: it is sent when the surface is next attached, since
    // nothing reads it before then.
    bool m_clearPending = false;
    GpuRect m_clearRect;
    float m_clearDepth = 1.0f;
    uint32_t m_clearStencil = 0;
    // Render-target textures only: cells of kUniformCell x kUniformCell
    // pixels every pixel of which is known to hold m_uniformArgb (what the
    // last clear left), a bit each, rows of m_uniformWords words, and how
    // many are set. Whatever writes pixels takes the cells it touches out.
    bool m_tracksUniform = false;
    uint32_t m_uniformArgb = 0;
    int m_uniformWords = 0;
    int64_t m_uniformCells = 0;
    std::vector<uint64_t> m_uniform;
    int m_samples = 0;
    uint32_t m_texture = 0;       // GL texture (render-target textures, a single-sample back buffer)
    uint32_t m_renderbuffer = 0;  // GL renderbuffer (multisampled back buffer, depth)
};

class GpuTexture {
public:
    // Replaces every pixel (ARGB words, rows from the top).
    GpuResult Upload(const uint32_t* argb);
    // Replaces a rectangle from pixels of the texture's format (4 bytes a pixel,
    // 2 for A4R4G4B4) whose rows lie `pitch` bytes apart.
    GpuResult UploadRect(int x, int y, int width, int height, const void* pixels, uint32_t pitch);
    ~GpuTexture();
    GpuSurface* Surface() { return &m_surface; }
    uint32_t Usage() const { return m_usage; }
    int Width() const { return m_surface.m_width; }
    int Height() const { return m_surface.m_height; }

private:
    friend class GpuDevice;
    GpuDevice* m_device = nullptr;
    uint32_t m_usage = 0;
    GpuSurface m_surface;
};

// A vertex or index buffer. Locks hand out memory of our own; what was
// locked reaches the GL buffer when a draw first reads it, and only the part
// the draw reads: after a discarding lock the buffer first gets fresh
// storage, so no upload waits for draws still reading the old one.
// A depth-stencil surface of its own (for a render-target texture); freed
// with this object, unbound first when bound.
class GpuDepthSurface {
public:
    ~GpuDepthSurface();
    GpuSurface* Surface() { return &m_surface; }

private:
    friend class GpuDevice;
    GpuDevice* m_device = nullptr;
    GpuSurface m_surface;
};

class GpuBuffer {
public:
    virtual ~GpuBuffer();
    // offset and size in bytes; size 0 locks to the end. Fails while locked,
    // or for a range outside the buffer.
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    GpuResult Unlock();
    uint32_t Size() const { return uint32_t(m_memory.size()); }
    uint32_t Usage() const { return m_usage; }
    GpuPool Pool() const { return m_pool; }
    uint32_t Id() const { return m_id; }
    bool Locked() const { return m_locked; }

protected:
    GpuBuffer() = default;

private:
    friend class GpuDevice;
    // Sends the written bytes of [from, to) to the GL buffer.
    void Upload(uint32_t from, uint32_t to);
    GpuDevice* m_device = nullptr;
    uint32_t m_buffer = 0;  // GL buffer; 0 on a recording device
    uint32_t m_id = 0;
    uint32_t m_usage = 0;
    GpuPool m_pool = GpuPool::Default;
    std::vector<uint8_t> m_memory;
    bool m_locked = false;
    uint32_t m_lockOffset = 0, m_lockSize = 0, m_lockFlags = 0;
    uint32_t m_dirtyFrom = 0, m_dirtyTo = 0;  // written and not yet uploaded
    bool m_orphan = false;                    // fresh storage before the next upload
};

class GpuVertexBuffer : public GpuBuffer {};

// A stream layout made by the device from its elements; the device copies it
// when set, so it may be freed while bound.
class GpuVertexDeclaration {
public:
    const std::vector<GpuVertexElement>& Elements() const { return m_elements; }

private:
    friend class GpuDevice;
    std::vector<GpuVertexElement> m_elements;
};

class GpuIndexBuffer : public GpuBuffer {
public:
    uint32_t IndexSize() const { return m_indexSize; }

private:
    friend class GpuDevice;
    uint32_t m_indexSize = 2;
};

struct GpuAdapterIdentifier {
    std::string description;
    std::string deviceName;
    // The driver's version as four 16-bit parts (major, minor, patch, 0); 0 when unknown.
    uint64_t driverVersion = 0;
};

// Faults to make for tests of the fallback and lost-device paths.
struct GpuFaults {
    bool noExtendedInterface = false;
    int failCreateDevice = 0;    // the next n CreateDevice calls fail
    int failReset = 0;           // the next n Reset calls fail
    int failPresent = 0;
    int failMultisample = 0;     // CheckDeviceMultiSampleType refuses this sample count and above (0: none)
};
void Gpu_SetFaults(const GpuFaults& faults);
GpuFaults& Gpu_Faults();

// The interface object: adapters, their capabilities, device creation.
class GpuSystem {
public:
    // extended: the flip-model ("Ex") interface, which allows the flip-ex swap
    // effect and reports lost devices as resettable. Null when none can be made.
    static std::unique_ptr<GpuSystem> Create(bool extended);
    static bool ExtendedAvailable();

    bool Extended() const { return m_extended; }
    int AdapterCount() const;
    GpuResult GetDeviceCaps(int adapter, GpuCaps* caps) const;
    GpuResult GetAdapterIdentifier(int adapter, GpuAdapterIdentifier* id) const;
    // The adapter's current display mode.
    GpuResult GetAdapterDisplayMode(int adapter, int* width, int* height, int* refresh, GpuFormat* format) const;
    GpuResult CheckDeviceMultiSampleType(int adapter, GpuFormat format, bool windowed, int samples) const;
    GpuResult CreateDevice(int adapter, PlatformWindow* focusWindow, uint32_t behaviour, GpuPresentParams* params,
                           std::unique_ptr<GpuDevice>* device);

private:
    bool m_extended = false;
};

// Vertex attribute locations of our shader.
enum : int { kGpuAttribPosition, kGpuAttribNormal, kGpuAttribColour, kGpuAttribTexCoord, kGpuAttribSlot };
// Textures one merged draw may read (see MergeDraw).
constexpr int kGpuMergedTextures = 4;
// A merged draw of this many vertices is drawn and handed on at once, so
// that a software renderer fills it while the next is being gathered. Each
// hand-on costs the renderer's threads a start and a finish: a frame of
// 10,000 sprites in one or two parts took less processor time and no more
// wall time than in six.
constexpr uint32_t kGpuMergedFlushVertices = 65536;
// A switch to a script shader hands on what was drawn before it: such a switch
// starts a pass of its own (a game's shadows, an outline), and a software
// renderer fills the earlier part of the frame while the pass is gathered.
// Each hand-on wakes the renderer's threads, so a frame does it this many
// times at most (a shader set around each of many sprites would do it for
// every one).
constexpr int kGpuShaderHandOnsPerFrame = 4;
// Triangle lists reach GL in calls of at most this many vertices (see DrawArrays in gpu_draw.cpp).
constexpr uint32_t kGpuDrawCallVertices = 384;
// A draw covering more pixels than this is never merged with another texture's.
constexpr double kGpuMergedMaxPixels = 65536;

// One compiled form of the fixed-function shader; `generation` tells which
// uniform values it holds.
struct GpuProgram {
    static constexpr int kUniformCount = 8;
    static constexpr uint32_t kFlatW = 0x400, kWhite = 0x800, kLit = 0x1000;
    // flatW: every vertex's clip w is exactly 1; white: every vertex is opaque white.
    static uint32_t Key(int samplers, bool colourSelect, bool alphaSelect, uint32_t alphaFunc, bool fog, bool flatW, bool white);
    uint32_t key = 0;
    uint32_t program = 0;
    int uniforms[kUniformCount] = {};
    uint64_t generation = 0;
    float bias[2] = {};
};

class GpuDevice {
public:
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    const GpuPresentParams& PresentParams() const { return m_params; }
    uint32_t BehaviourFlags() const { return m_behaviour; }
    const GpuCaps& Caps() const { return m_caps; }

    // Ok, DeviceLost or DeviceNotReset.
    GpuResult TestCooperativeLevel();
    // Re-creates the back buffer from the parameters: frees every render-target
    // texture's surface (Valid() turns false), binds the new back buffer and
    // re-sends every stored state.
    GpuResult Reset(GpuPresentParams* params);
    GpuResult BeginScene();
    GpuResult EndScene();
    bool InScene() const { return m_inScene; }
    // Clears the viewport (within the scissor rectangle while scissor testing
    // is on) of the bound targets; colour is ARGB.
    GpuResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);
    GpuResult Present();
    GpuResult GetRasterStatus(bool* inVBlank);

    void SetViewport(const GpuViewport& viewport);
    const GpuViewport& GetViewport() const { return m_viewport; }
    void SetScissorRect(const GpuRect& rect);
    const GpuRect& GetScissorRect() const { return m_scissor; }
    void SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state) const;

    GpuResult CreateTexture(int width, int height, uint32_t usage, GpuFormat format, std::unique_ptr<GpuTexture>* texture);
    // format: D24S8 or D16.
    GpuResult CreateDepthStencilSurface(int width, int height, GpuFormat format, std::unique_ptr<GpuDepthSurface>* surface);
    GpuSurface* BackBuffer() { return &m_backBuffer; }
    GpuSurface* DepthStencil() { return &m_depthStencil; }
    // Binding a target to slot 0 sets the viewport to the whole target.
    GpuResult SetRenderTarget(int slot, GpuSurface* surface);
    GpuSurface* GetRenderTarget(int slot) const;
    GpuResult SetDepthStencilSurface(GpuSurface* surface);  // null: none
    GpuSurface* GetDepthStencilSurface() const { return m_boundDepth; }

    // Pixels of a surface as ARGB words, rows from the top.
    GpuResult ReadSurface(GpuSurface* surface, int x, int y, int width, int height, uint32_t* argb);
    // Copies a rectangle of one colour surface onto another at the same size;
    // both rectangles must lie inside their surfaces.
    GpuResult CopySurfaceRect(GpuSurface* source, int sx, int sy, GpuSurface* dest, int dx, int dy, int width, int height);
    // The window's pixels as the last present left them (ARGB, rows from the top),
    // where the driver keeps them (always for the offscreen driver).
    GpuResult ReadPresented(int* width, int* height, std::vector<uint32_t>* argb);

    // True while the back buffer's pixels are a texture's, taken from a draw
    // that would copy it whole (see TakeComposition), and while a merged draw
    // is kept past a change of target (see ParkMerged).
    bool Composed() const { return m_composedFrom != nullptr; }
    bool Parked() const { return m_parked.count != 0; }
    // Off: every such draw is drawn (for tests that compare both).
    void SetCompositionTaking(bool on) { m_takeCompositions = on; }
    // True while a colour clear of the whole back buffer is kept unsent (see
    // Clear); off: every such clear is sent at once (for tests that compare both).
    bool BackClearKept() const { return m_backClearKept; }
    void SetBackClearKeeping(bool on) { m_keepBackClears = on; }

    // Makes the device report a lost state, as a display change would; after
    // the loss it reports DeviceNotReset until a successful Reset.
    void SimulateLoss();

    // Drawing. Positions go through world x view x projection (row vectors,
    // depth 0..1) and land on pixels as on the device the runner was written
    // for: pixel centres on integer coordinates, row 0 at the top.
    GpuResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, GpuPool pool,
                                 std::unique_ptr<GpuVertexBuffer>* buffer);
    void SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return m_fvf; }
    // Refuses an element of an unknown type or one outside 256 bytes.
    GpuResult CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count,
                                      std::unique_ptr<GpuVertexDeclaration>* declaration);
    // The layout of draws while the layout bits are 0; null: none.
    void SetVertexDeclaration(const GpuVertexDeclaration* declaration);
    GpuResult SetStreamSource(GpuVertexBuffer* buffer, uint32_t offset, uint32_t stride);
    GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    // format: Index16 or Index32.
    GpuResult CreateIndexBuffer(uint32_t size, uint32_t usage, GpuFormat format, GpuPool pool,
                                std::unique_ptr<GpuIndexBuffer>* buffer);
    GpuResult SetIndices(GpuIndexBuffer* buffer);
    // Indices from startIndex, each plus baseVertex, name vertices of the
    // stream; an index past the stream's end refuses the draw.
    GpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t startIndex, uint32_t primitiveCount);
    GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    void SetTransform(uint32_t transform, const float* matrix16);
    void GetTransform(uint32_t transform, float* matrix16) const;
    void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    uint32_t GetSamplerState(uint32_t stage, uint32_t state) const;
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    GpuResult SetTexture(uint32_t stage, GpuTexture* texture);
    GpuTexture* GetTexture(uint32_t stage) const { return stage < kGpuSamplerStages ? m_stageTextures[stage] : nullptr; }
    // Bounds of the texels of a texture that may be other than 0 (transparent
    // black): all outside is 0; empty when the whole texture is.
    GpuRect WrittenBounds(const GpuTexture* texture) const;
    // True while a draw of our shader whose texture reads 0 leaves the
    // target as it is: the blend adds the target at a factor of 1 for a
    // source of 0, and nothing else (fog, depth, stencil) is added or written.
    bool ZeroSourceKeepsTarget() const;

    // Script shaders (GLSL texts). attributes: the names bound to the vertex
    // stream, known names to their own parts ("in_Position", "in_Normal",
    // "in_Colour", "in_TextureCoord"). On failure `log` holds the compiler's
    // or linker's text and `failedStage` 0 for the vertex stage, 1 for the
    // fragment stage or the link. A log of warnings alone is no failure.
    GpuResult CreateShader(const std::string& vertexText, const std::string& fragmentText,
                           const std::vector<std::string>& attributes, std::unique_ptr<GpuShader>* shader, std::string* log,
                           int* failedStage);
    // Draws from now on go through the shader; null: the fixed-function one.
    GpuResult SetShader(GpuShader* shader);
    GpuShader* GetShader() const { return m_userShader; }
    // How many times a switch to a script shader handed the work before it on
    // (see kGpuShaderHandOnsPerFrame).
    uint64_t ShaderHandOns() const { return m_shaderHandOns; }
    // Writes `count` registers of four values to a constant from its first
    // register (registers past its end are dropped) and uploads it. Integer
    // and boolean constants take the values truncated toward zero.
    GpuResult SetShaderConstant(GpuShader* shader, int constant, const float* registers, int count);

    // Fixed-function lighting: lights, their switches, the material, and the
    // render state kGpuRsAmbient. Indices at or above kGpuLights are refused.
    GpuResult SetLight(uint32_t index, const GpuLight& light);
    GpuResult GetLight(uint32_t index, GpuLight* light) const;
    GpuResult LightEnable(uint32_t index, bool on);
    bool GetLightEnable(uint32_t index) const { return index < kGpuLights && m_lightOn[index]; }
    void SetMaterial(const GpuMaterial& material);
    const GpuMaterial& GetMaterial() const { return m_material; }

    // A device without GL that records what it is asked (Records()), for
    // tests of the logic above it. Its locks and draws work on memory only.
    static std::unique_ptr<GpuDevice> CreateRecording(const GpuPresentParams& params);
    bool Recording() const { return m_gl == nullptr; }
    const std::vector<GpuRecord>& Records() const { return m_records; }
    // The vertices of the recorded DrawPrimitiveUP calls, one after another
    // (the record's d is where its own start).
    const std::vector<uint8_t>& RecordedVertices() const { return m_recordedVertices; }
    void ClearRecords() {
        m_records.clear();
        m_recordedVertices.clear();
    }
    // Fails the next n vertex-buffer creations with OutOfVideoMemory.
    void FailVertexBufferCreations(int n) { m_failBufferCreations = n; }

private:
    friend class GpuSystem;
    friend class GpuTexture;
    friend class GpuDepthSurface;
    friend class GpuShader;
    GpuDevice() = default;
    bool CreateBackBuffer();
    void FreeBackBuffer();
    // Binds the framebuffer of the bound targets; the depth-stencil surface
    // is attached only while the depth or stencil test is on (it changes no
    // pixel otherwise, and the software renderer draws faster without one).
    void BindTargets();
    void BindFramebuffer(GpuSurface* depth);
    GpuSurface* DepthInUse() const;
    void ApplyState(uint32_t state);
    void ApplyAllStates();
    void ApplyViewportAndScissor();
    void ApplyScissor();
    // The viewport, cut by the scissor rectangle while scissor testing is on.
    GpuRect DrawRect() const;
    void SetSwapInterval();
    void FreeTextureSurface(GpuSurface* s);
    // A new texture's storage of R, G, B, A (or 4-bit) texels, of B, G, R, A
    // for a target, filtered linearly, without mipmaps.
    uint32_t NewColourStorage(int width, int height, bool small, bool target);
    // Clears a new render-target texture to 0, so that its written bounds start empty.
    void ClearNewTarget(GpuSurface* s);
    // Clears every texel of a texture's storage to `argb` through a
    // framebuffer of its own; leaves the bound targets, masks and scissor as
    // the states say.
    void ClearStorage(uint32_t texture, uint32_t argb);
    // Sends the kept clear of the back buffer, if any (see m_backClearKept).
    void SendBackClear();
    // The written bounds and known colours of the bound targets after a
    // colour clear of `r` to `argb`.
    void NoteColourClear(const GpuRect& r, uint32_t argb);
    // Sends a depth-stencil surface's pending clear through a framebuffer of
    // its own (the targets it is drawn with may differ); leaves no
    // framebuffer bound and the masks and scissor as the states say.
    void SendPendingClear(GpuSurface* depth);
    void BindReadSource(GpuSurface* surface);
    // The GL copy of CopySurfaceRect, without its checks.
    GpuResult BlitRect(GpuSurface* source, int sx, int sy, GpuSurface* dest, int dx, int dy, int width, int height);

    // The composition (gpu_compose.cpp). A draw that would copy a render-target
    // texture of the back buffer's size unchanged onto all of the back buffer
    // is not drawn: the back buffer's pixels are the texture's from then on,
    // and its own storage is written from the texture only when either is
    // next touched; the present reads the texture. The software renderer
    // must finish every draw into a texture before a draw can sample it, so
    // the composition drawn would wait for the whole room before the present.
    bool CopiesWhole(const GpuTexture* texture, const uint8_t* vertices, uint32_t count, uint32_t stride);
    // True when the draw is such a composition and is taken as one.
    bool TakeComposition(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride);
    // The same for `count` vertices named by indices of `indexSize` bytes, from `base`.
    bool TakeIndexedComposition(uint32_t type, uint32_t fvf, const uint8_t* base, const uint8_t* indices, uint32_t indexSize,
                                uint32_t count, uint32_t stride);
    // Writes the composed texture's pixels into the back buffer's storage, ending the composition.
    void ComposeNow();
    // Before a draw into the bound targets: the kept draw is drawn, and the
    // composition written out when the draw changes the back buffer or its texture.
    void BeforeDraw();
    // A colour clear of `r` of the composed texture: the texture takes other
    // storage, 0 outside `r`, and the back buffer's pixels stay in its old
    // storage (m_composedStore), so that neither is copied. False when its
    // pixels outside `r` may not be 0.
    bool DetachComposed(GpuSurface* texture, const GpuRect& r);
    // Ends a composition from m_composedStore: its storage becomes the spare.
    void ReleaseStore();
    // Before an upload into a texture's surface.
    void BeforeUpload(GpuSurface* surface);
    // Before a colour clear of `r` of the bound targets (a whole clear of the
    // back buffer ends the composition without writing it out).
    void BeforeClear(uint32_t flags, const GpuRect& r);
    // A merged draw into a texture target, kept with the states it is drawn
    // with past a change of target to the back buffer (see ParkMerged).
    struct ParkedDraw {
        std::vector<uint8_t> vertices;
        uint32_t count = 0;  // 0: none kept
        GpuTexture* textures[kGpuMergedTextures] = {};
        int textureCount = 0;
        bool large = false, white = true, exact = true;
        uint32_t states[kGpuRenderStateCount] = {};
        uint32_t samplers[kGpuSamplerStages][kGpuSamplerStateCount] = {};
        uint32_t colourOp = 0, alphaOp = 0;
        float world[16] = {}, view[16] = {}, projection[16] = {};
        GpuViewport viewport;
        GpuRect scissor;
        GpuSurface* targets[4] = {};
        GpuSurface* depth = nullptr;
        GpuShader* shader = nullptr;
        GpuLight lights[kGpuLights];
        bool lightOn[kGpuLights] = {};
        GpuMaterial material;
    };
    // On a change of slot 0 from a texture to the back buffer, keeps the
    // merged draw into the texture instead of drawing it, so that the
    // texture can still be composed without waiting: the software renderer's
    // work for the room's last draw then starts in the present. False when
    // nothing is kept (the caller draws it).
    bool ParkMerged(int slot, const GpuSurface* surface);
    // Draws the kept draw. Everything that draws, clears, reads, copies,
    // uploads or frees a texture or surface calls it first.
    void ReplayParked();
    void SwapDrawState(ParkedDraw& p);
    void Record(GpuOp op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
    void DefaultDrawState();
    bool EnsureDrawObjects();
    void FreeDrawObjects();
    // Binds the program, stream layout and textures (the stage-0 texture,
    // or those of a merged draw); false when the program cannot be built.
    // white: every vertex drawn is opaque white.
    // type: the primitive type drawn (lines and points sit a little up and left, see ComputeShaderState).
    // exact: every triangle drawn is TexelExact.
    bool PrepareDraw(uint32_t fvf, uint32_t glBuffer, uint32_t offset, uint32_t stride, GpuTexture* const* textures,
                     int textureCount, bool white, uint32_t type, bool exact = false);
    // The same for the script shader in use: its program, device uniforms and stage textures.
    bool PrepareShaderDraw(uint32_t type);
    void SetStreamLayout(uint32_t fvf, uint32_t glBuffer, uint32_t offset, uint32_t stride, bool slot, bool bgraColour);
    GpuProgram* UseProgram(int samplers, bool white, bool lines);
    void UploadConstant(GpuShader* shader, int constant);
    bool LinkProgram(GpuProgram* program);
    void ComputeShaderState();
    void ComputeLightUniforms();
    // Binds a texture to a unit with the sampler states of a stage.
    // pointSample: a linear filter is set as a point filter (see TexelExact).
    void ApplySamplers(GpuTexture* texture, uint32_t unit, uint32_t stage = 0, bool pointSample = false);
    GpuTexture* ValidTexture(uint32_t stage) const;
    GpuTexture* StageTexture() const;
    // Textured triangle lists that differ only in their stage-0 texture are
    // kept and drawn as one, each vertex naming its texture: a texture
    // change costs the software renderer far more than the pixels of a
    // small sprite. Everything that changes state, pixels or textures draws
    // what is kept first.
    bool MergeDraw(uint32_t type, const uint8_t* vertices, uint32_t count, uint32_t stride);
    void FlushMerged();
    // Pixels the triangles of a list cover on the target (for a 2-D projection).
    double PixelArea(const uint8_t* vertices, uint32_t count);
    // True when every pixel centre of the triangles of a list lands on a
    // texel centre of a texture of that size (a 2-D projection that moves
    // texels onto pixels one to one, each axis perhaps mirrored): a linear
    // filter then reads the texel alone, as a point filter does at a
    // fraction of the software renderer's cost.
    bool TexelExact(const uint8_t* vertices, uint32_t count, int textureWidth, int textureHeight);
    bool CheckLost();
    // True when a draw of these vertices cannot change a pixel: our shader
    // samples only the stage-0 texture, every texel it can read (its texture
    // coordinates' span and a texel around, for either filter) is known to
    // be 0, and the blend keeps the target as it is for a source of 0, with
    // nothing else (depth, stencil, fog) written or added. Such a draw is
    // dropped: a mostly transparent layer cleared each frame then costs
    // nothing while nothing is drawn on it.
    bool DrawChangesNothing(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) const;
    // Where a draw gives its target the colour the target holds there.
    struct GpuSame {
        GpuRect rect;
        uint32_t argb = 0;
        bool valid = false;
    };
    // For a triangle list that UniformInterior splits, where the target
    // holds that colour already: nothing changes there. Taken before the
    // draw's pixels lose their known colour.
    GpuSame TargetSame(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) const;
    // Pixels of `r` on every bound colour target may now be other than 0,
    // but for `same`, which the draw leaves as they were.
    void TargetsWritten(const GpuRect& r, const GpuSame* same = nullptr);
    // True when, for a source of alpha 255, the blend gives what blending
    // off gives: the source itself, in colour and alpha.
    bool OpaqueSourceIgnoresBlend() const;
    // Turns GL's blend off for a draw whose every pixel is opaque when the
    // blend would keep such a source as it is, and back on after.
    void HoldBlend(bool opaqueSource);
    // For a draw of one quad (two triangles that tile a rectangle) whose
    // texture is known to hold one opaque colour in part: the pixels (within
    // `base`) where the draw gives that colour alone, `argb` (they read only
    // such texels, through our shader with opaque white vertices, and the
    // blend keeps an opaque source as it is). A clear gives them the same
    // at a fraction of the cost. The quad must map texels onto pixels by a
    // scale and offset on each axis (a 2-D projection, no rotation).
    bool UniformInterior(const uint8_t* vertices, uint32_t count, uint32_t stride, int textureOffset, int colourOffset,
                         const GpuTexture* texture, const GpuRect& base, GpuRect* inner, uint32_t* argb) const;
    // Draws [first, first + count) of the bound stream as a triangle list:
    // `inner` by a clear to `argb` (none with `clear` false: the target
    // holds it there), the rest of `base` by the draw.
    void DrawSplitByUniform(const GpuRect& base, const GpuRect& inner, uint32_t argb, uint32_t first, uint32_t count, bool clear);
    // Draws a triangle list of the bound stream (`count` vertices from
    // `first`, their bytes at `vertices`) split so where UniformInterior
    // allows, within `crop` if given, the part the target holds as `same`
    // left out; false, drawing nothing, where it does not.
    bool SplitByUniform(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride, const GpuTexture* texture,
                        const GpuRect* crop, const GpuSame& same, uint32_t first);
    // For a triangle list whose texture is written only in part: the pixels
    // that can read a written texel (the rest read 0, which changes nothing),
    // when that is well under the pixels the draw may reach. The draw is
    // then made within that scissor rectangle alone.
    // `count` vertices in order, or named by as many indices (of 2 or 4 bytes) from `vertices`.
    bool ReachOfWritten(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride, GpuRect* reach,
                        const uint8_t* indices = nullptr, uint32_t indexSize = 0) const;
    // Draws from now on within `r` alone, until ApplyScissor.
    void ScissorTo(const GpuRect& r);
    // The pixels a draw of these vertices may write: their bounds under our
    // shader's transform, or the whole viewport (cut by the scissor).
    GpuRect WrittenRect(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) const;
    int LayoutTexCoordOffset() const;  // -1 without texture coordinates of two floats or more
    // The layout bits of the next draw: those set, or, while they are 0, the
    // bits a declaration's first position, normal, colour and texture
    // coordinates stand for, with kDeclared.
    static constexpr uint32_t kDeclared = 0x80000000u;
    uint32_t LayoutFvf() const;
    uint32_t LayoutMinStride() const;
    int LayoutColourOffset() const;  // -1 without a colour
    friend class GpuBuffer;
    GpuResult InitBuffer(GpuBuffer* buffer, uint32_t size, uint32_t usage, GpuPool pool);

    std::unique_ptr<GlFunctions> m_gl;
    void* m_context = nullptr;  // SDL_GLContext
    PlatformWindow* m_window = nullptr;
    bool m_extended = false;
    uint32_t m_behaviour = 0;
    GpuPresentParams m_params;
    GpuCaps m_caps;
    bool m_inScene = false;
    int m_lost = 0;  // 0 usable, 1 lost, 2 waiting for a reset

    // One framebuffer per set of bound targets, the most recent last.
    struct FboEntry {
        GpuSurface* targets[4];
        GpuSurface* depth;
        uint32_t fbo;
    };
    std::vector<FboEntry> m_fbos;
    void DropFramebuffers(const GpuSurface* surface);  // null: all
    uint32_t m_readFbo = 0;     // carries the surface a copy or read starts from
    uint32_t m_resolveFbo = 0;  // single-sample copy of a multisampled back buffer
    uint32_t m_resolveColour = 0;
    // A depth renderbuffer that single-sample targets carry while no depth
    // surface is in use: never tested or written, it only keeps the software
    // renderer off its own path for B, G, R, A targets without a depth
    // buffer, which samples other texels at texel edges. It grows to the
    // largest target it has been attached with.
    uint32_t m_keeperDepth = 0;
    int m_keeperWidth = 0, m_keeperHeight = 0;
    uint32_t KeeperDepth();
    GpuSurface m_backBuffer;
    GpuSurface* m_composedFrom = nullptr;  // the texture surface whose pixels the back buffer's are (see TakeComposition)
    // A composed texture's former storage, holding the back buffer's pixels
    // (in use only while m_composedFrom points at it), and one spare storage
    // for the next detach; m_written tells where each may not be 0.
    GpuSurface m_composedStore, m_spareStore;
    bool m_takeCompositions = true;
    // A colour clear of every pixel of the single-sample back buffer, kept
    // instead of sent: the room's composition, which replaces every pixel,
    // usually comes next, and a clear sent first costs the software renderer
    // a pass over the target of its own (its threads woken for it), and
    // parts the room's clear and draw into the application surface into two
    // such passes. Sent before anything draws into, clears part of, reads or
    // copies the back buffer, and before the present; dropped when a
    // composition or a later clear of every pixel replaces it.
    bool m_backClearKept = false;
    uint32_t m_backClearArgb = 0;
    bool m_keepBackClears = true;
    ParkedDraw m_parked;
    GpuSurface m_depthStencil;
    GpuSurface* m_targets[4] = {};
    GpuSurface* m_boundDepth = nullptr;
    GpuSurface* m_attachedDepth = nullptr;  // the depth surface the GL framebuffer carries now
    std::vector<GpuTexture*> m_textures;  // live textures, so that a reset can free their targets
    std::vector<GpuDepthSurface*> m_depthSurfaces;

    GpuViewport m_viewport;
    int m_guard = 1;        // GL's viewport is this many times m_viewport (see ApplyViewportAndScissor)
    int m_maxViewport = 0;
    GpuRect m_scissor;
    uint32_t m_states[kGpuRenderStateCount] = {};

    // Drawing.
    uint32_t m_fvf = 0;
    std::vector<GpuVertexElement> m_declaration;
    GpuVertexBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;
    float m_world[16] = {}, m_view[16] = {}, m_projection[16] = {};
    uint32_t m_samplers[kGpuSamplerStages][kGpuSamplerStateCount] = {};
    uint32_t m_colourOp = kGpuTopModulate, m_alphaOp = kGpuTopModulate;
    GpuTexture* m_stageTextures[kGpuSamplerStages] = {};
    GpuIndexBuffer* m_indices = nullptr;
    uint64_t m_indexedSinceHandOn = 0;  // indices drawn since the last hand-on to the renderer
    bool m_drawnSinceHandOn = false;  // anything drawn since the last hand-on to the renderer
    int m_shaderHandOnsThisFrame = 0;
    uint64_t m_shaderHandOns = 0;
    std::vector<GpuBuffer*> m_buffers;
    uint32_t m_nextBufferId = 1;
    int m_failBufferCreations = 0;
    bool m_shaderDirty = true;
    uint32_t m_vao = 0, m_upBuffer = 0, m_boundProgram = 0;
    std::vector<GpuProgram> m_programs;
    uint32_t m_programKey = 0;
    uint64_t m_shaderGeneration = 0;
    float m_shaderMatrix[16] = {}, m_shaderAlphaRef = 0, m_shaderFogColour[3] = {}, m_shaderFogRange[4] = {};
    uint32_t m_shaderAlphaFunc = 0;
    // From the clip space of the device the runner was written for to GL's:
    // x and y scale and offset (per unit of w), depth scale and offset.
    float m_clipFix[6] = {1, 1, 0, 0, 1, 0};
    float m_lineBias[2] = {};  // clip offset of lines and points (per unit of w)
    GpuShader* m_userShader = nullptr;
    std::vector<GpuShader*> m_shaders;  // live script shaders
    GpuLight m_lights[kGpuLights];
    bool m_lightOn[kGpuLights] = {};
    GpuMaterial m_material;
    float m_lightUniforms[40][4] = {};  // the u_lights array of our shader
    float m_materialUniform[4][4] = {};
    double m_shaderPixelScale = 1;  // target pixels per square unit of a 2-D position
    // Merged draws: vertices of 28 bytes, a textured vertex and its texture's slot as a float.
    std::vector<uint8_t> m_merged;
    uint32_t m_mergedVertices = 0;
    GpuTexture* m_mergedTextures[kGpuMergedTextures] = {};
    int m_mergedTextureCount = 0;
    bool m_mergedLarge = false;  // a draw past kGpuMergedMaxPixels is kept
    bool m_mergedWhite = true;   // every kept vertex is opaque white
    // GL's blend is off while the render states have it on (see HoldBlend);
    // applying the blend state clears it.
    bool m_blendHeld = false;
    bool m_mergedExact = true;   // every kept triangle is TexelExact
    std::vector<GpuRecord> m_records;
    std::vector<uint8_t> m_recordedVertices;
};
