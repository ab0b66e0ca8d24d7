// The application surface composed onto the back buffer without drawing it
// (the back buffer's pixels are the surface's until either is touched):
// frames of a room whose events read, draw, copy and retarget the
// application surface and the screen show and read exactly what they do
// with every composition drawn.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "graphics/graphics_fixture.h"
#include "run/room_run_fixture.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/room/room_draw.h"
#include "runner/run/room_switch.h"

namespace qbtest {
namespace {

// Plays each scenario twice through the same three-frame room, once with the device barred from
// taking the composition and once allowed to, and compares the two recordings pixel for pixel. Run
// builds the game, the device and the draw hooks; the hooks of the scenario draw or append what
// they read to a Seen, which the test then checks. Window, device and application surface live in
// globals that outlast a run, so Run first dismantles what the previous one left.
constexpr int kObj = 0;
// Subevent numbers, all used under event 8; the object's events and the hooks must be registered
// with the same ones.
constexpr int kDraw = 0, kPostDraw = 77, kGui = 64;

class AppSurfaceCompose : public GraphicsTest {
protected:
    void TearDown() override {
        game.reset();
        GR_Surface_FreeAll();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }

    // What the frames left: the window after each present and what the events read.
    struct Seen {
        std::vector<std::vector<uint32_t>> shown;
        std::vector<uint32_t> reads;
        // Sticky over the frames: one taken frame of the three is enough to set it.
        bool taken = false;  // the back buffer held the surface's pixels when the GUI began
    };

    using Hook = std::function<void(Seen&, int frame)>;

    // Three frames of a 64 x 48 room whose object draws translucent shapes
    // that move each frame, then runs the hooks given for post-draw, the GUI
    // and between frames.
    Seen Run(bool take, bool clearRoom, const Hook& post, const Hook& gui, const Hook& between) {
        qbw::GameData g;
        g.header.windowWidth = 64;
        g.header.windowHeight = 48;
        g.AddObject("obj");
        for (int n : {kDraw, kPostDraw, kGui}) g.AddEvent(kObj, 8, n, qbw::ObjectEntryName("obj", "8", n));
        const int r = g.AddRoom("room", 64, 48);
        g.rooms[size_t(r)].colour = 0x204080;
        // Without the clear the translucent shapes pile up on earlier frames, so a wrong pixel in
        // frame 0 carries into the later ones.
        g.rooms[size_t(r)].showColour = clearRoom;
        g.AddInstance(r, kObj, 0, 0);
        // Targets are popped before their surfaces are freed, and surfaces and textures go while
        // the device still exists. Only then is g_D3D reset, ready for Start to make a new device.
        if (g_D3D.device) {  // the run before: its surfaces, textures, device and window
            while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
            GR_D3D_PopAllRenderTargets();
            GR_Surface_FreeAll();
            GR_Texture_Shutdown();
            GR_D3D_Release();
            GR_Window_Destroy();
            g_D3D = GR_D3DState();
            ResetDrawingCore();
        }
        GR_Surface_ResetIds();
        // Undoes what a scenario changed. The one toggling drawEnabled ends on frame 2, where 2 %
        // 2 == 1 is false, and would otherwise start the next run with the composition off.
        g_AppSurface = GR_AppSurfaceState();
        game.reset();
        game.emplace(g);
        EXPECT_TRUE(game->loaded);
        Start(64, 48);
        // Has to follow Start, which supplies the device, and precede the first frame.
        g_D3D.device->SetCompositionTaking(take);
        Seen seen;
        // The hooks capture this by reference and the loop below counts it, so they see the number
        // of the frame being drawn.
        int frame = 0;
        game->hooks[{kObj, 8, kDraw}] = [&](CInstance*) {
            // The left edge moves through 4, 9, 14 and the right through 30, 33, 36, so showing an
            // old frame's pixels fails the comparison.
            GR_Draw_RectangleColor(float(4 + frame * 5), 6, float(30 + frame * 3), 40, 0x3300FF00u, 0xFF0000FFu,
                                   0x800000FFu, 0x10FFFFFFu, false);
            GR_Draw_CircleColor(40, float(20 + frame), 9, 0xFFFFFFFFu, 0x00FF00FFu, false);
        };
        game->hooks[{kObj, 8, kPostDraw}] = [&](CInstance*) { post(seen, frame); };
        game->hooks[{kObj, 8, kGui}] = [&](CInstance*) {
            // Sampled before the GUI hook runs, since its drawing touches the back buffer and may
            // end the taken state.
            seen.taken = seen.taken || g_D3D.device->Composed();
            gui(seen, frame);
        };
        StartFirstRoom();
        for (frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(Start_Frame());
            DrawRoom();
            EXPECT_TRUE(End_Frame(true));
            // Read before the between hook, which may change the application surface or read the
            // screen.
            seen.shown.push_back(BackBufferPixels());  // what the present showed
            between(seen, frame);
        }
        return seen;
    }

    // Looks the id up afresh at each call instead of keeping a texture across frames.
    static TextureRecord* AppTexture() { return GR_Texture_Get(GR_Surface_GetTexture(g_AppSurface.id)); }
    // Some pixels of the application surface, read as surface_getpixel reads them.
    static void ReadApp(Seen& s) {
        int w = 64, h = 48;
        std::vector<uint32_t> px;
        if (!GR_D3D_ReadSurfacePixels(AppTexture(), 0, 0, &w, &h, &px)) {
            // A marker for a failed read, so that a read failing in only one of the two runs shows
            // up as a difference.
            s.reads.push_back(0xDEAD);
            return;
        }
        // For 64 x 48 = 3072 pixels this takes 32 samples; 97 is one row and 33 columns, so they
        // spread over the columns.
        for (size_t i = 0; i < px.size(); i += 97) s.reads.push_back(px[i]);
    }
    static void ReadScreen(Seen& s) {
        // Twelve points down the diagonal, (0, 0) to (55, 44), all inside the 64 x 48 window.
        for (int i = 0; i < 12; ++i) s.reads.push_back(GR_D3D_GetPixel(i * 5, i * 4));
    }

    // Its hooks refer to locals of Run, so no frame may be drawn after Run returns; the next Run
    // or TearDown destroys it.
    std::optional<roomtest::Game> game;
};

TEST_F(AppSurfaceCompose, FramesShowAndReadThePixelsOfTheDrawnComposition) {
    const Hook none = [](Seen&, int) {};
    struct Case {
        const char* name;
        bool clearRoom;
        Hook post, gui, between;
        bool takes;  // the plain composition is taken at least once
    };
    const Case cases[] = {
        {"nothing else", true, none, none, none, true},
        {"no room clear: each frame draws over the last", false, none, none, none, true},
        {"a translucent rectangle in the GUI", true, none,
         [](Seen&, int f) { GR_Draw_RectangleColor(10, 10, float(20 + f), 30, 0x80FF0000u, 0x80FF0000u, 0x40FFFF00u, 0x40FFFF00u, false); },
         none, true},
        {"the application surface read in the GUI", true, none, [](Seen& s, int) { ReadApp(s); }, none, true},
        {"the screen read in the GUI and between frames", false, none, [](Seen& s, int) { ReadScreen(s); },
         [](Seen& s, int) { ReadScreen(s); }, true},
        {"the application surface read between frames", false, none, none, [](Seen& s, int) { ReadApp(s); }, true},
        {"the application surface drawn small in the GUI", true, none,
         [](Seen&, int) { GR_Surface_DrawStretched(g_AppSurface.id, 5, 7, 30, 20, 0xFFFFFF, 0.75f); }, none, true},
        {"the application surface drawn into in the GUI", false, none,
         [](Seen&, int f) {
             // The composition is already on the back buffer here, so this rectangle must not
             // appear in the current frame's window; with no room clear it can still show in the
             // next.
             GR_Surface_SetTarget(0, g_AppSurface.id);
             GR_Draw_RectangleColor(float(f * 7), 0, 50, 9, 0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu, false);
             GR_Surface_ResetTarget();
         },
         none, true},
        {"the application surface copied between frames and drawn", false, none, none,
         [](Seen& s, int) {
             const int copy = GR_Surface_Create(64, 48, -1);
             GR_D3D_CopySurface(GR_Texture_Get(GR_Surface_GetTexture(copy)), 3, 2, AppTexture(), 0, 0, 40, 30);
             int w = 64, h = 48;
             std::vector<uint32_t> px;
             GR_D3D_ReadSurfacePixels(GR_Texture_Get(GR_Surface_GetTexture(copy)), 0, 0, &w, &h, &px);
             for (size_t i = 0; i < px.size(); i += 89) s.reads.push_back(px[i]);
             GR_Surface_Free(copy, false);
         },
         true},
        {"a post-draw rectangle under the composition", true,
         [](Seen& s, int) {
             // Covers the whole window before the composition; the reads record the green, and the
             // composition is still expected to be taken afterwards.
             GR_Draw_RectangleColor(0, 0, 63, 47, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, false);
             ReadScreen(s);
         },
         none, none, true},
        {"the composition turned off every other frame", false, none, none,
         [](Seen&, int f) { g_AppSurface.drawEnabled = f % 2 == 1; }, true},
        {"the application surface resized after the first frame", false, none, none,
         [](Seen&, int f) {
             // Requested once frame 0 is over, so that frame still has a surface of the window's
             // size and can satisfy the expected take whatever the later ones do.
             if (f == 0) {
                 g_AppSurface.resizePending = true;
                 g_AppSurface.newWidth = 32;
                 g_AppSurface.newHeight = 48;
             }
         },
         true},
        {"the application surface disabled after the first frame", false, none, none,
         [](Seen&, int f) {
             if (f == 0) g_AppSurface.enabled = false;
         },
         true},
        {"blending left on by the game", true,
         [](Seen&, int) {
             // Leftover blending must not prevent the take, unlike the colour write mask in the
             // next case, the only one expected never to be taken.
             g_GPUState.SetRenderState(kStBlendEnable, 1);
         },
         none, none, true},
        {"the colour write mask left by the game", true,
         [](Seen&, int) { GR_State_SetColourWriteEnable(true, true, false, true); }, none, none, false},
    };
    for (const Case& c : cases) {
        const Seen drawn = Run(false, c.clearRoom, c.post, c.gui, c.between);
        const Seen taken = Run(true, c.clearRoom, c.post, c.gui, c.between);
        // Guards the reference: if this run took the composition too, the comparisons below would
        // prove nothing.
        EXPECT_FALSE(drawn.taken) << c.name;
        EXPECT_EQ(taken.taken, c.takes) << c.name;
        // Fatal because the loop below indexes both lists with one counter.
        ASSERT_EQ(drawn.shown.size(), taken.shown.size()) << c.name;
        for (size_t f = 0; f < drawn.shown.size(); ++f) EXPECT_TRUE(drawn.shown[f] == taken.shown[f]) << c.name << ", frame " << f;
        EXPECT_EQ(drawn.reads, taken.reads) << c.name;
    }
}

}  // namespace
}  // namespace qbtest
