// The store glue's life cycle: the application id of the header, the id file
// beside the program, loading the client library through the platform layer,
// the parts' set-up in order, the per-frame pump and shut-down.

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "platform/os/process.h"
#include "platform/os/safe_file.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/services/network_table.h"
#include "runner/services/platform_services.h"
#include "runner/services/steam_glue.h"

namespace {

// True only from the end of a successful SteamStart until Steam_Shutdown. The pump and the
// shut-down do nothing while it is false.
bool g_initialised = false;
// Set when a start fails, so that Steam_Init does not try again until Steam_ResetState clears it.
bool g_startFailed = false;
// Says that the header holds a nonzero application id. It stays true when the start fails, so
// callers can tell a failed store from a game without one.
bool g_wanted = false;
// Points at a string literal with the reason of the last failure, so nothing has to be freed.
const char* g_failure = nullptr;
bool g_libraryLoaded = false;
SteamBackend* g_library = nullptr;
// The pointers belong to the library. UnloadLibrary clears them so that none is used after the
// library has gone.
SteamInterface* g_slots[kSteamInterfaceSlots] = {};

// The text is passed as an argument and not as the format, so percent signs in a message are
// printed as they are.
void WarningHook(int, const char* text) { dbg_csol->Output("%s", text ? text : ""); }

// Can return false with the library loaded, namely when an entry point is missing. The caller must
// then call UnloadLibrary, as Steam_Init does.
bool LoadSteamLib() {
    SteamBackend* backend = Steam_Backend();
    int error = 0;
    if (!backend->Load(&error)) {
        dbg_csol->Output("ERROR: Failed to load %s error %d\n", kSteamLibraryName, error);
        g_failure = "Error loading steam_api.dll";
        return false;
    }
    // Recorded before the entry points are checked, so that UnloadLibrary has something to unload
    // if that check fails.
    g_library = backend;
    g_libraryLoaded = true;
    bool all = true;
    // Every entry point is looked up, also after one is missing.
    for (const char* name : kSteamEntryPoints) {
        if (!backend->FindEntryPoint(name, &error)) {
            dbg_csol->Output("ERROR: Failed to find function %s error %d\n", name, error);
            all = false;
        }
    }
    if (!all) g_failure = "Failed to find steam api functions";
    return all;
}

// Must run after InitSafe has succeeded, since it asks the library for the user and pipe of that
// session. Slots it does not reach stay null, and the accessors below then return null for them.
void FillInterfaces() {
    std::memset(g_slots, 0, sizeof g_slots);
    const int32_t user = g_library->GetHSteamUser();
    const int32_t pipe = g_library->GetHSteamPipe();
    // Filling stops at the first slot the library does not answer.
    for (int slot : kSteamInterfaceOrder) {
        // The utils interface is asked for with user 0, the others with the current user.
        SteamInterface* i = g_library->GetInterface(slot == kSlotUtils ? 0 : user, pipe, kSteamInterfaceVersions[slot]);
        if (!i) break;
        g_slots[slot] = i;
    }
}

bool SteamStart() {
    dbg_csol->Output("Steam - SteamAPI_InitSafe\n");
    if (!g_library->InitSafe()) {
        dbg_csol->Output("SteamAPI_InitSafe() failed\n");
        g_failure = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    FillInterfaces();
    dbg_csol->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    g_library->SetWarningMessageHook(WarningHook);
    struct Part {
        const char* name;
        void (*init)();
    };
    // The parts start in this order, after the interfaces are filled, because their set-up already
    // uses them: Steam_UserStats_Init asks for the stats at once.
    static const Part kParts[] = {
        {"Steam_UserStats_Init", Steam_UserStats_Init},
        {"Steam_RemoteStorage_Init", Steam_RemoteStorage_Init},
        {"Steam_Screenshots_Init", Steam_Screenshots_Init},
        {"Steam_Friends_Init", Steam_Friends_Init},
        {"Steam_UGC_Init", Steam_UGC_Init},
    };
    for (const Part& p : kParts) {
        dbg_csol->Output("Steam - %s()\n", p.name);
        p.init();
    }
    g_initialised = true;
    dbg_csol->Output("g_bSteamInitialised being set to true");
    return true;
}

// May also be called when nothing was loaded, as after a failed Load; it then only clears the
// pointers.
void UnloadLibrary() {
    if (g_libraryLoaded && g_library) g_library->Unload();
    g_libraryLoaded = false;
    g_library = nullptr;
    std::memset(g_slots, 0, sizeof g_slots);
}

void WriteAppIdFile(int32_t id) {
    // The directory is what stands before the last backslash, or before the last slash if there is
    // no backslash: C:\games\run.exe gives C:\games/steam_appid.txt.
    const std::string exe = SteamHooks().executablePath();
    size_t cut = exe.rfind('\\');
    if (cut == std::string::npos) cut = exe.rfind('/');
    const std::string path = (cut == std::string::npos ? std::string() : exe.substr(0, cut)) + "/steam_appid.txt";
    dbg_csol->Output("steamfile:%s\n", path.c_str());
    const std::string text = std::to_string(id);
    // A path cut at the limit would name another file: not written.
    if (path.size() >= 1024 || !Platform_WriteFileAtomic("", path, text.data(), text.size())) {
        dbg_csol->Output("Failed to open %s\n", path.c_str());
    }
}

template <class T>
T* Slot(int slot) {
    return g_library ? dynamic_cast<T*>(g_slots[slot]) : nullptr;
}

// One call's result receiver: runs once, then is gone.
class OneShot final : public SteamReceiver {
public:
    OneShot(SteamCall call, std::function<void(const void*, bool)> then) : m_call(call), m_then(std::move(then)) {}
    void Run(const void* record, bool ioFailure) override;
    // Kept so that Steam_DropPendingResults can unregister the receiver for the right call.
    SteamCall m_call;
    std::function<void(const void*, bool)> m_then;
};
// Owns the receivers whose answers are still due. Each is a separate allocation, so the address
// given to the library stays the same while the list changes.
std::list<std::unique_ptr<OneShot>> g_waiting;

void OneShot::Run(const void* record, bool ioFailure) {
    // The function is moved to a local first because the next line destroys this object, and no
    // member may be touched after that. By the time it runs, the receiver is off the list, so it
    // may arm a new call itself, as a retried board find does.
    std::function<void(const void*, bool)> then = std::move(m_then);
    g_waiting.remove_if([this](const std::unique_ptr<OneShot>& p) { return p.get() == this; });
    then(record, ioFailure);
}

std::string ProgramPath() { return Platform_GetExecutablePath(); }

}  // namespace

// The hooks are returned by reference, so the source of the executable path can be replaced before
// Steam_Init uses it.
SteamLifeCycleHooks& SteamHooks() {
    static SteamLifeCycleHooks hooks{ProgramPath};
    return hooks;
}

// Runs the whole start once: id file, library, interfaces, parts. An id of 0 means that the game
// does not use the store, and nothing is loaded. Any failure unloads the library again and blocks
// further tries.
void Steam_Init() {
    if (g_initialised || g_startFailed) {
        dbg_csol->Output("Steam already initialised\n");
        return;
    }
    const int32_t id = g_Header.steamAppId;
    if (id == 0) return;
    g_wanted = true;
    // A negative id writes no id file; only its absolute value is logged. Widening to 64 bits
    // first matters for the smallest 32-bit value, whose absolute value does not fit in 32 bits.
    if (id < 0) {
        dbg_csol->Output("Steam being initialised with appId %lld\n", std::llabs(static_cast<long long>(id)));
    } else {
        WriteAppIdFile(id);
    }
    dbg_csol->Output("Steam_Init\n");
    if (LoadSteamLib()) {
        const bool ok = SteamStart();
        dbg_csol->Output("Steam_Init\n");
        if (ok) {
            dbg_csol->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        dbg_csol->Output("Failed LoadSteamLib() call: %s\n", g_failure ? g_failure : "");
    }
    g_startFailed = true;
    if (g_failure) {
        dbg_csol->Output("SteamInit failed: %s\n", g_failure);
    } else {
        dbg_csol->Output("SteamInit failed with no msg\n");
    }
    UnloadLibrary();
}

bool Steam_IsInitialised() { return g_initialised; }
bool Steam_Wanted() { return g_wanted; }

void Steam_RunCallbacks() {
    if (!g_initialised) return;
    // The callbacks run before the store step, so stats changes made while they run can be stored
    // in the same frame.
    g_library->RunCallbacks();
    Steam_UserStats_StoreStep();
}

// The order matters: the parts shut down first, then the pending receivers are unregistered, both
// while the library still works. Only then is it shut down and unloaded.
void Steam_Shutdown() {
    if (!g_initialised) return;
    dbg_csol->Output("Steam_Shutdown\n");
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    Steam_DropPendingResults();
    g_library->Shutdown();
    g_initialised = false;
    UnloadLibrary();
}

// Also forgets a failed start, which Steam_Shutdown alone does not, so the next Steam_Init tries
// again.
void Steam_ResetState() {
    Steam_Shutdown();
    g_startFailed = false;
    g_wanted = false;
    g_failure = nullptr;
}

void Steam_RegisterFunctions() {
    Steam_Init();
    Steam_RegisterBuiltins();
}

void Platform_FrameUpdate() {
    Network_Update();
    Steam_RunCallbacks();
}

SteamBackend* Steam_Library() { return g_library; }
SteamUser* Steam_UserInterface() { return Slot<SteamUser>(kSlotUser); }
SteamFriends* Steam_FriendsInterface() { return Slot<SteamFriends>(kSlotFriends); }
SteamUtils* Steam_UtilsInterface() { return Slot<SteamUtils>(kSlotUtils); }
SteamUserStats* Steam_UserStatsInterface() { return Slot<SteamUserStats>(kSlotUserStats); }
SteamApps* Steam_AppsInterface() { return Slot<SteamApps>(kSlotApps); }
SteamRemoteStorage* Steam_RemoteStorageInterface() { return Slot<SteamRemoteStorage>(kSlotRemoteStorage); }
SteamScreenshots* Steam_ScreenshotsInterface() { return Slot<SteamScreenshots>(kSlotScreenshots); }
SteamUGC* Steam_UGCInterface() { return Slot<SteamUGC>(kSlotUGC); }

uint32_t Steam_OwnAppId() {
    SteamUtils* u = Steam_UtilsInterface();
    return u ? u->GetAppID() : 0;
}

bool Steam_LoggedOn() {
    SteamUser* u = Steam_UserInterface();
    return u && u->BLoggedOn();
}

// If there is no call or no library, the function is dropped and never runs, so a caller cannot
// count on an answer.
void Steam_ArmResult(SteamCall call, std::function<void(const void*, bool)> then) {
    if (call == 0 || !g_library) return;
    g_waiting.push_back(std::make_unique<OneShot>(call, std::move(then)));
    g_library->RegisterCallResult(g_waiting.back().get(), call);
}

// The library holds plain pointers to the receivers, so each is unregistered before the list frees
// it. Their functions do not run.
void Steam_DropPendingResults() {
    for (const std::unique_ptr<OneShot>& w : g_waiting) {
        if (g_library) g_library->UnregisterCallResult(w.get(), w->m_call);
    }
    g_waiting.clear();
}

int32_t Steam_TakeRequestId() { return Async_TakeNextId(); }

void Steam_PostEvent(int32_t map) { Async_PostMapEvent(map, kSteamEvent); }
