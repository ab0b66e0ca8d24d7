// The ending's picture, every frame, from the cutscene's variables: the
// scene in room coordinates (scrolled by the camera offset, the sky layers
// by fractions of it), the credits and results on the credit surface at
// twice the view's resolution, that surface outlined onto the GUI surface
// under the bars and the prompt, and the opening white flash.
#include <cmath>

#include "game/qbl.h"
#include "game/scenery/ending.h"

using namespace qbl;

namespace {

// Draws one frame of the ending in four passes: the scene, the credit surface, the GUI surface,
// then the flash over the scene. The credit surface has to be filled before the GUI pass copies
// it, and both of those passes reset their target so the next one draws where it should. The
// passes share the global draw state (colour, alpha, alignment, write mask), so each puts back
// what the next relies on. Nearly everything is read from the cutscene's variables, but
// resultsAlpha moves on here, once per draw.
constexpr double kWhite = 16777215, kBlack = 0;
// Caps the bucket's rope at 110 * 16 = 1760 pixels.
constexpr double kRopeSegments = 110;

double CreditColour(const Scope& q) { return q.call(f::make_colour_rgb, 222, 92, 133); }

void Sprite(const Scope& q, const CompiledAssetRef& sprite, double frame, double x, double y) {
    q.call(f::draw_sprite, index(sprite), frame, x, y);
}

// Copies stand 320 apart, so a sideways offset or shake brings in a neighbour instead of a bare
// edge.
void ThreeAcross(const Scope& q, double frame, double x, double y) {
    for (double dx : {-320.0, 0.0, 320.0}) Sprite(q, sEnd, frame, x + dx, y);
}

// A puppet at scene height y, shaken with the camera.
void Puppet(const Scope& a, double xscale) {
    // Inside a with, self is the puppet and other the cutscene; swapping them gives access to the
    // camera's variables.
    const Scope cs{a.other, a.self};
    const double c = cs[v::cameraOffset];
    a.call(f::draw_sprite_ext, std::trunc(a[v::sprite_index]), std::trunc(a[v::image_index]),
           Round(a[v::x]) + cs[v::cameraShakeX], a[v::y] - c + cs[v::cameraShakeY], xscale, 1, 0, kWhite, 1);
}

void RopeAndBucket(const Scope& q) {
    const double c = q[v::cameraOffset];
    // Up to and including tickPlayerCreate there is no bucket to hang from. Both loop bounds move
    // with c, so 11 segments are drawn at any offset: with c 0, from 148 up to -12.
    if (!gt(q[v::tick], q[v::tickPlayerCreate])) {
        // The empty rope reaches down to scene height 148.
        for (q[v::ropeY] = Round(148 - c); gt(q[v::ropeY], -16 - c); q[v::ropeY] -= 16) {
            Sprite(q, sRope, 0, 160, q[v::ropeY]);
        }
        return;
    }
    // From here i and ropeY are the bucket's own variables, not the cutscene's.
    q.with(q[v::endBucket], [c](const Scope& b) {
        b[v::i] = 0;
        b[v::ropeY] = Round(b[v::y] + b[v::shakeY] - c);
        while (gt(b[v::ropeY], c - 16) && lt(b[v::i], kRopeSegments)) {
            Sprite(b, sRope, 0, 160, b[v::ropeY]);
            b[v::ropeY] -= 16;
            b[v::i] += 1;
        }
        // Skipped when the cap ended the loop. Otherwise one shortened segment closes the top:
        // with ropeY 80 and c 100, 180 / 16 = 11.25, so it is drawn at 0.25 of its height.
        if (lt(b[v::i], kRopeSegments)) {
            const double part = (b[v::ropeY] + c) / 16;
            b.call(f::draw_sprite_ext, index(sRope), 0, 160, b[v::ropeY], 1, part - std::trunc(part), 0, kWhite, 1);
        }
        // The bucket's own shake moves it, the camera's does not.
        b.call(f::draw_sprite_ext, std::trunc(b[v::sprite_index]), std::trunc(b[v::image_index]),
               Round(b[v::x] + b[v::shakeX]), b[v::y] + b[v::shakeY] - c, 1, 1, b[v::image_angle], kWhite, 1);
    });
}

void Scene(const Scope& q) {
    const double c = q[v::cameraOffset], sx = q[v::cameraShakeX], sy = q[v::cameraShakeY];
    q.run(qbl_Script_draw_use_alpha, 1);
    // The target's alpha is left as it is.
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 0);
    Sprite(q, sEnd, 0, 0, 0);
    // The smaller the divisor, the nearer the layer: at c 336 these move up by 10.5, 12, 14, 28
    // and 56, while the well and the ground move the full 336.
    ThreeAcross(q, 1, q[v::skyOffset], -c / 32);
    Sprite(q, sEnd, 2, 0, -c / 28);
    ThreeAcross(q, 3, q[v::skyOffset2], -c / 24);
    // The castle advances one frame every 8 ticks.
    Sprite(q, sEnd_Castle, std::floor(q[v::tick] * 0.125), 0, -c / 12);
    Sprite(q, sEnd, 5, 0, -c / 6);
    // Drawn after the backdrop and before the well, so that the well covers the rope and bucket.
    RopeAndBucket(q);
    // Behind the well until the jump, in front of it after.
    const bool jumped = gt(q[v::tick], q[v::tickPlayerJump]);
    if (gt(q[v::tick], q[v::tickPlayerCreate]) && !jumped) {
        q.with(q[v::endWitchInst], [](const Scope& p) { Puppet(p, 1); });
    }
    Sprite(q, sEndWell, 0, sx, -160 - c + sy);
    // Before the jump she is drawn facing one fixed way; from here her own image_xscale decides.
    if (jumped) q.with(q[v::endWitchInst], [](const Scope& p) { Puppet(p, p[v::image_xscale]); });
    q.with(index(oEndBunny), [](const Scope& b) { Puppet(b, -1); });
    ThreeAcross(q, 7, sx, -c + sy);
    q.call(f::draw_set_colour, q[v::c_grass]);
    // Fills what the scrolled ground leaves open at the bottom: at c 50, from 130 down to 180.
    q.call(f::draw_rectangle, 0, 180 - c, 320, 180, 0);
    q.call(f::draw_set_colour, kWhite);
    // The credit surface needs its alpha written, or its clear to transparent would have no
    // effect.
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
}

// Draws entry `credit` of the credits array. Both the fetched entry and draw_text's result are
// owned here and freed, the entry only after it has been drawn.
void Text(const Scope& q, const CompiledAssetRef& font, double y, int credit) {
    q.call(f::draw_set_font, index(font));
    RValue text = GetElementValue(q.self, v::credits, credit);
    RValue drawn = q.callValue(f::draw_text, 320, y, text);
    RValue_Free(&drawn);
    RValue_Free(&text);
}

// Takes its colour and centring from what Credits set, so Credits must run first.
void Caption(const Scope& q, const CompiledAssetRef& font, double alpha, double y, const char* text) {
    q.call(f::draw_set_font, index(font));
    q.call(f::draw_set_alpha, alpha);
    RValue drawn = q.callValue(f::draw_text, 320, y, text);
    RValue_Free(&drawn);
}

// Black as a blend colour turns a sprite into a silhouette, which marks what was not found.
double Tint(bool lit) { return lit ? kWhite : kBlack; }

void Credits(const Scope& q) {
    const ending::Window* w = ending::kCreditWindows;
    if (ending::Within(q, w[0])) q.call(f::draw_sprite_ext, index(sTitleLogo), 0, 320, 180, 1, 1, 0, kWhite, q[v::creditAlpha]);
    q.call(f::draw_set_colour, CreditColour(q));
    q.call(f::draw_set_alpha, q[v::creditAlpha]);
    q.call(f::draw_set_halign, 1);
    // A job title large, the person (name, then handle) small below it.
    for (int n = 0; n < 4; ++n) {
        // Window 1 + n shows entries 2n and 2n + 1: window 3 shows 4 and 5.
        if (!ending::Within(q, w[1 + n])) continue;
        Text(q, fntCreditsLarge, 135, 2 * n);
        Text(q, fntCreditsSmall, 180, 2 * n + 1);
    }
    if (ending::Within(q, w[5])) Text(q, fntCreditsLarge, 158, 8);
    if (ending::Within(q, w[6])) Text(q, fntCreditsSmall, 124, 9);
    if (ending::Within(q, w[7])) Text(q, fntCreditsLarge, 158, 10);
}

// Each part fades in from the step after its tick and stays.
void Results(const Scope& q) {
    const double t = q[v::tick];
    // The alpha is 0.5 after 15 ticks, 1 after 30, and keeps growing past 1.
    if (gt(t, q[v::tickResultsWIN])) Caption(q, fntCreditsLarge, (t - q[v::tickResultsWIN]) / 30, 53, "RESULTS");
    if (gt(t, q[v::tickResultsBunnies])) {
        const double from = q[v::tickResultsBunnies];
        Caption(q, fntCreditsSmall, (t - from) / 30, 112, "BUNNIES");
        for (q[v::i] = 0; le(q[v::i], 7); q[v::i] += 1) {
            q[v::col] = Tint(lt(q[v::i], q[v::bunnyCount]));
            // Each bunny starts 20 ticks after the one before: number 3 starts at 60 and is full
            // at 90. Until its turn the alpha is negative.
            q.call(f::draw_sprite_ext, index(sBunny), 0, 252 + 20 * q[v::i], 152, 1, 1, 0, q[v::col],
                   (t - (from + 20 * q[v::i])) / 30);
        }
    }
    if (gt(t, q[v::tickResultsArtefacts])) {
        const double from = q[v::tickResultsArtefacts];
        Caption(q, fntCreditsSmall, (t - from) / 30, 173, "ARTEFACTS");
        const struct {
            const CompiledAssetRef& sprite;
            double frame, x, y;
            const CompiledVariableRef& found;
            double delay;
        } icons[] = {{sRedArtefact, 2, 272, 208, v::gotSkull, 30},
                     {sGreenArtefact, 6, 320, 208, v::gotWateringCan, 60},
                     {sBlueArtefact, 6, 368, 210, v::gotBook, 90}};
        for (const auto& icon : icons) {
            q[v::col] = Tint(truth(q[icon.found]));
            q.call(f::draw_sprite_ext, index(icon.sprite), icon.frame, icon.x, icon.y, 1, 1, 0, q[v::col],
                   (t - (from + icon.delay)) / 30);
        }
    }
    if (gt(t, q[v::tickResultsEyes])) {
        const double from = q[v::tickResultsEyes];
        Caption(q, fntCreditsSmall, (t - from) / 30, 234, "EYES");
        for (q[v::i] = 0; le(q[v::i], 25); q[v::i] += 1) {
            const int n = static_cast<int>(q[v::i]);
            q[v::col] = Tint(lt(q[v::i], q[v::secretCount]));
            // Two rows of 13, which need the integer division: eye 15 is column 2, row 1, at 222,
            // 290. It starts 180 ticks in and is full at 210.
            q.call(f::draw_sprite_ext, index(sWallEyeSecretGUI), 1, 174 + 24 * (n % 13), 266 + 24 * (n / 13), 1, 1, 0,
                   q[v::col], (t - (from + 30 + 10 * q[v::i])) / 30);
        }
    }
}

void CreditSurface(const Scope& q) {
    // Surfaces can be lost while the game runs, so this is checked every frame.
    if (!truth(q.call(f::surface_exists, q[v::creditSurf]))) q[v::creditSurf] = q.call(f::surface_create, 640, 360);
    q.call(f::surface_set_target, q[v::creditSurf]);
    q.call(f::draw_clear_alpha, kWhite, 0);
    Credits(q);
    Results(q);
    // Without these resets the centring and the last caption's alpha would carry over into the GUI
    // pass.
    q.call(f::draw_set_halign, 0);
    q.call(f::draw_set_alpha, 1);
    q.call(f::draw_set_colour, kWhite);
    q.call(f::surface_reset_target);
}

void Gui(const Scope& q) {
    const double t = q[v::tick];
    q.call(f::surface_set_target, global(v::surfGUI));
    if (lt(t, q[v::tickCreditsQuillonBitStart])) {
        // The title logo is shown without an outline.
        q.call(f::draw_surface, q[v::creditSurf], 0, 0);
    } else {
        if (gt(t, q[v::tickResultsStart])) {
            // Rises by 0.025 a draw and stops at 0.9, 36 draws from 0. The black panel goes down
            // before the credit surface, so the text stays on top.
            q[v::resultsAlpha] = q.call(f::clamp, q[v::resultsAlpha] + 0.025, 0, 0.9);
            q.call(f::draw_set_alpha, q[v::resultsAlpha]);
            q.call(f::draw_rectangle_colour, -4, -4, 644, 364, kBlack, kBlack, kBlack, kBlack, 0);
            q.call(f::draw_set_alpha, 1);
        }
        q.call(f::shader_set, index(shOutline));
        q.call(f::draw_surface, q[v::creditSurf], 0, 0);
        // The bars and the prompt must not be outlined.
        q.call(f::shader_reset);
    }
    // Draws on the current target, so it must come before the reset.
    q.run(qbl_Script_scLetterboxDrawEND);
    // Each input method has a block of 8 frames: method 1 with cBut 3 shows frame 11.
    if (gt(t, q[v::tickResultsButton]) && lt(t, q[v::tickResultsEnd])) {
        // The prompt's frame changes while the button is held.
        q.call(f::draw_sprite_ext, index(sButtonIcons), global(v::inputMethod) * 8 + q[v::cBut], 310, 312, 1, 1, 0,
               kWhite, (t - q[v::tickResultsButton]) / 30);
    }
    q.call(f::surface_reset_target);
}

// Below 0 the flash draws nothing.
void Flash(const Scope& q) {
    // Alpha writes are off, as in the scene, so the flash changes only the colour.
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 0);
    q.call(f::draw_set_alpha, q[v::whiteAlph]);
    q.call(f::draw_set_colour, kWhite);
    q.call(f::draw_rectangle, -16, -16, 336, 196, 0);
    q.call(f::draw_set_alpha, 1);
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
}

}  // namespace

QBL_SCRIPT(scEndingDraw) {
    Scene(q);
    CreditSurface(q);
    Gui(q);
    Flash(q);
    // Ends what Scene switched on; it stays on through all four passes.
    q.run(qbl_Script_draw_use_alpha, 0);
}
