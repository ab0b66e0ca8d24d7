// The library rooms' crossings (tools/route_steps.h).
#include "tools/route_steps.h"

namespace qbw::route {

// The orb shot up the shaft into the repeater and on to a laser block,
// which turns a quarter at each press; control back, and the orb comes home.
void TurnThroughTheRepeater(ReplayPlan& p, std::initializer_list<int> aim, int quarters) {
    Shoot(p, {kUp});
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
// catcher that opens the lower lock of the shaft), then to the second block,
// turned once (up, onto the catcher of the upper lock). The block then
// carries the player up through both locks, under the shrine door's ledge;
// off it to the left, up two steps and onto the ledge, and through the door.
void Library5ToTheShrine(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 110).Wait(10);
    p.Hold({kRight, kX}, 20).Wait(25);  // onto the step
    p.Hold({kRight, kX}, 20).Wait(25);  // onto the block
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 40).Wait(30);  // up, below the beam
    Shoot(p);
    p.Wait(40);
    TurnThroughTheRepeater(p, {kDown, kLeft}, 3);
    TurnThroughTheRepeater(p, {kUp, kRight}, 1);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 200);  // up the shaft until the ledge stops the rider
    Shoot(p);
    p.Wait(40);
    p.Hold({kLeft}, 40).Wait(10);
    p.Hold({kLeft, kX}, 20).Wait(30);
    p.Hold({kRight, kX}, 25).Wait(30);
    p.Hold({kRight}, 20).Wait(10);
    ThroughDoor(p);
}

// Along the floor to the ladder of one-way platforms, a jump up through each
// and a step back onto it, to the blue key above the top one; off its left
// end down to the door's ledge, and back out.
void LibraryShrineTakesTheBlueKey(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 32).Wait(30);
    for (int platform = 0; platform < 6; ++platform) p.Hold({kX}, 10).Hold({kX, kLeft}, 3).Wait(40);
    p.Hold({kLeft}, 14).Wait(60);
    p.Hold({kRight}, 24).Wait(20);
    ThroughDoor(p);
}

// Back from the shrine: right off its door's ledge, down the stairs and onto
// the ledge of the door to rmLibrary7.
void Library5FromTheShrineToLibrary7(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 140).Wait(40);
    ThroughDoor(p);
}

}  // namespace qbw::route
