// Plomwick: the runner linked with the compiled game.
#include "game/game_descriptor.h"
#include "runner/run/entry.h"

int main(int argc, char** argv) { Run_EndProcess(Runner_Main(argc, argv, Game_FillDescriptor)); }
