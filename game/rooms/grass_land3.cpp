// The creation codes of the third grass room: two buttons followed directly,
// two latched through lock-ons, seven doors (four saving on every passage),
// tagged blocks, walls drawn over their neighbours and a camera band.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand3
// 101625 oController at 128, 128
QBL_ROOM_CODE(rmGrassLand3, 715, GlobalOwn(v::roomDesign, v::GRASS))
// 101626 oDoor at 512, 832
QBL_ROOM_CODE(rmGrassLand3, 716, Tag("1"), Is(v::doorDestinationRoom, 11), Is(v::doorDestinationX, 896),
              Is(v::doorDestinationY, 896), Is(v::doorIsExit, 0))
// 101635 oControlBlockNoGrav at 624, 592
QBL_ROOM_CODE(rmGrassLand3, 717, Tag("1"))
// 101680 oTriggerLockBlock at 432, 464
QBL_ROOM_CODE(rmGrassLand3, 718, Is(v::targetTrigger, 101673))
// 101681 oTriggerLockBlock at 816, 464
QBL_ROOM_CODE(rmGrassLand3, 719, Is(v::targetTrigger, 101674))
// 101682 oDoor at 624, 384
QBL_ROOM_CODE(rmGrassLand3, 720, Tag("2"), Is(v::doorDestinationRoom, 16), Is(v::doorDestinationX, 608),
              Is(v::doorDestinationY, 416), Is(v::doorIsExit, 1))
// 101683 oTriggerLockBlock at 496, 400
QBL_ROOM_CODE(rmGrassLand3, 721, Is(v::targetTrigger, 101891))
// 101701 oTriggerLockBlock at 432, 496
QBL_ROOM_CODE(rmGrassLand3, 722, Is(v::targetTrigger, 101673))
// 101702 oTriggerLockBlock at 432, 528
QBL_ROOM_CODE(rmGrassLand3, 723, Is(v::targetTrigger, 101673))
// 101703 oTriggerLockBlock at 816, 496
QBL_ROOM_CODE(rmGrassLand3, 724, Is(v::targetTrigger, 101674))
// 101704 oTriggerLockBlock at 816, 528
QBL_ROOM_CODE(rmGrassLand3, 725, Is(v::targetTrigger, 101674))
// 101706 oTriggerLockBlock at 464, 400
QBL_ROOM_CODE(rmGrassLand3, 726, Is(v::targetTrigger, 101891))
// 101707 oTriggerLockBlock at 720, 304
QBL_ROOM_CODE(rmGrassLand3, 727, Is(v::targetTrigger, 101891))
// 101708 oTriggerLockBlock at 528, 304
QBL_ROOM_CODE(rmGrassLand3, 728, Is(v::targetTrigger, 101892))
// 101709 oTriggerLockBlock at 528, 368
QBL_ROOM_CODE(rmGrassLand3, 729, Is(v::targetTrigger, 101892))
// 101710 oTriggerLockBlock at 752, 400
QBL_ROOM_CODE(rmGrassLand3, 730, Is(v::targetTrigger, 101892))
// 101720 oWall_Grass at 800, 704
QBL_ROOM_CODE(rmGrassLand3, 731, Is(v::depth, -6))
// 101722 oWall_Grass at 800, 736
QBL_ROOM_CODE(rmGrassLand3, 732, Is(v::depth, -6))
// 101723 oWall_Grass at 800, 832
QBL_ROOM_CODE(rmGrassLand3, 733, Is(v::depth, -6))
// 101724 oWall_Grass at 800, 800
QBL_ROOM_CODE(rmGrassLand3, 734, Is(v::depth, -6))
// 101747 oWallEyeRed at 744, 328
QBL_ROOM_CODE(rmGrassLand3, 735, Is(v::targetTrigger, 101891))
// 101748 oWallEyeBlue at 760, 360
QBL_ROOM_CODE(rmGrassLand3, 736, Is(v::targetTrigger, 101892))
// 101749 oWallEyeGreen at 456, 488
QBL_ROOM_CODE(rmGrassLand3, 737, Is(v::targetTrigger, 101673))
// 101750 oWallEyeGreen at 584, 440
QBL_ROOM_CODE(rmGrassLand3, 738, Is(v::targetTrigger, 101673))
// 101751 oWallEyeOrange at 648, 440
QBL_ROOM_CODE(rmGrassLand3, 739, Is(v::targetTrigger, 101674))
// 101752 oWallEyeOrange at 776, 488
QBL_ROOM_CODE(rmGrassLand3, 740, Is(v::targetTrigger, 101674))
// 101755 oCameraTarget at 624, 704
QBL_ROOM_CODE(rmGrassLand3, 741, Is(v::camWeightX, 0), Is(v::camWeightY, 0.25))
// 101778 oDoor at 352, 544
QBL_ROOM_CODE(rmGrassLand3, 742, Tag("L1"), Is(v::doorDestinationRoom, 15), Is(v::doorDestinationX, 544),
              Is(v::doorDestinationY, 544), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 101779 oDoor at 896, 544
QBL_ROOM_CODE(rmGrassLand3, 743, Tag("R1"), Is(v::doorDestinationRoom, 13), Is(v::doorDestinationX, 288),
              Is(v::doorDestinationY, 480), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 101780 oDoor at 240, 320
QBL_ROOM_CODE(rmGrassLand3, 744, Tag("L2"), Is(v::doorDestinationRoom, 15), Is(v::doorDestinationX, 544),
              Is(v::doorDestinationY, 384), Is(v::doorIsExit, 0), Is(v::doorAlwaysSave, 1))
// 101781 oDoor at 1008, 320
QBL_ROOM_CODE(rmGrassLand3, 745, Tag("R2"), Is(v::doorDestinationRoom, 13), Is(v::doorDestinationX, 288),
              Is(v::doorDestinationY, 256), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 101796 oDoor at 896, 800
QBL_ROOM_CODE(rmGrassLand3, 746, Tag("secreet"), Is(v::doorDestinationRoom, 14), Is(v::doorDestinationX, 272),
              Is(v::doorDestinationY, 640), Is(v::doorIsExit, 1))
// 101844 oControlBlockPushOnly at 784, 784
QBL_ROOM_CODE(rmGrassLand3, 747, Tag("2"))
// 101868 oTriggerLockBlock at 528, 336
QBL_ROOM_CODE(rmGrassLand3, 748, Is(v::targetTrigger, 101892))
// 101869 oTriggerLockBlock at 784, 400
QBL_ROOM_CODE(rmGrassLand3, 749, Is(v::targetTrigger, 101892))
// 101885 oWallEyeBlue at 488, 328
QBL_ROOM_CODE(rmGrassLand3, 750, Is(v::targetTrigger, 101892))
// 101886 oWallEyeRed at 472, 360
QBL_ROOM_CODE(rmGrassLand3, 751, Is(v::targetTrigger, 101891))
// 101887 oWallEyeBlue at 872, 280
QBL_ROOM_CODE(rmGrassLand3, 752, Is(v::targetTrigger, 101892))
// 101888 oWallEyeRed at 360, 280
QBL_ROOM_CODE(rmGrassLand3, 753, Is(v::targetTrigger, 101891))
// 101889 oTriggerLockBlock at 720, 368
QBL_ROOM_CODE(rmGrassLand3, 754, Is(v::targetTrigger, 101891))
// 101890 oTriggerLockBlock at 720, 336
QBL_ROOM_CODE(rmGrassLand3, 755, Is(v::targetTrigger, 101891))
// 101891 oTriggerLockOn at 360, 248
QBL_ROOM_CODE(rmGrassLand3, 756, Tag("1"), Is(v::targetTrigger, 101697))
// 101892 oTriggerLockOn at 872, 248
QBL_ROOM_CODE(rmGrassLand3, 757, Tag("2"), Is(v::targetTrigger, 101698))
// 101897 oControlBlockNoGrav at 624, 448
QBL_ROOM_CODE(rmGrassLand3, 758, Tag("3"))
// 101919 oSuperSecret at 776, 744
QBL_ROOM_CODE(rmGrassLand3, 759, Tag("1"))
// 101920 oAmbientDust at 456, 744
QBL_ROOM_CODE(rmGrassLand3, 760, Times(v::particleCount, 2))
