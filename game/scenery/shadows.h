// The shadow pass's one switch: off, every shadow is drawn whole, the
// uncovered strips of particle shadows too (tests compare the two).
#pragma once

#include <cstddef>

namespace shadows {

void SetStrips(bool on);
// How many particle strips the last pass left out, as another particle's
// opaque frame drawn later holds them whole.
size_t CoveredStrips();

// Whether a particle's own draw is left out: the last pass found its frame,
// as it stands, covered whole by the opaque frames of particles the room
// draws after it. Asked by each particle as it draws, in the room's order;
// one that is not as planned (out of that order, or changed) ends the plan
// and draws.
bool Hidden(double sprite, double image, double x, double y, double xscale, double yscale);
// How many particles' draws were left out since the last pass.
size_t HiddenParticles();
// A particle's step ends the plan: the frames it was made for may change.
void Stepped();

}  // namespace shadows
