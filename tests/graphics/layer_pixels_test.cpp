// A layer surface cleared to transparent black and drawn on in part, then
// drawn over a patterned back buffer: the device draws it only where a
// written texel can reach (nothing at all when none was written) while the
// blend adds nothing for the rest. Each case is drawn twice, once as it is
// and once after a fully transparent rectangle over the whole layer (which
// changes no texel but marks all of it written, so that the draw is made
// whole), and the back buffers must match pixel for pixel: over blend modes,
// filters, placements, scales, rotations and mirrors, and the ways a layer
// gets pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/surface_fixture.h"
#include "platform/gpu/gpu_device.h"
#include "runner/graphics/device.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

namespace qbtest {
namespace {

class LayerPixelsTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        m_layer = Create(40, 30);
        m_source = Create(8, 8);
        Fill(m_source, 0xC02080F0u);
    }

    void Rect(double x1, double y1, double x2, double y2, double colour, double alpha) {
        Call("draw_set_alpha", {Real(alpha)});
        Call("draw_rectangle_colour", {Real(x1), Real(y1), Real(x2), Real(y2), Real(colour), Real(colour), Real(colour),
                                       Real(colour), Real(0)});
        Call("draw_set_alpha", {Real(1)});
    }

    // The back buffer after drawing the painted layer over a pattern.
    std::vector<uint32_t> Compose(const std::function<void()>& paint, const std::function<void()>& state,
                                  const std::function<void()>& draw, bool whole) {
        Call("draw_enable_alphablend", {Real(1)});
        Call("draw_set_blend_mode", {Real(0)});
        Call("draw_set_alpha_test", {Real(0)});
        Call("texture_set_interpolation", {Real(0)});
        GR_D3D_Clear(0xFF405060u, 1.0f, 0, 1);
        Rect(0, 0, 20, 47, 0x3080C0, 1);
        Rect(30, 10, 63, 30, 0xE0E020, 0.6);
        EXPECT_EQ(Num("surface_set_target", {Real(m_layer)}), 1);
        Call("draw_clear_alpha", {Real(0), Real(0)});
        paint();
        if (whole) Rect(0, 0, 39, 29, 0xFFFFFF, 0);
        EXPECT_EQ(Num("surface_reset_target"), 1);
        state();
        draw();
        GraphicsFlush();
        std::vector<uint32_t> px(64 * 48);
        EXPECT_EQ(g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 0, 0, 64, 48, px.data()), GpuResult::Ok);
        Call("draw_enable_alphablend", {Real(1)});
        Call("draw_set_blend_mode", {Real(0)});
        Call("draw_set_alpha_test", {Real(0)});
        Call("texture_set_interpolation", {Real(0)});
        return px;
    }

    int m_layer = -1, m_source = -1;
};

TEST_F(LayerPixelsTest, ALayerDrawnInPartLooksAsWhenDrawnWhole) {
    struct Named {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Named> paints = {
        {"nothing", [] {}},
        {"a translucent block", [this] { Rect(10, 8, 14, 11, 0x2040FF, 0.5); }},
        {"blocks at two corners", [this] {
             Rect(0, 0, 2, 2, 0x00FF00, 1);
             Rect(37, 27, 39, 29, 0xFF0000, 0.7);
         }},
        {"a block at the left edge", [this] { Rect(0, 10, 3, 12, 0x80FF80, 1); }},
        {"a block past the bottom edge", [this] { Rect(20, 26, 25, 40, 0xFFFFFF, 0.9); }},
        {"a clear to a colour", [this] { Call("draw_clear_alpha", {Real(0x00FF00), Real(0.5)}); }},
        {"pixels written into its texture", [this] {
             const uint32_t block[6] = {0xFF00FF00u, 0x80FF0000u, 0x400000FFu, 0xFFFFFFFFu, 0x20202020u, 0xFF000000u};
             EXPECT_EQ(GR_Texture_Get(GR_Surface_GetTexture(m_layer))->texture->UploadRect(25, 15, 3, 2, block, 12), GpuResult::Ok);
         }},
        {"a copy from another surface", [this] {
             EXPECT_EQ(Num("surface_reset_target"), 1);
             Call("surface_copy", {Real(m_layer), Real(22), Real(5), Real(m_source)});
             EXPECT_EQ(Num("surface_set_target", {Real(m_layer)}), 1);
         }},
    };
    const std::vector<Named> states = {
        {"normal", [] {}},
        {"normal, linear filter", [this] { Call("texture_set_interpolation", {Real(1)}); }},
        {"add", [this] { Call("draw_set_blend_mode", {Real(1)}); }},
        {"max", [this] { Call("draw_set_blend_mode", {Real(2)}); }},
        {"subtract", [this] { Call("draw_set_blend_mode", {Real(3)}); }},
        {"blending off", [this] { Call("draw_enable_alphablend", {Real(0)}); }},
        {"source alpha over zero", [this] { Call("draw_set_blend_mode_ext", {Real(5), Real(1)}); }},
        {"alpha test", [this] {
             Call("draw_set_alpha_test", {Real(1)});
             Call("draw_set_alpha_test_ref_value", {Real(100)});
         }},
    };
    const int layer = m_layer;
    const std::vector<Named> draws = {
        {"stretched over the window", [this, layer] {
             Call("draw_surface_stretched_ext", {Real(layer), Real(0), Real(0), Real(64), Real(48), Real(0xFFFFFF), Real(1)});
         }},
        {"scaled 1.6 by 2", [this, layer] {
             Call("draw_surface_ext", {Real(layer), Real(-3), Real(-2), Real(1.6), Real(2), Real(0), Real(0xFFFFFF), Real(1)});
         }},
        {"at a fractional place", [this, layer] {
             Call("draw_surface_ext", {Real(layer), Real(10.3), Real(5.7), Real(1), Real(1), Real(0), Real(0x80FFFF), Real(0.8)});
         }},
        {"rotated", [this, layer] {
             Call("draw_surface_ext", {Real(layer), Real(20), Real(4), Real(1.3), Real(0.9), Real(30), Real(0xFFFFFF), Real(1)});
         }},
        {"mirrored", [this, layer] {
             Call("draw_surface_ext", {Real(layer), Real(62), Real(44), Real(-1.5), Real(-1), Real(0), Real(0xFFFFFF), Real(1)});
         }},
        {"a part of it", [this, layer] {
             Call("draw_surface_part_ext", {Real(layer), Real(5), Real(4), Real(30), Real(20), Real(2), Real(3), Real(2), Real(2),
                                            Real(0xFFFFFF), Real(1)});
         }},
    };
    for (const Named& paint : paints) {
        for (const Named& state : states) {
            for (const Named& draw : draws) {
                const std::vector<uint32_t> part = Compose(paint.run, state.run, draw.run, false);
                const std::vector<uint32_t> whole = Compose(paint.run, state.run, draw.run, true);
                int differ = 0, first = -1;
                for (size_t i = 0; i < part.size(); ++i) {
                    if (part[i] != whole[i] && differ++ == 0) first = int(i);
                }
                EXPECT_EQ(differ, 0) << paint.name << ", " << state.name << ", " << draw.name << ": first at (" << first % 64
                                     << ", " << first / 64 << ") " << std::hex << (first >= 0 ? part[size_t(first)] : 0)
                                     << " for " << (first >= 0 ? whole[size_t(first)] : 0);
            }
        }
    }
}

// The pattern must show through where the layer is transparent and the layer
// where it is not, or the comparison above would prove little.
TEST_F(LayerPixelsTest, TheLayerShowsWhereItWasDrawnOn) {
    const int layer = m_layer;
    const std::vector<uint32_t> px = Compose([this] { Rect(10, 8, 14, 11, 0x0000FF, 1); }, [] {},
                                             [this, layer] {
                                                 Call("draw_surface_ext", {Real(layer), Real(0), Real(0), Real(1), Real(1), Real(0),
                                                                           Real(0xFFFFFF), Real(1)});
                                             },
                                             false);
    EXPECT_EQ(px[size_t(9) * 64 + 12], 0xFFFF0000u);  // the block, red
    EXPECT_EQ(px[size_t(40) * 64 + 5], 0xFFC08030u);  // the pattern's first rectangle
    EXPECT_EQ(px[size_t(40) * 64 + 25], 0xFF605040u);  // the clear
}

}  // namespace
}  // namespace qbtest
