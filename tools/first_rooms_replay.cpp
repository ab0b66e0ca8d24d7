#include "tools/first_rooms_replay.h"

namespace qbw {

using namespace key;

ReplayPlan FirstRoomsReplay() {
    ReplayPlan p;
    // Frame 1 is the set-up's step, 2 to 231 the splash's; the menu opens with
    // the cursor on CONTINUE, and the saved room starts 55 steps after it is chosen.
    p.Wait(235).Tap(kX).Mark("continue chosen");
    p.Wait(100).Mark("in the second room");
    // Left off the door's ledge, down a step onto the floor button...
    p.Hold({kLeft}, 80).Mark("on the button");
    // ...and on down the stairs past the super secret to the exit door.
    p.Hold({kLeft}, 75).Wait(30).Mark("at the wand room door");
    p.Tap(kUp).Wait(200).Mark("in the wand room");
    p.Hold({kRight}, 60).Wait(30).Mark("down the wand room's stairs");
    // R held until the restart gradient is full, then let go.
    p.Hold({kR}, 45).Wait(150).Mark("restarted");
    p.Hold({kRight}, 30).Wait(30);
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

std::string FirstRoomsStartSave() {
    return "[Misc]\r\nsaveExists=\"1.000000\"\r\ndidIntro=\"1.000000\"\r\n"
           "[Player]\r\nspawnRoom=\"5.000000\"\r\nspawnX=\"880.000000\"\r\nspawnY=\"320.000000\"\r\n";
}

}  // namespace qbw
