// The bucket lift: a bucket on a rope that travels between fixed stops in
// 300-step cubic tweens, carrying whoever stands on it. The player steers it
// after shooting the orb into it from inside; an up or down press goes to the
// first unlocked stop one or two away. Elevator buttons start moves by
// writing the same variables (buttons.cpp). The front rim is a second
// instance, kept at the bucket every step and drawn over the player.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr int kStops = 11;  // 0 to 5 in the shaft, 6 to 9 never set, 10 parked at the top
constexpr double kStopY[] = {3392, 3008, 2624, 2240, 1808, 1400};
constexpr double kStopOpen[] = {1, 1, 0, 0, 0, 1};
constexpr double kParked = 10;
constexpr double kDuration = 300;
constexpr double kShake = 64;
constexpr double kBars = 36;
constexpr double kArrive = 4;     // pixels from the stop at which a move counts as arrived
constexpr double kSwitchCool = 7;  // the capture step and six more
constexpr double kSag = -4;
constexpr double kMetal = 4;

bool InControl(const Scope& q) { return eq(global(v::inControl), q[v::id]); }

// A stop the search may go to: inside the table and unlocked.
bool Open(const Scope& q, double stop) {
    return gt(stop, -1) && lt(stop, kStops) && truth(GetAt(q.self, v::stopUnlocked, static_cast<int>(stop)));
}

void Controller(const Scope& q, double bars, double restart) {
    q.with(index(oController), [bars, restart](const Scope& c) {
        c[v::letterboxTarget] = bars;
        c[v::canRestart] = restart;
    });
}

// The first unlocked stop one or two away in `dir`; none leaves the bucket where it is.
void Steer(const Scope& q, double dir) {
    bool found = false;
    q[v::i] = 1;
    while (!found && lt(q[v::i], 3)) {
        if (Open(q, q[v::currentStop] + dir * q[v::i])) found = true;
        if (!found) q[v::i] += 1;
    }
    if (found) {
        q[v::currentTargetStop] = q[v::currentStop] + dir * q[v::i];
        q[v::startValue] = q[v::y];
        q[v::changeInValue] = GetAt(q.self, v::stopY, static_cast<int>(q[v::currentTargetStop])) - q[v::y];
        q[v::ticks] = 0;
        q.with(index(oCamera), [](const Scope& c) { c[v::cameraShake] = kShake; });
        q[v::isMoving] = 1;
        q.run(qbl_Script_scNodePlay, index(soBucket_Start), 0, q[v::node]);
    } else {
        q[v::currentTargetStop] = q[v::currentStop];
        q[v::isMoving] = 0;
    }
    q[v::currentTargetStop] = q.call(f::clamp, q[v::currentTargetStop], 0, kParked);
}

// Presses and the release are read only while standing: a move runs its course.
void Control(const Scope& q) {
    if (truth(q[v::isMoving])) {
        Controller(q, kBars, 0);
        q[v::doingMove] = 1;
        return;
    }
    double dir = 0;
    if (truth(q[v::cUp]) && eq(q[v::cUpT], 0)) dir = 1;
    if (truth(q[v::cDown]) && eq(q[v::cDownT], 0)) dir = -1;
    if (ne(dir, 0)) Steer(q, dir);
    if (truth(q[v::cBut2]) && eq(q[v::cBut2T], 0) && eq(q[v::switchCool], 0)) {
        global(v::inControl) = noone;
        q.run(qbl_Script_scNodePlay, index(soOrb_PullBack), 0, q[v::node]);
        const double orb = q.call(f::instance_create, q[v::x], q[v::y], index(oOrb));
        of(orb, v::orbReturn) = 1;
    }
    if (truth(q[v::doingMove])) {
        Controller(q, 0, 1);
        q[v::doingMove] = 0;
    }
}

// Whole pixels of the tween's position, the fraction carried to the next step.
void Tween(const Scope& q) {
    q[v::preMoveY] = q[v::y];
    q[v::ticks] += 1;
    q[v::ticks] = q.call(f::clamp, q[v::ticks], 0, q[v::duration]);
    const double p = q.run(qbl_Script_tween_cubic, q[v::ticks], q[v::startValue], q[v::changeInValue], q[v::duration]);
    q[v::dy] = p - q[v::preMoveY];
    q[v::dyDec] += q[v::dy];
    q[v::dyNew] = Round(q[v::dyDec]);
    q[v::dyDec] -= q[v::dyNew];
}

// Arrival is judged on the y before this step's displacement; the tween still
// covers the last pixels after it.
void Travel(const Scope& q) {
    if (!truth(q[v::isMoving])) return;
    if (!truth(q.call(f::audio_is_playing, index(soRope_Loop)))) {
        q.run(qbl_Script_scNodePlay, index(soRope_Loop), 1, q[v::node]);
    }
    const double target = GetAt(q.self, v::stopY, static_cast<int>(q[v::currentTargetStop]));
    if (lt(Abs(q[v::y] - target), kArrive)) {
        q[v::isMoving] = 0;
        q[v::currentStop] = q[v::currentTargetStop];
        q.call(f::audio_stop_sound, index(soRope_Loop));
        q.run(qbl_Script_scNodePlay, index(soBucket_Stop), 0, q[v::node]);
    }
}

// A player touching the bucket or its rim a pixel above where the bucket
// stood moves with it, by its own collision rules.
void Carry(const Scope& q) {
    const double player = global(v::plyrObject);
    q[v::meet] = 0;
    if (truth(q.call(f::place_meeting, q[v::x], q[v::preMoveY] - 1, player))) {
        q[v::meet] = 1;
    } else {
        q.with(q[v::bucketFront], [player](const Scope& rim) {
            if (truth(rim.call(f::place_meeting, rim[v::x], Get(rim.other, v::preMoveY) - 1, player))) {
                Set(rim.other, v::meet, 1);
            }
        });
    }
    if (!truth(q[v::meet])) return;
    const double by = q[v::dyNew];
    q.with(player, [by](const Scope& p) { p.run(qbl_Script_scYMoveCol, by); });
}

// Only an outgoing orb, and only with the player inside, is taken in.
void Capture(const Scope& q) {
    q[v::tempInst] = q.call(f::collision_rectangle, q[v::x] - 8, q[v::y] - 8, q[v::x] + 8, q[v::y] + 8, index(oOrb), 1, 1);
    const double orb = q[v::tempInst];
    if (eq(orb, noone)) return;
    if (truth(of(orb, v::orbReturn)) || !truth(q[v::triggerActive])) return;
    q.with(orb, [](const Scope& o) { o.call(f::instance_destroy); });
    global(v::inControl) = q[v::id];
    q[v::switchCool] = kSwitchCool;
}

// The player on the bucket's floor presses it like a button.
void Floor(const Scope& q) {
    const double player = global(v::plyrObject);
    const double found =
        q.call(f::collision_rectangle, q[v::x] - 16, q[v::y] + 43, q[v::x] + 16, q[v::y] + 51, player, 1, 1);
    if (ne(found, noone)) {
        if (!truth(q[v::triggerActive])) {
            q[v::triggerActive] = 1;
            q[v::soPress] = q.run(qbl_Script_scNodePlay, index(soBucket_Button), 0, q[v::node]);
        }
        q[v::i_index] = 1;
    } else {
        if (truth(q[v::triggerActive])) {
            q[v::triggerActive] = 0;
            q[v::soUnpress] = q.run(qbl_Script_scNodePlay, index(soButton_Unpress), 0, q[v::node]);
        }
        q[v::i_index] = 0;
    }
}

}  // namespace

QBL_SCRIPT(scBucketSetup) {
    q[v::triggerActive] = 0;
    for (int stop = 0; stop < 6; ++stop) {
        SetAt(q.self, v::stopY, stop, kStopY[stop]);
        SetAt(q.self, v::stopUnlocked, stop, kStopOpen[stop]);
    }
    SetAt(q.self, v::stopY, static_cast<int>(kParked), 0);
    SetAt(q.self, v::stopUnlocked, static_cast<int>(kParked), 0);
    q[v::currentStop] = kParked;
    q[v::currentTargetStop] = kParked;
    q[v::isMoving] = 0;
    q[v::startValue] = GetAt(q.self, v::stopY, static_cast<int>(q[v::currentStop]));
    q[v::ticks] = kDuration;
    q[v::duration] = q[v::ticks];
    q[v::changeInValue] = 0;
    q[v::dy] = 0;
    q[v::dyNew] = 0;
    q[v::dyDec] = 0;
    q[v::bucketFront] = q.call(f::instance_create, q[v::x], q[v::y], index(oBucketFront));
    q[v::i_index] = 0;
    q[v::image_speed] = 0;
    q[v::yOff] = 0;
    q[v::yOffTarget] = 0;
    q[v::repeater_i_index] = 0;
    q[v::repeater_image_speed] = 0.25;
    q[v::canUp] = 0;
    q[v::canDown] = 0;
    q[v::soPress] = -1;
    q[v::soUnpress] = -1;
    q[v::init] = 1;
    q[v::switchCool] = 0;
    q[v::doingMove] = 0;
}

// 1 when a stop one or two away in the direction is unlocked; leaves `d` and `i` set.
QBL_SCRIPT(scFindStop) {
    q[v::d] = Arg(argc, argv, 0);
    for (q[v::i] = 1; lt(q[v::i], 3); q[v::i] += 1) {
        if (Open(q, q[v::currentStop] + q[v::d] * q[v::i])) return Return(result, 1);
    }
    Return(result, 0);
}

QBL_SCRIPT(scBucketStep) {
    q[v::canUp] = q.run(qbl_Script_scFindStop, 1);
    q[v::canDown] = q.run(qbl_Script_scFindStop, -1);
    if (InControl(q)) {
        Control(q);
    } else if (truth(q[v::doingMove])) {
        Controller(q, 0, 1);
        q[v::doingMove] = 0;
    }
    Tween(q);
    Travel(q);
    q[v::y] += q[v::dyNew];
    Carry(q);
    Capture(q);
    Floor(q);
    q[v::yOffTarget] = kSag;
    if (truth(q.call(f::place_meeting, q[v::x], q[v::y] - 3, global(v::plyrObject)))) q[v::yOffTarget] = 0;
    q[v::yOff] += (q[v::yOffTarget] - q[v::yOff]) / 20;
    const double x = q[v::x], rimY = q[v::y] + q[v::yOff];
    q.with(q[v::bucketFront], [x, rimY](const Scope& rim) {
        rim[v::x] = x;
        rim[v::y] = rimY;
    });
    if (gt(q[v::switchCool], 0)) q[v::switchCool] -= 1;
    SetAt(q.self, v::stopUnlocked, 5, GetAt(q.self, v::stopUnlocked, 4));
}

QBL_EVENT(oBucket, Create_0) {
    q.inherited();
    q.run(qbl_Script_scBucketSetup);
    q.run(qbl_Script_scSetupClearInput);
    q.run(qbl_Script_scNodeCreate);
    q[v::phyMaterial] = kMetal;
    q[v::shadowLength] = 0;
}

// With audio off the emitter builtin answers nothing, which is not "gone":
// the node (undefined itself) is kept rather than made again every step.
QBL_EVENT(oBucket, Step_0) {
    q.inherited();
    q.run(qbl_Script_scGetInput);
    const auto exists = q.answer(f::audio_emitter_exists, q[v::node]);
    if (exists && !truth(*exists)) q.run(qbl_Script_scNodeCreate);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x], q[v::y]);
    q.run(qbl_Script_scBucketStep);
}

QBL_EVENT(oBucket, Draw_0) { q.run(qbl_Script_scBucketDraw); }

QBL_EVENT(oBucketFront, Create_0) {
    q[v::image_speed] = 0;
    q[v::image_index] = 4;
}
