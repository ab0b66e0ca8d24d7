// The control prompts, placed pictures of the jump or shoot button for the
// chosen input method and the room's design, and the in-view test.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Image 3 x design + method; a LIBRARY2 room's 9 to 11 wrap to 0 to 2 when drawn.
void PromptStep(const Scope& q) { q[v::image_index] = global(v::inputMethod) + 3 * global(v::roomDesign); }

}  // namespace

QBL_EVENT(oShootPrompt, Create_0) { q[v::image_speed] = 0; }
QBL_EVENT(oShootPrompt, Step_0) { PromptStep(q); }
QBL_EVENT(oJumpPrompt, Create_0) { q[v::image_speed] = 0; }
QBL_EVENT(oJumpPrompt, Step_0) { PromptStep(q); }

// 1 when the caller lies strictly inside view 0 widened by the margins,
// measured from the first camera's position (the view's centre).
QBL_SCRIPT(inview) {
    const double hmargin = Arg(argc, argv, 0), vmargin = Arg(argc, argv, 1);
    const double camera = index(oCamera);
    const double dx = Abs(q[v::x] - of(camera, v::x)) - (q[v::view_wview] + hmargin) / 2;
    if (!lt(dx, 0)) {
        Return(result, 0);
        return;
    }
    const double dy = Abs(q[v::y] - of(camera, v::y)) - (q[v::view_hview] + vmargin) / 2;
    Return(result, b2r(lt(dy, 0)));
}
