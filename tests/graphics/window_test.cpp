// The main window's operations and its message handling on the offscreen
// driver. Messages are made as the system would send them (SDL events).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "runner/run/entry.h"

namespace qbtest {
namespace {

using WindowTest = GraphicsTest;

// What the input handlers received, in order.
std::vector<std::pair<std::string, int>> g_calls;

// Handlers get the key through a pointer, so its value is copied into the log. Repeats get a label
// of their own, which lets an expected list tell a held key from a fresh press.
void RecordKeyDown(int* key, int, bool repeat) { g_calls.push_back({repeat ? "down-repeat" : "down", *key}); }
void RecordKeyUp(int* key) { g_calls.push_back({"up", *key}); }
void RecordChar(uint16_t* c) { g_calls.push_back({"char", *c}); }
void RecordMouseDown(int button, int, int) { g_calls.push_back({"mouse-down", button}); }
void RecordMouseUp(int button, int, int) { g_calls.push_back({"mouse-up", button}); }
// Marks the event as handled, while the wheel-down recorder leaves the flag alone.
void RecordWheelUp(int, int, int, int* handled) {
    g_calls.push_back({"wheel-up", 0});
    *handled = 1;
}
void RecordWheelDown(int, int, int, int*) { g_calls.push_back({"wheel-down", 0}); }

// Empties the log before installing, so each test compares only its own events. Handlers not
// assigned here keep the struct's defaults.
void InstallRecorder() {
    g_calls.clear();
    GR_InputHandlers h;
    h.onKeyDown = RecordKeyDown;
    h.onKeyUp = RecordKeyUp;
    h.onChar = RecordChar;
    h.onMouseDown = RecordMouseDown;
    h.onMouseUp = RecordMouseUp;
    h.onMouseWheelUp = RecordWheelUp;
    h.onMouseWheelDown = RecordWheelDown;
    GR_Window_SetInputHandlers(h);
}

// Queues a key event as SDL would deliver it. The modifiers go both into the event and into SDL's
// global state, so code that reads either one sees them. The global state holds only the last
// key's modifiers when several keys are queued before one Pump.
void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_SetModState(SDL_Keymod(mod));
    SDL_PushEvent(&e);
}

// The window manager reports a new client size.
void PushResized(int width, int height) {
    // Only the event is queued; the SDL window itself is not resized.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = width;
    e.window.data2 = height;
    SDL_PushEvent(&e);
}

// Handles everything queued and returns false once a quit was met. The modifiers are cleared
// afterwards, so that an Alt from one step does not turn a later key into a shortcut.
bool Pump() {
    const bool running = GR_Window_ProcessMessages();
    SDL_SetModState(KMOD_NONE);
    return running;
}

TEST_F(WindowTest, CreationClampsTheSizeSetsTheCaptionAndStaysHidden) {
    // Larger than the 1024 x 768 desktop: the client area is cut down to it, while the stored size
    // keeps what was asked for.
    Start(1600, 1000);
    EXPECT_EQ(GR_Window_GetClientWidth(), 1024);
    EXPECT_EQ(GR_Window_GetClientHeight(), 768);
    EXPECT_EQ(GR_Window_GetStoredWidth(), 1600);
    EXPECT_EQ(GR_Window_GetStoredHeight(), 1000);
    EXPECT_EQ(GR_Window_GetCaption(), "Plomwick test");
    EXPECT_EQ(Window_GetTitle(g_Window.window), "Plomwick test");
    EXPECT_FALSE(Window_IsShown(g_Window.window));
    EXPECT_TRUE(GR_Window_ShowPending());
    // The first call used up the pending show, so the second has nothing to do and says so.
    EXPECT_FALSE(GR_Window_ShowPending());
}

TEST(WindowStyle, FollowsTheHeaderFlags) {
    EXPECT_EQ(GR_Window_WindowedStyle(0), uint32_t(kStyleFixed));
    EXPECT_EQ(GR_Window_WindowedStyle(kWindowFlagSizeable), uint32_t(kStyleOverlappedWindow));
    // Borderless wins over sizeable when both flags are set.
    EXPECT_EQ(GR_Window_WindowedStyle(kWindowFlagSizeable | kWindowFlagBorderless), uint32_t(kStylePopup));
}

TEST_F(WindowTest, PositionCaptionColourAndCentre) {
    Start(200, 100);
    GR_Window_SetPosition(50, 60);
    EXPECT_EQ(GR_Window_GetX(), 50);
    EXPECT_EQ(GR_Window_GetY(), 60);
    GR_Window_Center();
    // Centred on the desktop: (1024 - 200) / 2 is 412 across and (768 - 100) / 2 is 334 down.
    EXPECT_EQ(GR_Window_GetX(), (1024 - 200) / 2);
    EXPECT_EQ(GR_Window_GetY(), (768 - 100) / 2);
    GR_Window_SetCaption("Level 3 - \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Window_GetTitle(g_Window.window), "Level 3 - \xc3\xa9t\xc3\xa9");
    // A null caption is taken as an empty one.
    GR_Window_SetCaption(nullptr);
    EXPECT_EQ(GR_Window_GetCaption(), "");
    GR_Window_SetColour(0x12345678u);
    // Only the low 24 bits are kept, so the top byte 0x12 is gone.
    EXPECT_EQ(GR_Window_GetColour(), 0x345678u);
}

TEST_F(WindowTest, SetSizeStartsTheCountdownOnlyForANewSize) {
    Start(200, 100);
    struct Case {
        int countdownBefore;
        int w, h;
        int countdownAfter;
        int pendingW;
    };
    const Case cases[] = {
        {0, 200, 100, 0, 200},   // the current size: recorded, no countdown
        {0, 300, 100, 10, 300},
        {1, 300, 100, 1, 300},   // a reset due next frame is kept
        {12, 300, 100, 12, 300},
        {5, 300, 100, 10, 300},
        {0, 0, 100, 0, -1},      // not positive: nothing
    };
    for (const Case& c : cases) {
        g_D3D.resizeCountdown = c.countdownBefore;
        // -1 stands for no pending size. It is set again for each case, so that a size recorded by
        // an earlier one cannot pass for this one's.
        g_D3D.pendingWidth = g_D3D.pendingHeight = -1;
        GR_Window_SetSize(c.w, c.h);
        EXPECT_EQ(g_D3D.resizeCountdown, c.countdownAfter) << c.w << " from " << c.countdownBefore;
        EXPECT_EQ(g_D3D.pendingWidth, c.pendingW);
    }
    // Set by hand, without a real switch, to reach the branch that records a size and leaves the
    // countdown alone.
    g_D3D.fullScreen = 1;
    g_D3D.resizeCountdown = 0;
    GR_Window_SetSize(400, 300);
    EXPECT_EQ(g_D3D.resizeCountdown, 0);  // full screen: only recorded
    // Put back before the fixture tears down, as the window never really went full screen.
    g_D3D.fullScreen = 0;
}

// Sizes a window cannot take are kept within what the display holds (drawn
// offscreen: the largest back buffer the device makes) and no smaller than
// 32 pixels a side, before they reach the window or the back buffer; the
// header's size at creation as well as later requests. A frame applying such
// a size and resetting the device then goes on drawing.
TEST_F(WindowTest, WindowSizesAreKeptWithinWhatTheDisplayHolds) {
    Start(64, 48);
    // Offscreen the limit is the largest texture size of the device and not the desktop, which is
    // why 2000 is allowed further down.
    const int most = GR_D3D_GetMaxTextureSize();
    struct Case {
        int w, h, pendingW, pendingH;
    };
    // Each side is limited by itself: in 1000000000 x 200 only the width is cut, and in 31 x 100
    // only the width is raised, to 32.
    for (const Case& c : {Case{99999, 99999, most, most}, Case{1000000000, 200, most, 200}, Case{5, 1, 32, 32},
                          Case{31, 100, 32, 100}, Case{300, 200, 300, 200}}) {
        g_D3D.pendingWidth = g_D3D.pendingHeight = -1;
        GR_Window_SetSize(c.w, c.h);
        EXPECT_EQ(g_D3D.pendingWidth, c.pendingW) << c.w << " x " << c.h;
        EXPECT_EQ(g_D3D.pendingHeight, c.pendingH) << c.w << " x " << c.h;
    }
    // The last one reaches the window and the back buffer through the frame loop.
    GR_Window_SetSize(2000, 30);
    // Shortens the wait, so that a single frame applies the size instead of ten.
    g_D3D.resizeCountdown = 1;
    Frame();
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 2000);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 32);
    // The device goes before the window it draws into, and both have to be gone before Start makes
    // new ones.
    GR_D3D_Release();
    GR_Window_Destroy();
    // A header asking for no size at all still makes a window.
    Start(0, -5);
    EXPECT_EQ(g_D3D.clientWidth, 32);
    EXPECT_EQ(g_D3D.clientHeight, 32);
}

TEST_F(WindowTest, CursorConstantsChooseSystemCursors) {
    Start(64, 48, kWindowFlagShowCursor);
    EXPECT_EQ(GR_Window_GetCursor(), 0);
    EXPECT_EQ(Window_GetCursor(), SystemCursor::Arrow);
    // Several constants can share one cursor: -5 and -1 both hide it. The list ends with 0, which
    // brings the arrow back after the others.
    const std::pair<int, SystemCursor> cases[] = {
        {-20, SystemCursor::Help}, {-5, SystemCursor::None}, {-1, SystemCursor::None}, {-3, SystemCursor::Cross},
        {-14, SystemCursor::No},   {-21, SystemCursor::Hand}, {-22, SystemCursor::SizeAll}, {0, SystemCursor::Arrow},
    };
    for (const auto& [constant, cursor] : cases) {
        GR_Window_SetCursor(constant);
        EXPECT_EQ(GR_Window_GetCursor(), constant);
        EXPECT_EQ(Window_GetCursor(), cursor) << constant;
    }
    // Selects the I-beam first, so that an unchanged cursor can be told from the default arrow.
    GR_Window_SetCursor(-4);
    GR_Window_SetCursor(3);  // stored, nothing else changes
    EXPECT_EQ(GR_Window_GetCursor(), 3);
    EXPECT_EQ(Window_GetCursor(), SystemCursor::IBeam);
}

TEST_F(WindowTest, CursorIsHiddenUnlessHeaderAndOptionShowIt) {
    // Set before Start, because the cursor is chosen when the window is made. The header flag
    // below asks for a cursor, so only the option can be what hides it.
    g_Options.showCursor = false;  // the option chunk hides the cursor
    Start(64, 48, kWindowFlagShowCursor);
    EXPECT_EQ(GR_Window_GetCursor(), -1);
    EXPECT_EQ(Window_GetCursor(), SystemCursor::None);
    // The constant is stored and reported back, but the system cursor stays hidden.
    GR_Window_SetCursor(-20);
    EXPECT_EQ(GR_Window_GetCursor(), -20);
    EXPECT_EQ(Window_GetCursor(), SystemCursor::None);
}

TEST_F(WindowTest, ShiftControlAndAltArriveGenericThenSided) {
    Start(64, 48);
    InstallRecorder();
    // Each of these presses must arrive twice, first as the generic key and then as the sided one:
    // right shift is 0x10 followed by 0xA1. The release comes in the same order.
    PushKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    PushKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    PushKey(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL);
    PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT);
    PushKey(true, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);
    // Backspace also produces a character, 8, whereas the A key gives none here because letters
    // arrive as characters through text input events.
    PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    ASSERT_TRUE(Pump());
    const std::vector<std::pair<std::string, int>> expected = {
        {"down", 0x10}, {"down", 0xA1}, {"up", 0x10}, {"up", 0xA1}, {"down", 0x10}, {"down", 0xA0},
        {"down", 0x11}, {"down", 0xA3}, {"down", 0x12}, {"down", 0xA4}, {"down-repeat", 'A'},
        {"down", 0x08}, {"char", 8},
    };
    EXPECT_EQ(g_calls, expected);
}

TEST_F(WindowTest, TextInputArrivesAsUtf16Units) {
    Start(64, 48);
    InstallRecorder();
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, "a\xc3\xa9\xf0\x9f\x98\x80", sizeof e.text.text);  // a, e-acute, U+1F600
    SDL_PushEvent(&e);
    ASSERT_TRUE(Pump());
    // Seven bytes of UTF-8 become four units. U+1F600 does not fit in 16 bits: less 0x10000 it is
    // 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    const std::vector<std::pair<std::string, int>> expected = {
        {"char", 'a'}, {"char", 0xE9}, {"char", 0xD83D}, {"char", 0xDE00}};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(WindowTest, MouseButtonsCaptureAndWheelDirection) {
    Start(64, 48);
    InstallRecorder();
    // Queues one button event at a fixed position, which the recorders ignore.
    auto button = [](bool down, uint8_t b) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = b;
        e.button.x = 5;
        e.button.y = 6;
        SDL_PushEvent(&e);
    };
    button(true, SDL_BUTTON_LEFT);
    button(true, SDL_BUTTON_RIGHT);
    ASSERT_TRUE(Pump());
    // Each held button adds one to the capture count, so releasing one of two still leaves the
    // mouse captured.
    EXPECT_EQ(g_Window.captureCount, 2);
    button(false, SDL_BUTTON_RIGHT);
    button(false, SDL_BUTTON_LEFT);
    button(false, SDL_BUTTON_MIDDLE);  // a release without a press keeps the count at 0
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    // Only the sign of the wheel counts: -2 gives one wheel-down call and not two.
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(g_Window.captureCount, 0);
    // The handlers number the buttons left 1, right 2 and middle 3, unlike SDL, where middle is 2
    // and right is 3.
    const std::vector<std::pair<std::string, int>> expected = {
        {"mouse-down", 1}, {"mouse-down", 2}, {"mouse-up", 2}, {"mouse-up", 1}, {"mouse-up", 3},
        {"wheel-up", 0}, {"wheel-down", 0}};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(WindowTest, AltEnterSwitchesFullScreenOnlyWhenTheOptionAllowsIt) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        Start(64, 48);
        g_Options.altEnter = allowed;  // the option chunk is read after the window exists
        // Return with the left Alt held. The switch is only requested here, as no frame runs: the
        // flag changes and the countdown is set to 1.
        PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
        ASSERT_TRUE(Pump());
        EXPECT_EQ(GR_Window_GetFullscreen(), allowed);
        EXPECT_EQ(g_D3D.resizeCountdown, allowed ? 1 : 0);
        // The fixture is taken down and set up by hand, so that the second round starts from a
        // fresh window. Ending on SetUp leaves the automatic TearDown something to release.
        TearDown();
        SetUp();
    }
}

TEST_F(WindowTest, AltEnterAndAUserResizeReachTheDeviceThroughTheFrameLoop) {
    Start(320, 200, kWindowFlagSizeable);
    // The window's own sizes: no application surface, whose re-creation after
    // the reset would set the stored size to the surface's.
    g_AppSurface.enabled = false;
    Frame();  // shown at the first present
    // Each Alt+Enter takes one frame to reach the device: first to the desktop's 1024 x 768, then
    // back to the window's own 320 x 200.
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    ASSERT_TRUE(Pump());
    Frame();
    EXPECT_TRUE(Window_IsFullScreen(g_Window.window));
    EXPECT_FALSE(g_D3D.device->PresentParams().windowed);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 1024);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 768);
    PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    ASSERT_TRUE(Pump());
    Frame();
    EXPECT_FALSE(Window_IsFullScreen(g_Window.window));
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 320);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 200);

    // The user drags the window to 400 x 300 at (50, 60).
    Window_SetClientPosition(g_Window.window, 50, 60);
    PushResized(400, 300);
    ASSERT_TRUE(Pump());
    // After nine frames the countdown of 10 is at 1 and the old back buffer is still in use. The
    // tenth frame, below, resets the device.
    for (int i = 0; i < 9; ++i) Frame();
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 320);
    Frame();
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 400);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 300);
    EXPECT_EQ(g_D3D.storedWidth, 400);
    // A size the user chose keeps the window where the user put it.
    EXPECT_EQ(GR_Window_GetX(), 50);
    EXPECT_EQ(GR_Window_GetY(), 60);
}

TEST_F(WindowTest, AltF4ClosesUnlessTheRunWasChained) {
    Start(64, 48);
    InstallRecorder();
    PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    EXPECT_FALSE(Pump());  // the quit reaches the message pump
    EXPECT_TRUE(g_Window.closeRequested);
    // The closing key press is consumed and does not reach the key handler.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(Pump());   // one quit only

    // Static, so that the captureless lambda below can set it.
    static bool endRequested = false;
    GR_InputHandlers h;
    h.onKeyDown = RecordKeyDown;
    h.onGameEndRequest = [] { endRequested = true; };
    GR_Window_SetInputHandlers(h);
    g_calls.clear();
    Runner_InstallHooks();
    // In a chained run Alt+F4 asks the game to end through onGameEndRequest and does not quit: the
    // pump keeps running, and the key reaches the handler as 0x73.
    g_Chain.chained = true;
    PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    EXPECT_TRUE(Pump());
    // A global, so it is reset before the checks and cannot carry over into other tests.
    g_Chain.chained = false;
    EXPECT_TRUE(endRequested);
    const std::vector<std::pair<std::string, int>> expected = {{"down", 0x73}};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(WindowTest, CloseButtonEndsTheGame) {
    Start(64, 48);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    // The close event makes the pump return false, just as Alt+F4 does in a run that is not
    // chained.
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(GR_Window_Exists());  // the window itself goes at shut-down, after the device
}

TEST_F(WindowTest, UserResizeSetsThePendingSizeAndTheCountdown) {
    Start(200, 100);
    GR_Window_ShowPending();
    PushResized(333, 222);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(g_D3D.pendingWidth, 333);
    EXPECT_EQ(g_D3D.pendingHeight, 222);
    // A resize by the user waits ten frames like one asked for by the game, so a drag does not
    // reset the device at every step.
    EXPECT_EQ(g_D3D.resizeCountdown, 10);
    EXPECT_TRUE(g_Window.userResize);
    // Minimised to nothing: no size.
    PushResized(0, 222);
    ASSERT_TRUE(Pump());
    // A side of 0 makes the whole size invalid, and the 333 recorded before is dropped as well.
    EXPECT_EQ(g_D3D.pendingWidth, -1);
}

TEST_F(WindowTest, SizeLimitsAndVisibleRects) {
    Start(200, 100);
    GR_Window_SetMaxWidth(800);
    GR_Window_SetMinHeight(50);
    int minW, minH, maxW, maxH;
    Window_GetSizeLimits(g_Window.window, &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(maxW, 800);
    EXPECT_EQ(minH, 50);
    // A limit that was never set reads as 0.
    EXPECT_EQ(minW, 0);
    // One adapter whose work area is the 1024 x 768 desktop.
    std::vector<double> r = GR_Window_GetVisibleRects(-10, 20, 2000, 300);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r, (std::vector<double>{0, 20, 1024, 300, 0, 0, 1024, 768}));
    r = GR_Window_GetVisibleRects(2000, 0, 3000, 10);
    // This rectangle lies wholly to the right of the desktop. The display is still listed, with
    // four zeros for the visible part, so the result keeps eight numbers per display.
    EXPECT_EQ(r, (std::vector<double>{0, 0, 0, 0, 0, 0, 1024, 768}));
}

TEST_F(WindowTest, DisplayReportsTheDesktop) {
    Start(64, 48);
    EXPECT_EQ(GR_Display_GetWidth(), 1024);
    EXPECT_EQ(GR_Display_GetHeight(), 768);
    EXPECT_EQ(GR_Display_GetColourDepth(), 32);
    // A frequency of -1 leaves the rate open, so only the size and the colour depth have to match.
    EXPECT_TRUE(GR_Display_TestMode(1024, 768, -1, 32));
    EXPECT_FALSE(GR_Display_TestMode(1234, 567, -1, -1));
    EXPECT_FALSE(GR_Display_ChangeMode(1234, 567, -1, -1));
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

TEST_F(WindowTest, ClipboardKeepsUtf8Text) {
    Start(64, 48);
    // The last character takes two bytes in UTF-8, so a conversion to another encoding along the
    // way would show in the text read back.
    ASSERT_TRUE(Window_SetClipboardText("copied \xc3\xa9"));
    EXPECT_TRUE(Window_HasClipboardText());
    EXPECT_EQ(Window_GetClipboardText(), "copied \xc3\xa9");
}

}  // namespace
}  // namespace qbtest
