// The creation codes of the bramble room, which no door leads into: its
// design, two lock blocks on one button and an untagged door to the main shaft.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassBramble
// 107261 oController at 16, 16
QBL_ROOM_CODE(rmGrassBramble, 1260, GlobalOwn(v::roomDesign, v::GRASS))
// 107356 oTriggerLockBlock at 800, 336
QBL_ROOM_CODE(rmGrassBramble, 1261, Is(v::targetTrigger, 107355), Is(v::startActive, 1))
// 107358 oTriggerLockBlock at 800, 304
QBL_ROOM_CODE(rmGrassBramble, 1262, Is(v::targetTrigger, 107355))
// 107417 oDoor at 384, 640
QBL_ROOM_CODE(rmGrassBramble, 1263, Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1312),
              Is(v::doorDestinationY, 1824), Is(v::doorIsExit, 0))
