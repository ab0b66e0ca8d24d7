// The game on a real X server: plomwick runs under Xvfb with SDL's X11 driver
// (OpenGL through GLX), and the test reads its window from the server: the
// size and caption the header gives, and the pixels of a presented frame.
// The server's root is white, so a window that never presented would show
// white where the cleared frame is black.
#include <gtest/gtest.h>
#include <SDL.h>

#include "platform/window/window.h"
#include "platform/window/window_sdl.h"
#include "platform/window/window_x11.h"
// After the test framework, whose names the X headers' macros would clash with.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {
namespace {

std::string FindXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

// The game's windows come and go while the test looks (the device probe's
// hidden one among them): a window gone between the listing and the name
// query is skipped, where Xlib's own handler would end the test process.
int SkipVanishedWindows(Display* d, XErrorEvent* e) {
    if (e->error_code != BadWindow) {
        char text[256] = {};
        XGetErrorText(d, e->error_code, text, sizeof text);
        ADD_FAILURE() << "X error: " << text;
    }
    return 0;
}

// The top-level window with this name, or 0.
Window FindWindow(Display* d, const char* name) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    auto* previous = XSetErrorHandler(SkipVanishedWindows);
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(d, children[i], &title) && title) {
            if (std::string(title) == name) found = children[i];
            XFree(title);
        }
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    if (children) XFree(children);
    return found;
}

unsigned long PixelAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long px = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return px;
}

// An Xvfb server on a free display, with a 1024 x 768 screen whose root is white.
class XServer {
public:
    explicit XServer(const TempDir& dir) {
        const std::string xvfb = FindXvfb();
        EXPECT_FALSE(xvfb.empty()) << "Xvfb is not installed (./dev installs the package xvfb)";
        if (xvfb.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        // The server picks a free display and writes its number to the pipe.
        m_server = std::make_unique<BackgroundProcess>(
            xvfb, std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-wr", "-nolisten", "tcp"},
            dir.path(), dir.file("child.log"), std::vector<std::string>{}, fds[0]);
        close(fds[1]);
        std::string number;
        if (m_server->Started()) {
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            // Until the number comes or the server ends (its end of the pipe closes).
            while (poll(&p, 1, -1) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        }
        close(fds[0]);
        EXPECT_FALSE(number.empty()) << ReadFile(dir.file("child.log"));
        if (!number.empty()) display = ":" + number;
    }
    ~XServer() {
        if (m_server) m_server->Stop(SIGTERM);
    }
    std::string display;

private:
    std::unique_ptr<BackgroundProcess> m_server;
};

// Waits, while the game runs, for its top-level window of this name to be
// viewable and to satisfy `done` (window, attributes); the window, or 0 when the game ended first.
template <typename Done>
Window WaitForWindow(Display* d, BackgroundProcess& game, const char* name, XWindowAttributes* a, Done done) {
    while (game.Running()) {
        const Window w = FindWindow(d, name);
        // The window found may be one replaced since (made before the game had GL).
        auto* previous = XSetErrorHandler(SkipVanishedWindows);
        const bool known = w && XGetWindowAttributes(d, w, a);
        XSync(d, False);
        XSetErrorHandler(previous);
        if (known && a->map_state == IsViewable && done(w, *a)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// What the player's settings give on the server's 1024 x 768 screen: the
// window's size and where the 640 x 360 picture stands in it.
struct DisplayCase {
    std::string settings;
    int width, height;
    int left, top;  // the picture's top-left corner in the window
    double xs = 1, ys = 1;  // the picture's scale in the window
    // A point of the picture in the window.
    int X(int x) const { return left + int(x * xs); }
    int Y(int y) const { return top + int(y * ys); }
};

// plomwick with the arguments, on a server of its own.
void ShowsItsWindowAndReachesTheSplashScreen(const std::vector<std::string>& args, const DisplayCase& c) {
    TempDir dir;
    XServer server(dir);
    ASSERT_FALSE(server.display.empty());
    const std::string& display = server.display;

    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr) << display;
    // The window's size comes from the player's settings, in a save area of the test's own.
    std::filesystem::create_directories(dir.file("data/Plomwick"));
    WriteFile(dir.file("data/Plomwick/settings.ini"), c.settings);
    BackgroundProcess game(QB_PLOMWICK_EXE, args, dir.path(), dir.file("child.log"),
                           {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "XDG_DATA_HOME=" + dir.file("data")});
    ASSERT_TRUE(game.Started());

    // The window appears at the first present, with the header's caption; the
    // game runs until asked to stop, so only its own end stops the wait.
    XWindowAttributes a{};
    const Window w = WaitForWindow(d, game, "Plomwick", &a, [&](Window, const XWindowAttributes& at) {
        return at.width == c.width && at.height == c.height;
    });
    ASSERT_NE(w, 0u) << "last seen " << a.width << " x " << a.height << "\n" << ReadFile(dir.file("child.log"));
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);

    // The set-up moves on to the splash screen, whose room colour #1F0D40
    // fills the frame wherever its sprite (640 x 360 about its centre, at the
    // room's origin: the top-left quarter) and the picture it draws on the
    // GUI surface about the picture's centre do not reach. The renderer
    // composes the window: the points keep clear of the centre and of the
    // black frame along the picture's edges.
    const int points[][2] = {{600, 20}, {20, 340}, {600, 340}};
    bool splash = false;
    while (!splash && game.Running()) {
        splash = true;
        for (const auto& pt : points) splash = splash && PixelAt(d, w, c.X(pt[0]), c.Y(pt[1])) == 0x1F0D40;
        if (!splash) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(splash) << "centre pixel " << std::hex << PixelAt(d, w, c.X(340), c.Y(200));
    // The renderer's frame: its left and top bars take the picture's first column and row.
    EXPECT_EQ(PixelAt(d, w, c.left, c.Y(200)), 0ul);
    EXPECT_EQ(PixelAt(d, w, c.X(320), c.top), 0ul);
    // Around a picture smaller than the window the window is black.
    if (c.left > 0) {
        EXPECT_EQ(PixelAt(d, w, c.left / 2, c.top / 2), 0ul);
    }
    // Outside the window the white root shows.
    if (c.width < 1024) {
        EXPECT_EQ(PixelAt(d, DefaultRootWindow(d), 2, 2), 0xFFFFFFul);
    }
    XCloseDisplay(d);

    // Ctrl+C ends the game as closing the window does.
    EXPECT_EQ(game.Stop(SIGINT), 0) << ReadFile(dir.file("child.log"));
}

const DisplayCase kWindowed640{"[Display]\r\ndisplayWindowWidth=\"640.000000\"\r\ndisplayWindowHeight=\"360.000000\"\r\n",
                               640, 360, 0, 0};

TEST(RealWindow, PlomwickUnderXvfbShowsItsWindowAndReachesTheSplashScreen) {
    ShowsItsWindowAndReachesTheSplashScreen({}, kWindowed640);
}

// Without audio the sound effects' group counts as loaded at once.
TEST(RealWindow, PlomwickWithoutAudioAlsoReachesTheSplashScreen) {
    ShowsItsWindowAndReachesTheSplashScreen({"-noaudio"}, kWindowed640);
}

// Full screen from the settings with no window manager on the server (none
// acts on the request): the window covers the screen all the same, with the
// picture at scale 1 (1024 / 640 rounds down) in its middle.
TEST(RealWindow, FullScreenFromTheSettingsCoversTheScreenWithoutAWindowManager) {
    ShowsItsWindowAndReachesTheSplashScreen({}, {"[Display]\r\ndisplayFullscreen=\"1.000000\"\r\n", 1024, 768, 192, 204});
}

// Window sizes the screen cannot hold, or no size at all, give a window
// within the screen that shows the picture.
TEST(RealWindow, HandEditedWindowSizesGiveAWindowTheScreenHolds) {
    for (const char* side : {"99999", "1e9"}) {
        SCOPED_TRACE(side);
        const std::string settings =
            std::string("[Display]\r\ndisplayWindowWidth=\"") + side + "\"\r\ndisplayWindowHeight=\"" + side + "\"\r\n";
        // The picture fills the window: 1024 x 768, stretched from 640 x 360.
        ShowsItsWindowAndReachesTheSplashScreen({}, {settings, 1024, 768, 0, 0, 1024.0 / 640, 768.0 / 360});
    }
}

// A game whose one instance calls a window builtin in its create event, then
// runs until it is stopped or, at the latest, ends itself after 600 frames.
std::string WindowGame(const TempDir& dir, const std::string& create) {
    qbw::GameData g;
    g.header.displayName = "Window builtins";
    g.header.windowWidth = 320;
    g.header.windowHeight = 200;
    const int o = g.AddObject("obj_window");
    const qbw::AssembledCode code = qbw::Assemble(create, &g.codeStrings);
    EXPECT_TRUE(code.ok) << code.error;
    g.objects[size_t(o)].events.push_back({qbw::kEvCreate, 0, qbw::AddAssembledCode(g, "qbl_Object_obj_window_Create_0", code)});
    g.AddInstance(g.AddRoom("room_main"), o, 0, 0);
    qbw::EndAfterFrames(g, 600);
    const std::string file = dir.file("game.win");
    EXPECT_TRUE(qbw::WriteGameDataFile(g, file));
    return file;
}

// Whether a request to fill the screen with window w went to the window
// manager (a message to the root window, which the test's connection sees
// once it listens to the root's substructure).
bool AskedForFullScreen(Display* d, Window w) {
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False), full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    bool asked = false;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.window != w || e.xclient.message_type != state) continue;
        const long* l = e.xclient.data.l;
        asked = asked || (l[0] == 1 && (Atom(l[1]) == full || Atom(l[2]) == full));  // 1: add the state
    }
    return asked;
}

// A bytecode game whose create event runs `code`, under the X11 driver on a
// server of its own, until its window on the server satisfies `done`
// (window, attributes) or the game ends.
void RunUntilTheWindow(const std::string& code, const std::function<bool(Display*, Window, const XWindowAttributes&)>& done) {
    TempDir dir;
    XServer server(dir);
    ASSERT_FALSE(server.display.empty());
    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr) << server.display;
    // Messages to the window manager go to the root's substructure.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    const std::string game = WindowGame(dir, code);
    BackgroundProcess run(QB_QUORRABEL_EXE, {"-game", game}, dir.path(), dir.file("child.log"),
                          {"DISPLAY=" + server.display, "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(run.Started());
    XWindowAttributes a{};
    const Window w = WaitForWindow(d, run, "Window builtins", &a,
                                   [&](Window win, const XWindowAttributes& at) { return done(d, win, at); });
    EXPECT_NE(w, 0u) << "last seen " << a.x << ", " << a.y << " " << a.width << " x " << a.height << "\n"
                     << ReadFile(dir.file("child.log"));
    EXPECT_EQ(run.Stop(SIGINT), 0) << ReadFile(dir.file("child.log"));
    XCloseDisplay(d);
}

// window_set_rectangle moves and sizes the game's window on the server.
TEST(RealWindow, WindowSetRectangleMovesAndSizesTheWindow) {
    // The first argument is pushed last.
    RunUntilTheWindow("push.i 300\nconv.i.v\npush.i 400\nconv.i.v\npush.i 60\nconv.i.v\npush.i 50\nconv.i.v\n"
                      "call.i window_set_rectangle 4\npopz.v\n",
                      [](Display*, Window, const XWindowAttributes& a) {
                          return a.x == 50 && a.y == 60 && a.width == 400 && a.height == 300;
                      });
}

// SDL's X11 driver in this process on the test's own server; false without one.
bool UseInProcess(const XServer& server) {
    if (server.display.empty()) return false;
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// window_set_fullscreen asks the window manager for full screen (the test
// server runs none, so the window's own size stays).
TEST(RealWindow, WindowSetFullscreenAsksTheWindowManager) {
    bool asked = false;
    RunUntilTheWindow("push.i 1\nconv.i.v\ncall.i window_set_fullscreen 1\npopz.v\n",
                      [&](Display* d, Window w, const XWindowAttributes&) { return asked = asked || AskedForFullScreen(d, w); });
}

// A window made without GL gets a GL twin at the first draw; the state the
// player gave it before then goes over to the twin. Maximised is kept by
// SDL's X11 driver without a window manager; minimised needs one to say so.
TEST(RealWindow, TheGlTwinOfAWindowKeepsItsMaximisedState) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "needs a process of its own, as ctest runs each test";
    TempDir dir;
    XServer server(dir);
    ASSERT_TRUE(UseInProcess(server));
    WindowDesc desc;
    desc.title = "twin";
    desc.resizable = true;
    desc.hidden = false;
    PlatformWindow* window = Window_Create(desc);
    ASSERT_NE(window, nullptr) << Window_LastError();
    SDL_Window* first = Window_SdlWindow(window);
    ASSERT_FALSE(SDL_GetWindowFlags(first) & SDL_WINDOW_OPENGL);
    SDL_MaximizeWindow(first);
    ASSERT_TRUE(SDL_GetWindowFlags(first) & SDL_WINDOW_MAXIMIZED);

    ASSERT_TRUE(Window_EnableGl(window)) << Window_LastError();
    const uint32_t flags = SDL_GetWindowFlags(Window_SdlWindow(window));
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_MAXIMIZED);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(Window_GetTitle(window), "twin");
    Window_Destroy(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}


// The pump of the interpreter's long loops looks at the display alone while
// nothing waits there, and still hands on whatever waits: on the connection,
// in Xlib's queue, in SDL's queue, or a quit.
TEST(RealWindow, APumpForLongLoopsHandsOnWhatWaitsOnTheDisplay) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "needs a process of its own, as ctest runs each test";
    TempDir dir;
    XServer server(dir);
    ASSERT_TRUE(UseInProcess(server));
    WindowDesc desc;
    desc.hidden = false;
    PlatformWindow* window = Window_Create(desc);
    ASSERT_NE(window, nullptr) << Window_LastError();
    static int closes = 0;
    WindowHandlers handlers;
    handlers.closeRequested = [] { ++closes; };
    Window_SetHandlers(handlers);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(Window_SdlWindow(window), &info));
    Display* own = info.info.x11.display;
    Display* other = XOpenDisplay(server.display.c_str());
    ASSERT_NE(other, nullptr);
    // The window manager's close request, from another client.
    const auto sendClose = [&] {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = info.info.x11.window;
        e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(other, info.info.x11.window, False, NoEventMask, &e);
        XSync(other, False);
        pollfd connection{ConnectionNumber(own), POLLIN, 0};
        return poll(&connection, 1, 2000) == 1;
    };
    for (int i = 0; i < 20; ++i) Window_PumpMessages();
    // Nothing waiting: nothing handed on.
    EXPECT_TRUE(Window_PumpWaitingMessages());
    EXPECT_EQ(closes, 0);
    // On the connection.
    Window_PumpMessages();
    ASSERT_TRUE(sendClose());
    EXPECT_TRUE(Window_PumpWaitingMessages());
    EXPECT_EQ(closes, 1);
    // Read into Xlib's queue by a round trip of another call.
    Window_PumpMessages();
    ASSERT_TRUE(sendClose());
    XSync(own, False);
    ASSERT_GT(QLength(own), 0);
    EXPECT_TRUE(Window_PumpWaitingMessages());
    EXPECT_EQ(closes, 2);
    // In SDL's queue, and a quit.
    Window_PumpMessages();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(Window_PumpWaitingMessages());
    Window_PumpMessages();
    Window_PostQuit();
    EXPECT_FALSE(Window_PumpWaitingMessages());
    XCloseDisplay(other);
    // Gone with its window: a later pump never reads a closed connection.
    Window_Destroy(window);
    EXPECT_FALSE(WindowX11_Noted());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
}  // namespace
}  // namespace qbtest
