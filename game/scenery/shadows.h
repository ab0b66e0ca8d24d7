// The shadow pass's one switch: off, every shadow is drawn whole, the
// uncovered strips of particle shadows too (tests compare the two).
#pragma once

namespace shadows {

void SetStrips(bool on);

}  // namespace shadows
