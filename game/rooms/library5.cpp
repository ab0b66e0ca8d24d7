// The creation codes of the fifth library room: the second library design,
// six lock blocks each on a catcher of its own, four doors (three always
// saving), tags and the four aligners around the repeater.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary5
// 103819 oController at 0, 0
QBL_ROOM_CODE(rmLibrary5, 1043, GlobalOwn(v::roomDesign, v::LIBRARY2))
// 103904 oControlBlockLaser at 432, 624
QBL_ROOM_CODE(rmLibrary5, 1044, Tag("3"))
// 103905 oControlBlockLaser at 560, 496
QBL_ROOM_CODE(rmLibrary5, 1045, Tag("2"))
// 103906 oTriggerLockBlock at 400, 560
QBL_ROOM_CODE(rmLibrary5, 1046, Is(v::targetTrigger, 103892))
// 103907 oTriggerLockBlock at 496, 464
QBL_ROOM_CODE(rmLibrary5, 1047, Is(v::targetTrigger, 103890))
// 103908 oTriggerLockBlock at 592, 560
QBL_ROOM_CODE(rmLibrary5, 1048, Is(v::targetTrigger, 103887))
// 103909 oTriggerLockBlock at 624, 560
QBL_ROOM_CODE(rmLibrary5, 1049, Is(v::targetTrigger, 103889))
// 103910 oTriggerLockBlock at 496, 432
QBL_ROOM_CODE(rmLibrary5, 1050, Is(v::targetTrigger, 103888))
// 103911 oTriggerLockBlock at 368, 560
QBL_ROOM_CODE(rmLibrary5, 1051, Is(v::targetTrigger, 103891))
// 103913 oControlBlockNoGrav at 496, 752
QBL_ROOM_CODE(rmLibrary5, 1052, Tag("1"))
// 103968 oDoor at 304, 800
QBL_ROOM_CODE(rmLibrary5, 1053, Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 592),
              Is(v::doorDestinationY, 256), Is(v::doorIsExit, 0), Tag("1"))
// 103969 oDoor at 720, 576
QBL_ROOM_CODE(rmLibrary5, 1054, Tag("4"), Is(v::doorDestinationRoom, 27), Is(v::doorDestinationX, 336),
              Is(v::doorDestinationY, 672), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 103970 oDoor at 496, 352
QBL_ROOM_CODE(rmLibrary5, 1055, Tag("3"), Is(v::doorDestinationRoom, 28), Is(v::doorDestinationX, 256),
              Is(v::doorDestinationY, 448), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 103993 oDoor at 272, 576
QBL_ROOM_CODE(rmLibrary5, 1056, Tag("2"), Is(v::doorDestinationRoom, 26), Is(v::doorDestinationX, 592),
              Is(v::doorDestinationY, 672), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 103994 oSuperSecret at 744, 744
QBL_ROOM_CODE(rmLibrary5, 1057, Tag("1"))
// 104023 oSpiderWeb at 192, 448
QBL_ROOM_CODE(rmLibrary5, 1058, Tag("2"))
// 104024 oSpiderWeb at 528, 224
QBL_ROOM_CODE(rmLibrary5, 1059, Tag("3"))
// 104025 oSpiderWeb at 752, 448
QBL_ROOM_CODE(rmLibrary5, 1060, Tag("1"))
// 104030 oAligner at 464, 560
QBL_ROOM_CODE(rmLibrary5, 1061, Is(v::doX, 0))
// 104031 oAligner at 496, 528
QBL_ROOM_CODE(rmLibrary5, 1062, Is(v::doY, 0))
// 104032 oAligner at 528, 560
QBL_ROOM_CODE(rmLibrary5, 1063, Is(v::doX, 0))
// 104033 oAligner at 496, 592
QBL_ROOM_CODE(rmLibrary5, 1064, Is(v::doY, 0))
