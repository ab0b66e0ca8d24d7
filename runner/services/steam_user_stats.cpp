// The current user's stats and achievements: asked for at start, answered
// from once received, stored back by the per-frame step after any change
// (and again next frame when the library refuses the store).

#include <memory>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// Set when the library reports the stats of this game as received. Until then the script functions
// answer 0 and change nothing.
bool g_received = false;
// Says that a change waits to be stored. Several changes in one frame share one store.
bool g_changed = false;

// Holds the listeners for the library's broadcast records; they exist from Steam_UserStats_Init to
// Steam_UserStats_Shutdown. The answers to a store are only logged here, as the decision to store
// again rests on what StoreStats returned.
struct UserStatCallbacks {
    SteamCallback<StatsStoredRecord> stored{[](const StatsStoredRecord& r) {
        if (!ForThisGame(r.gameId)) return;
        if (r.result == 1) {
            dbg_csol->Output("StoreStats - success\n");
        } else if (r.result == 8) {
            dbg_csol->Output("StoreStats - some failed to validate\n");
        } else {
            dbg_csol->Output("Error storing stats\n");
        }
    }};
    SteamCallback<AchievementStoredRecord> achievement{[](const AchievementStoredRecord& r) {
        if (ForThisGame(r.gameId)) dbg_csol->Output("achievement store SUCCESS\n");
    }};
    SteamCallback<StatsReceivedRecord> received{[](const StatsReceivedRecord& r) {
        if (!ForThisGame(r.gameId)) return;
        if (r.result == 1) {
            dbg_csol->Output("Received stats and achievements from Steam\n");
            g_received = true;
        } else {
            dbg_csol->Output("RequestStats - failed: %d\n", r.result);
        }
    }};
    // Compares the full 64-bit game id with this application's id, so an id with any higher bits
    // set does not match.
    static bool ForThisGame(uint64_t gameId) { return gameId == uint64_t(Steam_OwnAppId()); }
};
std::unique_ptr<UserStatCallbacks> g_callbacks;

// The interface once stats arrived, else null (the builtin answers 0).
SteamUserStats* Ready(RValue* result) {
    RValue_SetReal(result, 0);
    return g_received ? Steam_UserStatsInterface() : nullptr;
}

// 1 and a store pending when the library took the change.
void Changed(RValue* result, bool ok) {
    if (ok) g_changed = true;
    RValue_SetReal(result, ok ? 1 : 0);
}

// The reset counts as a change, so the next store step sends it. Before the stats have arrived it
// does nothing.
void Reset(bool achievementsToo) {
    SteamUserStats* s = Steam_UserStatsInterface();
    if (!g_received || !s) return;
    s->ResetAllStats(achievementsToo);
    g_changed = true;
}

}  // namespace

// The listeners must exist and the flags be cleared before the stats are asked for, so that the
// answer is heard and not wiped afterwards. The leaderboards have no start of their own and are
// set up here too.
void Steam_UserStats_Init() {
    g_callbacks = std::make_unique<UserStatCallbacks>();
    Steam_Leaderboards_Init();
    g_received = false;
    g_changed = false;
    if (SteamUserStats* s = Steam_UserStatsInterface()) s->RequestCurrentStats();
}

// Called by Steam_RunCallbacks after the callbacks. The flag is cleared only when the library
// accepts the store, so a refusal keeps every change waiting.
void Steam_UserStats_StoreStep() {
    SteamUserStats* s = Steam_UserStatsInterface();
    if (!g_received || !g_changed || !s) return;
    dbg_csol->Output("StoreStats called\n");
    g_changed = !s->StoreStats();
}

// Steam_Shutdown calls this while the library is still loaded, so the listeners go before it does.
void Steam_UserStats_Shutdown() {
    g_callbacks.reset();
    Steam_Leaderboards_Shutdown();
    g_received = false;
    g_changed = false;
}

void SB_set_achievement(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    if (SteamUserStats* s = Ready(result); s && name) Changed(result, s->SetAchievement(name));
}

void SB_clear_achievement(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    if (SteamUserStats* s = Ready(result); s && name) Changed(result, s->ClearAchievement(name));
}

// The answer is 1 only when the read succeeds and the achievement is set. A 0 can therefore also
// mean an unknown name or stats that have not arrived.
void SB_get_achievement(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    bool achieved = false;
    if (SteamUserStats* s = Ready(result); s && name && s->GetAchievement(name, &achieved) && achieved) {
        RValue_SetReal(result, 1);
    }
}

void SB_set_stat_int(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    const int32_t value = ZZGI32(args, 1);
    if (SteamUserStats* s = Ready(result); s && name) Changed(result, s->SetStat(name, value));
}

// The value is read as a whole number: 2.75 sets 2.
void SB_set_stat_float(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    const int32_t value = ZZGI32(args, 1);
    // The cast picks the float form of SetStat instead of the integer one. A float holds whole
    // numbers exactly only up to 16777216, so 16777217 is stored as 16777216.
    if (SteamUserStats* s = Ready(result); s && name) Changed(result, s->SetStat(name, static_cast<float>(value)));
}

// The count is narrowed to a float, while the session length stays a double.
void SB_set_stat_avg_rate(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    const double count = ZZGR(args, 1), session = ZZGR(args, 2);
    if (SteamUserStats* s = Ready(result); s && name) {
        Changed(result, s->UpdateAvgRateStat(name, static_cast<float>(count), session));
    }
}

// A stat that holds 0 and a failed read give the same answer, 0.
void SB_get_stat_int(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    int32_t value = 0;
    if (SteamUserStats* s = Ready(result); s && name && s->GetStat(name, &value)) RValue_SetReal(result, value);
}

// The float is widened to the script's real number, so a stat stored as 0.1 reads as about
// 0.1000000015.
void SB_get_stat_float(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    float value = 0;
    if (SteamUserStats* s = Ready(result); s && name && s->GetStat(name, &value)) RValue_SetReal(result, value);
}

// An average-rate stat is read as its float value, so the plain float read serves for it.
void SB_get_stat_avg_rate(RValue* result, int argc, RValue* args) { SB_get_stat_float(result, argc, args); }

void SB_reset_all_stats(RValue*, int, RValue*) { Reset(false); }
void SB_reset_all_stats_achievements(RValue*, int, RValue*) { Reset(true); }

// Lets a script tell a real 0 from stats that have not arrived yet.
void SB_stats_ready(RValue* result, int, RValue*) { RValue_SetReal(result, g_received ? 1 : 0); }
