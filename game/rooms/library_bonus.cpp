// The creation codes of the blue bonus room: the library design, 28 tagged
// webs, nine laser makers, player-only walls and nine of the lock blocks in
// the sewer look, a button latched by a lock-on that drives all sixteen lock
// blocks (five inverted), nine hidden block-only walls under the player-only
// walls, a camera region and the unlocked blue key door back.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibraryBonus
// 104210 oController at 0, 0
QBL_ROOM_CODE(rmLibraryBonus, 1083, GlobalOwn(v::roomDesign, v::LIBRARY))
// 104211 oSpiderWeb at 384, 320
QBL_ROOM_CODE(rmLibraryBonus, 1084, Tag("22"))
// 104212 oSpiderWeb at 640, 384
QBL_ROOM_CODE(rmLibraryBonus, 1085, Tag("9"))
// 104213 oSpiderWeb at 544, 288
QBL_ROOM_CODE(rmLibraryBonus, 1086, Tag("5"))
// 104214 oSpiderWeb at 384, 416
QBL_ROOM_CODE(rmLibraryBonus, 1087, Tag("20"))
// 104215 oSpiderWeb at 384, 448
QBL_ROOM_CODE(rmLibraryBonus, 1088, Tag("19"))
// 104216 oSpiderWeb at 576, 512
QBL_ROOM_CODE(rmLibraryBonus, 1089, Tag("13"))
// 104217 oSpiderWeb at 640, 480
QBL_ROOM_CODE(rmLibraryBonus, 1090, Tag("11"))
// 104218 oSpiderWeb at 640, 416
QBL_ROOM_CODE(rmLibraryBonus, 1091, Tag("10"))
// 104219 oSpiderWeb at 640, 512
QBL_ROOM_CODE(rmLibraryBonus, 1092, Tag("12"))
// 104220 oSpiderWeb at 480, 288
QBL_ROOM_CODE(rmLibraryBonus, 1093, Tag("3"))
// 104221 oSpiderWeb at 416, 512
QBL_ROOM_CODE(rmLibraryBonus, 1094, Tag("17"))
// 104222 oLaserMaker at 272, 528
QBL_ROOM_CODE(rmLibraryBonus, 1095, Is(v::myDesign, 0))
// 104223 oLaserMaker at 400, 176
QBL_ROOM_CODE(rmLibraryBonus, 1096, Is(v::myDesign, 0))
// 104224 oLaserMaker at 784, 304
QBL_ROOM_CODE(rmLibraryBonus, 1097, Is(v::myDesign, 0))
// 104225 oLaserMaker at 656, 656
QBL_ROOM_CODE(rmLibraryBonus, 1098, Is(v::myDesign, 0))
// 104226 oTriggerLockBlock at 304, 528
QBL_ROOM_CODE(rmLibraryBonus, 1099, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104230 oTriggerLockOn at 512, 352
QBL_ROOM_CODE(rmLibraryBonus, 1100, Tag("1"), Is(v::targetTrigger, 104229))
// 104232 oLaserMaker at 400, 656
QBL_ROOM_CODE(rmLibraryBonus, 1101, Is(v::myDesign, 0))
// 104233 oLaserMaker at 272, 304
QBL_ROOM_CODE(rmLibraryBonus, 1102, Is(v::myDesign, 0))
// 104234 oLaserMaker at 656, 176
QBL_ROOM_CODE(rmLibraryBonus, 1103, Is(v::myDesign, 0))
// 104235 oLaserMaker at 784, 528
QBL_ROOM_CODE(rmLibraryBonus, 1104, Is(v::myDesign, 0))
// 104236 oSuperSecret at 520, 168
QBL_ROOM_CODE(rmLibraryBonus, 1105, Tag("1"))
// 104243 oSpiderWeb at 544, 512
QBL_ROOM_CODE(rmLibraryBonus, 1106, Tag("14"))
// 104244 oSpiderWeb at 384, 480
QBL_ROOM_CODE(rmLibraryBonus, 1107, Tag("18"))
// 104245 oSpiderWeb at 384, 384
QBL_ROOM_CODE(rmLibraryBonus, 1108, Tag("21"))
// 104246 oSpiderWeb at 512, 288
QBL_ROOM_CODE(rmLibraryBonus, 1109, Tag("4"))
// 104247 oLaserMaker at 528, 112
QBL_ROOM_CODE(rmLibraryBonus, 1110, Is(v::myDesign, 0))
// 104248 oTriggerLockBlock at 496, 336
QBL_ROOM_CODE(rmLibraryBonus, 1111, Is(v::targetTrigger, 104230))
// 104249 oTriggerLockBlock at 528, 336
QBL_ROOM_CODE(rmLibraryBonus, 1112, Is(v::targetTrigger, 104230))
// 104250 oTriggerLockBlock at 560, 336
QBL_ROOM_CODE(rmLibraryBonus, 1113, Is(v::targetTrigger, 104230))
// 104251 oTriggerLockBlock at 624, 400
QBL_ROOM_CODE(rmLibraryBonus, 1114, Is(v::targetTrigger, 104230), Is(v::startActive, 1))
// 104252 oTriggerLockBlock at 624, 432
QBL_ROOM_CODE(rmLibraryBonus, 1115, Is(v::targetTrigger, 104230), Is(v::startActive, 1))
// 104253 oTriggerLockBlock at 432, 400
QBL_ROOM_CODE(rmLibraryBonus, 1116, Is(v::targetTrigger, 104230), Is(v::startActive, 1))
// 104254 oTriggerLockBlock at 432, 432
QBL_ROOM_CODE(rmLibraryBonus, 1117, Is(v::targetTrigger, 104230), Is(v::startActive, 1))
// 104255 oControlBlockNoGrav at 288, 416
QBL_ROOM_CODE(rmLibraryBonus, 1118, Tag("1"))
// 104256 oControlBlockNoGrav at 768, 416
QBL_ROOM_CODE(rmLibraryBonus, 1119, Tag("3"))
// 104257 oControlBlockLaser at 528, 208
QBL_ROOM_CODE(rmLibraryBonus, 1120, Tag("2"))
// 104258 oControlBlockLaser at 528, 560
QBL_ROOM_CODE(rmLibraryBonus, 1121, Tag("4"))
// 104259 oSpiderWeb at 384, 288
QBL_ROOM_CODE(rmLibraryBonus, 1122, Tag("1"))
// 104260 oSpiderWeb at 608, 288
QBL_ROOM_CODE(rmLibraryBonus, 1123, Tag("6"))
// 104261 oSpiderWeb at 640, 320
QBL_ROOM_CODE(rmLibraryBonus, 1124, Tag("7"))
// 104262 oSpiderWeb at 640, 352
QBL_ROOM_CODE(rmLibraryBonus, 1125, Tag("8"))
// 104263 oSpiderWeb at 448, 288
QBL_ROOM_CODE(rmLibraryBonus, 1126, Tag("2"))
// 104264 oSpiderWeb at 448, 160
QBL_ROOM_CODE(rmLibraryBonus, 1127, Tag("23"))
// 104265 oSpiderWeb at 512, 512
QBL_ROOM_CODE(rmLibraryBonus, 1128, Tag("15"))
// 104266 oSpiderWeb at 480, 512
QBL_ROOM_CODE(rmLibraryBonus, 1129, Tag("16"))
// 104366 oTriggerLockBlock at 400, 624
QBL_ROOM_CODE(rmLibraryBonus, 1130, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104367 oTriggerLockBlock at 656, 624
QBL_ROOM_CODE(rmLibraryBonus, 1131, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104368 oTriggerLockBlock at 752, 528
QBL_ROOM_CODE(rmLibraryBonus, 1132, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104369 oTriggerLockBlock at 752, 304
QBL_ROOM_CODE(rmLibraryBonus, 1133, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104370 oTriggerLockBlock at 656, 208
QBL_ROOM_CODE(rmLibraryBonus, 1134, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104371 oTriggerLockBlock at 400, 208
QBL_ROOM_CODE(rmLibraryBonus, 1135, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104372 oTriggerLockBlock at 304, 304
QBL_ROOM_CODE(rmLibraryBonus, 1136, Is(v::myDesign, 0), Is(v::targetTrigger, 104230))
// 104373 oTriggerLockBlock at 528, 144
QBL_ROOM_CODE(rmLibraryBonus, 1137, Is(v::myDesign, 0), Is(v::targetTrigger, 104230), Is(v::startActive, 1))
// 104374 oBlockOnlyWall at 512, 128
QBL_ROOM_CODE(rmLibraryBonus, 1138, Is(v::visible, 0))
// 104375 oSpiderWeb at 256, 352
QBL_ROOM_CODE(rmLibraryBonus, 1139, Tag("27"))
// 104376 oSpiderWeb at 768, 448
QBL_ROOM_CODE(rmLibraryBonus, 1140, Tag("25"))
// 104377 oSpiderWeb at 704, 256
QBL_ROOM_CODE(rmLibraryBonus, 1141, Tag("24"))
// 104378 oSpiderWeb at 704, 576
QBL_ROOM_CODE(rmLibraryBonus, 1142, Tag("26"))
// 104379 oSpiderWeb at 448, 352
QBL_ROOM_CODE(rmLibraryBonus, 1143, Tag("28"))
// 104380 oPlayerOnlyWall at 288, 288
QBL_ROOM_CODE(rmLibraryBonus, 1144, Is(v::myDesign, 0))
// 104381 oPlayerOnlyWall at 640, 192
QBL_ROOM_CODE(rmLibraryBonus, 1145, Is(v::myDesign, 0))
// 104382 oPlayerOnlyWall at 512, 128
QBL_ROOM_CODE(rmLibraryBonus, 1146, Is(v::myDesign, 0))
// 104383 oPlayerOnlyWall at 288, 512
QBL_ROOM_CODE(rmLibraryBonus, 1147, Is(v::myDesign, 0))
// 104384 oPlayerOnlyWall at 384, 608
QBL_ROOM_CODE(rmLibraryBonus, 1148, Is(v::myDesign, 0))
// 104385 oPlayerOnlyWall at 640, 608
QBL_ROOM_CODE(rmLibraryBonus, 1149, Is(v::myDesign, 0))
// 104386 oPlayerOnlyWall at 736, 512
QBL_ROOM_CODE(rmLibraryBonus, 1150, Is(v::myDesign, 0))
// 104387 oPlayerOnlyWall at 736, 288
QBL_ROOM_CODE(rmLibraryBonus, 1151, Is(v::myDesign, 0))
// 104388 oPlayerOnlyWall at 384, 192
QBL_ROOM_CODE(rmLibraryBonus, 1152, Is(v::myDesign, 0))
// 104389 oBlockOnlyWall at 384, 192
QBL_ROOM_CODE(rmLibraryBonus, 1153, Is(v::visible, 0))
// 104390 oBlockOnlyWall at 640, 192
QBL_ROOM_CODE(rmLibraryBonus, 1154, Is(v::visible, 0))
// 104391 oBlockOnlyWall at 736, 288
QBL_ROOM_CODE(rmLibraryBonus, 1155, Is(v::visible, 0))
// 104392 oBlockOnlyWall at 736, 512
QBL_ROOM_CODE(rmLibraryBonus, 1156, Is(v::visible, 0))
// 104393 oBlockOnlyWall at 640, 608
QBL_ROOM_CODE(rmLibraryBonus, 1157, Is(v::visible, 0))
// 104394 oBlockOnlyWall at 384, 608
QBL_ROOM_CODE(rmLibraryBonus, 1158, Is(v::visible, 0))
// 104395 oBlockOnlyWall at 288, 512
QBL_ROOM_CODE(rmLibraryBonus, 1159, Is(v::visible, 0))
// 104396 oBlockOnlyWall at 288, 288
QBL_ROOM_CODE(rmLibraryBonus, 1160, Is(v::visible, 0))
// 104405 oCameraTarget at 528, 416
QBL_ROOM_CODE(rmLibraryBonus, 1161, Is(v::camWeightX, 0.25), Is(v::camWeightY, 0.25))
// 104437 oKeyDoor at 528, 672
QBL_ROOM_CODE(rmLibraryBonus, 1162, Tag("1"), Own(v::LockCol, v::BLUE), Is(v::lockLocked, 0),
              Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 1264), Is(v::doorDestinationY, 1888),
              Is(v::doorIsExit, 1))
