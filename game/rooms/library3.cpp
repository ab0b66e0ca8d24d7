// The creation codes of the third library room: doors back to the second
// room and on to the fourth, two catchers and a button with their lock blocks
// and eyes (one block of the button's pair inverted), tags and two camera
// regions that pull on y only.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary3
// 103483 oController at 0, 0
QBL_ROOM_CODE(rmLibrary3, 989, GlobalOwn(v::roomDesign, v::LIBRARY))
// 103484 oDoor at 720, 736
QBL_ROOM_CODE(rmLibrary3, 990, Tag("1"), Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 192),
              Is(v::doorDestinationY, 768), Is(v::doorIsExit, 0))
// 103535 oControlBlockLaser at 400, 432
QBL_ROOM_CODE(rmLibrary3, 991, Tag("3"))
// 103547 oTriggerLockBlock at 528, 720
QBL_ROOM_CODE(rmLibrary3, 992, Is(v::targetTrigger, 103546))
// 103555 oControlBlockLaser at 688, 432
QBL_ROOM_CODE(rmLibrary3, 993, Tag("2"))
// 103596 oTriggerButton at 640, 512
QBL_ROOM_CODE(rmLibrary3, 994, Is(v::myDesign, 2))
// 103597 oTriggerLockBlock at 688, 496
QBL_ROOM_CODE(rmLibrary3, 995, Is(v::targetTrigger, 103596), Is(v::startActive, 1))
// 103602 oTriggerLockBlock at 624, 432
QBL_ROOM_CODE(rmLibrary3, 996, Is(v::targetTrigger, 103596))
// 103612 oTriggerLockBlock at 336, 528
QBL_ROOM_CODE(rmLibrary3, 997, Is(v::targetTrigger, 103615))
// 103616 oBunny at 560, 480
QBL_ROOM_CODE(rmLibrary3, 998, Tag("1"))
// 103618 oTriggerLockBlock at 336, 560
QBL_ROOM_CODE(rmLibrary3, 999, Is(v::targetTrigger, 103615))
// 103619 oControlBlockLaser at 368, 688
QBL_ROOM_CODE(rmLibrary3, 1000, Tag("1"))
// 103620 oWallEyeBlue at 392, 424
QBL_ROOM_CODE(rmLibrary3, 1001, Is(v::targetTrigger, 103615))
// 103621 oWallEyeBlue at 360, 552
QBL_ROOM_CODE(rmLibrary3, 1002, Is(v::targetTrigger, 103615))
// 103625 oTriggerLockBlock at 528, 688
QBL_ROOM_CODE(rmLibrary3, 1003, Is(v::targetTrigger, 103546))
// 103626 oTriggerLockBlock at 560, 592
QBL_ROOM_CODE(rmLibrary3, 1004, Is(v::targetTrigger, 103546))
// 103627 oTriggerLockBlock at 560, 560
QBL_ROOM_CODE(rmLibrary3, 1005, Is(v::targetTrigger, 103546))
// 103628 oTriggerLockBlock at 560, 528
QBL_ROOM_CODE(rmLibrary3, 1006, Is(v::targetTrigger, 103546))
// 103630 oSuperSecret at 872, 488
QBL_ROOM_CODE(rmLibrary3, 1007, Tag("1"))
// 103640 oDoor at 256, 608
QBL_ROOM_CODE(rmLibrary3, 1008, Tag("2"), Is(v::doorDestinationRoom, 24), Is(v::doorDestinationX, 256),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 103646 oTriggerLockBlock at 336, 592
QBL_ROOM_CODE(rmLibrary3, 1009, Is(v::targetTrigger, 103615))
// 103647 oWallEyeRed at 632, 520
QBL_ROOM_CODE(rmLibrary3, 1010, Is(v::targetTrigger, 103596))
// 103648 oWallEyeRed at 680, 424
QBL_ROOM_CODE(rmLibrary3, 1011, Is(v::targetTrigger, 103596))
// 103649 oWallEyeGreen at 552, 680
QBL_ROOM_CODE(rmLibrary3, 1012, Is(v::targetTrigger, 103546))
// 103650 oWallEyeGreen at 520, 552
QBL_ROOM_CODE(rmLibrary3, 1013, Is(v::targetTrigger, 103546))
// 103651 oSpiderWeb at 192, 512
QBL_ROOM_CODE(rmLibrary3, 1014, Tag("2"))
// 103652 oSpiderWeb at 864, 608
QBL_ROOM_CODE(rmLibrary3, 1015, Tag("1"))
// 103654 oCameraTarget at 448, 512
QBL_ROOM_CODE(rmLibrary3, 1016, Is(v::camWeightX, 0), Is(v::camWeightY, 0.25), Is(v::camOffY, 48))
// 103655 oCameraTarget at 448, 560
QBL_ROOM_CODE(rmLibrary3, 1017, Is(v::camWeightX, 0), Is(v::camWeightY, 0.25))
