// Where the frame loop and start-up meet the window and the device: a
// writer-made game loaded in process, its window and device made by start-up,
// and frames run by the frame loop itself on a clock that jumps ahead.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <string>

#include "graphics/graphics_fixture.h"
#include "run/room_run_fixture.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/window.h"
#include "runner/library/load_save.h"
#include "runner/room/saved_game.h"
#include "runner/input/input_hooks.h"
#include "runner/run/command_line.h"
#include "runner/run/window_input.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

class FrameGraphics : public GraphicsTest {
protected:
    void TearDown() override {
        game.reset();
        GraphicsTest::TearDown();
    }
    // Loads the game (both walks), makes the window and device as start-up
    // does for its header, and enters the first room.
    void Run(const qbw::GameData& g) {
        game.emplace(g);
        ASSERT_TRUE(game->loaded);
        Start(g_Header.windowWidth, g_Header.windowHeight, g_HeaderWindowFlags);
        StartFirstRoom();
        Frame_ResetTiming(Timing_Now());
    }
    static qbw::GameData Small() {
        qbw::GameData g = roomtest::Game::Make();
        g.header.windowWidth = 64;
        g.header.windowHeight = 48;
        g.header.windowFlags = kWindowFlagVSync;
        return g;
    }
    std::optional<roomtest::Game> game;
};

TEST_F(FrameGraphics, ManualSyncFromTheCommandLineOrTheOptionsFileReachesTheDevice) {
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "AlternateSyncMethod" : "-manualvsync");
        TempDir dir;
        if (fromFile) {
            WriteFile(dir.file("options.ini"), "[Windows]\nAlternateSyncMethod=1\n");
            Options_ReadFile(dir.file("options.ini"));
        } else {
            ParseCommandLine({"plomwick", "-manualvsync"});
        }
        Run(Small());
        EXPECT_EQ(g_D3D.manualVSync, 1);
        const GpuPresentParams& p = g_D3D.device->PresentParams();
        EXPECT_EQ(p.swapEffect, GpuSwapEffect::FlipEx);
        EXPECT_EQ(p.backBufferCount, 2);
        EXPECT_EQ(p.presentationInterval, GpuPresentInterval::One);
        for (int i = 0; i < 2; ++i) {
            Frame();
            // The frame does not wait: the present is paced instead.
            EXPECT_EQ(g_FrameTiming.wait, 0);
        }
        EXPECT_NE(g_Frame.lastPresentTime, -1);
        EXPECT_NE(g_Frame.previousPresentTime, -1);
        TearDown();
        SetUp();
    }
}

TEST_F(FrameGraphics, TheRoomSpeedPacesThePresent) {
    g_Launch.manualVSync = true;
    Run(Small());  // rooms run at 30 frames a second
    // The first paced present starts the clock; the second waits, with no error carried yet.
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_EQ(g_FrameTiming.target, 30);
    EXPECT_DOUBLE_EQ(g_Frame.targetFrameRate, 30.0);
    // A 33,333-microsecond period less 0.9 of a 60 Hz refresh leaves about
    // 18 ms, less the time spent; at 60 frames a second it would be under 1.7 ms.
    EXPECT_GT(g_Frame.lastPacingWait, 10000);
    EXPECT_LE(g_Frame.lastPacingWait, 18334);
}

TEST_F(FrameGraphics, AVersionTwoGameWaitsForItsGameSpeed) {
    qbw::GameData g = Small();
    g.header.major = 2;
    g.header.gameSpeed = 25.0f;
    Run(g);
    EXPECT_DOUBLE_EQ(g_GameSpeedClock.GetFPS(), 25.0);
    for (int i = 0; i < 2; ++i) {
        s_clock += 5000;  // other work since the last frame
        Frame();
        EXPECT_EQ(g_FrameTiming.target, 25);
        // 40,000 microseconds a frame, less what the frame already spent: the
        // 5,000 above and its clock reads (a millisecond each here, the debug
        // overlay's timing of the frame and the clock of the instances'
        // automatic layer among them).
        EXPECT_GT(g_FrameTiming.wait, 27000);
        EXPECT_LT(g_FrameTiming.wait, 40000);
    }
    EXPECT_DOUBLE_EQ(g_Frame.targetFrameRate, 25.0);
}

// With the frame-rate line on, the frame loop times its stages between the
// frame's start and the overlay: input, the event stages, the room's draw and
// the background scroll, one after another inside "Total".
TEST_F(FrameGraphics, TheFrameLoopTimesItsStages) {
    Run(Small());
    g_Launch.debugOverlayFlags = kDebugShowFps;
    Frame();
    const GR_DebugState& d = GR_Debug_State();
    std::vector<std::string> names;
    for (int i = 0; i < d.markerCount; ++i) names.push_back(d.markers[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"Total", "IO&Zolt", "Update", "Draw", "Scroll"}));
    const uint32_t colours[] = {0xFF000080u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FFFFu, 0xFF008080u};
    for (int i = 0; i < d.markerCount && i < 5; ++i) {
        EXPECT_EQ(d.markers[i].colour, colours[i]) << names[size_t(i)];
        EXPECT_GT(d.markers[i].end, d.markers[i].start) << names[size_t(i)];
        if (i > 1) {
            EXPECT_GE(d.markers[i].start, d.markers[i - 1].end) << names[size_t(i)];
        }
        EXPECT_GE(d.markers[i].start, d.markers[0].start);
        EXPECT_LE(d.markers[i].end, d.markers[0].end);
    }
    // The frame rate of the frame's own time is fps_real's.
    EXPECT_GT(GR_Debug_FpsReal(), 0.0f);
    g_Launch.debugOverlayFlags = 0;
}

TEST_F(FrameGraphics, TheDisplayNameIsTheCaption) {
    struct Case {
        std::string displayName;
        int bytecodeVersion;
        std::string caption;
    };
    for (const Case& c : {Case{"Plomwick: the Tower", 15, "Plomwick: the Tower"}, Case{"", 15, kDefaultCaption},
                          Case{"Too old", 9, kDefaultCaption}}) {
        SCOPED_TRACE(c.caption);
        qbw::GameData g = Small();
        g.header.displayName = c.displayName;
        g.header.bytecodeVersion = uint8_t(c.bytecodeVersion);
        Run(g);
        EXPECT_EQ(GR_Window_GetCaption(), c.caption);
        EXPECT_EQ(Window_GetTitle(g_Window.window), c.caption);
        TearDown();
        SetUp();
    }
}

TEST_F(FrameGraphics, TheOptionChunkDecidesTheCursorAndAltEnter) {
    struct Case {
        uint32_t bits;
        SystemCursor shown;
        bool altEnterSwitches;
    };
    for (const Case c : {Case{qbw::kOptShowCursor | qbw::kOptAltEnter, SystemCursor::Arrow, true},
                         Case{0, SystemCursor::None, false}}) {
        SCOPED_TRACE(c.bits);
        qbw::GameData g = Small();
        g.header.windowFlags |= kWindowFlagShowCursor;
        g.options.bits = c.bits;
        Run(g);
        Frame();  // the first present shows the window
        EXPECT_EQ(Window_GetCursor(), c.shown);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.mod = KMOD_LALT;
        SDL_SetModState(KMOD_LALT);
        SDL_PushEvent(&e);
        GR_Window_ProcessMessages();
        SDL_SetModState(KMOD_NONE);
        Frame();
        EXPECT_EQ(Window_IsFullScreen(g_Window.window), c.altEnterSwitches);
        EXPECT_EQ(g_D3D.device->PresentParams().windowed, !c.altEnterSwitches);
        TearDown();
        SetUp();
    }
}

// A window resize applies its size for nine frames and resets the device on
// the tenth; that frame's update performs the resize draw event (8, 65) on
// every instance that has it, once.
TEST_F(FrameGraphics, AResizeFiresTheResizeEventInTheFrameOfTheReset) {
    qbw::GameData g = Small();
    g.AddEvent(roomtest::kPlain, 8, 65, qbw::ObjectEntryName("obj_plain", "8", 65));
    Run(g);
    Frame();
    game->Take();
    auto resizeEvents = [&] {
        int n = 0;
        for (const std::string& line : game->Take()) n += line.rfind("8.65 ", 0) == 0;
        return n;
    };
    GR_Window_SetSize(100, 80);
    for (int frame = 1; frame <= 9; ++frame) {
        Frame();
        EXPECT_EQ(resizeEvents(), 0) << "frame " << frame;
    }
    Frame();
    EXPECT_EQ(g_D3D.screenWidth, 100);
    EXPECT_EQ(resizeEvents(), 1);
    Frame();
    EXPECT_EQ(resizeEvents(), 0);
}

// A game whose options freeze it while its window is not the active one runs
// no update from the frame its window loses the focus until it gets it back.
TEST_F(FrameGraphics, AGameThatFreezesUnfocusedRunsNoStepWhileItsWindowLacksTheFocus) {
    auto focus = [](bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        GR_Window_ProcessMessages();
    };
    for (const bool freeze : {true, false}) {
        SCOPED_TRACE(freeze ? "freezes" : "runs on");
        qbw::GameData g = Small();
        if (freeze) g.options.bits |= qbw::kOptFreezeUnfocused;
        Run(g);
        auto steps = [&] {
            int n = 0;
            for (const std::string& line : game->Take()) n += line.rfind("3.0 obj_plain ", 0) == 0;
            return n;
        };
        steps();
        Frame();
        EXPECT_EQ(steps(), 1);
        focus(false);
        Frame();
        Frame();
        EXPECT_EQ(steps(), freeze ? 0 : 2);
        focus(true);
        Frame();
        EXPECT_EQ(steps(), 1);
        TearDown();
        SetUp();
    }
}

// Game end puts the arrow cursor back and constructs the render-state cache
// again; the first room then sets the cursor the options ask for and the
// interpolation of the header, whatever scripts had set.
TEST_F(FrameGraphics, GameEndAndTheFirstRoomPutBackTheCursorTheStatesAndTheInterpolation) {
    struct Case {
        uint32_t bits;
        bool interpolate;
        int cursor;
    };
    for (const Case c : {Case{qbw::kOptShowCursor, true, 0}, Case{0, false, -1}}) {
        SCOPED_TRACE(c.bits);
        qbw::GameData g = Small();
        g.header.windowFlags |= kWindowFlagShowCursor | (c.interpolate ? kWindowFlagInterpolate : 0u);
        g.options.bits = c.bits;
        Run(g);
        Frame();
        EXPECT_EQ(GR_Window_GetCursor(), c.cursor);
        // What scripts set.
        GR_Window_SetCursor(-3);
        GR_State_SetTexFilter(!c.interpolate);
        GR_State_SetFog(true, 0xFF, 0, 10);
        g_GPUState.SetRenderState(kStAlphaTest, 1);
        Run_GameEnd();
        EXPECT_EQ(GR_Window_GetCursor(), 0);
        EXPECT_FALSE(g_StateSettings.fogOn);
        EXPECT_TRUE(g_StateSettings.filter[0]);
        EXPECT_EQ(g_GPUState.GetRenderState(kStAlphaTest), 0u);
        StartFirstRoom();
        EXPECT_EQ(GR_Window_GetCursor(), c.cursor);
        EXPECT_EQ(g_StateSettings.filter[0], c.interpolate);
        EXPECT_EQ(g_GPUState.GetSamplerState(0, 0), c.interpolate ? 0u : 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(FrameGraphics, StartUpRegistersTheRunnersInputHandlers) {
    Run(Small());
    const GR_InputHandlers& h = GR_Window_GetInputHandlers();
    EXPECT_EQ(h.onKeyDown, IO_OnKeyDown);
    EXPECT_EQ(h.onKeyUp, IO_OnKeyUp);
    EXPECT_EQ(h.onChar, IO_OnChar);
    EXPECT_EQ(h.onMouseDown, IO_OnMouseDown);
    EXPECT_EQ(h.onMouseUp, IO_OnMouseUp);
    EXPECT_EQ(h.onMouseWheelUp, IO_OnMouseWheelUp);
    EXPECT_EQ(h.onMouseWheelDown, IO_OnMouseWheelDown);
    EXPECT_EQ(h.onMouseMove, IO_OnMouseMove);
    // Input reads the cursor and the window and back-buffer sizes through the run.
    const InputHooks& io = IO_Hooks();
    ASSERT_NE(io.cursorPosition, nullptr);
    ASSERT_NE(io.windowSize, nullptr);
    int width = 0, height = 0;
    io.windowSize(&width, &height);
    EXPECT_EQ(width, GR_Window_GetClientWidth());
    // The virtual keys draw in the debug overlay's screen space, into the batch;
    // the debug panel maps the pointer into the room.
    EXPECT_EQ(io.beginOverlay, GR_Debug_BeginOverlay);
    EXPECT_EQ(io.endOverlay, GR_Debug_EndOverlay);
    ASSERT_NE(io.batchAlloc, nullptr);
    int roomW = 0, roomH = 0;
    ASSERT_NE(GR_Debug_Hooks().panelSpace, nullptr);
    EXPECT_TRUE(GR_Debug_Hooks().panelSpace(&roomW, &roomH));
    EXPECT_EQ(roomW, Room_Current()->m_width);
    EXPECT_EQ(roomH, Room_Current()->m_height);
    EXPECT_GT(height, 0);
    // Alt+F4 in a run launched by another game ends the game at the frame's end.
    RunControlHooks saved = RunControl_Hooks();
    RunControl_Hooks().chainedRun = [] { return true; };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_F4;
    e.key.keysym.sym = SDLK_F4;
    SDL_SetModState(KMOD_LALT);
    SDL_PushEvent(&e);
    EXPECT_TRUE(GR_Window_ProcessMessages());
    SDL_SetModState(KMOD_NONE);
    RunControl_Hooks() = saved;
    EXPECT_EQ(g_RoomRequest, -100);
    Frame();
    EXPECT_EQ(g_Run.running, 0);
}

// Each room start sizes the back buffer, and the window with it from the next
// frame, to the room: the visible ports' extent with views on (at least 8
// each way), else the room's size; within the display. A game load does the
// same for the room it returns to.
TEST_F(FrameGraphics, EachRoomSizesTheWindowAndBackBufferAtItsStartAndAtALoad) {
    qbw::GameData g = Small();
    g.rooms.clear();
    struct Row {
        const char* name;
        int width, height;
        bool views;
        std::vector<qbw::RoomView> ports;
        int wantW, wantH;  // before the display's limit
    };
    const std::vector<Row> rows = {
        {"room_plain", 80, 60, false, {}, 80, 60},
        // Ports (10, 20, 100, 60) and (0, 0, 50, 90); a hidden one of 300 x 300.
        {"room_ports", 500, 500, true,
         {{.visible = true, .portX = 10, .portY = 20, .portW = 100, .portH = 60},
          {.visible = false, .portW = 300, .portH = 300},
          {.visible = true, .portW = 50, .portH = 90}},
         110, 90},
        // Views on and none visible: 8 x 8, which the window raises to its least side.
        {"room_no_view", 500, 500, true, {{.visible = false}}, 8, 8},
        {"room_huge", 100000, 100000, false, {}, 100000, 100000},
        {"room_header", 64, 48, false, {}, 64, 48},
    };
    for (const Row& r : rows) {
        const int i = g.AddRoom(r.name);
        g.rooms[size_t(i)].width = r.width;
        g.rooms[size_t(i)].height = r.height;
        g.rooms[size_t(i)].viewsEnabled = r.views;
        for (size_t v = 0; v < r.ports.size(); ++v) g.rooms[size_t(i)].views[v] = r.ports[v];
    }
    const int sized = g.AddRoom("room_sized_by_its_instance");
    g.rooms[size_t(sized)].width = 200;
    g.rooms[size_t(sized)].height = 150;
    g.AddInstance(sized, roomtest::kPlain, 0, 0);
    // The first room sizes the window before any frame is drawn.
    Run(g);
    const int dw = GR_Display_GetWidth(), dh = GR_Display_GetHeight();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        if (i > 0) {
            g_RoomRequest = int(i);
            Frame();  // the room starts at the end of this frame
        }
        int w = r.wantW, h = r.wantH;
        if (dw > 0) w = std::min(w, dw);
        if (dh > 0) h = std::min(h, dh);
        GR_Window_ClampSize(&w, &h);
        int bw = 0, bh = 0;
        GR_D3D_GetBackBufferSize(&bw, &bh);
        EXPECT_EQ(bw, w);
        EXPECT_EQ(bh, h);
        Frame();  // the window follows as the frame starts
        EXPECT_EQ(GR_Window_GetClientWidth(), w);
        EXPECT_EQ(GR_Window_GetClientHeight(), h);
        GR_D3D_GetBackBufferSize(&bw, &bh);
        EXPECT_EQ(bw, w);
        EXPECT_EQ(bh, h);
        EXPECT_EQ(g_D3D.screenWidth, w);
        EXPECT_EQ(g_D3D.screenHeight, h);
    }
    EXPECT_EQ(GR_Window_GetClientWidth(), 64) << "back to the header's size after a larger room";

    // A load returns to the room of the save and to its size.
    TempDir dir;
    const std::string work = dir.path() + "/";
    static std::string s_work;
    s_work = work;
    const LoadSaveFolderHooks hooks = LoadSave_FolderHooks();
    LoadSave_FolderHooks() = {[]() -> const std::string& { return s_work; }, []() -> const std::string& { return s_work; },
                              []() -> const std::string& { return s_work; }};
    g_RoomRequest = 1;
    Frame();
    Frame();
    ASSERT_EQ(GR_Window_GetClientWidth(), 110);
    Game_SaveToFile("size.sav");
    g_RoomRequest = 0;
    Frame();
    Frame();
    ASSERT_EQ(GR_Window_GetClientWidth(), 80);
    ASSERT_TRUE(Game_LoadFromFile("size.sav"));
    Frame();  // the load runs in this frame's update
    Frame();
    EXPECT_EQ(GR_Window_GetClientWidth(), 110);
    EXPECT_EQ(GR_Window_GetClientHeight(), 90);
    LoadSave_FolderHooks() = hooks;

    // A rectangle the room's first instance asks for in its create event
    // wins over the room's size, in the same frame; from then on rooms leave
    // the size the game chose alone.
    game->hooks[{roomtest::kPlain, 0, 0}] = [](CInstance*) { GR_Window_SetRectangle(3, 4, 120, 100); };
    g_RoomRequest = int(rows.size());
    Frame();
    Frame();
    EXPECT_EQ(GR_Window_GetClientWidth(), 120);
    EXPECT_EQ(GR_Window_GetClientHeight(), 100);
    g_RoomRequest = 0;
    Frame();
    Frame();
    EXPECT_EQ(GR_Window_GetClientWidth(), 120);
    EXPECT_EQ(GR_Window_GetClientHeight(), 100);
}

}  // namespace
}  // namespace qbtest
