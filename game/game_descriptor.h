// The compiled game's hand-over to the runner.
#pragma once

#include "runner/core/compiled_game.h"

void Game_FillDescriptor(CompiledGameDescriptor* descriptor);
