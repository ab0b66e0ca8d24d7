// The moves the route's crossings are written in (tools/game_route.h). Every
// count is in frames; a crossing's steps start in the first frame of its room.
#pragma once

#include <initializer_list>
#include <vector>

#include "tools/game_route.h"
#include "tools/replay_plan.h"

namespace qbw::route {

using namespace key;

// From a room's first frame until the player a door brings in holds control
// (the walk-in makes it in the room's 91st step), with a few frames to spare.
constexpr int kWalkIn = 100;
// From a death until the checkpoint has brought the player back (the death
// fade's count of 210 steps) and its door cool-down is over, with a few frames
// to spare.
constexpr int kRespawn = 225;
// From the ending trigger's touch until the ending's room has started: the
// ending fade grows in its draws and asks for the ending after its 121st.
constexpr int kEndingFrames = 320 + 125;

// R held until the restart's bar is full (40 steps) and let go: the fade
// covers the screen in 20 steps and the room starts again from the save, in
// the frame after these.
inline void Restart(ReplayPlan& p) { p.Hold({kR}, 41).Wait(21); }

// The keys held together with C.
inline std::vector<int> WithShot(std::initializer_list<int> aim) {
    std::vector<int> keys(aim);
    keys.push_back(kC);
    return keys;
}

// Up at the door: the player walks out, and the fade takes the game into the
// room the door leads to, whose first frame is the next.
inline void ThroughDoor(ReplayPlan& p) { p.Tap(kUp).Wait(kDoorFrames - 2); }

// The player shoots the orb, aimed by the arrows held (the facing when none);
// or a steered block or the bucket sends the orb home (no arrows).
inline void Shoot(ReplayPlan& p, std::initializer_list<int> aim = {}) {
    p.Hold(aim, 1).Hold(WithShot(aim), 2);
}

// A repeater that caught the orb answers from its third holding step: it is
// aimed, and sends the orb on the way the arrows point.
inline void Relay(ReplayPlan& p, std::initializer_list<int> aim) { p.Wait(4).Hold(aim, 2).Hold(WithShot(aim), 2); }

// A steered laser block turns a quarter to the left for each press of X.
inline void Turn(ReplayPlan& p, int quarters) {
    for (int k = 0; k < quarters; ++k) p.Tap(kX).Wait(3);
}

// The main shaft's foot and the sewer rooms (tools/route_sewers.cpp).
void NewGameToTheFirstRoom(ReplayPlan& p);
void FirstRoomToTheSecondRoom(ReplayPlan& p);
void SecondRoomToTheWandRoom(ReplayPlan& p);
void WandRoomTakesTheWand(ReplayPlan& p);
void WandRoomEye(ReplayPlan& p);
void ThirdRoomToTheMainShaft(ReplayPlan& p);
void ThirdRoomEyeAndBunny(ReplayPlan& p);
void MainShaftBackToTheFirstRoom(ReplayPlan& p);
void FirstRoomToTheSewers(ReplayPlan& p);
void FirstRoomEye(ReplayPlan& p);
void SewerExtToTheMainShaft(ReplayPlan& p);
void SewerExtEye(ReplayPlan& p);
void MainShaftRidesToTheGrass(ReplayPlan& p);
void MainShaftToTheSewerBonus(ReplayPlan& p);
void SewerBonusTakesTheSkull(ReplayPlan& p);
void SewerBonusEye(ReplayPlan& p);
void MainShaftToTheLibrary(ReplayPlan& p);
void MainShaftToTheLibraryBonus(ReplayPlan& p);
void MainShaftToTheEnding(ReplayPlan& p);

// The grass rooms (tools/route_grass.cpp).
void GrassLandToGrassLand2(ReplayPlan& p);
void GrassLandBunnyAndEye(ReplayPlan& p);
void GrassLand2ToGrassLand3(ReplayPlan& p);
void GrassLand2Bunny(ReplayPlan& p);
void GrassLand3ToGrassLand3AB(ReplayPlan& p);
void GrassLand3ABTakesTheRedKey(ReplayPlan& p);
void GrassLand3ToGrassLand4(ReplayPlan& p);
void GrassLand3AEye(ReplayPlan& p);
void GrassLand3AToGrassLand3AB(ReplayPlan& p);
void GrassLand3ABEye(ReplayPlan& p);
void GrassLand3BEye(ReplayPlan& p);
void GrassLand3BBunny(ReplayPlan& p);
void GrassLand4ToTheShrine(ReplayPlan& p);
void GrassLand4Eye(ReplayPlan& p);
void ShrineToTheGrassSecret(ReplayPlan& p);
void GrassSecretTakesTheGreenKey(ReplayPlan& p);
void ShrineBackToGrassLand4(ReplayPlan& p);
void ShrineEye(ReplayPlan& p);
void GrassLand4ToTheBonusRoom(ReplayPlan& p);
void GrassBonusTakesTheWateringCan(ReplayPlan& p);
void GrassBonusEye(ReplayPlan& p);
void GrassLand4BackToTheShrine(ReplayPlan& p);
void ShrineToTheMainShaft(ReplayPlan& p);

// The library rooms' steps (tools/route_library.cpp).
void Library1ToLibrary2(ReplayPlan& p);
void Library1Eye(ReplayPlan& p);
void Library2ToLibrary5(ReplayPlan& p);
void Library2Eye(ReplayPlan& p);
void Library2Bunny(ReplayPlan& p);
void LibrarySecretEye(ReplayPlan& p);
void LibrarySecretBunny(ReplayPlan& p);
void LibrarySecretEyeAfterTheBunny(ReplayPlan& p);
void LibrarySecretEyeAfterTheBunnyAndADeath(ReplayPlan& p);
void LibrarySecretFloorWithTheButtonHeld(ReplayPlan& p);
void LibrarySecretStairsAfterTheBunnyAndTheEye(ReplayPlan& p);
void LibrarySecretOutAfterADeathAtTheLowerDoor(ReplayPlan& p);
void LibrarySecretOutAfterABackStepIntoTheBeam(ReplayPlan& p);
void LibrarySecretOutAfterACheckpointInTheBeam(ReplayPlan& p);
void LibrarySecretContinuedIntoAStepLeftAsTheBeamComesOn(ReplayPlan& p);
void LibrarySecretContinuedIntoAStepLeftAtTheShaftDoor(ReplayPlan& p);
void LibrarySecretDeathInTheMakersBeamAfterTheRespawn(ReplayPlan& p);
void LibrarySecretRestartAfterADeathAtTheLowerDoor(ReplayPlan& p);
void LibrarySecretContinuedIntoADeathAtTheLowerDoor(ReplayPlan& p);
void LibrarySecretStairsAfterADeathAtTheShaftDoor(ReplayPlan& p);
void LibraryBonusBackOutAfterADeathAtTheKeyDoor(ReplayPlan& p);
void Library5ToTheShrine(ReplayPlan& p);
void Library5ToLibrary7(ReplayPlan& p);
void Library5ToLibrary6(ReplayPlan& p);
void Library5FromLibrary7ToLibrary2(ReplayPlan& p);
void Library5Eye(ReplayPlan& p);
void Library3Eye(ReplayPlan& p);
void Library3Bunny(ReplayPlan& p);
void Library4Bunny(ReplayPlan& p);
void Library4Eye(ReplayPlan& p);
void Library6Eye(ReplayPlan& p);
void LibraryShrineTakesTheBlueKey(ReplayPlan& p);
void LibraryShrineEye(ReplayPlan& p);
void Library5FromTheShrineToLibrary7(ReplayPlan& p);
void Library7ToTheMainShaft(ReplayPlan& p);
void Library7Eye(ReplayPlan& p);
void LibraryBonusTakesTheBook(ReplayPlan& p);
void LibraryBonusEye(ReplayPlan& p);

}  // namespace qbw::route
