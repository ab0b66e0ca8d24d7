// The creation codes of the third grass room's left side room: a staircase of
// stacked blocks kept out of the save, metal plates riding the blocks at its
// foot, a latched button chain in the library look, doors and a camera region.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand3B
// 102253 oController at 0, 0
QBL_ROOM_CODE(rmGrassLand3B, 802, GlobalOwn(v::roomDesign, v::GRASS))
// 102254 oDoor at 544, 544
QBL_ROOM_CODE(rmGrassLand3B, 803, Tag("1"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 352),
              Is(v::doorDestinationY, 544), Is(v::doorIsExit, 0))
// 102256 oControlBlock at 368, 528
QBL_ROOM_CODE(rmGrassLand3B, 804, Tag("3"), Is(v::unitDoSave, 0))
// 102262 oControlBlock at 336, 528
QBL_ROOM_CODE(rmGrassLand3B, 805, Tag("4"), Is(v::unitDoSave, 0))
// 102263 oControlBlock at 400, 528
QBL_ROOM_CODE(rmGrassLand3B, 806, Tag("2"), Is(v::unitDoSave, 0))
// 102264 oControlBlockPushOnly at 336, 432
QBL_ROOM_CODE(rmGrassLand3B, 807, Tag("10"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102265 oControlBlock at 432, 528
QBL_ROOM_CODE(rmGrassLand3B, 808, Tag("1"), Is(v::unitDoSave, 0))
// 102275 oControlBlockPushOnly at 336, 464
QBL_ROOM_CODE(rmGrassLand3B, 809, Tag("9"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102276 oControlBlockPushOnly at 336, 496
QBL_ROOM_CODE(rmGrassLand3B, 810, Tag("7"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102277 oControlBlockPushOnly at 368, 496
QBL_ROOM_CODE(rmGrassLand3B, 811, Tag("6"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102278 oControlBlockPushOnly at 368, 464
QBL_ROOM_CODE(rmGrassLand3B, 812, Tag("8"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102279 oControlBlockPushOnly at 400, 496
QBL_ROOM_CODE(rmGrassLand3B, 813, Tag("5"), Is(v::phyXCanPush, 0), Is(v::phyXBePush, 0), Is(v::unitDoSave, 0))
// 102295 oDoor at 544, 384
QBL_ROOM_CODE(rmGrassLand3B, 814, Tag("2"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 240),
              Is(v::doorDestinationY, 320), Is(v::doorIsExit, 1))
// 102296 oTriggerButton at 384, 192
QBL_ROOM_CODE(rmGrassLand3B, 815, Is(v::fallOff, 800))
// 102377 oTriggerLockBlock at 64, 304
QBL_ROOM_CODE(rmGrassLand3B, 816, Is(v::targetTrigger, 102399), Is(v::myDesign, 2))
// 102378 oWallEyeOrange at 88, 328
QBL_ROOM_CODE(rmGrassLand3B, 817, Is(v::targetTrigger, 102399), Is(v::myDesign, 2))
// 102379 oWallEyeOrange at 376, 200
QBL_ROOM_CODE(rmGrassLand3B, 818, Is(v::targetTrigger, 102399))
// 102397 oBunny at 0, 384
QBL_ROOM_CODE(rmGrassLand3B, 819, Tag("thimbleroo"))
// 102399 oTriggerLockOn at 344, 200
QBL_ROOM_CODE(rmGrassLand3B, 820, Tag("1"), Is(v::targetTrigger, 102296))
// 102400 oTriggerLockBlock at 64, 336
QBL_ROOM_CODE(rmGrassLand3B, 821, Is(v::targetTrigger, 102399), Is(v::myDesign, 2))
// 102401 oTriggerLockBlock at 64, 368
QBL_ROOM_CODE(rmGrassLand3B, 822, Is(v::targetTrigger, 102399), Is(v::myDesign, 2))
// 102402 oWallEyeOrange at 216, 328
QBL_ROOM_CODE(rmGrassLand3B, 823, Is(v::targetTrigger, 102399))
// 102403 oMetalPlate at 336, 512
QBL_ROOM_CODE(rmGrassLand3B, 824, Is(v::parent, 102262))
// 102404 oMetalPlate at 336, 480
QBL_ROOM_CODE(rmGrassLand3B, 825, Is(v::parent, 102262))
// 102405 oMetalPlate at 336, 448
QBL_ROOM_CODE(rmGrassLand3B, 826, Is(v::parent, 102262))
// 102406 oMetalPlate at 368, 480
QBL_ROOM_CODE(rmGrassLand3B, 827, Is(v::parent, 102256))
// 102407 oMetalPlate at 368, 512
QBL_ROOM_CODE(rmGrassLand3B, 828, Is(v::parent, 102256))
// 102408 oMetalPlate at 400, 512
QBL_ROOM_CODE(rmGrassLand3B, 829, Is(v::parent, 102263))
// 102410 oSuperSecret at 376, 488
QBL_ROOM_CODE(rmGrassLand3B, 830, Tag("1"))
// 102411 oCameraTarget at 744, 184
QBL_ROOM_CODE(rmGrassLand3B, 831, Is(v::camOffX, 0), Is(v::camOffY, -64), Is(v::camWeightX, 0.2),
              Is(v::camWeightY, 0.6))
