// The creation codes of the two sewer rooms: links of lock blocks and wall
// eyes to their buttons, doors, the red key door and camera zones.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmSewerExt
// 101056 oControlBlockPushOnly at 144, 528
QBL_ROOM_CODE(rmSewerExt, 644, Tag("1"))
// 101057 oControlBlock at 304, 624
QBL_ROOM_CODE(rmSewerExt, 645, Tag("2"))
// 101060 oDoor at 240, 640
QBL_ROOM_CODE(rmSewerExt, 646, Tag("1"), Is(v::doorDestinationRoom, 4), Is(v::doorDestinationX, 688),
              Is(v::doorDestinationY, 320), Is(v::doorIsExit, 0))
// 101061 oTriggerLockBlock at 368, 624
QBL_ROOM_CODE(rmSewerExt, 647, Is(v::targetTrigger, 101058))
// 101084 oTriggerLockBlock at 560, 528
QBL_ROOM_CODE(rmSewerExt, 648, Is(v::targetTrigger, 101072), Is(v::startActive, 1))
// 101098 oDoor at 752, 544
QBL_ROOM_CODE(rmSewerExt, 649, Tag("2"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 800),
              Is(v::doorDestinationY, 3424), Is(v::doorIsExit, 1))
// 101106 oTriggerLockBlock at 528, 528
QBL_ROOM_CODE(rmSewerExt, 650, Is(v::targetTrigger, 101072), Is(v::startActive, 1))
// 101107 oTriggerLockBlock at 496, 528
QBL_ROOM_CODE(rmSewerExt, 651, Is(v::targetTrigger, 101072), Is(v::startActive, 1))
// 101110 oTriggerLockBlock at 400, 624
QBL_ROOM_CODE(rmSewerExt, 652, Is(v::targetTrigger, 101058))
// 101111 oWallEyeRed at 424, 616
QBL_ROOM_CODE(rmSewerExt, 653, Is(v::targetTrigger, 101058))
// 101112 oWallEyeRed at 376, 536
QBL_ROOM_CODE(rmSewerExt, 654, Is(v::targetTrigger, 101058))
// 101113 oWallEyeBlue at 520, 488
QBL_ROOM_CODE(rmSewerExt, 655, Is(v::targetTrigger, 101072))
// 101114 oWallEyeBlue at 648, 552
QBL_ROOM_CODE(rmSewerExt, 656, Is(v::targetTrigger, 101072))
// 101115 oCameraTarget at 576, 544
QBL_ROOM_CODE(rmSewerExt, 657, Is(v::camWeightX, 0.25), Is(v::camWeightY, 0.25))
// 101130 oSuperSecret at 584, 488
QBL_ROOM_CODE(rmSewerExt, 658, Tag("1"))

// rmSewerBonus
// 101229 oControlBlockNoGrav at 720, 720
QBL_ROOM_CODE(rmSewerBonus, 659, Tag("1"), Is(v::unitDoSave, 0))
// 101244 oTriggerLockBlock at 432, 496
QBL_ROOM_CODE(rmSewerBonus, 660, Is(v::targetTrigger, 101245))
// 101264 oTriggerLockBlock at 304, 432
QBL_ROOM_CODE(rmSewerBonus, 661, Is(v::targetTrigger, 101265))
// 101273 oTriggerLockBlock at 432, 528
QBL_ROOM_CODE(rmSewerBonus, 662, Is(v::targetTrigger, 101245))
// 101279 oCameraTarget at 512, 352
QBL_ROOM_CODE(rmSewerBonus, 663, Is(v::camOffX, -48), Is(v::camWeightX, 0.5))
// 101280 oCameraTarget at 352, 416
QBL_ROOM_CODE(rmSewerBonus, 664, Is(v::camOffX, 0), Is(v::camOffY, 16), Is(v::camWeightY, 0.5))
// 101284 oCameraTarget at 352, 640
QBL_ROOM_CODE(rmSewerBonus, 665, Is(v::camWeightY, 0.5))
// 101285 oKeyDoor at 512, 736
QBL_ROOM_CODE(rmSewerBonus, 666, Tag("1"), Own(v::LockCol, v::RED), Is(v::lockLocked, 0), Is(v::doorDestinationRoom, 3),
              Is(v::doorDestinationX, 864), Is(v::doorDestinationY, 3040), Is(v::doorIsExit, 1))
// 101287 oSuperSecret at 680, 328
QBL_ROOM_CODE(rmSewerBonus, 667, Tag("1"))
// 101288 oWallEyeRed at 296, 504
QBL_ROOM_CODE(rmSewerBonus, 668, Is(v::targetTrigger, 101265))
// 101289 oWallEyeRed at 296, 376
QBL_ROOM_CODE(rmSewerBonus, 669, Is(v::targetTrigger, 101265))
// 101290 oWallEyeBlue at 392, 504
QBL_ROOM_CODE(rmSewerBonus, 670, Is(v::targetTrigger, 101245))
// 101291 oWallEyeBlue at 344, 712
QBL_ROOM_CODE(rmSewerBonus, 671, Is(v::targetTrigger, 101245))
