// The program's entry, the run loop over chained games, and the small
// platform helpers around it.
#pragma once

#include <string>
#include <vector>

#include "platform/os/process.h"
#include "runner/core/compiled_game.h"

// Fills the hooks by which the lower layers reach the run (chained run, quit,
// start-up messages, the out-of-memory notice); Runner_Main starts with it.
void Runner_InstallHooks();

// Runs the game(s) for this process; returns the exit code.
int Runner_Main(int argc, char** argv, CompiledGameFillFn fill);
// The code Runner_Main returns once its runs end (0 unless a start failed).
void Runner_SetExitCode(int code);
// Ends the process with code. While the audio device is still opening on its
// thread the end neither waits for it nor lets the libraries be torn down
// under it: the process then ends at once, after writing out what it holds.
[[noreturn]] void Run_EndProcess(int code);

// Ctrl+C and SIGTERM ask the run to quit; a second one ends the process, and
// so does the first once graceSeconds pass without the process ending.
constexpr unsigned kInterruptGraceSeconds = 10;
void Runner_InstallInterruptHandlers(unsigned graceSeconds = kInterruptGraceSeconds);
bool Runner_Interrupted();

// Drains window messages; a quit request clears the running flag.
void ProcessMessages();
void Platform_PostQuit();

// Folder of the data file with a trailing separator (kept for the run).
const std::string& Platform_GetGameDirectory();
void Platform_ForgetGameDirectory();
// The save area: "<data home>/<game name>/", empty while the game has no name.
// The name is one folder: its separators, and a name of dots only, become '_'.
const std::string& Platform_GetSavePrePend();
// Computed afresh at the next call (the returning game of a chain).
void Platform_ForgetSavePrePend();

// "@" file names of the working folder become folders.
void Platform_ExpandAtFileNames();
// Moves one file of the working folder; false when the name was refused or the move failed.
bool Platform_MoveAtFile(const std::string& name);

// Chaining: a script asks for another game to run after this one.
struct ChainState {
    bool restart = false;
    bool firstRun = true;
    bool chained = false;
    std::string nextGame;
    std::string returnTo;
    std::string nextSavePrefix;
    std::string nextLaunchArgument;  // handed on as a "qbplayer:" token
};
extern ChainState g_Chain;
bool Platform_IsChainedRun();
// Prepares the next run's arguments; sets the restart flag when there is one.
void ChainNextGame();
// The arguments the next parse reads (argument 0 is the program).
std::vector<std::string>& Platform_CommandLine();
