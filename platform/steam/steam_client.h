// The store's client library as the runner's glue sees it: loading by name,
// the entry points, the interface objects by version, and callbacks. Two back
// ends stand behind it: "absent" (the default: the library cannot be loaded,
// as on a machine without the store's client) and an in-process fake that
// tests drive (steam_fake.h). Nothing here talks to a network. Knows no
// runner type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The library's name and its entry points, in the order they are looked up.
constexpr const char* kSteamLibraryName = "steam_api.dll";
constexpr int kSteamEntryPointCount = 11;
extern const char* const kSteamEntryPoints[kSteamEntryPointCount];

// The 20 interface slots and their versions; kSteamInterfaceOrder is the
// order in which they are asked for.
constexpr int kSteamInterfaceSlots = 20;
enum SteamSlot {
    kSlotUser = 0, kSlotFriends = 1, kSlotUtils = 2, kSlotUserStats = 4, kSlotApps = 5,
    kSlotRemoteStorage = 8, kSlotScreenshots = 9, kSlotUGC = 13,
};
extern const char* const kSteamInterfaceVersions[kSteamInterfaceSlots];
extern const int kSteamInterfaceOrder[kSteamInterfaceSlots];

using SteamCall = uint64_t;  // 0: no call was made, no result will come

// Callback and call-result records, each with the library's id.
struct StatsReceivedRecord { static constexpr int kId = 1101; uint64_t gameId; int32_t result; };
struct StatsStoredRecord { static constexpr int kId = 1102; uint64_t gameId; int32_t result; };
struct AchievementStoredRecord { static constexpr int kId = 1103; uint64_t gameId; };
struct LeaderboardFindRecord { static constexpr int kId = 1104; uint64_t board; bool found; };
struct ScoresDownloadedRecord { static constexpr int kId = 1105; uint64_t board; uint64_t entries; int32_t count; };
struct ScoreUploadedRecord {
    static constexpr int kId = 1106;
    bool success; uint64_t board; int32_t score; bool changed;
};
struct FileShareRecord { static constexpr int kId = 1307; int32_t result; uint64_t handle; };
struct PublishFileRecord { static constexpr int kId = 1309; int32_t result; uint64_t item; };
struct SubscribeResultRecord { static constexpr int kId = 1313; int32_t result; uint64_t item; };
struct UnsubscribeResultRecord { static constexpr int kId = 1315; int32_t result; uint64_t item; };
struct DownloadUGCRecord {
    static constexpr int kId = 1317;
    int32_t result; uint64_t content; uint32_t app; std::string fileName;
};
struct ItemSubscribedRecord { static constexpr int kId = 1321; uint32_t app; uint64_t item; };
struct ItemUnsubscribedRecord { static constexpr int kId = 1322; uint32_t app; uint64_t item; };
struct OverlayActivatedRecord { static constexpr int kId = 331; bool active; };
struct ScreenshotRequestedRecord { static constexpr int kId = 2302; };
struct ItemDetails {
    uint64_t item = 0;
    int32_t result = 0;
    int32_t fileType = 0;
    uint32_t creatorApp = 0, consumerApp = 0;
    std::string title, description;
    uint64_t owner = 0;
    uint32_t timeCreated = 0, timeUpdated = 0, timeAdded = 0;
    int32_t visibility = 0;
    bool banned = false, accepted = false, tagsTruncated = false;
    std::string tags;
    uint64_t fileHandle = 0, previewHandle = 0;
    std::string fileName;
    int32_t fileSize = 0, previewSize = 0;
    std::string url;
    uint32_t votesUp = 0, votesDown = 0;
    float score = 0;
    uint32_t children = 0;
};
struct QueryCompletedRecord {
    static constexpr int kId = 3401;
    uint64_t query; int32_t result; uint32_t returned; uint32_t totalMatching; bool cached;
};
struct DetailsResultRecord { static constexpr int kId = 3402; ItemDetails details; bool cached; };
struct CreateItemRecord { static constexpr int kId = 3403; int32_t result; uint64_t item; bool legalRequired; };
struct SubmitUpdateRecord { static constexpr int kId = 3404; int32_t result; bool legalRequired; };
struct ItemInstalledRecord { static constexpr int kId = 3405; uint32_t app; uint64_t item; };

// One downloaded leaderboard entry.
struct LeaderboardEntry {
    uint64_t user = 0;
    int32_t rank = 0;
    int32_t score = 0;
    int32_t details = 0;
    uint64_t content = 0;
};

// Item state flags.
enum : uint32_t {
    kItemSubscribed = 1, kItemLegacy = 2, kItemInstalled = 4, kItemNeedsUpdate = 8,
    kItemDownloading = 16, kItemDownloadPending = 32,
};

// A receiver of records: a callback of one id, or the result of one call.
class SteamReceiver {
public:
    virtual ~SteamReceiver() = default;
    // record points at the struct of the receiver's id.
    virtual void Run(const void* record, bool ioFailure) = 0;
};

class SteamInterface {
public:
    virtual ~SteamInterface() = default;
};

class SteamUser : public SteamInterface {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
};

class SteamFriends : public SteamInterface {
public:
    virtual std::string GetPersonaName() = 0;
    virtual std::string GetFriendPersonaName(uint64_t user) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t user) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t app, int32_t flag) = 0;
    // True when the name must be fetched (a result follows), false when known.
    virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;
};

class SteamUtils : public SteamInterface {
public:
    virtual uint32_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;
};

class SteamUserStats : public SteamInterface {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float count, double session) = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual bool StoreStats() = 0;
    virtual SteamCall FindLeaderboard(const char* name) = 0;
    virtual SteamCall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) = 0;
    virtual std::string GetLeaderboardName(uint64_t board) = 0;
    // method 1 keep best, 2 force update
    virtual SteamCall UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                             int32_t count) = 0;
    // request 0 global, 1 around the user, 2 friends
    virtual SteamCall DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t first, int32_t last) = 0;
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* entry,
                                               int32_t* details, int32_t maxDetails) = 0;
};

class SteamApps : public SteamInterface {
public:
    virtual std::string GetCurrentGameLanguage() = 0;
    virtual std::string GetAvailableGameLanguages() = 0;
};

class SteamRemoteStorage : public SteamInterface {
public:
    virtual bool IsCloudEnabledForApp() = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamCall FileShare(const char* name) = 0;
    virtual SteamCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                          const char* description, int32_t visibility,
                                          const std::vector<std::string>& tags, int32_t fileType) = 0;
    virtual SteamCall UGCDownloadToLocation(uint64_t content, const char* path, uint32_t priority) = 0;
};

class SteamScreenshots : public SteamInterface {
public:
    virtual void HookScreenshots(bool hook) = 0;
    virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width,
                                            int32_t height) = 0;
};

class SteamUGC : public SteamInterface {
public:
    virtual SteamCall CreateItem(uint32_t app, int32_t fileType) = 0;
    virtual uint64_t StartItemUpdate(uint32_t app, uint64_t item) = 0;
    virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
    virtual bool SetItemDescription(uint64_t update, const char* text) = 0;
    virtual bool SetItemVisibility(uint64_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(uint64_t update, const std::vector<std::string>& tags) = 0;
    virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
    virtual bool SetItemPreview(uint64_t update, const char* file) = 0;
    virtual SteamCall SubmitItemUpdate(uint64_t update, const char* note) = 0;
    virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) = 0;
    virtual SteamCall SubscribeItem(uint64_t item) = 0;
    virtual SteamCall UnsubscribeItem(uint64_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(uint64_t* items, uint32_t max) = 0;
    virtual uint32_t GetItemState(uint64_t item) = 0;
    // The folder is written with its zero byte into folderSize bytes, cut when longer.
    virtual bool GetItemInstallInfo(uint64_t item, uint64_t* size, char* folder, uint32_t folderSize,
                                    uint32_t* stamp) = 0;
    virtual bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) = 0;
    virtual SteamCall RequestUGCDetails(uint64_t item, uint32_t maxAge) = 0;
    virtual uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                               uint32_t creator, uint32_t consumer, uint32_t page) = 0;
    virtual uint64_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, uint32_t creator, uint32_t consumer,
                                              uint32_t page) = 0;
    virtual bool SetCloudFileNameFilter(uint64_t query, const char* name) = 0;
    virtual bool SetMatchAnyTag(uint64_t query, bool any) = 0;
    virtual bool SetSearchText(uint64_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) = 0;
    virtual bool AddRequiredTag(uint64_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(uint64_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(uint64_t query, bool on) = 0;
    virtual bool SetReturnTotalOnly(uint64_t query, bool on) = 0;
    virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAge) = 0;
    virtual SteamCall SendQueryUGCRequest(uint64_t query) = 0;
    virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, ItemDetails* details) = 0;
    virtual bool ReleaseQueryUGCRequest(uint64_t query) = 0;
};

// What loading the library by name finds: the library and its entry points.
class SteamBackend {
public:
    virtual ~SteamBackend() = default;
    // False with the system's error code when the library cannot be loaded.
    virtual bool Load(int* systemError) = 0;
    // Whether the loaded library exports the entry point.
    virtual bool FindEntryPoint(const char* name, int* systemError) = 0;
    virtual void Unload() = 0;

    // The entry points.
    virtual bool InitSafe() = 0;
    virtual void RunCallbacks() = 0;
    virtual void Shutdown() = 0;
    virtual int32_t GetHSteamUser() = 0;
    virtual int32_t GetHSteamPipe() = 0;
    // The interface of that version, or null; utilities take the pipe only (user 0).
    virtual SteamInterface* GetInterface(int32_t user, int32_t pipe, const char* version) = 0;
    virtual void SetWarningMessageHook(void (*hook)(int severity, const char* text)) = 0;
    virtual void RegisterCallback(SteamReceiver* receiver, int id) = 0;
    virtual void UnregisterCallback(SteamReceiver* receiver) = 0;
    virtual void RegisterCallResult(SteamReceiver* receiver, SteamCall call) = 0;
    virtual void UnregisterCallResult(SteamReceiver* receiver, SteamCall call) = 0;
};

// The back end that loading reaches: "absent" until another is set; null
// puts "absent" back. The caller keeps the back end alive while it is set.
SteamBackend* Steam_Backend();
void Steam_SetBackend(SteamBackend* backend);
