// The creation codes of the sixth library room, a dead end: the second library
// design, the door back and the secret.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary6
// 104034 oController at 0, 0
QBL_ROOM_CODE(rmLibrary6, 1065, GlobalOwn(v::roomDesign, v::LIBRARY2))
// 104053 oDoor at 592, 672
QBL_ROOM_CODE(rmLibrary6, 1066, Tag("1"), Is(v::doorDestinationRoom, 25), Is(v::doorDestinationX, 272),
              Is(v::doorDestinationY, 576), Is(v::doorIsExit, 0))
// 104063 oSuperSecret at 424, 616
QBL_ROOM_CODE(rmLibrary6, 1067, Tag("1"))
