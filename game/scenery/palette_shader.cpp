// oShader: a viewing aid that draws the whole picture again through the
// four-colour palette shader. No room places it; made by hand in a room that
// has its renderer, it covers the renderer's picture (it draws its GUI after
// it, being nearer). The renderer's pre-draw, which clears the GUI surface,
// is inherited; create, step and GUI drawing are its own.
#include "game/qbl.h"

using namespace qbl;

namespace {

struct Rgb {
    double r, g, b;
};

// u_color1 (darkest) to u_color4 (lightest) of palettes 1 to 4, each channel 0..255.
constexpr Rgb kPalettes[4][4] = {
    {{11, 25, 32}, {47, 105, 87}, {134, 194, 112}, {245, 250, 239}},
    {{7, 7, 7}, {106, 106, 106}, {192, 192, 192}, {252, 252, 252}},
    {{87, 111, 93}, {229, 115, 158}, {253, 159, 167}, {252, 252, 252}},
    {{53, 43, 49}, {75, 109, 133}, {150, 207, 133}, {247, 247, 214}},
};
const char* const kUniforms[4] = {"u_color1", "u_color2", "u_color3", "u_color4"};

constexpr double kEnter = 13;
constexpr double kDigitOne = 49;

}  // namespace

QBL_EVENT(oShader, Create_0) { q[v::palette] = 1; }

// Tested in rising order, so of several digits held the highest wins.
QBL_EVENT(oShader, Step_0) {
    for (int p = 1; p <= 4; ++p) {
        if (truth(q.call(f::keyboard_check, kDigitOne + p - 1))) q[v::palette] = p;
    }
}

// Draws in whatever blending state the renderer left (blending off, alpha
// test on), so the GUI surface's clear texels let the picture below show.
QBL_EVENT(oShader, Draw_64) {
    if (!truth(q.call(f::keyboard_check, kEnter))) q.call(f::shader_set, index(shGameBoy));
    // Set every frame, also while Enter keeps the shader off.
    for (int p = 1; p <= 4; ++p) {
        if (!eq(q[v::palette], p)) continue;
        for (int c = 0; c < 4; ++c) {
            const Rgb& rgb = kPalettes[p - 1][c];
            const double handle = q.callv(f::shader_get_uniform, index(shGameBoy), kUniforms[c]);
            q.call(f::shader_set_uniform_f, handle, rgb.r, rgb.g, rgb.b);
        }
    }
    q.call(f::draw_surface_stretched, q[v::application_surface], 0, 0, q.call(f::window_get_width),
           q.call(f::window_get_height));
    q.call(f::draw_surface_stretched_ext, global(v::surfGUI), 0, 0, q.call(f::window_get_width),
           q.call(f::window_get_height), 16777215, 1);
    q.call(f::shader_reset);
    q.call(f::draw_rectangle_colour, 0, 0, 270, 48, 0, 0, 0, 0, 0);
    q.call(f::draw_set_colour, 16777215);
    q.callv(f::draw_text, 8, 8, "1 - 4     -       Select Palette");
    q.callv(f::draw_text, 8, 24, "Enter    -       Hide Shader");
}
