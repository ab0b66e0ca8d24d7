// The creation codes of the fourth library room: doors to the third and
// second rooms, four catchers and their lock blocks, tags (the push-only block
// kept out of the save), laser blocks aimed as placed and two camera regions.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrary4
// 103656 oController at 0, 0
QBL_ROOM_CODE(rmLibrary4, 1018, GlobalOwn(v::roomDesign, v::LIBRARY))
// 103688 oDoor at 256, 736
QBL_ROOM_CODE(rmLibrary4, 1019, Tag("1"), Is(v::doorDestinationRoom, 23), Is(v::doorDestinationX, 256),
              Is(v::doorDestinationY, 608), Is(v::doorIsExit, 0))
// 103689 oDoor at 720, 608
QBL_ROOM_CODE(rmLibrary4, 1020, Tag("2"), Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 192),
              Is(v::doorDestinationY, 512), Is(v::doorIsExit, 1))
// 103735 oTriggerLockBlock at 112, 624
QBL_ROOM_CODE(rmLibrary4, 1021, Is(v::targetTrigger, 103737))
// 103739 oControlBlockLaser at 144, 688
QBL_ROOM_CODE(rmLibrary4, 1022, Tag("1"), Is(v::blckRotateTarget, 90))
// 103744 oControlBlockLaser at 272, 464
QBL_ROOM_CODE(rmLibrary4, 1023, Tag("3"), Is(v::blckRotateTarget, 270))
// 103745 oTriggerLockBlock at 272, 496
QBL_ROOM_CODE(rmLibrary4, 1024, Is(v::targetTrigger, 103738))
// 103753 oControlBlockLaser at 368, 688
QBL_ROOM_CODE(rmLibrary4, 1025, Tag("2"))
// 103754 oControlBlockLaser at 496, 560
QBL_ROOM_CODE(rmLibrary4, 1026, Tag("4"), Is(v::blckRotateTarget, 180))
// 103762 oBunny at 848, 576
QBL_ROOM_CODE(rmLibrary4, 1027, Tag("hopscutch"))
// 103765 oTriggerLockBlock at 144, 624
QBL_ROOM_CODE(rmLibrary4, 1028, Is(v::targetTrigger, 103737))
// 103766 oTriggerLockBlock at 176, 624
QBL_ROOM_CODE(rmLibrary4, 1029, Is(v::targetTrigger, 103737))
// 103775 oControlBlockPushOnly at 720, 784
QBL_ROOM_CODE(rmLibrary4, 1030, Tag("1"), Is(v::unitDoSave, 0))
// 103783 oTriggerLockBlock at 560, 688
QBL_ROOM_CODE(rmLibrary4, 1031, Is(v::targetTrigger, 103749))
// 103784 oTriggerLockBlock at 560, 720
QBL_ROOM_CODE(rmLibrary4, 1032, Is(v::targetTrigger, 103749))
// 103788 oTriggerLockBlock at 432, 688
QBL_ROOM_CODE(rmLibrary4, 1033, Is(v::targetTrigger, 103785))
// 103789 oTriggerLockBlock at 432, 720
QBL_ROOM_CODE(rmLibrary4, 1034, Is(v::targetTrigger, 103785))
// 103793 oControlBlockLaser at 496, 656
QBL_ROOM_CODE(rmLibrary4, 1035, Tag("5"))
// 103796 oTriggerLockBlock at 560, 592
QBL_ROOM_CODE(rmLibrary4, 1036, Is(v::targetTrigger, 103749))
// 103797 oTriggerLockBlock at 560, 560
QBL_ROOM_CODE(rmLibrary4, 1037, Is(v::targetTrigger, 103749))
// 103798 oTriggerLockBlock at 560, 528
QBL_ROOM_CODE(rmLibrary4, 1038, Is(v::targetTrigger, 103749))
// 103808 oSuperSecret at 264, 456
QBL_ROOM_CODE(rmLibrary4, 1039, Tag("1"))
// 103811 oSpiderWeb at 480, 608
QBL_ROOM_CODE(rmLibrary4, 1040, Tag("1"))
// 103814 oCameraTarget at 304, 704
QBL_ROOM_CODE(rmLibrary4, 1041, Is(v::camOffX, 0), Is(v::camOffY, -16), Is(v::camWeightX, 0), Is(v::camWeightY, 0.75))
// 103815 oCameraTarget at 304, 560
QBL_ROOM_CODE(rmLibrary4, 1042, Is(v::camOffX, 0), Is(v::camOffY, 0), Is(v::camWeightX, 0), Is(v::camWeightY, 0.75))
