// The game on a real X server: plomwick runs under Xvfb with SDL's X11 driver
// (OpenGL through GLX), and the test reads its window from the server: the
// size and caption the header gives, and the pixels of a presented frame.
// The server's root is white, so a window that never presented would show
// white where the cleared frame is black.
#include <gtest/gtest.h>
// After the test framework, whose names the X headers' macros would clash with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/test_support.h"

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

TEST(RealWindow, PlomwickUnderXvfbShowsItsWindowAndPresentsAClearedFrame) {
    const std::string xvfb = FindXvfb();
    ASSERT_FALSE(xvfb.empty()) << "Xvfb is not installed (./dev installs the package xvfb)";
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The server picks a free display and writes its number to the pipe.
    BackgroundProcess server(xvfb, {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-wr", "-nolisten", "tcp"},
                             dir.path(), dir.file("child.log"), {}, fds[0]);
    close(fds[1]);
    ASSERT_TRUE(server.Started());
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // Until the number comes or the server ends (its end of the pipe closes).
    while (poll(&p, 1, -1) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << ReadFile(dir.file("child.log"));
    const std::string display = ":" + number;

    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr) << display;
    BackgroundProcess game(QB_PLOMWICK_EXE, {}, dir.path(), dir.file("child.log"), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(game.Started());

    // The window appears at the first present, with the header's caption; the
    // game runs until asked to stop, so only its own end stops the wait.
    Window w = 0;
    XWindowAttributes a{};
    while (game.Running()) {
        w = FindWindow(d, "Plomwick");
        if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) break;
        w = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(w, 0u) << ReadFile(dir.file("child.log"));
    // The game's header window: 640 x 360.
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 360);

    // Presented frames are the cleared back buffer: black wherever we look.
    const int points[][2] = {{0, 0}, {639, 0}, {320, 180}, {0, 359}, {639, 359}};
    bool black = false;
    while (!black && game.Running()) {
        black = true;
        for (const auto& pt : points) black = black && PixelAt(d, w, pt[0], pt[1]) == 0;
        if (!black) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(black) << "centre pixel " << std::hex << PixelAt(d, w, 320, 180);
    // Outside the window the white root shows.
    EXPECT_EQ(PixelAt(d, DefaultRootWindow(d), 2, 2), 0xFFFFFFul);
    XCloseDisplay(d);

    // Ctrl+C ends the game as closing the window does.
    EXPECT_EQ(game.Stop(SIGINT), 0) << ReadFile(dir.file("child.log"));
    server.Stop(SIGTERM);
}

}  // namespace
}  // namespace qbtest
