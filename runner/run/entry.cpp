#include "runner/run/entry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialog/dialog.h"
#include "platform/os/process.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/graphics_services.h"
#include "runner/run/command_line.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/run/run_services.h"
#include "runner/run/run_state.h"
#include "runner/run/startup.h"

ChainState g_Chain;

namespace {

std::vector<std::string> g_commandLine;
std::string g_gameDirectory;
bool g_gameDirectoryKnown = false;
std::string g_executablePath;
std::string g_savePrePend;

void CrashHandler(int) {
    static const char kText[] = "Exception detected during the unit tests!\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    _exit(1);
}

void InstallCrashHandlers() {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, CrashHandler);
}

bool IsRegularWritableVisible(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;  // hidden
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;           // folders, devices, links
    return access(name.c_str(), W_OK) == 0;           // read-only files stay
}

}  // namespace

std::vector<std::string>& Platform_CommandLine() { return g_commandLine; }
bool Platform_IsChainedRun() { return g_Chain.chained; }

void Runner_InstallHooks() {
    RunControlHooks& run = RunControl_Hooks();
    run.chainedRun = Platform_IsChainedRun;
    run.postQuit = Platform_PostQuit;
    run.showMessage = Platform_ShowMessage;
    MemoryManager::SetOutOfMemoryNotice(
        [](const char* title, const char* text) { Dialog_ShowMessage(title, text); });
}

const std::string& Platform_GetExecutablePath() {
    if (g_executablePath.empty()) g_executablePath = Platform_ExecutableFile();
    return g_executablePath;
}

std::string Platform_ExecutableFolder() {
    const std::string& exe = Platform_GetExecutablePath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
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
    g_savePrePend = folder + "/" + g_GameName + "/";
    rel_csol->Output("SavePrePend = %s\n", g_savePrePend.c_str());
    return g_savePrePend;
}

namespace {
// A quit that arrives during start-up, before the running flag is first set,
// must still end the run rather than be overwritten by Run_Start.
bool g_quitRequested = false;
// Ctrl+C or a termination request: a quit like closing the window, at any
// point of the run (the window layer leaves a handler installed before it alone).
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }
int g_exitCode = 0;
}  // namespace

void Runner_SetExitCode(int code) { g_exitCode = code; }

void ProcessMessages() {
    if (!GR_Window_ProcessMessages() || g_interrupted) {
        g_quitRequested = true;
        g_Run.running = 0;
    }
}

void Platform_PostQuit() { g_Run.running = 0; }

bool Platform_MoveAtFile(const std::string& name) {
    if (name.find('@') == std::string::npos) return false;
    // Every part must be a plain name: no empty, "." or ".." part and no
    // separator inside one, so the target stays under the working folder.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\\') != std::string::npos) {
            dbg_csol->Output("Not moving \"%s\": the name does not make a folder path\n", name.c_str());
            return false;
        }
    }
    std::string target;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        target += parts[i];
        mkdir(target.c_str(), 0777);  // errors show up as a failed move below
        target += '/';
    }
    target += parts.back();
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        dbg_csol->Output("Not moving \"%s\": \"%s\" exists already\n", name.c_str(), target.c_str());
        return false;
    }
    return std::rename(name.c_str(), target.c_str()) == 0;
}

void Platform_ExpandAtFileNames() {
    DIR* dir = opendir(".");
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.find('@') != std::string::npos && IsRegularWritableVisible(name)) names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) Platform_MoveAtFile(name);
}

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
        g_savePrePend.clear();
        g_GameName.clear();
    }
}

int Runner_Main(int argc, char** argv, CompiledGameFillFn fill) {
    Runner_InstallHooks();
    DataFile_SetGameFiller(fill);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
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
            std::memcpy(g_FramePointers, g_WindowPointers, sizeof g_FramePointers);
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
