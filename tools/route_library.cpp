// The library rooms' crossings (tools/route_steps.h).
#include "tools/route_steps.h"

namespace qbw::route {

// In from rmLibrary2: right off the door's ledge onto the floor under the
// webs, along it through the pocket under the web rows and down the column
// into the slot, onto the floor button. The lock before the laser maker
// opens, and its beam burns the webs of its row one after another, from
// the left.
void LibrarySecretOntoTheButton(ReplayPlan& p) { p.Wait(kWalkIn).Hold({kRight}, 186).Wait(40); }

// A jump out of the slot onto the web beside it (the button goes up).
void LibrarySecretOutOfTheSlot(ReplayPlan& p) { p.Hold({kRight, kX}, 16).Hold({kRight}, 12); }

// Back up into the pocket and left along its floor, `walk` frames more.
void LibrarySecretBackLeft(ReplayPlan& p, int walk) {
    p.Hold({kLeft}, 12).Hold({kLeft, kX}, 16).Hold({kLeft}, 30).Wait(30).Hold({kLeft}, walk).Wait(30);
}

// From the player-only floor over the shaft by the gate, the orb down
// through it into the laser block over the catcher; the block left against
// the gate's locks and up the shaft to the strip over it, which stops it
// in the beam's row.
void LibrarySecretBlockUpTheShaft(ReplayPlan& p) {
    p.Hold({kLeft}, 122).Wait(30);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kLeft}, 40).Wait(10).Hold({kUp}, 130).Wait(20);
}

// From the pocket's floor just left of the laser block under the burned web
// of the hidden eye: the orb up into it, the block right a little, clear of
// the player, and down onto the floor; let go, the player onto it, the orb
// down into it, and the block up with its rider until the web beside the
// eye's cell stops it, the rider in the cell.
void LibrarySecretRideToTheEye(ReplayPlan& p) {
    Shoot(p, {kUp});
    p.Wait(40).Hold({kRight}, 4).Wait(10).Hold({kDown}, 50).Wait(20);
    Shoot(p);
    p.Wait(60).Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(30);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 60).Wait(20);
}

// From the hidden eye's cell, on the laser block: the orb home, a jump up
// and left over the web beside the cell, down to the pocket's floor, left
// along it and a jump onto the ledge of the door to rmLibrary2, and out.
void LibrarySecretFromTheEyeOut(ReplayPlan& p) {
    Shoot(p);
    p.Wait(40).Hold({kLeft, kX}, 16).Hold({kLeft}, 20).Wait(40);
    p.Hold({kLeft}, 60).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    ThroughDoor(p);
}

// On the button while the beam burns the three webs up to the gap in its
// row, and out. The laser block up the shaft and right along the row under
// the hidden eye's web, turned up, and let go; back on the button, and the
// beam, up through the block, burns that web. Off the button (the beam
// goes out), the orb up into the block from the pocket below it; the block
// right a little and down to the pocket's floor, let go, the player onto
// it, and the block up with its rider into the burned cell, onto the eye;
// then out by the door to rmLibrary2.
void LibrarySecretEye(ReplayPlan& p) {
    LibrarySecretOntoTheButton(p);
    p.Wait(80);
    LibrarySecretOutOfTheSlot(p);
    p.Wait(20);
    LibrarySecretBackLeft(p, 0);
    LibrarySecretBlockUpTheShaft(p);
    p.Hold({kRight}, 112).Wait(30);
    Turn(p, 2);
    p.Wait(10);
    Shoot(p);
    p.Wait(60).Hold({kRight}, 150).Wait(60);
    LibrarySecretOutOfTheSlot(p);
    p.Wait(20);
    LibrarySecretBackLeft(p, 43);
    LibrarySecretRideToTheEye(p);
    LibrarySecretFromTheEyeOut(p);
}

// On the button until the beam has burned the web under the push-only
// block, and out before the block falls: it drops down the column onto
// the button and holds it, and the beam stays on. The laser block up the
// shaft into the row and right over the catcher: the beam goes down
// through the web over it onto the catcher, and the gate's three locks
// open. Let go; off the player-only floor down the shaft, left through the
// gate to the bunny (in reach whichever way it faces), down the chamber's
// hole to the floor, right along it and up the stairs to the door to the
// main shaft.
void LibrarySecretBunny(ReplayPlan& p) {
    LibrarySecretOntoTheButton(p);
    p.Wait(150);
    LibrarySecretOutOfTheSlot(p);
    p.Wait(80);
    LibrarySecretBackLeft(p, 0);
    LibrarySecretBlockUpTheShaft(p);
    p.Hold({kRight}, 30).Wait(20);
    Shoot(p);
    p.Wait(90).Hold({kLeft}, 20).Wait(60);
    p.Hold({kLeft}, 80).Wait(200);
    p.Hold({kLeft}, 30).Wait(40).Hold({kRight}, 260).Wait(20);
    for (int step = 0; step < 7; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 8).Wait(24);
    p.Hold({kRight}, 8).Wait(20);
    ThroughDoor(p);
}

// Back after the bunny was taken: the push-only block holds the button, and
// the beam runs through the laser block over the catcher. The orb up from
// the player-only floor into that block; the block right along the row with
// the beam turned down through it, burning the webs under the row by the
// slot, on against the block at the row's end, pushing it a cell aside, so
// that the beam burns the webs under that end; back and down onto the laser
// block beside the slot; right, pushing the push-only block off the button
// (it falls onto the stairs, past the webs just burned), so the beam goes
// out. The block left
// against the strip, up into the row under the webs and left under the
// hidden eye's web, turned up, and let go. The player down onto the button,
// and the beam burns that web; back up over the block beside the slot onto
// the pocket's floor, the ride up into the eye, and out by the door to
// rmLibrary2.
void LibrarySecretEyeAfterTheBunnyFromTheDoor(ReplayPlan& p) {
    p.Hold({kRight}, 36).Wait(30);
    Shoot(p, {kUp});
    p.Wait(30).Hold({kRight}, 130).Wait(100).Hold({kRight}, 70).Wait(60);
    p.Hold({kLeft}, 78).Wait(20).Hold({kDown}, 80).Wait(20);
    p.Hold({kRight}, 60).Wait(60);
    p.Hold({kLeft}, 100).Wait(20).Hold({kUp}, 80).Wait(20).Hold({kLeft}, 20).Wait(20);
    Turn(p, 2);
    p.Wait(10);
    Shoot(p);
    p.Wait(60).Hold({kRight}, 130).Wait(60);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    p.Hold({kLeft}, 8).Wait(30);
    LibrarySecretRideToTheEye(p);
    LibrarySecretFromTheEyeOut(p);
}

void LibrarySecretEyeAfterTheBunny(ReplayPlan& p) {
    p.Wait(kWalkIn);
    LibrarySecretEyeAfterTheBunnyFromTheDoor(p);
}

// The same, after a jump at the door up into the maker's beam before the
// player has stood long enough for a checkpoint. The player had gone from
// the arrival point, so the checkpoint brings it back to the door with the
// room's pieces as the save keeps them, and the way to the eye is as before.
void LibrarySecretEyeAfterTheBunnyAndADeath(ReplayPlan& p) {
    p.Wait(kWalkIn).Hold({kX}, 16).Wait(kRespawn);
    LibrarySecretEyeAfterTheBunnyFromTheDoor(p);
}

// From the room's floor at the foot of the stairs up them, a jump a step, to
// the door to the main shaft.
void LibrarySecretUpTheStairs(ReplayPlan& p) {
    for (int step = 0; step < 7; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 8).Wait(24);
    p.Hold({kRight}, 8).Wait(20);
    ThroughDoor(p);
}

// From the player-only floor over the shaft: left down the shaft onto the
// floor before the gate, right over the catcher and off its edge down to
// the room's floor, right along it and up the stairs, a jump a step, to the
// door to the main shaft.
void LibrarySecretDownTheShaftAndUpTheStairs(ReplayPlan& p) {
    p.Hold({kLeft}, 14).Wait(60);
    p.Hold({kRight}, 50).Wait(60);
    p.Hold({kRight}, 110).Wait(20);
    LibrarySecretUpTheStairs(p);
}

// On the button until the push-only block falls onto it and holds it: the
// maker's beam stays on and, with nothing in its row, runs to the laser
// block at the row's end. Back along the pocket onto the player-only floor,
// and down to the room's floor and out by the stairs, which that block's
// beam must not cross.
void LibrarySecretFloorWithTheButtonHeld(ReplayPlan& p) {
    LibrarySecretOntoTheButton(p);
    p.Wait(150);
    LibrarySecretOutOfTheSlot(p);
    p.Wait(80);
    LibrarySecretBackLeft(p, 0);
    p.Hold({kLeft}, 122).Wait(30);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// Back after the bunny and the eye: the push-only block lies on the stairs.
// Onto the player-only floor, down to the room's floor and up the stairs
// past that block to the door to the main shaft.
void LibrarySecretStairsAfterTheBunnyAndTheEye(ReplayPlan& p) {
    p.Wait(kWalkIn).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// A beam across the arrival point at the door to rmLibrary2: the player the
// walk-in brings in dies there, and the checkpoint brings it back with the
// room's pieces where the room placed them (the push-only block falls onto
// the button again). Down to the room's floor and up the stairs to the main
// shaft.
void LibrarySecretOutAfterADeathAtTheLowerDoor(ReplayPlan& p) {
    p.Wait(kWalkIn + kRespawn).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// As above, and then, before the player has stood long enough for a
// checkpoint, a jump at the door up into the maker's beam, which the
// push-only block on the button keeps on over it: the checkpoint brings the
// player back to the door with the pieces as the room placed them, not to
// the beam across it. Out by the stairs.
void LibrarySecretDeathInTheMakersBeamAfterTheRespawn(ReplayPlan& p) {
    p.Wait(kWalkIn + kRespawn + 5).Hold({kX}, 16).Wait(kRespawn);
    p.Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// As above, and then the restart: the save still holds the beam across the
// door, so the player it brings in dies there again, and the checkpoint
// brings it back with the pieces as the room placed them. Out by the stairs.
void LibrarySecretRestartAfterADeathAtTheLowerDoor(ReplayPlan& p) {
    p.Wait(kWalkIn + kRespawn);
    Restart(p);
    p.Wait(kRespawn + 10).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// CONTINUE with the save's spawn at the door: the player the room brings in
// there dies, and the checkpoint brings it back with the pieces as the room
// placed them. Out by the stairs.
void LibrarySecretContinuedIntoADeathAtTheLowerDoor(ReplayPlan& p) {
    p.Wait(kRespawn + 10).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// A beam just left of where the walk-in makes the player: a step right and
// back left into it, before any checkpoint is taken in play. The respawn
// stands where the walk-in made the player, clear of the beam, with the
// room's pieces as the save keeps them. Down to the room's floor and up the
// stairs to the main shaft.
void LibrarySecretOutAfterABackStepIntoTheBeam(ReplayPlan& p) {
    p.Wait(kWalkIn).Hold({kRight}, 6).Wait(4).Hold({kLeft}, 30);
    p.Wait(kRespawn - 30).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// The same back step timed to the step in which the checkpoint, due after a
// second on the ground, is taken: it keeps the player inside the beam, and
// the respawn there dies at once. The next respawn stands at the arrival,
// the pieces as the save keeps them. Out as above.
void LibrarySecretOutAfterACheckpointInTheBeam(ReplayPlan& p) {
    p.Wait(kWalkIn + 25).Hold({kRight}, 6).Wait(4).Hold({kLeft}, 30);
    p.Wait(2 * kRespawn).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// CONTINUE with the save's spawn at the door, 2 px left of where a door's
// walk-in makes the player: a step left, out of the arrival, as the beam
// comes on (the push-only block lands on the button) kills the player, and
// the respawn at the arrival dies at once. The next has the room's pieces
// where the room placed them. Out by the stairs.
void LibrarySecretContinuedIntoAStepLeftAsTheBeamComesOn(ReplayPlan& p) {
    p.Hold({kLeft}, 8).Wait(2 * kRespawn).Hold({kRight}, 36).Wait(20);
    LibrarySecretDownTheShaftAndUpTheStairs(p);
}

// A beam across the arrival point at the door to the main shaft: the death
// there, and the respawn with the pieces as the room placed them (the block
// at the web row's end back facing right, its beam off the stairs). Down the
// stairs to the room's floor, back up them and out.
void LibrarySecretStairsAfterADeathAtTheShaftDoor(ReplayPlan& p) {
    p.Wait(kWalkIn + kRespawn).Hold({kLeft}, 160).Wait(30);
    LibrarySecretUpTheStairs(p);
}

// CONTINUE with the save's spawn at the door to the main shaft, the beam of
// the row-end laser block a few pixels left of it, coming on once the lock
// before the maker has opened: a step left, out of the arrival, into it, and
// the respawn at the arrival meets it again. The next has the room's pieces
// where the room placed them. Down the stairs to the room's floor, back up
// them and out.
void LibrarySecretContinuedIntoAStepLeftAtTheShaftDoor(ReplayPlan& p) {
    p.Hold({kLeft}, 8).Wait(2 * kRespawn + 60).Hold({kLeft}, 160).Wait(30);
    LibrarySecretUpTheStairs(p);
}

// Left down into the pit between the stairs and up the stairs on the left,
// a jump a step, to the door to rmLibrary2.
void Library1ToLibrary2(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 345).Wait(20);
    for (int step = 0; step < 7; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Wait(10).Hold({kLeft}, 20).Wait(20);
    ThroughDoor(p);
}

// A jump up onto the step left of the door's ledge, and the orb left into
// the no-gravity block hovering over the pit: the block brought in beside
// the step and let go. Onto it, the orb down into it, and the block up,
// left over the spider webs and down beside the laser block under the
// hidden eye; let go, and the player walks onto the laser block, into the eye.
void Library1Eye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 20).Wait(10).Hold({kLeft}, 10).Hold({kLeft, kX}, 16).Hold({kLeft}, 4).Wait(20);
    Shoot(p);
    p.Wait(50).Hold({kRight}, 74).Wait(10).Hold({kDown}, 26).Wait(10);
    Shoot(p);
    p.Wait(30).Hold({kLeft}, 20).Wait(10);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 110).Wait(10).Hold({kLeft}, 300).Wait(10).Hold({kDown}, 62).Wait(10);
    Shoot(p);
    p.Wait(30).Hold({kLeft}, 30).Wait(20);
}

// Left off the door's ledge and along the floor below it to the no-gravity
// block in its niche, a jump onto it and the orb taken down into it.
void Library2OntoTheBlock(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 200).Wait(20).Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30);
}

// The block right, clear of the lock blocks, and up the room beside the
// upper door's ledge; off it onto the ledge and to the door.
void Library2ToLibrary5(ReplayPlan& p) {
    Library2OntoTheBlock(p);
    p.Hold({kRight}, 115).Wait(20).Hold({kUp}, 340).Wait(20);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 50).Wait(30);
    ThroughDoor(p);
}

// The block right along the floor, up over the door's ledge, right past it,
// down the far side and left in beside the floor of the door to
// rmLibrarySecret; let go, and the player walks left under the low ceiling
// down onto the step beside the hidden eye's pit and jumps into it.
void Library2Eye(ReplayPlan& p) {
    Library2OntoTheBlock(p);
    p.Hold({kRight}, 140).Wait(10).Hold({kUp}, 50).Wait(10).Hold({kRight}, 130).Wait(10);
    p.Hold({kDown}, 186).Wait(10).Hold({kLeft}, 130).Wait(10);
    Shoot(p);
    p.Wait(30).Hold({kLeft}, 140).Wait(20).Hold({kX}, 16).Wait(30);
}

// The block right along the floor and up beside the lock blocks to the
// bunny's height; the player carried left under the bunny and back, past
// both ways it may face.
void Library2Bunny(ReplayPlan& p) {
    Library2OntoTheBlock(p);
    p.Hold({kRight}, 140).Wait(10).Hold({kUp}, 50).Wait(10).Hold({kRight}, 68).Wait(10);
    p.Hold({kUp}, 150).Wait(10).Hold({kLeft}, 40).Wait(10).Hold({kRight}, 40).Wait(10);
}

// Left off the door's ledge down into the pit between the crossed stairs and
// up its left side, a jump a step, onto the laser block standing in for its
// top step; the orb down into it, and the block up to the catcher over it.
// No laser maker lights this room: the block is only a lift.
void Library3UpOnTheLaserBlock(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 100).Wait(20);
    for (int step = 0; step < 5; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 240).Wait(10);
}

// The block across the room over the lock blocks and down into the hidden
// eye beyond them.
void Library3Eye(ReplayPlan& p) {
    Library3UpOnTheLaserBlock(p);
    p.Hold({kRight}, 360).Wait(10).Hold({kDown}, 24).Wait(20);
}

// The block right beside the bunny and down until the player stands at the
// bunny's height; carried left under it and back, past both ways it may face.
void Library3Bunny(ReplayPlan& p) {
    Library3UpOnTheLaserBlock(p);
    p.Hold({kRight}, 160).Wait(10).Hold({kDown}, 29).Wait(10);
    p.Hold({kLeft}, 60).Wait(10).Hold({kRight}, 60).Wait(30);
}

// Right off the door's ledge, a jump over the gap onto the ledge beyond it,
// under the bunny, and along it and back past both ways the bunny may face.
void Library4Bunny(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 20).Hold({kRight, kX}, 16).Hold({kRight}, 56).Wait(20).Hold({kLeft}, 30).Wait(30);
}

// In from rmLibrary3: to the left end of the door's ledge and a jump, the orb
// shot at the top of it into the laser block hovering beyond; the block
// brought over the ledge's end and let go. Up onto it, the orb down into it,
// and the block right and up beside the laser block that hides the hidden
// eye; let go, the orb left into that block, which is sent up out of the way
// and let go, and the player walks left onto the lock block under the eye.
void Library4Eye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 36).Wait(20);
    p.Hold({kX}, 4).Hold({kX, kC}, 2).Hold({kX}, 10).Wait(40);
    p.Hold({kRight}, 24).Wait(10).Hold({kDown}, 46).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft, kX}, 16).Hold({kLeft}, 4).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kRight}, 100).Wait(10).Hold({kUp}, 160).Wait(10).Hold({kLeft}, 12).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 6).Wait(10);
    Shoot(p, {kLeft});
    p.Wait(40).Hold({kUp}, 60).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 30).Wait(20);
}

// A jump up onto the platform left of the door's ledge, and off its far end
// down past the hidden eye.
void Library6Eye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 30).Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    p.Hold({kLeft}, 50).Wait(40);
}

// Right down into the pit between the ledges and up the stairs on the other
// side, a jump a step.
void Library7UpToTheRightLedge(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 130).Wait(20);
    for (int step = 0; step < 3; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10);
}

// On along the ledge to the door to the main shaft.
void Library7ToTheMainShaft(ReplayPlan& p) {
    Library7UpToTheRightLedge(p);
    p.Hold({kRight}, 20).Wait(20);
    ThroughDoor(p);
}

// From the right ledge back left up the one-way platforms over the pit, a
// jump each: onto the lowest, on left to the far one, back right over the
// top ones and down onto the last, and a short hop right into the hidden eye.
void Library7Eye(ReplayPlan& p) {
    Library7UpToTheRightLedge(p);
    p.Hold({kLeft}, 19).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 16).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 9).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(20);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 10).Wait(20);
    p.Hold({kRight}, 4).Hold({kRight, kX}, 16).Hold({kRight}, 10).Wait(20);
    p.Hold({kRight}, 16).Wait(20);
    p.Hold({kRight}, 4).Hold({kRight, kX}, 8).Hold({kRight}, 14).Wait(30);
}

// In by the blue key door. The laser block over it is the lift: the orb up
// into it (the player jumps first, as up at the door would leave by it),
// the block down, right against the lock block and down onto the floor;
// onto it, and up to the block-only wall by the artefact's chamber.
void LibraryBonusUpToTheChamber(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kX}, 6).Wait(20);
    Shoot(p, {kUp});
    p.Wait(40).Hold({kDown}, 60).Wait(30).Hold({kRight}, 80).Wait(30).Hold({kDown}, 90).Wait(40);
    Shoot(p);
    p.Wait(40).Hold({kRight}, 24).Wait(10).Hold({kRight, kX}, 12).Hold({kRight}, 8).Wait(30);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 200).Wait(30);
}

// Up to the chamber; along the one-way floor and a jump onto the button,
// which is the blue artefact's place: the artefact is taken, the lock-on
// latches, the lock blocks it drives change over and the laser makers'
// beams burn the webs. Out of the chamber down through the web row's gap
// (the walls by the makers at its height keep their beams off it), the
// block brought down under the gap onto the floor beside the key door's
// ledge, up onto it and out.
void LibraryBonusTakesTheBook(ReplayPlan& p) {
    LibraryBonusUpToTheChamber(p);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 30).Wait(20).Hold({kLeft, kX}, 8).Wait(40);
    // The book is taken: off the button's left end, down through its gap
    // onto the web row, to its right edge and the orb up into the block.
    p.Wait(20).Hold({kLeft}, 20).Wait(30).Hold({kRight}, 40).Wait(20).Hold({kRight}, 18).Wait(20);
    Shoot(p, {kUp});
    p.Wait(30).Hold({kDown}, 100).Wait(20).Hold({kLeft}, 21).Wait(20).Hold({kDown}, 80).Wait(30);
    Shoot(p);
    p.Wait(40).Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20).Hold({kLeft, kX}, 16).Hold({kLeft}, 26).Wait(20);
    ThroughDoor(p);
}

// A beam across the key door's arrival point: the death there, the respawn
// with the pieces as the room placed them, and back out.
void LibraryBonusBackOutAfterADeathAtTheKeyDoor(ReplayPlan& p) {
    p.Wait(kWalkIn + kRespawn);
    ThroughDoor(p);
}

// Before the artefact is taken, while the lock blocks still close the
// makers: up to the chamber, the lift left into the one column beside the
// chamber's locked ceiling, up it to the laser block under the hidden eye,
// and left against that block, pushing it, until the rider stands under
// the eye; the orb home.
void LibraryBonusEye(ReplayPlan& p) {
    LibraryBonusUpToTheChamber(p);
    p.Hold({kLeft}, 21).Wait(30).Hold({kUp}, 180).Wait(20).Hold({kLeft}, 33);
    Shoot(p);
    p.Wait(40);
}

// The orb shot into the repeater (up the shaft, or along the lane from its
// side) and on to a laser block, which turns a quarter at each press;
// control back, and the orb comes home.
void TurnThroughTheRepeater(ReplayPlan& p, std::initializer_list<int> aim, int quarters,
                            std::initializer_list<int> shot = {kUp}) {
    Shoot(p, shot);
    p.Wait(40);
    Relay(p, aim);
    p.Wait(30);
    Turn(p, quarters);
    p.Wait(20);
    Shoot(p);
    p.Wait(60);
}

// In at the lower left door. The no-gravity block hovers in its niche at the
// foot of the middle shaft: up the step beside it and onto it, and the
// player rides it. The laser maker's beam crosses the shaft through the
// first laser block, so the ride stops below it; the orb goes up the shaft
// into the repeater and on to that block, turned three times (down, onto the
// catcher that opens the lower lock of the shaft).
void Library5BeamOutOfTheShaft(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 110).Wait(10);
    p.Hold({kRight, kX}, 20).Wait(25);  // onto the step
    p.Hold({kRight, kX}, 20).Wait(25);  // onto the block
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 40).Wait(30);  // up, below the beam
    Shoot(p);
    p.Wait(40);
    TurnThroughTheRepeater(p, {kDown, kLeft}, 3);
}

// Then the orb to the second block, turned once (up, onto the catcher of the
// upper lock). The block carries the player up through both locks, under
// the shrine door's ledge; off it to the left, up two steps onto the ledge.
void Library5UpToTheShrineLedge(ReplayPlan& p) {
    Library5BeamOutOfTheShaft(p);
    TurnThroughTheRepeater(p, {kUp, kRight}, 1);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 200);  // up the shaft until the ledge stops the rider
    Shoot(p);
    p.Wait(40);
    p.Hold({kLeft}, 40).Wait(10);
    p.Hold({kLeft, kX}, 20).Wait(30);
    p.Hold({kRight, kX}, 25).Wait(30);
}

// Along the ledge and through the shrine door.
void Library5ToTheShrine(ReplayPlan& p) {
    Library5UpToTheShrineLedge(p);
    p.Hold({kRight}, 20).Wait(10);
    ThroughDoor(p);
}

// Up to the shrine door's ledge as above, and on to the right, down the
// stairs to the door to rmLibrary7.
void Library5ToLibrary7(ReplayPlan& p) {
    Library5UpToTheShrineLedge(p);
    p.Hold({kRight}, 172).Wait(40);
    ThroughDoor(p);
}

// With the first laser block's beam out of the shaft, the block carries the
// player up to the lane and right along it, clear of the repeater, and is let
// go. From there the orb goes along the lane into the repeater: the first
// laser block turned once more (its beam back across the shaft, under the
// lane, onto the catcher of the left lock's first block), the second turned
// three times (down, onto the catcher of its second block). The block then
// carries the player left along the lane through the open lock onto the
// floor of the door to rmLibrary6.
void Library5ToLibrary6(ReplayPlan& p) {
    Library5BeamOutOfTheShaft(p);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 70).Wait(10).Hold({kRight}, 36).Wait(10);
    Shoot(p);
    p.Wait(40);
    TurnThroughTheRepeater(p, {kDown, kLeft}, 1, {kLeft});
    TurnThroughTheRepeater(p, {kUp, kRight}, 3, {kLeft});
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 3).Wait(10).Hold({kLeft}, 170).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 30).Wait(20);
    ThroughDoor(p);
}

// In from rmLibrary7: left off its door's ledge onto the wall below, over
// the laser catcher at its end and on down past the other catcher and the
// shaft's pillar, down the shaft to the floor, under the wall beside it and
// along the lower floor to the door to rmLibrary2.
void Library5FromLibrary7ToLibrary2(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 45).Wait(30).Hold({kLeft}, 4).Hold({kLeft, kX}, 16).Hold({kLeft}, 20).Wait(30);
    p.Hold({kLeft}, 40).Wait(30).Hold({kLeft}, 100).Wait(30).Hold({kLeft}, 55).Wait(20);
    ThroughDoor(p);
}

// In from rmLibrary7: left off its door's ledge onto the wall below, and
// right under the ceiling and down into the pit of the hidden eye.
void Library5Eye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 45).Wait(30).Hold({kRight}, 150).Wait(20);
}

// Along the floor to the ladder of one-way platforms, a jump up through each
// and a step back onto it.
void LibraryShrineUpTheLadder(ReplayPlan& p, int platforms) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 32).Wait(30);
    for (int platform = 0; platform < platforms; ++platform) p.Hold({kX}, 10).Hold({kX, kLeft}, 3).Wait(40);
}

// To the blue key above the top platform; off its left end down onto the
// first stepping stone, off that down to the door's ledge, and back out.
void LibraryShrineTakesTheBlueKey(ReplayPlan& p) {
    LibraryShrineUpTheLadder(p, 6);
    p.Hold({kLeft}, 14).Wait(60);
    p.Hold({kRight}, 18).Wait(40);
    ThroughDoor(p);
}

// Up the ladder to its fifth platform, left over two stepping stones, a jump
// each, and off the second down past the hidden eye to the floor.
void LibraryShrineEye(ReplayPlan& p) {
    LibraryShrineUpTheLadder(p, 5);
    p.Hold({kLeft}, 4).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 8).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 30).Wait(40);
}

// Back from the shrine: right off its door's ledge, down the stairs and onto
// the ledge of the door to rmLibrary7.
void Library5FromTheShrineToLibrary7(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 140).Wait(40);
    ThroughDoor(p);
}

}  // namespace qbw::route
