// The creation codes of the first rooms, from the foot of the main shaft to
// the wand and back up: doors, control blocks, links and camera zones.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmFirstRoom
// 100507 oControlBlock at 720, 624
QBL_ROOM_CODE(rmFirstRoom, 594, Tag("1"))
// 100549 oControlBlockPushOnly at 528, 656
QBL_ROOM_CODE(rmFirstRoom, 595, Tag("1"))
// 100574 oControlBlock at 592, 336
QBL_ROOM_CODE(rmFirstRoom, 596, Tag("4"))
// 100579 oControlBlock at 464, 336
QBL_ROOM_CODE(rmFirstRoom, 597, Tag("3"))
// 100592 oDoor at 336, 608
QBL_ROOM_CODE(rmFirstRoom, 598, Tag("2"), Is(v::doorDestinationRoom, 5), Is(v::doorDestinationX, 880),
              Is(v::doorDestinationY, 320), Is(v::doorIsExit, 1))
// 100593 oDoor at 848, 608
QBL_ROOM_CODE(rmFirstRoom, 599, Tag("1"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 768),
              Is(v::doorDestinationY, 3712), Is(v::doorIsExit, 0))
// 100594 oDoor at 688, 320
QBL_ROOM_CODE(rmFirstRoom, 600, Tag("3"), Is(v::doorDestinationRoom, 8), Is(v::doorDestinationX, 240),
              Is(v::doorDestinationY, 640), Is(v::doorIsExit, 1))
// 100614 oControlBlock at 720, 496
QBL_ROOM_CODE(rmFirstRoom, 601, Tag("2"))
// 100618 oSuperSecret at 504, 520
QBL_ROOM_CODE(rmFirstRoom, 602, Tag("1"))
// 100619 oCameraTarget at 512, 592
QBL_ROOM_CODE(rmFirstRoom, 603, Is(v::camWeightX, 0.5), Is(v::camWeightY, 1))

// rmSecondRoom
// 100640 oTriggerLockBlock at 720, 272
QBL_ROOM_CODE(rmSecondRoom, 604, Is(v::targetTrigger, 100705))
// 100644 oControlBlockPushOnly at 368, 496
QBL_ROOM_CODE(rmSecondRoom, 605, Tag("3"))
// 100645 oTriggerLockBlock at 592, 496
QBL_ROOM_CODE(rmSecondRoom, 606, Is(v::targetTrigger, 100643))
// 100646 oTriggerLockBlock at 528, 336
QBL_ROOM_CODE(rmSecondRoom, 607, Is(v::targetTrigger, 100632))
// 100647 oTriggerLockBlock at 496, 336
QBL_ROOM_CODE(rmSecondRoom, 608, Is(v::targetTrigger, 100632))
// 100648 oTriggerLockBlock at 560, 336
QBL_ROOM_CODE(rmSecondRoom, 609, Is(v::targetTrigger, 100632))
// 100649 oDoor at 880, 320
QBL_ROOM_CODE(rmSecondRoom, 610, Tag("1"), Is(v::doorDestinationRoom, 4), Is(v::doorDestinationX, 336),
              Is(v::doorDestinationY, 608), Is(v::doorIsExit, 0))
// 100652 oDoor at 656, 512
QBL_ROOM_CODE(rmSecondRoom, 611, Tag("2"), Is(v::doorDestinationRoom, 6), Is(v::doorDestinationX, 176),
              Is(v::doorDestinationY, 416), Is(v::doorIsExit, 1))
// 100669 oControlBlock at 720, 240
QBL_ROOM_CODE(rmSecondRoom, 612, Tag("1"))
// 100674 oTriggerLockBlock at 592, 432
QBL_ROOM_CODE(rmSecondRoom, 613, Is(v::targetTrigger, 100643))
// 100675 oTriggerLockBlock at 464, 496
QBL_ROOM_CODE(rmSecondRoom, 614, Is(v::targetTrigger, 100643))
// 100705 oTriggerTimer at 736, 288
QBL_ROOM_CODE(rmSecondRoom, 615, Is(v::targetTrigger, 100631), Is(v::triggerActiveMaxTicks, 30))
// 100706 oWallEyeRed at 712, 296
QBL_ROOM_CODE(rmSecondRoom, 616, Is(v::targetTrigger, 100631))
// 100707 oWallEyeRed at 776, 336
QBL_ROOM_CODE(rmSecondRoom, 617, Is(v::targetTrigger, 100631))
// 100708 oWallEyeBlue at 376, 296
QBL_ROOM_CODE(rmSecondRoom, 618, Is(v::targetTrigger, 100632))
// 100709 oWallEyeGreen at 520, 464
QBL_ROOM_CODE(rmSecondRoom, 619, Is(v::targetTrigger, 100643))
// 100713 oTriggerLockBlock at 272, 336
QBL_ROOM_CODE(rmSecondRoom, 620, Is(v::targetTrigger, 100632), Is(v::startActive, 1))
// 100714 oTriggerLockBlock at 528, 336
QBL_ROOM_CODE(rmSecondRoom, 621, Is(v::targetTrigger, 100632))
// 100718 oWallEyeBlue at 520, 288
QBL_ROOM_CODE(rmSecondRoom, 622, Is(v::targetTrigger, 100632))
// 100726 oCameraTarget at 352, 320
QBL_ROOM_CODE(rmSecondRoom, 623, Is(v::camDoX, 1), Is(v::camDoY, 1), Is(v::camOffX, 128), Is(v::camOffY, 0),
              Is(v::camWeightX, 0.5), Is(v::camWeightY, 1))
// 100738 oTriggerLockBlock at 240, 304
QBL_ROOM_CODE(rmSecondRoom, 624, Is(v::targetTrigger, 100632), Is(v::startActive, 1))
// 100751 oWallEyeBlue at 264, 296
QBL_ROOM_CODE(rmSecondRoom, 625, Is(v::targetTrigger, 100632))
// 100757 oTriggerLockBlock at 592, 464
QBL_ROOM_CODE(rmSecondRoom, 626, Is(v::targetTrigger, 100643))
// 100758 oTriggerLockBlock at 464, 464
QBL_ROOM_CODE(rmSecondRoom, 627, Is(v::targetTrigger, 100643))
// 100762 oWallEyeGreen at 408, 464
QBL_ROOM_CODE(rmSecondRoom, 628, Is(v::targetTrigger, 100643))
// 100777 oControlBlockPushOnly at 312, 240
QBL_ROOM_CODE(rmSecondRoom, 629, Tag("2"))
// 100778 oControlBlockPushOnly at 352, 240
QBL_ROOM_CODE(rmSecondRoom, 630, Tag("1"))
// 100780 oSuperSecret at 680, 424
QBL_ROOM_CODE(rmSecondRoom, 631, Tag("1"))
// 100781 oTriggerLockBlock at 592, 336
QBL_ROOM_CODE(rmSecondRoom, 632, Is(v::targetTrigger, 100632))

// rmWandRoom
// 100795 oControlBlock at 848, 496
QBL_ROOM_CODE(rmWandRoom, 633, Tag("1"))
// 100796 oDoor at 880, 448
QBL_ROOM_CODE(rmWandRoom, 634, Tag("2"), Is(v::doorDestinationRoom, 7), Is(v::doorDestinationX, 304),
              Is(v::doorDestinationY, 704), Is(v::doorIsExit, 1))
// 100857 oCameraTarget at 528, 400
QBL_ROOM_CODE(rmWandRoom, 635, Is(v::camWeightX, 0.25), Is(v::camWeightY, 0.25))
// 100867 oDoor at 176, 416
QBL_ROOM_CODE(rmWandRoom, 636, Tag("1"), Is(v::doorDestinationRoom, 5), Is(v::doorDestinationX, 656),
              Is(v::doorDestinationY, 512), Is(v::doorIsExit, 0))
// 100900 oSuperSecret at 360, 392
QBL_ROOM_CODE(rmWandRoom, 637, Tag("1"))

// rmThirdRoom
// 100923 oDoor at 304, 704
QBL_ROOM_CODE(rmThirdRoom, 638, Tag("1"), Is(v::doorDestinationRoom, 6), Is(v::doorDestinationX, 880),
              Is(v::doorDestinationY, 448), Is(v::doorIsExit, 0))
// 100924 oDoor at 432, 384
QBL_ROOM_CODE(rmThirdRoom, 639, Tag("2"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1232),
              Is(v::doorDestinationY, 3712), Is(v::doorIsExit, 1))
// 100925 oControlBlock at 208, 688
QBL_ROOM_CODE(rmThirdRoom, 640, Tag("1"))
// 100962 oControlBlock at 528, 464
QBL_ROOM_CODE(rmThirdRoom, 641, Tag("2"))
// 101001 oBunny at 848, 448
QBL_ROOM_CODE(rmThirdRoom, 642, Tag("thistle"))
// 101026 oSuperSecret at 552, 360
QBL_ROOM_CODE(rmThirdRoom, 643, Tag("1"))
