// The display_ and window_ builtins as scripts call them, on the offscreen
// driver's 1024 x 768 desktop: their registration, and the window changes
// they ask for reaching the window and the device through the frame loop.
#include <gtest/gtest.h>

#include <string>

#include "graphics/draw_fixture.h"
#include "graphics/graphics_fixture.h"
#include "runner/graphics/vertex_batch.h"

namespace qbtest {
namespace {

// Calls the display and window builtins by script name and compares their answers with the state
// of the window and the device. Position, caption and colour answer at once, while sizes and
// device settings are only recorded with a countdown that Frame works off before the device
// resets. The tests that need a window call Start first; the registration test needs only the
// function table, which SetUp fills and TearDown empties.
class WindowBuiltins : public GraphicsTest, public BuiltinCalls {
protected:
    // The function table is emptied before registering, so that the lookups find this set of
    // builtins and nothing left by another test.
    void SetUp() override {
        GraphicsTest::SetUp();
        Function_Free();
        GR_Window_RegisterBuiltins();
    }
    // Undoes SetUp in reverse order: the table goes before the graphics state beneath it.
    void TearDown() override {
        Function_Free();
        GraphicsTest::TearDown();
    }
    // Calls a builtin that must answer with a real. A wrong kind is reported under the builtin's
    // name, but the test goes on with whatever val holds.
    double Number(const char* name, std::vector<RValue> args = {}) {
        const RValue v = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL) << name;
        return v.val;
    }
    // The size comes from the device itself and not from the stored settings, so it changes only
    // once a reset has happened. Both helpers need a device, so Start has to come first.
    static int BackBufferWidth() { return int(g_D3D.device->BackBuffer()->Width()); }
    static int BackBufferHeight() { return int(g_D3D.device->BackBuffer()->Height()); }
};

TEST_F(WindowBuiltins, EveryRowIsRegisteredWithItsCountAndFlag) {
    struct Row {
        const char* name;
        int count;
        bool flag;
    };
    const Row rows[] = {
        {"display_get_width", 0, false}, {"display_get_height", 0, false},
        {"display_get_colordepth", 0, false}, {"display_get_frequency", 0, false},
        {"display_get_orientation", 0, false}, {"display_set_size", 2, true},
        {"display_set_colordepth", 1, true}, {"display_set_frequency", 1, true},
        {"display_set_all", 4, true}, {"display_test_all", 4, true},
        {"display_reset", 1, true}, {"display_mouse_get_x", 0, false},
        {"display_mouse_get_y", 0, false}, {"display_mouse_set", 2, false},
        {"display_get_windows_vertex_buffer_method", 0, false}, {"display_set_windows_vertex_buffer_method", 1, false},
        {"display_get_windows_alternate_sync", 0, false}, {"display_set_windows_alternate_sync", 1, false},
        {"display_set_ui_visibility", 1, false}, {"window_set_visible", 1, false},
        {"window_set_showborder", 1, false}, {"window_set_showicons", 1, false},
        {"window_set_stayontop", 1, false}, {"window_set_sizeable", 1, false},
        {"window_default", 0, false}, {"window_get_visible", 0, false},
        {"window_get_showborder", 0, false}, {"window_get_showicons", 0, false},
        {"window_get_stayontop", 0, false}, {"window_get_sizeable", 0, false},
        {"window_set_fullscreen", 1, false}, {"window_get_fullscreen", 0, false},
        {"window_set_caption", 1, false}, {"window_get_caption", 0, false},
        {"window_set_cursor", 1, false}, {"window_get_cursor", 0, false},
        {"window_set_color", 1, false}, {"window_set_colour", 1, false},
        {"window_get_color", 0, false}, {"window_get_colour", 0, false},
        {"window_set_min_width", 1, false}, {"window_set_max_width", 1, false},
        {"window_set_min_height", 1, false}, {"window_set_max_height", 1, false},
        {"window_set_position", 2, false}, {"window_set_size", 2, false},
        {"window_set_rectangle", 4, false}, {"window_center", 0, false},
        {"window_get_x", 0, false}, {"window_get_y", 0, false},
        {"window_get_width", 0, false}, {"window_get_height", 0, false},
        {"window_get_visible_rects", 4, false}, {"window_mouse_get_x", 0, false},
        {"window_mouse_get_y", 0, false}, {"window_mouse_set", 2, false},
    };
    for (const Row& r : rows) {
        int index = -1;
        // Stops the test when a name is missing, because the index would still be -1 and must not
        // be passed on.
        ASSERT_TRUE(Function_Find(r.name, &index)) << r.name;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // Starts at -2, a value no row expects, so a count that is never filled in shows up as a
        // failure.
        int count = -2;
        bool flag = false;
        Function_GetInfo(index, &name, &function, &count, &flag);
        EXPECT_EQ(count, r.count) << r.name;
        EXPECT_EQ(flag, r.flag) << r.name;
    }
}

TEST_F(WindowBuiltins, RectangleAndFullScreenReachTheWindowThroughTheFrameLoop) {
    Start(320, 200);
    Frame();  // shown at the first present
    // The position applies immediately, but the size starts a countdown of 10 frames.
    Call("window_set_rectangle", {Real(50), Real(60), Real(400), Real(300)});
    EXPECT_EQ(Number("window_get_x"), 50);
    EXPECT_EQ(Number("window_get_y"), 60);
    EXPECT_EQ(g_D3D.resizeCountdown, 10);
    // Nine frames bring the countdown from 10 to 1. By then the window has its new size while the
    // back buffer still has the old one.
    for (int i = 0; i < 9; ++i) Frame();
    EXPECT_EQ(Number("window_get_width"), 400) << "the window takes the size while the countdown runs";
    EXPECT_EQ(BackBufferWidth(), 320);
    Frame();
    EXPECT_EQ(BackBufferWidth(), 400) << "the device resets on the tenth frame";
    EXPECT_EQ(BackBufferHeight(), 300);
    EXPECT_EQ(Number("window_get_height"), 300);
    EXPECT_EQ(Number("window_get_x"), 50) << "a rectangle the game chose is not re-centred";

    // The getter answers with the requested state at once; the window and the device follow in the
    // next frame.
    Call("window_set_fullscreen", {Real(1)});
    EXPECT_EQ(Number("window_get_fullscreen"), 1);
    Frame();
    EXPECT_TRUE(Window_IsFullScreen(g_Window.window));
    // Full screen takes the size of the desktop and not the 400 x 300 of the window, which is kept
    // for the way back.
    EXPECT_EQ(BackBufferWidth(), 1024);
    EXPECT_EQ(BackBufferHeight(), 768);
    Call("window_set_fullscreen", {Real(0)});
    Frame();
    EXPECT_FALSE(Window_IsFullScreen(g_Window.window));
    EXPECT_EQ(Number("window_get_fullscreen"), 0);
    EXPECT_EQ(BackBufferWidth(), 400);
    EXPECT_EQ(Number("window_get_width"), 400);
}

TEST_F(WindowBuiltins, DisplayAndSyncSwitchesWaitForTheNextReset) {
    Start(320, 200);
    EXPECT_EQ(Number("display_get_width"), 1024);
    EXPECT_EQ(Number("display_get_height"), 768);
    EXPECT_EQ(Number("display_get_orientation"), 0);
    // The offscreen display has no 1234 x 567 mode, so both the test and the change answer 0.
    EXPECT_EQ(Number("display_test_all", {Real(1234), Real(567), Real(-1), Real(-1)}), 0);
    EXPECT_EQ(Number("display_set_size", {Real(1234), Real(567)}), 0) << "no such mode";
    EXPECT_TRUE(g_D3D.device) << "a failed change still resets the device";
    Frame();

    // The setter answers 0 even though it succeeds; the new value has to be read back with the
    // getter. A countdown of 1 puts the reset in the next frame.
    EXPECT_EQ(Number("display_set_windows_alternate_sync", {Real(1)}), 0);
    EXPECT_EQ(Number("display_get_windows_alternate_sync"), 1);
    EXPECT_EQ(g_D3D.resizeCountdown, 1);
    // Cleared by hand, so that the countdown checked below can only come from display_reset.
    g_D3D.resizeCountdown = 0;
    // 4 + 256 is 260, and 260 & 255 is 4, so four samples are wanted. The second argument sets the
    // sync flag.
    Call("display_reset", {Real(4 + 256), Real(1)});  // only the low 8 bits count
    EXPECT_EQ(g_D3D.wantedSamples, 4u);
    EXPECT_EQ(g_D3D.vsync, 1);
    EXPECT_EQ(g_D3D.resizeCountdown, 1);
    // Three samples are not taken over: the wanted number falls to 0 instead of staying at 4.
    Call("display_reset", {Real(3)});  // one argument: the sync flag stays
    EXPECT_EQ(g_D3D.wantedSamples, 0u);
    EXPECT_EQ(g_D3D.vsync, 1);

    EXPECT_EQ(Number("display_set_windows_vertex_buffer_method", {Real(2)}), 0);
    EXPECT_EQ(Number("display_get_windows_vertex_buffer_method"), 2);
    Call("display_set_windows_vertex_buffer_method", {Real(7)});
    EXPECT_EQ(Number("display_get_windows_vertex_buffer_method"), 2) << "other values select nothing";
    Call("display_set_windows_vertex_buffer_method", {Real(1)});
    // The builtin changes the batch code's own setting, so the choice affects how later vertices
    // are drawn.
    EXPECT_EQ(g_Batch.method, 1);
}

TEST_F(WindowBuiltins, WindowStateRoundTripsAndTheFixedAnswers) {
    Start(320, 200);
    Call("window_set_caption", {Text("Level 2")});
    const RValue caption = Call("window_get_caption");
    ASSERT_EQ(RValue_Kind(&caption), VALUE_STRING);
    // The cast is needed because RValue_GetStringText takes a pointer to a non-const value.
    EXPECT_EQ(std::string(RValue_GetStringText(const_cast<RValue*>(&caption))), "Level 2");
    // Set through one spelling and read through the other: both names work on the same colour.
    Call("window_set_colour", {Real(0x123456)});
    EXPECT_EQ(Number("window_get_color"), 0x123456);
    Call("window_set_cursor", {Real(3)});
    EXPECT_EQ(Number("window_get_cursor"), 3);
    // No frame has run since Start, so nothing has been presented yet, and the answer is already
    // 1.
    EXPECT_EQ(Number("window_get_visible"), 1);
    EXPECT_EQ(Number("window_get_stayontop"), 0);
    const RValue rects = Call("window_get_visible_rects", {Real(-10), Real(20), Real(2000), Real(300)});
    // The rectangle is clipped to the desktop, -10 becoming 0 and 2000 becoming 1024, and the
    // display's own rectangle follows it.
    EXPECT_EQ(Values(rects), (std::vector<double>{0, 20, 1024, 300, 0, 0, 1024, 768}));
}

}  // namespace
}  // namespace qbtest
