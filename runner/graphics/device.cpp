// The graphics device: the interface, the adapters and their modes, creation
// with its fallbacks, the back-buffer size and the release.
#include "runner/graphics/device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/model_3d.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"

// Shared by the whole graphics layer. Creation fills it in steps, and later steps read what
// earlier ones left in it.
GR_D3DState g_D3D;

// The alternate sync method takes precedence over the plain vsync flag. The result depends on both
// fields, so it must be asked for again after either changes.
GpuPresentInterval GR_D3D_IntervalBySync() {
    if (g_D3D.manualVSync) return GpuPresentInterval::One;
    return g_D3D.vsync ? GpuPresentInterval::Default : GpuPresentInterval::Immediate;
}

namespace {

// Expects a->caps to be filled already, since the group size and the master's ordinal come from
// it. Desktop data and modes come from the window layer.
void FillAdapter(const GpuSystem& d3d, int ordinal, AdapterInfo* a) {
    GpuAdapterIdentifier id;
    d3d.GetAdapterIdentifier(ordinal, &id);
    a->description = id.description;
    a->deviceName = id.deviceName;
    a->driverVersion = id.driverVersion;
    a->groupSize = uint32_t(a->caps.numberOfAdaptersInGroup);
    a->ordinal = uint32_t(ordinal);
    DisplayInfo info;
    if (Window_GetDisplay(ordinal, &info)) {
        a->desktopX = info.x;
        a->desktopY = info.y;
        a->desktopWidth = uint32_t(info.width);
        a->desktopHeight = uint32_t(info.height);
        a->desktopBitsPerPixel = uint32_t(info.current.bitsPerPixel);
        a->desktopFrequency = uint32_t(info.current.refreshRate);
        a->interlaced = info.interlaced ? 1 : 0;
        a->workLeft = info.workX;
        a->workTop = info.workY;
        a->workRight = info.workX + info.workWidth;
        a->workBottom = info.workY + info.workHeight;
        a->workKnown = true;
    } else {
        // Without display data the adapter counts as a 640 x 480 desktop at 60 Hz, and workKnown
        // is not set here.
        a->desktopX = a->desktopY = 0;
        a->desktopWidth = 640;
        a->desktopHeight = 480;
        a->desktopBitsPerPixel = 8;
        a->desktopFrequency = 60;
    }
    for (const DisplayModeInfo& m : Window_DisplayModes(ordinal)) {
        // Modes of other depths are dropped, so MatchMode has only 16 and 32 bits to choose
        // between.
        if (m.bitsPerPixel != 32 && m.bitsPerPixel != 16) continue;
        DisplayModeEntry e;
        e.width = int16_t(m.width);
        e.height = int16_t(m.height);
        e.bitsPerPixel = uint8_t(m.bitsPerPixel);
        e.refreshRate = uint8_t(m.refreshRate & 0xFF);
        e.modeIndex = uint16_t(m.index);
        e.adapterOrdinal = uint32_t(ordinal);
        a->modes.push_back(e);
    }
    // Bit 0 marks a desktop taller than it is wide.
    if (a->desktopWidth < a->desktopHeight) a->flags |= 1;
    // Direct3D 9 reports a group size of 0 for a subordinate head of a multi-head card. Bit 1
    // marks it, and EnumerateModes then links it to its master.
    if (a->groupSize == 0) {
        a->flags |= 2;
        a->masterOrdinal = uint32_t(a->caps.masterAdapterOrdinal);
    }
}

// Builds the parameters from g_D3D, so fullScreen, vsync and manualVSync must be settled first. It
// starts from defaults, so nothing of an earlier set remains.
void FillPresentParams(int width, int height) {
    GpuPresentParams& p = g_D3D.presentParams;
    p = GpuPresentParams();
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = GpuFormat::A8R8G8B8;
    // The flip model needs at least two back buffers, while the copy effect allows just one, so
    // the count and swapEffect must change together.
    p.backBufferCount = g_D3D.manualVSync ? 2 : 1;
    p.multiSampleType = 0;
    p.swapEffect = g_D3D.manualVSync ? GpuSwapEffect::FlipEx : GpuSwapEffect::Copy;
    p.deviceWindow = nullptr;
    p.windowed = !g_D3D.fullScreen;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = GpuFormat::D24S8;
    p.presentationInterval = GR_D3D_IntervalBySync();
}

}  // namespace

// Returns an index into modes, or -1 when the list is empty. The first pass looks for a mode that
// covers the wanted size; the second runs only if none does.
int GR_D3D_MatchMode(const std::vector<DisplayModeEntry>& modes, int width, int height) {
    if (modes.empty()) return -1;
    int best = -1;
    int bestW = 0, bestH = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const int dw = modes[i].width - width, dh = modes[i].height - height;
        if (dw < 0 || dh < 0) continue;
        // A later mode wins only if it is closer in both directions. For 1280 x 720, 1600 x 900
        // replaces 1920 x 1080, but 1280 x 1024 does not then replace 1600 x 900, because its
        // height is further off.
        if (best < 0 || (dw < bestW && dh < bestH)) {
            best = int(i);
            bestW = dw;
            bestH = dh;
        }
    }
    if (best >= 0) return best;
    // Nothing covers the size: the closest area, then 32 bits, then nearest 60 Hz.
    const double wanted = double(width) * double(height);
    double bestScore = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayModeEntry& m = modes[i];
        // The score is the relative difference in area: for a wanted 1024 x 768, a mode of 800 x
        // 600 scores about 0.39. A wanted area of zero scores every mode 0, which leaves the
        // choice to depth and refresh rate.
        const double score = wanted > 0 ? std::fabs(1.0 - double(m.width) * m.height / wanted) : 0.0;
        bool better = best < 0 || score < bestScore;
        if (!better && score == bestScore) {
            const DisplayModeEntry& b = modes[size_t(best)];
            // At equal scores a 32-bit mode beats a 16-bit one; at equal depth 59 Hz beats 75 Hz.
            // A complete tie keeps the earlier mode.
            if (m.bitsPerPixel != b.bitsPerPixel) better = m.bitsPerPixel == 32;
            else better = std::abs(m.refreshRate - 60) < std::abs(b.refreshRate - 60);
        }
        if (better) {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// Needs the interface in g_D3D.d3d. Rebuilds the list from nothing, so pointers into the old list
// must not be kept across a call.
void GR_D3D_EnumerateModes() {
    g_D3D.adapters.clear();
    const GpuSystem& d3d = *g_D3D.d3d;
    const int count = d3d.AdapterCount();
    g_D3D.adapters.reserve(size_t(count));
    for (int ordinal = 0; ordinal < count; ++ordinal) {
        AdapterInfo a;
        // Skipped adapters leave gaps, so a position in the list can differ from the adapter's
        // ordinal.
        if (d3d.GetDeviceCaps(ordinal, &a.caps) != GpuResult::Ok || !a.caps.hardware) continue;
        FillAdapter(d3d, ordinal, &a);
        g_D3D.adapters.push_back(std::move(a));
    }
    // Linking waits until the list is complete, because it stores pointers to elements that
    // further growth could move, and because a master may come after its subordinate.
    for (AdapterInfo& a : g_D3D.adapters) {
        if (!(a.flags & 2)) continue;
        for (AdapterInfo& m : g_D3D.adapters) {
            if (&m != &a && m.ordinal == a.masterOrdinal) {
                a.master = &m;
                // Inserts right behind the master: with master 0 and subordinates 1 and 2, the
                // chain reads 0, 2, 1.
                a.nextInGroup = m.nextInGroup;
                m.nextInGroup = &a;
                break;
            }
        }
    }
}

// Searches the first listed adapter's description without regard to case, and turns on manual
// clears and small vertex buffers on a match. It never turns them off, so a choice made by the
// launch option stays.
void GR_D3D_CheckIntelAdapter() {
    if (g_Launch.vanillaGFX || g_D3D.adapters.empty()) return;
    std::string lower = g_D3D.adapters[0].description;
    // The cast matters because tolower is undefined for negative values, which a signed char gives
    // for bytes above 127.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("intel") != std::string::npos) {
        g_D3D.manualClears = 1;
        g_D3D.smallVertexBuffers = 1;
        dbg_csol->Output("Switching to manual clears\n");
    }
}

namespace {

// What creation settles before the driver is asked: the choices the window flags give.
void PrepareDevice(PlatformWindow* window, int width, int height, uint32_t flags) {
    g_D3D.deviceWindow = window;
    // The FlipEx swap effect exists only in the extended interface, so the alternate sync method
    // is dropped without it.
    if (!GpuSystem::ExtendedAvailable()) g_D3D.manualVSync = 0;
    g_D3D.vsync = (flags & kWindowFlagVSync) ? 1 : 0;
    g_D3D.interpolate = (flags & kWindowFlagInterpolate) != 0;
    g_D3D.keepAspect = (flags & kWindowFlagKeepAspect) != 0;
    const bool software = (flags & kWindowFlagSoftwareVertices) || g_Launch.softwareVertexProcessing;
    // The preserve flag keeps the floating-point unit's precision; without it Direct3D 9 may
    // switch the calling thread to single precision, which would change results computed in
    // double.
    g_D3D.behaviour = software ? (kGpuCreateSoftwareVertexProcessing | kGpuCreateFpuPreserve)
                               : (kGpuCreateHardwareVertexProcessing | kGpuCreateFpuPreserve);
    g_D3D.fullScreen = (flags & kWindowFlagFullScreen) ? 1 : 0;
    g_Window.fullScreenMirror = g_D3D.fullScreen != 0;
    g_D3D.createWidth = width;
    g_D3D.createHeight = height;
    // Provisional: MakeDevice replaces the screen size with that of the back buffer once the
    // device exists.
    g_D3D.screenWidth = width;
    g_D3D.screenHeight = height;
}

// The interface, the adapters and the device itself, as PrepareDevice left them.
bool MakeDevice() {
    // Returns false when the interface cannot be made. When device creation itself fails after its
    // fallbacks, the process ends instead.
    PlatformWindow* window = g_D3D.deviceWindow;
    int width = g_D3D.createWidth, height = g_D3D.createHeight;
    const bool extended = GpuSystem::ExtendedAvailable();
    if (extended) {
        dbg_csol->Output("Create D3D9Ex interface\n");
        g_D3D.d3d = GpuSystem::Create(true);
        if (!g_D3D.d3d) {
            GR_Display_MessageBox("Failed to create Direct3D 9ex device");
            return false;
        }
        g_D3D.d3dEx = true;
        g_D3D.usingPlainD3D9 = 0;
    } else {
        dbg_csol->Output("Create D3D9 interface\n");
        g_D3D.d3d = GpuSystem::Create(false);
        if (!g_D3D.d3d) {
            GR_Display_MessageBox("Failed to create Direct3D 9 device");
            return false;
        }
        g_D3D.d3dEx = false;
        g_D3D.usingPlainD3D9 = 1;
    }
    // Set before the adapters are known, so the launch option works whatever the adapter's
    // description says.
    if (g_Launch.intel) g_D3D.manualClears = g_D3D.smallVertexBuffers = 1;
    dbg_csol->Output("Enumerate Adapters\n");
    GR_D3D_EnumerateModes();
    GR_D3D_CheckIntelAdapter();

    // All modes of adapters[0] carry that adapter's ordinal, so the device goes to the first
    // listed adapter whichever mode matches. Ordinal 0 serves when there is no mode to ask.
    int adapter = 0;
    if (!g_D3D.adapters.empty()) {
        const int m = GR_D3D_MatchMode(g_D3D.adapters[0].modes, width, height);
        if (m >= 0) adapter = int(g_D3D.adapters[0].modes[size_t(m)].adapterOrdinal);
    }
    // Full screen uses the desktop's size in place of the requested one.
    if (g_D3D.fullScreen && !g_D3D.adapters.empty()) {
        width = int(g_D3D.adapters[0].desktopWidth);
        height = int(g_D3D.adapters[0].desktopHeight);
    }
    dbg_csol->Output("Selected Resolution: %dx%d\n", width, height);
    dbg_csol->Output("Prepare to create device\n");
    FillPresentParams(width, height);
    g_D3D.wantedSamples = 0;
    // The effect a reset uses when the alternate sync method is off.
    g_D3D.wantedSwapEffect = GpuSwapEffect::Copy;

    GpuSystem& d3d = *g_D3D.d3d;
    GpuPresentParams& p = g_D3D.presentParams;
    dbg_csol->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                     (g_D3D.behaviour & kGpuCreateSoftwareVertexProcessing) ? "Software vertex processing"
                                                                            : "Hardware vertex processing");
    std::unique_ptr<GpuDevice>& device = g_D3D.device.owned();
    GpuResult r = d3d.CreateDevice(adapter, window, g_D3D.behaviour, &p, &device);
    // First fallback: give up the alternate sync method and try again. The flag is cleared before
    // the interval is asked for, since GR_D3D_IntervalBySync reads it, and the count and effect go
    // back to one buffer and copy.
    if (r != GpuResult::Ok && g_D3D.manualVSync) {
        g_D3D.manualVSync = 0;
        p.presentationInterval = GR_D3D_IntervalBySync();
        p.backBufferCount = 1;
        p.swapEffect = GpuSwapEffect::Copy;
        r = d3d.CreateDevice(adapter, window, g_D3D.behaviour, &p, &device);
    }
    if (r != GpuResult::Ok) {
        // Last fallback: a smaller depth format, the discard effect and software vertex
        // processing, which ask the least of the driver. The new behaviour is stored so that g_D3D
        // describes the device really made.
        p.autoDepthStencilFormat = GpuFormat::D16;
        p.swapEffect = GpuSwapEffect::Discard;
        dbg_csol->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        g_D3D.behaviour = kGpuCreateSoftwareVertexProcessing | kGpuCreateFpuPreserve;
        r = d3d.CreateDevice(adapter, window, g_D3D.behaviour, &p, &device);
        if (r != GpuResult::Ok) {
            GR_Display_MessageBox(
                "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try "
                "switching your computer to a lower resolution to reduce graphics memory requirements.");
            std::exit(-1);
        }
    }
    dbg_csol->Output("Creating screen render target\n");
    // Read from the parameters, since creation can fill in the size it used.
    g_D3D.screenWidth = p.backBufferWidth;
    g_D3D.screenHeight = p.backBufferHeight;
    dbg_csol->Output("Get Device Caps\n");
    g_D3D.caps = device->Caps();
    g_D3D.multisampleMask = 0;
    for (int n : {2, 4, 8, 16}) {
        // Bit n stands for n samples: support for 2 and 4 gives 4 + 16 = 20.
        if (d3d.CheckDeviceMultiSampleType(0, p.backBufferFormat, true, n) == GpuResult::Ok) g_D3D.multisampleMask |= 1u << n;
    }
    // At most four render targets are used, even if the device offers more.
    g_D3D.renderTargetCount = uint32_t(std::min(g_D3D.caps.numSimultaneousRTs, 4));
    g_D3D.pendingWidth = g_D3D.pendingHeight = -1;
    dbg_csol->Output("Graphics initialisation end...\n");
    return true;
}

}  // namespace

// Split in two so that the choices from the flags are complete in g_D3D before any driver call
// reads them.
bool GR_D3D_CreateDevice(PlatformWindow* window, int width, int height, uint32_t flags) {
    PrepareDevice(window, width, height, flags);
    return MakeDevice();
}

// Limits the size to the client area, so clientWidth and clientHeight must be set before the call.
// A wrong colour depth returns false before a device is tried; a later failure is returned only
// after the common state has been set up.
bool GR_D3D_Init(int width, int height, uint32_t flags) {
    width = std::min(width, g_D3D.clientWidth);
    height = std::min(height, g_D3D.clientHeight);
    g_D3D.displayWidth = width;
    g_D3D.displayHeight = height;
    const int depth = GR_Display_GetColourDepth();
    if (depth != 16 && depth != 32) {
        GR_Display_MessageBox(
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
            "properties and run again.");
        return false;
    }
    // "-manualvsync" or "AlternateSyncMethod": the creation builds its swap chain for it.
    g_D3D.manualVSync = g_Launch.manualVSync ? 1 : 0;
    const bool ok = GR_D3D_CreateDevice(g_Window.window, width, height, flags);
    // The states, target and textures every frame starts from, device or not.
    GR_Matrix_SetWorldIdentity();
    GR_Texture_FreeAll();
    GR_State_Construct();
    GR_State_RestoreAfterReset();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_Batch_SetMethodFromLaunch();
    GR_D3D_SetViewport(0, 0, g_D3D.screenWidth, g_D3D.screenHeight);
    GR_SetViewProjection(0, 0, float(g_D3D.screenWidth), float(g_D3D.screenHeight), 0);
    g_D3D.sceneDepth = 0;
    GR_Debug_InitOverlay();
    // Made once and kept under its id; -1 means there is none, and GR_D3D_Release sets that value
    // again.
    if (g_D3D.whiteTexture == -1) {
        static const uint32_t kWhite = 0xFFFFFFFFu;
        g_D3D.whiteTexture = GR_Texture_CreateFromPixels(1, 1, &kWhite, 4);
    }
    return ok;
}

// Changes the display size, viewport and projection without resetting the device. A request of
// 2000 x 1000 on a 1920 x 1080 display becomes 1920 x 1000; a display size of 0 or less sets no
// limit.
void GR_D3D_SetBackBufferSize(int width, int height) {
    const int sw = GR_Display_GetWidth(), sh = GR_Display_GetHeight();
    if (sw > 0) width = std::min(width, sw);
    if (sh > 0) height = std::min(height, sh);
    if (width == g_D3D.displayWidth && height == g_D3D.displayHeight) return;
    g_D3D.displayWidth = width;
    g_D3D.displayHeight = height;
    GR_D3D_SetViewport(0, 0, width, height);
    GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

void GR_D3D_GetBackBufferSize(int* width, int* height) {
    *width = g_D3D.displayWidth;
    *height = g_D3D.displayHeight;
}

// The low 16 bits of a version word hold major and minor, so 0xFFFE0300 gives 0x300 and passes.
// Both shader kinds must reach 2.0.
bool GR_D3D_ShadersSupported() {
    return (g_D3D.caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (g_D3D.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

// Returns 1 for table fog, 2 for vertex fog alone and 0 for neither; table fog wins when both
// exist.
int GR_D3D_GetFogSupport() {
    if (g_D3D.caps.rasterCaps & kGpuRasterFogTable) return 1;
    return (g_D3D.caps.rasterCaps & kGpuRasterFogVertex) ? 2 : 0;
}

// Only records what a later reset should use. Counts other than 2, 4, 8 and 16 mean no
// antialiasing, so 3 is stored as 0. Direct3D 9 allows multisampling only with the discard effect,
// so the two are set together.
void GR_Display_Reset(int samples) {
    const bool aa = samples == 2 || samples == 4 || samples == 8 || samples == 16;
    g_D3D.wantedSamples = aa ? uint32_t(samples) : 0;
    g_D3D.wantedSwapEffect = aa ? GpuSwapEffect::Discard : GpuSwapEffect::Copy;
}

// Sets just the flag: the running device keeps its interval until the presentation parameters are
// built again.
void GR_Display_SetVSync(bool on) { g_D3D.vsync = on ? 1 : 0; }

void GR_Display_ExitFullscreen() {
    GR_Window_ShowPending();
    if (!g_D3D.fullScreen) return;
    g_D3D.fullScreen = 0;
    // A device cannot be reset in the middle of a scene, so an open frame is ended first and a new
    // one started after the reset.
    if (g_D3D.sceneDepth) {
        End_Frame(false);
        GR_D3D_ResizeAndReset();
        Start_Frame();
    } else {
        g_D3D.resizeCountdown = 1;  // outside a frame the next frame resets
    }
}

// Render targets are popped while the device still exists, and the device goes before the
// interface that created it.
void GR_D3D_ReleaseDevice() {
    GR_Target_PopAll();
    g_D3D.device.reset();
    g_D3D.statesWarmed = false;
    g_D3D.d3d.reset();
    g_D3D.d3dEx = false;
    g_D3D.windowedWidth = g_D3D.windowedHeight = -1;
}

// Frees textures, surfaces and buffers first and the device last, because they belong to it. The
// white texture's id goes back to -1 so that the next GR_D3D_Init makes a new one.
void GR_D3D_Release() {
    if (g_D3D.whiteTexture != -1) GR_Texture_Free(g_D3D.whiteTexture);
    g_D3D.whiteTexture = -1;
    GR_Surface_FreeAll();
    VertexBuffer_ReleaseDeviceBuffers();
    GR_Model_ReleaseDeviceBuffers();
    GR_VB_ReleaseAll();
    GR_Debug_ReleaseOverlay();
    GR_D3D_ReleaseDevice();
}
