// The creation codes of six test rooms off the route, none with a door: lock
// blocks on buttons and catchers. The block of rStack names rStack2's button,
// which is no instance there: it reads it as off and, inverted, stays open.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rLaserBridge
// 106559 oTriggerLockBlock at 432, 336
QBL_ROOM_CODE(rLaserBridge, 1244, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106560 oTriggerLockBlock at 752, 336
QBL_ROOM_CODE(rLaserBridge, 1245, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106561 oTriggerLockBlock at 720, 336
QBL_ROOM_CODE(rLaserBridge, 1246, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106562 oTriggerLockBlock at 688, 336
QBL_ROOM_CODE(rLaserBridge, 1247, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106565 oTriggerLockBlock at 336, 336
QBL_ROOM_CODE(rLaserBridge, 1248, Is(v::targetTrigger, 106557))
// 106566 oTriggerLockBlock at 304, 336
QBL_ROOM_CODE(rLaserBridge, 1249, Is(v::targetTrigger, 106557))
// 106567 oTriggerLockBlock at 560, 336
QBL_ROOM_CODE(rLaserBridge, 1250, Is(v::targetTrigger, 106557))
// 106568 oTriggerLockBlock at 592, 336
QBL_ROOM_CODE(rLaserBridge, 1251, Is(v::targetTrigger, 106557))
// 106569 oTriggerLockBlock at 464, 336
QBL_ROOM_CODE(rLaserBridge, 1252, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106574 oTriggerLockBlock at 368, 336
QBL_ROOM_CODE(rLaserBridge, 1253, Is(v::targetTrigger, 106557))
// 106575 oTriggerLockBlock at 496, 336
QBL_ROOM_CODE(rLaserBridge, 1254, Is(v::targetTrigger, 106557), Is(v::startActive, 1))
// 106576 oTriggerLockBlock at 624, 336
QBL_ROOM_CODE(rLaserBridge, 1255, Is(v::targetTrigger, 106557))

// rStack2
// 106839 oTriggerLockBlock at 368, 624
QBL_ROOM_CODE(rStack2, 1256, Is(v::targetTrigger, 106840), Is(v::startActive, 1))

// rLaserC
// 106983 oTriggerLockBlock at 592, 528
QBL_ROOM_CODE(rLaserC, 1257, Is(v::targetTrigger, 106982))
// 106984 oTriggerLockBlock at 624, 528
QBL_ROOM_CODE(rLaserC, 1258, Is(v::targetTrigger, 106982))
// 106985 oTriggerLockBlock at 656, 528
QBL_ROOM_CODE(rLaserC, 1259, Is(v::targetTrigger, 106982))

// room6
// 107686 oTriggerLockBlock at 560, 560
QBL_ROOM_CODE(room6, 1264, Is(v::targetTrigger, 107685))
// 107687 oTriggerLockBlock at 560, 592
QBL_ROOM_CODE(room6, 1265, Is(v::targetTrigger, 107685))
// 107707 oTriggerLockBlock at 624, 656
QBL_ROOM_CODE(room6, 1266, Is(v::targetTrigger, 107706))
// 107708 oTriggerLockBlock at 624, 688
QBL_ROOM_CODE(room6, 1267, Is(v::targetTrigger, 107706))
// 107709 oTriggerLockBlock at 624, 720
QBL_ROOM_CODE(room6, 1268, Is(v::targetTrigger, 107706))
// 107710 oTriggerLockBlock at 624, 752
QBL_ROOM_CODE(room6, 1269, Is(v::targetTrigger, 107706))

// rSwitchRoom
// 107876 oTriggerLockBlock at 272, 592
QBL_ROOM_CODE(rSwitchRoom, 1270, Is(v::targetTrigger, 107807))
// 107877 oTriggerLockBlock at 688, 592
QBL_ROOM_CODE(rSwitchRoom, 1271, Is(v::targetTrigger, 107855))
// 107878 oTriggerLockBlock at 688, 464
QBL_ROOM_CODE(rSwitchRoom, 1272, Is(v::targetTrigger, 107856))
// 107879 oTriggerLockBlock at 272, 400
QBL_ROOM_CODE(rSwitchRoom, 1273, Is(v::targetTrigger, 107857))
// 108018 oTriggerLockBlock at 720, 592
QBL_ROOM_CODE(rSwitchRoom, 1274, Is(v::targetTrigger, 107855))
// 108019 oTriggerLockBlock at 688, 592
QBL_ROOM_CODE(rSwitchRoom, 1275, Is(v::targetTrigger, 107855))
// 108020 oTriggerLockBlock at 752, 592
QBL_ROOM_CODE(rSwitchRoom, 1276, Is(v::targetTrigger, 107855))
// 108021 oTriggerLockBlock at 784, 592
QBL_ROOM_CODE(rSwitchRoom, 1277, Is(v::targetTrigger, 107855))
// 108022 oTriggerLockBlock at 720, 464
QBL_ROOM_CODE(rSwitchRoom, 1278, Is(v::targetTrigger, 107856))
// 108023 oTriggerLockBlock at 688, 464
QBL_ROOM_CODE(rSwitchRoom, 1279, Is(v::targetTrigger, 107856))
// 108024 oTriggerLockBlock at 208, 400
QBL_ROOM_CODE(rSwitchRoom, 1280, Is(v::targetTrigger, 107857))
// 108025 oTriggerLockBlock at 272, 400
QBL_ROOM_CODE(rSwitchRoom, 1281, Is(v::targetTrigger, 107857))
// 108026 oTriggerLockBlock at 272, 400
QBL_ROOM_CODE(rSwitchRoom, 1282, Is(v::targetTrigger, 107857))
// 108027 oTriggerLockBlock at 240, 400
QBL_ROOM_CODE(rSwitchRoom, 1283, Is(v::targetTrigger, 107857))
// 108028 oTriggerLockBlock at 240, 592
QBL_ROOM_CODE(rSwitchRoom, 1284, Is(v::targetTrigger, 107807))
// 108029 oTriggerLockBlock at 208, 592
QBL_ROOM_CODE(rSwitchRoom, 1285, Is(v::targetTrigger, 107807))
// 108033 oTriggerLockBlock at 688, 432
QBL_ROOM_CODE(rSwitchRoom, 1286, Is(v::targetTrigger, 108032))
// 108034 oTriggerLockBlock at 720, 432
QBL_ROOM_CODE(rSwitchRoom, 1287, Is(v::targetTrigger, 108032))

// rStack
// 108387 oTriggerLockBlock at 304, 624
QBL_ROOM_CODE(rStack, 1288, Is(v::targetTrigger, 106840), Is(v::startActive, 1))
