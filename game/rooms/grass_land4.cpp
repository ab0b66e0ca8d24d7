// The creation codes of the fourth grass room: two doors, the green key door
// to the bonus room and a camera band along the corridor.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand4
// 102412 oController at 0, 0
QBL_ROOM_CODE(rmGrassLand4, 832, GlobalOwn(v::roomDesign, v::GRASS))
// 102456 oDoor at 608, 416
QBL_ROOM_CODE(rmGrassLand4, 833, Tag("1"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 624),
              Is(v::doorDestinationY, 384), Is(v::doorIsExit, 0))
// 102457 oDoor at 192, 416
QBL_ROOM_CODE(rmGrassLand4, 834, Tag("2"), Is(v::doorDestinationRoom, 17), Is(v::doorDestinationX, 800),
              Is(v::doorDestinationY, 608), Is(v::doorIsExit, 1))
// 102459 oSuperSecret at 712, 360
QBL_ROOM_CODE(rmGrassLand4, 835, Tag("1"))
// 102466 oAmbientDust at 352, 320
QBL_ROOM_CODE(rmGrassLand4, 836, Times(v::particleCount, 2))
// 102467 oKeyDoor at 400, 416
QBL_ROOM_CODE(rmGrassLand4, 837, Tag("GREENDOOR"), Own(v::LockCol, v::GREEN), Is(v::doorDestinationRoom, 19),
              Is(v::doorDestinationX, 528), Is(v::doorDestinationY, 736), Is(v::doorIsExit, 1))
// 102468 oCameraTarget at 400, 368
QBL_ROOM_CODE(rmGrassLand4, 838, Is(v::camWeightX, 0), Is(v::camWeightY, 1))
