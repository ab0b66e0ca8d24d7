/*
 * Draws the debug marker where the audio engine reports the emitter to be, not at the instance's
 * own x and y.
 */
#include "game/puzzles/emitter_marker.h"

using namespace qbl;

namespace {

constexpr double kGreen = 65280, kWhite = 16777215;

}  // namespace

void puzzles::DrawEmitterMarker(const Scope& q) {
    q.call(f::draw_set_colour, kGreen);
    const double ex = q.call(f::audio_emitter_get_x, q[v::node]);
    const double ey = q.call(f::audio_emitter_get_y, q[v::node]);
    q.call(f::draw_circle, ex, ey, 16, 1);
    q.call(f::draw_circle, ex, ey, 64, 1);
    RValue name = q.callValue(f::object_get_name, q[v::object_index]);
    RValue drawn = q.callValue(f::draw_text, ex, ey, name);
    // Both results are released here, and the name only after draw_text has read it.
    RValue_Free(&drawn);
    RValue_Free(&name);
    q.call(f::draw_set_colour, kWhite);
}
