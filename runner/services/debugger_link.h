// The remote debugger's link: its server on the loopback address, the
// connected and paused states, the per-frame tick, the wait loop that holds
// the game while it is paused, the keep-alive thread around modal dialogs,
// announcement pings, the capture of console text and error reports, and the
// mouse pick while paused.
//
// Invariant: without a debugger server (no "-debugger" switch) every entry
// point returns at once and nothing else of the link is touched: no tick,
// wait, keep-alive poll or ping does anything. The server only ever binds
// 127.0.0.1. The paused flag is the run state's debugger pause.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CCode;
class CThread;
class zzServer;
class zzSocket;
class IBuffer;

// A room template's codes, for the game-structure packet.
struct DebugRoomCodes {
    const char* name = nullptr;
    CCode* creationCode = nullptr;
    // Placed instances that have a creation code: (code, object index).
    std::vector<std::pair<CCode*, int32_t>> instanceCodes;
};

// What the link needs of the layers above it, filled by the run at start-up.
// A missing hook means the service is absent.
struct DebuggerHooks {
    void (*startFirstRoom)() = nullptr;    // the start wait ends: the first room, fresh
    void (*processMessages)() = nullptr;   // the window's messages, from the wait loop
    void (*windowToRoom)(int wx, int wy, int* rx, int* ry) = nullptr;
    int (*roomCount)() = nullptr;
    bool (*roomCodes)(int index, DebugRoomCodes* out) = nullptr;
    // The k-th name of the debug file's instance creation codes; null when none.
    const char* (*instanceCodeName)(int k) = nullptr;
};
DebuggerHooks& Debug_Hooks();

// Link state (main thread, or the keep-alive thread while a dialog blocks it).
struct DebugLinkState {
    zzServer* server = nullptr;
    int32_t serverSlot = -1;
    bool connected = false;
    CCode* stepCode = nullptr;
    int32_t stepLine = -1;
    int32_t stepDepth = 0;
    uint64_t lastTickTime = 0;
    float frameRateSum = 0;
    int32_t frameCount = 0;
    bool startWait = false;
    bool consoleCaptureOn = false;
    std::string pendingError;
    bool pendingErrorSet = false;
    int32_t pickedInstance = -1;
    uint8_t lastLeftButton = 0;
    bool pingOn = false;
    int32_t pingSocket = -1;
    std::string pingHost;
    int32_t pingPort = 0;
    uint64_t lastPingTime = 0;
    std::string pingText = "QBC:Ping";
    CThread* keepAlive = nullptr;
};
DebugLinkState& Debug_Link();

// Start-up: with "-debugger PORT" the server listens on 127.0.0.1 and the
// link's hooks go in; without it nothing happens. False when it could not listen.
bool Debug_Init(int port, bool startWait);
// The port the server listens on (0 without one).
int Debug_Port();
bool Debug_InUse();
// Shut-down: the server, its clients and the keep-alive thread go.
void Debug_Shutdown();

void Debug_InitStub();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
void DebuggerDestroyIPSocket();
void Debug_Tick();
bool Debug_WaitWhilePaused();
void Debug_StartBackgroundPoll();
void Debug_StopBackgroundPoll();
void Debug_ConsoleAppend(const char* text);
void Debug_SetPaused(bool paused);
bool Debug_Paused();
void Debug_ClearBreakpoints();
void Debug_PickInstanceUnderMouse();
// The start wait: whether Run_Start holds the first room for the debugger.
bool Debug_WaitForDebugger();

// The captured console text (empty when never made); taking it empties it.
std::string Debug_TakeConsoleCapture();
bool Debug_ConsoleCaptureMade();
constexpr int32_t kConsoleCaptureCapacity = 32768;
// The pending error text, forgotten as it is taken.
std::string Debug_TakePendingError();

// Pings to a debugger host (a UDP socket of the script socket table).
void Debug_SetPingTarget(int32_t socketId, const char* host, int32_t port);

// Ends a debugger client with the disconnect handling (a reply it could not
// be given, replies it does not read).
void Debug_EndClient(zzSocket* client);

// The packet entry (from the socket layer, for a logged-in debugger client).
void ProcessDebugPacket(zzSocket* client, IBuffer* buffer, const uint8_t* bytes, int32_t count);
