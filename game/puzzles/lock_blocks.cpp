// The lock block: a receiver that is solid while locked and lets everything
// through while open. Its gradient moves 1/16 a step towards the state the
// link test asks for, and the mask swaps at the start of each change: passable
// in the first opening step, solid (pushing units out) in the first closing one.
#include <cmath>

#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kRate = 0.0625;
constexpr double kTeal = 8421376;

void ChooseSprite(const Scope& q) {
    const double design = q[v::myDesign];
    if (eq(design, 0)) q[v::sprite_index] = index(sBlockLock);
    if (eq(design, 1)) q[v::sprite_index] = index(sBlockLockGrass);
    if (eq(design, 2) || eq(design, 3)) q[v::sprite_index] = index(sBlockLockLibrary);
}

double Play(const Scope& q, const CompiledAssetRef& a, const CompiledAssetRef& b, const CompiledAssetRef& c) {
    return q.run(qbl_Script_scNodePlay, q.call(f::choose, index(a), index(b), index(c)), 0, q[v::node]);
}

// Every unit the newly solid block overlaps is moved out of it.
void PushUnitsOut(const Scope& q) {
    const double block = q[v::id];
    q.with(index(oParUnit), [block](const Scope& u) {
        if (!eq(u.call(f::instance_place, u[v::x], u[v::y], block), block)) return;
        u[v::phyCheckInside] = block;
        u.run(qbl_Script_scMoveUnitOut);
    });
}

}  // namespace

QBL_SCRIPT(scTriggerLockBlockSetup) {
    q[v::active] = 0;
    q[v::startActive] = 0;
    q[v::targetTrigger] = q[v::id];
    q[v::lockGradient] = 1;
    q[v::shadowLength] = 0;
    q[v::init] = 0;
    q[v::soLock] = -1;
    q[v::soUnlock] = -1;
    q[v::myDesign] = global(v::roomDesign);
}

// The first step only chooses the look, after the creation code has run.
QBL_SCRIPT(scTriggerLockBlockStep) {
    if (!truth(q[v::init])) {
        ChooseSprite(q);
        q[v::init] = 1;
    } else {
        q[v::active] = puzzles::LinkActive(q);
        if (puzzles::Engaged(q[v::startActive], q[v::active])) {
            q[v::lockGradient] -= kRate;
            if (eq(q[v::mask_index], index(sMaskBlock))) {
                q[v::soUnlock] = Play(q, soLockBlock_Unlock_1, soLockBlock_Unlock_2, soLockBlock_Unlock_3);
                q[v::mask_index] = index(sMaskNone);
            }
        } else {
            q[v::lockGradient] += kRate;
            if (eq(q[v::mask_index], index(sMaskNone))) {
                q[v::soLock] = Play(q, soLockBlock_Lock_1, soLockBlock_Lock_2, soLockBlock_Lock_3);
                q[v::mask_index] = index(sMaskBlock);
                PushUnitsOut(q);
            }
        }
    }
    q[v::lockGradient] = q.call(f::clamp, q[v::lockGradient], 0, 1);
    q[v::image_index] = std::floor(q[v::lockGradient] * 3);
    q[v::shadowLength] = std::floor(q[v::lockGradient] * 4);
}

// Locked it draws above what stands at depths 7 to 9, open below it.
QBL_SCRIPT(scTriggerLockBlockDraw) {
    q[v::depth] = 10 - q[v::shadowLength];
    q.call(f::draw_sprite, q[v::sprite_index], q[v::image_index], q[v::x], q[v::y]);
}

QBL_EVENT(oTriggerLockBlock, Create_0) {
    q.inherited();
    q.run(qbl_Script_scTriggerLockBlockSetup);
    q.run(qbl_Script_scNodeCreate, 64, 320, 1);
    q[v::phyMaterial] = 0;
}

QBL_EVENT(oTriggerLockBlock, Step_0) { q.run(qbl_Script_scTriggerLockBlockStep); }

QBL_EVENT(oTriggerLockBlock, Draw_0) {
    q.run(qbl_Script_scTriggerLockBlockDraw);
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kTeal);
}
