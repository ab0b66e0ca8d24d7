/*
 * Passes achievement and cloud calls from scripts to a pluggable back end and works through a
 * stored queue of posts, one at a time. Builtins check their arguments and call the back end
 * directly; cloud requests come back through Achievement_CloudComplete, which turns them into an
 * asynchronous event. The queue is filled from its file by Achievement_LoadCache and advanced by
 * repeated calls to Achievement_ServiceCache. That service hands over the first record, then waits
 * until Achievement_SetCacheState reports it posted or refused before it moves on.
 */
#include "runner/services/achievements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/load_save.h"

namespace {

constexpr const char* kCacheFile = "playerachievementcache.dat";
constexpr size_t kCacheLimit = 2048;
// Counted in calls of Achievement_ServiceCache that reach the waiting state, not in time.
constexpr int kRetryFrames = 600;

// Stands in whenever no back end is set, so g_backend is never null and callers test only its
// entries.
const AchievementBackend kNoBackend;
const AchievementBackend* g_backend = &kNoBackend;

Mutex g_cacheLock;
std::list<AchievementRecord> g_cache;
// Set by Add and cleared by Achievement_WriteCache.
bool g_dirty = false;
int g_state = kCacheIdle;
// The record being delivered, or end() when there is none. A list keeps this iterator valid while
// other records are added, removed or moved. The initialiser needs g_cache to be constructed
// first, so it must stay defined above.
std::list<AchievementRecord>::iterator g_current = g_cache.end();
int g_wait = 0;

// Puts the bytes together lowest first whatever the host's byte order: 01 02 00 00 gives 0x201.
uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Add(uint32_t kind, const char* name, const uint8_t value[4]) {
    // The size is tested before the insertion, so at 2,048 records one more still goes in; at
    // 2,049 the new one is dropped without a report and g_dirty stays as it was.
    if (g_cache.size() > kCacheLimit) return;
    AchievementRecord r{kind, name, {}};
    std::memcpy(r.value, value, 4);
    g_cache.push_back(std::move(r));
    g_dirty = true;
}

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

enum class PostKind { kPost, kIncrement, kScore };

// Posting: result 0; the name and value go to the back end only while achievements are available.
void Post(RValue* result, int argc, RValue* args, PostKind kind) {
    // Set before the checks, so a refused call also answers 0.
    RValue_SetReal(result, 0);
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING || RValue_Kind(&args[1]) != VALUE_REAL) {
        Error_Report("Illegal argument type", false);
        return;
    }
    // Comes after the argument checks, so a wrong call is reported even where achievements are
    // unavailable.
    if (!g_backend->available) return;
    const char* name = RValue_GetStringText(&args[0]);
    if (!name) name = "";
    const double value = args[1].val;
    switch (kind) {
        case PostKind::kPost:
            if (g_backend->post) g_backend->post(name, float(value));
            break;
        case PostKind::kIncrement:
            if (g_backend->increment) g_backend->increment(name, float(value));
            break;
        case PostKind::kScore:
            if (g_backend->postScore) g_backend->postScore(name, ZZGI32(args, 1));
            break;
    }
}

QB_BUILTIN(F_AchievementAvailable) { RValue_SetReal(result, g_backend->available ? 1 : 0); }
// Leaves the result as the caller prepared it, where F_AchievementZero writes a number.
QB_BUILTIN(F_AchievementNothing) {}
QB_BUILTIN(F_AchievementZero) { RValue_SetReal(result, 0); }
QB_BUILTIN(F_AchievementPost) { Post(result, argc, args, PostKind::kPost); }
QB_BUILTIN(F_AchievementIncrement) { Post(result, argc, args, PostKind::kIncrement); }
QB_BUILTIN(F_AchievementPostScore) { Post(result, argc, args, PostKind::kScore); }
QB_BUILTIN(F_AchievementEvent) {
    rel_csol->Output("Calling F_Zolt_AchievementEvent\n");
    RValue_SetReal(result, 0);
}

// Result 0, then the two arguments of a cloud save checked; false after a report.
bool CloudArguments(RValue* result, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
        return false;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING && RValue_Kind(&args[1]) != VALUE_STRING) {
        Error_Report("Illegal argument type", false);
        return false;
    }
    return true;
}

// A text argument of a cloud builtin; another kind gives no text.
const char* TextArgument(const RValue& arg) {
    // CloudArguments lets a call through when just one of its two arguments is a string, so a
    // value of another kind can arrive here; it becomes empty text rather than null.
    const char* text = RValue_Kind(&arg) == VALUE_STRING ? RValue_GetStringText(&arg) : nullptr;
    return text ? text : "";
}

// The cloud builtins answer the id the next asynchronous request will take:
// the request the back end's completion makes.
QB_BUILTIN(F_CloudFileSave) {
    if (!CloudArguments(result, argc, args)) return;
    const char* name = ZZGS(args, 0);
    // Until the file has been found and read, each return leaves the 0 that CloudArguments put in
    // the result.
    if (!name || (!LoadSave_FileExistsBySaveName(name) && !LoadSave_FileExistsByReadName(name))) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        return;
    }
    int32_t size = 0;
    unsigned char* data = LoadSave_ReadFileBySaveName(name, &size);
    // The copy under the save name wins; the read name is tried only when that gives no data.
    if (!data) data = LoadSave_ReadFileByReadName(name, &size);
    if (!data) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", LoadSave_MapReadName(name).c_str());
        return;
    }
    // The id must be read before the back end is called: a completion made inside that call would
    // take it, and the script would then be told the id after it.
    RValue_SetReal(result, Async_PeekNextId());
    if (g_backend->cloudSave) {
        // The file's bytes as the zero-terminated text the back end takes.
        const std::string text(reinterpret_cast<const char*>(data), size_t(std::max(size, 0)));
        // The copy lives only to the end of this block, so a back end that works on after
        // returning needs its own. Taken as zero-terminated text, a file with a zero byte inside
        // ends there.
        g_backend->cloudSave(text.c_str(), TextArgument(args[1]), Achievement_CloudComplete);
    }
    MemoryManager::Free(data);
}
QB_BUILTIN(F_CloudStringSave) {
    if (!CloudArguments(result, argc, args)) return;
    // Read ahead of the call for the same reason as in F_CloudFileSave. The id is answered even
    // when the back end has no cloudSave entry.
    RValue_SetReal(result, Async_PeekNextId());
    if (g_backend->cloudSave) g_backend->cloudSave(TextArgument(args[0]), TextArgument(args[1]), Achievement_CloudComplete);
}
QB_BUILTIN(F_CloudSynchronise) {
    RValue_SetReal(result, Async_PeekNextId());
    if (g_backend->cloudSynchronise) g_backend->cloudSynchronise(Achievement_CloudComplete);
}

}  // namespace

void Achievement_CloudComplete(int32_t status, const char* text) {
    if (!text) text = "";
    // The event's request takes the next id; its map names it.
    std::vector<AsyncMapValue> values = {{"id", nullptr, double(Async_PeekNextId())}, {"status", nullptr, double(status)}};
    if (status < 0) {
        values.push_back({"errorString", text, 0});
    } else if (status == 0) {
        values.push_back({"description", text, 0});
        // Status 0 carries two terminated texts end to end. With "saved", a zero byte and "abc",
        // the description is "saved" and the result starts at offset 6.
        values.push_back({"resultString", text + std::strlen(text) + 1, 0});
    } else {
        values.push_back({"resultString", text, 0});
    }
    // The id in the map was only looked at, not taken, so no other request may be made between
    // building the values and this post.
    Async_PostMapEvent(Async_CreateMap(values.data(), int(values.size())), kCloudEvent);
}

// Keeps the pointer, not a copy, so the structure must outlive its use here.
void Achievement_SetBackend(const AchievementBackend* backend) { g_backend = backend ? backend : &kNoBackend; }
// Takes any number unchecked; Achievement_ServiceCache does nothing for a state it has no case
// for, which is also how it waits while posting.
void Achievement_SetCacheState(int state) { g_state = state; }
int Achievement_CacheState() { return g_state; }
std::vector<AchievementRecord> Achievement_CacheRecords() { return {g_cache.begin(), g_cache.end()}; }

void Achievement_CreateCacheLock() {
    // Creates the lock once; later calls do nothing, so the service can call this each time and
    // needs no set-up beforehand.
    if (!g_cacheLock.IsInitialised()) g_cacheLock.Init("comsachievementcache");
}

void Achievement_LoadCache() {
    if (!g_cache.empty()) return;
    int32_t size = 0;
    unsigned char* data = LoadSave_ReadFileBySaveName(kCacheFile, &size);
    if (!data) return;
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    // A record cut short (kind, name or value) ends the read there.
    while (end - p >= 4) {
        const uint32_t kind = Word(p);
        const uint8_t* name = p + 4;
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(name, 0, size_t(end - name)));
        // A name without its zero byte, or fewer than four bytes after it, means an incomplete
        // record. With exactly four bytes left the search covers nothing and stops here too.
        if (!zero || end - (zero + 1) < 4) break;
        Add(kind, reinterpret_cast<const char*>(name), zero + 1);
        // Steps over the zero byte and the four value bytes. For the name "ab" the kind is at 0,
        // the name at 4, the zero at 6 and the value at 7, so the next record starts at 11.
        p = zero + 5;
    }
    MemoryManager::Free(data);
    // Once after the whole read: the same bytes as after every record.
    if (g_dirty) Achievement_WriteCache();
}

void Achievement_WriteCache() {
    std::string bytes;
    for (const AchievementRecord& r : g_cache) {
        // Lowest byte first, the reverse of Word: kind 2 is written as 02 00 00 00.
        const uint8_t kind[4] = {uint8_t(r.kind), uint8_t(r.kind >> 8), uint8_t(r.kind >> 16), uint8_t(r.kind >> 24)};
        bytes.append(reinterpret_cast<const char*>(kind), 4);
        // The extra byte is the terminator, which Achievement_LoadCache searches for to find where
        // the name ends.
        bytes.append(r.name.c_str(), r.name.size() + 1);
        bytes.append(reinterpret_cast<const char*>(r.value), 4);
    }
    if (!bytes.empty()) LoadSave_WriteWholeFile(kCacheFile, bytes.data(), int32_t(bytes.size()));
    g_dirty = false;
}

void Achievement_ServiceCache() {
    Achievement_CreateCacheLock();
    // Held until the method returns, so the back end's post functions run under the lock.
    const MutexLock lock(g_cacheLock);
    // Leaves the state and the wait count untouched, so a wait stands still while the back end is
    // unavailable and resumes afterwards.
    if (!g_backend->available || g_cache.empty()) return;
    switch (g_state) {
        case kCacheIdle: {
            g_current = g_cache.begin();
            // Set before the back end is called, so that an answer given inside the call is not
            // overwritten.
            g_state = kCachePosting;
            const AchievementRecord& r = *g_current;
            if (r.kind == 1) {
                if (g_backend->postCachedScore) g_backend->postCachedScore(r.kind, r.name.c_str(), int32_t(Word(r.value)));
            } else if (r.kind == 2 || r.kind == 3) {
                float value;
                // Copies the stored bytes as they are, without converting a number: on a
                // little-endian host 00 00 C8 42 reads as 100.
                std::memcpy(&value, r.value, 4);
                if (g_backend->postCachedAchievement) g_backend->postCachedAchievement(r.kind, r.name.c_str(), value);
            } else {
                // A record of any other kind cannot be delivered, so it is dropped, and the queue
                // pauses as it does after a refusal.
                g_cache.erase(g_current);
                g_current = g_cache.end();
                Achievement_WriteCache();
                g_state = kCacheWaiting;
                g_wait = kRetryFrames;
            }
            break;
        }
        case kCachePosted:
            // The test covers a posted state set while no record is being delivered; erasing end()
            // would be undefined.
            if (g_current != g_cache.end()) g_cache.erase(g_current);
            g_current = g_cache.end();
            Achievement_WriteCache();
            g_state = kCacheIdle;
            break;
        case kCacheRefused:
            g_state = kCacheWaiting;
            g_wait = kRetryFrames;
            // Moves the refused record to the back so that it does not hold up the rest: A, B, C
            // becomes B, C, A. The write that follows saves the new order.
            if (g_current != g_cache.end()) g_cache.splice(g_cache.end(), g_cache, g_current);
            Achievement_WriteCache();
            g_current = g_cache.end();
            break;
        case kCacheWaiting:
            // After a wait of 600 is set, 600 calls count it down, the next returns to idle and
            // the one after that posts again.
            if (g_wait > 0) --g_wait;
            else g_state = kCacheIdle;
            break;
        default:
            break;
    }
}

void Achievement_ResetCache() {
    g_cache.clear();
    // Clearing the list invalidates the iterator, so it must be set anew. The cache file is not
    // touched.
    g_current = g_cache.end();
    g_state = kCacheIdle;
    g_wait = 0;
    g_dirty = false;
}

// Many names share the bodies that do nothing or answer 0, so scripts can call them without
// reaching a back end. Only the availability, post, increment, score and cloud builtins use
// g_backend.
void Achievement_RegisterFunctions() {
    Function_Add("achievement_available", F_AchievementAvailable, 0, false);
    Function_Add("achievement_login", F_AchievementNothing, 0, false);
    Function_Add("achievement_logout", F_AchievementNothing, 0, false);
    Function_Add("achievement_post", F_AchievementPost, 2, false);
    Function_Add("achievement_increment", F_AchievementIncrement, 2, false);
    Function_Add("achievement_post_score", F_AchievementPostScore, 2, false);
    Function_Add("achievement_event", F_AchievementEvent, 1, false);
    Function_Add("achievement_show", F_AchievementNothing, 2, false);
    Function_Add("achievement_reset", F_AchievementNothing, 0, false);
    Function_Add("achievement_show_achievements", F_AchievementNothing, 0, false);
    Function_Add("achievement_show_leaderboards", F_AchievementNothing, 0, false);
    Function_Add("achievement_load_friends", F_AchievementNothing, 0, false);
    Function_Add("achievement_get_challenges", F_AchievementNothing, 0, false);
    Function_Add("achievement_load_leaderboard", F_AchievementZero, 4, false);
    Function_Add("achievement_get_pic", F_AchievementNothing, 1, false);
    Function_Add("achievement_get_info", F_AchievementZero, 1, false);
    Function_Add("achievement_load_progress", F_AchievementZero, 0, false);
    Function_Add("achievement_send_challenge", F_AchievementZero, 5, false);
    Function_Add("achievement_show_challenge_notifications", F_AchievementNothing, 3, false);
    Function_Add("cloud_file_save", F_CloudFileSave, 2, true);
    Function_Add("cloud_string_save", F_CloudStringSave, 2, true);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0, true);
}
