// The creation codes of the main shaft: its doors and key doors, the lift's
// buttons and lights, the lock blocks chained to the lock-on, and the crates
// and water drawn in front.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmMainShaft
// 100125 oDoor at 768, 3712
QBL_ROOM_CODE(rmMainShaft, 542, Tag("startLeft"), Is(v::doorDestinationRoom, 4), Is(v::doorDestinationX, 848),
              Is(v::doorDestinationY, 608), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100140 oControlBlockPushOnly at 976, 3792
QBL_ROOM_CODE(rmMainShaft, 543, Tag("1"))
// 100156 oDoor at 800, 3424
QBL_ROOM_CODE(rmMainShaft, 544, Tag("4Left"), Is(v::doorDestinationRoom, 8), Is(v::doorDestinationX, 752),
              Is(v::doorDestinationY, 544), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100157 oDoor at 1280, 3040
QBL_ROOM_CODE(rmMainShaft, 545, Tag("3Right"), Is(v::doorDestinationRoom, 10), Is(v::doorDestinationX, 128),
              Is(v::doorDestinationY, 768), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100158 oDoor at 768, 1888
QBL_ROOM_CODE(rmMainShaft, 546, Tag("1Left"), Is(v::doorDestinationRoom, 27), Is(v::doorDestinationX, 624),
              Is(v::doorDestinationY, 672), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100173 oWallCrate at 1120, 3792
QBL_ROOM_CODE(rmMainShaft, 547, Is(v::depth, -1))
// 100174 oWallCrate at 1152, 3792
QBL_ROOM_CODE(rmMainShaft, 548, Is(v::depth, -1))
// 100175 oWallCrate at 896, 3792
QBL_ROOM_CODE(rmMainShaft, 549, Is(v::depth, -1))
// 100188 oDoor at 1232, 3712
QBL_ROOM_CODE(rmMainShaft, 550, Tag("startRight"), Is(v::doorDestinationRoom, 7), Is(v::doorDestinationX, 432),
              Is(v::doorDestinationY, 384), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100202 oTriggerElevatorButton at 880, 3424
QBL_ROOM_CODE(rmMainShaft, 551, Is(v::targetFloor, 0))
// 100203 oTriggerElevatorButton at 1200, 3040
QBL_ROOM_CODE(rmMainShaft, 552, Is(v::targetFloor, 1))
// 100204 oTriggerElevatorButton at 880, 2272
QBL_ROOM_CODE(rmMainShaft, 553, Is(v::targetFloor, 3), Is(v::myDesign, 2))
// 100205 oTriggerElevatorButton at 1168, 2272
QBL_ROOM_CODE(rmMainShaft, 554, Is(v::targetFloor, 3), Is(v::myDesign, 1))
// 100206 oTriggerElevatorButton at 880, 1888
QBL_ROOM_CODE(rmMainShaft, 555, Is(v::targetFloor, 4), Is(v::myDesign, 2))
// 100207 oTriggerElevatorButton at 1168, 1888
QBL_ROOM_CODE(rmMainShaft, 556, Is(v::targetFloor, 4), Is(v::myDesign, 2))
// 100260 oDoor at 1312, 2656
QBL_ROOM_CODE(rmMainShaft, 557, Tag("2HalfRight"), Is(v::doorDestinationRoom, 18), Is(v::doorDestinationX, 336),
              Is(v::doorDestinationY, 576), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100261 oDoor at 736, 2656
QBL_ROOM_CODE(rmMainShaft, 558, Tag("2HalfLeft"), Is(v::doorDestinationRoom, 22), Is(v::doorDestinationX, 800),
              Is(v::doorDestinationY, 768), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100262 oDoor at 1280, 2272
QBL_ROOM_CODE(rmMainShaft, 559, Tag("2Right"), Is(v::doorDestinationRoom, 17), Is(v::doorDestinationX, 224),
              Is(v::doorDestinationY, 608), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100263 oDoor at 768, 2272
QBL_ROOM_CODE(rmMainShaft, 560, Tag("2Left"), Is(v::doorDestinationRoom, 20), Is(v::doorDestinationX, 880),
              Is(v::doorDestinationY, 768), Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100283 oElevatorLight at 1072, 2992
QBL_ROOM_CODE(rmMainShaft, 561, Is(v::currentFloor, 1))
// 100284 oElevatorLight at 1200, 2608
QBL_ROOM_CODE(rmMainShaft, 562, Is(v::currentFloor, 2))
// 100285 oTriggerElevatorButton at 848, 2656
QBL_ROOM_CODE(rmMainShaft, 563, Is(v::targetFloor, 2), Is(v::myDesign, 2))
// 100286 oTriggerElevatorButton at 1200, 2656
QBL_ROOM_CODE(rmMainShaft, 564, Is(v::targetFloor, 2), Is(v::myDesign, 1))
// 100287 oElevatorLight at 1168, 2224
QBL_ROOM_CODE(rmMainShaft, 565, Is(v::currentFloor, 3))
// 100288 oElevatorLight at 880, 1840
QBL_ROOM_CODE(rmMainShaft, 566, Is(v::currentFloor, 4))
// 100341 oElevatorLight at 1024, 1824
QBL_ROOM_CODE(rmMainShaft, 567, Is(v::currentFloor, 4))
// 100342 oElevatorLight at 1168, 1840
QBL_ROOM_CODE(rmMainShaft, 568, Is(v::currentFloor, 4))
// 100343 oElevatorLight at 976, 1824
QBL_ROOM_CODE(rmMainShaft, 569, Is(v::currentFloor, 4))
// 100344 oElevatorLight at 1072, 1824
QBL_ROOM_CODE(rmMainShaft, 570, Is(v::currentFloor, 4))
// 100345 oElevatorLight at 976, 2224
QBL_ROOM_CODE(rmMainShaft, 571, Is(v::currentFloor, 3))
// 100346 oElevatorLight at 1024, 2224
QBL_ROOM_CODE(rmMainShaft, 572, Is(v::currentFloor, 3))
// 100347 oElevatorLight at 1072, 2224
QBL_ROOM_CODE(rmMainShaft, 573, Is(v::currentFloor, 3))
// 100348 oElevatorLight at 880, 2224
QBL_ROOM_CODE(rmMainShaft, 574, Is(v::currentFloor, 3))
// 100349 oElevatorLight at 976, 2608
QBL_ROOM_CODE(rmMainShaft, 575, Is(v::currentFloor, 2))
// 100350 oElevatorLight at 1024, 2608
QBL_ROOM_CODE(rmMainShaft, 576, Is(v::currentFloor, 2))
// 100351 oElevatorLight at 1072, 2608
QBL_ROOM_CODE(rmMainShaft, 577, Is(v::currentFloor, 2))
// 100352 oElevatorLight at 848, 2608
QBL_ROOM_CODE(rmMainShaft, 578, Is(v::currentFloor, 2))
// 100353 oElevatorLight at 1024, 2992
QBL_ROOM_CODE(rmMainShaft, 579, Is(v::currentFloor, 1))
// 100354 oElevatorLight at 976, 2992
QBL_ROOM_CODE(rmMainShaft, 580, Is(v::currentFloor, 1))
// 100355 oElevatorLight at 1200, 2992
QBL_ROOM_CODE(rmMainShaft, 581, Is(v::currentFloor, 1))
// 100361 oWater at 880, 3806
QBL_ROOM_CODE(rmMainShaft, 582, Is(v::depth, -6))
// 100365 oKeyDoor at 864, 3040
QBL_ROOM_CODE(rmMainShaft, 583, Tag("REDDOOR"), Own(v::LockCol, v::RED), Is(v::doorAlwaysSave, 1),
              Is(v::doorDestinationRoom, 9), Is(v::doorDestinationX, 512), Is(v::doorDestinationY, 736),
              Is(v::doorAlwaysSave, 1), Is(v::doorIsExit, 1))
// 100366 oTriggerLockBlock at 896, 2640
QBL_ROOM_CODE(rmMainShaft, 584, Is(v::targetTrigger, 100367))
// 100367 oTriggerLockOn at 1016, 2560
QBL_ROOM_CODE(rmMainShaft, 585, Tag("2HalfLock"), Is(v::targetTrigger, 100285))
// 100368 oTriggerLockBlock at 896, 2608
QBL_ROOM_CODE(rmMainShaft, 586, Is(v::targetTrigger, 100367))
// 100369 oTriggerLockBlock at 1152, 2640
QBL_ROOM_CODE(rmMainShaft, 587, Is(v::targetTrigger, 100367))
// 100370 oTriggerLockBlock at 1152, 2576
QBL_ROOM_CODE(rmMainShaft, 588, Is(v::targetTrigger, 100367))
// 100371 oTriggerLockBlock at 1152, 2608
QBL_ROOM_CODE(rmMainShaft, 589, Is(v::targetTrigger, 100367))
// 100372 oTriggerLockBlock at 896, 2576
QBL_ROOM_CODE(rmMainShaft, 590, Is(v::targetTrigger, 100367))
// 100377 oKeyDoor at 1264, 1888
QBL_ROOM_CODE(rmMainShaft, 591, Tag("BLUEDOOR"), Own(v::LockCol, v::BLUE), Is(v::doorDestinationRoom, 29),
              Is(v::doorDestinationX, 528), Is(v::doorDestinationY, 672), Is(v::doorAlwaysSave, 1),
              Is(v::doorIsExit, 1))
// 100378 oControlBlockPushOnly at 1184, 3696
QBL_ROOM_CODE(rmMainShaft, 592, Tag("2"))
// 100483 oSpiderWeb at 688, 2560
QBL_ROOM_CODE(rmMainShaft, 593, Tag("1"))
