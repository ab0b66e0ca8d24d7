#include "tools/first_rooms_replay.h"

namespace qbw {

using namespace key;

ReplayPlan FirstRoomsReplay() {
    ReplayPlan p;
    // Frame 1 is the set-up's step, 2 to 231 the splash's; without a save the
    // menu opens on NEW GAME: confirm, down to YES, confirm. The main shaft
    // starts 50 steps later and its intro hands over in the room's 1161st step.
    p.Wait(235).Tap(kX).Tap(kDown).Wait(2).Tap(kX);
    p.Wait(1220).Mark("handed over");
    // Left: the push-only block goes ahead of the player up to the crates.
    p.Hold({kLeft}, 110).Wait(30).Mark("block at the crates");
    // Onto the block, onto the crates, over to the ledge and on to the door.
    p.Hold({kLeft, kX}, 30).Wait(30).Hold({kLeft, kX}, 40).Wait(20);
    p.Hold({kLeft, kX}, 30).Hold({kLeft}, 40).Wait(20).Mark("at the first room door");
    p.Tap(kUp).Wait(170).Mark("in the first room");
    // Left along the ledge, down a step, the control block there pushed off
    // it into the pit, then the push-only block pushed to the pit's wall.
    p.Hold({kLeft}, 370).Wait(10).Mark("block at the pit wall");
    // Onto the block and up onto the ledge of the exit door, where the
    // controller's checkpoint is taken as the player walks on.
    p.Hold({kLeft, kX}, 30).Wait(10).Hold({kLeft, kX}, 30).Wait(90).Mark("on the exit ledge");
    // On past the door into the spikes: the death, then the checkpoint's reload.
    p.Hold({kLeft}, 220).Mark("dead");
    p.Wait(250).Mark("reloaded");
    p.Hold({kRight}, 100).Wait(30).Mark("at the second room door");
    p.Tap(kUp).Wait(200).Mark("in the second room");
    // Left off the door's ledge, down a step onto the floor button...
    p.Hold({kLeft}, 80).Mark("on the button");
    // ...and on down the stairs past the super secret to the exit door.
    p.Hold({kLeft}, 75).Wait(30).Mark("at the wand room door");
    p.Tap(kUp).Wait(200).Mark("in the wand room");
    p.Hold({kRight}, 60).Wait(30).Mark("down the wand room's stairs");
    // R held until the restart gradient is full, then let go.
    p.Hold({kR}, 45).Wait(150).Mark("restarted");
    // Right, down the stairs into the pit, over the wand: it is taken.
    p.Hold({kRight}, 240).Wait(30).Mark("took the wand");
    // One shot to the right: the orb meets the pit's wall and comes back.
    p.Tap(kC).Wait(12).Mark("orb out");
    p.Wait(88).Mark("orb back");
    // Up the nine steps of the right-hand stairs, a jump each, to the exit door.
    for (int step = 0; step < 9; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(30).Mark("up the stairs");
    p.Hold({kRight}, 12).Wait(20).Mark("at the third room door");
    // Through it: the walk-in makes the player, which saves the wand.
    p.Tap(kUp).Wait(200).Mark("in the third room");
    p.Wait(80);  // the bars open before the pause can
    // Pause; the cursor down to QUIT, confirm; down to YES, confirm.
    p.Tap(kEscape).Wait(10).Tap(kDown).Wait(3).Tap(kDown).Wait(3).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(10).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(60).Mark("back on the menu");
    p.Tap(kX).Wait(150).Mark("continued");
    p.Hold({kRight}, 40).Wait(40).Mark("end");
    // Quit to the menu again, and there QUIT, YES: the game ends.
    p.Tap(kEscape).Wait(10).Tap(kDown).Wait(3).Tap(kDown).Wait(3).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(10).Tap(kDown).Wait(5).Tap(kX).Wait(60);
    p.Tap(kDown).Wait(3).Tap(kDown).Wait(3).Tap(kDown).Wait(5).Tap(kX).Wait(10).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(200).Mark("game ended");
    return p;
}

}  // namespace qbw
