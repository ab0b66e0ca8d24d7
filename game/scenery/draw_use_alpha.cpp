// The game's two drawing states: hard-edged (blending off, alpha test on,
// the renderer's default) and translucent, switched around drawing that
// needs partial transparency. The test's reference value stays as set.
#include "game/qbl.h"

using namespace qbl;

QBL_SCRIPT(draw_use_alpha) {
    const double enable = Arg(argc, argv, 0);
    q.call(f::draw_enable_alphablend, enable);
    q.call(f::draw_set_alpha_test, 1 - enable);
}
