/*
 * Owns the debugger's listening server and ties it to the run through hooks in the network,
 * interpreter, error, dialog and console code. Debug_Init starts it and Debug_Shutdown undoes it;
 * in between, requests are handled whenever the server is polled. That happens in Debug_Tick
 * during normal running, in Debug_WaitWhilePaused while the game is held, and on a background
 * thread while a modal dialog blocks the main loop. Link state sits in one structure, replaced
 * whole at start and end; the console capture stands apart under its own lock.
 */
#include "runner/services/debugger_link.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/profile_markers.h"
#include "runner/core/run_state.h"
#include "runner/core/threads.h"
#include "runner/core/timing.h"
#include "runner/graphics/window.h"
#include "runner/input/window_input.h"
#include "runner/library/dialogs.h"
#include "runner/object/instance.h"
#include "runner/services/debugger_handles.h"
#include "runner/services/debugger_wire.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

DebugLinkState g_link;
// Kept outside the link state, so the hooks the host filled in survive the resets in Debug_Init
// and Debug_Shutdown.
DebuggerHooks g_hooks;

// The poll under way: when it began and how many requests it has run.
struct PollBudget {
    int64_t start = 0;
    uint32_t requests = 0;
};
PollBudget g_poll;

void PollBegins() { g_poll = PollBudget{Timing_Now(), 0}; }

bool TakesRequest() {
    // The setting is in milliseconds and the clock in microseconds, so 5 becomes 5000. A negative
    // setting counts as 0.
    const int64_t budget = int64_t(std::max(Debug_Settings().pollBudgetMs, 0)) * 1000;
    // The first request of a poll runs whatever the budget, so the debugger gets an answer even
    // with a budget of 0; later ones are put off once the time is used up.
    if (g_poll.requests > 0 && Timing_Now() - g_poll.start >= budget) return false;
    ++g_poll.requests;
    return true;
}

// The console capture is written by whichever thread logs.
struct ConsoleCapture {
    std::mutex lock;
    // Set once the text has its full capacity reserved. MemoryInUse subtracts that block from then
    // on, even when the text is empty.
    bool made = false;
    std::string text;  // its capacity is the block's
};
ConsoleCapture& Capture() {
    static auto* c = new ConsoleCapture();  // never destroyed: consoles log from exit handlers
    return *c;
}

void PollServer() {
    if (!g_link.server) return;
    // Replies a client has not read yet go first, as far as it reads them.
    Debug_SendWaitingReplies(g_link.server);
    g_link.server->Poll();
}

void OnConnected() {
    // The ping announces the game to a debugger that has not connected yet, so it ends with the
    // first connection.
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void OnDisconnected() {
    Debug_ClearBreakpoints();
    // A step asked for by the debugger that went would wait for nobody.
    VM_StepMode = -1;
    VM_BreakRequested = false;
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

// Puts the error where the next paused frame-state reply picks it up, then blocks until the
// debugger resumes or steps, or the run ends. The text is cleared afterwards as well, in case no
// reply took it.
void ErrorHold(const char* text) {
    g_link.pendingError = text ? text : "";
    g_link.pendingErrorSet = true;
    Debug_WaitWhilePaused();
    g_link.pendingError.clear();
    g_link.pendingErrorSet = false;
}

void ModalBegin() {
    if (Debug_IsConnected()) Debug_StartBackgroundPoll();
}

void ModalEnd() {
    // Tests for the thread and not for a connection, because the debugger may have left while the
    // dialog was open and the thread still has to be stopped.
    if (g_link.keepAlive) Debug_StopBackgroundPoll();
}

// True as soon as the server listens, with or without a client. The interpreter's hook uses this
// one; the error reporter's uses Debug_IsConnected.
bool ServerExists() { return g_link.server != nullptr; }

void RunPingStep() {
    const uint64_t now = uint64_t(Timing_Now());
    // At most one ping each half second (500000 microseconds). The time is stored before sending,
    // so a failed send waits just as long.
    if (!(now > g_link.lastPingTime + 500000u)) return;
    g_link.lastPingTime = now;
    rel_csol->Output("PingIP %s Port:%d\n", g_link.pingHost.c_str(), g_link.pingPort);
    if (g_link.pingSocket < 1024) {
        if (zzSocket* s = Network_SocketOf(g_link.pingSocket)) {
            const int32_t r = s->SendTo(g_link.pingHost.c_str(), g_link.pingPort, g_link.pingText.data(),
                                        int32_t(g_link.pingText.size()), true);
            dbg_csol->Output("---sent= %d\n", r);
        }
    }
}

// Keeps the link answering about every 16 ms while the main thread is held up, until
// Debug_StopBackgroundPoll asks it to end.
uint32_t KeepAliveProc(CThread* thread) {
    PollServer();
    while (!thread->TerminateRequested()) {
        Thread_Sleep(16);
        PollServer();
    }
    return 0;
}

}  // namespace

DebuggerHooks& Debug_Hooks() { return g_hooks; }
DebugLinkState& Debug_Link() { return g_link; }

bool Debug_Init(int port, bool startWait) {
    // A negative port means that no debugger is wanted, and a running server is kept; both count
    // as success.
    if (port < 0 || g_link.server) return true;
    auto* server = new zzServer(false);
    // The debugger can read and change the whole process: loopback only.
    const int r = server->Start(kSocketTcp, port, 8, true, 0x7F000001u);
    if (r != 0) {
        dbg_csol->Output("Debugger: cannot listen on 127.0.0.1:%d\n", port);
        delete server;
        return false;
    }
    // The state is replaced after the listen has succeeded, so a failed start leaves it untouched,
    // and before the server is stored, as the reset would wipe it.
    g_link = DebugLinkState();
    g_link.server = server;
    g_link.startWait = startWait;
    g_link.consoleCaptureOn = true;
    NetworkDebuggerHooks& net = Network_DebuggerHooks();
    net.processPacket = ProcessDebugPacket;
    net.connected = OnConnected;
    net.disconnected = OnDisconnected;
    net.pollBegins = PollBegins;
    net.takesRequest = TakesRequest;
    VMHooks& vm = VM_Hooks();
    vm.debuggerConnected = ServerExists;
    vm.debuggerWaitWhilePaused = [] { Debug_WaitWhilePaused(); };
    vm.debuggerTick = Debug_Tick;
    vm.debuggerLastTick = [] { return int64_t(g_link.lastTickTime); };
    ErrorReportHooks& errors = ErrorReport_Hooks();
    errors.debuggerConnected = Debug_IsConnected;
    errors.debuggerHold = ErrorHold;
    Dialog_Hooks().modalBegin = ModalBegin;
    Dialog_Hooks().modalEnd = ModalEnd;
    g_ConsoleCaptureHook = Debug_ConsoleAppend;
    Debug_StartArrayRegistry();
    dbg_csol->Output("Debugger listening on 127.0.0.1:%d\n", server->m_main->m_port);
    return true;
}

int Debug_Port() { return g_link.server && g_link.server->m_main ? g_link.server->m_main->m_port : 0; }
bool Debug_InUse() { return g_link.server != nullptr; }

void Debug_EndClient(zzSocket* client) {
    if (!client) return;
    // A client on the server's own list is ended through the server, which keeps that list. Any
    // other has just its connection shut down.
    if (g_link.server && g_link.server->m_clients && g_link.server->m_clients->Contains(client)) {
        g_link.server->EndClient(client);
    } else if (client->m_handle != kNetInvalid) {
        // A server of its own: the next poll sees the end.
        Net_Shutdown(client->m_handle);
    }
}

void Debug_Shutdown() {
    if (!g_link.server) return;
    // The background thread polls this server, so it has to be finished before anything below is
    // taken apart.
    if (g_link.keepAlive) Debug_StopBackgroundPoll();
    DebuggerDestroyIPSocket();
    g_ConsoleCaptureHook = nullptr;
    // The network hooks are removed before the server is discarded, so its closing does not call
    // back into OnDisconnected.
    Network_DebuggerHooks() = NetworkDebuggerHooks();
    VMHooks& vm = VM_Hooks();
    vm.debuggerConnected = nullptr;
    vm.debuggerWaitWhilePaused = nullptr;
    vm.debuggerTick = nullptr;
    vm.debuggerLastTick = nullptr;
    ErrorReport_Hooks().debuggerConnected = nullptr;
    ErrorReport_Hooks().debuggerHold = nullptr;
    Dialog_Hooks().modalBegin = nullptr;
    Dialog_Hooks().modalEnd = nullptr;
    // Disarming puts the original instruction words back and must come before the table that
    // remembers them is cleared.
    if (VM_BreakpointsArmed()) VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
    Debug_StopArrayRegistry();
    Network_Discard(g_link.server);
    g_link = DebugLinkState();
    ConsoleCapture& c = Capture();
    const std::lock_guard<std::mutex> hold(c.lock);
    c.made = false;
    // Swapping with an empty string frees the reserved block, which clear would keep.
    std::string().swap(c.text);
}

void Debug_InitStub() {}

bool Debug_IsConnected() { return g_link.connected; }

void Debug_SetConnected(bool connected) {
    g_link.connected = connected;
    if (connected) {
        rel_csol->Output("Debugger connected\n");
        return;
    }
    rel_csol->Output("Debugger disconnected\n");
    // Undoes what ReadStatus may have switched, so a game whose debugger has left runs at its
    // normal pace without profiling.
    g_FrameTiming.frameWaitOn = true;
    g_Profiler.SetEnabled(false);
}

void DebuggerDestroyIPSocket() {
    if (g_link.pingSocket >= 0 && Network_SocketOf(g_link.pingSocket)) {
        rel_csol->Output("DebuggerDestroyIPSocket %d\n", g_link.pingSocket);
        Network_DestroySlot(g_link.pingSocket);
    }
    // The id is forgotten even when its slot was already gone, which makes a second call harmless.
    g_link.pingSocket = -1;
    g_link.pingOn = false;
}

void Debug_SetPingTarget(int32_t socketId, const char* host, int32_t port) {
    g_link.pingSocket = socketId;
    g_link.pingHost = host ? host : "";
    g_link.pingPort = port;
    g_link.pingOn = socketId >= 0;
}

void Debug_Tick() {
    if (!g_link.server) return;
    g_link.lastTickTime = uint64_t(Timing_Now());
    // Breakpoints are out of the code while requests are handled, so bytecode sent to the debugger
    // has its real instructions and changes to the table act on unpatched words.
    VM_DisarmBreakpoints();
    PollServer();
    VM_ArmBreakpoints();
    // Handling a request can end with the link shut down, so the server is tested again before its
    // state is used.
    if (!g_link.server) return;
    // The first room is held back until a tick finds the game not paused. The flag is cleared
    // before the hook runs, so this happens once.
    if (g_link.startWait && !g_Run.debuggerPaused) {
        g_link.startWait = false;
        if (g_hooks.startFirstRoom) g_hooks.startFirstRoom();
        g_Run.debuggerPaused = 0;
    }
    if (g_link.pingOn) RunPingStep();
    if (g_Run.debuggerPaused) {
        Debug_PickInstanceUnderMouse();
        if (g_Run.debuggerPaused) return;
    }
    // Paused ticks return above and stay out of the average that ReadStatus reports.
    ++g_link.frameCount;
    g_link.frameRateSum += float(g_FrameTiming.fps);
}

// Holds the run in a loop that still handles window messages and debugger requests. It returns
// true when a step was asked for and false on a resume, a quit or the loss of the server.
bool Debug_WaitWhilePaused() {
    if (!g_link.server) return false;
    VM_BreakRequested = false;
    g_Run.debuggerPaused = 1;
    for (;;) {
        Debug_PickInstanceUnderMouse();
        g_link.lastTickTime = uint64_t(Timing_Now());
        if (g_hooks.processMessages) g_hooks.processMessages();
        PollServer();
        // Tested before the pause flag, because SetStepTarget clears that flag too and a step
        // would otherwise pass for a resume.
        if (VM_StepMode >= 0) return true;
        if (!g_Run.debuggerPaused) return false;
        // A quit (the window closed, a termination signal) ends the wait:
        // the run never waits on the debugger to end.
        if (g_Run.running == 0 || !g_link.server) return false;
    }
}

void Debug_StartBackgroundPoll() {
    if (!g_link.server) return;
    g_Profiler.SetPaused(true);
    // One thread is enough: a second call, as from a nested dialog, pauses the profiler and keeps
    // the thread already running.
    if (g_link.keepAlive) return;
    VM_BreakRequested = false;
    auto* thread = new CThread();
    if (!thread->Start(KeepAliveProc, nullptr)) {
        delete thread;
        return;
    }
    g_link.keepAlive = thread;
}

void Debug_StopBackgroundPoll() {
    g_Profiler.SetPaused(false);
    CThread* thread = g_link.keepAlive;
    if (!thread) return;
    thread->RequestTerminate();
    // The thread reads its own object in its loop, so it must have ended before the delete; the
    // wait can last through its current sleep and poll.
    thread->WaitForExit();
    delete thread;
    g_link.keepAlive = nullptr;
}

void Debug_ConsoleAppend(const char* text) {
    if (!text || !g_link.consoleCaptureOn) return;
    ConsoleCapture& c = Capture();
    const std::lock_guard<std::mutex> hold(c.lock);
    if (!c.made) {
        c.text.reserve(kConsoleCaptureCapacity);
        c.made = true;
    }
    const size_t n = std::strlen(text);
    // Text that does not fit goes whole; what was captured stays.
    if (c.text.size() + n < size_t(kConsoleCaptureCapacity - 1)) c.text.append(text, n);
}

std::string Debug_TakeConsoleCapture() {
    ConsoleCapture& c = Capture();
    const std::lock_guard<std::mutex> hold(c.lock);
    // Copied and then cleared, not moved out, so the reserved block stays with the capture for the
    // next text.
    std::string taken = c.text;
    c.text.clear();
    return taken;
}

bool Debug_ConsoleCaptureMade() {
    ConsoleCapture& c = Capture();
    const std::lock_guard<std::mutex> hold(c.lock);
    return c.made;
}

std::string Debug_TakePendingError() {
    std::string text = g_link.pendingErrorSet ? g_link.pendingError : std::string();
    g_link.pendingError.clear();
    g_link.pendingErrorSet = false;
    return text;
}

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    g_Run.debuggerPaused = paused ? 1 : 0;
    // Any pause or resume makes an earlier step's start place stale, so it is dropped both ways.
    g_link.stepLine = -1;
    g_link.stepCode = nullptr;
    if (!paused) GR_Window_BringToFront();
}

bool Debug_Paused() { return g_Run.debuggerPaused != 0; }

void Debug_ClearBreakpoints() {
    // Armed words go back first: clearing alone would leave them in the code.
    if (VM_BreakpointsArmed()) VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
}

void Debug_PickInstanceUnderMouse() {
    const WindowInputState& w = IO_WindowState();
    const uint8_t down = w.buttonDown[0];
    // Acts on a change of the button, so holding it down picks once and a release merely updates
    // the remembered state.
    if (down == g_link.lastLeftButton) return;
    g_link.lastLeftButton = down;
    if (!down || !g_RoomActiveList) return;
    // Reset before the search, so a press on empty space reports -1 and not the previous pick.
    g_link.pickedInstance = -1;
    int rx = w.mouseX, ry = w.mouseY;
    if (g_hooks.windowToRoom) g_hooks.windowToRoom(w.mouseX, w.mouseY, &rx, &ry);
    for (CInstance* inst = g_RoomActiveList->first; inst; inst = inst->next) {
        if (inst->marked || inst->deactivated) continue;
        // The first hit in list order wins when instances overlap. The point is in room
        // coordinates if the host gave a conversion, and in window coordinates otherwise.
        if (inst->Collision_Point(float(rx), float(ry), true)) {
            g_link.pickedInstance = inst->id;
            return;
        }
    }
}

bool Debug_WaitForDebugger() { return g_link.server && g_link.startWait; }
