// The elevator lights: lamps in rows beside the bucket's stops. A row is lit
// while the bucket travels to its stop; a lamp lights with a sound and goes
// out with four puffs and a sound, each once per change.
#include "game/qbl.h"

using namespace qbl;

QBL_SCRIPT(scElevatorLightSetup) {
    q[v::targetTrigger] = q[v::id];
    q[v::active] = 0;
    q[v::image_speed] = 0;
    q[v::image_index] = 0;
    q[v::init] = 0;
    q[v::currentFloor] = 0;
    q.run(qbl_Script_scNodeCreate);
}

// Without a bucket the lamp keeps its state.
QBL_SCRIPT(scElevatorLightStep) {
    const double bucket = index(oBucket);
    if (!truth(q.call(f::instance_exists, bucket))) return;
    q[v::active] = b2r(land(of(bucket, v::isMoving), b2r(eq(of(bucket, v::currentTargetStop), q[v::currentFloor]))));
    if (truth(q[v::active])) {
        if (eq(q[v::image_index], 0)) q.run(qbl_Script_scNodePlay, index(soElevator_Light_Activate), 0, q[v::node]);
        q[v::image_index] = 1;
        return;
    }
    if (eq(q[v::image_index], 1)) {
        for (int n = 0; n < 4; ++n) {
            const double dy = q.call(f::irandom, 16);
            const double dx = q.call(f::irandom, 16);
            q.call(f::instance_create, q[v::x] - 8 + dx, q[v::y] - 8 + dy, index(oParticlePuff));
        }
        q.run(qbl_Script_scNodePlay, index(soElevator_Light_Deactivate), 0, q[v::node]);
    }
    q[v::image_index] = 0;
}

QBL_EVENT(oElevatorLight, Create_0) { q.run(qbl_Script_scElevatorLightSetup); }
QBL_EVENT(oElevatorLight, Step_0) { q.run(qbl_Script_scElevatorLightStep); }
