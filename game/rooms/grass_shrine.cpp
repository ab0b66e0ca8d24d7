// The creation codes of the grass shrine: three doors, hidden platforms, the
// draw order of the walls under a secret wall and the camera over the shrine.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassShrine
// 102469 oController at 0, 0
QBL_ROOM_CODE(rmGrassShrine, 839, GlobalOwn(v::roomDesign, v::GRASS))
// 102470 oDoor at 800, 608
QBL_ROOM_CODE(rmGrassShrine, 840, Tag("1"), Is(v::doorDestinationRoom, 16), Is(v::doorDestinationX, 192),
              Is(v::doorDestinationY, 416), Is(v::doorIsExit, 0), Is(v::doorAlwaysSave, 1))
// 102471 oDoor at 224, 608
QBL_ROOM_CODE(rmGrassShrine, 841, Tag("2"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1280),
              Is(v::doorDestinationY, 2272), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 102536 oWall_Grass at 640, 672
QBL_ROOM_CODE(rmGrassShrine, 842, Is(v::depth, -6))
// 102537 oWall_Grass at 672, 672
QBL_ROOM_CODE(rmGrassShrine, 843, Is(v::depth, -6))
// 102547 oControlBlockPushOnly at 752, 656
QBL_ROOM_CODE(rmGrassShrine, 844, Tag("2"))
// 102548 oOneWayWall_Up at 752, 672
QBL_ROOM_CODE(rmGrassShrine, 845, Is(v::depth, 1))
// 102549 oBlockOnlyWall at 736, 672
QBL_ROOM_CODE(rmGrassShrine, 846, Is(v::depth, 2))
// 102550 oControlBlockNoGrav at 720, 784
QBL_ROOM_CODE(rmGrassShrine, 847, Tag("1"))
// 102554 oWall_Grass at 704, 672
QBL_ROOM_CODE(rmGrassShrine, 848, Is(v::depth, -6))
// 102555 oOneWayWall_Up at 448, 624
QBL_ROOM_CODE(rmGrassShrine, 849, Is(v::visible, 0))
// 102556 oOneWayWall_Up at 480, 624
QBL_ROOM_CODE(rmGrassShrine, 850, Is(v::visible, 0))
// 102557 oOneWayWall_Up at 512, 624
QBL_ROOM_CODE(rmGrassShrine, 851, Is(v::visible, 0))
// 102558 oOneWayWall_Up at 544, 624
QBL_ROOM_CODE(rmGrassShrine, 852, Is(v::visible, 0))
// 102559 oOneWayWall_Up at 576, 624
QBL_ROOM_CODE(rmGrassShrine, 853, Is(v::visible, 0))
// 102560 oOneWayWall_Up at 512, 592
QBL_ROOM_CODE(rmGrassShrine, 854, Is(v::visible, 0))
// 102561 oSecretWallSewer at 736, 672
QBL_ROOM_CODE(rmGrassShrine, 855, Is(v::image, 1))
// 102562 oDoor at 816, 800
QBL_ROOM_CODE(rmGrassShrine, 856, Tag("3"), Is(v::doorDestinationRoom, 18), Is(v::doorDestinationX, 656),
              Is(v::doorDestinationY, 416), Is(v::doorIsExit, 0))
// 102581 oSuperSecret at 840, 712
QBL_ROOM_CODE(rmGrassShrine, 857, Tag("1"))
// 102582 oAmbientDust at 744, 520
QBL_ROOM_CODE(rmGrassShrine, 858, Times(v::particleCount, 2))
// 102587 oCameraTarget at 512, 512
QBL_ROOM_CODE(rmGrassShrine, 859, Is(v::camWeightX, 0.25), Is(v::camWeightY, 0.66), Is(v::camOffY, -8))
