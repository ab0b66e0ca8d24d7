// The creation codes of the library's secret room: the second library
// design, two always-saving doors, 33 webs with a tag each (so each keeps its
// burned state), a button and a catcher with their lock blocks and eyes, the
// sewer look for the catcher and its blocks, a camera region, a hidden-depth
// block-only wall and two aligners.
#include "game/rooms/creation_code.h"

using namespace qbl;
using namespace room_code;

// rmLibrarySecret
// 103334 oController at 96, 0
QBL_ROOM_CODE(rmLibrarySecret, 933, GlobalOwn(v::roomDesign, v::LIBRARY2))
// 103335 oDoor at 800, 768
QBL_ROOM_CODE(rmLibrarySecret, 934, Tag("2"), Is(v::doorDestinationRoom, 3), Is(v::doorDestinationX, 736),
              Is(v::doorDestinationY, 2656), Is(v::doorIsExit, 1), Is(v::doorAlwaysSave, 1))
// 103373 oDoor at 304, 672
QBL_ROOM_CODE(rmLibrarySecret, 935, Tag("1"), Is(v::doorDestinationRoom, 21), Is(v::doorDestinationX, 640),
              Is(v::doorDestinationY, 928), Is(v::doorIsExit, 0), Is(v::doorAlwaysSave, 1))
// 103380 oSpiderWeb at 352, 640
QBL_ROOM_CODE(rmLibrarySecret, 936, Tag("6"))
// 103381 oControlBlockLaser at 656, 624
QBL_ROOM_CODE(rmLibrarySecret, 937, Tag("3"))
// 103388 oSpiderWeb at 608, 608
QBL_ROOM_CODE(rmLibrarySecret, 938, Tag("17"))
// 103389 oSpiderWeb at 576, 608
QBL_ROOM_CODE(rmLibrarySecret, 939, Tag("16"))
// 103390 oSpiderWeb at 448, 576
QBL_ROOM_CODE(rmLibrarySecret, 940, Tag("8"))
// 103391 oSpiderWeb at 544, 608
QBL_ROOM_CODE(rmLibrarySecret, 941, Tag("15"))
// 103392 oSpiderWeb at 224, 640
QBL_ROOM_CODE(rmLibrarySecret, 942, Tag("3"))
// 103393 oSpiderWeb at 224, 576
QBL_ROOM_CODE(rmLibrarySecret, 943, Tag("1"))
// 103394 oSpiderWeb at 832, 672
QBL_ROOM_CODE(rmLibrarySecret, 944, Tag("23"))
// 103395 oSpiderWeb at 832, 704
QBL_ROOM_CODE(rmLibrarySecret, 945, Tag("29"))
// 103396 oSpiderWeb at 768, 672
QBL_ROOM_CODE(rmLibrarySecret, 946, Tag("22"))
// 103397 oSpiderWeb at 704, 672
QBL_ROOM_CODE(rmLibrarySecret, 947, Tag("21"))
// 103398 oTriggerLockBlock at 240, 624
QBL_ROOM_CODE(rmLibrarySecret, 948, Is(v::targetTrigger, 103422))
// 103399 oSpiderWeb at 448, 608
QBL_ROOM_CODE(rmLibrarySecret, 949, Tag("13"))
// 103400 oSpiderWeb at 480, 576
QBL_ROOM_CODE(rmLibrarySecret, 950, Tag("9"))
// 103401 oSpiderWeb at 384, 640
QBL_ROOM_CODE(rmLibrarySecret, 951, Tag("7"))
// 103402 oSpiderWeb at 352, 576
QBL_ROOM_CODE(rmLibrarySecret, 952, Tag("5"))
// 103403 oSpiderWeb at 672, 704
QBL_ROOM_CODE(rmLibrarySecret, 953, Tag("27"))
// 103404 oSpiderWeb at 672, 672
QBL_ROOM_CODE(rmLibrarySecret, 954, Tag("20"))
// 103405 oSpiderWeb at 640, 704
QBL_ROOM_CODE(rmLibrarySecret, 955, Tag("26"))
// 103406 oSpiderWeb at 608, 576
QBL_ROOM_CODE(rmLibrarySecret, 956, Tag("11"))
// 103407 oSpiderWeb at 256, 608
QBL_ROOM_CODE(rmLibrarySecret, 957, Tag("2"))
// 103408 oSpiderWeb at 832, 736
QBL_ROOM_CODE(rmLibrarySecret, 958, Tag("33"))
// 103409 oSpiderWeb at 640, 672
QBL_ROOM_CODE(rmLibrarySecret, 959, Tag("19"))
// 103410 oSpiderWeb at 608, 736
QBL_ROOM_CODE(rmLibrarySecret, 960, Tag("31"))
// 103411 oSpiderWeb at 544, 736
QBL_ROOM_CODE(rmLibrarySecret, 961, Tag("30"))
// 103412 oSpiderWeb at 288, 576
QBL_ROOM_CODE(rmLibrarySecret, 962, Tag("4"))
// 103413 oSpiderWeb at 704, 736
QBL_ROOM_CODE(rmLibrarySecret, 963, Tag("32"))
// 103414 oSpiderWeb at 736, 704
QBL_ROOM_CODE(rmLibrarySecret, 964, Tag("28"))
// 103415 oControlBlockPushOnly at 592, 592
QBL_ROOM_CODE(rmLibrarySecret, 965, Tag("4"))
// 103416 oSpiderWeb at 640, 640
QBL_ROOM_CODE(rmLibrarySecret, 966, Tag("18"))
// 103417 oSpiderWeb at 640, 576
QBL_ROOM_CODE(rmLibrarySecret, 967, Tag("12"))
// 103418 oSpiderWeb at 512, 704
QBL_ROOM_CODE(rmLibrarySecret, 968, Tag("24"))
// 103419 oSpiderWeb at 544, 704
QBL_ROOM_CODE(rmLibrarySecret, 969, Tag("25"))
// 103420 oControlBlockLaser at 528, 752
QBL_ROOM_CODE(rmLibrarySecret, 970, Tag("2"))
// 103421 oSpiderWeb at 512, 576
QBL_ROOM_CODE(rmLibrarySecret, 971, Tag("10"))
// 103422 oTriggerButton at 592, 768
QBL_ROOM_CODE(rmLibrarySecret, 972, Is(v::myDesign, 2))
// 103424 oCameraTarget at 592, 672
QBL_ROOM_CODE(rmLibrarySecret, 973, Is(v::camWeightX, 0.66), Is(v::camWeightY, 0.66))
// 103428 oSpiderWeb at 480, 608
QBL_ROOM_CODE(rmLibrarySecret, 974, Tag("14"))
// 103435 oControlBlockLaser at 368, 784
QBL_ROOM_CODE(rmLibrarySecret, 975, Tag("1"))
// 103436 oLaserCatcher at 368, 848
QBL_ROOM_CODE(rmLibrarySecret, 976, Is(v::myDesign, 0))
// 103437 oTriggerLockBlock at 304, 752
QBL_ROOM_CODE(rmLibrarySecret, 977, Is(v::targetTrigger, 103436), Is(v::myDesign, 0))
// 103438 oBunny at 240, 832
QBL_ROOM_CODE(rmLibrarySecret, 978, Tag("puddlefen"))
// 103439 oWallEyeRed at 344, 616
QBL_ROOM_CODE(rmLibrarySecret, 979, Is(v::targetTrigger, 103422))
// 103440 oWallEyeRed at 584, 664
QBL_ROOM_CODE(rmLibrarySecret, 980, Is(v::targetTrigger, 103422))
// 103443 oTriggerLockBlock at 304, 784
QBL_ROOM_CODE(rmLibrarySecret, 981, Is(v::targetTrigger, 103436), Is(v::myDesign, 0))
// 103444 oTriggerLockBlock at 304, 816
QBL_ROOM_CODE(rmLibrarySecret, 982, Is(v::targetTrigger, 103436), Is(v::myDesign, 0))
// 103445 oWallEyeGreen at 328, 776
QBL_ROOM_CODE(rmLibrarySecret, 983, Is(v::targetTrigger, 103436))
// 103446 oWallEyeGreen at 360, 808
QBL_ROOM_CODE(rmLibrarySecret, 984, Is(v::targetTrigger, 103436))
// 103448 oSuperSecret at 488, 584
QBL_ROOM_CODE(rmLibrarySecret, 985, Tag("1"))
// 103475 oBlockOnlyWall at 480, 736
QBL_ROOM_CODE(rmLibrarySecret, 986, Is(v::depth, 1))
// 103481 oAligner at 368, 752
QBL_ROOM_CODE(rmLibrarySecret, 987, Is(v::doY, 0))
// 103482 oAligner at 368, 656
QBL_ROOM_CODE(rmLibrarySecret, 988, Is(v::doY, 0))
