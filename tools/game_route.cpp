/*
 * Holds a playthrough of the game as data: crossings, each a visit to one room with its arrival
 * point, what it collects and the steps that play it. The route's table is in playing order, each
 * crossing leading to the room of the next; the side table hangs eyes, bunnies, other doors and
 * deaths on points of that route. SavedAt and ProgressAt work out from the tables what a single
 * crossing starts with, and WholeGameReplay joins the route's steps into one plan. Saved sections
 * are texts of key=value pairs parted by blanks, and later states are derived from earlier ones by
 * replacing pairs.
 */
#include "tools/game_route.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/route_steps.h"

namespace qbw {

using namespace route;

const char* ItemGlobal(Item item) {
    // Indexed by the item's value, so the names must stay in the order of the Item values. The
    // size is kItemCount: one name too many does not compile, but an item added without a name
    // here leaves a null pointer in the last place.
    static const char* const kGlobals[kItemCount] = {"hasWand", "hasRedKey",      "hasGreenKey", "hasBlueKey",
                                                     "hasSkull", "hasWateringCan", "hasBook"};
    return kGlobals[item];
}

// Gives a copy of a saved section in which some pairs have new values. With the section "a=1 b=2
// c=3" and the change "b=7" the result is "a=1 b=7 c=3": the order stays, and pairs that are not
// named stay as they were. Several changes may be given at once, and they are applied from left to
// right.
std::string Changed(const char* section, const char* changes) {
    // Extraction from the streams splits at white space, so neither a key nor a value may contain
    // a blank. Line breaks and repeated blanks in the input do no harm; the result has single
    // blanks.
    std::istringstream pairs(section), wanted(changes);
    std::vector<std::string> out;
    for (std::string pair; pairs >> pair;) out.push_back(pair);
    for (std::string change; wanted >> change;) {
        // The key is taken together with its equals sign, so that "a=" finds "a=1" but not "ab=1".
        // Every change must contain the sign: without one, npos + 1 wraps round to 0, the key is
        // empty and the first pair of the section matches.
        const std::string key = change.substr(0, change.find('=') + 1);
        auto it = std::find_if(out.begin(), out.end(), [&](const std::string& pair) { return pair.starts_with(key); });
        // A change can replace a pair but not add one. A key the section lacks ends the program
        // with its name on stderr, so a misspelt key cannot pass as a section that was changed,
        // and a crossing is not played from a state nobody meant.
        if (it == out.end()) {
            std::fprintf(stderr, "no %s in the section to change\n", key.c_str());
            std::abort();
        }
        *it = change;
    }
    std::string joined;
    // The blank goes in front of each pair but the first, so the result has the form of the input
    // and could be changed again.
    for (const std::string& pair : out) joined += (joined.empty() ? "" : " ") + pair;
    return joined;
}

namespace {

// The rooms' saved sections where the route comes back to them.
// The main shaft's section: where the bucket stands and which stops are
// open, the door its last exit marked solved (if any), the key doors, and
// whether the push-only block on the third room door's ledge was pushed down
// onto the crates.
std::string Shaft(int stop, std::initializer_list<int> open, const char* solved, bool redOpen, bool blueOpen,
                  bool blockDown) {
    // Traced for the visit that goes to rmLibraryBonus, which passes stop 3, open stops 0, 1 and
    // 3, the door 2Left, red open, blue shut and the block down: the text begins with
    // bucketCurrentStop=3, has oDoor_2Left_doorIsSolved=1 among the door marks, and then the red
    // door with Locked=0 and the blue one with Locked=1.
    std::string s = "bucketCurrentStop=" + std::to_string(stop);
    // Stops 0 to 9 each get a pair, open or not. With 0, 1 and 3 open, those three end in =1 and
    // the other seven in =0. A number outside this range in the list of open stops is ignored. The
    // current stop is not bound to the range: the route passes 10 on its first two returns, for
    // which no unlock pair is written.
    for (int k = 0; k < 10; ++k) {
        const bool on = std::find(open.begin(), open.end(), k) != open.end();
        s += " bucketStopUnlocked_" + std::to_string(k) + (on ? "=1" : "=0");
    }
    // These names are the middle part of the door variables and have to match what the callers
    // pass: "3Right" sets oDoor_3Right_doorIsSolved. At most one door is marked, as the names are
    // distinct, and a name that is not in this list marks none without any message.
    for (const char* door : {"1Left", "2HalfLeft", "2HalfRight", "2Left", "2Right", "3Right", "4Left", "startLeft",
                             "startRight"}) {
        s += std::string(" oDoor_") + door + "_doorIsSolved=" + (std::string(door) == solved ? "1" : "0");
    }
    // The parameters say open but the pairs say locked, so the sense is turned round: true writes
    // 0.
    s += std::string(" oKeyDoor_REDDOOR_Locked=") + (redOpen ? "0" : "1");
    s += std::string(" oKeyDoor_BLUEDOOR_Locked=") + (blueOpen ? "0" : "1");
    // The first push-only block stands at the same place on each return of the route to the shaft,
    // so it is written as a constant and not passed in.
    s += " oControlBlockPushOnly_1_x=928 oControlBlockPushOnly_1_y=3792";
    // The fallen position is 23 pixels further left and 64 lower than the one on the ledge: from
    // (1184, 3696) to (1161, 3760), with y growing downwards.
    s += blockDown ? " oControlBlockPushOnly_2_x=1161 oControlBlockPushOnly_2_y=3760"
                   : " oControlBlockPushOnly_2_x=1184 oControlBlockPushOnly_2_y=3696";
    // The web, the half lock and the beaten mark do not change between the route's returns. A
    // visit that found one of them different would need a further parameter here.
    return s + " oSpiderWeb_1_burned=0 oTriggerLockOn_2HalfLock_on=0 roomBEAT=1";
}
// The first room as its exit to the second room left it: its blocks pushed into the pit.
constexpr const char* kFirstRoomPassed = "oControlBlockPushOnly_1_x=432 oControlBlockPushOnly_1_y=656 oControlBlock_1_x=680 oControlBlock_1_y=656 "
                  "oControlBlock_2_x=720 oControlBlock_2_y=496 oControlBlock_3_x=464 oControlBlock_3_y=336 "
                  "oControlBlock_4_x=592 oControlBlock_4_y=336 oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=1 "
                  "oDoor_3_doorIsSolved=0 oSuperSecret_1_found=0 roomBEAT=0";

// rmLibrary5 as its shrine door left it: the laser blocks turned to open the
// shaft's locks, the no-gravity block up under the shrine door's ledge.
constexpr const char* kLibrary5AfterTheShaftRide =
    "oControlBlockLaser_2_rotate=90 oControlBlockLaser_2_x=560 oControlBlockLaser_2_y=496 "
    "oControlBlockLaser_3_rotate=270 oControlBlockLaser_3_x=432 oControlBlockLaser_3_y=624 "
    "oControlBlockNoGrav_1_x=496 oControlBlockNoGrav_1_y=421 oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=0 "
    "oDoor_3_doorIsSolved=1 oDoor_4_doorIsSolved=0 oSpiderWeb_1_burned=0 oSpiderWeb_2_burned=0 "
    "oSpiderWeb_3_burned=0 oSuperSecret_1_found=0 roomBEAT=0";
// rmLibrarySecret as the bunny's crossing leaves it by the door to the main
// shaft: the push-only block fallen onto the button, the laser block over
// the catcher in the beam's row, the webs the beam burned.
constexpr const char* kLibrarySecretAfterTheBunny =
    "oBunny_puddlefen_isCaught=1 oControlBlockLaser_1_rotate=270 oControlBlockLaser_1_x=380 "
    "oControlBlockLaser_1_y=624 oControlBlockLaser_2_rotate=0 oControlBlockLaser_2_x=528 "
    "oControlBlockLaser_2_y=752 oControlBlockLaser_3_rotate=0 oControlBlockLaser_3_x=656 "
    "oControlBlockLaser_3_y=624 oControlBlockPushOnly_4_x=592 oControlBlockPushOnly_4_y=749 "
    "oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=1 oSpiderWeb_10_burned=0 oSpiderWeb_11_burned=0 "
    "oSpiderWeb_12_burned=0 oSpiderWeb_13_burned=1 oSpiderWeb_14_burned=1 oSpiderWeb_15_burned=1 "
    "oSpiderWeb_16_burned=1 oSpiderWeb_17_burned=1 oSpiderWeb_18_burned=0 oSpiderWeb_19_burned=0 "
    "oSpiderWeb_1_burned=0 oSpiderWeb_20_burned=0 oSpiderWeb_21_burned=0 oSpiderWeb_22_burned=0 "
    "oSpiderWeb_23_burned=0 oSpiderWeb_24_burned=0 oSpiderWeb_25_burned=0 oSpiderWeb_26_burned=0 "
    "oSpiderWeb_27_burned=0 oSpiderWeb_28_burned=0 oSpiderWeb_29_burned=0 oSpiderWeb_2_burned=1 "
    "oSpiderWeb_30_burned=0 oSpiderWeb_31_burned=0 oSpiderWeb_32_burned=0 oSpiderWeb_33_burned=0 "
    "oSpiderWeb_3_burned=0 oSpiderWeb_4_burned=0 oSpiderWeb_5_burned=0 oSpiderWeb_6_burned=1 "
    "oSpiderWeb_7_burned=0 oSpiderWeb_8_burned=0 oSpiderWeb_9_burned=0 oSuperSecret_1_found=0 roomBEAT=0";
// The same section as a player can leave it without the bunny: the laser
// block steered on left over the ledge of the door to rmLibrary2 and turned
// down, so the maker's beam, on while the push-only block holds the button,
// runs through it down across that door's arrival point.
std::string LibrarySecretBeamOverTheLowerDoor() {
    // Two pairs change: the bunny is not caught, and the first laser block moves from x 380 to
    // 303. That is one pixel left of 304, the x at which the crossings using this section arrive,
    // and the block's y of 624 is 48 above their 672. Its rotate=270 and the push-only block at
    // (592, 749) come from the base section, and both are needed for the beam to run down there.
    return Changed(kLibrarySecretAfterTheBunny, "oBunny_puddlefen_isCaught=0 oControlBlockLaser_1_x=303");
}
// The same with the laser block steered a few pixels less far left: its
// beam runs down just left of the point the walk-in makes the player at.
std::string LibrarySecretBeamLeftOfTheLowerDoor(const char* x) {
    // The x is passed as text because it is joined straight into the change. The side crossings
    // use 298 and 299, which are 6 and 5 pixels left of the arrival at 304. The joined string is a
    // temporary, but it lives until the whole expression has ended, so the pointer from c_str()
    // holds for the call, and Changed returns a string of its own.
    return Changed(kLibrarySecretAfterTheBunny,
                   (std::string("oBunny_puddlefen_isCaught=0 oControlBlockLaser_1_x=") + x).c_str());
}
// And left by the door to rmLibrary2 instead, the laser block over the
// catcher where the room placed it and the one at the web row's end steered
// right along the row and turned down over the ledge of the door to the main
// shaft (at `x`).
std::string LibrarySecretBeamOverTheShaftDoor(const char* x = "800") {
    // The door marks are swapped against the base section, where door 2 is solved by the exit to
    // the main shaft; here the last exit was door 1, to rmLibrary2. The x of the third laser block
    // stands last in the list so that the argument can be joined on behind its equals sign, while
    // its y stays 624. The default of 800 is the x of the arrival at the shaft door, and 796 puts
    // the block 4 pixels to the left of it.
    return Changed(kLibrarySecretAfterTheBunny,
                   (std::string("oBunny_puddlefen_isCaught=0 oControlBlockLaser_1_x=368 oControlBlockLaser_1_y=784 "
                                "oControlBlockLaser_3_rotate=270 oDoor_1_doorIsSolved=1 oDoor_2_doorIsSolved=0 "
                                "oControlBlockLaser_3_x=") +
                    x)
                       .c_str());
}
// rmLibrarySecret as the eye's crossing leaves it by the door to rmLibrary2:
// the eye found, the laser block that carried the player up turned up under
// its cell, the push-only block still on its web.
constexpr const char* kLibrarySecretAfterTheEye =
    "oBunny_puddlefen_isCaught=0 oControlBlockLaser_1_rotate=450 oControlBlockLaser_1_x=503 "
    "oControlBlockLaser_1_y=624 oControlBlockLaser_2_rotate=0 oControlBlockLaser_2_x=528 "
    "oControlBlockLaser_2_y=752 oControlBlockLaser_3_rotate=0 oControlBlockLaser_3_x=656 "
    "oControlBlockLaser_3_y=624 oControlBlockPushOnly_4_x=592 oControlBlockPushOnly_4_y=592 "
    "oDoor_1_doorIsSolved=1 oDoor_2_doorIsSolved=0 oSpiderWeb_10_burned=0 oSpiderWeb_11_burned=0 "
    "oSpiderWeb_12_burned=0 oSpiderWeb_13_burned=1 oSpiderWeb_14_burned=1 oSpiderWeb_15_burned=0 "
    "oSpiderWeb_16_burned=0 oSpiderWeb_17_burned=0 oSpiderWeb_18_burned=0 oSpiderWeb_19_burned=0 "
    "oSpiderWeb_1_burned=0 oSpiderWeb_20_burned=0 oSpiderWeb_21_burned=0 oSpiderWeb_22_burned=0 "
    "oSpiderWeb_23_burned=0 oSpiderWeb_24_burned=0 oSpiderWeb_25_burned=0 oSpiderWeb_26_burned=0 "
    "oSpiderWeb_27_burned=0 oSpiderWeb_28_burned=0 oSpiderWeb_29_burned=0 oSpiderWeb_2_burned=1 "
    "oSpiderWeb_30_burned=0 oSpiderWeb_31_burned=0 oSpiderWeb_32_burned=0 oSpiderWeb_33_burned=0 "
    "oSpiderWeb_3_burned=0 oSpiderWeb_4_burned=0 oSpiderWeb_5_burned=0 oSpiderWeb_6_burned=0 "
    "oSpiderWeb_7_burned=0 oSpiderWeb_8_burned=0 oSpiderWeb_9_burned=1 oSuperSecret_1_found=1 roomBEAT=0";
// The same after the bunny's crossing and the eye's: the push-only block
// pushed off the button onto the stairs, the room beaten.
constexpr const char* kLibrarySecretAfterTheBunnyAndTheEye =
    "oBunny_puddlefen_isCaught=1 oControlBlockLaser_1_rotate=450 oControlBlockLaser_1_x=505 "
    "oControlBlockLaser_1_y=624 oControlBlockLaser_2_rotate=0 oControlBlockLaser_2_x=528 "
    "oControlBlockLaser_2_y=752 oControlBlockLaser_3_rotate=0 oControlBlockLaser_3_x=698 "
    "oControlBlockLaser_3_y=624 oControlBlockPushOnly_4_x=634 oControlBlockPushOnly_4_y=880 "
    "oDoor_1_doorIsSolved=1 oDoor_2_doorIsSolved=0 oSpiderWeb_10_burned=0 oSpiderWeb_11_burned=0 "
    "oSpiderWeb_12_burned=0 oSpiderWeb_13_burned=1 oSpiderWeb_14_burned=1 oSpiderWeb_15_burned=1 "
    "oSpiderWeb_16_burned=1 oSpiderWeb_17_burned=1 oSpiderWeb_18_burned=1 oSpiderWeb_19_burned=1 "
    "oSpiderWeb_1_burned=0 oSpiderWeb_20_burned=0 oSpiderWeb_21_burned=0 oSpiderWeb_22_burned=0 "
    "oSpiderWeb_23_burned=0 oSpiderWeb_24_burned=1 oSpiderWeb_25_burned=1 oSpiderWeb_26_burned=1 "
    "oSpiderWeb_27_burned=0 oSpiderWeb_28_burned=0 oSpiderWeb_29_burned=0 oSpiderWeb_2_burned=1 "
    "oSpiderWeb_30_burned=1 oSpiderWeb_31_burned=1 oSpiderWeb_32_burned=0 oSpiderWeb_33_burned=0 "
    "oSpiderWeb_3_burned=0 oSpiderWeb_4_burned=0 oSpiderWeb_5_burned=0 oSpiderWeb_6_burned=1 "
    "oSpiderWeb_7_burned=1 oSpiderWeb_8_burned=0 oSpiderWeb_9_burned=1 oSuperSecret_1_found=1 roomBEAT=1";
// rmLibraryBonus as a player can leave it once the artefact is taken (the
// lock-on on, the lock blocks over the makers open): the laser block of the
// chamber's ceiling steered down into the beam of the maker at the left of the
// key door and turned right, onto the lift, which is turned down at the door.
constexpr const char* kLibraryBonusBeamOverTheKeyDoor =
    "oControlBlockLaser_2_rotate=360 oControlBlockLaser_2_x=400 oControlBlockLaser_2_y=544 "
    "oControlBlockLaser_4_rotate=270 oControlBlockLaser_4_x=528 oControlBlockLaser_4_y=560 "
    "oKeyDoor_1_Locked=0 oTriggerLockOn_1_on=1 oSuperSecret_1_found=0 roomBEAT=0";
// rmGrassLand3 as its door to rmGrassLand3AB left it, the hidden eye found.
constexpr const char* kGrassLand3AfterTheEye =
    "oControlBlockNoGrav_1_x=624 oControlBlockNoGrav_1_y=592 oControlBlockNoGrav_3_x=624 "
    "oControlBlockNoGrav_3_y=448 oControlBlockPushOnly_2_x=784 oControlBlockPushOnly_2_y=816 "
    "oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=0 oDoor_L1_doorIsSolved=0 oDoor_L2_doorIsSolved=0 "
    "oDoor_R1_doorIsSolved=0 oDoor_R2_doorIsSolved=0 oDoor_secreet_doorIsSolved=1 oSuperSecret_1_found=1 "
    "oTriggerLockOn_1_on=0 oTriggerLockOn_2_on=0 roomBEAT=1";
// The grass rooms' sections as the route leaves them for the later visits.
constexpr const char* kShrineSeen = "oSuperSecret_1_found=0 roomBEAT=0";
// rmGrassLand4 after the exit to the shrine, which marked door 2, with the green key door still
// locked. The route starts from it when it comes back with the green key and goes on to the bonus
// room.
constexpr const char* kGrassLand4Left =
    "oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=1 oKeyDoor_GREENDOOR_Locked=1 oSuperSecret_1_found=0 roomBEAT=0";
// Differs from the section above in one pair, the green door's lock, now 0. It serves the visit
// after the bonus room, and door 2 keeps its mark.
constexpr const char* kGrassLand4Opened =
    "oDoor_1_doorIsSolved=0 oDoor_2_doorIsSolved=1 oKeyDoor_GREENDOOR_Locked=0 oSuperSecret_1_found=0 roomBEAT=0";
// rmGrassShrine for the route's third visit, with door 1 marked by the exit back to rmGrassLand4.
// It states both blocks and all three doors, whereas kShrineSeen, used for the second visit, gives
// just the eye and the beaten mark. The no-gravity block's position at (880, 584) is what that
// second visit achieved, so a change to the steps of ShrineBackToGrassLand4 may call for new
// numbers here.
constexpr const char* kShrineBlockRaised =
    "oControlBlockNoGrav_1_x=880 oControlBlockNoGrav_1_y=584 oControlBlockPushOnly_2_x=752 "
    "oControlBlockPushOnly_2_y=656 oDoor_1_doorIsSolved=1 oDoor_2_doorIsSolved=0 oDoor_3_doorIsSolved=0 "
    "oSuperSecret_1_found=0 roomBEAT=0";

}  // namespace

// The order is a rule: each leadsTo is the room of the entry after it, ProgressAt adds up what
// stands before a crossing, and WholeGameReplay plays from top to bottom. Moving an entry, or
// giving it another item or eye, changes the starting progress of the entries after it and of the
// side crossings that start from them.
const std::vector<Crossing>& RouteCrossings() {
    // Built on the first call and kept until the process ends, so references to its entries stay
    // valid. The designated initialisers must follow the order in which Crossing declares its
    // fields, or the table does not compile. A first visit to a room states no saved section,
    // while each return does: rmMainShaft has none for the new game and a Shaft text on every
    // later visit. The new game also gives no arrival point. Names have to be unique over both
    // tables, since lookups by name take the first match.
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
         .saved = Shaft(10, {0, 1}, "startLeft", false, false, false), .steps = MainShaftBackToTheFirstRoom},
        {.name = "FirstRoomToTheSewers", .room = "rmFirstRoom", .x = 848, .y = 608, .leadsTo = "rmSewerExt",
         .saved = kFirstRoomPassed, .steps = FirstRoomToTheSewers},
        {.name = "SewerExtToTheMainShaft", .room = "rmSewerExt", .x = 240, .y = 640, .leadsTo = "rmMainShaft",
         .steps = SewerExtToTheMainShaft},
        {.name = "MainShaftRidesToTheGrass", .room = "rmMainShaft", .x = 800, .y = 3424, .leadsTo = "rmGrassLand",
         .saved = Shaft(10, {0, 1}, "startLeft", false, false, true), .steps = MainShaftRidesToTheGrass},
        {.name = "GrassLandToGrassLand2", .room = "rmGrassLand", .x = 128, .y = 768, .leadsTo = "rmGrassLand2",
         .steps = GrassLandToGrassLand2},
        {.name = "GrassLand2ToGrassLand3", .room = "rmGrassLand2", .x = 544, .y = 768, .leadsTo = "rmGrassLand3",
         .eyes = {101621}, .steps = GrassLand2ToGrassLand3},
        {.name = "GrassLand3ToGrassLand3AB", .room = "rmGrassLand3", .x = 512, .y = 832, .leadsTo = "rmGrassLand3AB",
         .eyes = {101919}, .steps = GrassLand3ToGrassLand3AB},
        {.name = "GrassLand3ABTakesTheRedKey", .room = "rmGrassLand3AB", .x = 272, .y = 640,
         .leadsTo = "rmGrassLand3", .items = {kRedKey}, .steps = GrassLand3ABTakesTheRedKey},
        {.name = "GrassLand3ToGrassLand4", .room = "rmGrassLand3", .x = 896, .y = 800, .leadsTo = "rmGrassLand4",
         .saved = kGrassLand3AfterTheEye, .steps = GrassLand3ToGrassLand4},
        {.name = "GrassLand4ToTheShrine", .room = "rmGrassLand4", .x = 608, .y = 416, .leadsTo = "rmGrassShrine",
         .steps = GrassLand4ToTheShrine},
        {.name = "ShrineToTheGrassSecret", .room = "rmGrassShrine", .x = 800, .y = 608, .leadsTo = "rmGrassSecret",
         .steps = ShrineToTheGrassSecret},
        {.name = "GrassSecretTakesTheGreenKey", .room = "rmGrassSecret", .x = 656, .y = 416,
         .leadsTo = "rmGrassShrine", .items = {kGreenKey}, .eyes = {102680}, .steps = GrassSecretTakesTheGreenKey},
        {.name = "ShrineBackToGrassLand4", .room = "rmGrassShrine", .x = 816, .y = 800, .leadsTo = "rmGrassLand4",
         .saved = kShrineSeen, .steps = ShrineBackToGrassLand4},
        {.name = "GrassLand4ToTheBonusRoom", .room = "rmGrassLand4", .x = 192, .y = 416, .leadsTo = "rmGrassBonus",
         .saved = kGrassLand4Left, .steps = GrassLand4ToTheBonusRoom},
        {.name = "GrassBonusTakesTheWateringCan", .room = "rmGrassBonus", .x = 528, .y = 736,
         .leadsTo = "rmGrassLand4", .items = {kWateringCan}, .steps = GrassBonusTakesTheWateringCan},
        {.name = "GrassLand4BackToTheShrine", .room = "rmGrassLand4", .x = 400, .y = 416, .leadsTo = "rmGrassShrine",
         .saved = kGrassLand4Opened, .steps = GrassLand4BackToTheShrine},
        {.name = "ShrineToTheMainShaft", .room = "rmGrassShrine", .x = 800, .y = 608, .leadsTo = "rmMainShaft",
         .saved = kShrineBlockRaised, .steps = ShrineToTheMainShaft},
        {.name = "MainShaftToTheSewerBonus", .room = "rmMainShaft", .x = 1280, .y = 2272, .leadsTo = "rmSewerBonus",
         .saved = Shaft(1, {0, 1}, "3Right", false, false, true), .steps = MainShaftToTheSewerBonus},
        {.name = "SewerBonusTakesTheSkull", .room = "rmSewerBonus", .x = 512, .y = 736, .leadsTo = "rmMainShaft",
         .items = {kSkull}, .steps = SewerBonusTakesTheSkull},
        {.name = "MainShaftToTheLibrary", .room = "rmMainShaft", .x = 864, .y = 3040, .leadsTo = "rmLibrary1",
         .saved = Shaft(1, {0, 1, 3}, "", true, false, true), .steps = MainShaftToTheLibrary},
        {.name = "Library1ToLibrary2", .room = "rmLibrary1", .x = 880, .y = 768, .leadsTo = "rmLibrary2",
         .steps = Library1ToLibrary2},
        {.name = "Library2ToLibrary5", .room = "rmLibrary2", .x = 800, .y = 736, .leadsTo = "rmLibrary5",
         .steps = Library2ToLibrary5},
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
         .saved = kLibrary5AfterTheShaftRide, .steps = Library5FromTheShrineToLibrary7},
        {.name = "Library7ToTheMainShaft", .room = "rmLibrary7", .x = 336, .y = 672, .leadsTo = "rmMainShaft",
         .steps = Library7ToTheMainShaft},
        {.name = "MainShaftToTheLibraryBonus", .room = "rmMainShaft", .x = 768, .y = 1888,
         .leadsTo = "rmLibraryBonus", .saved = Shaft(3, {0, 1, 3}, "2Left", true, false, true), .steps = MainShaftToTheLibraryBonus},
        {.name = "LibraryBonusTakesTheBook", .room = "rmLibraryBonus", .x = 528, .y = 672, .leadsTo = "rmMainShaft",
         .items = {kBook}, .steps = LibraryBonusTakesTheBook},
        {.name = "MainShaftToTheEnding", .room = "rmMainShaft", .x = 1264, .y = 1888, .leadsTo = "rmEnding",
         .saved = Shaft(4, {0, 1, 3, 4, 5}, "", true, true, true), .steps = MainShaftToTheEnding},
    };
    return kRoute;
}

// These entries are not summed up by ProgressAt as a table, so their order carries no meaning.
// Each one says where it starts by one of two fields: from names a route crossing, and the
// progress is what the route had before that crossing; after names a crossing played before this
// one, whose finds are then added and whose left section is taken over. An entry without leadsTo
// has an eye or a bunny as its aim instead.
const std::vector<Crossing>& SideCrossings() {
    // The derived beam sections are put together while the table is built, so a key that Changed
    // cannot find stops the program at the first use of this function, whichever crossing was
    // wanted. Entries that start with a beam at a door carry a death count of at least 1. A
    // crossing that another one names in after has to state the section it leaves:
    // LibrarySecretBunny leads to LibrarySecretEyeAfterTheBunny, and that one to
    // LibrarySecretStairsAfterTheBunnyAndTheEye.
    static const std::vector<Crossing> kSide = {
        {.name = "WandRoomEye", .room = "rmWandRoom", .x = 176, .y = 416, .eyes = {100900},
         .from = "WandRoomTakesTheWand", .steps = WandRoomEye},
        {.name = "ThirdRoomEyeAndBunny", .room = "rmThirdRoom", .x = 304, .y = 704, .eyes = {101026},
         .bunnies = {101001}, .from = "ThirdRoomToTheMainShaft", .steps = ThirdRoomEyeAndBunny},
        {.name = "GrassLandBunnyAndEye", .room = "rmGrassLand", .x = 128, .y = 768, .eyes = {101468},
         .bunnies = {101409}, .from = "GrassLandToGrassLand2", .steps = GrassLandBunnyAndEye},
        {.name = "GrassLand2Bunny", .room = "rmGrassLand2", .x = 544, .y = 768, .bunnies = {101526},
         .from = "GrassLand2ToGrassLand3", .steps = GrassLand2Bunny},
        {.name = "GrassLand3AEye", .room = "rmGrassLand3A", .x = 288, .y = 480, .eyes = {102032},
         .from = "GrassLand3ToGrassLand4", .steps = GrassLand3AEye},
        {.name = "GrassLand3AToGrassLand3AB", .room = "rmGrassLand3A", .x = 288, .y = 480,
         .leadsTo = "rmGrassLand3AB", .from = "GrassLand3ToGrassLand4", .steps = GrassLand3AToGrassLand3AB},
        {.name = "GrassLand3ABEye", .room = "rmGrassLand3AB", .x = 720, .y = 256, .eyes = {102243},
         .from = "GrassLand3ToGrassLand4", .steps = GrassLand3ABEye},
        {.name = "GrassLand3BEye", .room = "rmGrassLand3B", .x = 544, .y = 544, .eyes = {102410},
         .from = "GrassLand3ToGrassLand4", .steps = GrassLand3BEye},
        {.name = "GrassLand3BBunny", .room = "rmGrassLand3B", .x = 544, .y = 544, .bunnies = {102397},
         .from = "GrassLand3ToGrassLand4", .steps = GrassLand3BBunny},
        {.name = "ShrineEye", .room = "rmGrassShrine", .x = 816, .y = 800, .eyes = {102581}, .saved = kShrineSeen,
         .from = "ShrineBackToGrassLand4", .steps = ShrineEye},
        {.name = "GrassBonusEye", .room = "rmGrassBonus", .x = 528, .y = 736, .eyes = {102856},
         .from = "GrassBonusTakesTheWateringCan", .steps = GrassBonusEye},
        {.name = "Library1Eye", .room = "rmLibrary1", .x = 880, .y = 768, .eyes = {103090},
         .from = "Library1ToLibrary2", .steps = Library1Eye},
        {.name = "Library2Eye", .room = "rmLibrary2", .x = 800, .y = 736, .eyes = {103295},
         .from = "Library2ToLibrary5", .steps = Library2Eye},
        {.name = "Library2Bunny", .room = "rmLibrary2", .x = 800, .y = 736, .bunnies = {103285},
         .from = "Library2ToLibrary5", .steps = Library2Bunny},
        {.name = "LibrarySecretEye", .room = "rmLibrarySecret", .x = 304, .y = 672, .leadsTo = "rmLibrary2",
         .eyes = {103448}, .from = "Library2ToLibrary5", .steps = LibrarySecretEye,
         .leaves = kLibrarySecretAfterTheEye},
        {.name = "LibrarySecretBunny", .room = "rmLibrarySecret", .x = 304, .y = 672, .leadsTo = "rmMainShaft",
         .bunnies = {103438}, .from = "Library2ToLibrary5", .steps = LibrarySecretBunny,
         .leaves = kLibrarySecretAfterTheBunny},
        {.name = "LibrarySecretEyeAfterTheBunny", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmLibrary2", .eyes = {103448}, .steps = LibrarySecretEyeAfterTheBunny,
         .leaves = kLibrarySecretAfterTheBunnyAndTheEye, .after = "LibrarySecretBunny"},
        {.name = "LibrarySecretEyeAfterTheBunnyAndADeath", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmLibrary2", .eyes = {103448}, .steps = LibrarySecretEyeAfterTheBunnyAndADeath,
         .after = "LibrarySecretBunny", .deaths = 1},
        {.name = "LibrarySecretFloorWithTheButtonHeld", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .from = "Library2ToLibrary5", .steps = LibrarySecretFloorWithTheButtonHeld},
        {.name = "LibrarySecretStairsAfterTheBunnyAndTheEye", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .steps = LibrarySecretStairsAfterTheBunnyAndTheEye,
         .after = "LibrarySecretEyeAfterTheBunny"},
        {.name = "LibrarySecretBeamOverTheLowerDoor", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheLowerDoor(), .from = "Library2ToLibrary5",
         .steps = LibrarySecretOutAfterADeathAtTheLowerDoor, .deaths = 1},
        {.name = "LibrarySecretBeamOverTheLowerDoorThenTheMakersBeam", .room = "rmLibrarySecret", .x = 304,
         .y = 672, .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheLowerDoor(), .from = "Library2ToLibrary5",
         .steps = LibrarySecretDeathInTheMakersBeamAfterTheRespawn, .deaths = 2},
        {.name = "LibrarySecretBeamOverTheLowerDoorThenTheRestart", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheLowerDoor(), .from = "Library2ToLibrary5",
         .steps = LibrarySecretRestartAfterADeathAtTheLowerDoor, .deaths = 2},
        {.name = "LibrarySecretBeamOverTheLowerDoorContinued", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheLowerDoor(), .from = "Library2ToLibrary5",
         .steps = LibrarySecretContinuedIntoADeathAtTheLowerDoor, .deaths = 1, .continued = true},
        {.name = "LibrarySecretBeamAt298LeftOfTheLowerDoor", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamLeftOfTheLowerDoor("298"), .from = "Library2ToLibrary5",
         .steps = LibrarySecretOutAfterABackStepIntoTheBeam, .deaths = 1},
        {.name = "LibrarySecretBeamAt299LeftOfTheLowerDoor", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamLeftOfTheLowerDoor("299"), .from = "Library2ToLibrary5",
         .steps = LibrarySecretOutAfterABackStepIntoTheBeam, .deaths = 1},
        {.name = "LibrarySecretBeamAt298CheckpointInTheBeam", .room = "rmLibrarySecret", .x = 304, .y = 672,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamLeftOfTheLowerDoor("298"), .from = "Library2ToLibrary5",
         .steps = LibrarySecretOutAfterACheckpointInTheBeam, .deaths = 2},
        {.name = "LibrarySecretBeamAt298LeftOfTheLowerDoorContinued", .room = "rmLibrarySecret", .x = 304,
         .y = 672, .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamLeftOfTheLowerDoor("298"),
         .from = "Library2ToLibrary5", .steps = LibrarySecretContinuedIntoAStepLeftAsTheBeamComesOn, .deaths = 2,
         .continued = true},
        {.name = "LibrarySecretBeamOverTheShaftDoor", .room = "rmLibrarySecret", .x = 800, .y = 768,
         .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheShaftDoor(), .from = "Library2ToLibrary5",
         .steps = LibrarySecretStairsAfterADeathAtTheShaftDoor, .deaths = 1},
        {.name = "LibrarySecretBeamAt796OverTheShaftDoorContinued", .room = "rmLibrarySecret", .x = 800,
         .y = 768, .leadsTo = "rmMainShaft", .saved = LibrarySecretBeamOverTheShaftDoor("796"),
         .from = "Library2ToLibrary5", .steps = LibrarySecretContinuedIntoAStepLeftAtTheShaftDoor, .deaths = 2,
         .continued = true},
        {.name = "LibraryBonusBeamOverTheKeyDoor", .room = "rmLibraryBonus", .x = 528, .y = 672,
         .leadsTo = "rmMainShaft", .saved = kLibraryBonusBeamOverTheKeyDoor, .from = "MainShaftToTheEnding",
         .steps = LibraryBonusBackOutAfterADeathAtTheKeyDoor, .deaths = 1},
        {.name = "Library5ToLibrary6", .room = "rmLibrary5", .x = 304, .y = 800, .leadsTo = "rmLibrary6",
         .from = "Library5ToTheShrine", .steps = Library5ToLibrary6},
        {.name = "Library5ToLibrary7", .room = "rmLibrary5", .x = 304, .y = 800, .leadsTo = "rmLibrary7",
         .from = "Library5ToTheShrine", .steps = Library5ToLibrary7},
        {.name = "Library5FromLibrary7ToLibrary2", .room = "rmLibrary5", .x = 720, .y = 576, .leadsTo = "rmLibrary2",
         .saved = kLibrary5AfterTheShaftRide, .from = "Library7ToTheMainShaft", .steps = Library5FromLibrary7ToLibrary2},
        {.name = "Library5Eye", .room = "rmLibrary5", .x = 720, .y = 576, .eyes = {103994},
         .saved = kLibrary5AfterTheShaftRide, .from = "Library7ToTheMainShaft", .steps = Library5Eye},
        {.name = "Library3Eye", .room = "rmLibrary3", .x = 720, .y = 736, .eyes = {103630},
         .from = "Library2ToLibrary5", .steps = Library3Eye},
        {.name = "Library3Bunny", .room = "rmLibrary3", .x = 720, .y = 736, .bunnies = {103616},
         .from = "Library2ToLibrary5", .steps = Library3Bunny},
        {.name = "Library4Bunny", .room = "rmLibrary4", .x = 720, .y = 608, .bunnies = {103762},
         .from = "Library2ToLibrary5", .steps = Library4Bunny},
        {.name = "Library4Eye", .room = "rmLibrary4", .x = 256, .y = 736, .eyes = {103808},
         .from = "Library2ToLibrary5", .steps = Library4Eye},
        {.name = "Library6Eye", .room = "rmLibrary6", .x = 592, .y = 672, .eyes = {104063},
         .from = "Library5ToTheShrine", .steps = Library6Eye},
        {.name = "Library7Eye", .room = "rmLibrary7", .x = 336, .y = 672, .eyes = {104114},
         .from = "Library7ToTheMainShaft", .steps = Library7Eye},
        {.name = "LibraryShrineEye", .room = "rmLibraryShrine", .x = 256, .y = 448, .eyes = {104209},
         .from = "LibraryShrineTakesTheBlueKey", .steps = LibraryShrineEye},
        {.name = "GrassLand4Eye", .room = "rmGrassLand4", .x = 608, .y = 416, .eyes = {102459},
         .from = "GrassLand4ToTheShrine", .steps = GrassLand4Eye},
        {.name = "SewerExtEye", .room = "rmSewerExt", .x = 240, .y = 640, .eyes = {101130},
         .from = "SewerExtToTheMainShaft", .steps = SewerExtEye},
        {.name = "SewerBonusEye", .room = "rmSewerBonus", .x = 512, .y = 736, .eyes = {101287},
         .from = "SewerBonusTakesTheSkull", .steps = SewerBonusEye},
        {.name = "LibraryBonusEye", .room = "rmLibraryBonus", .x = 528, .y = 672, .eyes = {104236},
         .from = "LibraryBonusTakesTheBook", .steps = LibraryBonusEye},
        {.name = "FirstRoomEye", .room = "rmFirstRoom", .x = 848, .y = 608, .eyes = {100618}, .saved = kFirstRoomPassed,
         .from = "FirstRoomToTheSewers", .steps = FirstRoomEye},
    };
    return kSide;
}

namespace {

// Finds a crossing by its name, in the route first and then among the side crossings. The
// reference leads into one of the static tables and so stays valid. It must not be called while
// either table is being built, because it asks for both of them, and entering a static's
// initialiser again from within itself is undefined.
const Crossing& Named(const char* name) {
    // The list holds pointers, so neither table is copied, and the reference returned is to the
    // table's own entry.
    for (const auto* crossings : {&RouteCrossings(), &SideCrossings()}) {
        for (const Crossing& c : *crossings) {
            // Names are plain character pointers, and equal texts need not share an address, so
            // the characters are compared.
            if (std::strcmp(c.name, name) == 0) return c;
        }
    }
    std::fprintf(stderr, "no crossing %s\n", name);
    // There is no entry to return a reference to, and a wrong name can only come from the after
    // field of a table entry, so the program ends here with the name on stderr.
    std::abort();
}

}  // namespace

std::string SavedAt(const Crossing& crossing) {
    // A crossing without a predecessor states its own section, which is empty when the room is
    // entered for the first time.
    if (!crossing.after) return crossing.saved;
    // With after set, the crossing's own saved field is not looked at.
    // LibrarySecretEyeAfterTheBunny therefore starts with exactly what LibrarySecretBunny says it
    // leaves, and the text is kept in one place.
    const Crossing& before = Named(crossing.after);
    // Going on with an empty section would start the room as on a first visit and not as the
    // earlier crossing left it. LibrarySecretEyeAfterTheBunnyAndADeath, for example, states
    // nothing it leaves, so naming it in an after field would end here.
    if (before.leaves.empty()) {
        std::fprintf(stderr, "%s comes back after %s, which states no section it leaves\n", crossing.name, before.name);
        std::abort();
    }
    // One step back is enough even in a longer chain, because leaves holds the whole section and
    // not just the changes made by that crossing.
    return before.leaves;
}

// Gives the items held and the numbers of eyes and bunnies found at the moment a crossing begins,
// without what the crossing itself collects.
Progress ProgressAt(const Crossing& crossing) {
    if (crossing.after) {
        const Crossing& before = Named(crossing.after);
        // Goes back along the chain first and adds on the way out. For
        // LibrarySecretStairsAfterTheBunnyAndTheEye it reaches LibrarySecretBunny, which starts
        // from Library2ToLibrary5 with 4 eyes and no bunny; the bunny's crossing adds one bunny
        // and the eye's crossing one eye, which gives 5 eyes and 1 bunny. The after fields must
        // not form a ring, or this would not end.
        Progress p = ProgressAt(before);
        for (Item item : before.items) p.items[item] = true;
        p.secrets += static_cast<int>(before.eyes.size());
        p.bunnies += static_cast<int>(before.bunnies.size());
        return p;
    }
    Progress p;
    // A route crossing has no from and stops the sum at itself; a side crossing stops it at the
    // route crossing it starts from.
    const char* until = crossing.from ? crossing.from : crossing.name;
    for (const Crossing& c : RouteCrossings()) {
        // The test comes before the adding, so the crossing that ends the sum is left out:
        // GrassLand3ABTakesTheRedKey starts with the wand and 3 eyes, but without the red key. The
        // name has to be one from the route's table, because with any other the loop would add up
        // the whole route.
        if (std::strcmp(c.name, until) == 0) break;
        for (Item item : c.items) p.items[item] = true;
        // Items are flags and could be set twice without harm, but eyes and bunnies are counted by
        // the length of their lists, so one id must not appear in two crossings of the route.
        p.secrets += static_cast<int>(c.eyes.size());
        p.bunnies += static_cast<int>(c.bunnies.size());
    }
    return p;
}

// Frame 1 is the set-up's step, 2 to 231 the splash's; with a save the menu
// opens on CONTINUE, confirmed in its fifth step, and its fade loads the save
// 50 steps later.
void ContinueFromTheMenu(ReplayPlan& p) { p.Wait(235).Tap(kX).Wait(49); }

// Reads just the names and steps of the route. Arrival points and saved sections play no part,
// since each room here starts as the steps before it left it, and the side crossings are not
// included.
ReplayPlan WholeGameReplay() {
    ReplayPlan p;
    for (const Crossing& c : RouteCrossings()) {
        // Set before the steps are added, so that the mark stands at the point in the plan where
        // the crossing begins.
        p.Mark(c.name);
        // The steps are added to the same plan, straight after those of the crossing before. A
        // crossing that becomes longer or shorter therefore shifts the frames of every later one,
        // and each has to end where the next can take over.
        c.steps(p);
    }
    return p;
}

}  // namespace qbw
