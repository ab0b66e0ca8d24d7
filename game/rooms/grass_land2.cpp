// The creation codes of the second grass room: three buttons and the lock
// blocks and eyes that follow them, two doors, tagged blocks, a bunny and a secret.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand2
// 101474 oController at 96, 304
QBL_ROOM_CODE(rmGrassLand2, 686, GlobalOwn(v::roomDesign, v::GRASS))
// 101475 oDoor at 544, 768
QBL_ROOM_CODE(rmGrassLand2, 687, Tag("1"), Is(v::doorDestinationRoom, 10), Is(v::doorDestinationX, 848),
              Is(v::doorDestinationY, 544), Is(v::doorIsExit, 0))
// 101479 oControlBlockNoGrav at 400, 688
QBL_ROOM_CODE(rmGrassLand2, 688, Tag("2"))
// 101486 oTriggerLockBlock at 816, 720
QBL_ROOM_CODE(rmGrassLand2, 689, Is(v::targetTrigger, 101488))
// 101487 oTriggerLockBlock at 816, 752
QBL_ROOM_CODE(rmGrassLand2, 690, Is(v::targetTrigger, 101488))
// 101491 oTriggerLockBlock at 880, 784
QBL_ROOM_CODE(rmGrassLand2, 691, Is(v::targetTrigger, 101493))
// 101492 oTriggerLockBlock at 912, 784
QBL_ROOM_CODE(rmGrassLand2, 692, Is(v::targetTrigger, 101493))
// 101496 oDoor at 896, 896
QBL_ROOM_CODE(rmGrassLand2, 693, Tag("2"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 512),
              Is(v::doorDestinationY, 832), Is(v::doorIsExit, 1))
// 101514 oTriggerLockBlock at 816, 688
QBL_ROOM_CODE(rmGrassLand2, 694, Is(v::targetTrigger, 101488))
// 101517 oControlBlock at 368, 752
QBL_ROOM_CODE(rmGrassLand2, 695, Tag("1"))
// 101518 oTriggerLockBlock at 336, 656
QBL_ROOM_CODE(rmGrassLand2, 696, Is(v::targetTrigger, 101595))
// 101519 oTriggerLockBlock at 336, 624
QBL_ROOM_CODE(rmGrassLand2, 697, Is(v::targetTrigger, 101595))
// 101520 oControlBlock at 768, 776
QBL_ROOM_CODE(rmGrassLand2, 698, Tag("3"))
// 101523 oWallEyeRed at 760, 736
QBL_ROOM_CODE(rmGrassLand2, 699, Is(v::targetTrigger, 101488))
// 101524 oWallEyeRed at 840, 696
QBL_ROOM_CODE(rmGrassLand2, 700, Is(v::targetTrigger, 101488))
// 101525 oWallEyeBlue at 888, 744
QBL_ROOM_CODE(rmGrassLand2, 701, Is(v::targetTrigger, 101493))
// 101526 oBunny at 288, 672
QBL_ROOM_CODE(rmGrassLand2, 702, Tag("snifflewick"))
// 101549 oTriggerLockBlock at 816, 656
QBL_ROOM_CODE(rmGrassLand2, 703, Is(v::targetTrigger, 101488))
// 101569 oTriggerLockBlock at 656, 784
QBL_ROOM_CODE(rmGrassLand2, 704, Is(v::targetTrigger, 101488), Is(v::startActive, 1))
// 101570 oWallEyeRed at 648, 744
QBL_ROOM_CODE(rmGrassLand2, 705, Is(v::targetTrigger, 101488))
// 101581 oWallEyeGreen at 360, 632
QBL_ROOM_CODE(rmGrassLand2, 706, Is(v::targetTrigger, 101595))
// 101595 oTriggerButton at 608, 432
QBL_ROOM_CODE(rmGrassLand2, 707, Is(v::myDesign, 1))
// 101596 oWallEyeGreen at 616, 424
QBL_ROOM_CODE(rmGrassLand2, 708, Is(v::targetTrigger, 101595))
// 101597 oTriggerLockBlock at 720, 432
QBL_ROOM_CODE(rmGrassLand2, 709, Is(v::targetTrigger, 101488), Is(v::startActive, 1))
// 101598 oControlBlockNoGrav at 752, 432
QBL_ROOM_CODE(rmGrassLand2, 710, Tag("4"))
// 101604 oWallEyeRed at 680, 424
QBL_ROOM_CODE(rmGrassLand2, 711, Is(v::targetTrigger, 101488))
// 101621 oSuperSecret at 840, 832
QBL_ROOM_CODE(rmGrassLand2, 712, Tag("1"))
// 101623 oAmbientDust at 360, 584
QBL_EMPTY_ROOM_CODE(rmGrassLand2, 713)
// 101624 oAligner at 656, 592
QBL_ROOM_CODE(rmGrassLand2, 714, Is(v::doY, 0))
