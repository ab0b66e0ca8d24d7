// The checkpoint (the global bufferName, "checkpoint"): the current room's
// puzzle objects, units and collectables in "ROOM", the inventory and a safe
// place in "Player", the unit in control in "Misc". Written when the player
// stands safely after a change, read back when the player dies; a death that
// would only repeat (at the arrival, or at once after a respawn) brings the
// player back at the arrival, with the room's units where it placed them when
// the death was there.
#include "game/menus/saved_state.h"
#include "game/qbl.h"
#include "game/scenery/death_fades.h"
#include "game/units/room_passage.h"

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

// A respawned player killed this soon, never gone more than 4 px from where
// it was made, had no way out: a second, of which the opening fade takes
// some 40 steps to uncover the view.
constexpr double kQuickDeath = 60;

// What the reload does about a death that would only repeat.
enum class Mend {
    None,
    // The checkpoint stands at the arrival, and the player died there without
    // leaving it, or a respawn there died at once: the saved pieces put
    // something that kills across it. The units go back where the room
    // placed them.
    PiecesBack,
    // A respawn at a checkpoint taken in play died at once (taken in the step
    // the player stepped into a beam): the player is made at the arrival
    // instead, the pieces kept; a quick death there puts them back.
    ToTheArrival,
};

Mend MendFor(const Scope& q) {
    Mend mend = Mend::None;
    q.with(index(oController), [&mend](const Scope& c) {
        const bool quick = ge(c[v::respawnSteps], 0) && le(c[v::respawnSteps], kQuickDeath) && !truth(c[v::leftRespawn]);
        if (truth(c[v::arrivalCheckpoint]) && (!truth(c[v::leftArrival]) || quick)) {
            mend = Mend::PiecesBack;
        } else if (quick && truth(c[v::arrivalKnown])) {
            mend = Mend::ToTheArrival;
        }
    });
    return mend;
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
    // The walk-in through a door: the place is where it will make the player,
    // not its own, which a beam can cross while the player's is clear.
    if (truth(q.call(f::instance_exists, index(oPlayerEnterRoom)))) {
        saved::Write(q, "Player", "safeX", of(index(oPlayerEnterRoom), v::x) + room_passage::kPlayerRight);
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
    const Mend mend = MendFor(q);
    if (mend == Mend::PiecesBack) saved::PutBackPlaced(q);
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
        q.with(index(oController), [mend](const Scope& c) {
            double x = saved::ReadX(c, "Player", "safeX", global(v::spawnX));
            double y = saved::ReadY(c, "Player", "safeY", global(v::spawnY));
            const bool toArrival = mend == Mend::ToTheArrival;
            if (toArrival) {
                x = c[v::arrivalPlayerX];
                y = c[v::arrivalY];
            }
            global(v::plyrObject) = c.call(f::instance_create, x, y, index(oPlayer));
            const double player = global(v::plyrObject);
            // Made at the arrival, it faces as any arrival makes it.
            if (!toArrival) {
                of(player, v::plyrFacingDir) = saved::ReadFacing(c, "Player", "facingDir", of(player, v::plyrFacingDir));
            }
            // How long it lives, and whether it goes from here, is noted.
            c[v::respawnX] = x;
            c[v::respawnY] = y;
            c[v::respawnSteps] = 0;
            c[v::leftRespawn] = 0;
            if (toArrival) {
                c[v::arrivalCheckpoint] = 1;
                c[v::leftArrival] = 0;
            }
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
    // A later death comes back to the mended room, not to the trap.
    if (mend != Mend::None) q.run(qbl_Script_scSafeBufferSave);
}
