// The creation codes of library room 4A, off the route (no door leads in): the
// library design, three untagged doors and six lock blocks, each on a catcher
// of its own.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary4A
// 105040 oController at 0, 0
QBL_ROOM_CODE(rmLibrary4A, 1210, GlobalOwn(v::roomDesign, v::LIBRARY))
// 105041 oDoor at 528, 320
QBL_ROOM_CODE(rmLibrary4A, 1211, Is(v::doorDestinationRoom, 28), Is(v::doorDestinationX, 256),
              Is(v::doorDestinationY, 448), Is(v::doorIsExit, 1))
// 105042 oDoor at 288, 736
QBL_ROOM_CODE(rmLibrary4A, 1212, Is(v::doorDestinationRoom, 23), Is(v::doorDestinationX, 144),
              Is(v::doorDestinationY, 480), Is(v::doorIsExit, 1))
// 105161 oTriggerLockBlock at 624, 528
QBL_ROOM_CODE(rmLibrary4A, 1213, Is(v::targetTrigger, 105073))
// 105162 oTriggerLockBlock at 656, 528
QBL_ROOM_CODE(rmLibrary4A, 1214, Is(v::targetTrigger, 105057))
// 105163 oTriggerLockBlock at 400, 528
QBL_ROOM_CODE(rmLibrary4A, 1215, Is(v::targetTrigger, 105058))
// 105164 oTriggerLockBlock at 432, 528
QBL_ROOM_CODE(rmLibrary4A, 1216, Is(v::targetTrigger, 105059))
// 105165 oTriggerLockBlock at 528, 400
QBL_ROOM_CODE(rmLibrary4A, 1217, Is(v::targetTrigger, 105066))
// 105166 oTriggerLockBlock at 528, 432
QBL_ROOM_CODE(rmLibrary4A, 1218, Is(v::targetTrigger, 105060))
// 105262 oDoor at 784, 544
QBL_ROOM_CODE(rmLibrary4A, 1219, Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 768),
              Is(v::doorDestinationY, 1808), Is(v::doorIsExit, 1))
