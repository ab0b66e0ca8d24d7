// The in-process stand-in of the store's client library that tests drive: a
// user, stats and achievements, leaderboards, cloud files kept in one folder,
// workshop items, the overlay and screenshots. Asynchronous calls answer
// with a handle and their result arrives at the next RunCallbacks, as the
// real library's do; tests post callbacks the same way.
//
// Invariant: every pending result belongs to a call handle this object gave
// out (or to a callback id); a result whose receiver is gone is dropped.
// Cloud files live only inside cloudFolder: a name that is empty, absolute,
// or holds an empty, "." or ".." part is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/steam/steam_client.h"

class FakeSteam final : public SteamBackend,
                        public SteamUser,
                        public SteamFriends,
                        public SteamUtils,
                        public SteamUserStats,
                        public SteamApps,
                        public SteamRemoteStorage,
                        public SteamScreenshots,
                        public SteamUGC {
public:
    FakeSteam();
    ~FakeSteam() override;

    // --- What tests set and read ---
    bool libraryPresent = true;
    int loadError = 2;
    std::set<std::string> missingEntryPoints;
    bool initSafe = true;
    std::set<int> emptySlots;        // interface slots answered with none
    std::set<std::string> noHandle;  // asynchronous methods that return no call handle
    int ioFailures = 0;              // the next results that many fail with an I/O failure
    std::vector<std::string> calls;  // names of the interface methods called, in order
    int loads = 0, unloads = 0, shutdowns = 0;
    void (*warningHook)(int, const char*) = nullptr;

    bool loggedOn = true;
    uint64_t steamId = 0x01100001000004D2ull;  // account 1234
    std::string personaName = "Fake Player";
    std::map<uint64_t, std::string> friendNames;
    std::set<uint64_t> namesToFetch;  // RequestUserInformation answers true for these
    uint32_t appId = 480;
    bool overlayEnabled = true;
    std::vector<std::string> overlayPages;  // every overlay opening, as "kind:argument"
    std::string language = "english", languages = "english,german";

    bool requestStatsResult = true;
    std::map<std::string, bool> achievements;
    std::map<std::string, int32_t> intStats;
    std::map<std::string, float> floatStats;
    bool storeAccepts = true;
    int storeCalls = 0;
    int resets = 0;

    struct BoardEntry {
        LeaderboardEntry entry;
        std::vector<int32_t> details;
    };
    struct Board {
        std::string name;
        uint64_t handle = 0;
        std::vector<BoardEntry> entries;
    };
    std::vector<Board> boards;
    struct Upload {
        uint64_t board;
        int32_t method;
        int32_t score;
        std::vector<int32_t> details;
    };
    std::vector<Upload> uploads;
    bool uploadChanges = true;
    // Adds a board, giving it a handle.
    Board& AddBoard(const std::string& name);

    std::string cloudFolder;  // where cloud files are kept; "" refuses every write
    bool cloudForApp = true, cloudForAccount = true;
    int32_t quotaTotal = 1 << 20;
    std::set<std::string> persisted;
    std::vector<std::string> shared, published;
    int32_t shareResult = 1, publishResult = 1;

    bool screenshotsHooked = false;
    std::vector<std::string> screenshots;

    struct Item {
        ItemDetails details;
        uint32_t state = 0;
        std::string folder;
        uint64_t sizeOnDisk = 0;
        uint64_t downloaded = 0, total = 0;
        bool hasDownloadInfo = false;
    };
    std::map<uint64_t, Item> items;
    std::vector<uint64_t> subscribed;
    struct Update {
        uint64_t item;
        std::string title, description, content, preview, note;
        int32_t visibility = 0;
        std::vector<std::string> tags;
    };
    std::map<uint64_t, Update> updates;
    int32_t updateStatus = 0;
    struct Query {
        std::vector<std::string> settings;
        bool sent = false;
    };
    std::map<uint64_t, Query> queries;
    std::set<uint64_t> releasedQueries;
    std::vector<uint64_t> queryResults;  // the items every query returns
    int32_t queryResult = 1;
    std::map<uint64_t, std::string> contents;  // content handle -> bytes of its file
    std::vector<std::string> downloadPaths;

    // Queues a callback for the next RunCallbacks.
    template <class Record>
    void Post(const Record& record) {
        Queue(0, Record::kId, std::make_shared<Record>(record), false);
    }
    // The handle the next asynchronous call will return.
    SteamCall PeekNextCall() const { return m_nextCall; }
    size_t PendingResults() const { return m_pending.size(); }

    // --- SteamBackend ---
    bool Load(int* systemError) override;
    bool FindEntryPoint(const char* name, int* systemError) override;
    void Unload() override;
    bool InitSafe() override;
    void RunCallbacks() override;
    void Shutdown() override;
    int32_t GetHSteamUser() override { return 1; }
    int32_t GetHSteamPipe() override { return 2; }
    SteamInterface* GetInterface(int32_t user, int32_t pipe, const char* version) override;
    void SetWarningMessageHook(void (*hook)(int, const char*)) override { warningHook = hook; }
    void RegisterCallback(SteamReceiver* receiver, int id) override;
    void UnregisterCallback(SteamReceiver* receiver) override;
    void RegisterCallResult(SteamReceiver* receiver, SteamCall call) override;
    void UnregisterCallResult(SteamReceiver* receiver, SteamCall call) override;
    size_t RegisteredReceivers() const { return m_callbacks.size() + m_results.size(); }

    // --- SteamUser ---
    bool BLoggedOn() override;
    uint64_t GetSteamID() override;
    // --- SteamFriends ---
    std::string GetPersonaName() override;
    std::string GetFriendPersonaName(uint64_t user) override;
    void ActivateGameOverlay(const char* dialog) override;
    void ActivateGameOverlayToWebPage(const char* url) override;
    void ActivateGameOverlayToUser(const char* dialog, uint64_t user) override;
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override;
    bool RequestUserInformation(uint64_t user, bool nameOnly) override;
    // --- SteamUtils ---
    uint32_t GetAppID() override;
    bool IsOverlayEnabled() override;
    // --- SteamUserStats ---
    bool RequestCurrentStats() override;
    bool SetAchievement(const char* name) override;
    bool ClearAchievement(const char* name) override;
    bool GetAchievement(const char* name, bool* achieved) override;
    bool SetStat(const char* name, int32_t value) override;
    bool SetStat(const char* name, float value) override;
    bool UpdateAvgRateStat(const char* name, float count, double session) override;
    bool GetStat(const char* name, int32_t* value) override;
    bool GetStat(const char* name, float* value) override;
    bool ResetAllStats(bool achievementsToo) override;
    bool StoreStats() override;
    SteamCall FindLeaderboard(const char* name) override;
    SteamCall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override;
    std::string GetLeaderboardName(uint64_t board) override;
    SteamCall UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                     int32_t count) override;
    SteamCall DownloadLeaderboardEntries(uint64_t board, int32_t request, int32_t first, int32_t last) override;
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* entry, int32_t* details,
                                       int32_t maxDetails) override;
    // --- SteamApps ---
    std::string GetCurrentGameLanguage() override;
    std::string GetAvailableGameLanguages() override;
    // --- SteamRemoteStorage ---
    bool IsCloudEnabledForApp() override;
    bool IsCloudEnabledForAccount() override;
    bool FilePersisted(const char* name) override;
    bool GetQuota(int32_t* total, int32_t* available) override;
    bool FileForget(const char* name) override;
    bool FileWrite(const char* name, const void* data, int32_t size) override;
    bool SetSyncPlatforms(const char* name, int32_t platforms) override;
    int32_t FileRead(const char* name, void* data, int32_t size) override;
    bool FileExists(const char* name) override;
    int32_t GetFileSize(const char* name) override;
    bool FileDelete(const char* name) override;
    SteamCall FileShare(const char* name) override;
    SteamCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                  const char* description, int32_t visibility, const std::vector<std::string>& tags,
                                  int32_t fileType) override;
    SteamCall UGCDownloadToLocation(uint64_t content, const char* path, uint32_t priority) override;
    // The path a cloud name is kept under, or "" when the name is refused.
    std::string CloudPath(const char* name) const;
    // --- SteamScreenshots ---
    void HookScreenshots(bool hook) override;
    uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) override;
    // --- SteamUGC ---
    SteamCall CreateItem(uint32_t app, int32_t fileType) override;
    uint64_t StartItemUpdate(uint32_t app, uint64_t item) override;
    bool SetItemTitle(uint64_t update, const char* title) override;
    bool SetItemDescription(uint64_t update, const char* text) override;
    bool SetItemVisibility(uint64_t update, int32_t visibility) override;
    bool SetItemTags(uint64_t update, const std::vector<std::string>& tags) override;
    bool SetItemContent(uint64_t update, const char* folder) override;
    bool SetItemPreview(uint64_t update, const char* file) override;
    SteamCall SubmitItemUpdate(uint64_t update, const char* note) override;
    int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) override;
    SteamCall SubscribeItem(uint64_t item) override;
    SteamCall UnsubscribeItem(uint64_t item) override;
    uint32_t GetNumSubscribedItems() override;
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) override;
    uint32_t GetItemState(uint64_t item) override;
    bool GetItemInstallInfo(uint64_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override;
    bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) override;
    SteamCall RequestUGCDetails(uint64_t item, uint32_t maxAge) override;
    uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                       uint32_t creator, uint32_t consumer, uint32_t page) override;
    uint64_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, uint32_t creator, uint32_t consumer,
                                      uint32_t page) override;
    bool SetCloudFileNameFilter(uint64_t query, const char* name) override;
    bool SetMatchAnyTag(uint64_t query, bool any) override;
    bool SetSearchText(uint64_t query, const char* text) override;
    bool SetRankedByTrendDays(uint64_t query, uint32_t days) override;
    bool AddRequiredTag(uint64_t query, const char* tag) override;
    bool AddExcludedTag(uint64_t query, const char* tag) override;
    bool SetReturnLongDescription(uint64_t query, bool on) override;
    bool SetReturnTotalOnly(uint64_t query, bool on) override;
    bool SetAllowCachedResponse(uint64_t query, uint32_t maxAge) override;
    SteamCall SendQueryUGCRequest(uint64_t query) override;
    bool GetQueryUGCResult(uint64_t query, uint32_t index, ItemDetails* details) override;
    bool ReleaseQueryUGCRequest(uint64_t query) override;

private:
    struct Pending {
        SteamCall call;  // 0: a callback
        int id;
        std::shared_ptr<void> record;
        bool ioFailure;
    };
    void Queue(SteamCall call, int id, std::shared_ptr<void> record, bool ioFailure);
    // A new call handle with its result queued, or 0 when the method gives none.
    template <class Record>
    SteamCall Answer(const char* method, const Record& record) {
        calls.push_back(method);
        if (noHandle.count(method)) return 0;
        const SteamCall call = m_nextCall++;
        Queue(call, Record::kId, std::make_shared<Record>(record), ioFailures > 0);
        if (ioFailures > 0) --ioFailures;
        return call;
    }
    bool Setting(uint64_t query, const std::string& what);
    Update* FindUpdate(uint64_t update);

    std::vector<Pending> m_pending;
    std::vector<std::pair<SteamReceiver*, int>> m_callbacks;
    std::map<SteamCall, SteamReceiver*> m_results;
    SteamCall m_nextCall = 1000;
    uint64_t m_nextHandle = 7000;
    struct Downloaded {
        std::vector<BoardEntry> entries;
    };
    std::map<uint64_t, Downloaded> m_downloads;
    SteamInterface m_other;  // the slots the glue never uses
    bool m_loaded = false;
};
