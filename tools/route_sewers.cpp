// The crossings of the main shaft's foot and the sewer rooms (tools/route_steps.h).
#include "tools/route_steps.h"

namespace qbw::route {

// From the floor beside the push-only block at the crates: onto the block,
// onto the crates, over to the ledge and on to the door into the first room.
void ClimbTheCratesToTheFirstRoomDoor(ReplayPlan& p) {
    p.Hold({kLeft, kX}, 30).Wait(30).Hold({kLeft, kX}, 40).Wait(20);
    p.Hold({kLeft, kX}, 30).Hold({kLeft}, 40).Wait(20);
    ThroughDoor(p);
}

// Frame 1 is the set-up's step, 2 to 231 the splash's; without a save the
// menu opens on NEW GAME: confirm, down to YES, confirm. The main shaft
// starts 50 steps later and its intro hands over in the room's 1161st step.
// Left: the push-only block goes ahead of the player up to the crates; onto
// the block, onto the crates, over to the ledge and on to the door.
void NewGameToTheFirstRoom(ReplayPlan& p) {
    p.Wait(235).Tap(kX).Tap(kDown).Wait(2).Tap(kX);
    p.Wait(1220);
    p.Hold({kLeft}, 110).Wait(30);
    ClimbTheCratesToTheFirstRoomDoor(p);
}

// Left along the ledge and down a step: the control block there goes off it
// into the pit, and the push-only block is pushed to the pit's wall; onto it
// and up onto the ledge of the door to the second room.
void FirstRoomToTheSecondRoom(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 370).Wait(10);
    p.Hold({kLeft, kX}, 30).Wait(10).Hold({kLeft, kX}, 30).Wait(90);
    p.Hold({kLeft}, 40).Wait(20);
    ThroughDoor(p);
}

// Left off the door's ledge, over the floor button (which drops a control
// block onto the stairs behind the player) and down the stairs past the
// hidden eye to the door into the wand room.
void SecondRoomToTheWandRoom(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 155).Wait(30);
    ThroughDoor(p);
}

// Right, down the stairs into the pit, over the wand: it is taken. Up the
// nine steps of the right-hand stairs, a jump each, to the door.
void WandRoomTakesTheWand(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 240).Wait(30);
    for (int step = 0; step < 9; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(30).Hold({kRight}, 12).Wait(20);
    ThroughDoor(p);
}

// Right off the door's ledge onto the first step of the stairs, a jump up
// onto the platform beyond it, and along it into the hidden eye.
void WandRoomEye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 50).Wait(20).Hold({kRight, kX}, 16).Hold({kRight}, 10).Wait(20);
    p.Hold({kRight}, 30).Wait(60);
}

// From the door's ledge up the stairs to the left, a jump each, and at the
// wall a turn: a running jump over a gap, and on up to the right onto the
// upper door's ledge.
void ThirdRoomClimb(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 26).Wait(10);
    for (int step = 0; step < 5; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Wait(10).Hold({kRight}, 16).Hold({kRight, kX}, 22).Wait(20);
    for (int step = 0; step < 3; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kRight, kX}, 20).Hold({kRight}, 95).Wait(20);
}

void ThirdRoomToTheMainShaft(ReplayPlan& p) {
    ThirdRoomClimb(p);
    ThroughDoor(p);
}

// On from the upper door: off the ledge onto the platform under the hidden
// eye, a jump up into it; then down onto the bridge, along to the bunny.
void ThirdRoomEyeAndBunny(ReplayPlan& p) {
    ThirdRoomClimb(p);
    p.Hold({kRight}, 80).Wait(20);
    p.Hold({kX}, 20).Wait(30);
    p.Hold({kRight}, 220).Wait(130);
}

// In at the third room's door on the right: down to the floor (the push-only
// block on the ledge goes down onto the crates), left to the other push-only
// block at the crates, and up over it to the first room's door.
void MainShaftBackToTheFirstRoom(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 220).Wait(30);
    ClimbTheCratesToTheFirstRoomDoor(p);
}

// From the door to the main shaft: right along the ledge, up the stairs to
// the right wall, a jump back over a gap and up the stairs to the left onto
// the upper door's ledge.
void FirstRoomClimb(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 27).Wait(10);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 16).Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 8).Wait(20);
    p.Hold({kLeft}, 7).Hold({kLeft, kX}, 20).Wait(20);
    for (int step = 0; step < 4; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Wait(10).Hold({kLeft, kX}, 20).Wait(20).Hold({kLeft}, 28).Wait(20);
}

void FirstRoomToTheSewers(ReplayPlan& p) {
    FirstRoomClimb(p);
    ThroughDoor(p);
}

// On from the upper door: left along the platform (the control block on it
// is pushed into the gap and falls), and down through the gap past the
// hidden eye.
void FirstRoomEye(ReplayPlan& p) {
    FirstRoomClimb(p);
    p.Hold({kLeft}, 170).Wait(40);
}

// Right over the control block at the head of the stairs and down them into
// the pit; up the stairs on the other side, a jump each, onto the floor
// button (from under its left end, straight up first) and the step beyond.
void SewerExtClimb(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 200).Wait(20);
    for (int step = 0; step < 5; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(20).Hold({kLeft}, 6).Wait(8);
    p.Hold({kX}, 12).Hold({kX, kRight}, 12).Hold({kRight}, 6).Wait(20);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 10).Wait(20);
}

// On up to the ledge and along it to the door.
void SewerExtToTheMainShaft(ReplayPlan& p) {
    SewerExtClimb(p);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 16).Wait(20);
    p.Hold({kRight}, 12).Wait(20);
    ThroughDoor(p);
}

// Back left with a jump up onto the step over the button, and a jump from
// its end towards the lock blocks into the hidden eye over them.
void SewerExtEye(ReplayPlan& p) {
    SewerExtClimb(p);
    p.Hold({kLeft}, 20).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 12).Hold({kLeft, kX}, 16).Hold({kLeft}, 4).Wait(20);
}

// In on the shaft's lowest landing: onto its elevator button, which calls
// the bucket down from the top to stop 0; a jump over the gap into it, the
// orb shot up into the bucket, which takes it up to stop 1 with the player.
// Control back, out over the gap onto the landing, over its button to the
// door to rmGrassLand.
void MainShaftRidesToTheGrass(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 50).Hold({kRight, kX}, 8).Hold({kRight}, 14).Wait(20);
    p.Wait(320);  // the bucket's way down
    p.Hold({kRight}, 40).Wait(10).Hold({kRight, kX}, 12).Hold({kRight}, 30).Wait(30);
    Shoot(p, {kUp});
    p.Wait(40).Hold({kUp}, 1).Wait(310);
    Shoot(p);
    p.Wait(40);
    p.Hold({kRight}, 20).Hold({kRight, kX}, 14).Hold({kRight}, 60).Wait(20);
    p.Hold({kRight, kX}, 10).Hold({kRight}, 70).Wait(20);
    ThroughDoor(p);
}

// The bucket's ride between the stops, from standing in it: the orb shot up
// into it, the arrow that sends it (up or down), the ride, and the orb back.
void RideTheBucket(ReplayPlan& p, int arrow) {
    Shoot(p, {kUp});
    p.Wait(40).Hold({arrow}, 1).Wait(310);
    Shoot(p);
    p.Wait(40);
}

// In from the grass shrine on the third landing: onto the elevator button,
// which calls the bucket up from stop 1; a jump over the gap into it and the
// ride down to stop 1; out over the gap to the left, along to the red key
// door, whose lock the red key breaks, and in once its leaves have opened.
void MainShaftToTheSewerBonus(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 60).Hold({kLeft, kX}, 8).Hold({kLeft}, 10).Wait(20);
    p.Wait(320);  // the bucket's way up
    p.Hold({kLeft}, 40).Wait(10).Hold({kLeft, kX}, 12).Hold({kLeft}, 30).Wait(30);
    RideTheBucket(p, kDown);
    p.Hold({kLeft}, 20).Hold({kLeft, kX}, 14).Hold({kLeft}, 40).Wait(20);
    p.Hold({kLeft}, 30).Wait(20);
    p.Tap(kUp).Wait(300);
    ThroughDoor(p);
}

// Down the stairs to the floor and left to the red artefact; back to the
// foot of the stairs, up them a jump a step, and out by the key door.
void SewerBonusTakesTheSkull(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 330).Wait(20).Hold({kRight}, 125).Wait(10);
    for (int step = 0; step < 8; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kRight}, 30).Wait(20);
    ThroughDoor(p);
}

// To the end of the door's ledge and the orb into the no-gravity block
// hovering beyond it: the block steered left over the ledge's end and let
// go. A jump onto it, the orb down into it, and the block up and right
// until the player rides into the hidden eye high in the room.
void SewerBonusEye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 35).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 110).Wait(10);
    Shoot(p);
    p.Wait(30).Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 256).Wait(10).Hold({kRight}, 100).Wait(20);
}

// From the red key door right over the gap into the bucket, up to stop 3,
// and out to the left over the elevator button to the door to rmLibrary1.
void MainShaftToTheLibrary(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 60).Wait(10).Hold({kRight, kX}, 12).Hold({kRight}, 30).Wait(30);
    RideTheBucket(p, kUp);
    p.Hold({kLeft}, 20).Hold({kLeft, kX}, 14).Hold({kLeft}, 40).Wait(20);
    p.Hold({kLeft, kX}, 10).Hold({kLeft}, 85).Wait(20);
    ThroughDoor(p);
}

// In from rmLibrary7 on the fourth landing: onto the elevator button, which
// calls the bucket up to stop 4 and opens the stop; into the bucket and out
// on the other side of the gap, over that side's button to the blue key
// door, whose lock the blue key breaks.
void MainShaftToTheLibraryBonus(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 70).Hold({kRight, kX}, 8).Hold({kRight}, 12).Wait(20);
    p.Wait(320);  // the bucket's way up
    p.Hold({kRight}, 40).Wait(10).Hold({kRight, kX}, 14).Hold({kRight}, 24).Wait(30);
    p.Hold({kRight}, 20).Hold({kRight, kX}, 14).Hold({kRight}, 40).Wait(20);
    p.Hold({kRight, kX}, 10).Hold({kRight}, 75).Wait(20);
    p.Tap(kUp).Wait(300);
    ThroughDoor(p);
}

// Back with the book: over the button to the gap, a jump into the bucket at
// stop 4, and up to the top stop, where the ending trigger meets the player
// and the ending fade takes the game to the ending.
void MainShaftToTheEnding(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 40).Hold({kLeft, kX}, 10).Hold({kLeft}, 66).Wait(10);
    p.Hold({kLeft, kX}, 14).Hold({kLeft}, 24).Wait(30);
    Shoot(p, {kUp});
    p.Wait(40).Hold({kUp}, 1).Wait(kEndingFrames);
}

}  // namespace qbw::route
