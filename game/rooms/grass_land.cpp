// The creation codes of the first grass room: its design, doors, blocks kept
// out of the save, depths, the doubled dust and aligners on one axis.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand
// 101297 oController at 0, 0
QBL_ROOM_CODE(rmGrassLand, 672, GlobalOwn(v::roomDesign, v::GRASS))
// 101298 oDoor at 128, 768
QBL_ROOM_CODE(rmGrassLand, 673, Tag("1"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1280),
              Is(v::doorDestinationY, 3040), Is(v::doorIsExit, 0))
// 101314 oControlBlock at 336, 816
QBL_ROOM_CODE(rmGrassLand, 674, Tag("1"), Is(v::unitDoSave, 0))
// 101348 oControlBlockNoGrav at 704, 720
QBL_ROOM_CODE(rmGrassLand, 675, Tag("2"), Is(v::unitDoSave, 0))
// 101374 oDoor at 848, 544
QBL_ROOM_CODE(rmGrassLand, 676, Tag("2"), Is(v::doorDestinationRoom, 11), Is(v::doorDestinationX, 544),
              Is(v::doorDestinationY, 768), Is(v::doorIsExit, 1))
// 101409 oBunny at 336, 512
QBL_ROOM_CODE(rmGrassLand, 677, Tag("Clovermop"))
// 101428 oDoor at 496, 544
QBL_ROOM_CODE(rmGrassLand, 678, Tag("3"), Is(v::doorDestinationRoom, 18), Is(v::doorDestinationX, 656),
              Is(v::doorDestinationY, 736), Is(v::doorIsExit, 0))
// 101433 oOneWayWall_Right at 640, 528
QBL_ROOM_CODE(rmGrassLand, 679, Is(v::depth, -1))
// 101435 oSecretWallSewer at 608, 512
QBL_ROOM_CODE(rmGrassLand, 680, Is(v::depth, -2))
// 101468 oSuperSecret at 264, 680
QBL_ROOM_CODE(rmGrassLand, 681, Tag("1"))
// 101470 oAmbientDust at 72, 680
QBL_ROOM_CODE(rmGrassLand, 682, Times(v::particleCount, 2))
// 101471 oAligner at 528, 720
QBL_ROOM_CODE(rmGrassLand, 683, Is(v::doX, 0))
// 101472 oAligner at 336, 688
QBL_ROOM_CODE(rmGrassLand, 684, Is(v::doY, 0))
// 101473 oAligner at 624, 720
QBL_ROOM_CODE(rmGrassLand, 685, Is(v::doX, 0))
