// The creation codes of library room 2A, off the route (no door leads in): the
// library design, three untagged doors and lock blocks on the room's three
// catchers and button.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary2A
// 104440 oController at 0, 0
QBL_ROOM_CODE(rmLibrary2A, 1163, GlobalOwn(v::roomDesign, v::LIBRARY))
// 104441 oDoor at 704, 768
QBL_ROOM_CODE(rmLibrary2A, 1164, Is(v::doorDestinationRoom, 20), Is(v::doorDestinationX, 112),
              Is(v::doorDestinationY, 768), Is(v::doorIsExit, 0))
// 104442 oDoor at 592, 256
QBL_ROOM_CODE(rmLibrary2A, 1165, Is(v::doorDestinationRoom, 23), Is(v::doorDestinationX, 720),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 104548 oDoor at 704, 896
QBL_ROOM_CODE(rmLibrary2A, 1166, Is(v::doorDestinationRoom, 22), Is(v::doorDestinationX, 208),
              Is(v::doorDestinationY, 640), Is(v::doorIsExit, 0))
// 104615 oTriggerLockBlock at 496, 656
QBL_ROOM_CODE(rmLibrary2A, 1167, Is(v::targetTrigger, 104547))
// 104616 oTriggerLockBlock at 496, 528
QBL_ROOM_CODE(rmLibrary2A, 1168, Is(v::targetTrigger, 104620))
// 104624 oTriggerLockBlock at 592, 432
QBL_ROOM_CODE(rmLibrary2A, 1169, Is(v::targetTrigger, 104588))
// 104627 oTriggerLockBlock at 592, 464
QBL_ROOM_CODE(rmLibrary2A, 1170, Is(v::targetTrigger, 104588))
// 104628 oTriggerLockBlock at 592, 496
QBL_ROOM_CODE(rmLibrary2A, 1171, Is(v::targetTrigger, 104588))
// 104641 oTriggerLockBlock at 496, 400
QBL_ROOM_CODE(rmLibrary2A, 1172, Is(v::targetTrigger, 104619))
