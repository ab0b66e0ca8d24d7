// The one graphics device of the runner and the sizes it shares with the
// window. Invariant: `device` holds a device only between a successful
// creation and the release; `sceneDepth` is 1 exactly between scene begin and scene end;
// `pendingWidth`/`pendingHeight` are both -1 or both a size waiting for the
// frame loop's countdown; `adapters` holds only adapters with a hardware device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"

struct DisplayModeEntry {
    int16_t width = 0;
    int16_t height = 0;
    uint8_t bitsPerPixel = 0;  // 16 or 32
    uint8_t refreshRate = 0;   // low byte of the frequency
    uint16_t modeIndex = 0;
    uint32_t adapterOrdinal = 0;
};

struct AdapterInfo {
    uint32_t flags = 0;  // bit 0: desktop taller than wide; bit 1: subordinate adapter of a group
    uint32_t groupSize = 0;
    GpuCaps caps;
    std::string description;
    std::string deviceName;
    uint64_t driverVersion = 0;         // four 16-bit parts, most significant first
    uint8_t deviceIdentifier[16] = {};  // all zero when the driver gives none
    std::vector<DisplayModeEntry> modes;
    int32_t desktopX = 0, desktopY = 0;
    uint32_t desktopWidth = 0, desktopHeight = 0;
    uint32_t desktopBitsPerPixel = 0, desktopFrequency = 0;
    uint8_t interlaced = 0;
    int32_t workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;  // the monitor's work area
    bool workKnown = false;
    uint32_t ordinal = 0;
    uint32_t masterOrdinal = 0;
    AdapterInfo* master = nullptr;
    AdapterInfo* nextInGroup = nullptr;
};

// The device, made at start-up's "Init Graphics" before any game code runs;
// null before that, after the release, or when it could not be made.
class GR_DeviceSlot {
public:
    GpuDevice* get() const { return m_device.get(); }
    GpuDevice* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    GR_DeviceSlot& operator=(std::unique_ptr<GpuDevice> device) {
        m_device = std::move(device);
        return *this;
    }
    void reset() { m_device.reset(); }
    std::unique_ptr<GpuDevice>& owned() { return m_device; }
    GpuDevice* Existing() const { return m_device.get(); }

private:
    std::unique_ptr<GpuDevice> m_device;
};

struct GR_D3DState {
    std::unique_ptr<GpuSystem> d3d;
    bool d3dEx = false;  // the extended interface is in use
    uint32_t usingPlainD3D9 = 0;
    GR_DeviceSlot device;
    bool statesWarmed = false;  // the device has drawn in every 2-D state (device_warm.h)
    PlatformWindow* deviceWindow = nullptr;
    uint32_t behaviour = 0;
    GpuPresentParams presentParams;
    GpuCaps caps;
    uint32_t multisampleMask = 0;
    uint32_t renderTargetCount = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t clientWidth = 640, clientHeight = 480;
    int32_t storedWidth = 0, storedHeight = 0;
    int32_t createWidth = 0, createHeight = 0;  // the back buffer asked of the creation
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t windowedWidth = -1, windowedHeight = -1;
    int32_t resizeCountdown = 0;
    int32_t failedResets = 0;  // resets refused in a row
    uint32_t wantedSamples = 0;
    GpuSwapEffect wantedSwapEffect = GpuSwapEffect::Copy;
    uint8_t vsync = 0;
    uint8_t manualVSync = 0;
    uint8_t fullScreen = 0;
    int32_t sceneDepth = 0;
    uint8_t manualClears = 0;
    uint8_t smallVertexBuffers = 0;
    int32_t whiteTexture = -1;
    bool interpolate = false;  // linear texture filtering on every stage
    bool keepAspect = false;
    std::vector<AdapterInfo> adapters;
};

extern GR_D3DState g_D3D;
