// The shadow pass's one switch: off, every shadow is drawn whole, the
// uncovered strips of particle shadows too (tests compare the two).
#pragma once

#include <cstddef>

namespace shadows {

void SetStrips(bool on);
// How many particle strips the last pass left out, as another particle's
// opaque frame drawn later holds them whole.
size_t CoveredStrips();

}  // namespace shadows
