// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the dust puff. It goes at its first step.
QBL_EVENT(oParticlePuff, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the saving and checkpoint scripts. Nothing is written or
// read; no checkpoint is ever due.
QBL_SCRIPT(scSaveGame) {}
QBL_SCRIPT(scLoadGame) {}
QBL_SCRIPT(scNewGame) {}
QBL_SCRIPT(scSafeBufferSetup) {}
QBL_SCRIPT(scSafeBufferSave) {}
QBL_SCRIPT(scUnitState) {}
QBL_SCRIPT(scPlayerIsSafeAndMoved) { Return(result, 0); }

// NOT BUILT YET: the key door's check. Nothing is unlocked and no locked
// sound plays: a key door stays as it is.
QBL_SCRIPT(checkLocked) {}

// NOT BUILT YET: the sound-effect editor's open and save buttons, which need
// the system's file dialogs. Nothing is read or written.
QBL_SCRIPT(scrSFXOpen) {}
QBL_SCRIPT(scrSFXSave) {}
