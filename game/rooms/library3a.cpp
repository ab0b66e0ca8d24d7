// The creation codes of library room 3A, off the route (no door leads in): the
// library design, two untagged doors, two laser blocks aimed as placed and
// three catchers with their lock blocks and eyes.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary3A
// 104867 oController at 0, 0
QBL_ROOM_CODE(rmLibrary3A, 1191, GlobalOwn(v::roomDesign, v::LIBRARY))
// 104868 oDoor at 720, 736
QBL_ROOM_CODE(rmLibrary3A, 1192, Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 432),
              Is(v::doorDestinationY, 256), Is(v::doorIsExit, 0))
// 104869 oDoor at 144, 480
QBL_ROOM_CODE(rmLibrary3A, 1193, Is(v::doorDestinationRoom, 24), Is(v::doorDestinationX, 288),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 0))
// 104897 oControlBlockLaser at 848, 688
QBL_ROOM_CODE(rmLibrary3A, 1194, Is(v::blckRotateTarget, 90))
// 104899 oTriggerLockBlock at 816, 624
QBL_ROOM_CODE(rmLibrary3A, 1195, Is(v::targetTrigger, 104884))
// 104940 oControlBlockLaser at 496, 688
QBL_ROOM_CODE(rmLibrary3A, 1196, Is(v::blckRotateTarget, 180))
// 104946 oTriggerLockBlock at 432, 592
QBL_ROOM_CODE(rmLibrary3A, 1197, Is(v::targetTrigger, 104938))
// 104947 oTriggerLockBlock at 848, 624
QBL_ROOM_CODE(rmLibrary3A, 1198, Is(v::targetTrigger, 104884))
// 104948 oTriggerLockBlock at 848, 624
QBL_ROOM_CODE(rmLibrary3A, 1199, Is(v::targetTrigger, 104884))
// 104949 oTriggerLockBlock at 880, 624
QBL_ROOM_CODE(rmLibrary3A, 1200, Is(v::targetTrigger, 104884))
// 104950 oTriggerLockBlock at 720, 496
QBL_ROOM_CODE(rmLibrary3A, 1201, Is(v::targetTrigger, 104933))
// 104951 oTriggerLockBlock at 432, 560
QBL_ROOM_CODE(rmLibrary3A, 1202, Is(v::targetTrigger, 104938))
// 104952 oTriggerLockBlock at 432, 528
QBL_ROOM_CODE(rmLibrary3A, 1203, Is(v::targetTrigger, 104938))
// 105032 oWallEyeRed at 872, 552
QBL_ROOM_CODE(rmLibrary3A, 1204, Is(v::targetTrigger, 104884))
// 105033 oWallEyeBlue at 808, 520
QBL_ROOM_CODE(rmLibrary3A, 1205, Is(v::targetTrigger, 104933))
// 105034 oWallEyeRed at 840, 584
QBL_ROOM_CODE(rmLibrary3A, 1206, Is(v::targetTrigger, 104884))
// 105035 oWallEyeBlue at 744, 520
QBL_ROOM_CODE(rmLibrary3A, 1207, Is(v::targetTrigger, 104933))
// 105036 oWallEyeGreen at 456, 648
QBL_ROOM_CODE(rmLibrary3A, 1208, Is(v::targetTrigger, 104938))
// 105037 oWallEyeGreen at 456, 552
QBL_ROOM_CODE(rmLibrary3A, 1209, Is(v::targetTrigger, 104938))
