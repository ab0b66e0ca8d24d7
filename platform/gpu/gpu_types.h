// Values of the graphics device interface. Numbers follow the device API the
// runner was written against (render-state ids, blend and compare values,
// clear flags, swap effects) so that values stored by scripts keep meaning.
#pragma once

#include <cstdint>

struct PlatformWindow;

enum class GpuResult {
    Ok,
    DeviceLost,       // the device cannot be used now; wait
    DeviceNotReset,   // the device can be used again after a Reset
    InvalidCall,
    NotAvailable,     // the asked feature or format is not supported
    OutOfVideoMemory,
};

enum class GpuFormat : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    A4R4G4B4 = 26,
    D24S8 = 75,
    D16 = 80,
    Index16 = 101,
    Index32 = 102,
};

enum class GpuSwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3, FlipEx = 5 };

enum class GpuPresentInterval { Default, One, Immediate };

enum : uint32_t {
    kGpuClearTarget = 1,
    kGpuClearZBuffer = 2,
    kGpuClearStencil = 4,
};

// Behaviour flags of device creation.
enum : uint32_t {
    kGpuCreateFpuPreserve = 0x02,
    kGpuCreateSoftwareVertexProcessing = 0x20,
    kGpuCreateHardwareVertexProcessing = 0x40,
};

enum : uint32_t {
    kGpuUsageRenderTarget = 1,
};

// Raster capability bits the runner reads.
enum : uint32_t {
    kGpuRasterFogVertex = 0x80,
    kGpuRasterFogTable = 0x100,
};

struct GpuPresentParams {
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    GpuFormat backBufferFormat = GpuFormat::A8R8G8B8;
    int backBufferCount = 1;
    int multiSampleType = 0;  // 0 (none) or the sample count 2..16
    GpuSwapEffect swapEffect = GpuSwapEffect::Copy;
    PlatformWindow* deviceWindow = nullptr;  // null: the focus window given at creation
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    GpuFormat autoDepthStencilFormat = GpuFormat::D24S8;
    GpuPresentInterval presentationInterval = GpuPresentInterval::Default;
};

struct GpuCaps {
    bool hardware = true;               // a device of the hardware kind (not a reference rasteriser)
    uint32_t vertexShaderVersion = 0;   // 0xFFFE0300: version 3.0 in the low 16 bits
    uint32_t pixelShaderVersion = 0;    // 0xFFFF0300
    uint32_t rasterCaps = 0;
    int numSimultaneousRTs = 1;
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
    int maxSamples = 0;
    int adapterOrdinal = 0;
    int numberOfAdaptersInGroup = 1;  // 0 for a subordinate adapter of a group
    int masterAdapterOrdinal = 0;
    bool compatibilityProfile = false;  // "#version 120" shader texts compile as they stand
    bool upperLeftOrigin = false;       // clip space maps to row 0 at the top by itself
};

struct GpuViewport {
    int x = 0, y = 0;  // from the top-left corner of the target
    int width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct GpuRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Render-state ids and the values the runner uses.
enum : uint32_t {
    kGpuRsZEnable = 7,
    kGpuRsFillMode = 8,
    kGpuRsZWriteEnable = 14,
    kGpuRsAlphaTestEnable = 15,
    kGpuRsSrcBlend = 19,
    kGpuRsDestBlend = 20,
    kGpuRsCullMode = 22,
    kGpuRsZFunc = 23,
    kGpuRsAlphaRef = 24,
    kGpuRsAlphaFunc = 25,
    kGpuRsAlphaBlendEnable = 27,
    kGpuRsFogEnable = 28,
    kGpuRsStencilEnable = 52,
    kGpuRsStencilFail = 53,
    kGpuRsStencilZFail = 54,
    kGpuRsStencilPass = 55,
    kGpuRsStencilFunc = 56,
    kGpuRsStencilRef = 57,
    kGpuRsStencilMask = 58,
    kGpuRsStencilWriteMask = 59,
    kGpuRsLighting = 137,
    kGpuRsAmbient = 139,
    kGpuRsColorWriteEnable = 168,
    kGpuRsBlendOp = 171,
    kGpuRsScissorTestEnable = 174,
    kGpuRsSeparateAlphaBlendEnable = 206,
    kGpuRsSrcBlendAlpha = 207,
    kGpuRsDestBlendAlpha = 208,
    kGpuRsBlendOpAlpha = 209,
    kGpuRenderStateCount = 256,
};

enum : uint32_t { kGpuCullNone = 1, kGpuCullCW = 2, kGpuCullCCW = 3 };
enum : uint32_t {
    kGpuCmpNever = 1, kGpuCmpLess, kGpuCmpEqual, kGpuCmpLessEqual, kGpuCmpGreater, kGpuCmpNotEqual,
    kGpuCmpGreaterEqual, kGpuCmpAlways,
};
enum : uint32_t {
    kGpuBlendZero = 1, kGpuBlendOne, kGpuBlendSrcColor, kGpuBlendInvSrcColor, kGpuBlendSrcAlpha,
    kGpuBlendInvSrcAlpha, kGpuBlendDestAlpha, kGpuBlendInvDestAlpha, kGpuBlendDestColor, kGpuBlendInvDestColor,
    kGpuBlendSrcAlphaSat,
};
enum : uint32_t { kGpuBlendOpAdd = 1, kGpuBlendOpSubtract, kGpuBlendOpRevSubtract, kGpuBlendOpMin, kGpuBlendOpMax };
enum : uint32_t {
    kGpuStencilOpKeep = 1, kGpuStencilOpZero, kGpuStencilOpReplace, kGpuStencilOpIncrSat, kGpuStencilOpDecrSat,
    kGpuStencilOpInvert, kGpuStencilOpIncr, kGpuStencilOpDecr,
};

// Render-state ids of the fixed-function stage that only our shader reads.
enum : uint32_t {
    kGpuRsShadeMode = 9,
    kGpuRsFogColor = 34,
    kGpuRsFogTableMode = 35,
    kGpuRsFogStart = 36,
    kGpuRsFogEnd = 37,
    kGpuRsRangeFogEnable = 48,
    kGpuRsFogVertexMode = 140,
    kGpuRsNormalizeNormals = 143,
};
enum : uint32_t { kGpuFillPoint = 1, kGpuFillWireframe = 2, kGpuFillSolid = 3 };
enum : uint32_t { kGpuFogNone = 0, kGpuFogExp = 1, kGpuFogExp2 = 2, kGpuFogLinear = 3 };

// Vertex layouts by their bits: position, optional normal, colour, one pair of texture coordinates.
enum : uint32_t {
    kGpuFvfXyz = 0x002,
    kGpuFvfXyzRhw = 0x004,
    kGpuFvfNormal = 0x010,
    kGpuFvfDiffuse = 0x040,
    kGpuFvfTex1 = 0x100,
};
// Size in bytes of one vertex of a layout; 0 for a layout the device cannot draw.
uint32_t Gpu_FvfStride(uint32_t fvf);
// Rows of world x view x projection (row-major 4 x 4 each), in doubles.
void Gpu_WorldViewProjection(const float* world, const float* view, const float* projection, double* out);
// Clip-space bounds of plain positions (x, y, z floats at the start of each
// stride bytes) under m, whose w is exactly 1 (m[3], m[7], m[11] 0, m[15] 1):
// {low x, high x, low y, high y}; false when a position is not finite.
bool Gpu_AffineBounds(const double* m, const uint8_t* vertices, uint32_t count, uint32_t stride, double* bounds);

// Vertex declarations: the layout of a stream element by element, used while
// the layout bits are 0. Types: 1..4 floats, 5 a colour word, 6 four bytes.
enum : uint32_t {
    kGpuDeclFloat1 = 1, kGpuDeclFloat2, kGpuDeclFloat3, kGpuDeclFloat4, kGpuDeclColour, kGpuDeclUbyte4,
};
enum : uint32_t {
    kGpuUsagePosition = 0, kGpuUsageBlendWeight = 1, kGpuUsageNormal = 3, kGpuUsageTexCoord = 5, kGpuUsageTangent = 6,
    kGpuUsageBinormal = 7, kGpuUsageTessFactor = 8, kGpuUsagePositionT = 9, kGpuUsageColour = 10, kGpuUsageFog = 11,
    kGpuUsageDepth = 12, kGpuUsageSample = 13,
};
struct GpuVertexElement {
    uint32_t offset = 0;
    uint32_t type = 0;
    uint32_t usage = 0;
    uint32_t usageIndex = 0;
};
// Bytes of one element of a declaration type; 0 for an unknown type.
uint32_t Gpu_DeclTypeSize(uint32_t type);

enum : uint32_t {
    kGpuPointList = 1, kGpuLineList, kGpuLineStrip, kGpuTriangleList, kGpuTriangleStrip, kGpuTriangleFan,
};

// Vertex-buffer usage and pools, and lock flags.
enum : uint32_t {
    kGpuUsageWriteOnly = 0x8,
    kGpuUsageDynamic = 0x200,
};
enum class GpuPool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };
enum : uint32_t {
    kGpuLockNoOverwrite = 0x1000,
    kGpuLockDiscard = 0x2000,
};

// Transforms.
enum : uint32_t { kGpuTsView = 2, kGpuTsProjection = 3, kGpuTsWorld = 256 };

// Sampler states and their values.
enum : uint32_t {
    kGpuSampAddressU = 1,
    kGpuSampAddressV = 2,
    kGpuSampMagFilter = 5,
    kGpuSampMinFilter = 6,
    kGpuSamplerStateCount = 14,
    kGpuSamplerStages = 8,
};
enum : uint32_t { kGpuTexfNone = 0, kGpuTexfPoint = 1, kGpuTexfLinear = 2 };
enum : uint32_t { kGpuAddressWrap = 1, kGpuAddressMirror = 2, kGpuAddressClamp = 3 };

// Texture-stage states of stage 0: colour and alpha operations.
enum : uint32_t { kGpuTssColorOp = 1, kGpuTssAlphaOp = 4 };
enum : uint32_t { kGpuTopDisable = 1, kGpuTopSelectArg1 = 2, kGpuTopModulate = 4 };

// Lights of the fixed-function stage: eight, each defined and switched on by index.
enum : uint32_t { kGpuLightPoint = 1, kGpuLightSpot = 2, kGpuLightDirectional = 3 };
constexpr uint32_t kGpuLights = 8;
struct GpuLight {
    uint32_t type = kGpuLightDirectional;
    float diffuse[4] = {}, specular[4] = {}, ambient[4] = {};  // r, g, b, a
    float position[3] = {}, direction[3] = {};
    float range = 0, falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
};
struct GpuMaterial {
    float diffuse[4] = {}, ambient[4] = {}, specular[4] = {}, emissive[4] = {};
    float power = 0;
};

// What a recording device was asked, in order (tests of the state and batch logic).
enum class GpuOp : uint32_t {
    RenderState,     // a = state, b = value
    SamplerState,    // a = stage, b = state, c = value
    Transform,       // a = transform
    Viewport,        // a = x, b = y, c = width, d = height
    Texture,         // a = stage, b = 1 with a texture
    Fvf,             // a = layout
    StreamSource,    // a = buffer id, b = offset in bytes, c = stride
    DrawPrimitive,   // a = primitive type, b = start vertex, c = primitive count
    DrawPrimitiveUP, // a = primitive type, b = primitive count, c = stride, d = start of its vertices (RecordedVertices)
    CreateVertexBuffer,  // a = buffer id, b = size in bytes, c = usage, d = pool
    CreateIndexBuffer,   // a = buffer id, b = size in bytes, c = index size
    Indices,             // a = buffer id
    DrawIndexedPrimitive,  // a = primitive type, b = base vertex, c = start index, d = primitive count
    Lock,            // a = buffer id, b = offset, c = size, d = flags
    Unlock,          // a = buffer id
    Clear,           // a = flags, b = colour
    Shader,          // a = 1 with a script shader, 0 for the fixed-function one
    ShaderConstant,  // a = constant index, b = registers written
    Light,           // a = index, b = type
    LightEnable,     // a = index, b = 1 on
    Material,
    Declaration,     // a = element count
};
struct GpuRecord {
    GpuOp op;
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
