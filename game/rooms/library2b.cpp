// The creation codes of library room 2B, off the route (no door leads in): the
// library design, three untagged doors, and lock blocks and eyes linked to the
// catchers and button of room 2A. Those ids name nothing here, so every
// receiver reads its trigger as off; they are kept as the room gives them.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary2B
// 104660 oController at 0, 0
QBL_ROOM_CODE(rmLibrary2B, 1173, GlobalOwn(v::roomDesign, v::LIBRARY))
// 104661 oDoor at 640, 768
QBL_ROOM_CODE(rmLibrary2B, 1174, Is(v::doorDestinationRoom, 20), Is(v::doorDestinationX, 112),
              Is(v::doorDestinationY, 768), Is(v::doorIsExit, 0))
// 104662 oDoor at 592, 256
QBL_ROOM_CODE(rmLibrary2B, 1175, Is(v::doorDestinationRoom, 23), Is(v::doorDestinationX, 720),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 104740 oDoor at 640, 928
QBL_ROOM_CODE(rmLibrary2B, 1176, Is(v::doorDestinationRoom, 22), Is(v::doorDestinationX, 208),
              Is(v::doorDestinationY, 640), Is(v::doorIsExit, 0))
// 104806 oTriggerLockBlock at 496, 656
QBL_ROOM_CODE(rmLibrary2B, 1177, Is(v::targetTrigger, 104547))
// 104807 oTriggerLockBlock at 496, 528
QBL_ROOM_CODE(rmLibrary2B, 1178, Is(v::targetTrigger, 104620))
// 104808 oTriggerLockBlock at 496, 400
QBL_ROOM_CODE(rmLibrary2B, 1179, Is(v::targetTrigger, 104619))
// 104809 oTriggerLockBlock at 624, 464
QBL_ROOM_CODE(rmLibrary2B, 1180, Is(v::targetTrigger, 104588))
// 104811 oTriggerLockBlock at 432, 400
QBL_ROOM_CODE(rmLibrary2B, 1181, Is(v::targetTrigger, 104619))
// 104845 oWallEyeRed at 552, 680
QBL_ROOM_CODE(rmLibrary2B, 1182, Is(v::targetTrigger, 104547))
// 104846 oWallEyeRed at 488, 680
QBL_ROOM_CODE(rmLibrary2B, 1183, Is(v::targetTrigger, 104547))
// 104847 oWallEyeBlue at 552, 488
QBL_ROOM_CODE(rmLibrary2B, 1184, Is(v::targetTrigger, 104620))
// 104848 oWallEyeBlue at 488, 488
QBL_ROOM_CODE(rmLibrary2B, 1185, Is(v::targetTrigger, 104620))
// 104849 oWallEyeGreen at 552, 424
QBL_ROOM_CODE(rmLibrary2B, 1186, Is(v::targetTrigger, 104619))
// 104850 oWallEyeGreen at 488, 424
QBL_ROOM_CODE(rmLibrary2B, 1187, Is(v::targetTrigger, 104619))
// 104851 oWallEyeGreen at 424, 424
QBL_ROOM_CODE(rmLibrary2B, 1188, Is(v::targetTrigger, 104619))
// 104853 oWallEyeOrange at 312, 456
QBL_ROOM_CODE(rmLibrary2B, 1189, Is(v::targetTrigger, 104588))
// 104854 oWallEyeOrange at 584, 456
QBL_ROOM_CODE(rmLibrary2B, 1190, Is(v::targetTrigger, 104588))
