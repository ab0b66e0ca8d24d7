// The in-game GUI, drawn by the camera on the GUI surface (twice the game
// view's resolution): the hold-to-restart prompt, which stays put, and the
// counters and key slots, which slide off the edges by guiSlide.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 0xFFFFFF;
// The restart prompt's place: its origin lies 127 pixels right of its left edge.
constexpr double kRestartX = 656, kRestartY = 4, kRestartLeft = 529;
constexpr double kCountersY = 310, kSecretsY = 333, kSlotsY = 341, kEyeY = 343;

void Draw(const Scope& q, const CompiledAssetRef& sprite, double image, double x, double y) {
    q.call(f::draw_sprite_ext, index(sprite), image, x, y, 1, 1, 0, kWhite, 1);
}

// The held prompt reveals its fill from the left as the hold goes on; the
// part asked for is wider than the sprite and is cut to it when drawn.
void RestartPrompt(const Scope& q) {
    q.with(index(oController), [](const Scope& c) {
        if (!truth(c[v::canRestart])) return;
        const double method = 3 * global(v::inputMethod);
        if (truth(c[v::cButRestart])) {
            c.call(f::draw_sprite, index(sRestart), 1 + method, kRestartX, kRestartY);
            c.call(f::draw_sprite_part, index(sRestart), 2 + method, 0, 0, c[v::restartGradient] * 127, 25, kRestartLeft,
                   kRestartY);
        } else {
            c.call(f::draw_sprite, index(sRestart), method, kRestartX, kRestartY);
        }
    });
}

// A slot shows its artefact once held, else its key when held.
void Slot(const Scope& q, double x, const CompiledVariableRef& key, const CompiledVariableRef& artefact,
          const CompiledAssetRef& keySprite, const CompiledAssetRef& artefactSprite) {
    const double image = std::trunc(q[v::keyAnimIndex]);
    if (truth(global(key)) && !truth(global(artefact))) Draw(q, keySprite, image, x, kSlotsY);
    if (truth(global(artefact))) Draw(q, artefactSprite, image, x, kSlotsY);
}

}  // namespace

QBL_SCRIPT(scCameraGUI) {
    if (!truth(q.call(f::surface_exists, global(v::surfGUI)))) return;
    q.call(f::surface_set_target, global(v::surfGUI));
    q.run(qbl_Script_draw_use_alpha, 1);

    RestartPrompt(q);

    const double right = 632 + q[v::guiSlide];
    Draw(q, sGUIBunnyCounter, 8, right - 15, kCountersY);
    Draw(q, sGUIBunnyCounter, 10, right - 30, kCountersY);
    Draw(q, sGUIBunnyCounter, global(v::bunnyCount), right - 45, kCountersY);
    Draw(q, sGUIBunnyCounter, 11, right - 64, kCountersY);

    const double left = 8 - q[v::guiSlide];
    for (double slot : {8.0, 32.0, 56.0}) Draw(q, sKeyPlaceHolder, 0, left + slot, kSlotsY);

    q[v::keyAnimIndex] += q[v::keyAnimSpeed];
    Slot(q, left + 8, v::hasRedKey, v::hasSkull, sRedKey, sRedArtefact);
    Slot(q, left + 32, v::hasBlueKey, v::hasBook, sBlueKey, sBlueArtefact);
    Slot(q, left + 56, v::hasGreenKey, v::hasWateringCan, sGreenKey, sGreenArtefact);

    const double secrets = global(v::secretCount);
    Draw(q, sGUIBunnyCounter, 6, right - 15, kSecretsY);
    Draw(q, sGUIBunnyCounter, 2, right - 30, kSecretsY);
    Draw(q, sGUIBunnyCounter, 10, right - 45, kSecretsY);
    Draw(q, sGUIBunnyCounter, std::fmod(secrets, 10), right - 60, kSecretsY);
    Draw(q, sGUIBunnyCounter, std::trunc(secrets / 10), right - 75, kSecretsY);

    q.call(f::draw_sprite, index(sWallEyeSecretGUI), global(v::secretGot), right - 88, kEyeY);

    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::surface_reset_target);
}
