#include "tools/game_route.h"

#include <cstring>

#include "tools/route_steps.h"

namespace qbw {

using namespace route;

const char* ItemGlobal(Item item) {
    static const char* const kGlobals[kItemCount] = {"hasWand", "hasRedKey",      "hasGreenKey", "hasBlueKey",
                                                     "hasSkull", "hasWateringCan", "hasBook"};
    return kGlobals[item];
}

namespace {

// The rooms' saved sections where the route comes back to them.
// The main shaft as its first door left it: the push-only block at the crates.
constexpr const char* kShaftAfterTheFirstRooms = "bucketCurrentStop=10 bucketStopUnlocked_0=1 bucketStopUnlocked_1=1 bucketStopUnlocked_2=0 "
                  "bucketStopUnlocked_3=0 bucketStopUnlocked_4=0 bucketStopUnlocked_5=0 bucketStopUnlocked_6=0 "
                  "bucketStopUnlocked_7=0 bucketStopUnlocked_8=0 bucketStopUnlocked_9=0 oControlBlockPushOnly_1_x=928 "
                  "oControlBlockPushOnly_1_y=3792 oControlBlockPushOnly_2_x=1184 oControlBlockPushOnly_2_y=3696 "
                  "oDoor_1Left_doorIsSolved=0 oDoor_2HalfLeft_doorIsSolved=0 oDoor_2HalfRight_doorIsSolved=0 "
                  "oDoor_2Left_doorIsSolved=0 oDoor_2Right_doorIsSolved=0 oDoor_3Right_doorIsSolved=0 "
                  "oDoor_4Left_doorIsSolved=0 oDoor_startLeft_doorIsSolved=1 oDoor_startRight_doorIsSolved=0 "
                  "oKeyDoor_BLUEDOOR_Locked=1 oKeyDoor_REDDOOR_Locked=1 oSpiderWeb_1_burned=0 "
                  "oTriggerLockOn_2HalfLock_on=0 roomBEAT=1";
// The same after the third room's door: the push-only block on its ledge pushed down onto the crates.
constexpr const char* kShaftAfterTheThirdRoom =
    "bucketCurrentStop=10 bucketStopUnlocked_0=1 bucketStopUnlocked_1=1 bucketStopUnlocked_2=0 "
    "bucketStopUnlocked_3=0 bucketStopUnlocked_4=0 bucketStopUnlocked_5=0 bucketStopUnlocked_6=0 "
    "bucketStopUnlocked_7=0 bucketStopUnlocked_8=0 bucketStopUnlocked_9=0 oControlBlockPushOnly_1_x=928 "
    "oControlBlockPushOnly_1_y=3792 oControlBlockPushOnly_2_x=1161 oControlBlockPushOnly_2_y=3760 "
    "oDoor_1Left_doorIsSolved=0 oDoor_2HalfLeft_doorIsSolved=0 oDoor_2HalfRight_doorIsSolved=0 "
    "oDoor_2Left_doorIsSolved=0 oDoor_2Right_doorIsSolved=0 oDoor_3Right_doorIsSolved=0 "
    "oDoor_4Left_doorIsSolved=0 oDoor_startLeft_doorIsSolved=1 oDoor_startRight_doorIsSolved=0 "
    "oKeyDoor_BLUEDOOR_Locked=1 oKeyDoor_REDDOOR_Locked=1 oSpiderWeb_1_burned=0 "
    "oTriggerLockOn_2HalfLock_on=0 roomBEAT=1";
// The first room as its exit to the second room left it: its blocks pushed into the pit.
constexpr const char* kFirstRoomPassed = "oControlBlockPushOnly_1_x=432 oControlBlockPushOnly_1_y=656 oControlBlock_1_x=680 oControlBlock_1_y=656 "
                  "oControlBlock_2_x=720 oControlBlock_2_y=496 oControlBlock_3_x=464 oControlBlock_3_y=336 "
                  "oControlBlock_4_x=592 oControlBlock_4_y=336 oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=1 "
                  "oDoor_3_doorIsSolved=0 oSuperSecret_1_found=0 roomBEAT=0";

}  // namespace

const std::vector<Crossing>& RouteCrossings() {
    static const std::vector<Crossing> kRoute = {
        {.name = "NewGameToTheFirstRoom", .room = "rmMainShaft", .newGame = true, .leadsTo = "rmFirstRoom",
         .steps = NewGameToTheFirstRoom},
        {.name = "FirstRoomToTheSecondRoom", .room = "rmFirstRoom", .x = 848, .y = 608, .leadsTo = "rmSecondRoom",
         .steps = FirstRoomToTheSecondRoom},
        {.name = "SecondRoomToTheWandRoom", .room = "rmSecondRoom", .x = 880, .y = 320, .leadsTo = "rmWandRoom",
         .eyes = {100780}, .steps = SecondRoomToTheWandRoom},
        {.name = "WandRoomTakesTheWand", .room = "rmWandRoom", .x = 176, .y = 416, .leadsTo = "rmThirdRoom",
         .items = {kWand}, .steps = WandRoomTakesTheWand},
        {.name = "ThirdRoomToTheMainShaft", .room = "rmThirdRoom", .x = 304, .y = 704, .leadsTo = "rmMainShaft",
         .steps = ThirdRoomToTheMainShaft},
        {.name = "MainShaftBackToTheFirstRoom", .room = "rmMainShaft", .x = 1232, .y = 3712, .leadsTo = "rmFirstRoom",
         .saved = kShaftAfterTheFirstRooms, .steps = MainShaftBackToTheFirstRoom},
        {.name = "FirstRoomToTheSewers", .room = "rmFirstRoom", .x = 848, .y = 608, .leadsTo = "rmSewerExt",
         .saved = kFirstRoomPassed, .steps = FirstRoomToTheSewers},
        {.name = "SewerExtToTheMainShaft", .room = "rmSewerExt", .x = 240, .y = 640, .leadsTo = "rmMainShaft",
         .steps = SewerExtToTheMainShaft},
        {.name = "MainShaftRidesToTheGrass", .room = "rmMainShaft", .x = 800, .y = 3424, .leadsTo = "rmGrassLand",
         .saved = kShaftAfterTheThirdRoom, .steps = MainShaftRidesToTheGrass},
        {.name = "GrassLandToGrassLand2", .room = "rmGrassLand", .x = 128, .y = 768, .leadsTo = "rmGrassLand2",
         .steps = GrassLandToGrassLand2},
        {.name = "GrassLand2ToGrassLand3", .room = "rmGrassLand2", .x = 544, .y = 768, .leadsTo = "rmGrassLand3",
         .eyes = {101621}, .steps = GrassLand2ToGrassLand3},
        {.name = "Library5ToTheShrine",
         .room = "rmLibrary5",
         .x = 304,
         .y = 800,
         .leadsTo = "rmLibraryShrine",
         .steps = Library5ToTheShrine},
        {.name = "LibraryShrineTakesTheBlueKey",
         .room = "rmLibraryShrine",
         .x = 256,
         .y = 448,
         .leadsTo = "rmLibrary5",
         .items = {kBlueKey},
         .steps = LibraryShrineTakesTheBlueKey},
        {.name = "Library5FromTheShrineToLibrary7",
         .room = "rmLibrary5",
         .x = 496,
         .y = 352,
         .leadsTo = "rmLibrary7",
         .steps = Library5FromTheShrineToLibrary7},
    };
    return kRoute;
}

const std::vector<Crossing>& SideCrossings() {
    static const std::vector<Crossing> kSide = {
        {.name = "ThirdRoomEyeAndBunny", .room = "rmThirdRoom", .x = 304, .y = 704, .eyes = {101026},
         .bunnies = {101001}, .from = "ThirdRoomToTheMainShaft", .steps = ThirdRoomEyeAndBunny},
        {.name = "GrassLandBunnyAndEye", .room = "rmGrassLand", .x = 128, .y = 768, .eyes = {101468},
         .bunnies = {101409}, .from = "GrassLandToGrassLand2", .steps = GrassLandBunnyAndEye},
        {.name = "GrassLand2Bunny", .room = "rmGrassLand2", .x = 544, .y = 768, .bunnies = {101526},
         .from = "GrassLand2ToGrassLand3", .steps = GrassLand2Bunny},
        {.name = "FirstRoomEye", .room = "rmFirstRoom", .x = 848, .y = 608, .eyes = {100618}, .saved = kFirstRoomPassed,
         .from = "FirstRoomToTheSewers", .steps = FirstRoomEye},
    };
    return kSide;
}

Progress ProgressAt(const Crossing& crossing) {
    Progress p;
    const char* until = crossing.from ? crossing.from : crossing.name;
    for (const Crossing& c : RouteCrossings()) {
        if (std::strcmp(c.name, until) == 0) break;
        for (Item item : c.items) p.items[item] = true;
        p.secrets += static_cast<int>(c.eyes.size());
        p.bunnies += static_cast<int>(c.bunnies.size());
    }
    return p;
}

ReplayPlan WholeGameReplay() {
    ReplayPlan p;
    for (const Crossing& c : RouteCrossings()) {
        p.Mark(c.name);
        c.steps(p);
    }
    return p;
}

}  // namespace qbw
