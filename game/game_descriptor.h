// The compiled game's hand-over to the runner.
#pragma once

#include "runner/core/compiled_game.h"

void Game_FillDescriptor(CompiledGameDescriptor* descriptor);
// The entries written so far (each named as the runner binds it).
int Game_WrittenEntryCount();
const CompiledEntry* Game_WrittenEntries();
