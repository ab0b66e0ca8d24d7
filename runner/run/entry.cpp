#include "runner/run/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialog/dialog.h"
#include "platform/os/large_pages.h"
#include "platform/os/log_file.h"
#include "platform/os/process.h"
#include "platform/os/signals.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/sound_open.h"
#include "runner/core/block_pool.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/profile_markers.h"
#include "runner/core/run_state.h"
#include "runner/data_file/code_chunks.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/graphics_services.h"
#include "runner/input/input_state.h"
#include "runner/library/dialogs.h"
#include "runner/library/load_save.h"
#include "runner/script_object/script_object.h"
#include "runner/object/interpreter_hooks.h"
#include "runner/object/object_base.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/room.h"
#include "runner/run/command_line.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/run/run_services.h"
#include "runner/run/startup.h"
#include "runner/services/platform_events.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

ChainState g_Chain;

namespace {

std::vector<std::string> g_commandLine;
std::string g_gameDirectory;
bool g_gameDirectoryKnown = false;
std::string g_savePrePend;

void ProcessWaitingMessages();

void InstallCrashHandlers() {
    Platform_InstallCrashHandlers("Exception detected during the unit tests!\n", MemoryManager::WriteLogTailFromSignal);
}

// Fades count frames at the rate the frame loop keeps; the sound tick is a profiler section.
void InstallAudioHooks() {
    AudioHooks& hooks = Audio_Hooks();
    hooks.fadeRate = [] {
        if (g_Header.version2) return g_GameSpeedClock.GetRate();
        const CRoom* room = Room_Current();
        return room ? room->m_speed : 30;
    };
    hooks.profileBegin = [] {
        if (!g_ProfilerActive) return false;
        g_Profiler.Push(kProfilerGroupRunner, kSectionSoundTick);
        return true;
    };
    hooks.profileEnd = [] { g_Profiler.Pop(); };
}

}  // namespace

std::vector<std::string>& Platform_CommandLine() { return g_commandLine; }
bool Platform_IsChainedRun() { return g_Chain.chained; }

void Runner_InstallHooks() {
    RunControlHooks& run = RunControl_Hooks();
    run.chainedRun = Platform_IsChainedRun;
    run.postQuit = Platform_PostQuit;
    run.showMessage = [](const char* text) { Platform_ShowMessage(text); };
    run.setReleaseMode = Run_SetReleaseMode;
    run.restarted = [] { return !g_Chain.firstRun; };
    run.chainRun = [](const char* nextGame, const char* launchArgument, const char* returnTo) {
        g_Chain.nextGame = nextGame;
        g_Chain.nextLaunchArgument = launchArgument;
        g_Chain.returnTo = returnTo;
        // The launched game keeps the save area it was found in.
        g_Chain.nextSavePrefix = Platform_GetSavePrePend();
    };
    run.currentGame = [] { return DataFile_CurrentGameFile().c_str(); };
    static_assert(kLogFileCannotCreate == MemoryManager::kLogCannotCreate && kLogFileNotRegular == MemoryManager::kLogNotRegular);
    MemoryManager::SetLogFile({Platform_OpenLogFile, Platform_WriteLogFile, Platform_CloseLogFile});
    MemoryManager::SetOutOfMemoryNotice(
        [](const char* title, const char* text) { Dialog_ShowMessage(title, text); });
    ErrorReport_Hooks().clearInput = IO_Clear;
    Dialog_Hooks().clearInput = IO_Clear;
    // Instances and their slots are walked in bulk every frame.
    BlockPool_SetMemorySource({LargePages_Take, LargePages_Give});
    Object_InstallHooks();
    LoadSaveFolderHooks& files = LoadSave_FolderHooks();
    files.gameFolder = Platform_GetGameDirectory;
    files.saveArea = Platform_GetSavePrePend;
    files.programFolder = bvar::ProgramDirectory;
    // Code without a compiled entry runs in the interpreter.
    CodeChunks_InstallBytecodeSource();
    Object_InstallInterpreterHooks();
    JS_InstallHooks();
    VM_InstallCodeRunner();
    VMHooks& vm = VM_Hooks();
    vm.processMessages = ProcessWaitingMessages;
    vm.stackOverflow = [](const char* codeName) { Dialog_ShowMessage("Stack overflow...", codeName); };
    InstallAudioHooks();
}

const std::string& Platform_GetGameDirectory() {
    if (!g_gameDirectoryKnown) {
        size_t cut = g_DataFilePath.rfind('/');
        if (cut == std::string::npos) cut = g_DataFilePath.rfind('\\');
        g_gameDirectory = cut == std::string::npos ? std::string() : g_DataFilePath.substr(0, cut) + "/";
        g_gameDirectoryKnown = true;
    }
    return g_gameDirectory;
}

void Platform_ForgetGameDirectory() {
    g_gameDirectory.clear();
    g_gameDirectoryKnown = false;
}

namespace {

// The game's name as one folder below the data home: a name from the data
// file must not climb out of it or name another folder.
std::string SaveFolderName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (name.find_first_not_of('.') == std::string::npos) name.assign(name.size(), '_');
    return name;
}

}  // namespace

const std::string& Platform_GetSavePrePend() {
    if (!g_savePrePend.empty() || g_GameName.empty()) return g_savePrePend;
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) {
        folder = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.local/share";
    } else {
        return g_savePrePend;
    }
    g_savePrePend = folder + "/" + SaveFolderName(g_GameName) + "/";
    rel_csol->Output("SavePrePend = %s\n", g_savePrePend.c_str());
    return g_savePrePend;
}

void Platform_ForgetSavePrePend() { g_savePrePend.clear(); }

namespace {
// A quit that arrives during start-up, before the running flag is first set,
// must still end the run rather than be overwritten by Run_Start.
bool g_quitRequested = false;
int g_exitCode = 0;
}  // namespace

void Runner_SetExitCode(int code) { g_exitCode = code; }

void Run_EndProcess(int code) {
    if (SND_OpeningUnderWay()) {
        std::fflush(nullptr);
        MemoryManager::FlushLog();
        std::_Exit(code);
    }
    std::exit(code);
}

// Ctrl+C or a termination request: a quit like closing the window, at any
// point of the run (the window layer leaves a handler installed before it
// alone). A run that has not ended this long after the request (a frame that
// never finishes) is ended then, as a second request would end it.
void Runner_InstallInterruptHandlers(unsigned graceSeconds) {
    Platform_InstallInterruptHandlers("Interrupted again: ending now\n", MemoryManager::WriteLogTailFromSignal,
                                      graceSeconds);
}

bool Runner_Interrupted() { return Platform_Interrupted(); }

void ProcessMessages() {
    if (!GR_Window_ProcessMessages() || Platform_Interrupted()) {
        g_quitRequested = true;
        g_Run.running = 0;
    }
}

namespace {

// The interpreter's pump every few thousand branches: a long loop keeps the
// window answering without paying a whole pump each time.
void ProcessWaitingMessages() {
    if (!GR_Window_ProcessWaitingMessages() || Platform_Interrupted()) {
        g_quitRequested = true;
        g_Run.running = 0;
    }
}

}  // namespace

void Platform_PostQuit() { g_Run.running = 0; }

void ChainNextGame() {
    const std::string exe = g_commandLine.empty() ? Platform_GetExecutablePath() : g_commandLine[0];
    if (!g_Chain.nextGame.empty()) {
        // An argument vector, never re-parsed text: a quote in a name cannot add switches.
        if (!g_Chain.returnTo.empty()) {
            g_commandLine = {exe, "-game", g_Chain.nextGame, "-exit", g_Chain.returnTo};
            std::printf("-game \"%s\" -exit \"%s\"\n", g_Chain.nextGame.c_str(), g_Chain.returnTo.c_str());
            g_Chain.chained = true;
        } else {
            g_commandLine = {exe, "-game", g_Chain.nextGame};
        }
        if (!g_Chain.nextLaunchArgument.empty()) g_commandLine.push_back("qbplayer:" + g_Chain.nextLaunchArgument);
        g_Chain.nextLaunchArgument.clear();
        g_Chain.restart = true;
        g_Chain.nextGame.clear();
        g_Chain.returnTo.clear();
        g_savePrePend = g_Chain.nextSavePrefix;
    } else if (!g_Launch.exitFile.empty()) {
        g_commandLine = {exe, "-game", g_Launch.exitFile};
        g_Chain.chained = false;
        ErrorReport_ClearAbortReported();
        g_Chain.restart = true;
        g_Launch.exitFile.clear();
        Platform_ForgetSavePrePend();
        g_GameName.clear();
    }
}

int Runner_Main(int argc, char** argv, CompiledGameFillFn fill) {
    Runner_InstallHooks();
    DataFile_SetGameFiller(fill);
    Runner_InstallInterruptHandlers();
    g_commandLine.assign(argv, argv + argc);
    Platform_GetExecutablePath();
    Platform_ExpandAtFileNames();
    do {
        g_Chain.restart = false;
        g_DataFilePath.clear();
        const std::string beside = Platform_ExecutableFolder() + "data.win";
        if (Platform_FileReadable(beside)) g_DataFilePath = beside;
        ParseCommandLine(g_commandLine);
        if (g_Launch.headless) InstallCrashHandlers();
        if (!g_DataFilePath.empty()) g_DataFilePath = Platform_FullPath(g_DataFilePath);
        g_quitRequested = false;
        if (!InitSubsystems()) return 0;
        Runner_Initialise();
        if (g_quitRequested) g_Run.running = 0;
        GR_Window_SetFocus();
        while (g_Run.running == 1) {
            IO_CopyWindowPointers();
            Run_Frame();
            ProcessMessages();
        }
        if (g_Run.running == 0) Run_GameEnd();
        ShutdownSubsystems();
        Platform_PostQuit();
        FreeSubsystems();
        ChainNextGame();
        Run_FreeGlobals();
        g_Chain.firstRun = false;
    } while (g_Chain.restart);
    return g_exitCode;
}
