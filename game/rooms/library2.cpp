// The creation codes of the second library room: five doors to the rooms
// around it, three catchers and the lock blocks that follow them, tags, three
// laser blocks aimed as they are placed, two camera regions and two aligners
// that pull on x only.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary2
// 103100 oController at 0, 0
QBL_ROOM_CODE(rmLibrary2, 903, GlobalOwn(v::roomDesign, v::LIBRARY))
// 103101 oDoor at 800, 736
QBL_ROOM_CODE(rmLibrary2, 904, Tag("1"), Is(v::doorDestinationRoom, 20), Is(v::doorDestinationX, 112),
              Is(v::doorDestinationY, 768), Is(v::doorIsExit, 0))
// 103102 oDoor at 592, 256
QBL_ROOM_CODE(rmLibrary2, 905, Tag("4"), Is(v::doorDestinationRoom, 25), Is(v::doorDestinationX, 304),
              Is(v::doorDestinationY, 800), Is(v::doorIsExit, 1))
// 103103 oControlBlockNoGrav at 496, 752
QBL_ROOM_CODE(rmLibrary2, 906, Tag("1"))
// 103127 oDoor at 640, 928
QBL_ROOM_CODE(rmLibrary2, 907, Tag("3"), Is(v::doorDestinationRoom, 22), Is(v::doorDestinationX, 304),
              Is(v::doorDestinationY, 672), Is(v::doorIsExit, 0))
// 103211 oDoor at 192, 768
QBL_ROOM_CODE(rmLibrary2, 908, Tag("2"), Is(v::doorDestinationRoom, 23), Is(v::doorDestinationX, 720),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 103212 oDoor at 192, 512
QBL_ROOM_CODE(rmLibrary2, 909, Tag("5"), Is(v::doorDestinationRoom, 24), Is(v::doorDestinationX, 720),
              Is(v::doorDestinationY, 608), Is(v::doorIsExit, 0))
// 103268 oTriggerLockBlock at 272, 720
QBL_ROOM_CODE(rmLibrary2, 910, Is(v::targetTrigger, 103267))
// 103269 oControlBlockLaser at 368, 592
QBL_ROOM_CODE(rmLibrary2, 911, Tag("3"), Is(v::blckRotateTarget, 90))
// 103270 oControlBlockLaser at 400, 688
QBL_ROOM_CODE(rmLibrary2, 912, Tag("2"), Is(v::blckRotateTarget, 270))
// 103271 oTriggerLockBlock at 464, 528
QBL_ROOM_CODE(rmLibrary2, 913, Is(v::targetTrigger, 103274))
// 103273 oTriggerLockBlock at 272, 752
QBL_ROOM_CODE(rmLibrary2, 914, Is(v::targetTrigger, 103267))
// 103275 oTriggerLockBlock at 496, 528
QBL_ROOM_CODE(rmLibrary2, 915, Is(v::targetTrigger, 103274))
// 103276 oTriggerLockBlock at 528, 528
QBL_ROOM_CODE(rmLibrary2, 916, Is(v::targetTrigger, 103274))
// 103277 oTriggerLockBlock at 464, 528
QBL_ROOM_CODE(rmLibrary2, 917, Is(v::targetTrigger, 103274))
// 103279 oControlBlockLaser at 272, 432
QBL_ROOM_CODE(rmLibrary2, 918, Tag("4"), Is(v::blckRotateTarget, 90))
// 103280 oCameraTarget at 496, 656
QBL_ROOM_CODE(rmLibrary2, 919, Is(v::camOffY, -32), Is(v::camWeightX, 0.8), Is(v::camWeightY, 0.4))
// 103281 oCameraTarget at 496, 384
QBL_ROOM_CODE(rmLibrary2, 920, Is(v::camWeightX, 0.8), Is(v::camWeightY, 0.2))
// 103285 oBunny at 768, 416
QBL_ROOM_CODE(rmLibrary2, 921, Tag("burrowmew"))
// 103287 oControlBlockLaser at 592, 400
QBL_ROOM_CODE(rmLibrary2, 922, Tag("6"))
// 103289 oTriggerLockBlock at 720, 368
QBL_ROOM_CODE(rmLibrary2, 923, Is(v::targetTrigger, 103288))
// 103292 oControlBlock at 752, 496
QBL_ROOM_CODE(rmLibrary2, 924, Tag("5"))
// 103293 oTriggerLockBlock at 720, 400
QBL_ROOM_CODE(rmLibrary2, 925, Is(v::targetTrigger, 103288))
// 103294 oTriggerLockBlock at 720, 496
QBL_ROOM_CODE(rmLibrary2, 926, Is(v::targetTrigger, 103288))
// 103295 oSuperSecret at 488, 904
QBL_ROOM_CODE(rmLibrary2, 927, Tag("1"))
// 103308 oSpiderWeb at 288, 672
QBL_ROOM_CODE(rmLibrary2, 928, Tag("2"))
// 103309 oSpiderWeb at 576, 416
QBL_ROOM_CODE(rmLibrary2, 929, Tag("1"))
// 103310 oSpiderWeb at 736, 608
QBL_ROOM_CODE(rmLibrary2, 930, Tag("3"))
// 103331 oAligner at 496, 720
QBL_ROOM_CODE(rmLibrary2, 931, Is(v::doY, 0))
// 103332 oAligner at 496, 368
QBL_ROOM_CODE(rmLibrary2, 932, Is(v::doY, 0))
