// The creation codes of the library shrine: the second library design, the
// door back to the fifth room and the secret.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibraryShrine
// 104116 oController at 0, 0
QBL_ROOM_CODE(rmLibraryShrine, 1080, GlobalOwn(v::roomDesign, v::LIBRARY2))
// 104117 oDoor at 256, 448
QBL_ROOM_CODE(rmLibraryShrine, 1081, Tag("1"), Is(v::doorDestinationRoom, 25), Is(v::doorDestinationX, 496),
              Is(v::doorDestinationY, 352), Is(v::doorIsExit, 1))
// 104209 oSuperSecret at 88, 296
QBL_ROOM_CODE(rmLibraryShrine, 1082, Tag("1"))
