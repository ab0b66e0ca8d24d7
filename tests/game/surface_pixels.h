// Whole surfaces read back at once (one read instead of one a pixel),
// surfaces written pixel by pixel, and a room whose sprites draw in their
// own colours, for the scenery's pixel tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/drawing_room.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"

namespace game_test {

// The shadow colour (7, 5, 21), opaque, as an ARGB word.
constexpr uint32_t kDarkArgb = 0xFF070515u;

struct SurfacePixels {
    explicit SurfacePixels(double surface) {
        const int id = static_cast<int>(surface);
        width = GR_Surface_GetWidth(id);
        height = GR_Surface_GetHeight(id);
        GR_Surface_ReadPixels(GR_Texture_Get(GR_Surface_GetTexture(id)), 0, 0, &width, &height, &argb);
    }
    // ARGB; 0 outside the surface.
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }
    bool Dark(int x, int y) const { return At(x, y) == kDarkArgb; }
    bool Clear(int x, int y) const { return Alpha(x, y) == 0; }

    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

// A drawing room whose window is made before the room's file is read, as the
// runner's start makes it, so that the file's sprites reach the device and
// draw in their own colours.
class SpriteDrawingRoom : public DrawingRoom {
protected:
    void SetUp() override {
        PresetDisplayGlobals(room);
        g_Launch.headless = true;
        ASSERT_TRUE(Runner_CreateWindow());
    }
    void TearDown() override {
        DrawingRoom::TearDown();
        g_Launch.headless = false;
    }
    // What draw() leaves on a new, clear width x height surface (the target
    // while it runs), read back; the surface goes afterwards.
    SurfacePixels Drawn(int32_t on, int width, int height, const std::function<void()>& draw) {
        const double surface = Call(on, "surface_create", {double(width), double(height)});
        Clear(on, surface, 0, 0);
        Call(on, "surface_set_target", {surface});
        draw();
        Call(on, "surface_reset_target");
        SurfacePixels pixels(surface);
        Call(on, "surface_free", {surface});
        return pixels;
    }
    // A sprite's frame drawn at (x, y) on a clear surface.
    SurfacePixels SpriteArt(int32_t on, const char* sprite, int width, int height, double x, double y) {
        return Drawn(on, width, height, [&] {
            Call(on, "draw_sprite", {double(GameRoom::SpriteIndex(sprite)), 0, x, y});
        });
    }
};

// Overwrites a surface's pixels (ARGB words, rows from the top).
inline void WritePixels(double surface, int width, int height, const std::vector<uint32_t>& argb) {
    const int id = static_cast<int>(surface);
    GR_D3D_WriteSurfacePixels(argb.data(), GR_Texture_Get(GR_Surface_GetTexture(id)), 0, 0, width, height);
}

}  // namespace game_test
