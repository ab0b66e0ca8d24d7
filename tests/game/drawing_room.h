// A game test room with a window and device on the offscreen driver, so the
// draw events run and surfaces can be drawn into and read back. The globals
// the renderer reads are preset as the set-up leaves them for a 1280 x 720
// window; surfGUI starts absent, so the first Pre-draw makes it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/surface.h"
#include "runner/run/startup.h"

namespace game_test {

// Colours as scripts give them: red + green x 256 + blue x 65536.
constexpr double Rgb(int r, int g, int b) { return r + g * 256.0 + b * 65536.0; }
constexpr double kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255), kBlack = 0;
constexpr double kWhite = Rgb(255, 255, 255);
// The letterbox's and the fades' dark colour.
constexpr double kDark = Rgb(7, 5, 21);

inline void PresetDisplayGlobals(GameRoom& room) {
    const struct {
        const char* name;
        double value;
    } kDisplay[] = {{"display", 2},          {"displayPixelScale", 1}, {"displayPixelScaleDecimal", 1},
                    {"displayXOffset", 0},   {"displayYOffset", 0},    {"displayWidth", 1280},
                    {"displayHeight", 720},  {"monitorW", 1920},       {"monitorH", 1080},
                    {"surfGUI", -1},         {"cameraObject", qbl::noone}};
    for (const auto& g : kDisplay) room.Preset(g.name, g.value);
}

// The window and device go, and the application surface's record with them.
inline void ReleaseWindow() {
    GR_D3D_Release();
    GR_Window_Destroy();
    g_D3D = GR_D3DState();
    g_AppSurface = GR_AppSurfaceState();
}

class DrawingRoom : public ::testing::Test {
protected:
    void SetUp() override {
        PresetDisplayGlobals(room);
        room.BeforeFirstRoom([] { ASSERT_TRUE(Runner_CreateWindow()); });
    }
    void TearDown() override { ReleaseWindow(); }
    // A builtin run on `on` (an instance placed before Start).
    double Call(int32_t on, const char* name, std::vector<double> args = {}) {
        return CallByName(room, on, name, std::move(args));
    }
    // The colour (alpha left out) and the alpha (0-255) of a surface's pixel.
    double Colour(int32_t on, double surface, int x, int y) { return Call(on, "surface_getpixel", {surface, double(x), double(y)}); }
    int Alpha(int32_t on, double surface, int x, int y) {
        return int((int64_t(Call(on, "surface_getpixel_ext", {surface, double(x), double(y)})) >> 24) & 0xFF);
    }
    // Fills a surface's rectangle (both corners included) with an opaque colour.
    void Fill(int32_t on, double surface, double colour, double x1, double y1, double x2, double y2) {
        Call(on, "surface_set_target", {surface});
        Call(on, "draw_set_colour", {colour});
        Call(on, "draw_rectangle", {x1, y1, x2, y2, 0});
        Call(on, "draw_set_colour", {kWhite});
        Call(on, "surface_reset_target");
    }
    // Clears a surface to a colour and alpha. The device clears only inside
    // a frame's scene: between frames the test opens one for it.
    void Clear(int32_t on, double surface, double colour, double alpha) {
        const bool scene = GR_D3D_BeginScene();
        Call(on, "surface_set_target", {surface});
        Call(on, "draw_clear_alpha", {colour, alpha});
        Call(on, "surface_reset_target");
        if (scene) GR_D3D_EndScene();
    }

    GameRoom room;
};

}  // namespace game_test
