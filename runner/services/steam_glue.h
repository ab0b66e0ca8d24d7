// The store glue's parts as they see one another: the life cycle (start,
// the per-frame pump, shut-down), the interfaces of the loaded library, the
// one-shot call-result receivers, and each part's set-up and tear-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/steam/steam_client.h"

// The async event number of every store result.
constexpr int kSteamEvent = 69;

void Steam_Init();
bool Steam_IsInitialised();
void Steam_RunCallbacks();
void Steam_Shutdown();
// Whether the header asked for the store (an id other than 0).
bool Steam_Wanted();
// Where the id file goes: beside the program this path names.
struct SteamLifeCycleHooks {
    std::string (*executablePath)();
};
SteamLifeCycleHooks& SteamHooks();
// Forgets a failed start and the wish for the store (a new run, tests).
void Steam_ResetState();

// The library's interfaces once started, each null when the library gave none.
SteamBackend* Steam_Library();
SteamUser* Steam_UserInterface();
SteamFriends* Steam_FriendsInterface();
SteamUtils* Steam_UtilsInterface();
SteamUserStats* Steam_UserStatsInterface();
SteamApps* Steam_AppsInterface();
SteamRemoteStorage* Steam_RemoteStorageInterface();
SteamScreenshots* Steam_ScreenshotsInterface();
SteamUGC* Steam_UGCInterface();
// GetAppID of the utilities, 0 without them.
uint32_t Steam_OwnAppId();
bool Steam_LoggedOn();

// Waits for the result of one call, runs `then` with it once and goes; a
// zero call arms nothing. Receivers still waiting at shut-down are dropped.
void Steam_ArmResult(SteamCall call, std::function<void(const void* record, bool ioFailure)> then);
template <class Record>
void Steam_Await(SteamCall call, std::function<void(const Record&, bool ioFailure)> then) {
    Steam_ArmResult(call, [then = std::move(then)](const void* r, bool io) { then(*static_cast<const Record*>(r), io); });
}
void Steam_DropPendingResults();

// A callback receiver of one record kind.
template <class Record>
class SteamCallback final : public SteamReceiver {
public:
    explicit SteamCallback(std::function<void(const Record&)> run) : m_run(std::move(run)) {
        Steam_Library()->RegisterCallback(this, Record::kId);
    }
    ~SteamCallback() override { Steam_Library()->UnregisterCallback(this); }
    void Run(const void* record, bool) override { m_run(*static_cast<const Record*>(record)); }

private:
    std::function<void(const Record&)> m_run;
};

// The request id of an asynchronous call: the shared counter's next value.
int32_t Steam_TakeRequestId();
// Posts a new map as a store event at the next async stage.
void Steam_PostEvent(int32_t map);

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_UserStats_StoreStep();
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Registers the builtins of each part (the fronts test Steam_IsInitialised).
void Steam_RegisterBuiltins();
