// The creation codes of the first library room: the library design, doors
// to the main shaft and the second library room, two catchers each driving a
// column of lock blocks (the right one inverted), tags, a camera band and a
// laser block that starts turned half round.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary1
// 102907 oController at 0, 0
QBL_ROOM_CODE(rmLibrary1, 884, GlobalOwn(v::roomDesign, v::LIBRARY))
// 102908 oDoor at 880, 768
QBL_ROOM_CODE(rmLibrary1, 885, Tag("1"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 768),
              Is(v::doorDestinationY, 2272), Is(v::doorIsExit, 0))
// 102931 oTriggerLockBlock at 592, 656
QBL_ROOM_CODE(rmLibrary1, 886, Is(v::targetTrigger, 102930), Is(v::startActive, 1))
// 102952 oControlBlockNoGrav at 640, 720
QBL_ROOM_CODE(rmLibrary1, 887, Tag("1"))
// 102961 oTriggerLockBlock at 592, 688
QBL_ROOM_CODE(rmLibrary1, 888, Is(v::targetTrigger, 102930), Is(v::startActive, 1))
// 102962 oTriggerLockBlock at 592, 720
QBL_ROOM_CODE(rmLibrary1, 889, Is(v::targetTrigger, 102930), Is(v::startActive, 1))
// 102963 oTriggerLockBlock at 592, 752
QBL_ROOM_CODE(rmLibrary1, 890, Is(v::targetTrigger, 102930), Is(v::startActive, 1))
// 103011 oDoor at 112, 768
QBL_ROOM_CODE(rmLibrary1, 891, Tag("2"), Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 800),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 103031 oTriggerLockBlock at 208, 656
QBL_ROOM_CODE(rmLibrary1, 892, Is(v::targetTrigger, 103023))
// 103032 oTriggerLockBlock at 208, 688
QBL_ROOM_CODE(rmLibrary1, 893, Is(v::targetTrigger, 103023))
// 103033 oTriggerLockBlock at 208, 720
QBL_ROOM_CODE(rmLibrary1, 894, Is(v::targetTrigger, 103023))
// 103034 oTriggerLockBlock at 208, 752
QBL_ROOM_CODE(rmLibrary1, 895, Is(v::targetTrigger, 103023))
// 103037 oCameraTarget at 496, 704
QBL_ROOM_CODE(rmLibrary1, 896, Is(v::camWeightX, 0), Is(v::camWeightY, 1))
// 103090 oSuperSecret at 296, 648
QBL_ROOM_CODE(rmLibrary1, 897, Tag("1"))
// 103094 oSpiderWeb at 384, 640
QBL_ROOM_CODE(rmLibrary1, 898, Tag("1"))
// 103095 oSpiderWeb at 384, 688
QBL_ROOM_CODE(rmLibrary1, 899, Tag("2"))
// 103096 oSpiderWeb at 384, 736
QBL_ROOM_CODE(rmLibrary1, 900, Tag("3"))
// 103097 oControlBlockLaser at 528, 688
QBL_ROOM_CODE(rmLibrary1, 901, Tag("2"))
// 103098 oControlBlockLaser at 304, 688
QBL_ROOM_CODE(rmLibrary1, 902, Tag("3"), Is(v::blckRotateCurrent, 180), Is(v::blckRotateTarget, 180))
