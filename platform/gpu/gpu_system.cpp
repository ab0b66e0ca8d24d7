// The interface object: adapters (one per display), capabilities read from a
// probe context once per process, and device creation. The probe's context is
// kept and becomes the first device's: on the software renderer a context
// costs more than anything else in start-up, and the two would be alike.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_context.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

namespace {

GpuFaults g_faults;

struct ProbedCaps {
    bool done = false;
    bool ok = false;
    std::string renderer;
    uint64_t driverVersion = 0;
    GpuCaps caps;
    void* context = nullptr;  // not yet taken by a device
    // Kept with the context: SDL unloads the GL driver with its last GL
    // window, and the context with it, before a window made without GL gets it.
    SDL_Window* window = nullptr;
    GlFunctions gl;
};
ProbedCaps g_probe;

// The driver's own version at the end of the GL version text ("4.5 (Compatibility
// Profile) Mesa 22.3.6" gives 22, 3, 6); the GL version itself when there is no other.
uint64_t DriverVersion(const char* text) {
    if (!text) return 0;
    unsigned parts[3] = {0, 0, 0};
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' && p[1] >= '0' && p[1] <= '9') start = p + 1;
    }
    if (std::sscanf(start, "%u.%u.%u", &parts[0], &parts[1], &parts[2]) < 2) return 0;
    return uint64_t(parts[0] & 0xFFFF) << 48 | uint64_t(parts[1] & 0xFFFF) << 32 | uint64_t(parts[2] & 0xFFFF) << 16;
}

// What the current context offers, in the terms of the device caps.
GpuCaps ReadCaps(const GlFunctions& gl) {
    GpuCaps caps;
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    const bool shaders3 = Gl_VersionAtLeast(version, 3, 0);
    caps.vertexShaderVersion = shaders3 ? 0xFFFE0300u : 0xFFFE0200u;
    caps.pixelShaderVersion = shaders3 ? 0xFFFF0300u : 0xFFFF0200u;
    caps.rasterCaps = kGpuRasterFogVertex | kGpuRasterFogTable;  // fog is done in our own shader
    GLint v = 0;
    gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
    GLint attachments = 0;
    gl.glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    caps.numSimultaneousRTs = std::max(1, std::min<int>(v, attachments));
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    caps.maxTextureWidth = caps.maxTextureHeight = v;
    GLint samples = 0;
    gl.glGetIntegerv(GL_MAX_SAMPLES, &samples);
    caps.maxSamples = samples;
    caps.compatibilityProfile = version && std::strstr(version, "Core Profile") == nullptr;
    caps.upperLeftOrigin = gl.glClipControl != nullptr;
    Gl_DrainErrors(gl);
    return caps;
}

void ProbeOnce() {
    if (g_probe.done) return;
    g_probe.done = true;
    if (!Window_InitVideo()) return;
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) return;
    GlFunctions gl;
    void* ctx = GpuContext_Create(w, &gl);
    if (ctx) {
        g_probe.caps = ReadCaps(gl);
        const char* r = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR));
        g_probe.renderer = std::string(r ? r : "OpenGL") + " (" + (vendor ? vendor : "") + ")";
        g_probe.driverVersion = DriverVersion(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)));
        g_probe.ok = true;
        g_probe.context = ctx;
        g_probe.gl = gl;
        SDL_GL_MakeCurrent(w, nullptr);
        g_probe.window = w;
        return;
    }
    SDL_DestroyWindow(w);
}

void DropProbeWindow() {
    if (g_probe.window) SDL_DestroyWindow(g_probe.window);
    g_probe.window = nullptr;
}

// The kept probe context, current on the window and with its functions in
// *gl; null when it was taken already or does not fit the window.
void* TakeProbeContext(SDL_Window* window, GlFunctions* gl) {
    void* ctx = g_probe.context;
    if (!ctx || !window) return nullptr;
    g_probe.context = nullptr;
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(ctx)) != 0) {
        GpuContext_Destroy(ctx);
        DropProbeWindow();
        return nullptr;
    }
    DropProbeWindow();
    *gl = g_probe.gl;
    return ctx;
}

}  // namespace

void Gpu_SetFaults(const GpuFaults& faults) { g_faults = faults; }
GpuFaults& Gpu_Faults() { return g_faults; }

bool GpuSystem::ExtendedAvailable() { return !g_faults.noExtendedInterface; }

std::unique_ptr<GpuSystem> GpuSystem::Create(bool extended) {
    if (extended && !ExtendedAvailable()) return nullptr;
    ProbeOnce();
    if (!g_probe.ok) return nullptr;
    std::unique_ptr<GpuSystem> system(new GpuSystem);
    system->m_extended = extended;
    return system;
}

int GpuSystem::AdapterCount() const { return std::max(1, Window_DisplayCount()); }

GpuResult GpuSystem::GetDeviceCaps(int adapter, GpuCaps* caps) const {
    if (adapter < 0 || adapter >= AdapterCount()) return GpuResult::InvalidCall;
    *caps = g_probe.caps;
    caps->adapterOrdinal = adapter;
    caps->masterAdapterOrdinal = adapter;
    return GpuResult::Ok;
}

GpuResult GpuSystem::GetAdapterIdentifier(int adapter, GpuAdapterIdentifier* id) const {
    if (adapter < 0 || adapter >= AdapterCount()) return GpuResult::InvalidCall;
    id->description = g_probe.renderer;
    id->driverVersion = g_probe.driverVersion;
    DisplayInfo info;
    id->deviceName = Window_GetDisplay(adapter, &info) ? info.name : std::string();
    if (id->deviceName.empty()) id->deviceName = "display" + std::to_string(adapter);
    return GpuResult::Ok;
}

GpuResult GpuSystem::GetAdapterDisplayMode(int adapter, int* width, int* height, int* refresh, GpuFormat* format) const {
    DisplayInfo info;
    if (!Window_GetDisplay(adapter, &info)) return GpuResult::InvalidCall;
    *width = info.current.width;
    *height = info.current.height;
    *refresh = info.current.refreshRate;
    *format = info.current.bitsPerPixel == 16 ? GpuFormat::R5G6B5 : GpuFormat::X8R8G8B8;
    return GpuResult::Ok;
}

GpuResult GpuSystem::CheckDeviceMultiSampleType(int adapter, GpuFormat, bool, int samples) const {
    if (adapter < 0 || adapter >= AdapterCount()) return GpuResult::InvalidCall;
    if (samples == 0) return GpuResult::Ok;
    if (samples < 2 || samples > 16) return GpuResult::InvalidCall;
    if (g_faults.failMultisample > 0 && samples >= g_faults.failMultisample) return GpuResult::NotAvailable;
    return samples <= g_probe.caps.maxSamples ? GpuResult::Ok : GpuResult::NotAvailable;
}

GpuResult GpuSystem::CreateDevice(int adapter, PlatformWindow* focusWindow, uint32_t behaviour, GpuPresentParams* params,
                                  std::unique_ptr<GpuDevice>* out) {
    out->reset();
    if (g_faults.failCreateDevice > 0) {
        --g_faults.failCreateDevice;
        return GpuResult::NotAvailable;
    }
    PlatformWindow* window = params->deviceWindow ? params->deviceWindow : focusWindow;
    if (!window || adapter < 0 || adapter >= AdapterCount()) return GpuResult::InvalidCall;
    if (params->swapEffect == GpuSwapEffect::FlipEx && (!m_extended || params->backBufferCount < 2)) {
        return GpuResult::InvalidCall;
    }
    if (CheckDeviceMultiSampleType(adapter, params->backBufferFormat, params->windowed, params->multiSampleType) != GpuResult::Ok) {
        return GpuResult::InvalidCall;
    }
    if (!Window_EnableGl(window)) return GpuResult::NotAvailable;
    std::unique_ptr<GpuDevice> device(new GpuDevice);
    device->m_gl = std::make_unique<GlFunctions>();
    device->m_context = TakeProbeContext(Window_SdlWindow(window), device->m_gl.get());
    if (!device->m_context) device->m_context = GpuContext_Create(Window_SdlWindow(window), device->m_gl.get());
    if (!device->m_context) return GpuResult::NotAvailable;
    device->m_window = window;
    device->m_extended = m_extended;
    device->m_behaviour = behaviour;
    device->m_caps = g_probe.caps;
    device->m_caps.adapterOrdinal = adapter;
    GpuResult r = device->Reset(params);
    if (r != GpuResult::Ok) return r;
    *out = std::move(device);
    return GpuResult::Ok;
}
