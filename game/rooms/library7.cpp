// The creation codes of the seventh library room, between the fifth and the
// main shaft: the second library design, two doors, seven hidden one-way
// platforms, the secret and a camera band that holds only y.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary7
// 104067 oController at 16, 16
QBL_ROOM_CODE(rmLibrary7, 1068, GlobalOwn(v::roomDesign, v::LIBRARY2))
// 104083 oDoor at 624, 672
QBL_ROOM_CODE(rmLibrary7, 1069, Tag("2"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 768),
              Is(v::doorDestinationY, 1888), Is(v::doorIsExit, 1))
// 104101 oDoor at 336, 672
QBL_ROOM_CODE(rmLibrary7, 1070, Tag("1"), Is(v::doorDestinationRoom, 25), Is(v::doorDestinationX, 720),
              Is(v::doorDestinationY, 576), Is(v::doorIsExit, 0))
// 104106 oOneWayWall_Up at 384, 608
QBL_ROOM_CODE(rmLibrary7, 1071, Is(v::visible, 0))
// 104107 oOneWayWall_Up at 416, 592
QBL_ROOM_CODE(rmLibrary7, 1072, Is(v::visible, 0))
// 104108 oOneWayWall_Up at 448, 640
QBL_ROOM_CODE(rmLibrary7, 1073, Is(v::visible, 0))
// 104109 oOneWayWall_Up at 480, 576
QBL_ROOM_CODE(rmLibrary7, 1074, Is(v::visible, 0))
// 104110 oOneWayWall_Up at 544, 592
QBL_ROOM_CODE(rmLibrary7, 1075, Is(v::visible, 0))
// 104111 oOneWayWall_Up at 576, 608
QBL_ROOM_CODE(rmLibrary7, 1076, Is(v::visible, 0))
// 104113 oOneWayWall_Up at 512, 656
QBL_ROOM_CODE(rmLibrary7, 1077, Is(v::visible, 0))
// 104114 oSuperSecret at 616, 584
QBL_ROOM_CODE(rmLibrary7, 1078, Tag("1"))
// 104115 oCameraTarget at 464, 608
QBL_ROOM_CODE(rmLibrary7, 1079, Is(v::camDoX, 0))
