// The creation codes of the green bonus room: blocks kept out of the save,
// seven lock blocks on three buttons, a camera band over the entrance and the
// unlocked green key door back.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassBonus
// 102708 oController at 0, 0
QBL_ROOM_CODE(rmGrassBonus, 867, GlobalOwn(v::roomDesign, v::GRASS))
// 102731 oControlBlockNoGrav at 608, 592
QBL_ROOM_CODE(rmGrassBonus, 868, Tag("2"), Is(v::unitDoSave, 0))
// 102735 oControlBlockNoGrav at 336, 704
QBL_ROOM_CODE(rmGrassBonus, 869, Is(v::unitDoSave, 0), Tag("1"))
// 102736 oTriggerLockBlock at 352, 624
QBL_ROOM_CODE(rmGrassBonus, 870, Is(v::targetTrigger, 102785))
// 102737 oTriggerLockBlock at 384, 624
QBL_ROOM_CODE(rmGrassBonus, 871, Is(v::targetTrigger, 102785))
// 102746 oTriggerLockBlock at 608, 400
QBL_ROOM_CODE(rmGrassBonus, 872, Is(v::targetTrigger, 102739), Is(v::startActive, 1))
// 102747 oTriggerLockBlock at 608, 368
QBL_ROOM_CODE(rmGrassBonus, 873, Is(v::targetTrigger, 102739))
// 102798 oTriggerLockBlock at 448, 400
QBL_ROOM_CODE(rmGrassBonus, 874, Is(v::targetTrigger, 102804))
// 102799 oTriggerLockBlock at 352, 464
QBL_ROOM_CODE(rmGrassBonus, 875, Is(v::targetTrigger, 102804))
// 102800 oTriggerLockBlock at 384, 464
QBL_ROOM_CODE(rmGrassBonus, 876, Is(v::targetTrigger, 102804))
// 102825 oOneWayWall_Up at 352, 672
QBL_EMPTY_ROOM_CODE(rmGrassBonus, 877)
// 102855 oAmbientDust at 16, 0
QBL_ROOM_CODE(rmGrassBonus, 878, Times(v::particleCount, 2))
// 102856 oSuperSecret at 360, 328
QBL_ROOM_CODE(rmGrassBonus, 879, Tag("1"))
// 102879 oCameraTarget at 528, 704
QBL_ROOM_CODE(rmGrassBonus, 880, Is(v::camDoX, 1), Is(v::camDoY, 1), Is(v::camOffX, 0), Is(v::camOffY, -16),
              Is(v::camWeightX, 0), Is(v::camWeightY, 1))
// 102900 oAligner at 416, 400
QBL_ROOM_CODE(rmGrassBonus, 881, Is(v::doX, 0))
// 102901 oAligner at 480, 400
QBL_ROOM_CODE(rmGrassBonus, 882, Is(v::doX, 0))
// 102905 oKeyDoor at 528, 736
QBL_ROOM_CODE(rmGrassBonus, 883, Tag("1"), Own(v::LockCol, v::GREEN), Is(v::lockLocked, 0),
              Is(v::doorDestinationRoom, 16), Is(v::doorDestinationX, 400), Is(v::doorDestinationY, 416),
              Is(v::doorIsExit, 1))
