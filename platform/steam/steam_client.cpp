/*
 * Holds the library's name tables and the one global pointer through which callers reach a back
 * end. Until Steam_SetBackend installs another, that pointer leads to a built-in object whose Load
 * fails, so a caller that stops at a failed Load needs no special case. The pointer does not own
 * what it refers to.
 */
#include "platform/steam/steam_client.h"

#include <cerrno>

const char* const kSteamEntryPoints[kSteamEntryPointCount] = {
    "SteamAPI_Init",          "SteamAPI_InitSafe",          "SteamClient",
    "SteamAPI_RunCallbacks",  "SteamAPI_Shutdown",          "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe", "SteamAPI_RegisterCallback",  "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult",
};

// Indexed by slot number, so the position of a string is its meaning: kSlotUGC is 13 and entry 13
// is the UGC version. Inserting a line would shift each later slot.
const char* const kSteamInterfaceVersions[kSteamInterfaceSlots] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamMatchMakingServers002",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};

// Each entry is a slot number, not a rank: position 4 holds 6, so SteamMatchMakingServers002 is
// asked for before slots 4 and 5.
const int kSteamInterfaceOrder[kSteamInterfaceSlots] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

namespace {

// No store client on this machine: the library is never found, so nothing
// past Load is ever called.
class AbsentBackend final : public SteamBackend {
public:
    bool Load(int* systemError) override {
        *systemError = ENOENT;
        return false;
    }
    bool FindEntryPoint(const char*, int* systemError) override {
        *systemError = ENOENT;
        return false;
    }
    void Unload() override {}
    bool InitSafe() override { return false; }
    void RunCallbacks() override {}
    void Shutdown() override {}
    int32_t GetHSteamUser() override { return 0; }
    int32_t GetHSteamPipe() override { return 0; }
    SteamInterface* GetInterface(int32_t, int32_t, const char*) override { return nullptr; }
    void SetWarningMessageHook(void (*)(int, const char*)) override {}
    void RegisterCallback(SteamReceiver*, int) override {}
    void UnregisterCallback(SteamReceiver*) override {}
    void RegisterCallResult(SteamReceiver*, SteamCall) override {}
    void UnregisterCallResult(SteamReceiver*, SteamCall) override {}
};

AbsentBackend g_absent;
SteamBackend* g_backend = &g_absent;

}  // namespace

SteamBackend* Steam_Backend() { return g_backend; }
// Mapping null to g_absent keeps Steam_Backend from returning null. The previous back end is
// neither shut down nor unloaded here.
void Steam_SetBackend(SteamBackend* backend) { g_backend = backend ? backend : &g_absent; }
