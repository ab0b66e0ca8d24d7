// Helpers of tools/screenshots.sh, which takes the README's pictures of the
// game running under Xvfb:
//   docshots key NAME    presses and releases a key (an X key name: x, Down, Escape) in the game's window
//   docshots down NAME   presses a key and leaves it held
//   docshots up NAME     releases a held key
//   docshots grab FILE   writes the game's window, as the X server shows it, as a PNG
//   docshots join FILE LEFT RIGHT  writes two grabs of one size side by side, each at half its size
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/texture_pages.h"

namespace {

// The largest mapped window below the root: the game's, on a bare server.
Window GameWindow(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        const long area = static_cast<long>(a.width) * a.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    if (children) XFree(children);
    return best;
}

bool WritePng(const qbw::Image& image, const char* path) {
    const std::vector<uint8_t> png = qbw::EncodePng(image);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) std::fprintf(stderr, "docshots: cannot write %s\n", path);
    return static_cast<bool>(file);
}

int Grab(const char* path) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "docshots: no X display\n");
        return 1;
    }
    const Window w = GameWindow(d);
    XWindowAttributes a;
    if (!w || !XGetWindowAttributes(d, w, &a)) {
        std::fprintf(stderr, "docshots: no window to grab\n");
        XCloseDisplay(d);
        return 1;
    }
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "docshots: the window cannot be read\n");
        XCloseDisplay(d);
        return 1;
    }
    qbw::Image out(a.width, a.height);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = out.At(x, y);
            o[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            o[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            o[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            o[3] = 255;
        }
    }
    XDestroyImage(image);
    XCloseDisplay(d);
    return WritePng(out, path) ? 0 : 1;
}

// The key goes to the window as the server would send it: pressed, or
// released, or pressed, held for a few of the game's frames and released.
int Key(const char* name, bool press, bool release) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "docshots: no X display\n");
        return 1;
    }
    const Window w = GameWindow(d);
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!w || !code) {
        std::fprintf(stderr, "docshots: no window or no key %s\n", name);
        XCloseDisplay(d);
        return 1;
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    for (const int type : {KeyPress, KeyRelease}) {
        if ((type == KeyPress && !press) || (type == KeyRelease && !release)) continue;
        XKeyEvent e{};
        e.type = type;
        e.display = d;
        e.window = w;
        e.root = DefaultRootWindow(d);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = code;
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        XFlush(d);
        if (press && release) usleep(200 * 1000);
    }
    XCloseDisplay(d);
    return 0;
}

bool ReadPng(const char* path, qbw::Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "docshots: cannot read %s\n", path);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    *out = qbw::Image(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

// Two grabs of the game's window side by side, each halved (every other
// pixel of every other row: the game's pixels are whole blocks of 4).
int Join(const char* path, const char* left, const char* right) {
    qbw::Image a, b;
    if (!ReadPng(left, &a) || !ReadPng(right, &b)) return 1;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "docshots: %s and %s differ in size\n", left, right);
        return 1;
    }
    qbw::Image out(a.width, a.height / 2);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < a.width / 2; ++x) {
            std::copy_n(a.At(2 * x, 2 * y), 4, out.At(x, y));
            std::copy_n(b.At(2 * x, 2 * y), 4, out.At(a.width / 2 + x, y));
        }
    }
    return WritePng(out, path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "key") == 0) return Key(argv[2], true, true);
    if (argc == 3 && std::strcmp(argv[1], "down") == 0) return Key(argv[2], true, false);
    if (argc == 3 && std::strcmp(argv[1], "up") == 0) return Key(argv[2], false, true);
    if (argc == 3 && std::strcmp(argv[1], "grab") == 0) return Grab(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0) return Join(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: docshots key|down|up NAME | docshots grab FILE | docshots join FILE LEFT RIGHT\n");
    return 2;
}
