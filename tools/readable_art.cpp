#include "tools/readable_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "tools/font_render.h"

namespace qbw {

namespace {

constexpr uint32_t kInk = 0x1C1026;  // outlines and dark detail

// Whole-number drawing on a frame; every call clips to it.
struct Canvas {
    Image img;
    Canvas(int32_t w, int32_t h) : img(w, h) {}
    void Put(int32_t x, int32_t y, uint32_t rgb, uint8_t a = 255) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        uint8_t* p = img.At(x, y);
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
        p[3] = a;
    }
    void Clear(int32_t x, int32_t y) { Put(x, y, 0, 0); }
    // Both corners included.
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, uint8_t a = 255) {
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) Put(x, y, rgb, a);
        }
    }
    void Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
        Rect(x0, y0, x1, y0, rgb);
        Rect(x0, y1, x1, y1, rgb);
        Rect(x0, y0, x0, y1, rgb);
        Rect(x1, y0, x1, y1, rgb);
    }
    // Filled ellipse about (cx, cy), radii in halves of a pixel so even sizes centre too.
    void Ellipse(int32_t cx2, int32_t cy2, int32_t rx2, int32_t ry2, uint32_t rgb) {
        for (int32_t y = (cy2 - ry2) / 2 - 1; y <= (cy2 + ry2) / 2 + 1; ++y) {
            for (int32_t x = (cx2 - rx2) / 2 - 1; x <= (cx2 + rx2) / 2 + 1; ++x) {
                const int64_t dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= int64_t(rx2) * rx2 * ry2 * ry2) Put(x, y, rgb);
            }
        }
    }
    void Disc(int32_t cx, int32_t cy, int32_t r, uint32_t rgb) { Ellipse(2 * cx + 1, 2 * cy + 1, 2 * r + 1, 2 * r + 1, rgb); }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, int32_t thick = 1) {
        const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int32_t err = dx + dy;
        for (;;) {
            Rect(x0 - (thick - 1) / 2, y0 - (thick - 1) / 2, x0 + thick / 2, y0 + thick / 2, rgb);
            if (x0 == x1 && y0 == y1) break;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // A filled triangle: pixel centres inside all three edges (either winding).
    void Triangle(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy, uint32_t rgb) {
        const auto side = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t px, int64_t py) {
            return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
        };
        for (int32_t y = std::min({ay, by, cy}); y <= std::max({ay, by, cy}); ++y) {
            for (int32_t x = std::min({ax, bx, cx}); x <= std::max({ax, bx, cx}); ++x) {
                const int64_t px = 2 * x + 1, py = 2 * y + 1;
                const int64_t e0 = side(2 * ax + 1, 2 * ay + 1, 2 * bx + 1, 2 * by + 1, px, py);
                const int64_t e1 = side(2 * bx + 1, 2 * by + 1, 2 * cx + 1, 2 * cy + 1, px, py);
                const int64_t e2 = side(2 * cx + 1, 2 * cy + 1, 2 * ax + 1, 2 * ay + 1, px, py);
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Put(x, y, rgb);
            }
        }
    }
    // The white-on-clear line `ink` laid with its centre at (cx, cy), in a colour, with a dark rim.
    void Stamp(const Image& ink, int32_t cx, int32_t cy, uint32_t rgb, bool rim = true) {
        const int32_t x0 = cx - ink.width / 2, y0 = cy - ink.height / 2;
        for (int32_t pass = rim ? 0 : 1; pass < 2; ++pass) {
            for (int32_t y = 0; y < ink.height; ++y) {
                for (int32_t x = 0; x < ink.width; ++x) {
                    if (ink.At(x, y)[3] == 0) continue;
                    if (pass == 0) {
                        Rect(x0 + x - 1, y0 + y - 1, x0 + x + 1, y0 + y + 1, kInk);
                    } else {
                        Put(x0 + x, y0 + y, rgb);
                    }
                }
            }
        }
    }
};

uint32_t Shade(uint32_t rgb, int32_t percent) {
    uint32_t out = 0;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t c = std::clamp(int32_t((rgb >> shift) & 0xFF) * percent / 100, 0, 255);
        out |= uint32_t(c) << shift;
    }
    return out;
}

// The word `text` fitted into the box of half-sizes (hw, hh) about (cx, cy);
// with `family`, at the one size that fits every word of it, so a set of
// labels shares its letter height.
void Word(Canvas& c, GlyphRenderer* words, const std::string& text, int32_t cx, int32_t cy, int32_t hw, int32_t hh, uint32_t rgb,
          bool rim = true, const std::vector<std::string>& family = {}) {
    if (!words || text.empty()) return;
    const int32_t margin = rim ? 2 : 0;
    const int32_t px = words->FitAll(family.empty() ? std::vector<std::string>{text} : family, 2 * hw - 2 * margin, 2 * hh - 2 * margin);
    c.Stamp(words->RenderLine(text, px), cx, cy, rgb, rim);
}

// The point a word centres on: the origin where it lies inside the frame, else the frame's middle.
void WordCentre(const SpriteDesc& s, int32_t* cx, int32_t* cy, int32_t* hw, int32_t* hh) {
    const bool xo = s.xOrigin > 0 && s.xOrigin < s.width, yo = s.yOrigin > 0 && s.yOrigin < s.height;
    *cx = xo ? s.xOrigin : s.width / 2;
    *cy = yo ? s.yOrigin : s.height / 2;
    *hw = std::min(*cx, s.width - *cx);
    *hh = std::min(*cy, s.height - *cy);
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by)) out.push_back(part);
    return out;
}

// The colour named by "#RRGGBB" at the end of the art, or the fallback.
uint32_t ColourOf(const std::string& art, uint32_t fallback) {
    const size_t at = art.rfind('#');
    unsigned rgb = 0;
    if (at == std::string::npos || std::sscanf(art.c_str() + at, "#%6x", &rgb) != 1) return fallback;
    return rgb;
}

// ---- Menus and prompts -------------------------------------------------

const char* const kMenuWords[] = {"RESUME", "NEW GAME", "OPTIONS", "SAVE+QUIT", "CONTINUE", "PLAY", "CREDITS", "BACK", "YES", "NO"};

void MenuWords(Canvas& c, const SpriteDesc& s, int32_t f, GlyphRenderer* words) {
    // 0-9 the words, 10-19 the same lit, 20 QUIT, 21 QUIT lit.
    const std::string text = f >= 20 ? "QUIT" : kMenuWords[f % 10];
    const bool lit = f >= 20 ? f == 21 : f >= 10;
    int32_t cx, cy, hw, hh;
    WordCentre(s, &cx, &cy, &hw, &hh);
    std::vector<std::string> family(std::begin(kMenuWords), std::end(kMenuWords));
    family.push_back("QUIT");
    Word(c, words, text, cx, cy, hw, hh, lit ? kLabelWhite : kLabelPurple, true, family);
}

void Words(Canvas& c, const SpriteDesc& s, int32_t f, GlyphRenderer* words) {
    const size_t space = s.art.find(' ', 6);
    const std::vector<std::string> list = Split(space == std::string::npos ? "" : s.art.substr(space + 1), '|');
    if (list.empty()) return;
    int32_t cx, cy, hw, hh;
    WordCentre(s, &cx, &cy, &hw, &hh);
    Word(c, words, list[static_cast<size_t>(f) % list.size()], cx, cy, hw, hh, ColourOf(s.art.substr(0, space), kLabelWhite), true,
         list);
}

// Eight frames per input method: four keys or buttons, each up then pressed.
void ButtonIcons(Canvas& c, int32_t f, GlyphRenderer* words) {
    const int32_t method = (f / 8) % 3, button = (f % 8) / 2;
    const bool pressed = f % 2 == 1;
    const int32_t d = pressed ? 1 : 0;  // pressed: one pixel lower, the cap's side hidden
    if (method == 0) {
        static const char* const kKeys[] = {"X", "C", "Z", "R"};
        c.Rect(0, 2, 18, 20, Shade(0xC8C0D8, 60));  // the key's side
        c.Rect(0, d, 18, 17 + d, kInk);
        c.Rect(1, 1 + d, 17, 16 + d, 0xE8E4F0);
        Word(c, words, kKeys[button], 9, 8 + d, 7, 7, kInk, false);
        return;
    }
    static const uint32_t kPad[] = {0x3CB043, 0xD8403C, 0x3C78D8, 0xE0C040};
    const uint32_t face = method == 1 ? kPad[button] : 0x30303C;
    c.Disc(9, 11, 9, Shade(face, 55));
    c.Disc(9, 10 + d, 9, kInk);
    c.Disc(9, 10 + d, 8, face);
    if (method == 1) {
        static const char* const kLetters[] = {"A", "B", "X", "Y"};
        Word(c, words, kLetters[button], 9, 10 + d, 6, 6, 0xFFFFFF, false);
        return;
    }
    const int32_t y = 10 + d;
    switch (button) {
        case 0:  // cross
            c.Line(6, y - 3, 12, y + 3, 0x8CB4F0, 2);
            c.Line(12, y - 3, 6, y + 3, 0x8CB4F0, 2);
            break;
        case 1:  // circle
            c.Disc(9, y, 4, 0xF07070);
            c.Disc(9, y, 2, 0x30303C);
            break;
        case 2:  // square
            c.Box(5, y - 4, 13, y + 4, 0xF090D0);
            c.Box(6, y - 3, 12, y + 3, 0xF090D0);
            break;
        default:  // triangle
            c.Triangle(9, y - 5, 4, y + 4, 14, y + 4, 0x60E0B0);
            c.Triangle(9, y - 1, 7, y + 2, 11, y + 2, 0x30303C);
            break;
    }
}

// The title lettering: `text` fitted into the box of half-sizes (hw, hh) about (cx, cy).
void LogoText(Canvas& c, GlyphRenderer* words, const std::string& text, int32_t cx, int32_t cy, int32_t hw, int32_t hh) {
    if (!words) return;
    const Image ink = words->FitLine(text, 2 * hw - 8, 2 * hh * 3 / 4);
    const int32_t depth = std::max(2, ink.height / 12);
    const int32_t x0 = cx - ink.width / 2, y0 = cy - ink.height / 2;
    // A thick rim, a drop shade below, a gold face with a light top half.
    for (int32_t y = 0; y < ink.height; ++y) {
        for (int32_t x = 0; x < ink.width; ++x) {
            if (ink.At(x, y)[3] == 0) continue;
            c.Rect(x0 + x - depth, y0 + y - depth, x0 + x + depth, y0 + y + 2 * depth, kInk);
        }
    }
    for (int32_t y = 0; y < ink.height; ++y) {
        for (int32_t x = 0; x < ink.width; ++x) {
            if (ink.At(x, y)[3] == 0) continue;
            c.Put(x0 + x, y0 + y + depth, 0x8A3A70);
        }
    }
    for (int32_t y = 0; y < ink.height; ++y) {
        for (int32_t x = 0; x < ink.width; ++x) {
            if (ink.At(x, y)[3] == 0) continue;
            c.Put(x0 + x, y0 + y, y < ink.height / 2 ? 0xFFE89A : 0xF2B84A);
        }
    }
}

void Logo(Canvas& c, const SpriteDesc& s, GlyphRenderer* words) {
    int32_t cx, cy, hw, hh;
    WordCentre(s, &cx, &cy, &hw, &hh);
    LogoText(c, words, s.art.size() > 5 ? s.art.substr(5) : "", cx, cy, hw, hh);
}

void HeaderBand(Canvas& c) {
    const int32_t w = c.img.width, h = c.img.height;
    c.Rect(0, 8, w - 1, h - 9, 0x2A1840, 230);
    c.Rect(0, 4, w - 1, 6, 0x9A5AD6);
    c.Rect(0, h - 7, w - 1, h - 5, 0x9A5AD6);
    // A row of small diamonds along each edge.
    for (int32_t x = 8; x < w - 8; x += 16) {
        for (int32_t k = 0; k < 3; ++k) {
            c.Rect(x - k, 12 + k, x + k, 12 + k, 0x5E3A86);
            c.Rect(x - k, 16 - k, x + k, 16 - k, 0x5E3A86);
            c.Rect(x - k, h - 13 - k, x + k, h - 13 - k, 0x5E3A86);
            c.Rect(x - k, h - 17 + k, x + k, h - 17 + k, 0x5E3A86);
        }
    }
}

// Three device icons side by side, the chosen one lit; 3-5 the row highlighted with arrows.
void ControlScheme(Canvas& c, int32_t f, GlyphRenderer* words) {
    const int32_t chosen = f % 3;
    const bool lit = f >= 3;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t cx = 27 + 31 * i;
        const uint32_t col = i == chosen ? (lit ? kLabelWhite : kLabelPurple) : 0x4A3A5E;
        if (i == 0) {  // a keyboard
            c.Rect(cx - 12, 4, cx + 12, 16, kInk);
            c.Rect(cx - 11, 5, cx + 11, 15, col);
            for (int32_t k = 0; k < 5; ++k) {
                c.Rect(cx - 9 + 4 * k, 7, cx - 8 + 4 * k, 8, kInk);
                c.Rect(cx - 9 + 4 * k, 10, cx - 8 + 4 * k, 11, kInk);
            }
            c.Rect(cx - 6, 13, cx + 6, 13, kInk);
        } else {  // a pad: lettered buttons or the four shapes
            c.Ellipse(2 * cx + 1, 21, 27, 17, kInk);
            c.Ellipse(2 * cx + 1, 21, 25, 15, col);
            c.Rect(cx - 8, 9, cx - 4, 11, kInk);
            c.Rect(cx - 7, 8, cx - 5, 12, kInk);
            if (i == 1) {
                Word(c, words, "AB", cx + 5, 10, 5, 4, kInk, false);
            } else {
                c.Triangle(cx + 5, 7, cx + 3, 10, cx + 7, 10, kInk);
                c.Box(cx + 3, 11, cx + 6, 13, kInk);
            }
        }
    }
    if (lit) {
        c.Triangle(4, 10, 8, 6, 8, 14, kLabelWhite);
        c.Triangle(110, 10, 106, 6, 106, 14, kLabelWhite);
    }
}

// A windowed and a full-screen icon, the chosen one lit; 2 and 3 highlighted.
void ScreenModes(Canvas& c, int32_t f) {
    const int32_t chosen = f % 2;
    const bool lit = f >= 2;
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t cx = 26 + 40 * i;
        const uint32_t col = i == chosen ? (lit ? kLabelWhite : kLabelPurple) : 0x4A3A5E;
        c.Rect(cx - 14, 2, cx + 14, 18, kInk);
        c.Rect(cx - 13, 3, cx + 13, 17, col);
        if (i == 0) {
            c.Rect(cx - 7, 7, cx + 7, 14, kInk);  // a window inside the screen
            c.Rect(cx - 7, 7, cx + 7, 8, Shade(col, 60));
        } else {
            c.Rect(cx - 11, 5, cx + 11, 15, kInk);  // the picture fills it
        }
    }
}

// A bar with a knob: frames 0-10 the level, 11-21 the same highlighted.
void Slider(Canvas& c, int32_t f) {
    const int32_t level = f % 11;
    const uint32_t col = f >= 11 ? kLabelWhite : kLabelPurple;
    c.Rect(4, 3, 104, 6, kInk);
    c.Rect(5, 4, 5 + level * 10, 5, col);
    const int32_t kx = 4 + level * 10;
    c.Rect(kx - 3, 0, kx + 3, 9, kInk);
    c.Rect(kx - 2, 1, kx + 2, 8, col);
}

// 0 a loudspeaker, 1 a note; 2 and 3 the same highlighted.
void SoundIcons(Canvas& c, int32_t f) {
    const uint32_t col = f >= 2 ? kLabelWhite : kLabelPurple;
    if (f % 2 == 0) {
        c.Rect(7, 12, 12, 19, col);
        c.Triangle(12, 12, 19, 6, 19, 25, col);
        c.Rect(12, 12, 19, 19, col);
        c.Line(22, 11, 24, 9, col);
        c.Rect(23, 14, 25, 17, col);
        c.Line(22, 20, 24, 22, col);
    } else {
        c.Ellipse(25, 47, 9, 7, col);
        c.Rect(15, 7, 16, 23, col);
        c.Line(16, 7, 23, 11, col, 2);
    }
}

// 0-9 the digits, 10 a slash, 11 a bunny.
void Counter(Canvas& c, int32_t f, GlyphRenderer* words) {
    if (f == 11) {  // a bunny's head: two long ears over a round face
        c.Rect(3, 1, 5, 9, 0xF4F0F8);
        c.Rect(9, 1, 11, 9, 0xF4F0F8);
        c.Put(4, 3, 0xE07090);
        c.Put(10, 3, 0xE07090);
        c.Disc(7, 13, 5, 0xF4F0F8);
        c.Put(5, 12, kInk);
        c.Put(9, 12, kInk);
        c.Put(7, 15, 0xE07090);
        return;
    }
    const std::string text = f == 10 ? "/" : std::string(1, char('0' + f % 10));
    Word(c, words, text, 7, 9, 7, 9, kLabelWhite);
}

// 0 a closed eye, 1 an open one.
void EyeIcon(Canvas& c, int32_t f) {
    if (f % 2 == 0) {
        c.Line(3, 8, 10, 11, kLabelWhite, 2);
        c.Line(10, 11, 17, 8, kLabelWhite, 2);
        for (int32_t k = 0; k < 3; ++k) c.Line(6 + 4 * k, 11, 5 + 4 * k, 14, kLabelWhite);
        return;
    }
    c.Ellipse(20, 18, 19, 11, kLabelWhite);
    c.Disc(10, 9, 3, 0x5A8AE0);
    c.Disc(10, 9, 1, kInk);
}

void KeySlot(Canvas& c) {
    for (int32_t k = 4; k < 28; k += 4) {
        c.Rect(k, 4, k + 1, 4, 0x6A5A7E);
        c.Rect(k, 27, k + 1, 27, 0x6A5A7E);
        c.Rect(4, k, 4, k + 1, 0x6A5A7E);
        c.Rect(27, k, 27, k + 1, 0x6A5A7E);
    }
}

// ---- Play: prompts, particles, the splash card, the background bricks -----

// An image laid with its top left at (x, y); its clear pixels leave the canvas as it was.
void Blit(Canvas& c, const Image& img, int32_t x, int32_t y) {
    for (int32_t yy = 0; yy < img.height; ++yy) {
        for (int32_t xx = 0; xx < img.width; ++xx) {
            const uint8_t* p = img.At(xx, yy);
            if (p[3] != 0) c.Put(x + xx, y + yy, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], p[3]);
        }
    }
}

// A button of input method m as sButtonIcons draws it: 0 jump, 1 shoot, 3 restart.
Image ButtonIcon(int32_t method, int32_t button, bool pressed, GlyphRenderer* words) {
    Canvas icon(19, 22);
    ButtonIcons(icon, method * 8 + button * 2 + (pressed ? 1 : 0), words);
    return std::move(icon.img);
}

// Per input method m: 3m the prompt at rest, 3m + 1 held (the key down, the
// rim lit), 3m + 2 the fill, which the hold reveals from the left over the
// held prompt, so it spans the whole width.
void RestartPrompt(Canvas& c, int32_t f, GlyphRenderer* words) {
    const int32_t method = (f / 3) % 3, kind = f % 3;
    const int32_t w = c.img.width, h = c.img.height;
    const bool fill = kind == 2;
    c.Rect(0, 0, w - 1, h - 1, kInk);
    c.Rect(1, 1, w - 2, h - 2, fill ? 0xFFE89A : kind == 1 ? kLabelPurple : 0x5E3A86);
    c.Rect(2, 2, w - 3, h - 3, fill ? 0xE0783A : 0x2A1840);
    Blit(c, ButtonIcon(method, 3, kind != 0, words), 4, 2);
    Word(c, words, "RESTART", 62, 12, 35, 8, fill ? kInk : kLabelWhite, !fill);
}

// Image 3d + m: a sign in room design d's stone, grass or wood with input
// method m's button and the move beside it (an arrow up, or the orb let go).
void MovePrompt(Canvas& c, int32_t f, bool shoot, GlyphRenderer* words) {
    static const uint32_t kSigns[] = {0x4A5566, 0x4E6A34, 0x6A4A2E};
    const int32_t design = (f / 3) % 3, method = f % 3;
    const uint32_t sign = kSigns[design], mark = 0xE8E8F0;
    c.Rect(0, 3, 31, 28, kInk);
    c.Rect(1, 4, 30, 27, sign);
    c.Rect(1, 4, 30, 5, Shade(sign, 140));
    Blit(c, ButtonIcon(method, shoot ? 1 : 0, false, words), 1, 5);
    if (shoot) {
        c.Rect(20, 12, 22, 12, mark);
        c.Rect(21, 18, 23, 18, mark);
        c.Disc(26, 15, 3, kInk);
        c.Disc(26, 15, 2, 0xFFF080);
        c.Put(25, 14, 0xFFFFFF);
    } else {
        c.Triangle(25, 7, 20, 13, 30, 13, mark);
        c.Rect(24, 13, 26, 24, mark);
        c.Rect(21, 24, 29, 24, Shade(sign, 60));
    }
}

// Small frames as rows of characters: '.' clear, each other character a colour.
struct Palette {
    char key;
    uint32_t rgb;
};
void Pixels(Canvas& c, const char* const* rows, int32_t count, std::initializer_list<Palette> colours) {
    for (int32_t y = 0; y < count; ++y) {
        for (int32_t x = 0; rows[y][x] != 0; ++x) {
            for (const Palette& p : colours) {
                if (rows[y][x] == p.key) c.Put(x, y, p.rgb);
            }
        }
    }
}

// The sparkle, tinted by its `partCol`: white, a star that opens and dies out.
void Sparks(Canvas& c, int32_t f) {
    static const char* const kFrames[5][5] = {
        {".....", "..#..", ".###.", "..#..", "....."}, {"..#..", "..#..", "##+##", "..#..", "..#.."},
        {".....", ".#.#.", "..#..", ".#.#.", "....."}, {".....", "..+..", ".+.+.", "..+..", "....."},
        {".....", ".....", "..+..", ".....", "....."}};
    Pixels(c, kFrames[f % 5], 5, {{'#', 0xFFFFFF}, {'+', 0xB8B8B8}});
}

// A puff of dust: it swells, thins and is gone.
void Puff(Canvas& c, int32_t f) {
    static const char* const kFrames[5][6] = {
        {"......", "......", "..##..", "..#+..", "......", "......"},
        {"......", "..##..", ".####.", ".##++.", "..++..", "......"},
        {"......", ".###+.", ".##++.", ".#+++.", "..++-.", "......"},
        {"......", ".#..+.", "..++..", ".+.+-.", "..-...", "......"},
        {"......", "....+.", "......", ".-..-.", "......", "......"}};
    Pixels(c, kFrames[f % 5], 6, {{'#', 0xE8E8F0}, {'+', 0xB8B8C8}, {'-', 0x8A8A9A}});
}

// A drop of water thrown up: round, drawn out, broken into spray.
void Splash(Canvas& c, int32_t f) {
    static const char* const kFrames[7][5] = {
        {".....", ".##..", ".#+#.", "..+..", "....."}, {"..#..", ".#+#.", ".+++.", "..-..", "....."},
        {"..#..", "..+..", ".#+#.", "..-..", "....."}, {".....", "..#..", ".#+..", "..-..", "....."},
        {".....", ".#...", "...+.", "..-..", "....."}, {".....", ".....", ".+.-.", ".....", "....."},
        {".....", ".....", "..-..", ".....", "....."}};
    Pixels(c, kFrames[f % 7], 5, {{'#', 0xC8ECFF}, {'+', 0x5AA8E0}, {'-', 0x3A6A9A}});
}

// A mote of dust, white so the room's dust colour tints it.
void Dust(Canvas& c, int32_t f) {
    static const char* const kFrames[4][4] = {
        {"....", ".#..", "....", "...."}, {"....", ".##.", ".##.", "...."},
        {"....", ".#..", "#+#.", ".#.."}, {"....", "..#.", ".#..", "...."}};
    Pixels(c, kFrames[f % 4], 4, {{'#', 0xFFFFFF}, {'+', 0xC8C8C8}});
}

// Stable noise for a pixel of a frame, 0 to 99.
int32_t Speck(int32_t x, int32_t y, int32_t f) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(f + 1) * 83492791u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int32_t((h ^ (h >> 16)) % 100);
}

// A flame standing on the cell's lower middle: it catches, burns tall,
// flickers, sinks and leaves embers. The second kind has a forked tip and
// sways the other way.
void Fire(Canvas& c, int32_t f, bool forked) {
    static const double kHeight[6] = {5, 11, 12, 9, 6, 0};
    static const double kWidth[6] = {2, 4, 4.5, 3.5, 2.5, 0};
    const int32_t k = f % 6, lean = forked ? -1 : 1;
    const uint32_t outer = 0xD8402A, middle = 0xF28A2A, core = 0xFFE07A;
    if (k == 5) {  // the last embers
        c.Put(7, 13, 0x9A3A2A);
        c.Put(8 + lean, 12, 0xD8602A);
        return;
    }
    const double h = kHeight[k], w = kWidth[k], base = 13.5, tip = base - h;
    const double sway = (k % 2 == 0 ? lean : -lean) * 1.5;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const double py = y + 0.5;
            if (py < tip || py > base) continue;
            const double t = (py - tip) / h, u = (t - 0.6) / 0.4;
            const double half = t < 0.6 ? w * t / 0.6 : w * std::sqrt(std::max(0.0, 1 - u * u));
            const double mid = 8 + sway * (1 - t) * (1 - t);
            const double r = std::abs(x + 0.5 - mid) / std::max(half, 0.01);
            if (r > 1 || (forked && t < 0.3 && r < 0.4)) continue;
            c.Put(x, y, r > 0.6 || t < 0.35 ? outer : r > 0.3 || t < 0.6 ? middle : core);
        }
    }
    if (k == 4) {  // sinking: sparks off the top
        c.Put(6, int32_t(tip) - 2, middle);
        c.Put(10, int32_t(tip) - 3, core);
    }
}

// A cloud of smoke: it grows, breaks up and thins away over its fourteen frames.
void BigPuff(Canvas& c, int32_t f) {
    const double r = std::min(6.5, 2.0 + 0.9 * f);
    const int32_t erode = std::max(0, (f - 5) * 11);
    const double cx = 7.5, cy = 8.0 - 0.2 * f;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const double dx = x - cx, dy = y - cy;
            // Three lobes: a round top over a wider base.
            const bool in = dx * dx + dy * dy <= r * r ||
                            (dx + 0.4 * r) * (dx + 0.4 * r) + (dy - 0.3 * r) * (dy - 0.3 * r) <= 0.45 * r * r ||
                            (dx - 0.4 * r) * (dx - 0.4 * r) + (dy - 0.3 * r) * (dy - 0.3 * r) <= 0.45 * r * r;
            if (!in || x < 1 || y < 1 || x > 14 || y > 14 || Speck(x, y, 0) < erode) continue;
            const double light = -dx - dy;  // lit from the top left
            c.Put(x, y, light > r * 0.4 ? 0xD8D8E0 : light > -r * 0.4 ? 0xA8A8B8 : 0x74748A);
        }
    }
}

// The orb, 8 x 8 about its middle: 0-5 a gold orb whose glint goes round as
// it flies out, 6-11 cooled to blue and drawing in as it comes back.
void Orb(Canvas& c, int32_t f) {
    static const int32_t kGlint[6][2] = {{3, 2}, {4, 2}, {5, 3}, {5, 4}, {4, 5}, {2, 4}};
    const bool back = f % 12 >= 6;
    const int32_t k = f % 6;
    const int32_t r2 = back ? 6 - k / 2 : 6;  // the radius in half pixels
    c.Ellipse(8, 8, r2 + 2, r2 + 2, kInk);
    c.Ellipse(8, 8, r2, r2, back ? 0x7AC8F0 : 0xF2C84A);
    const int32_t* g = kGlint[back ? 5 - k : k];
    c.Put(g[0], g[1], 0xFFFFFF);
    if (!back) c.Put(7 - g[0], 7 - g[1], 0xC88A2A);
}

// The pickups' glow: grey rings that the additive draw tints, brightest in the middle.
void Glow(Canvas& c, int32_t f) {
    static const int32_t kRings[3][4] = {{7, 5, 3, 1}, {6, 4, 3, 2}, {7, 6, 4, 2}};
    static const uint32_t kGreys[4] = {0x303030, 0x606060, 0xA0A0A0, 0xFFFFFF};
    for (int32_t k = 0; k < 4; ++k) c.Ellipse(16, 16, 2 * kRings[f % 3][k], 2 * kRings[f % 3][k], kGreys[k]);
}

// The makers' card: the game's name over a wand whose star twinkles through
// the three frames. The small one, which the splash screen shows over the
// room, is the same card at three quarters on the room's colour filling the
// canvas, so the large one drawn into the room from its corner never shows.
void SplashCard(Canvas& c, const SpriteDesc& s, int32_t f, bool small, GlyphRenderer* words) {
    const int32_t cx = s.xOrigin, cy = s.yOrigin, scale = small ? 3 : 4;
    const int32_t hw = 60 * scale, hh = 34 * scale;
    if (small) c.Rect(0, 0, s.width - 1, s.height - 1, 0x1F0D40);
    c.Rect(cx - hw, cy - hh, cx + hw - 1, cy + hh - 1, kInk);
    c.Rect(cx - hw + 2, cy - hh + 2, cx + hw - 3, cy + hh - 3, 0x2A1840);
    c.Box(cx - hw + 2 * scale, cy - hh + 2 * scale, cx + hw - 1 - 2 * scale, cy + hh - 1 - 2 * scale, kLabelPurple);
    LogoText(c, words, "PLOMWICK", cx, cy - 10 * scale, hw - 8 * scale, 14 * scale);
    // The wand, from the lower left up to its star.
    const int32_t wx = cx - 12 * scale, wy = cy + 26 * scale, tx = cx + 8 * scale, ty = cy + 10 * scale;
    c.Line(wx, wy, tx, ty, kInk, scale + 2);
    c.Line(wx, wy, tx, ty, 0x8A5A2A, scale);
    const int32_t arm = (f % 3 == 1 ? 7 : f % 3 == 2 ? 5 : 3) * scale;
    const uint32_t star = 0xFFF080;
    c.Triangle(tx - scale, ty, tx + scale, ty, tx, ty - arm, star);
    c.Triangle(tx - scale, ty, tx + scale, ty, tx, ty + arm, star);
    c.Triangle(tx, ty - scale, tx, ty + scale, tx - arm, ty, star);
    c.Triangle(tx, ty - scale, tx, ty + scale, tx + arm, ty, star);
    c.Disc(tx, ty, scale, 0xFFFFFF);
    // Sparkles thrown off the star, one more each frame.
    static const int32_t kSparkles[3][2] = {{12, -6}, {18, 2}, {10, 8}};
    for (int32_t k = 0; k <= f % 3; ++k) {
        const int32_t sx = tx + kSparkles[k][0] * scale, sy = ty + kSparkles[k][1] * scale;
        c.Rect(sx - scale / 2, sy - scale / 2 - scale, sx + scale / 2, sy + scale / 2 + scale, 0xFFFFFF);
        c.Rect(sx - scale / 2 - scale, sy - scale / 2, sx + scale / 2 + scale, sy + scale / 2, 0xFFFFFF);
    }
}

// A background brick cell, 16 x 16, in the design's colour: two courses of
// bricks with their mortar, each frame its own tone and its own chip, crack
// or stain, all dark and flat beside the walls the player stands on.
void Bricks(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t base = ColourOf(s.art, 0x2C323C);
    const uint32_t brick = Shade(base, 92 + (f * 7) % 17), mortar = Shade(base, 80), mark = Shade(base, 86);
    c.Rect(0, 0, 15, 15, brick);
    c.Rect(0, 7, 15, 7, mortar);
    c.Rect(0, 15, 15, 15, mortar);
    c.Rect(15, 0, 15, 6, mortar);
    c.Rect(7, 8, 7, 14, mortar);
    // A mark of its own on every frame: where it lies and what it is.
    const int32_t x = 1 + (f * 3) % 13, y = f % 2 == 0 ? 2 : 10;
    switch (f % 4) {
        case 0:  // a chipped corner
            c.Rect(x, y, x + 1, y + 1, mark);
            break;
        case 1:  // a crack
            c.Line(x, y, x + 2, y + 3, mark);
            break;
        case 2:  // a stain
            c.Rect(x, y, x + 2, y, mark);
            c.Rect(x + 1, y + 1, x + 2, y + 1, mark);
            break;
        default:  // pits
            c.Put(x, y + 1, mark);
            c.Put(x + 2, y + 3, mark);
            break;
    }
}

// ---- The player and the things of the world ------------------------------

// The figure stands on (fx, fy) facing right; its frame moves its legs and arm.
void Figure(Canvas& c, const SpriteDesc& s, int32_t f, bool wand) {
    const std::string& n = s.name;
    const int32_t fx = s.xOrigin + 1, fy = std::min(s.yOrigin, s.height) - 1;
    const bool fallen = n.find("Death") != std::string::npos || n.find("Prone") != std::string::npos ||
                        (n.find("Getup") != std::string::npos && f < s.frames / 2);
    const uint32_t robe = 0x5A4ABE, hat = 0x3A2E8A, skin = 0xF2C8A0;
    if (fallen) {  // lying on its back, head to the right
        c.Rect(fx - 10, fy - 5, fx + 3, fy, kInk);
        c.Rect(fx - 9, fy - 4, fx + 2, fy - 1, robe);
        c.Disc(fx + 7, fy - 3, 3, kInk);
        c.Disc(fx + 7, fy - 3, 2, skin);
        c.Triangle(fx + 10, fy - 6, fx + 16, fy - 2 - f % 3, fx + 10, fy, hat);
        return;
    }
    const int32_t phase = f % 4, bob = phase % 2;
    const int32_t top = fy - 20 + bob;
    // Legs: apart and together by turns.
    const int32_t spread = (phase == 1 || phase == 3) ? 1 : 3 - (phase == 2 ? 3 : 0);
    c.Rect(fx - 2 - spread, fy - 5, fx - 1 - spread, fy, kInk);
    c.Rect(fx + 1 + spread, fy - 5, fx + 2 + spread, fy, kInk);
    // The robe, a trapezoid.
    c.Triangle(fx, top + 6, fx - 7, fy - 4, fx + 7, fy - 4, kInk);
    c.Triangle(fx, top + 7, fx - 6, fy - 5, fx + 6, fy - 5, robe);
    c.Rect(fx - 5, top + 9, fx + 5, fy - 5, robe);
    // The head, its eye and nose on the side it faces.
    c.Disc(fx + 1, top + 4, 4, kInk);
    c.Disc(fx + 1, top + 4, 3, skin);
    c.Put(fx + 3, top + 3, kInk);
    c.Put(fx + 5, top + 5, Shade(skin, 80));
    // A pointed hat leaning back.
    c.Triangle(fx - 5, top + 1, fx + 6, top + 1, fx - 4, top - 8, hat);
    c.Rect(fx - 6, top + 1, fx + 6, top + 1, kInk);
    // The arm held forward, with the wand when the figure has it.
    const int32_t ay = top + 10 - (phase == 2 ? 1 : 0);
    c.Rect(fx + 2, ay, fx + 6, ay + 1, skin);
    if (wand) {
        c.Line(fx + 6, ay + 1, fx + 11, ay - 4, 0x8A5A2A, 1);
        c.Rect(fx + 11, ay - 6, fx + 12, ay - 5, 0xFFF080);
    }
}

struct Look {
    uint32_t base;
};

Look LookOf(const std::string& name) {
    if (name.find("Grass") != std::string::npos) return {0x4E8A3A};
    if (name.find("Library") != std::string::npos) return {0x8A5E3A};
    return {0x5E6A7A};
}

// A 32 x 32 control block about (16, 16): a face for each kind, and a light that goes round the rim.
void Block(Canvas& c, const SpriteDesc& s, int32_t f) {
    const std::string kind = s.art.substr(6);
    uint32_t face = 0xC88A3A;
    if (kind == "push") face = 0x8A8A9A;
    if (kind == "nograv") face = 0x5AA0D8;
    if (kind == "spikes-off" || kind == "spikes-on") face = 0x9A4A4A;
    if (kind == "powered") face = 0x4AB88A;
    if (kind == "laser") face = 0x7A5AC8;
    const int32_t lo = kind.rfind("spikes", 0) == 0 ? 6 : 0, hi = 31 - lo;
    c.Rect(lo, lo, hi, hi, kInk);
    c.Rect(lo + 1, lo + 1, hi - 1, hi - 1, face);
    c.Rect(lo + 1, lo + 1, hi - 1, lo + 2, Shade(face, 130));
    c.Rect(lo + 1, hi - 2, hi - 1, hi - 1, Shade(face, 70));
    if (kind == "plain") {
        c.Disc(16, 16, 5, Shade(face, 70));
        c.Disc(16, 16, 3, 0xFFF0B0);
    } else if (kind == "push") {  // arrows left and right: pushed only
        c.Triangle(4, 16, 10, 10, 10, 22, kInk);
        c.Triangle(27, 16, 21, 10, 21, 22, kInk);
        c.Rect(10, 14, 21, 17, kInk);
    } else if (kind == "nograv") {  // a floating ring
        c.Disc(16, 16, 7, 0xE0F4FF);
        c.Disc(16, 16, 5, face);
        c.Rect(10, 26, 22, 26, 0xE0F4FF);
    } else if (kind == "spikes-off" || kind == "spikes-on") {
        const bool on = kind == "spikes-on";
        const int32_t len = on ? 6 : 2;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t m = 10 + 6 * k;
            c.Triangle(m - 2, lo, m + 2, lo, m, lo - len, on ? 0xE8E8F0 : 0x8A8A9A);
            c.Triangle(m - 2, hi, m + 2, hi, m, hi + len, on ? 0xE8E8F0 : 0x8A8A9A);
            c.Triangle(lo, m - 2, lo, m + 2, lo - len, m, on ? 0xE8E8F0 : 0x8A8A9A);
            c.Triangle(hi, m - 2, hi, m + 2, hi + len, m, on ? 0xE8E8F0 : 0x8A8A9A);
        }
        c.Line(12, 12, 19, 19, kInk, 2);
        c.Line(19, 12, 12, 19, kInk, 2);
    } else if (kind == "powered") {  // a bolt
        c.Triangle(18, 5, 10, 17, 16, 17, 0xFFF060);
        c.Triangle(15, 15, 21, 15, 13, 27, 0xFFF060);
    } else if (kind == "laser") {  // a lens on its right face
        c.Disc(16, 16, 6, kInk);
        c.Disc(16, 16, 4, 0xE04040);
        c.Rect(22, 14, 30, 17, kInk);
        c.Rect(23, 15, 30, 16, 0xFF9090);
    }
    // The frame's light, one step round the rim per frame.
    if (s.frames > 1) {
        const int32_t span = hi - lo - 4, step = (f * 4 * span / s.frames) % (4 * span);
        const int32_t side = step / span, t = step % span;
        const int32_t x = side == 0 ? lo + 2 + t : side == 1 ? hi - 2 : side == 2 ? hi - 2 - t : lo + 2;
        const int32_t y = side == 0 ? lo + 2 : side == 1 ? lo + 2 + t : side == 2 ? hi - 2 : hi - 2 - t;
        c.Rect(x - 1, y - 1, x + 1, y + 1, 0xFFFFFF);
    }
}

// An arch standing on the bottom centre; later frames open it further.
void Door(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t stone = Shade(LookOf(s.name).base, 120);
    const int32_t cx = s.xOrigin, by = s.height - 1, half = 16, top = by - 50;
    c.Rect(cx - half - 4, top + half, cx + half + 4, by, kInk);
    c.Disc(cx, top + half, half + 4, kInk);
    c.Rect(cx - half - 3, top + half, cx + half + 3, by, stone);
    c.Disc(cx, top + half, half + 3, stone);
    c.Rect(cx - half + 1, top + half, cx + half - 1, by, 0x120A1A);
    c.Disc(cx, top + half, half - 1, 0x120A1A);
    // The leaves: shut in frame 0, narrower frame by frame.
    const int32_t open = s.frames > 1 ? (half - 2) * f / (s.frames - 1) : 0;
    const uint32_t wood = 0x7A4A2A;
    c.Rect(cx - half + 2, top + half, cx - 1 - open, by, wood);
    c.Rect(cx + 1 + open, top + half, cx + half - 2, by, wood);
    if (s.name.find("Out") != std::string::npos) {  // a way out: an arrow above
        c.Triangle(cx, top - 10, cx - 5, top - 4, cx + 5, top - 4, 0xFFF0A0);
    }
}

// Four frames a look: 0 the frame, 1 and 2 the leaves, 3 the dark backdrop.
void KeyDoor(Canvas& c, const SpriteDesc& s, int32_t f) {
    static const uint32_t kLooks[] = {0x7A8698, 0x5EA04A, 0xA0704A};
    const uint32_t stone = kLooks[(f / 4) % 3];
    const int32_t cx = s.xOrigin, by = s.height - 1, top = by - 40, half = 16;
    switch (f % 4) {
        case 0:
            for (int32_t k = -1; k <= 1; k += 2) {
                c.Rect(cx + k * (half + 2) - 2, top + half, cx + k * (half + 2) + 2, by, stone);
                c.Box(cx + k * (half + 2) - 2, top + half, cx + k * (half + 2) + 2, by, kInk);
            }
            for (int32_t r = half; r <= half + 4; ++r) {
                for (int32_t a = 0; a <= 64; ++a) {
                    const double t = 3.14159265358979 * a / 64;
                    c.Put(cx + int32_t(std::lround(r * std::cos(t))), top + half - int32_t(std::lround(r * std::sin(t))),
                          r == half || r == half + 4 ? kInk : stone);
                }
            }
            break;
        case 1:
        case 2: {
            const int32_t side = f % 4 == 1 ? -1 : 1;
            const int32_t x0 = side < 0 ? cx - half : cx, x1 = side < 0 ? cx - 1 : cx + half - 1;
            c.Rect(x0, top + half, x1, by, kInk);
            c.Rect(x0 + 1, top + half + 1, x1 - 1, by - 1, Shade(stone, 75));
            for (int32_t y = top + half + 6; y < by; y += 8) c.Rect(x0 + 1, y, x1 - 1, y, Shade(stone, 55));
            break;
        }
        default:
            c.Rect(cx - half, top + half, cx + half - 1, by, 0x120A1A);
            c.Disc(cx, top + half, half - 1, 0x120A1A);
            break;
    }
}

const uint32_t kKeyColours[] = {0xE04040, 0x40B040, 0x4070E0};  // red, green, blue

// Three breaking frames per lock colour: whole, cracked, in pieces.
void Locks(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t col = kKeyColours[(f / 3) % 3];
    const int32_t k = f % 3, cx = s.xOrigin, cy = s.height - 22;
    const int32_t spread = k == 2 ? 3 : 0;
    c.Ellipse(2 * cx + 1, 2 * (cy - 6) + 1, 13, 13, kInk);
    c.Ellipse(2 * cx + 1, 2 * (cy - 6) + 1, 9, 9, 0);
    for (int32_t y = cy - 6; y <= cy - 3; ++y) {
        for (int32_t x = cx - 2; x <= cx + 2; ++x) c.Clear(x, y);
    }
    c.Rect(cx - 8 - spread, cy - 2, cx + 8 + spread, cy + 9, kInk);
    c.Rect(cx - 7 - spread, cy - 1, cx - 1 - spread, cy + 8, col);
    c.Rect(cx + 1 + spread, cy - 1, cx + 7 + spread, cy + 8, col);
    if (spread == 0) c.Rect(cx - 1, cy - 1, cx + 1, cy + 8, col);
    c.Rect(cx - 1, cy + 2, cx + 1, cy + 5, kInk);
    if (k == 1) c.Line(cx - 5, cy, cx + 3, cy + 8, 0xFFFFFF);
}

// A key about the centre that bobs, with a glint that moves along it.
void Key(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t col = ColourOf(s.art, 0xE0C040);
    static const int32_t kBob[] = {0, -1, -2, -2, -1, 0, 1, 2, 2, 1};
    const int32_t dy = kBob[f % 10], cy = 16 + dy;
    c.Disc(10, cy, 6, kInk);
    c.Disc(10, cy, 5, col);
    c.Disc(10, cy, 2, kInk);
    c.Rect(15, cy - 2, 27, cy + 1, kInk);
    c.Rect(15, cy - 1, 26, cy, col);
    c.Rect(21, cy + 1, 23, cy + 5, kInk);
    c.Rect(25, cy + 1, 27, cy + 4, kInk);
    c.Put(6 + 2 * (f % 10), cy - 1, 0xFFFFFF);
}

// The three artefacts: a skull, a book, a watering can, turning their glint by frame.
void Artefact(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t col = ColourOf(s.art, 0xC0C0C0);
    const std::string shape = s.art.substr(9, s.art.find(' ', 9) - 9);
    if (shape == "skull") {
        c.Disc(16, 14, 9, kInk);
        c.Disc(16, 14, 8, col);
        c.Rect(11, 20, 21, 26, kInk);
        c.Rect(12, 20, 20, 25, col);
        c.Disc(12, 14, 2, kInk);
        c.Disc(20, 14, 2, kInk);
        c.Triangle(16, 17, 14, 20, 18, 20, kInk);
        for (int32_t x = 13; x <= 19; x += 2) c.Rect(x, 23, x, 25, kInk);
    } else if (shape == "book") {
        c.Rect(6, 7, 26, 26, kInk);
        c.Rect(7, 8, 25, 25, col);
        c.Rect(8, 8, 9, 25, Shade(col, 60));
        c.Rect(12, 12, 22, 13, 0xFFF0B0);
        c.Rect(12, 16, 20, 16, 0xFFF0B0);
    } else {  // a watering can
        c.Rect(8, 12, 20, 26, kInk);
        c.Rect(9, 13, 19, 25, col);
        c.Line(20, 18, 28, 10, kInk, 3);
        c.Rect(26, 7, 29, 10, kInk);
        c.Box(10, 7, 17, 12, kInk);
    }
    // The glint walks round a circle, one twelfth a frame.
    static const int32_t kRound[12][2] = {{0, -13}, {6, -11}, {11, -6}, {13, 0}, {11, 6}, {6, 11},
                                          {0, 13},  {-6, 11}, {-11, 6}, {-13, 0}, {-11, -6}, {-6, -11}};
    const int32_t* g = kRound[f % 12];
    c.Rect(16 + g[0] - 1, 16 + g[1], 16 + g[0] + 1, 16 + g[1], 0xFFFFFF);
    c.Rect(16 + g[0], 16 + g[1] - 1, 16 + g[0], 16 + g[1] + 1, 0xFFFFFF);
}

// The wand pickup, turning: its tilt follows the frame.
void Wand(Canvas& c, int32_t f, int32_t frames) {
    static const int32_t kTilt[][2] = {{7, 0}, {6, 3}, {4, 6}, {1, 7}, {-2, 7}, {-5, 5}, {-7, 2}, {-7, -1}, {-5, -5}, {-2, -7}};
    const int32_t* t = kTilt[(f * 10 / std::max(frames, 1)) % 10];
    c.Line(8 - t[0], 8 - t[1], 8 + t[0], 8 + t[1], 0x8A5A2A, 2);
    c.Rect(8 + t[0] - 1, 8 + t[1] - 1, 8 + t[0] + 1, 8 + t[1] + 1, 0xFFF080);
}

// A bunny, small in its cell (a row of them 20 apart is the results' row of
// icons): it sits on the cell's bottom, its ears and legs changing by frame.
// The resting loop's first frame, where it turns, is a leap in the cell's
// upper rows (it is also the results' icon, which has a caption under it),
// and the next frame comes down.
void Bunny(Canvas& c, const SpriteDesc& s, int32_t f) {
    const bool hop = s.name.find("Hop") != std::string::npos;
    const uint32_t fur = 0xF0ECF4;
    if (!hop && f == 0) {  // stretched out, ears laid back, legs trailing
        c.Line(11, 12, 8, 15, kInk, 3);
        c.Line(11, 12, 9, 14, fur);
        c.Line(19, 12, 22, 15, kInk, 3);
        c.Line(19, 12, 21, 14, fur);
        c.Ellipse(31, 21, 17, 9, kInk);
        c.Ellipse(31, 21, 15, 7, fur);
        c.Disc(21, 6, 4, kInk);
        c.Disc(21, 6, 3, fur);
        c.Line(18, 3, 13, 0, kInk, 2);
        c.Line(19, 4, 14, 1, fur);
        c.Put(22, 5, kInk);
        c.Put(24, 7, 0xE07090);
        c.Disc(8, 9, 1, fur);  // the tail
        return;
    }
    const int32_t lift = hop ? (f * 7 / std::max(s.frames, 1)) % 4 : f == 1 ? 5 : 0;
    const int32_t by = 31 - (lift == 3 ? 1 : lift);
    c.Rect(17 - (f % 2), by, 19, by, kInk);  // the feet
    c.Rect(11 + (f % 2), by, 13, by, kInk);
    c.Ellipse(31, 2 * (by - 5) + 1, 15, 9, kInk);
    c.Ellipse(31, 2 * (by - 5) + 1, 13, 7, fur);
    c.Disc(20, by - 10, 4, kInk);
    c.Disc(20, by - 10, 3, fur);
    const int32_t ear = f % 3;  // ears: upright, one down, both back
    c.Ellipse(37, 2 * (by - 16) + 1, 3, 9, ear == 2 ? Shade(fur, 85) : fur);
    c.Ellipse(43 + (ear == 1 ? 2 : 0), 2 * (by - 16 + (ear == 1 ? 2 : 0)) + 1, 3, 9, fur);
    c.Put(21, by - 11, kInk);
    c.Put(23, by - 9, 0xE07090);
    c.Disc(8, by - 5, 1, fur);  // the tail
}

// A wall eye: the lid opens over the frames; the iris in the eye's colour.
void WallEye(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t iris = ColourOf(s.art, 0xE0E0E0);
    const int32_t open = s.frames > 1 ? 1 + f * 5 / (s.frames - 1) : 6;
    c.Ellipse(16, 16, 15, 2 * open + 1, kInk);
    c.Ellipse(16, 16, 13, std::max(1, 2 * open - 1), 0xF4F0F0);
    if (open >= 2) {
        c.Disc(8, 8, std::min(3, open - 1), iris);
        c.Put(8, 8, kInk);
    }
}

// A wall cell of 32 x 32 at (ox, oy): a light band on each open side.
void WallCell(Canvas& c, int32_t ox, int32_t oy, bool l, bool r, bool u, bool d, uint32_t base) {
    c.Rect(ox, oy, ox + 31, oy + 31, base);
    for (int32_t y = 4; y < 32; y += 8) {  // bricks
        c.Rect(ox, oy + y, ox + 31, oy + y, Shade(base, 80));
        const int32_t off = (y / 8) % 2 ? 8 : 0;
        for (int32_t x = off; x < 32; x += 16) c.Rect(ox + x, oy + y - 3, ox + x, oy + y + 4, Shade(base, 80));
    }
    const uint32_t edge = Shade(base, 160), rim = kInk;
    if (!u) {
        c.Rect(ox, oy, ox + 31, oy, rim);
        c.Rect(ox, oy + 1, ox + 31, oy + 3, edge);
    }
    if (!d) {
        c.Rect(ox, oy + 31, ox + 31, oy + 31, rim);
        c.Rect(ox, oy + 28, ox + 31, oy + 30, Shade(base, 60));
    }
    if (!l) {
        c.Rect(ox, oy, ox, oy + 31, rim);
        c.Rect(ox + 1, oy + (u ? 0 : 1), ox + 3, oy + 31 - (d ? 0 : 1), edge);
    }
    if (!r) {
        c.Rect(ox + 31, oy, ox + 31, oy + 31, rim);
        c.Rect(ox + 28, oy + (u ? 0 : 1), ox + 30, oy + 31 - (d ? 0 : 1), Shade(base, 60));
    }
}

// Frames 0-15 by open sides (the tiling's table), 16-19 the inner corners.
void WallTiles(Canvas& c, const SpriteDesc& s, int32_t f) {
    // Present sides, left right up down, of frames 0..15.
    static const char* const kSides[16] = {"LRUD", "", "LR", "UD", "LRD", "LUD", "LRU", "RUD",
                                           "RD",   "LD", "LU", "RU", "D",   "L",   "U",   "R"};
    const uint32_t base = ColourOf(s.art, 0x5E6A7A);
    const bool spikes = s.art.find("spikes") != std::string::npos, grass = s.art.find("grass") != std::string::npos;
    const int32_t ox = s.xOrigin, oy = s.yOrigin;
    if (f >= 16) {  // an inner corner: LU, RU, RD, LD
        const int32_t k = f - 16;
        const int32_t x = (k == 0 || k == 3) ? ox : ox + 28, y = (k == 0 || k == 1) ? oy : oy + 28;
        c.Rect(x, y, x + 3, y + 3, Shade(base, 160));
        c.Put(k == 0 || k == 3 ? x : x + 3, k < 2 ? y : y + 3, kInk);
        return;
    }
    const std::string sides = kSides[f % 16];
    const auto has = [&](char side) { return sides.find(side) != std::string::npos; };
    if (spikes) {  // spikes on every open side, in the margin around the cell (the cell goes over their bases)
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t m = 4 + 8 * k;
            if (!has('U')) c.Triangle(ox + m - 4, oy, ox + m + 3, oy, ox + m, oy - 10, 0xE8E8F0);
            if (!has('D')) c.Triangle(ox + m - 4, oy + 31, ox + m + 3, oy + 31, ox + m, oy + 41, 0xE8E8F0);
            if (!has('L')) c.Triangle(ox, oy + m - 4, ox, oy + m + 3, ox - 10, oy + m, 0xE8E8F0);
            if (!has('R')) c.Triangle(ox + 31, oy + m - 4, ox + 31, oy + m + 3, ox + 41, oy + m, 0xE8E8F0);
        }
    }
    WallCell(c, ox, oy, has('L'), has('R'), has('U'), has('D'), base);
    if (grass && !has('U')) {  // tufts over an open top
        for (int32_t x = 0; x < 32; x += 4) c.Triangle(ox + x, oy - 1, ox + x + 3, oy - 1, ox + x + 1, oy - 4 - (x / 4) % 3, 0x7AD04A);
    }
}

// A wall that stops movers from one side: a bold line on the blocking face, arrows through the open way.
void OneWay(Canvas& c, const SpriteDesc& s, int32_t f) {
    const std::string dir = s.art.substr(8);
    // The frame is the room's look: stone, grass, wood.
    static const uint32_t kBars[] = {0xC8D0DC, 0x7AD04A, 0xD8A860};
    const uint32_t bar = kBars[f % 3], arrow = 0x9AB0C8;
    if (dir == "up") {
        c.Rect(0, 0, 31, 3, kInk);
        c.Rect(0, 1, 31, 2, bar);
        for (int32_t x = 6; x < 32; x += 10) c.Triangle(x - 3, 14, x + 3, 14, x, 9, arrow);
    } else if (dir == "down") {
        c.Rect(0, 28, 31, 31, kInk);
        c.Rect(0, 29, 31, 30, bar);
        for (int32_t x = 6; x < 32; x += 10) c.Triangle(x - 3, 17, x + 3, 17, x, 22, arrow);
    } else if (dir == "left") {
        c.Rect(0, 0, 3, 31, kInk);
        c.Rect(1, 0, 2, 31, bar);
        for (int32_t y = 6; y < 32; y += 10) c.Triangle(14, y - 3, 14, y + 3, 9, y, arrow);
    } else {
        c.Rect(28, 0, 31, 31, kInk);
        c.Rect(29, 0, 30, 31, bar);
        for (int32_t y = 6; y < 32; y += 10) c.Triangle(17, y - 3, 17, y + 3, 22, y, arrow);
    }
}

void Spikes(Canvas& c) {
    for (int32_t x = 0; x < 32; x += 8) {
        c.Triangle(x, 31, x + 7, 31, x + 3, 18, kInk);
        c.Triangle(x + 1, 30, x + 6, 30, x + 3, 20, 0xE8E8F0);
    }
}

// Scenery. A plant is an opaque shape on clear ground, its foot on the middle
// of the bottom edge (the plant shadow keeps only opaque texels): a flower
// (its petals in the colour), a grass tuft, a shrub (its berries in the
// colour) or a mushroom (its cap in the colour). k scales the 16-pixel
// drawing to the sprite's width.
void Plant(Canvas& c, const SpriteDesc& s) {
    const uint32_t col = ColourOf(s.art, 0xE05050), stem = 0x3E8A34, leaf = 0x62B04A;
    const int32_t k = std::max(1, s.width / 16), w = s.width, h = s.height, mid = w / 2;
    const std::string kind = s.art.substr(6, s.art.find(' ', 6) - 6);
    if (kind == "flower") {
        c.Rect(mid - k, h - 9 * k, mid, h - 1, stem);
        c.Ellipse(2 * (mid - 3 * k), 2 * (h - 5 * k), 5 * k, 3 * k, leaf);
        c.Ellipse(2 * (mid + 2 * k), 2 * (h - 7 * k), 5 * k, 3 * k, leaf);
        static const int32_t kPetals[][2] = {{0, -3}, {3, 0}, {0, 3}, {-3, 0}};
        for (const auto& d : kPetals) c.Disc(mid + d[0] * k, h - 11 * k + d[1] * k, 2 * k, col);
        c.Disc(mid, h - 11 * k, k, 0xF8E060);
    } else if (kind == "grass") {
        static const int32_t kBlades[][2] = {{1, 9}, {4, 13}, {7, 15}, {10, 12}, {13, 8}, {6, 10}};
        for (const auto& b : kBlades) c.Line(mid - 1, h - 1, b[0], h - 1 - b[1], b[1] > 11 ? leaf : stem);
    } else if (kind == "shrub") {
        c.Rect(mid - 1, h - 6, mid, h - 1, 0x6A4A2A);
        c.Ellipse(w, 2 * (h - 15), w - 1, 22, stem);
        c.Ellipse(w - 4, 2 * (h - 19), w - 7, 12, leaf);
        for (const auto& b : {std::pair{4, 11}, {10, 16}, {7, 22}, {12, 9}}) c.Rect(b.first, h - b.second, b.first + 1, h - b.second + 1, col);
    } else {  // a mushroom
        c.Rect(mid - 2, h - 7, mid + 1, h - 1, 0xF0E6D0);
        c.Ellipse(w, 2 * (h - 9), w - 3, 10, col);
        c.Rect(2, h - 8, w - 3, h - 8, Shade(col, 60));
        c.Rect(mid - 4, h - 12, mid - 3, h - 11, 0xFFFFFF);
        c.Rect(mid + 3, h - 11, mid + 4, h - 10, 0xFFFFFF);
    }
}

// A drain pipe's round mouth in the wall (moss over it in grass rooms) and
// the water that pours from its lip down to the sprite's bottom, where the
// falls below it go on; the stream's glints run down a step each frame.
void DrainPipe(Canvas& c, const SpriteDesc& s, int32_t f) {
    const int32_t k = s.width / 32, cx = s.width / 2, my = 11 * k;
    c.Disc(cx, my, 11 * k, kInk);
    c.Disc(cx, my, 10 * k, 0x7A828E);
    c.Disc(cx - k, my - k, 8 * k, 0x9AA2AE);
    c.Disc(cx, my, 6 * k, 0x14101C);
    if (s.art.find("grass") != std::string::npos) {
        for (int32_t x = cx - 9 * k; x <= cx + 8 * k; x += 2 * k) c.Rect(x, 2 * k, x + k - 1, 3 * k + ((x / k) % 4) * k, 0x5AA040);
    }
    c.Rect(cx - 4 * k, my + 3 * k, cx + 3 * k, s.height - 1, 0x4A7AD0, 200);
    const int32_t step = (s.height - my) / std::max(s.frames, 1);
    for (int32_t y = my + 3 * k + (f * step) % (3 * k + 1); y < s.height; y += 3 * step + 2 * k) {
        c.Rect(cx - 2 * k, y, cx - k, y + 2 * k, 0xD8ECFF, 230);
        c.Rect(cx + k, y + step, cx + k, y + step + k, 0xD8ECFF, 230);
    }
}

// Falling water: light streaks in a translucent blue that line up from one
// tile to the next; the large tiles' streaks run down by a step a frame, and
// after their eight frames are back where they began.
void WaterFall(Canvas& c, const SpriteDesc& s, int32_t f) {
    const int32_t w = s.width, h = s.height, shift = f * h / std::max(s.frames, 1);
    c.Rect(0, 0, w - 1, h - 1, 0x4A7AD0, 170);
    c.Rect(0, 0, 0, h - 1, 0x8AB4F0, 200);
    c.Rect(w - 1, 0, w - 1, h - 1, 0x8AB4F0, 200);
    for (int32_t x = 2; x < w - 1; x += 3) {
        const int32_t len = 3 + (x * 7) % 6;
        for (int32_t start = (x * 11) % h; start < h + len; start += h / 2) {
            for (int32_t y = 0; y < len; ++y) c.Put(x, (start + y + shift) % h, 0xD8ECFF, 220);
        }
    }
}

// A plain stone square, for the wall without a tile picture.
void Stone(Canvas& c) {
    c.Rect(0, 0, 31, 31, 0x5A5E6A);
    c.Box(0, 0, 31, 31, Shade(0x5A5E6A, 60));
    c.Rect(1, 1, 30, 1, 0x7A7E8A);
    c.Line(6, 5, 11, 12, Shade(0x5A5E6A, 70));
    c.Line(22, 20, 26, 27, Shade(0x5A5E6A, 70));
}

// The aligner's mark, a faint guide and no solid: its cell's corners and its
// middle, where it draws a block's centre, in thin lines of a dim tone;
// everything else clear, so the room's backdrop shows through.
void Guide(Canvas& c) {
    const uint32_t line = 0x3A404A;
    const int32_t w = c.img.width - 1, h = c.img.height - 1, arm = 4;
    for (const int32_t x : {0, w}) {
        for (const int32_t y : {0, h}) {
            const int32_t ax = x ? x - arm : x + arm, ay = y ? y - arm : y + arm;  // the arms' ends, inward
            c.Rect(std::min(x, ax), y, std::max(x, ax), y, line);
            c.Rect(x, std::min(y, ay), x, std::max(y, ay), line);
        }
    }
    const int32_t cx = c.img.width / 2, cy = c.img.height / 2;
    c.Rect(cx - 3, cy - 1, cx + 2, cy, line);
    c.Rect(cx - 1, cy - 3, cx, cy + 2, line);
}

// The title character (frame 0) and the overlays of what was found (1-5), all about the centre.
void TitleCharacter(Canvas& c, const SpriteDesc& s, int32_t f, GlyphRenderer*) {
    const int32_t cx = s.width / 2, cy = s.height / 2;
    switch (f) {
        case 0: {  // a large robed figure with its hat
            c.Triangle(cx, cy - 70, cx - 70, cy + 120, cx + 70, cy + 120, kInk);
            c.Triangle(cx, cy - 64, cx - 64, cy + 116, cx + 64, cy + 116, 0x5A4ABE);
            c.Disc(cx + 6, cy - 70, 34, kInk);
            c.Disc(cx + 6, cy - 70, 31, 0xF2C8A0);
            c.Disc(cx + 22, cy - 76, 4, kInk);
            c.Triangle(cx - 48, cy - 88, cx + 56, cy - 88, cx - 36, cy - 170, kInk);
            c.Triangle(cx - 42, cy - 91, cx + 48, cy - 91, cx - 34, cy - 162, 0x3A2E8A);
            c.Rect(cx + 30, cy - 10, cx + 64, cy + 2, 0xF2C8A0);
            c.Line(cx + 64, cy - 4, cx + 100, cy - 44, 0x8A5A2A, 5);
            c.Disc(cx + 100, cy - 46, 6, 0xFFF080);
            break;
        }
        case 1: {  // a skull pendant
            c.Disc(cx + 4, cy - 10, 11, kInk);
            c.Disc(cx + 4, cy - 10, 9, 0xE04040);
            c.Disc(cx, cy - 12, 2, kInk);
            c.Disc(cx + 8, cy - 12, 2, kInk);
            break;
        }
        case 2:  // a book held low
            c.Rect(cx - 40, cy + 40, cx - 10, cy + 76, kInk);
            c.Rect(cx - 37, cy + 43, cx - 13, cy + 73, 0x4070E0);
            break;
        case 3:  // a watering can at the feet
            c.Rect(cx + 30, cy + 90, cx + 60, cy + 116, kInk);
            c.Rect(cx + 33, cy + 93, cx + 57, cy + 113, 0x40B040);
            c.Line(cx + 60, cy + 100, cx + 80, cy + 84, kInk, 4);
            break;
        case 4:  // a bunny at the hem
            c.Ellipse(2 * (cx - 70), 2 * (cy + 108), 36, 24, 0xF0ECF4);
            c.Ellipse(2 * (cx - 60), 2 * (cy + 84), 8, 28, 0xF0ECF4);
            c.Put(cx - 60, cy + 102, kInk);
            break;
        default:  // an eye above the hat
            c.Ellipse(2 * (cx - 40), 2 * (cy - 170), 34, 18, 0xF4F0F0);
            c.Disc(cx - 40, cy - 170, 4, 0x5A8AE0);
            break;
    }
}

// ---- Puzzle pieces --------------------------------------------------------

// Laser light (the beam's own colour), lamps lit and dark, iron and gold.
constexpr uint32_t kBeam = 0x00FFBC, kBeamDark = 0x1E4A44, kLampOn = 0xA0F070, kLampOff = 0x4A2E34;
constexpr uint32_t kIron = 0x3A3448, kIronLight = 0x8A849A, kGold = 0xF2C84A, kGoldLight = 0xFFE89A;
constexpr uint32_t kBlockFace = 0xC88A3A, kRobe = 0x5A4ABE, kSkin = 0xF2C8A0;
constexpr double kPi = 3.14159265358979;

// The pieces of a room design share one housing colour, lighter than the
// design's walls so that a piece stands out from the wall behind it: stone,
// moss, oak, lavender. The design is the art's last word.
uint32_t DesignFace(const std::string& art) {
    const std::string design = art.substr(art.rfind(' ') + 1);
    if (design == "grass") return 0x8CC45A;
    if (design == "library") return 0xDCB478;
    if (design == "library2") return 0xB8A4DC;
    return 0xAEB8C8;
}

bool IsPieceArt(const std::string& art) {
    static const char* const kKinds[] = {"lock block ", "button ", "laser maker ", "laser catcher ", "player-only "};
    static const char* const kDesigns[] = {"sewer", "grass", "library", "library2"};
    for (const char* kind : kKinds) {
        for (const char* design : kDesigns) {
            if (art == std::string(kind) + design) return true;
        }
    }
    return false;
}

// A rectangle whose corners may come in any order.
void Span(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
    c.Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), rgb);
}

// `a` moved `percent` of the way to `b`.
uint32_t Blend(uint32_t a, uint32_t b, int32_t percent) {
    uint32_t out = 0;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
        out |= uint32_t(x + (y - x) * percent / 100) << shift;
    }
    return out;
}

void ClearRect(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) c.Clear(x, y);
    }
}

// A raised box: a dark rim, the face lit from the top left.
void Housing(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t face) {
    c.Rect(x0, y0, x1, y1, kInk);
    c.Rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, face);
    c.Rect(x0 + 1, y0 + 1, x1 - 1, y0 + 1, Shade(face, 130));
    c.Rect(x0 + 1, y0 + 1, x0 + 1, y1 - 1, Shade(face, 115));
    c.Rect(x0 + 1, y1 - 1, x1 - 1, y1 - 1, Shade(face, 65));
    c.Rect(x1 - 1, y0 + 2, x1 - 1, y1 - 1, Shade(face, 75));
}

// A lock block in its design's frame: locked (frame 3) a barred gate with a
// padlock; opening, the gate rises a third a frame; open (frame 0) only the
// frame's corners are left, so the way reads as clear.
void LockBlock(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t face = DesignFace(s.art);
    const int32_t k = f % 4;
    if (k == 0) {
        for (const int32_t cx : {0, 31}) {
            for (const int32_t cy : {0, 31}) {
                const int32_t dx = cx == 0 ? 1 : -1, dy = cy == 0 ? 1 : -1;
                Span(c, cx, cy, cx + 8 * dx, cy + 3 * dy, kInk);
                Span(c, cx, cy, cx + 3 * dx, cy + 8 * dy, kInk);
                Span(c, cx + dx, cy + dy, cx + 7 * dx, cy + 2 * dy, face);
                Span(c, cx + dx, cy + dy, cx + 2 * dx, cy + 7 * dy, face);
            }
        }
        return;
    }
    Housing(c, 0, 0, 31, 31, face);
    ClearRect(c, 4, 4, 27, 27);
    c.Box(3, 3, 28, 28, kInk);
    const int32_t bottom = 3 + 8 * k;  // the gate's lowest row: 11, 19, 27
    c.Rect(4, 4, 27, bottom, 0x2A2436);
    for (int32_t x = 6; x <= 24; x += 6) {
        c.Rect(x, 4, x + 2, bottom - 1, kIronLight);
        c.Rect(x, 4, x, bottom - 1, 0xB8B4C8);
        c.Put(x + 1, bottom, kIronLight);  // the bars end in points
    }
    for (const int32_t strap : {8, 20}) {
        if (strap + 1 < bottom) c.Rect(4, strap, 27, strap + 1, kIron);
    }
    if (k < 3) return;
    c.Disc(16, 12, 5, kInk);  // the padlock: a steel shackle over a gold body
    c.Disc(16, 12, 4, 0xC8CCD8);
    c.Disc(16, 12, 2, 0x2A2436);
    c.Rect(10, 14, 22, 25, kInk);
    c.Rect(11, 15, 21, 24, kGold);
    c.Rect(11, 15, 21, 15, kGoldLight);
    c.Rect(11, 24, 21, 24, Shade(kGold, 70));
    c.Disc(16, 18, 1, kInk);
    c.Rect(16, 19, 16, 22, kInk);
}

// A floor button on its plinth, whose top row is where a unit stands: up
// (frame 0) a raised red cap and dark lamps; pressed (frame 1) the cap sunk
// and lit, the lamps green. The plinth has the design's colour.
void Button(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t face = DesignFace(s.art);
    const bool pressed = f % 2 == 1;
    if (pressed) {
        c.Rect(17, 9, 46, 12, kInk);
        c.Rect(18, 10, 45, 11, 0xFFF08A);
        c.Rect(18, 11, 45, 11, kLampOn);
    } else {
        c.Rect(19, 4, 44, 12, kInk);
        c.Rect(20, 5, 43, 11, 0xD8463A);
        c.Rect(20, 5, 43, 5, 0xF48A6A);
        c.Rect(43, 6, 43, 11, Shade(0xD8463A, 70));
    }
    c.Rect(6, 12, 57, 15, kInk);
    c.Rect(7, 13, 56, 14, face);
    c.Rect(7, 13, 56, 13, Shade(face, 130));
    for (const int32_t x : {9, 52}) c.Rect(x, 13, x + 2, 14, pressed ? kLampOn : kLampOff);
}

// A laser maker fires from its top left corner (its origin) along its top
// edge, rightwards before it is turned: a lens at that corner, a lit rail
// along the edge and arrows on the face pointing the way the beam goes.
void LaserMaker(Canvas& c, const SpriteDesc& s) {
    const uint32_t face = DesignFace(s.art);
    Housing(c, 0, 0, 31, 31, face);
    c.Rect(1, 1, 30, 5, kInk);
    c.Rect(2, 2, 29, 4, kBeam);
    c.Rect(2, 3, 29, 3, 0xD8FFF2);
    c.Disc(4, 4, 4, kInk);
    c.Disc(4, 4, 3, kBeam);
    c.Disc(4, 4, 1, 0xFFFFFF);
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t x = 7 + 7 * k;
        c.Line(x, 11, x + 6, 18, kInk, 2);
        c.Line(x + 6, 18, x, 25, kInk, 2);
    }
}

// A laser catcher: a target in its housing, with notches on every side (a
// beam from any side counts); unlit (frame 0) its core is dark, lit (frame 1)
// it glows in the beam's colour with rays to the rim.
void LaserCatcher(Canvas& c, const SpriteDesc& s, int32_t f) {
    const uint32_t face = DesignFace(s.art);
    const bool lit = f % 2 == 1;
    Housing(c, 0, 0, 31, 31, face);
    c.Triangle(13, 1, 18, 1, 16, 4, kInk);
    c.Triangle(13, 30, 18, 30, 16, 27, kInk);
    c.Triangle(1, 13, 1, 18, 4, 16, kInk);
    c.Triangle(30, 13, 30, 18, 27, 16, kInk);
    c.Ellipse(32, 32, 22, 22, kInk);
    c.Ellipse(32, 32, 20, 20, Shade(face, 55));
    c.Ellipse(32, 32, 14, 14, kInk);
    c.Ellipse(32, 32, 12, 12, lit ? kBeam : kBeamDark);
    if (lit) {
        c.Ellipse(32, 32, 6, 6, 0xFFFFFF);
        for (const int32_t d : {-1, 1}) {
            c.Line(16 + 5 * d, 16 + 5 * d, 16 + 8 * d, 16 + 8 * d, kBeam);
            c.Line(16 + 5 * d, 16 - 5 * d, 16 + 8 * d, 16 - 8 * d, kBeam);
        }
    } else {
        c.Rect(13, 13, 14, 13, Shade(kBeamDark, 170));
    }
}

// The small pictures of who passes a wall: a control block, or the player.
void BlockIcon(Canvas& c, int32_t x, int32_t y) {
    c.Rect(x, y, x + 9, y + 9, kInk);
    c.Rect(x + 1, y + 1, x + 8, y + 8, kBlockFace);
    c.Rect(x + 1, y + 1, x + 8, y + 1, Shade(kBlockFace, 130));
    c.Rect(x + 4, y + 4, x + 5, y + 5, 0xFFF0B0);
}

void FigureIcon(Canvas& c, int32_t x, int32_t y) {
    c.Triangle(x + 1, y + 4, x + 8, y + 4, x + 3, y - 2, kInk);
    c.Triangle(x + 2, y + 3, x + 7, y + 3, x + 3, y - 1, 0x3A2E8A);
    c.Rect(x + 3, y + 4, x + 6, y + 6, kSkin);
    c.Put(x + 5, y + 5, kInk);
    c.Triangle(x + 4, y + 6, x, y + 11, x + 9, y + 11, kRobe);
}

// A wall that stops only some movers: a fence of dashes between four posts,
// and in its middle who passes through it, with an arrow through the fence
// on each side. The player-only wall lets control blocks through and has
// its design's colour; the block-only wall lets the player through.
void PassWall(Canvas& c, uint32_t fence, bool blocksPass) {
    for (int32_t t = 7; t <= 22; t += 5) {
        c.Rect(t - 1, 0, t + 3, 3, kInk);
        c.Rect(t - 1, 28, t + 3, 31, kInk);
        c.Rect(0, t - 1, 3, t + 3, kInk);
        c.Rect(28, t - 1, 31, t + 3, kInk);
        c.Rect(t, 1, t + 2, 2, fence);
        c.Rect(t, 29, t + 2, 30, fence);
        c.Rect(1, t, 2, t + 2, fence);
        c.Rect(29, t, 30, t + 2, fence);
    }
    for (const int32_t x : {0, 27}) {
        for (const int32_t y : {0, 27}) {
            c.Rect(x, y, x + 4, y + 4, kInk);
            c.Rect(x + 1, y + 1, x + 3, y + 3, Shade(fence, 120));
        }
    }
    for (const int32_t x : {5, 24}) c.Triangle(x, 13, x, 19, x + 3, 16, fence);
    if (blocksPass) {
        BlockIcon(c, 11, 11);
    } else {
        FigureIcon(c, 11, 13);
    }
}

// A lamp of the bucket's stops in its cage on a wall plate: off (frame 0)
// dark glass, on (frame 1) lit yellow with its glow.
void ElevatorLight(Canvas& c, int32_t f) {
    const bool on = f % 2 == 1;
    c.Rect(5, 0, 14, 3, kInk);
    c.Rect(6, 1, 13, 2, kIronLight);
    if (on) {
        for (const auto& [x, y] : {std::pair{1, 11}, {18, 11}, {2, 4}, {17, 4}, {2, 18}, {17, 18}, {10, 20}}) c.Put(x, y, 0xFFE060);
    }
    c.Disc(9, 11, 7, kInk);
    c.Disc(9, 11, 6, on ? 0xFFD84A : 0x3A3A4A);
    if (on) {
        c.Disc(9, 11, 3, 0xFFFBE0);
    } else {
        c.Rect(6, 8, 7, 8, 0x7A7A8A);
    }
    for (const int32_t x : {6, 12}) c.Rect(x, 5, x + 1, 17, kIron);
    c.Rect(3, 11, 16, 11, kIron);
}

// A small white arrow pointing up.
void UpArrow(Canvas& c) {
    for (int32_t y = 0; y < 4; ++y) c.Rect(3 - y, y, 3 + y, y, y == 3 ? 0xC8C8D8 : 0xFFFFFF);
}

// An orb repeater, a ring of eight studs about its middle (12, 12). Empty,
// its middle is open and one stud at a time lights round the ring; full, the
// orb sits in its middle, the ring glows and a bright stud runs round. Its
// aim is an arrow outside the ring, frame k pointing k x 45 degrees
// anticlockwise from the right.
void Repeater(Canvas& c, const SpriteDesc& s, int32_t f) {
    const std::string kind = s.art.substr(9);
    if (kind == "aim") {
        const double a = (f % 8) * kPi / 4, ux = std::cos(a), uy = -std::sin(a);
        const auto at = [&](double along, double across, int32_t* x, int32_t* y) {
            *x = int32_t(std::lround(11.5 + along * ux - across * uy));
            *y = int32_t(std::lround(11.5 + along * uy + across * ux));
        };
        int32_t tx, ty, lx, ly, rx, ry;
        at(12, 0, &tx, &ty);
        at(4, 6, &lx, &ly);
        at(4, -6, &rx, &ry);
        c.Triangle(tx, ty, lx, ly, rx, ry, kInk);
        at(10.5, 0, &tx, &ty);
        at(5.5, 4, &lx, &ly);
        at(5.5, -4, &rx, &ry);
        c.Triangle(tx, ty, lx, ly, rx, ry, 0xFFE060);
        return;
    }
    const bool full = kind == "full";
    const uint32_t ring = full ? 0x8AC0F0 : 0x5A7AB0;
    c.Ellipse(24, 24, 20, 20, kInk);
    c.Ellipse(24, 24, 18, 18, ring);
    c.Ellipse(24, 24, 11, 11, kInk);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const int32_t dx = 2 * x + 1 - 24, dy = 2 * y + 1 - 24;
            if (dx * dx + dy * dy <= 81) c.Clear(x, y);
        }
    }
    if (full) {
        c.Ellipse(24, 24, 10, 10, kInk);
        c.Ellipse(24, 24, 8, 8, kGold);
        c.Put(10, 10, 0xFFFFFF);
        c.Put(13, 13, Shade(kGold, 75));
    }
    for (int32_t k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        const int32_t x = int32_t(std::lround(11.5 + 7 * std::cos(a))), y = int32_t(std::lround(11.5 - 7 * std::sin(a)));
        const bool lit = k == f % 8 || (full && k == (f + 4) % 8);
        c.Rect(x, y, x + (lit ? 1 : 0), y + (lit ? 1 : 0), lit ? 0xFFFFFF : Shade(ring, full ? 140 : 70));
    }
}

// A spider web over its cell (5 to 36) and a little past it, so that a patch
// of webs joins up: threads from the cell's middle to the corners and edges,
// crossed by rings that sag between them.
void SpiderWeb(Canvas& c) {
    const uint32_t silk = 0xE8E8F0, shade = 0x9A9AAE;
    static const int32_t kSpokes[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const int32_t cx = 20, cy = 20;
    for (const auto& d : kSpokes) c.Line(cx, cy, cx + 21 * d[0], cy + 21 * d[1], shade);
    for (int32_t r = 5; r <= 20; r += 5) {
        for (int32_t k = 0; k < 8; ++k) {
            const auto& a = kSpokes[k];
            const auto& b = kSpokes[(k + 1) % 8];
            const int32_t mx = cx + (r * (a[0] + b[0]) * 4) / 10, my = cy + (r * (a[1] + b[1]) * 4) / 10;
            c.Line(cx + r * a[0], cy + r * a[1], mx, my, silk);
            c.Line(mx, my, cx + r * b[0], cy + r * b[1], silk);
        }
    }
    c.Rect(cx - 1, cy - 1, cx + 1, cy + 1, silk);
}

// A riveted steel plate.
void MetalPlate(Canvas& c) {
    c.Rect(0, 0, 9, 21, kInk);
    c.Rect(1, 1, 8, 20, 0x9AA4B4);
    c.Rect(1, 1, 1, 20, 0xC8D0DC);
    c.Rect(8, 1, 8, 20, 0x6A7484);
    c.Rect(2, 10, 7, 10, 0x6A7484);
    c.Rect(2, 11, 7, 11, 0xC8D0DC);
    for (const auto& [x, y] : {std::pair{3, 3}, {6, 3}, {3, 17}, {6, 17}}) {
        c.Put(x, y, 0x4A5464);
        c.Put(x - 1, y - 1, 0xE0E6EE);
    }
}

// ---- The bucket lift, the shrine, the map ----------------------------------

// The bucket, hung from its bail's ring at the origin (33, 8): a steel pail
// whose rim is at row 44, its floor (where the player stands) at row 56 behind
// the front wall. A lamp on its front tells its state: frame 0 dark, 1 green
// (the player is in it), 2 gold (it is controlled), 3 gold with arrows (moving
// under control), 5 blue (stopped, in the ending). Frame 4 is the front rim
// alone, drawn over the player.
void BucketBody(Canvas& c, int32_t f) {
    const uint32_t steel = 0x8A96A8, light = 0xC0CAD8, dark = 0x5A6474;
    // The bail: a curve from the rim's sides up to the ring.
    for (int32_t x = 3; x <= 62; ++x) {
        const int32_t y = 9 + (x - 33) * (x - 33) * 35 / (30 * 30);
        c.Rect(x, y - 1, x, y + 1, kInk);
    }
    for (int32_t x = 4; x <= 61; ++x) c.Put(x, 9 + (x - 33) * (x - 33) * 35 / (30 * 30), kIronLight);
    c.Disc(32, 8, 3, kInk);
    c.Disc(32, 8, 1, 0xC0CAD8);
    for (int32_t y = 44; y <= 103; ++y) {
        const int32_t in = (y - 44) * 6 / 59, xl = 1 + in, xr = 64 - in;
        for (int32_t x = xl; x <= xr; ++x) {
            const int32_t t = (x - xl) * 100 / (xr - xl);
            c.Put(x, y, x == xl || x == xr || y == 103 ? kInk : t < 18 ? light : t > 72 ? dark : steel);
        }
    }
    for (const int32_t hoop : {62, 90}) {
        const int32_t in = (hoop - 44) * 6 / 59;
        c.Rect(2 + in, hoop, 63 - in, hoop + 2, kIron);
        for (int32_t x = 8 + in; x < 60 - in; x += 8) c.Put(x, hoop + 1, kIronLight);
    }
    c.Ellipse(66, 88, 66, 13, kInk);
    c.Ellipse(66, 88, 62, 10, light);
    c.Ellipse(66, 87, 54, 6, 0x1E1A26);
    // The lamp.
    static const uint32_t kLamp[] = {kLampOff, kLampOn, kGold, kGold, kLampOff, 0x9AD0FF};
    c.Ellipse(66, 152, 16, 16, kInk);
    c.Ellipse(66, 152, 12, 12, kLamp[f % 6]);
    if (f % 6 != 0) c.Rect(31, 74, 32, 74, 0xFFFFFF);
    if (f % 6 == 3) {  // moving: arrows up and down beside the lamp
        for (const int32_t x : {19, 46}) {
            c.Triangle(x - 3, 72, x + 3, 72, x, 68, kGoldLight);
            c.Triangle(x - 3, 80, x + 3, 80, x, 84, kGoldLight);
        }
    }
}

void Bucket(Canvas& c, int32_t f) {
    if (f % 6 != 4) {
        BucketBody(c, f);
        return;
    }
    // The front rim: the body's front wall and lip from the rim's middle down,
    // without the opening, so the player stands between the body and it.
    Canvas body(c.img.width, c.img.height);
    BucketBody(body, 0);
    for (int32_t y = 44; y <= 60; ++y) {
        for (int32_t x = 0; x < c.img.width; ++x) {
            const uint8_t* p = body.img.At(x, y);
            const int32_t dx = 2 * x + 1 - 66, dy = 2 * y + 1 - 87;
            const bool opening = int64_t(dx) * dx * 36 + int64_t(dy) * dy * 54 * 54 <= int64_t(54) * 54 * 36;
            if (p[3] != 0 && !opening) c.Put(x, y, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
}

// The bucket's rope, a twist that repeats every 4 rows so segments join:
// frame 0 hemp, frame 1 gold while the bucket is controlled.
void Rope(Canvas& c, int32_t f) {
    const uint32_t a = f % 2 ? 0xFFE060 : 0xC8A070, b = f % 2 ? 0xD8A030 : 0x8A6A40;
    for (int32_t y = 0; y < c.img.height; ++y) {
        c.Put(0, y, kInk);
        c.Put(3, y, kInk);
        c.Put(1, y, y % 4 < 2 ? a : b);
        c.Put(2, y, y % 4 < 2 ? b : a);
    }
}

// The shrine fountain, 160 x 128: two pillars frame the map that hangs
// behind it (x 16 to 143, down to row 55); the pool lies between them on
// the walkway at row 112, and the pedestal in its middle (x 64 to 95) has
// its bowl's rim at row 80, where the hidden step is. Water spouts from the
// bowl and runs over its lip into the pool.
void Fountain(Canvas& c) {
    const uint32_t stone = 0xB8BCA8, moss = 0x5AA040, water = 0x8AC8F0;
    for (const int32_t x0 : {0, 144}) {
        c.Rect(x0, 10, x0 + 15, 111, kInk);
        c.Rect(x0 + 1, 11, x0 + 14, 110, stone);
        for (const int32_t fl : {4, 8, 11}) c.Rect(x0 + fl, 14, x0 + fl, 100, Shade(stone, 80));
        c.Rect(x0 + 1, 11, x0 + 2, 110, Shade(stone, 120));
        c.Rect(x0, 5, x0 + 15, 10, kInk);
        c.Rect(x0 + 1, 6, x0 + 14, 9, Shade(stone, 110));
        c.Disc(x0 + 7, 4, 4, kInk);
        c.Disc(x0 + 7, 4, 3, Shade(stone, 120));
        c.Rect(x0, 102, x0 + 15, 111, kInk);
        c.Rect(x0 + 1, 103, x0 + 14, 110, Shade(stone, 95));
        for (int32_t y = 30 + x0 / 9; y < 100; y += 17) {  // moss climbing the shaft
            c.Rect(x0 + 2, y, x0 + 4, y + 5, moss);
            c.Rect(x0 + 10, y + 8, x0 + 12, y + 11, moss);
        }
    }
    // The pool's back wall, behind the water.
    c.Rect(16, 96, 143, 111, kInk);
    c.Rect(16, 97, 143, 111, Shade(stone, 70));
    for (int32_t x = 24; x < 143; x += 16) c.Rect(x, 97, x, 111, Shade(stone, 55));
    c.Rect(16, 104, 143, 104, Shade(stone, 55));
    // The basin's front, under the walkway, with a carved eye in its middle.
    c.Rect(0, 112, 159, 127, kInk);
    c.Rect(1, 113, 158, 126, stone);
    c.Rect(1, 113, 158, 114, Shade(stone, 125));
    for (int32_t x = 4; x < 156; x += 8) c.Line(x, 121, x + 4, 118, Shade(stone, 80));
    c.Ellipse(160, 240, 30, 13, kInk);
    c.Ellipse(160, 240, 26, 9, 0xF4F0F0);
    c.Disc(80, 120, 2, 0xB060E0);
    // The pedestal and its bowl.
    c.Rect(72, 84, 87, 111, kInk);
    c.Rect(73, 85, 86, 111, stone);
    c.Rect(73, 85, 74, 111, Shade(stone, 120));
    c.Rect(62, 80, 97, 84, kInk);
    c.Rect(63, 81, 96, 83, Shade(stone, 110));
    c.Triangle(64, 84, 95, 84, 80, 90, kInk);
    // The spout and the water running down.
    c.Rect(78, 62, 81, 80, water);
    c.Rect(79, 60, 80, 79, 0xE8F6FF);
    for (const int32_t side : {-1, 1}) {
        for (int32_t k = 0; k < 12; ++k) {  // an arc of drops falling to the bowl
            const int32_t x = 80 + side * (2 + k), y = 60 + (k * k) / 7;
            c.Rect(x, y, x, y + 1, k % 3 ? water : 0xE8F6FF);
        }
        const int32_t lip = side < 0 ? 60 : 98;
        c.Rect(lip, 82, lip + 1, 103, water);
        c.Rect(lip + (side < 0 ? 0 : 1), 84, lip + (side < 0 ? 0 : 1), 103, 0xE8F6FF);
    }
}

// A wooden sign on a post with a bunny's head painted on it.
void BunnySign(Canvas& c) {
    const uint32_t wood = 0xB88A50, fur = 0xF4F0F8;
    c.Rect(14, 18, 17, 31, kInk);
    c.Rect(15, 18, 16, 31, Shade(wood, 80));
    c.Rect(2, 3, 29, 19, kInk);
    c.Rect(3, 4, 28, 18, wood);
    c.Rect(3, 11, 28, 11, Shade(wood, 75));
    c.Rect(3, 4, 28, 4, Shade(wood, 125));
    c.Rect(12, 5, 13, 10, fur);
    c.Rect(18, 5, 19, 10, fur);
    c.Disc(15, 13, 4, fur);
    c.Put(14, 12, kInk);
    c.Put(17, 12, kInk);
    c.Put(15, 14, 0xE07090);
    c.Put(16, 14, 0xE07090);
}

// The rooms of the map: where each room's tile lies on it, its shape
// (0 a single room, 1 a wide one, 2 a tall one, 3 a wide bonus room) and its
// region (sewer, grass, library).
struct MapSlot {
    int32_t x, y, shape;
    char region;
};
const MapSlot kMapSlots[] = {
    {46, 87, 0, 's'}, {34, 95, 0, 's'},  {50, 99, 1, 's'},  {74, 87, 2, 's'}, {46, 75, 0, 's'}, {46, 63, 3, 's'},
    {74, 63, 0, 'g'}, {86, 63, 0, 'g'},  {98, 51, 2, 'g'},  {110, 51, 0, 'g'}, {110, 63, 0, 'g'}, {86, 51, 0, 'g'},
    {86, 39, 0, 'g'}, {74, 39, 0, 'g'},  {74, 51, 0, 'g'},  {86, 27, 3, 'g'}, {46, 39, 0, 'l'}, {34, 27, 2, 'l'},
    {10, 39, 1, 'l'}, {10, 27, 1, 'l'},  {34, 15, 0, 'l'},  {22, 15, 0, 'l'}, {46, 15, 0, 'l'}, {34, 3, 0, 'l'},
    {34, 51, 1, 'l'}, {74, 15, 3, 'l'}};

// The size of a room tile of each shape.
void MapShape(int32_t shape, int32_t* w, int32_t* h) {
    *w = shape == 1 || shape == 3 ? 21 : 9;
    *h = shape == 2 ? 21 : 9;
}

// The map: a sheet of parchment with every room's place outlined in its
// region's colour, the tiles of beaten rooms filling them, and a compass.
void Map(Canvas& c) {
    const int32_t w = c.img.width, h = c.img.height;
    c.Rect(0, 0, w - 1, h - 1, kInk);
    c.Rect(1, 1, w - 2, h - 2, 0xB89A68);
    c.Rect(2, 2, w - 3, h - 3, 0xEADCB4);
    for (int32_t y = 4; y < h - 3; y += 6) {
        for (int32_t x = 4 + (y / 6) % 2 * 3; x < w - 3; x += 6) c.Put(x, y, 0xDCCCA0);
    }
    for (const MapSlot& m : kMapSlots) {
        int32_t sw, sh;
        MapShape(m.shape, &sw, &sh);
        const uint32_t col = m.region == 's' ? 0x6A7A94 : m.region == 'g' ? 0x5A9A3A : 0x9A6A3A;
        c.Rect(m.x + 1, m.y + 1, m.x + sw - 2, m.y + sh - 2, Blend(0xEADCB4, col, 25));
        c.Box(m.x, m.y, m.x + sw - 1, m.y + sh - 1, col);
    }
    const int32_t cx = 108, cy = 94;  // the compass, north up
    c.Triangle(cx, cy - 9, cx - 3, cy, cx + 3, cy, 0xC04A3A);
    c.Triangle(cx, cy + 9, cx - 3, cy, cx + 3, cy, 0x6A5A4A);
    c.Triangle(cx - 9, cy, cx, cy - 2, cx, cy + 2, 0x6A5A4A);
    c.Triangle(cx + 9, cy, cx, cy - 2, cx, cy + 2, 0x6A5A4A);
    c.Put(cx, cy, 0xEADCB4);
}

// A beaten room's tile in its shape (0 single, 1 wide, 2 tall, 3 a wide
// bonus room with a star), gold.
void MapRooms(Canvas& c, int32_t f) {
    int32_t w, h;
    MapShape(f % 4, &w, &h);
    c.Rect(0, 0, w - 1, h - 1, kInk);
    c.Rect(1, 1, w - 2, h - 2, kGold);
    c.Rect(1, 1, w - 2, 1, kGoldLight);
    if (f % 4 == 3) {
        c.Rect(10, 2, 10, 6, 0xFFFFFF);
        c.Rect(8, 4, 12, 4, 0xFFFFFF);
    }
}

// ---- The ending's scenes ---------------------------------------------------

// A smooth wobble along x that repeats every 320 pixels (whole waves only),
// so that the layers drawn side by side join.
double Wobble(int32_t x, int32_t seed) {
    const double t = x * 2 * kPi / 320;
    return 0.5 * std::sin(t * (1 + seed % 3) + seed) + 0.3 * std::sin(t * (3 + seed % 4) + 2 * seed) +
           0.2 * std::sin(t * (7 + seed % 5) + 3 * seed);
}

// Land from a ridge line down to the bottom: the top `base` + `amp` x the
// wobble, a lighter edge along it.
void Ridge(Canvas& c, int32_t base, int32_t amp, int32_t seed, uint32_t fill, uint32_t edge) {
    for (int32_t x = 0; x < c.img.width; ++x) {
        const int32_t top = base + int32_t(std::lround(amp * Wobble(x, seed)));
        c.Rect(x, top, x, c.img.height - 1, fill);
        c.Rect(x, top, x, top + 1, edge);
    }
}

// A cloud of a few puffs about (cx, cy), `w` wide, drawn again a screen to
// each side so that it wraps.
void Cloud(Canvas& c, int32_t cx, int32_t cy, int32_t w, uint32_t white, uint32_t under) {
    for (const int32_t wrap : {-320, 0, 320}) {
        const int32_t x = cx + wrap;
        c.Ellipse(2 * x, 2 * cy + 4, w, w / 4, under);
        c.Ellipse(2 * x, 2 * cy, w, w / 4, white);
        c.Ellipse(2 * x - w / 3, 2 * cy - w / 6, w / 2, w / 4, white);
        c.Ellipse(2 * x + w / 4, 2 * cy - w / 5, w / 2 + 4, w / 3, white);
    }
}

// The ending's backdrop, 320 x 180, by layers from the back: 0 the sky with
// its sun, 1 high clouds, 2 far mountains, 3 low clouds, 4 a far wood (not
// drawn by the ending), 5 the near hills with trees, 6 a meadow (not drawn by
// the ending), 7 the foreground ground at row 140, where the player lands,
// which meets the grass fill below it in the fill's colour. The clouds and
// the foreground repeat every 320 pixels.
void EndingSky(Canvas& c, int32_t f) {
    const int32_t w = c.img.width, h = c.img.height;
    constexpr uint32_t kGrassFill = 0x7AE961;  // the ending's grass colour, red 122 green 233 blue 97
    switch (f % 8) {
        case 0:
            for (int32_t y = 0; y < h; ++y) c.Rect(0, y, w - 1, y, Blend(0x4A8AE0, 0xBFE4FF, y * 100 / (h - 1)));
            c.Disc(252, 34, 17, 0xE8F6FF);
            c.Disc(252, 34, 13, 0xFFF4C0);
            break;
        case 1:
        case 3: {  // high white clouds, then lower, greyer ones: x, y, width
            static const int32_t kClouds[2][3][3] = {{{44, 30, 60}, {150, 18, 84}, {262, 44, 52}},
                                                     {{90, 72, 40}, {214, 84, 48}, {306, 66, 30}}};
            const bool high = f % 8 == 1;
            for (const auto& k : kClouds[high ? 0 : 1]) Cloud(c, k[0], k[1], k[2], high ? 0xFFFFFF : 0xF4F8FC, high ? 0xD8E8F6 : 0xC8D8E8);
            break;
        }
        case 2:
            Ridge(c, 98, 24, 2, 0x8CA8D4, 0xA8C0E4);
            for (int32_t x = 0; x < w; ++x) {  // snow on the peaks
                const int32_t top = 98 + int32_t(std::lround(24 * Wobble(x, 2)));
                if (top < 88) c.Rect(x, top, x, top + (88 - top) / 2, 0xF0F6FF);
            }
            break;
        case 4:
            Ridge(c, 116, 4, 5, 0x5A8A7A, 0x6A9A8A);
            for (int32_t x = 3; x < w; x += 7) c.Triangle(x - 3, 116, x + 3, 116, x, 106 + (x * 7) % 5, 0x4A7A6A);
            break;
        case 5:
            Ridge(c, 124, 10, 7, 0x5AAA48, 0x7AC45A);
            for (int32_t x = 9; x < w; x += 23) {  // trees along the hills
                const int32_t top = 124 + int32_t(std::lround(10 * Wobble(x, 7)));
                c.Rect(x, top - 4, x + 1, top + 2, 0x6A4A2A);
                c.Disc(x, top - 8, 5, 0x3A8A3A);
                c.Disc(x - 1, top - 9, 3, 0x4A9A44);
            }
            break;
        case 6:
            Ridge(c, 134, 3, 11, 0x6AC050, 0x8AD46A);
            for (int32_t x = 5; x < w; x += 13) c.Rect(x, 138 + x % 9, x + 1, 139 + x % 9, x % 2 ? 0xF0E060 : 0xF08AC0);
            break;
        default:
            Ridge(c, 140, 2, 4, kGrassFill, 0x9AF07E);
            for (int32_t x = 0; x < w; x += 3) {  // tufts over the edge
                const int32_t top = 140 + int32_t(std::lround(2 * Wobble(x, 4)));
                c.Triangle(x, top, x + 2, top, x + 1, top - 3 - (x * 5) % 4, 0x5ACC48);
            }
            for (int32_t x = 7; x < w; x += 11) {  // darker blades and flowers in the grass
                const int32_t y = 146 + (x * 13) % 22;
                c.Rect(x, y, x, y + 2, 0x5ACC48);
                if (x % 3 == 0) c.Put(x + 2, y, x % 2 ? 0xFFF080 : 0xFFFFFF);
            }
            c.Rect(0, h - 8, w - 1, h - 1, kGrassFill);
            break;
    }
}

// The castle on its far hill, right of the well; the flag on the keep waves
// through the six frames.
void EndingCastle(Canvas& c, int32_t f) {
    const uint32_t hill = 0x7A9AB8, wall = 0xB8C0D8, roof = 0x9A6A8A, dark = 0x5A6A8A;
    for (int32_t x = 180; x < c.img.width; ++x) {
        const double t = (x - 250) / 60.0;
        const int32_t top = 118 + int32_t(std::lround(22 * t * t));
        if (top < c.img.height) c.Rect(x, top, x, c.img.height - 1, hill);
    }
    c.Rect(234, 96, 286, 124, wall);
    for (int32_t x = 234; x <= 284; x += 6) c.Rect(x, 92, x + 2, 95, wall);
    for (const int32_t tx : {228, 284}) {
        c.Rect(tx, 86, tx + 10, 124, wall);
        c.Triangle(tx - 2, 86, tx + 12, 86, tx + 5, 72, roof);
        c.Rect(tx + 4, 96, tx + 6, 100, dark);
    }
    c.Rect(252, 74, 268, 124, Shade(wall, 105));
    c.Triangle(250, 74, 270, 74, 260, 56, roof);
    c.Rect(257, 84, 262, 92, dark);
    c.Rect(255, 112, 264, 124, dark);
    c.Rect(260, 42, 260, 58, 0x5A5A6A);
    for (int32_t x = 0; x < 12; ++x) {  // the flag: a wave that runs along it, a sixth of a turn a frame
        const int32_t y = 43 + int32_t(std::lround(1.5 * std::sin((x - 2 * f) * kPi / 6)));
        c.Rect(261 + x, y, 261 + x, y + 4 - x / 4, 0xE05A5A);
    }
}

// The well in the middle of the ending's scene (the sprite's row r is the
// scene's r - 160): a ring of stone whose lip is at scene row 96 and whose
// front goes down into the ground at 140. Above the lip nothing: the rope
// comes down from the sky. The opening is left clear, so the player and the
// bucket rising out of it show.
void EndingWell(Canvas& c) {
    const uint32_t stone = 0xA8A8B8, mortar = 0x6A6A7A, ivy = 0x4A9A3A;
    for (int32_t y = 262; y < c.img.height; ++y) {
        c.Rect(106, y, 213, y, stone);
        c.Put(106, y, kInk);
        c.Put(213, y, kInk);
    }
    for (int32_t y = 268; y < c.img.height; y += 8) {  // courses of stones
        c.Rect(107, y, 212, y, mortar);
        for (int32_t x = 110 + (y / 8) % 2 * 9; x < 212; x += 18) c.Rect(x, y - 7, x, y - 1, mortar);
    }
    c.Rect(107, 262, 120, c.img.height - 1, Shade(stone, 115));
    c.Rect(196, 262, 212, c.img.height - 1, Shade(stone, 80));
    c.Ellipse(320, 524, 112, 22, kInk);
    c.Ellipse(320, 524, 108, 18, 0xC8C8D8);
    for (int32_t y = 250; y <= 274; ++y) {  // the opening
        for (int32_t x = 110; x <= 210; ++x) {
            const int64_t dx = 2 * x + 1 - 320, dy = 2 * y + 1 - 522;
            if (dx * dx * 12 * 12 + dy * dy * 92 * 92 <= int64_t(92) * 92 * 12 * 12) c.Clear(x, y);
        }
    }
    for (int32_t k = 0; k < 7; ++k) {  // ivy down the front
        const int32_t x = 112 + k * 15 + (k % 2) * 4, len = 6 + (k * 7) % 12;
        c.Rect(x, 270, x, 270 + len, ivy);
        for (int32_t y = 272; y < 270 + len; y += 4) c.Rect(x - 1, y, x + 1, y + 1, ivy);
    }
}

bool IsWorldPieceArt(const std::string& art) {
    if (IsPieceArt(art)) return true;
    static const char* const kExact[] = {"block-only", "elevator light", "up arrow", "repeater empty", "repeater full",
                                         "repeater aim", "web", "metal plate", "bucket", "rope", "fountain", "bunny sign",
                                         "map", "map rooms", "ending sky", "ending castle", "ending well"};
    for (const char* k : kExact) {
        if (art == k) return true;
    }
    return false;
}

void DrawWorldPiece(Canvas& c, const SpriteDesc& s, int32_t f) {
    const std::string& a = s.art;
    if (a.rfind("lock block ", 0) == 0) LockBlock(c, s, f);
    else if (a.rfind("button ", 0) == 0) Button(c, s, f);
    else if (a.rfind("laser maker ", 0) == 0) LaserMaker(c, s);
    else if (a.rfind("laser catcher ", 0) == 0) LaserCatcher(c, s, f);
    else if (a.rfind("player-only ", 0) == 0) PassWall(c, DesignFace(a), true);
    else if (a == "block-only") PassWall(c, 0xE8A050, false);
    else if (a == "elevator light") ElevatorLight(c, f);
    else if (a == "up arrow") UpArrow(c);
    else if (a.rfind("repeater ", 0) == 0) Repeater(c, s, f);
    else if (a == "web") SpiderWeb(c);
    else if (a == "metal plate") MetalPlate(c);
    else if (a == "bucket") Bucket(c, f);
    else if (a == "rope") Rope(c, f);
    else if (a == "fountain") Fountain(c);
    else if (a == "bunny sign") BunnySign(c);
    else if (a == "map") Map(c);
    else if (a == "map rooms") MapRooms(c, f);
    else if (a == "ending sky") EndingSky(c, f);
    else if (a == "ending castle") EndingCastle(c, f);
    else if (a == "ending well") EndingWell(c);
}

// The drawings of play: prompts, particles, the splash card and the bricks.
bool IsPlayArt(const std::string& art) {
    static const char* const kPlay[] = {"restart prompt", "jump prompt", "shoot prompt", "splash card", "splash card small",
                                        "sparks", "puff", "fire", "fire forked", "splash", "big puff", "dust", "orb", "glow"};
    for (const char* k : kPlay) {
        if (art == k) return true;
    }
    return art.rfind("bricks #", 0) == 0 && art.size() > 8;
}

void DrawPlayArt(Canvas& c, const SpriteDesc& s, int32_t f, GlyphRenderer* words) {
    const std::string& a = s.art;
    if (a == "restart prompt") RestartPrompt(c, f, words);
    else if (a == "jump prompt" || a == "shoot prompt") MovePrompt(c, f, a == "shoot prompt", words);
    else if (a == "splash card" || a == "splash card small") SplashCard(c, s, f, a == "splash card small", words);
    else if (a == "sparks") Sparks(c, f);
    else if (a == "puff") Puff(c, f);
    else if (a == "fire" || a == "fire forked") Fire(c, f, a == "fire forked");
    else if (a == "splash") Splash(c, f);
    else if (a == "big puff") BigPuff(c, f);
    else if (a == "dust") Dust(c, f);
    else if (a == "orb") Orb(c, f);
    else if (a == "glow") Glow(c, f);
    else Bricks(c, s, f);
}

}  // namespace

bool IsDrawnArt(const std::string& art) {
    if (IsPlayArt(art) || IsWorldPieceArt(art)) return true;
    static const char* const kExact[] = {"menu words", "button icons", "header band", "control scheme", "screen modes", "slider",
                                         "sound icons", "counter", "eye icon", "key slot", "figure", "figure wand", "door",
                                         "key door", "locks", "wand", "bunny", "spikes", "title character", "block plain",
                                         "block push", "block nograv", "block spikes-off", "block spikes-on", "block powered",
                                         "block laser", "one-way up", "one-way down", "one-way left", "one-way right",
                                         "plant grass", "drain pipe", "drain pipe grass", "waterfall", "stone", "guide"};
    for (const char* k : kExact) {
        if (art == k) return true;
    }
    static const char* const kPrefixed[] = {"words #", "logo ", "key #", "artefact skull #", "artefact book #", "artefact can #",
                                            "eye #", "walls #", "walls spikes #", "walls grass #", "plant flower #",
                                            "plant shrub #", "plant shroom #"};
    for (const char* k : kPrefixed) {
        if (art.rfind(k, 0) == 0 && art.size() > std::string(k).size()) return true;
    }
    return false;
}

Image DrawnFrame(const SpriteDesc& s, int32_t f, GlyphRenderer* words) {
    Canvas c(s.width, s.height);
    if (IsPlayArt(s.art)) {
        DrawPlayArt(c, s, f, words);
        return std::move(c.img);
    }
    if (IsWorldPieceArt(s.art)) {
        DrawWorldPiece(c, s, f);
        return std::move(c.img);
    }
    const std::string& a = s.art;
    if (a == "menu words") MenuWords(c, s, f, words);
    else if (a.rfind("words ", 0) == 0) Words(c, s, f, words);
    else if (a == "button icons") ButtonIcons(c, f, words);
    else if (a.rfind("logo ", 0) == 0) Logo(c, s, words);
    else if (a == "header band") HeaderBand(c);
    else if (a == "control scheme") ControlScheme(c, f, words);
    else if (a == "screen modes") ScreenModes(c, f);
    else if (a == "slider") Slider(c, f);
    else if (a == "sound icons") SoundIcons(c, f);
    else if (a == "counter") Counter(c, f, words);
    else if (a == "eye icon") EyeIcon(c, f);
    else if (a == "key slot") KeySlot(c);
    else if (a == "figure" || a == "figure wand") Figure(c, s, f, a == "figure wand");
    else if (a.rfind("block ", 0) == 0) Block(c, s, f);
    else if (a == "door") Door(c, s, f);
    else if (a == "key door") KeyDoor(c, s, f);
    else if (a == "locks") Locks(c, s, f);
    else if (a.rfind("key #", 0) == 0) Key(c, s, f);
    else if (a.rfind("artefact ", 0) == 0) Artefact(c, s, f);
    else if (a == "wand") Wand(c, f, s.frames);
    else if (a == "bunny") Bunny(c, s, f);
    else if (a.rfind("eye #", 0) == 0) WallEye(c, s, f);
    else if (a.rfind("walls ", 0) == 0) WallTiles(c, s, f);
    else if (a.rfind("one-way ", 0) == 0) OneWay(c, s, f);
    else if (a == "spikes") Spikes(c);
    else if (a.rfind("plant ", 0) == 0) Plant(c, s);
    else if (a.rfind("drain pipe", 0) == 0) DrainPipe(c, s, f);
    else if (a == "waterfall") WaterFall(c, s, f);
    else if (a == "stone") Stone(c);
    else if (a == "guide") Guide(c);
    else if (a == "title character") TitleCharacter(c, s, f, words);
    return std::move(c.img);
}

}  // namespace qbw
