// Stand-ins, for tests only, of create events not written yet whose
// variables the room creation codes overwrite or the saving reads: a door's
// destination defaults and solved state, a key door's colours and lock, a
// lock-on's state, a web's and the dust's mote count. A stand-in fills only
// an entry that is still empty, so a written create event takes its place.
#pragma once

#include <cstring>
#include <vector>

#include "game/game_descriptor.h"
#include "game/qbl.h"
#include "runner/core/compiled_game.h"
#include "runner/object/instance.h"

namespace game_test {

namespace stubs {

using qbl::Get;
using qbl::Set;
namespace v = qbl::v;

inline void DoorDefaults(CInstance* self) {
    Set(self, v::doorDestinationRoom, Get(self, v::room));
    Set(self, v::doorDestinationX, Get(self, v::x));
    Set(self, v::doorDestinationY, Get(self, v::y));
    Set(self, v::doorIsExit, 0);
    Set(self, v::doorAlwaysSave, 0);
}
inline void Door(CInstance* self, CInstance*) {
    DoorDefaults(self);
    Set(self, v::doorIsSolved, 0);
}
inline void KeyDoor(CInstance* self, CInstance*) {
    DoorDefaults(self);
    Set(self, v::RED, 0);
    Set(self, v::BLUE, 2);
    Set(self, v::LockCol, 1);
    Set(self, v::lockLocked, 1);
}
inline void LockOn(CInstance* self, CInstance*) {
    Set(self, v::triggerActive, 0);
    Set(self, v::targetTrigger, Get(self, v::id));
}
inline void Web(CInstance* self, CInstance*) { Set(self, v::burned, 0); }
inline void Dust(CInstance* self, CInstance*) { Set(self, v::particleCount, 20); }

inline const std::vector<CompiledEntry>& Entries() {
    static const std::vector<CompiledEntry> entries = [] {
        const struct {
            const char* name;
            CompiledEventFn fn;
        } kStubs[] = {{"qbl_Object_oDoor_Create_0", Door},
                      {"qbl_Object_oKeyDoor_Create_0", KeyDoor},
                      {"qbl_Object_oTriggerLockOn_Create_0", LockOn},
                      {"qbl_Object_oSpiderWeb_Create_0", Web},
                      {"qbl_Object_oAmbientDust_Create_0", Dust}};
        CompiledGameDescriptor d;
        Game_FillDescriptor(&d);
        std::vector<CompiledEntry> table(d.entries, d.entries + d.entryCount);
        for (CompiledEntry& e : table) {
            for (const auto& stub : kStubs) {
                if (!e.event && !e.script && std::strcmp(e.name, stub.name) == 0) e.event = stub.fn;
            }
        }
        return table;
    }();
    return entries;
}

}  // namespace stubs

// The game's descriptor with the stand-ins in the empty entries.
inline void FillWithCreateStubs(CompiledGameDescriptor* descriptor) {
    Game_FillDescriptor(descriptor);
    descriptor->entries = stubs::Entries().data();
}

}  // namespace game_test
