// The creation codes of the room behind both side rooms: two turned buttons,
// nine lock blocks each in a column and two inverted rows, their eyes, two
// doors, waterfalls drawn over a row of blocks and aligners on one axis.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmGrassLand3AB
// 102094 oController at 0, 0
QBL_ROOM_CODE(rmGrassLand3AB, 771, GlobalOwn(v::roomDesign, v::GRASS))
// 102117 oDoor at 272, 640
QBL_ROOM_CODE(rmGrassLand3AB, 772, Tag("2"), Is(v::doorDestinationRoom, 12), Is(v::doorDestinationX, 896),
              Is(v::doorDestinationY, 800), Is(v::doorIsExit, 1))
// 102118 oDoor at 720, 256
QBL_ROOM_CODE(rmGrassLand3AB, 773, Tag("1"), Is(v::doorDestinationRoom, 13), Is(v::doorDestinationX, 448),
              Is(v::doorDestinationY, 512))
// 102125 oTriggerLockBlock at 432, 368
QBL_ROOM_CODE(rmGrassLand3AB, 774, Is(v::targetTrigger, 102141), Is(v::startActive, 0))
// 102126 oTriggerLockBlock at 560, 368
QBL_ROOM_CODE(rmGrassLand3AB, 775, Is(v::targetTrigger, 102142), Is(v::startActive, 0))
// 102132 oControlBlockNoGrav at 624, 272
QBL_ROOM_CODE(rmGrassLand3AB, 776, Tag("1"), Is(v::unitDoSave, 0))
// 102145 oWaterFall at 360, 464
QBL_ROOM_CODE(rmGrassLand3AB, 777, Is(v::depth, 1))
// 102164 oTriggerLockBlock at 592, 464
QBL_ROOM_CODE(rmGrassLand3AB, 778, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102165 oTriggerLockBlock at 624, 464
QBL_ROOM_CODE(rmGrassLand3AB, 779, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102166 oTriggerLockBlock at 656, 464
QBL_ROOM_CODE(rmGrassLand3AB, 780, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102167 oTriggerLockBlock at 656, 336
QBL_ROOM_CODE(rmGrassLand3AB, 781, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102168 oTriggerLockBlock at 624, 336
QBL_ROOM_CODE(rmGrassLand3AB, 782, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102169 oTriggerLockBlock at 592, 336
QBL_ROOM_CODE(rmGrassLand3AB, 783, Is(v::targetTrigger, 102142), Is(v::startActive, 1))
// 102170 oTriggerLockBlock at 560, 400
QBL_ROOM_CODE(rmGrassLand3AB, 784, Is(v::targetTrigger, 102142), Is(v::startActive, 0))
// 102171 oTriggerLockBlock at 560, 432
QBL_ROOM_CODE(rmGrassLand3AB, 785, Is(v::targetTrigger, 102142), Is(v::startActive, 0))
// 102172 oTriggerLockBlock at 432, 432
QBL_ROOM_CODE(rmGrassLand3AB, 786, Is(v::targetTrigger, 102141), Is(v::startActive, 0))
// 102173 oTriggerLockBlock at 432, 400
QBL_ROOM_CODE(rmGrassLand3AB, 787, Is(v::targetTrigger, 102141), Is(v::startActive, 0))
// 102174 oTriggerLockBlock at 336, 464
QBL_ROOM_CODE(rmGrassLand3AB, 788, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102175 oTriggerLockBlock at 400, 464
QBL_ROOM_CODE(rmGrassLand3AB, 789, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102176 oTriggerLockBlock at 368, 464
QBL_ROOM_CODE(rmGrassLand3AB, 790, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102177 oWaterFall at 360, 448
QBL_ROOM_CODE(rmGrassLand3AB, 791, Is(v::depth, 1))
// 102178 oTriggerLockBlock at 336, 336
QBL_ROOM_CODE(rmGrassLand3AB, 792, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102179 oTriggerLockBlock at 368, 336
QBL_ROOM_CODE(rmGrassLand3AB, 793, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102180 oTriggerLockBlock at 400, 336
QBL_ROOM_CODE(rmGrassLand3AB, 794, Is(v::targetTrigger, 102141), Is(v::startActive, 1))
// 102182 oWallEyeRed at 680, 392
QBL_ROOM_CODE(rmGrassLand3AB, 795, Is(v::targetTrigger, 102142))
// 102183 oWallEyeBlue at 296, 392
QBL_ROOM_CODE(rmGrassLand3AB, 796, Is(v::targetTrigger, 102141))
// 102243 oSuperSecret at 616, 136
QBL_ROOM_CODE(rmGrassLand3AB, 797, Tag("1"))
// 102248 oAligner at 592, 272
QBL_ROOM_CODE(rmGrassLand3AB, 798, Is(v::doX, 0))
// 102249 oAligner at 496, 368
QBL_ROOM_CODE(rmGrassLand3AB, 799, Is(v::doY, 0))
// 102250 oAligner at 496, 432
QBL_ROOM_CODE(rmGrassLand3AB, 800, Is(v::doY, 0))
// 102251 oAligner at 400, 528
QBL_ROOM_CODE(rmGrassLand3AB, 801, Is(v::doX, 0))
