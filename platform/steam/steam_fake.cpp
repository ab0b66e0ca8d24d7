/*
 * Plays the store's client library inside the process: one object is the back end and, through
 * GetInterface, also the interfaces it hands out. Settable members decide what the methods answer,
 * while logs and counters keep what was asked. Methods with a delayed result give a record to
 * Answer and return a call handle. Records wait in m_pending until RunCallbacks pumps them, and a
 * call's receiver must be registered before that pump or its result is dropped. File methods work
 * on the real disk, with cloud files kept below cloudFolder.
 */
#include "platform/steam/steam_fake.h"

#include <algorithm>
#include <cstring>

#include "platform/os/file_system.h"
#include "platform/os/safe_file.h"

FakeSteam::FakeSteam() = default;
FakeSteam::~FakeSteam() = default;

// Handles come from m_nextHandle, the same counter that numbers items, updates, queries and
// downloads, so a handle of one kind is not reused for another. Names are not checked for
// duplicates: the lookups by name return the first match.
FakeSteam::Board& FakeSteam::AddBoard(const std::string& name) {
    boards.push_back({name, m_nextHandle++, {}});
    return boards.back();
}

// A call of 0 marks a broadcast to the callbacks registered for id; any other value addresses the
// single receiver of that call. The record is untyped from here on, so id must name the struct it
// really holds.
void FakeSteam::Queue(SteamCall call, int id, std::shared_ptr<void> record, bool ioFailure) {
    m_pending.push_back({call, id, std::move(record), ioFailure});
}

// --- Loading and the entry points ---

bool FakeSteam::Load(int* systemError) {
    // Counts attempts, failed ones included. The error code is written only on failure.
    ++loads;
    if (!libraryPresent) {
        *systemError = loadError;
        return false;
    }
    m_loaded = true;
    return true;
}

// The answer depends on missingEntryPoints alone; whether Load succeeded is not consulted.
bool FakeSteam::FindEntryPoint(const char* name, int* systemError) {
    if (missingEntryPoints.count(name)) {
        *systemError = 127;
        return false;
    }
    return true;
}

// Only the loaded flag changes: queued records, registered receivers and stored data survive an
// unload.
void FakeSteam::Unload() {
    ++unloads;
    m_loaded = false;
}

bool FakeSteam::InitSafe() { return initSafe; }

void FakeSteam::RunCallbacks() {
    // Results posted while these run wait for the next pump.
    std::vector<Pending> now;
    // The swap leaves m_pending empty, so a record queued from inside Run goes there and cannot
    // disturb the vector being walked.
    now.swap(m_pending);
    for (const Pending& p : now) {
        if (p.call == 0) {
            // The receivers are gathered first because Run may register or unregister callbacks,
            // which changes m_callbacks during the walk. One that is added meanwhile misses this
            // record but can get the next.
            std::vector<SteamReceiver*> receivers;
            for (const auto& [receiver, id] : m_callbacks) {
                if (id == p.id) receivers.push_back(receiver);
            }
            for (SteamReceiver* r : receivers) {
                // One receiver may remove another.
                const bool live = std::any_of(m_callbacks.begin(), m_callbacks.end(),
                                              [r](const auto& e) { return e.first == r; });
                // A broadcast has no call that could fail, so ioFailure is passed as false
                // whatever the queued entry says.
                if (live) r->Run(p.record.get(), false);
            }
            continue;
        }
        const auto it = m_results.find(p.call);
        // With no receiver registered for the call, its result is discarded and not kept for a
        // later pump.
        if (it == m_results.end()) continue;
        SteamReceiver* r = it->second;
        // Erased before Run, since a call has one result and the receiver may register for another
        // call or unregister itself while it runs. The pointer was copied out above because the
        // erase invalidates the iterator.
        m_results.erase(it);
        r->Run(p.record.get(), p.ioFailure);
    }
}

void FakeSteam::Shutdown() { ++shutdowns; }

// User and pipe are ignored; the version string alone selects the slot, and it must match exactly.
// A slot listed in emptySlots gives null, as an unknown version does.
SteamInterface* FakeSteam::GetInterface(int32_t, int32_t, const char* version) {
    for (int slot = 0; slot < kSteamInterfaceSlots; ++slot) {
        if (std::strcmp(version, kSteamInterfaceVersions[slot]) != 0) continue;
        if (emptySlots.count(slot)) return nullptr;
        switch (slot) {
            // The cast names one base on purpose: each interface class carries its own
            // SteamInterface base, so converting this directly would be ambiguous. A caller has to
            // cast the result back to the same interface class.
            case kSlotUser: return static_cast<SteamUser*>(this);
            case kSlotFriends: return static_cast<SteamFriends*>(this);
            case kSlotUtils: return static_cast<SteamUtils*>(this);
            case kSlotUserStats: return static_cast<SteamUserStats*>(this);
            case kSlotApps: return static_cast<SteamApps*>(this);
            case kSlotRemoteStorage: return static_cast<SteamRemoteStorage*>(this);
            case kSlotScreenshots: return static_cast<SteamScreenshots*>(this);
            case kSlotUGC: return static_cast<SteamUGC*>(this);
            // Slots without methods of their own share one object, so the caller gets a non-null
            // pointer for them. Slot 3, SteamMatchMaking009, is such a case.
            default: return &m_other;
        }
    }
    return nullptr;
}

void FakeSteam::RegisterCallback(SteamReceiver* receiver, int id) { m_callbacks.push_back({receiver, id}); }

void FakeSteam::UnregisterCallback(SteamReceiver* receiver) {
    // Removes all registrations of this receiver, whatever their ids.
    std::erase_if(m_callbacks, [receiver](const auto& e) { return e.first == receiver; });
}

void FakeSteam::RegisterCallResult(SteamReceiver* receiver, SteamCall call) {
    // Zero means that no call was made, so there is nothing to wait for. A second registration for
    // the same call replaces the first.
    if (call != 0) m_results[call] = receiver;
}

void FakeSteam::UnregisterCallResult(SteamReceiver* receiver, SteamCall call) {
    const auto it = m_results.find(call);
    // The receiver must still be the registered one; otherwise a late unregister would drop the
    // entry of whoever took over the call.
    if (it != m_results.end() && it->second == receiver) m_results.erase(it);
}

// --- User, friends, utilities, apps ---

bool FakeSteam::BLoggedOn() {
    // The log keeps names in the order of the calls, without arguments. Plain getters such as
    // GetSteamID do not write to it.
    calls.push_back("BLoggedOn");
    return loggedOn;
}
uint64_t FakeSteam::GetSteamID() { return steamId; }
std::string FakeSteam::GetPersonaName() { return personaName; }
std::string FakeSteam::GetFriendPersonaName(uint64_t user) {
    const auto it = friendNames.find(user);
    return it == friendNames.end() ? std::string() : it->second;
}
void FakeSteam::ActivateGameOverlay(const char* dialog) { overlayPages.push_back(std::string("dialog:") + dialog); }
void FakeSteam::ActivateGameOverlayToWebPage(const char* url) { overlayPages.push_back(std::string("web:") + url); }
// Overlay requests are kept as text with a prefix for their kind: dialog "chat" for user 5 is
// stored as "user:chat:5", and store page 480 with flag 0 as "store:480:0".
void FakeSteam::ActivateGameOverlayToUser(const char* dialog, uint64_t user) {
    overlayPages.push_back(std::string("user:") + dialog + ":" + std::to_string(user));
}
void FakeSteam::ActivateGameOverlayToStore(uint32_t app, int32_t flag) {
    overlayPages.push_back("store:" + std::to_string(app) + ":" + std::to_string(flag));
}
// Only reports whether the id is in namesToFetch. It queues no record and does not change the set.
bool FakeSteam::RequestUserInformation(uint64_t user, bool) { return namesToFetch.count(user) != 0; }
uint32_t FakeSteam::GetAppID() { return appId; }
bool FakeSteam::IsOverlayEnabled() { return overlayEnabled; }
std::string FakeSteam::GetCurrentGameLanguage() { return language; }
std::string FakeSteam::GetAvailableGameLanguages() { return languages; }

// --- Stats and achievements ---

bool FakeSteam::RequestCurrentStats() {
    calls.push_back("RequestCurrentStats");
    return requestStatsResult;
}
bool FakeSteam::SetAchievement(const char* name) {
    calls.push_back("SetAchievement");
    const auto it = achievements.find(name);
    // An achievement must already be in the map; an unknown name fails and is not created. The
    // stat methods follow the same rule.
    if (it == achievements.end()) return false;
    it->second = true;
    return true;
}
bool FakeSteam::ClearAchievement(const char* name) {
    calls.push_back("ClearAchievement");
    const auto it = achievements.find(name);
    if (it == achievements.end()) return false;
    it->second = false;
    return true;
}
bool FakeSteam::GetAchievement(const char* name, bool* achieved) {
    calls.push_back("GetAchievement");
    const auto it = achievements.find(name);
    if (it == achievements.end()) return false;
    *achieved = it->second;
    return true;
}
bool FakeSteam::SetStat(const char* name, int32_t value) {
    calls.push_back("SetStat");
    // Integer and float stats live in separate maps, so a name set up as a float stat fails here
    // even though it exists.
    const auto it = intStats.find(name);
    if (it == intStats.end()) return false;
    it->second = value;
    return true;
}
bool FakeSteam::SetStat(const char* name, float value) {
    calls.push_back("SetStat");
    const auto it = floatStats.find(name);
    if (it == floatStats.end()) return false;
    it->second = value;
    return true;
}
bool FakeSteam::UpdateAvgRateStat(const char* name, float count, double session) {
    calls.push_back("UpdateAvgRateStat");
    const auto it = floatStats.find(name);
    // A session of zero or less is refused, which also keeps the division below from dividing by
    // zero.
    if (it == floatStats.end() || session <= 0) return false;
    // Stores the rate of this one call and does not average it with earlier ones: count 30 over
    // session 60 gives 0.5, whatever the stat held before.
    it->second = float(count / session);
    return true;
}
bool FakeSteam::GetStat(const char* name, int32_t* value) {
    calls.push_back("GetStat");
    const auto it = intStats.find(name);
    if (it == intStats.end()) return false;
    *value = it->second;
    return true;
}
bool FakeSteam::GetStat(const char* name, float* value) {
    calls.push_back("GetStat");
    const auto it = floatStats.find(name);
    if (it == floatStats.end()) return false;
    *value = it->second;
    return true;
}
bool FakeSteam::ResetAllStats(bool achievementsToo) {
    calls.push_back("ResetAllStats");
    ++resets;
    // Values are zeroed but the names stay, so SetStat and GetStat still find them after a reset.
    for (auto& [name, value] : intStats) value = 0;
    for (auto& [name, value] : floatStats) value = 0;
    if (achievementsToo) {
        for (auto& [name, value] : achievements) value = false;
    }
    return true;
}
bool FakeSteam::StoreStats() {
    calls.push_back("StoreStats");
    ++storeCalls;
    // The stored record follows only an accepted request; a refused one returns false and posts
    // nothing.
    if (storeAccepts) Post(StatsStoredRecord{appId, 1});
    return storeAccepts;
}

// --- Leaderboards ---

SteamCall FakeSteam::FindLeaderboard(const char* name) {
    for (const Board& b : boards) {
        if (b.name == name) return Answer("FindLeaderboard", LeaderboardFindRecord{b.handle, true});
    }
    // A miss is still a completed call: the caller gets a result with found false and board 0.
    return Answer("FindLeaderboard", LeaderboardFindRecord{0, false});
}

SteamCall FakeSteam::FindOrCreateLeaderboard(const char* name, int32_t, int32_t) {
    for (const Board& b : boards) {
        if (b.name == name) return Answer("FindOrCreateLeaderboard", LeaderboardFindRecord{b.handle, true});
    }
    // The handle is copied out at once, because the reference points into boards and may not
    // survive a later addition. Sort and display are ignored.
    const uint64_t handle = AddBoard(name).handle;
    return Answer("FindOrCreateLeaderboard", LeaderboardFindRecord{handle, true});
}

// An empty string means an unknown board. UploadLeaderboardScore relies on this to test a handle,
// so a board with an empty name would count as unknown there.
std::string FakeSteam::GetLeaderboardName(uint64_t board) {
    for (const Board& b : boards) {
        if (b.handle == board) return b.name;
    }
    return std::string();
}

SteamCall FakeSteam::UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                            int32_t count) {
    // The upload is logged even for an unknown board, and the board's own entries are not touched.
    // With null details or a count of zero or less, the logged list stays empty.
    Upload u{board, method, score, {}};
    if (details && count > 0) u.details.assign(details, details + count);
    uploads.push_back(u);
    const bool known = !GetLeaderboardName(board).empty();
    // The score is not compared with an earlier one and method has no effect: changed is simply
    // uploadChanges, forced to false for an unknown board.
    return Answer("UploadLeaderboardScore", ScoreUploadedRecord{known, board, score, known && uploadChanges});
}

SteamCall FakeSteam::DownloadLeaderboardEntries(uint64_t board, int32_t, int32_t, int32_t) {
    const uint64_t entries = m_nextHandle++;
    int32_t count = 0;
    for (const Board& b : boards) {
        if (b.handle != board) continue;
        // The entries are copied, so later changes to the board do not alter this download.
        // Request kind and range are ignored and the whole board is returned; an unknown board
        // yields count 0 and no stored download.
        m_downloads[entries].entries = b.entries;
        count = int32_t(b.entries.size());
    }
    return Answer("DownloadLeaderboardEntries", ScoresDownloadedRecord{board, entries, count});
}

bool FakeSteam::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry* entry,
                                              int32_t* details, int32_t maxDetails) {
    const auto it = m_downloads.find(entries);
    // The negative test comes before the cast, as size_t(-1) would be a huge index.
    if (it == m_downloads.end() || index < 0 || size_t(index) >= it->second.entries.size()) return false;
    const BoardEntry& e = it->second.entries[size_t(index)];
    *entry = e.entry;
    // Reports how many details exist, not how many were copied: with 5 stored and maxDetails 3,
    // the caller gets three values and a count of 5. With maxDetails 0 the details pointer is not
    // touched.
    entry->details = int32_t(e.details.size());
    for (int32_t i = 0; i < maxDetails && size_t(i) < e.details.size(); ++i) details[i] = e.details[size_t(i)];
    return true;
}

// --- Cloud files ---

std::string FakeSteam::CloudPath(const char* name) const {
    // An empty result means the name is refused, and callers test for that before they touch the
    // disk. Without a cloudFolder no name is accepted.
    if (cloudFolder.empty() || !name || !*name || name[0] == '/' || name[0] == '\\') return std::string();
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    size_t start = 0;
    while (true) {
        const size_t end = relative.find('/', start);
        const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Checks the name part by part after backslashes became slashes: "saves\slot1.dat" returns
        // "saves/slot1.dat", while "a/../b", "a//b" and "a/" are refused because of a ".." or an
        // empty part.
        if (part.empty() || part == "." || part == "..") return std::string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return relative;
}

bool FakeSteam::IsCloudEnabledForApp() { return cloudForApp; }
bool FakeSteam::IsCloudEnabledForAccount() { return cloudForAccount; }
bool FakeSteam::FilePersisted(const char* name) { return persisted.count(name) != 0; }

bool FakeSteam::GetQuota(int32_t* total, int32_t* available) {
    int64_t used = 0;
    // Sizes are read from disk each time, and a persisted name without a file adds 0. The sum is
    // 64-bit and the remainder stops at zero: a quota of 1000 with files of 700 and 500 leaves 0,
    // not -200.
    for (const std::string& name : persisted) used += GetFileSize(name.c_str());
    *total = quotaTotal;
    *available = int32_t(std::max<int64_t>(0, quotaTotal - used));
    return true;
}

bool FakeSteam::FileForget(const char* name) {
    calls.push_back("FileForget");
    // Drops only the persisted mark; the file stays on disk and FileExists still finds it. False
    // means the name was not marked.
    return persisted.erase(name) != 0;
}

bool FakeSteam::FileWrite(const char* name, const void* data, int32_t size) {
    calls.push_back("FileWrite");
    const std::string relative = CloudPath(name);
    if (relative.empty() || size < 0) return false;
    if (!Platform_WriteFileAtomic(cloudFolder, relative, data, size_t(size))) return false;
    // Reached only after the write succeeded. The name is kept as the caller spelled it, not in
    // the form CloudPath returns, so FilePersisted and FileForget need the same spelling.
    persisted.insert(name);
    return true;
}

bool FakeSteam::SetSyncPlatforms(const char*, int32_t) {
    calls.push_back("SetSyncPlatforms");
    return true;
}

int32_t FakeSteam::FileRead(const char* name, void* data, int32_t size) {
    const std::string relative = CloudPath(name);
    std::vector<unsigned char> bytes;
    if (relative.empty() || !Platform_ReadWholeFile(cloudFolder + "/" + relative, &bytes)) return 0;
    // A short buffer gets the start of the file: size 4 on a 10-byte file returns 4. Zero can mean
    // an empty file as well as a missing one.
    const int32_t n = std::min<int32_t>(size, int32_t(bytes.size()));
    if (n > 0) std::memcpy(data, bytes.data(), size_t(n));
    return n;
}

bool FakeSteam::FileExists(const char* name) {
    const std::string relative = CloudPath(name);
    return !relative.empty() && Platform_IsFile(cloudFolder + "/" + relative);
}

int32_t FakeSteam::GetFileSize(const char* name) {
    const std::string relative = CloudPath(name);
    std::vector<unsigned char> bytes;
    if (relative.empty() || !Platform_ReadWholeFile(cloudFolder + "/" + relative, &bytes)) return 0;
    return int32_t(bytes.size());
}

bool FakeSteam::FileDelete(const char* name) {
    const std::string relative = CloudPath(name);
    // The mark goes first, so it is gone even when the name is refused or the deletion fails.
    persisted.erase(name);
    return !relative.empty() && Platform_DeleteFileUnder(cloudFolder, relative);
}

SteamCall FakeSteam::FileShare(const char* name) {
    // The name is logged without checking that the file exists. shareResult decides the outcome,
    // and a new handle is included even when that is a failure.
    shared.push_back(name);
    return Answer("FileShare", FileShareRecord{shareResult, m_nextHandle++});
}

SteamCall FakeSteam::PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                         const char* description, int32_t, const std::vector<std::string>&,
                                         int32_t) {
    // One line per publication, such as "map.zip|map.png|480|Map|Fun". Visibility, tags and file
    // type are not logged.
    published.push_back(std::string(file) + "|" + preview + "|" + std::to_string(app) + "|" + title + "|" +
                        description);
    return Answer("PublishWorkshopFile", PublishFileRecord{publishResult, m_nextHandle++});
}

SteamCall FakeSteam::UGCDownloadToLocation(uint64_t content, const char* path, uint32_t) {
    downloadPaths.push_back(path);
    const auto it = contents.find(content);
    int32_t result = 9;  // not found
    if (it != contents.end()) {
        // The path is used as the caller gave it, with no base folder, so the file lands outside
        // cloudFolder's rules. The result is 1 when written and 2 when the write fails.
        result = Platform_WriteFileAtomic("", path, it->second.data(), it->second.size()) ? 1 : 2;
    }
    return Answer("UGCDownloadToLocation", DownloadUGCRecord{result, content, appId, "original.bin"});
}

// --- Screenshots ---

void FakeSteam::HookScreenshots(bool hook) { screenshotsHooked = hook; }

uint32_t FakeSteam::AddScreenshotToLibrary(const char* path, const char*, int32_t width, int32_t height) {
    screenshots.push_back(std::string(path) + " " + std::to_string(width) + "x" + std::to_string(height));
    // The handle is the count after adding, so the first screenshot gets 1 and 0 is not used for a
    // stored one.
    return uint32_t(screenshots.size());
}

// --- Workshop ---

FakeSteam::Update* FakeSteam::FindUpdate(uint64_t update) {
    // Null for an unknown handle, which the setters turn into false. Submitting does not remove
    // the entry, so the handle keeps working afterwards.
    const auto it = updates.find(update);
    return it == updates.end() ? nullptr : &it->second;
}

SteamCall FakeSteam::CreateItem(uint32_t, int32_t fileType) {
    const uint64_t item = m_nextHandle++;
    // The subscript creates the item, so it can be found by its id before the result of the call
    // is delivered.
    items[item].details.item = item;
    items[item].details.fileType = fileType;
    return Answer("CreateItem", CreateItemRecord{1, item, false});
}

uint64_t FakeSteam::StartItemUpdate(uint32_t, uint64_t item) {
    const uint64_t update = m_nextHandle++;
    updates[update].item = item;
    return update;
}

bool FakeSteam::SetItemTitle(uint64_t update, const char* title) {
    Update* u = FindUpdate(update);
    // The comma expression assigns and then yields true; for an unknown update the && stops first
    // and the result is false. The other setters work the same way.
    return u && (u->title = title, true);
}
bool FakeSteam::SetItemDescription(uint64_t update, const char* text) {
    Update* u = FindUpdate(update);
    return u && (u->description = text, true);
}
bool FakeSteam::SetItemVisibility(uint64_t update, int32_t visibility) {
    Update* u = FindUpdate(update);
    return u && (u->visibility = visibility, true);
}
bool FakeSteam::SetItemTags(uint64_t update, const std::vector<std::string>& tags) {
    calls.push_back("SetItemTags");
    Update* u = FindUpdate(update);
    return u && (u->tags = tags, true);
}
bool FakeSteam::SetItemContent(uint64_t update, const char* folder) {
    Update* u = FindUpdate(update);
    return u && (u->content = folder, true);
}
bool FakeSteam::SetItemPreview(uint64_t update, const char* file) {
    Update* u = FindUpdate(update);
    return u && (u->preview = file, true);
}
SteamCall FakeSteam::SubmitItemUpdate(uint64_t update, const char* note) {
    Update* u = FindUpdate(update);
    if (u) u->note = note;
    // The changes stay in the update entry and are not copied into the item. The result is 1 for a
    // known update and 9 otherwise.
    return Answer("SubmitItemUpdate", SubmitUpdateRecord{u ? 1 : 9, false});
}
// Progress is fixed at 10 of 40, a quarter, for any handle; only updateStatus can be varied.
int32_t FakeSteam::GetItemUpdateProgress(uint64_t, uint64_t* processed, uint64_t* total) {
    calls.push_back("GetItemUpdateProgress");
    *processed = 10;
    *total = 40;
    return updateStatus;
}
SteamCall FakeSteam::SubscribeItem(uint64_t item) {
    // Keeps the list free of duplicates, so one UnsubscribeItem undoes repeated subscriptions. The
    // id need not exist in items.
    if (std::find(subscribed.begin(), subscribed.end(), item) == subscribed.end()) subscribed.push_back(item);
    return Answer("SubscribeItem", SubscribeResultRecord{1, item});
}
SteamCall FakeSteam::UnsubscribeItem(uint64_t item) {
    std::erase(subscribed, item);
    return Answer("UnsubscribeItem", UnsubscribeResultRecord{1, item});
}
uint32_t FakeSteam::GetNumSubscribedItems() { return uint32_t(subscribed.size()); }
uint32_t FakeSteam::GetSubscribedItems(uint64_t* ids, uint32_t max) {
    uint32_t n = 0;
    for (; n < max && n < subscribed.size(); ++n) ids[n] = subscribed[n];
    return n;
}
uint32_t FakeSteam::GetItemState(uint64_t item) {
    const auto it = items.find(item);
    return it == items.end() ? 0 : it->second.state;
}
bool FakeSteam::GetItemInstallInfo(uint64_t item, uint64_t* size, char* folder, uint32_t folderSize,
                                   uint32_t* stamp) {
    const auto it = items.find(item);
    // The folderSize test matters for the line that computes n: 0 - 1 would wrap to a huge
    // unsigned value and the copy would overrun the buffer.
    if (it == items.end() || !(it->second.state & kItemInstalled) || folderSize == 0) return false;
    *size = it->second.sizeOnDisk;
    *stamp = 0;
    // Leaves room for the zero byte: a 10-character folder in an 8-byte buffer is cut to 7
    // characters plus the zero.
    const size_t n = std::min<size_t>(it->second.folder.size(), folderSize - 1);
    std::memcpy(folder, it->second.folder.data(), n);
    folder[n] = 0;
    return true;
}
bool FakeSteam::GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) {
    const auto it = items.find(item);
    if (it == items.end() || !it->second.hasDownloadInfo) return false;
    *downloaded = it->second.downloaded;
    *total = it->second.total;
    return true;
}
SteamCall FakeSteam::RequestUGCDetails(uint64_t item, uint32_t) {
    const auto it = items.find(item);
    DetailsResultRecord r{it == items.end() ? ItemDetails{} : it->second.details, false};
    // Set after the copy, so it replaces whatever result the stored details hold. An unknown item
    // gives blank details with result 9.
    r.details.result = it == items.end() ? 9 : 1;
    return Answer("RequestUGCDetails", r);
}
uint64_t FakeSteam::CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                              uint32_t creator, uint32_t consumer, uint32_t page) {
    const uint64_t q = m_nextHandle++;
    // The first settings line holds the creation arguments in order; later setters append theirs,
    // so the list shows the whole query in call order.
    queries[q].settings.push_back("user " + std::to_string(account) + " " + std::to_string(list) + " " +
                                  std::to_string(matching) + " " + std::to_string(sort) + " " +
                                  std::to_string(creator) + " " + std::to_string(consumer) + " " +
                                  std::to_string(page));
    return q;
}
uint64_t FakeSteam::CreateQueryAllUGCRequest(int32_t query, int32_t matching, uint32_t creator, uint32_t consumer,
                                             uint32_t page) {
    const uint64_t q = m_nextHandle++;
    queries[q].settings.push_back("all " + std::to_string(query) + " " + std::to_string(matching) + " " +
                                  std::to_string(creator) + " " + std::to_string(consumer) + " " +
                                  std::to_string(page));
    return q;
}
// The shared path of the query setters: it appends one text line, and refuses an unknown or
// released handle. Flags appear as 1 or 0, as in "any 1".
bool FakeSteam::Setting(uint64_t query, const std::string& what) {
    const auto it = queries.find(query);
    if (it == queries.end() || releasedQueries.count(query)) return false;
    it->second.settings.push_back(what);
    return true;
}
bool FakeSteam::SetCloudFileNameFilter(uint64_t q, const char* name) { return Setting(q, std::string("file ") + name); }
bool FakeSteam::SetMatchAnyTag(uint64_t q, bool any) { return Setting(q, "any " + std::to_string(any)); }
bool FakeSteam::SetSearchText(uint64_t q, const char* text) { return Setting(q, std::string("search ") + text); }
bool FakeSteam::SetRankedByTrendDays(uint64_t q, uint32_t days) { return Setting(q, "trend " + std::to_string(days)); }
bool FakeSteam::AddRequiredTag(uint64_t q, const char* tag) { return Setting(q, std::string("require ") + tag); }
bool FakeSteam::AddExcludedTag(uint64_t q, const char* tag) { return Setting(q, std::string("exclude ") + tag); }
bool FakeSteam::SetReturnLongDescription(uint64_t q, bool on) { return Setting(q, "long " + std::to_string(on)); }
bool FakeSteam::SetReturnTotalOnly(uint64_t q, bool on) { return Setting(q, "total " + std::to_string(on)); }
bool FakeSteam::SetAllowCachedResponse(uint64_t q, uint32_t age) { return Setting(q, "cache " + std::to_string(age)); }
SteamCall FakeSteam::SendQueryUGCRequest(uint64_t query) {
    const bool known = queries.count(query) && !releasedQueries.count(query);
    // Guarded by known, since the subscript would otherwise create an entry for an unknown handle.
    if (known) queries[query].sent = true;
    // Both counts in the record are this number: three ids in queryResults give 3 and 3, while a
    // queryResult other than 1 or an unknown query gives 0.
    const uint32_t n = known && queryResult == 1 ? uint32_t(queryResults.size()) : 0;
    return Answer("SendQueryUGCRequest", QueryCompletedRecord{query, known ? queryResult : 9, n, n, false});
}
bool FakeSteam::GetQueryUGCResult(uint64_t query, uint32_t index, ItemDetails* details) {
    // The results come from queryResults, which all queries share, so the handle only has to be
    // known and not yet released.
    if (!queries.count(query) || releasedQueries.count(query) || index >= queryResults.size()) return false;
    const auto it = items.find(queryResults[index]);
    // An id listed in queryResults without an entry in items fails at its own index, although the
    // completed record counted it.
    if (it == items.end()) return false;
    *details = it->second.details;
    details->result = 1;
    return true;
}
bool FakeSteam::ReleaseQueryUGCRequest(uint64_t query) {
    calls.push_back("ReleaseQueryUGCRequest");
    // True for the first release of a handle and false for a repeat. The entry in queries stays,
    // so its settings remain readable while further use of the handle is refused.
    return releasedQueries.insert(query).second;
}
