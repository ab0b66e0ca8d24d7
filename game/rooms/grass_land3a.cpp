// The creation codes of the third grass room's right side room: three doors,
// tagged blocks and secret, doubled dust and aligners on one axis.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand3A
// 101927 oController at 0, 0
QBL_ROOM_CODE(rmGrassLand3A, 761, GlobalOwn(v::roomDesign, v::GRASS))
// 101932 oDoor at 288, 480
QBL_ROOM_CODE(rmGrassLand3A, 762, Tag("1"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 896),
              Is(v::doorDestinationY, 544), Is(v::doorIsExit, 0))
// 101940 oControlBlockNoGrav at 448, 336
QBL_ROOM_CODE(rmGrassLand3A, 763, Tag("1"))
// 101967 oDoor at 288, 256
QBL_ROOM_CODE(rmGrassLand3A, 764, Tag("3"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 1008),
              Is(v::doorDestinationY, 320), Is(v::doorIsExit, 1))
// 102012 oControlBlockPushOnly at 448, 496
QBL_ROOM_CODE(rmGrassLand3A, 765, Tag("2"))
// 102030 oDoor at 448, 512
QBL_ROOM_CODE(rmGrassLand3A, 766, Tag("2"), Is(v::doorIndex, 1), Is(v::doorDestinationRoom, 14),
              Is(v::doorDestinationX, 720), Is(v::doorDestinationY, 256), Is(v::doorIsExit, 1), Is(v::depth, 150))
// 102032 oSuperSecret at 280, 392
QBL_ROOM_CODE(rmGrassLand3A, 767, Tag("1"))
// 102036 oAmbientDust at 248, 392
QBL_ROOM_CODE(rmGrassLand3A, 768, Times(v::particleCount, 2))
// 102091 oAligner at 448, 368
QBL_ROOM_CODE(rmGrassLand3A, 769, Is(v::doY, 0))
// 102093 oAligner at 512, 464
QBL_ROOM_CODE(rmGrassLand3A, 770, Is(v::doX, 0))
