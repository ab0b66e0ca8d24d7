// The checkpoint (the global bufferName, "checkpoint"): the current room's
// puzzle objects, units and collectables in "ROOM", the inventory and a safe
// place in "Player", the unit in control in "Misc". Written when the player
// stands safely after a change, read back when the player dies; a death at
// the arrival puts the room's units back where it placed them.
#include "game/menus/saved_state.h"
#include "game/qbl.h"
#include "game/scenery/death_fades.h"

using namespace qbl;

namespace {

// "inControl" when the player controls itself: the respawned player has a
// new id, so its old one would name nothing.
constexpr double kPlayerInControl = 10101010101010;
const std::string kRoom = "ROOM";

// The instance in control as stored. One that names nothing in the room would
// steer nothing, and the respawned player would never move: the default stays.
double ReadInControl(const Scope& q) {
    const double def = global(v::inControl);
    const double stored = saved::Read(q, "Misc", "inControl", def);
    if (eq(stored, def) || eq(stored, kPlayerInControl) || eq(stored, noone) ||
        truth(q.call(f::instance_exists, stored))) {
        return stored;
    }
    saved::Say(q, "[Misc] inControl " + std::to_string(stored) + " names nothing in the room; it keeps " +
                      std::to_string(def));
    return def;
}

// A death at the arrival, the player never gone from it and no checkpoint
// taken since: the saved pieces put something that kills across the
// arrival point, and every respawn there would die again.
bool DiedAtTheArrival(const Scope& q) {
    bool died = false;
    q.with(index(oController), [&died](const Scope& c) {
        died = truth(c[v::arrivalCheckpoint]) && !truth(c[v::leftArrival]);
    });
    return died;
}

}  // namespace

QBL_SCRIPT(scSafeBufferSetup) { q[v::safeBuff] = q.call(f::buffer_create, 256, 1, 1); }

QBL_SCRIPT(scSafeBufferSave) {
    saved::Open(q, v::bufferName);
    saved::WritePuzzle(q, kRoom, saved::File::Checkpoint);
    saved::Write(q, "Misc", "inControl", global(v::inControl));
    const double player = global(v::plyrObject);
    if (truth(q.call(f::instance_exists, player))) {
        saved::Write(q, "Player", "safeX", of(player, v::x));
        saved::Write(q, "Player", "safeY", of(player, v::y));
        saved::Write(q, "Player", "facingDir", of(player, v::plyrFacingDir));
        if (eq(global(v::inControl), player)) saved::Write(q, "Misc", "inControl", kPlayerInControl);
    }
    // The walk-in through a door stands where the player will.
    if (truth(q.call(f::instance_exists, index(oPlayerEnterRoom)))) {
        saved::Write(q, "Player", "safeX", of(index(oPlayerEnterRoom), v::x));
        saved::Write(q, "Player", "safeY", of(index(oPlayerEnterRoom), v::y));
        saved::Write(q, "Player", "facingDir", 1);
    }
    saved::WriteGlobals(q, "Player", saved::kInventory, 7);
    saved::Write(q, "Player", "bunnyCount", global(v::bunnyCount));
    saved::WriteBunnies(q, kRoom);
    saved::Write(q, "Player", "secretCount", global(v::secretCount));
    saved::WriteSecrets(q, kRoom);
    saved::WriteBeaten(q, kRoom);
    saved::Write(q, "Misc", "didIntro", global(v::didIntro));
    saved::Close(q);
}

QBL_SCRIPT(scSafeBufferLoad) {
    saved::Open(q, v::bufferName);
    saved::ReadPuzzle(q, kRoom, saved::File::Checkpoint);
    // The room's pieces go back where it placed them, where the arrival is safe.
    const bool trapped = DiedAtTheArrival(q);
    if (trapped) saved::PutBackPlaced(q);
    saved::ReadGlobals(q, "Player", saved::kInventory, 7);
    global(v::bunnyCount) = saved::ReadCount(q, "Player", "bunnyCount", global(v::bunnyCount), saved::kBunnyTotal);
    saved::ReadBunnies(q, kRoom);
    q.with(index(oBunnyCatch), [](const Scope& s) { s.call(f::instance_destroy); });
    global(v::secretCount) = saved::ReadCount(q, "Player", "secretCount", global(v::secretCount), saved::kSecretTotal);
    saved::ReadSecrets(q, kRoom);
    saved::ReadBeaten(q, kRoom);
    global(v::didIntro) = saved::Read(q, "Misc", "didIntro", global(v::didIntro));
    global(v::inControl) = ReadInControl(q);
    if (!truth(q.call(f::instance_exists, index(oPlayer)))) {
        q.with(index(oController), [](const Scope& c) {
            const double x = saved::ReadX(c, "Player", "safeX", global(v::spawnX));
            const double y = saved::ReadY(c, "Player", "safeY", global(v::spawnY));
            global(v::plyrObject) = c.call(f::instance_create, x, y, index(oPlayer));
            const double player = global(v::plyrObject);
            of(player, v::plyrFacingDir) = saved::ReadFacing(c, "Player", "facingDir", of(player, v::plyrFacingDir));
        });
        if (eq(saved::Read(q, "Misc", "inControl", global(v::inControl)), kPlayerInControl) ||
            eq(global(v::inControl), noone)) {
            global(v::inControl) = global(v::plyrObject);
        }
    }
    saved::Close(q);
    // Its layer goes with it: every death would leave one behind.
    q.with(index(oFadeDeath), [](const Scope& s) {
        death_fades::FreeLayer(s);
        s.call(f::instance_destroy);
    });
    q.call(f::instance_create, 0, 0, index(oFadeFromDeath));
    q.with(index(oParUnit), [](const Scope& u) {
        u[v::xSpd] = 0;
        u[v::ySpd] = 0;
    });
    // A later death comes back to the pieces as placed, not to the trap.
    if (trapped) q.run(qbl_Script_scSafeBufferSave);
}
