// quorrabel: the runner alone, without a compiled game or an embedded data
// file; it runs "data.win" beside it or the file named with -game.
#include "runner/run/entry.h"

int main(int argc, char** argv) { Run_EndProcess(Runner_Main(argc, argv, nullptr)); }
