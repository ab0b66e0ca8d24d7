// The store glue's life cycle over the fake client library: the id of the
// header, the id file beside the program, the log lines of a start and of
// each failure, the results of the builtins while not started, the pump and
// shut-down.

#include <filesystem>

#include "services/steam_fixture.h"

namespace steamtest {
namespace {

// Which check ExpectNotStarted applies to a builtin's result.
enum Kind { kReal, kText, kInt64, kUndefined };
struct NotStarted {
    const char* name;
    Kind kind;
    // Compared only for kReal. Text is checked against "" and a 64-bit integer against -1,
    // whatever stands here, so the 0 of a kText row means nothing.
    double number;
};

// Every builtin in registration order with its count and its result while
// the glue is not started.
struct Registered {
    const char* name;
    int count;
    NotStarted result;
};

// Writes the name into both the outer and the inner record: R("steam_file_size", 1, kReal, -1)
// becomes {"steam_file_size", 1, {"steam_file_size", kReal, -1}}.
#define R(name, count, kind, number) {name, count, {name, kind, number}}
// The order is part of the test, because rows are compared with the registry position by position.
// A new builtin needs its row at the place where it is registered, not at the end. The results
// aren't uniform: steam_initialised and the overlay browser, user and store calls give 0 where
// many others give -1, and the two stat resets leave no result.
const Registered kBuiltins[] = {
    R("steam_activate_overlay", 1, kReal, -1), R("steam_is_overlay_enabled", 0, kReal, -1),
    R("steam_is_overlay_activated", 0, kReal, -1), R("steam_get_persona_name", 0, kText, 0),
    R("steam_initialised", 0, kReal, 0), R("steam_is_cloud_enabled_for_app", 0, kReal, -1),
    R("steam_is_cloud_enabled_for_account", 0, kReal, -1), R("steam_file_persisted", 1, kReal, -1),
    R("steam_get_quota_total", 0, kReal, -1), R("steam_get_quota_free", 0, kReal, -1),
    R("steam_file_write", 3, kReal, -1), R("steam_file_write_file", 2, kReal, -1),
    R("steam_file_read", 1, kText, 0), R("steam_file_delete", 1, kReal, -1), R("steam_file_exists", 1, kReal, -1),
    R("steam_file_size", 1, kReal, -1), R("steam_file_share", 1, kReal, -1),
    R("steam_publish_workshop_file", 4, kReal, -1), R("steam_is_screenshot_requested", 0, kReal, -1),
    R("steam_send_screenshot", 3, kReal, -1), R("steam_is_user_logged_on", 0, kReal, -1),
    R("steam_get_user_steam_id", 0, kInt64, -1), R("steam_current_game_language", 1, kText, 0),
    R("steam_available_languages", 1, kText, 0), R("steam_activate_overlay_browser", 1, kReal, 0),
    R("steam_activate_overlay_user", 2, kReal, 0), R("steam_activate_overlay_store", 1, kReal, 0),
    R("steam_get_user_persona_name", 1, kReal, 0), R("steam_set_achievement", 1, kReal, -1),
    R("steam_get_achievement", 1, kReal, -1), R("steam_clear_achievement", 1, kReal, -1),
    R("steam_set_stat_int", 2, kReal, -1), R("steam_set_stat_float", 2, kReal, -1),
    R("steam_set_stat_avg_rate", 3, kReal, -1), R("steam_get_stat_int", 1, kReal, -1),
    R("steam_get_stat_float", 1, kReal, -1), R("steam_get_stat_avg_rate", 1, kReal, -1),
    R("steam_reset_all_stats", 0, kUndefined, 0), R("steam_reset_all_stats_achievements", 0, kUndefined, 0),
    R("steam_stats_ready", 0, kReal, -1), R("steam_create_leaderboard", 3, kReal, -1),
    R("steam_upload_score", 2, kReal, -1), R("steam_download_scores_around_user", 3, kReal, -1),
    R("steam_download_scores", 3, kReal, -1), R("steam_download_friends_scores", 1, kReal, -1),
    R("steam_upload_score_buffer", 3, kReal, -1), R("steam_upload_score_ext", 3, kReal, -1),
    R("steam_upload_score_buffer_ext", 4, kReal, -1), R("steam_get_app_id", 0, kReal, -1),
    R("steam_get_user_account_id", 0, kReal, -1), R("steam_ugc_download", 2, kReal, -1),
    R("steam_ugc_create_item", 2, kReal, -1), R("steam_ugc_start_item_update", 2, kUndefined, 0),
    R("steam_ugc_set_item_title", 2, kReal, -1), R("steam_ugc_set_item_description", 2, kReal, -1),
    R("steam_ugc_set_item_visibility", 2, kReal, -1), R("steam_ugc_set_item_tags", 2, kReal, -1),
    R("steam_ugc_set_item_content", 2, kReal, -1), R("steam_ugc_set_item_preview", 2, kReal, -1),
    R("steam_ugc_submit_item_update", 2, kReal, -1), R("steam_ugc_get_item_update_progress", 2, kReal, -1),
    R("steam_ugc_subscribe_item", 1, kReal, -1), R("steam_ugc_unsubscribe_item", 1, kReal, -1),
    R("steam_ugc_num_subscribed_items", 0, kReal, -1), R("steam_ugc_get_subscribed_items", 1, kReal, -1),
    R("steam_ugc_get_item_install_info", 2, kReal, -1), R("steam_ugc_get_item_update_info", 2, kReal, -1),
    R("steam_ugc_request_item_details", 2, kReal, -1), R("steam_ugc_create_query_user", 4, kInt64, -1),
    R("steam_ugc_create_query_user_ex", 7, kInt64, -1), R("steam_ugc_create_query_all", 3, kInt64, -1),
    R("steam_ugc_create_query_all_ex", 5, kInt64, -1), R("steam_ugc_query_set_cloud_filename_filter", 2, kReal, -1),
    R("steam_ugc_query_set_match_any_tag", 2, kReal, -1), R("steam_ugc_query_set_search_text", 2, kReal, -1),
    R("steam_ugc_query_set_ranked_by_trend_days", 2, kReal, -1), R("steam_ugc_query_add_required_tag", 2, kReal, -1),
    R("steam_ugc_query_add_excluded_tag", 2, kReal, -1),
    R("steam_ugc_query_set_return_long_description", 2, kReal, -1),
    R("steam_ugc_query_set_return_total_only", 2, kReal, -1),
    R("steam_ugc_query_set_allow_cached_response", 2, kReal, -1), R("steam_ugc_send_query", 1, kReal, -1),
};
#undef R

using SteamLifeCycle = SteamFixture;

// Arguments of the right kinds for any builtin: the backs never run here.
std::vector<RValue> AnyArguments(int count) {
    // Each argument is the real 0, even for builtins that take text once started. That is enough
    // only while the glue is off and the call ends before reading them.
    std::vector<RValue> args;
    for (int i = 0; i < count; ++i) args.push_back(Real(0));
    return args;
}

// Calls each builtin in the table and compares its answer with its row. Shared by the tests for id
// 0, for each kind of failed start and for the absent back end, so all of these must look the same
// to a program. It is a free function and therefore reaches Call through the fixture passed in.
void ExpectNotStarted(SteamFixture& f) {
    for (const Registered& b : kBuiltins) {
        Value v;
        f.Call(v, b.name, AnyArguments(b.count));
        switch (b.result.kind) {
            case kReal:
                // Fatal, so that val is never read from a result of another kind. A mismatch ends
                // the whole walk and leaves the later builtins unchecked.
                ASSERT_EQ(v.kind(), VALUE_REAL) << b.name;
                EXPECT_EQ(v.v.val, b.result.number) << b.name;
                break;
            case kText:
                ASSERT_EQ(v.kind(), VALUE_STRING) << b.name;
                EXPECT_EQ(v.text(), "") << b.name;
                break;
            case kInt64:
                ASSERT_EQ(v.kind(), VALUE_INT64) << b.name;
                EXPECT_EQ(v.v.v64, -1) << b.name;
                break;
            case kUndefined:
                // Call sets the result to undefined beforehand, so this holds when the builtin
                // writes nothing at all.
                EXPECT_EQ(v.kind(), VALUE_UNDEFINED) << b.name;
                break;
        }
    }
}

// An id of 0 means the program doesn't use the store: no library load, no id file and no log line.
// The builtins are registered all the same, so a program that calls them gets fixed answers.
TEST_F(SteamLifeCycle, IdZeroStartsNothingAndEveryBuiltinGivesItsNotStartedResult) {
    g_Header.steamAppId = 0;
    Start();
    EXPECT_EQ(Logged(), "");
    EXPECT_EQ(fake.loads, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bin/steam_appid.txt")));
    // Depends on the header id and not on success: a start that was asked for and failed still
    // reports true, as the failure cases below check.
    EXPECT_FALSE(Steam_Wanted());
    // Registered in order, each with its count and flag 0.
    ASSERT_EQ(Function_Count(), int(std::size(kBuiltins)));
    // The count was asserted first, so indexing the table by registry position can't run past its
    // end.
    for (int i = 0; i < Function_Count(); ++i) {
        EXPECT_STREQ(Function_Record(i)->name, kBuiltins[i].name);
        EXPECT_EQ(Function_Record(i)->argumentCount, kBuiltins[i].count) << kBuiltins[i].name;
        EXPECT_EQ(Function_Record(i)->flag, 0) << kBuiltins[i].name;
    }
    ExpectNotStarted(*this);
    // The fake records the calls it receives; an empty record shows that the answers came from the
    // glue itself.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Logged(), "");
    // Neither the pump nor shut-down does anything.
    Frame();
    Steam_Shutdown();
    EXPECT_EQ(Logged(), "");
    // Shut-down of a glue that never started must not reach the library.
    EXPECT_EQ(fake.shutdowns, 0);
}

// Follows a complete successful start with the fixture's id 480, then a repeated start and the
// shut-down. The log is compared as one string, so a changed text or a changed order of the steps
// fails here.
TEST_F(SteamLifeCycle, AStartWritesTheIdFileAndLogsEachStep) {
    Start();
    const std::string file = dir.file("bin/steam_appid.txt");
    // The file holds the bare number, without a line break.
    EXPECT_EQ(qbtest::ReadFile(file), "480");
    // The "set to true" text ends without a line break, so the following "Steam_Init" continues on
    // the same line of the log. The two adjacent literals reproduce this, and adding a break
    // between them would fail the comparison.
    EXPECT_EQ(Logged(), "steamfile:" + file +
                            "\nSteam_Init\n"
                            "Steam - SteamAPI_InitSafe\n"
                            "Steam - SteamClient()->SetWarningMessageHook()\n"
                            "Steam - Steam_UserStats_Init()\n"
                            "Steam - Steam_RemoteStorage_Init()\n"
                            "Steam - Steam_Screenshots_Init()\n"
                            "Steam - Steam_Friends_Init()\n"
                            "Steam - Steam_UGC_Init()\n"
                            "Logged in steam user id 1234\n"
                            "Found 0 subscribed items\n"
                            "g_bSteamInitialised being set to true"
                            "Steam_Init\n"
                            "LoadSteamLib and _steamInit both ok\n");
    EXPECT_EQ(CallReal("steam_initialised"), 1);
    EXPECT_TRUE(fake.screenshotsHooked);
    // The library's warnings reach the debug console as they are.
    ASSERT_NE(fake.warningHook, nullptr);
    // The glue adds neither a prefix nor a line break; the one in the log is the message's own.
    fake.warningHook(1, "careful\n");
    EXPECT_EQ(Logged(), "careful\n");
    // A second start only says so; shut-down unregisters every receiver.
    Steam_Init();
    EXPECT_EQ(Logged(), "Steam already initialised\n");
    Steam_Shutdown();
    EXPECT_EQ(Logged(), "Steam_Shutdown\n");
    // One shut-down although Steam_Init was entered twice, as the repeated call started nothing.
    EXPECT_EQ(fake.shutdowns, 1);
    EXPECT_EQ(fake.unloads, 1);
    // A receiver left registered would still point into a glue that has stopped.
    EXPECT_EQ(fake.RegisteredReceivers(), 0u);
    EXPECT_EQ(CallReal("steam_initialised"), 0);
}

// The sign only selects whether the id file is written. The start goes on with the magnitude, so
// -480 is logged as 480 and the glue ends up running.
TEST_F(SteamLifeCycle, ANegativeIdIsLoggedAndWritesNoFile) {
    g_Header.steamAppId = -480;
    Start();
    // rfind with position 0 can match only at the very start of the string, so a result of 0 means
    // the log begins with this text. The remaining lines of the start are left open here.
    EXPECT_EQ(Logged().rfind("Steam being initialised with appId 480\nSteam_Init\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bin/steam_appid.txt")));
    EXPECT_EQ(CallReal("steam_initialised"), 1);
}

TEST_F(SteamLifeCycle, AnIdFileThatCannotBeWrittenIsLoggedAndTheStartGoesOn) {
    qbtest::WriteFile(dir.file("plain"), "x");
    // The path hook reads this string when the glue starts, so changing it after SetUp takes
    // effect. Nothing can be created below "plain", which makes opening the id file fail.
    s_program = dir.file("plain/program");  // its folder is a file
    Start();
    const std::string path = dir.file("plain/steam_appid.txt");
    // The failure line comes between the file's path and Steam_Init, which shows that the start
    // carries on after it.
    EXPECT_EQ(Logged().rfind("steamfile:" + path + "\nFailed to open " + path + "\nSteam_Init\n", 0), 0u);
    EXPECT_EQ(CallReal("steam_initialised"), 1);
}

// Each failure logs its texts, leaves the glue off and blocks later starts.
TEST_F(SteamLifeCycle, FailedStartsLogTheirTextsAndLeaveTheGlueOff) {
    // One way for a start to fail. arrange prepares a fresh fake, log is what follows the line
    // with the id, and unloads is how often the library must be released: 0 if it never loaded, 1
    // if it loaded and a later step failed.
    struct Case {
        const char* what;
        void (*arrange)(FakeSteam&);
        std::string log;
        int unloads;
    };
    // Two entry points are missing in the second case and each gets its own line, so the search
    // doesn't stop at the first miss. The last case gets as far as the client's own
    // initialisation, and "Steam_Init" appears in its log twice.
    const Case cases[] = {
        {"library missing", [](FakeSteam& f) { f.libraryPresent = false; },
         "Steam_Init\n"
         "ERROR: Failed to load steam_api.dll error 2\n"
         "Failed LoadSteamLib() call: Error loading steam_api.dll\n"
         "SteamInit failed: Error loading steam_api.dll\n",
         0},
        {"entry points missing",
         [](FakeSteam& f) { f.missingEntryPoints = {"SteamAPI_InitSafe", "SteamAPI_UnregisterCallResult"}; },
         "Steam_Init\n"
         "ERROR: Failed to find function SteamAPI_InitSafe error 127\n"
         "ERROR: Failed to find function SteamAPI_UnregisterCallResult error 127\n"
         "Failed LoadSteamLib() call: Failed to find steam api functions\n"
         "SteamInit failed: Failed to find steam api functions\n",
         1},
        {"client not running", [](FakeSteam& f) { f.initSafe = false; },
         "Steam_Init\n"
         "Steam - SteamAPI_InitSafe\n"
         "SteamAPI_InitSafe() failed\n"
         "Steam_Init\n"
         "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass only, so the glue must be pointed back at the fixture's fake before
        // the pass ends.
        FakeSteam failing;
        c.arrange(failing);
        Steam_SetBackend(&failing);
        // Clears the failure of the previous case. Without it the next Start would be turned away
        // as already initialised, which is what the later Steam_Init call in this loop
        // demonstrates.
        Steam_ResetState();
        g_Header.steamAppId = -7;  // no id file: the lines of the start alone
        Function_Free();
        // Drops whatever the previous case left in the log.
        Logged();
        Start();
        EXPECT_EQ(Logged(), "Steam being initialised with appId 7\n" + c.log);
        EXPECT_EQ(failing.unloads, c.unloads);
        EXPECT_TRUE(Steam_Wanted());
        ExpectNotStarted(*this);
        EXPECT_EQ(failing.RegisteredReceivers(), 0u);
        // A failed start counts as an attempt: another Steam_Init answers with the same line as
        // after a success and doesn't try the library again.
        Steam_Init();
        EXPECT_EQ(Logged(), "Steam already initialised\n");
        Steam_Shutdown();
        EXPECT_EQ(Logged(), "");
        // The library is never shut down after a failed start, even where it had been loaded; only
        // the unload counted above takes place.
        EXPECT_EQ(failing.shutdowns, 0);
        Steam_SetBackend(&fake);
    }
}

// The absent back end, as on this machine: the library is never found.
TEST_F(SteamLifeCycle, TheAbsentBackEndFailsToLoad) {
    // With no back end set, the glue must take the same path as the fake with its library missing,
    // so the texts match that case. The id -1 is logged as 1 and keeps the id file out of the log.
    Steam_SetBackend(nullptr);
    g_Header.steamAppId = -1;
    Start();
    EXPECT_EQ(Logged(),
              "Steam being initialised with appId 1\nSteam_Init\n"
              "ERROR: Failed to load steam_api.dll error 2\n"
              "Failed LoadSteamLib() call: Error loading steam_api.dll\n"
              "SteamInit failed: Error loading steam_api.dll\n");
    EXPECT_EQ(CallReal("steam_initialised"), 0);
    // What a player of a game with a store id sees on this machine.
    ExpectNotStarted(*this);
    Frame();
    EXPECT_EQ(Logged(), "") << "the pump does nothing";
}

// Interfaces are asked for in their order and filling stops at the first
// empty answer; the glue starts all the same.
TEST_F(SteamLifeCycle, FillingStopsAtTheFirstMissingInterface) {
    // Interfaces asked for before this one remain usable, so the persona name and the application
    // id still answer. Those after it stay empty, and their builtins give "" or 0 even though the
    // glue reports itself as started.
    fake.emptySlots = {6};  // asked for fifth, before user stats and apps
    Start();
    EXPECT_EQ(CallReal("steam_initialised"), 1);
    EXPECT_EQ(CallText("steam_get_persona_name"), "Fake Player");
    EXPECT_EQ(CallReal("steam_get_app_id"), 480);
    EXPECT_EQ(CallText("steam_current_game_language", {Real(0)}), "");
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_app"), 0);
    // Without the user stats interface the start must skip its request for the stats.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "RequestCurrentStats"), 0);
    Logged();
    // Shut-down also has to cope with interfaces that were never filled.
    Steam_Shutdown();
    EXPECT_EQ(Logged(), "Steam_Shutdown\n");
}

// A posted record waits in the fake until Frame runs the pump, so the state seen by builtins
// changes only at that point of a frame. The overlay flag shows this in both directions.
TEST_F(SteamLifeCycle, CallbacksArriveOnlyInsideThePump) {
    Start();
    fake.Post(OverlayActivatedRecord{true});
    // Already posted but not yet delivered, so the old state still holds.
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 0);
    Logged();
    Frame();
    EXPECT_EQ(Logged(), "Steam overlay now active\n");
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 1);
    fake.Post(OverlayActivatedRecord{false});
    Frame();
    EXPECT_EQ(Logged(), "Steam overlay now inactive\n");
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 0);
    // After shut-down nothing is pumped.
    Steam_Shutdown();
    fake.Post(OverlayActivatedRecord{true});
    Frame();
    // The record is still queued, which shows that Frame no longer reaches the library after
    // shut-down.
    EXPECT_EQ(fake.PendingResults(), 1u);
}

}  // namespace
}  // namespace steamtest
