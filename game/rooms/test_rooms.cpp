// The creation codes of five test rooms off the route: a powered block and
// lock blocks on buttons, and the doors between the first two. The lock blocks
// of rPodium name rmTest2's button, which is no instance there: they read it
// as off and stay solid, as the room gives them.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmTest1
// 105325 oControlBlockPowered at 968, 1056
QBL_ROOM_CODE(rmTest1, 1220, Is(v::targetTrigger, 105326))
// 105375 oDoor at 1144, 1120
QBL_ROOM_CODE(rmTest1, 1221, Is(v::doorDestinationRoom, 36), Is(v::doorDestinationX, 624), Is(v::doorDestinationY, 544),
              Is(v::doorIsExit, 1))
// 105383 oDoor at 952, 1120
QBL_ROOM_CODE(rmTest1, 1222, Is(v::doorDestinationRoom, 36), Is(v::doorDestinationX, 624), Is(v::doorDestinationY, 544),
              Is(v::doorIsExit, 1))

// rmTest2
// 105442 oTriggerLockBlock at 464, 528
QBL_ROOM_CODE(rmTest2, 1223, Is(v::targetTrigger, 105441))
// 105443 oTriggerLockBlock at 464, 496
QBL_ROOM_CODE(rmTest2, 1224, Is(v::targetTrigger, 105441))
// 105444 oTriggerLockBlock at 432, 432
QBL_ROOM_CODE(rmTest2, 1225, Is(v::targetTrigger, 105441))
// 105445 oTriggerLockBlock at 400, 432
QBL_ROOM_CODE(rmTest2, 1226, Is(v::targetTrigger, 105441))
// 105449 oTriggerLockBlock at 368, 432
QBL_ROOM_CODE(rmTest2, 1227, Is(v::targetTrigger, 105441))
// 105451 oTriggerLockBlock at 336, 432
QBL_ROOM_CODE(rmTest2, 1228, Is(v::targetTrigger, 105441))
// 105468 oDoor at 576, 464
QBL_ROOM_CODE(rmTest2, 1229, Is(v::doorDestinationRoom, 35), Is(v::doorDestinationX, 1192),
              Is(v::doorDestinationY, 1200))

// rExplore
// 105690 oTriggerLockBlock at 784, 496
QBL_ROOM_CODE(rExplore, 1230, Is(v::targetTrigger, 105677), Is(v::startActive, 1))
// 105911 oTriggerLockBlock at 592, 432
QBL_ROOM_CODE(rExplore, 1231, Is(v::targetTrigger, 105677), Is(v::startActive, 1))
// 105912 oTriggerLockBlock at 816, 496
QBL_ROOM_CODE(rExplore, 1232, Is(v::targetTrigger, 105677), Is(v::startActive, 1))
// 105913 oTriggerLockBlock at 816, 464
QBL_ROOM_CODE(rExplore, 1233, Is(v::targetTrigger, 105677), Is(v::startActive, 1))
// 106022 oTriggerLockBlock at 496, 912
QBL_ROOM_CODE(rExplore, 1234, Is(v::targetTrigger, 106023))
// 106024 oTriggerLockBlock at 496, 880
QBL_ROOM_CODE(rExplore, 1235, Is(v::targetTrigger, 106023))
// 106025 oTriggerLockBlock at 496, 848
QBL_ROOM_CODE(rExplore, 1236, Is(v::targetTrigger, 106023))

// rPodium
// 106108 oTriggerLockBlock at 464, 528
QBL_ROOM_CODE(rPodium, 1237, Is(v::targetTrigger, 105441))
// 106109 oTriggerLockBlock at 464, 496
QBL_ROOM_CODE(rPodium, 1238, Is(v::targetTrigger, 105441))
// 106110 oTriggerLockBlock at 432, 432
QBL_ROOM_CODE(rPodium, 1239, Is(v::targetTrigger, 105441))
// 106111 oTriggerLockBlock at 400, 432
QBL_ROOM_CODE(rPodium, 1240, Is(v::targetTrigger, 105441))
// 106115 oTriggerLockBlock at 368, 432
QBL_ROOM_CODE(rPodium, 1241, Is(v::targetTrigger, 105441))
// 106117 oTriggerLockBlock at 336, 432
QBL_ROOM_CODE(rPodium, 1242, Is(v::targetTrigger, 105441))

// rTest_CrateFall
// 106158 oTriggerLockBlock at 320, 112
QBL_ROOM_CODE(rTest_CrateFall, 1243, Is(v::targetTrigger, 106156))
