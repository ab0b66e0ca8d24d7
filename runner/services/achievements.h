// The generic achievement and cloud builtins over a back end (none on this
// platform), and the achievement cache: posts waiting for delivery, kept in
// "playerachievementcache.dat" in the save area across runs.
//
// Invariant: the cache holds at most 2,049 records, in file order; the
// current record, while there is one, is one of them; the file always holds
// the records as they were after the last change that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A back end calls this when a cloud request ends: the texts (a message
// for a status below 0; for status 0 a description and, behind its zero
// byte, the result; the result above 0) become a "Cloud" async event.
using CloudCompletion = void (*)(int32_t status, const char* text);

// What a platform plugs in; every entry may be null.
struct AchievementBackend {
    bool available = false;
    bool (*postCachedScore)(uint32_t kind, const char* name, int32_t value) = nullptr;
    bool (*postCachedAchievement)(uint32_t kind, const char* name, float value) = nullptr;
    void (*post)(const char* name, float percent) = nullptr;
    void (*increment)(const char* name, float value) = nullptr;
    void (*postScore)(const char* name, int32_t score) = nullptr;
    void (*cloudSave)(const char* data, const char* description, CloudCompletion done) = nullptr;
    void (*cloudSynchronise)(CloudCompletion done) = nullptr;
};
// Null: the empty back end of this platform.
void Achievement_SetBackend(const AchievementBackend* backend);

enum AchievementCacheState { kCacheIdle = 0, kCachePosting = 1, kCachePosted = 2, kCacheRefused = 3, kCacheWaiting = 4 };
// The back end moves the state from posting to posted or refused.
void Achievement_SetCacheState(int state);
int Achievement_CacheState();

struct AchievementRecord {
    uint32_t kind;    // 1 a score, 2 or 3 an achievement post
    std::string name;
    uint8_t value[4];  // a little-endian i32 for kind 1, f32 otherwise
};
std::vector<AchievementRecord> Achievement_CacheRecords();

void Achievement_CreateCacheLock();
// Reads the cache file when the cache is empty (start-up).
void Achievement_LoadCache();
// Writes the cache file when the cache holds records.
void Achievement_WriteCache();
// One frame of the cache service.
void Achievement_ServiceCache();
// Empties the cache and forgets the service's state (a new run, tests).
void Achievement_ResetCache();

// The completion handed to the back end's cloud operations.
void Achievement_CloudComplete(int32_t status, const char* text);
constexpr int32_t kCloudEvent = 67;

void Achievement_RegisterFunctions();
