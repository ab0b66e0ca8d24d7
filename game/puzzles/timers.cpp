// The timer and lock-on triggers: receivers that publish a trigger of their
// own. The timer holds its input's activity for `triggerActiveMaxTicks` more
// steps; the lock-on turns on with its input and stays on (the save keeps it).
#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"

using namespace qbl;

QBL_SCRIPT(scTriggerTimerSetup) {
    q[v::triggerActive] = 0;
    q[v::targetTrigger] = q[v::id];
    q[v::triggerActiveMaxTicks] = 0;
    q[v::triggerActiveTicks] = 0;
}

// A fresh activation during the hold starts it again from the full length.
QBL_SCRIPT(scTriggerTimerStep) {
    if (truth(puzzles::LinkActive(q))) {
        q[v::triggerActiveTicks] = q[v::triggerActiveMaxTicks];
        q[v::triggerActive] = 1;
    } else if (gt(q[v::triggerActiveTicks], 0)) {
        q[v::triggerActiveTicks] -= 1;
    } else {
        q[v::triggerActive] = 0;
    }
}

QBL_SCRIPT(scTriggerLockSetup) {
    q.run(qbl_Script_scSetID);
    q[v::triggerActive] = 0;
    q[v::targetTrigger] = q[v::id];
}

// Nothing sets it back within the room.
QBL_SCRIPT(scTriggerLockStep) {
    if (truth(puzzles::LinkActive(q))) q[v::triggerActive] = 1;
}

QBL_EVENT(oTriggerTimer, Create_0) { q.run(qbl_Script_scTriggerTimerSetup); }
QBL_EVENT(oTriggerTimer, Step_0) { q.run(qbl_Script_scTriggerTimerStep); }
QBL_EVENT(oTriggerLockOn, Create_0) { q.run(qbl_Script_scTriggerLockSetup); }
QBL_EVENT(oTriggerLockOn, Step_0) { q.run(qbl_Script_scTriggerLockStep); }
