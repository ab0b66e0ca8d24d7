#include "game/game_descriptor.h"

void Game_FillDescriptor(CompiledGameDescriptor* descriptor) {
    // No data file is embedded yet: the runner looks beside the program or at "-game".
    (void)descriptor;
}
