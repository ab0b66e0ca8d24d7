// The creation codes of the grass secret room: three doors that save on every
// passage, a tagged block and secret, doubled dust.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassSecret
// 102588 oController at 0, 0
QBL_ROOM_CODE(rmGrassSecret, 860, GlobalOwn(v::roomDesign, v::GRASS))
// 102589 oDoor at 656, 736
QBL_ROOM_CODE(rmGrassSecret, 861, Tag("2"), Is(v::doorDestinationRoom, 10), Is(v::doorDestinationX, 496),
              Is(v::doorDestinationY, 544), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 102590 oDoor at 336, 576
QBL_ROOM_CODE(rmGrassSecret, 862, Tag("1"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1312),
              Is(v::doorDestinationY, 2656), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 102591 oDoor at 656, 416
QBL_ROOM_CODE(rmGrassSecret, 863, Tag("3"), Is(v::doorDestinationRoom, 17), Is(v::doorDestinationX, 816),
              Is(v::doorDestinationY, 800), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 102659 oControlBlockPushOnly at 496, 528
QBL_ROOM_CODE(rmGrassSecret, 864, Tag("1"))
// 102680 oSuperSecret at 520, 488
QBL_ROOM_CODE(rmGrassSecret, 865, Tag("1"))
// 102681 oAmbientDust at 584, 520
QBL_ROOM_CODE(rmGrassSecret, 866, Times(v::particleCount, 2))
