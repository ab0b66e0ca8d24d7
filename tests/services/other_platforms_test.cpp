// The builtins of other platforms' services, and the tile and push stubs:
// registered in their order with their counts and flags, answering neutral
// results and logging the lines scripts of those platforms expect.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/services/platform_services.h"
#include "services/service_values.h"
#include "support/test_support.h"

namespace {

using servicetest::Real;
using servicetest::Str;
using servicetest::Value;

// Checks builtins that only have to exist and answer harmlessly, by reading the function registry
// and by calling them through it. The tables hold the expected names and argument counts in order,
// and ExpectRun walks the registry beside them. The fixture registers three families afresh for
// each test and sends the debug console to a temporary file; the tests then call a builtin by name
// and look at its result, the last error and the fresh text in that file. Logged() moves a read
// position and the error flag stays set until cleared, so the order of calls and looks matters.
struct Expected {
    // Compared by content with the registered name, so spelling and case both count.
    const char* name;
    // The number of arguments in the record; -1 stands for a varying number, as with
    // analytics_event_ext, which is called below with three, five and six arguments.
    int count;
};

// The console and service stubs: flag 1, result -1.
const Expected kStubs[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1}, {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1}, {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1}, {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1}, {"xboxone_appdisplayname_for_user", 1}, {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1}, {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1}, {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2}, {"xboxone_show_account_picker", 2}, {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2}, {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0}, {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0}, {"xboxone_show_help", 1}, {"xboxone_check_privilege", 3}, {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1}, {"xboxone_stats_setup", 2}, {"xboxone_set_rich_presence", 3},
    {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3}, {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_chat_add_user_to_channel", 2}, {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 1}, {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4}, {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1}, {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1}, {"xboxlive_user_is_remote", 1}, {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1}, {"xboxlive_user_id_for_user", 1}, {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 2}, {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2}, {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2}, {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4}, {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0}, {"xboxlive_fire_event", -1}, {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2}, {"xboxlive_set_rich_presence", 3}, {"xboxlive_matchmaking_create", 4},
    {"xboxlive_matchmaking_find", 3}, {"xboxlive_matchmaking_start", 1}, {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3}, {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4}, {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2}, {"xboxlive_chat_set_muted", 2},
    {"xboxlive_set_service_configuration_id", 1}, {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0}, {"uwp_suspend", 0}, {"uwp_show_help", 1}, {"uwp_check_privilege", 3},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0}, {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3}, {"psn_post_leaderboard_score_comment", 4}, {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 4}, {"psn_name_for_user", 1}, {"psn_default_user", 0},
    {"psn_user_for_pad", 1}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 0}, {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2}, {"psn_set_tus_data", 4}, {"psn_get_tus_variable", 2}, {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2}, {"psn_content_restriction_add", 2}, {"psn_net_check", 1}, {"psn_setup_trophies", 0},
    {"psn_tick", 0}, {"psn_init_trophy", 1}, {"psn_np_status", 1}, {"psn_show_error_dialog", 1},
    {"psn_check_free_space", 2}, {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2}, {"matchmaking_session_get_users", 1}, {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1}, {"matchmaking_session_set_open", 1}, {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3}, {"matchmaking_session_find", 0}, {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1}, {"matchmaking_session_update", 1}, {"matchmaking_start", 2},
    {"matchmaking_stop", 0}, {"matchmaking_send_invites", 3}, {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1}, {"video_open", 1}, {"video_close", 0}, {"video_draw", 0},
    {"video_set_volume", 1}
};

// Adverts, social and other services, then phone tiles: flag 0.
const Expected kServices[] = {
    {"Zolt_EnableAds", 5}, {"ads_enable", 3}, {"ads_disable", 1}, {"Zolt_DisableAds", 0}, {"ads_move", 3},
    {"ads_get_display_width", 1}, {"ads_get_display_height", 1}, {"ads_interstitial_available", 0},
    {"ads_interstitial_display", 0}, {"ads_engagement_available", 1}, {"ads_engagement_active", 1},
    {"ads_engagement_launch", 1}, {"ads_set_reward_callback", 1}, {"ads_event", 1}, {"ads_event_preload", 1},
    {"ads_setup", 2}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"shop_leave_rating", 4}, {"Zolt_LeaveRating", 4},
    {"facebook_init", 0}, {"facebook_logout", 0}, {"facebook_login", 2}, {"facebook_status", 0},
    {"facebook_graph_request", 4}, {"facebook_dialog", 3}, {"facebook_post_message", 7},
    {"facebook_send_invite", 5}, {"facebook_launch_offerwall", 1}, {"facebook_user_id", 0},
    {"facebook_accesstoken", 0}, {"facebook_check_permission", 1}, {"facebook_request_read_permissions", 1},
    {"facebook_request_publish_permissions", 1}, {"openfeint_start", 0}, {"Zolt_OF_StartDashboard", 0},
    {"achievement_map_achievement", 2}, {"Zolt_OF_AddAchievement", 2}, {"achievement_map_leaderboard", 3},
    {"Zolt_OF_AddLeaderboard", 3}, {"openfeint_send_challenge", 3}, {"Zolt_OF_SendChallenge", 3},
    {"openfeint_send_social", 3}, {"Zolt_OF_SendSocial", 3}, {"openfeint_send_invite", 1},
    {"Zolt_OF_SendInvite", 1}, {"openfeint_set_url", 1}, {"Zolt_OF_SetURL", 1}, {"openfeint_send_result", 2},
    {"Zolt_OF_SendChallengeResult", 2}, {"openfeint_accept_challenge", 0}, {"Zolt_OF_AcceptChallenge", 0},
    {"achievement_login_status", 0}, {"Zolt_OF_IsOnline", 0}, {"gravemakerLogin", 2}, {"gravemakerSave", 2},
    {"gravemakerLoad", 1}, {"gravemakerIsLoggedIn", 0}, {"gravemakerIsLoaded", 0}, {"immersion_play_effect", 1},
    {"immersion_stop", 0}, {"analytics_event", 1}, {"analytics_event_ext", -1}, {"os_powersave_enable", 1},
    {"os_lock_orientation", 1}, {"Zolt_GetPlatform", 0}, {"Zolt_GetCPUDetails", 0}, {"Zolt_GetSessionKey", 0},
    {"Zolt_GetDevice", 0}, {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0},
    {"Zolt_GetTiltX", 0}, {"Zolt_GetTiltY", 0}, {"Zolt_GetTiltZ", 0}, {"device_is_keypad_open", 0},
    {"Zolt_IsKeypadOpen", 0}, {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0},
    {"winphone_tile_title", 1}, {"winphone_tile_count", 1}, {"winphone_tile_back_title", 1},
    {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1}, {"winphone_tile_front_image", 1},
    {"winphone_tile_front_image_small", 1}, {"winphone_tile_front_image_wide", 1}, {"winphone_tile_back_image", 1},
    {"winphone_tile_back_image_wide", 1}, {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1}, {"winphone_tile_icon_image", 1}, {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_small_background_image", 1},
    {"winphone_tile_cycle_images", -1},
};

// The tile stubs, the left column of their table top to bottom, then the right.
const Expected kWin8[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0}, {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6}, {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3}, {"win8_share_screenshot", 2}, {"win8_share_file", 3}, {"win8_share_url", 3},
    {"win8_share_text", 3}, {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1}, {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8}, {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2}, {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2}, {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1}, {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1}, {"win8_livetile_notification_end", 0},
};

// Order matters here as in the tables above: entry i must sit i places after the first name in the
// registry.
const Expected kPush[] = {
    {"push_local_notification", 4},
    {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1},
    {"push_cancel_local_notification", 1},
};


// Every registrar of these families, with the debug console written to a file.
struct OtherPlatforms : testing::Test {
    // Copied when the fixture is built, before SetUp changes headless, so that TearDown can put
    // the global settings back as they were.
    LaunchSettings saved = g_Launch;
    // Lives as long as the fixture, so the directory outlasts TearDown, where the console lets go
    // of the file in it.
    qbtest::TempDir dir;
    void SetUp() override {
        g_Launch.headless = true;
        Console_SetHeadless(true);
        // Starts from an empty registry. Records left by another fixture could break up the runs
        // that ExpectRun walks or supply a name that these registrars must not bring.
        Function_Free();
        Zolt_RegisterFunctions();
        Win8_RegisterFunctions();
        Push_RegisterFunctions();
        // The error flag is global, so it is cleared here for LastError() to start out as an empty
        // text.
        ErrorReport_SetOccurred(false);
        // Set only after the registrars have run: Push_RegisterFunctions logs a text of its own,
        // which would otherwise be the first thing Logged() returns and fail the tests that expect
        // silence.
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    }
    void TearDown() override {
        // Detaches the console while the directory still exists, so that later output does not go
        // to a file of a finished test.
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        Function_Free();
        ErrorReport_SetOccurred(false);
        g_Launch = saved;
    }
    // What the debug console took since the last look.
    std::string Logged() {
        // Reads the whole file each time and cuts off the part seen before: with 40 bytes seen and
        // 58 in the file, the last 18 come back. Text counts only once the console has written it
        // out to the file.
        const std::string all = qbtest::ReadFile(dir.file("debug.txt"));
        // A position equal to the size is allowed and gives an empty text, which is how a quiet
        // builtin shows. A file shorter than the position would make substr throw, so the file
        // must not be cut back during a test.
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    // The fixture is built anew for each test, with a new directory, so the position starts at 0
    // each time.
    size_t seen = 0;
    // Finds the record by name and runs its function directly, with null for both instances. The
    // record's argument count is not enforced on this path, which lets the tests pass too few or
    // too many arguments and see what the builtin itself does about it.
    void Call(Value& out, const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        // A failed assertion leaves only this method; the calling test runs on with out as it was.
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        // Made undefined before the call, so a builtin that writes no result shows as
        // VALUE_UNDEFINED and the answer of an earlier call cannot pass for a new one.
        RValue_SetUndefined(&out.v);
        // With no arguments, data() may be null, so a builtin has to go by the count before it
        // reads an argument.
        Function_Record(index)->function(&out.v, nullptr, nullptr, int(args.size()), args.data());
        // The vector does not release what its values hold, so the arguments are freed here, once
        // the builtin is done with them. A test must not use them again afterwards.
        for (RValue& a : args) RValue_Free(&a);
    }
    // Gives an empty text both when the flag is clear and when there is no report. The flag
    // outlives a call, so a test that expects reports from several calls must clear it in between
    // to know which call made the last one.
    std::string LastError() const {
        return ErrorReport_Occurred() && ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    }
    // Goes through the records from the start and gives the first exact match. The -1 for an
    // unknown name is also used to show that a builtin is not registered.
    int IndexOf(const char* name) const {
        for (int i = 0; i < Function_Count(); ++i) {
            if (std::string(Function_Record(i)->name) == name) return i;
        }
        return -1;
    }
};

// Checks that the names follow one another from `first` on, each with its count and flag.
template <size_t N>
void ExpectRun(int first, const Expected (&names)[N], bool flag) {
    // IndexOf gives -1 when the first name is missing; stopping here keeps that from being used as
    // a position.
    ASSERT_GE(first, 0) << names[0].name;
    for (size_t i = 0; i < N; ++i) {
        const BuiltinFunctionRecord* r = Function_Record(first + int(i));
        // Ends the walk when a position has no record, before the pointer is read through below.
        ASSERT_NE(r, nullptr) << names[i].name;
        // A wrong name does not stop the loop. The first position printed is where the order
        // broke; the later ones may only follow from the shift.
        EXPECT_STREQ(r->name, names[i].name) << "position " << i;
        EXPECT_EQ(r->argumentCount, names[i].count) << names[i].name;
        // Compared as a truth value, so any non-zero flag in the record counts as set.
        EXPECT_EQ(r->flag != 0, flag) << names[i].name;
    }
}

TEST_F(OtherPlatforms, RegisteredInOrderWithTheirCountsAndFlags) {
    // Looked up rather than fixed, since other records, sha1_file among them, come before the
    // stubs.
    const int stubs = IndexOf("ps4_share_screenshot_enable");
    ExpectRun(stubs, kStubs, true);
    // The services have to start directly after the last stub, so a builtin registered between the
    // two tables fails here even if both runs are whole in themselves.
    ExpectRun(stubs + int(std::size(kStubs)), kServices, false);
    // The tile and push runs are each found by their own first name, so their place relative to
    // the other families is left open.
    ExpectRun(IndexOf("win8_livetile_tile_notification"), kWin8, false);
    ExpectRun(IndexOf("push_local_notification"), kPush, false);
    // After the digests; the window builtins belong to the misc registrar.
    EXPECT_LT(IndexOf("sha1_file"), stubs);
    EXPECT_EQ(IndexOf("set_program_priority"), -1);
}

// What counts as neutral differs by builtin: the console stubs give -1, the availability, size and
// tilt questions 0, text questions mostly an empty string, and calls with nothing to answer leave
// the result undefined. Zolt_GetDevice gives -1 although it stands in the flag 0 table.
TEST_F(OtherPlatforms, NeutralResults) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind;  // of the result
        // Looked at only when kind is VALUE_REAL; in the other rows the 0 just fills the place.
        double number;
        // Null skips the text check, while an empty string is a real expectation, so the test goes
        // by the pointer and not by the length.
        const char* text;
    };
    Case cases[] = {
        {"xboxone_get_user_count", {}, VALUE_REAL, -1, nullptr},
        {"xboxone_fire_event", {Str("e"), Real(1), Real(2)}, VALUE_REAL, -1, nullptr},
        {"ads_interstitial_available", {}, VALUE_REAL, 0, nullptr},
        {"ads_get_display_width", {Real(4)}, VALUE_REAL, 0, nullptr},
        {"ads_enable", {Real(0), Real(0), Real(1)}, VALUE_UNDEFINED, 0, nullptr},
        {"facebook_status", {}, VALUE_STRING, 0, "IDLE"},
        {"facebook_user_id", {}, VALUE_STRING, 0, ""},
        {"facebook_check_permission", {Str("email")}, VALUE_REAL, 0, nullptr},
        {"openfeint_accept_challenge", {}, VALUE_STRING, 0, ""},
        {"gravemakerLoad", {Str("slot")}, VALUE_STRING, 0, ""},
        {"achievement_map_leaderboard", {Str("a"), Str("b"), Real(3)}, VALUE_UNDEFINED, 0, nullptr},
        {"os_lock_orientation", {Real(0)}, VALUE_REAL, 0, nullptr},
        {"Zolt_GetDevice", {}, VALUE_REAL, -1, nullptr},
        {"device_get_tilt_z", {}, VALUE_REAL, 0, nullptr},
        {"extension_stubfunc_string", {}, VALUE_STRING, 0, ""},
    };
    for (Case& c : cases) {
        Value out;
        // The row gives up its arguments here, as Call frees them; the name and the expected
        // values stay usable for the checks below.
        Call(out, c.name, std::move(c.args));
        EXPECT_EQ(out.kind(), c.kind) << c.name;
        // The number in the value has a meaning only for VALUE_REAL, so it is not compared for
        // strings or undefined results.
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(out.v.val, c.number) << c.name;
        }
        if (c.text) {
            EXPECT_EQ(out.text(), c.text) << c.name;
        }
        // The flag is not cleared between rows, so a report from one row shows again in the rows
        // after it; the first failing name is the one to look at.
        EXPECT_EQ(LastError(), "") << c.name;
    }
    // A single look after the loop covers the output of all the rows together.
    EXPECT_EQ(Logged(), "") << "none of these logs";
}

// The rows hold both ends of the range: slots 0 and 4 pass, -1 and 5 are reported. For ads_move
// the slot is the third argument, so 5, 6, 0 passes while 0, 0, 7 does not. Zolt_DisableAds is
// registered with no arguments, yet a slot passed to it is still checked.
TEST_F(OtherPlatforms, AdvertSlotsAboveFourOrNegativeAreReported) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        bool reported;
    };
    Case cases[] = {
        {"ads_disable", {Real(4)}, false},
        {"ads_disable", {Real(5)}, true},
        {"ads_disable", {Real(-1)}, true},
        {"ads_move", {Real(5), Real(6), Real(0)}, false},
        {"ads_move", {Real(0), Real(0), Real(7)}, true},
        {"Zolt_DisableAds", {Real(9)}, true},
        {"Zolt_DisableAds", {}, false},  // no slot passed: nothing to check, nothing read past the arguments
        {"ads_get_display_height", {Real(0)}, false},
    };
    for (Case& c : cases) {
        // Without this, a row that expects silence would still see the message of the reported row
        // before it.
        ErrorReport_SetOccurred(false);
        Value out;
        Call(out, c.name, std::move(c.args));
        EXPECT_EQ(LastError(), c.reported ? "Illegal advertising slot number" : "") << c.name;
    }
    ErrorReport_SetOccurred(false);
    Value out;
    // Kept apart from the table because the result matters too. Slot 4 gives the number 0 in
    // NeutralResults; slot 5 gives no result, so the undefined value set by Call is still there.
    Call(out, "ads_get_display_width", {Real(5)});
    EXPECT_EQ(LastError(), "Illegal advertising slot number");
    EXPECT_EQ(out.kind(), uint32_t(VALUE_UNDEFINED)) << "a bad slot leaves the result undefined";
}

TEST_F(OtherPlatforms, AnalyticsPairsMustBeTextThenNumber) {
    Value out;
    // The first argument is the event and the pairs start after it. Of the six values here, score
    // with 10 and time with 3 make two whole pairs, and "odd" is left over.
    Call(out, "analytics_event_ext", {Str("level"), Str("score"), Real(10), Str("time"), Real(3), Str("odd")});
    EXPECT_EQ(LastError(), "") << "whole pairs only; the unpaired last is ignored";
    // The first pair is good and the second starts with a number, so the check has to go through
    // the pairs and not stop at the first.
    Call(out, "analytics_event_ext", {Str("level"), Str("score"), Real(10), Real(1), Real(3)});
    EXPECT_EQ(LastError(), "malformed analytics parameter must be string, number pair");
    // The next call must raise the same message again, which proves something only once the old
    // report is gone.
    ErrorReport_SetOccurred(false);
    // A text that reads as a number is not converted: "10" in the number's place makes the pair
    // malformed.
    Call(out, "analytics_event_ext", {Str("level"), Str("score"), Str("10")});
    EXPECT_EQ(LastError(), "malformed analytics parameter must be string, number pair");
}

// The builtins differ in what they check. A wrong kind or count gives a usage line for the title,
// while winphone_tile_count takes a text without complaint. winphone_tile_background_color stays
// silent on a text, and winphone_tile_wide_content with one argument is silent but still answers
// 0.
TEST_F(OtherPlatforms, PhoneTilesLogOneLineEach) {
    const std::string unsupported = "Windows Phone functionality not supported on this platform\n";
    struct Case {
        const char* name;
        std::vector<RValue> args;
        // The whole text expected from the call, line end included; empty means that nothing may
        // be logged.
        std::string line;
        // True asks for the number 0; false asks that the builtin leave the undefined value that
        // Call put there.
        bool resultZero;
    };
    Case cases[] = {
        {"winphone_tile_title", {Str("Hi")}, unsupported, true},
        {"winphone_tile_title", {Real(1)}, "incorrect arguments to winphone_tile_title( title )\n", true},
        {"winphone_tile_front_image_small", {}, "incorrect arguments to winphone_tile_front_image_small( filename )\n",
         true},
        {"winphone_tile_back_content_wide", {Str("a"), Str("b")},
         "incorrect arguments to winphone_tile_back_content_wide( content )\n", true},
        {"winphone_tile_count", {Str("not a count")}, unsupported, false},
        {"winphone_tile_background_colour", {Real(255)}, unsupported, false},
        {"winphone_tile_background_color", {Str("red")}, "", false},
        {"winphone_tile_wide_content", {Str("a"), Str("b")}, unsupported, true},
        {"winphone_tile_wide_content", {Str("a")}, "", true},
        {"winphone_tile_cycle_images", {Str("a.png"), Str("b.png"), Str("c.png")}, unsupported, true},
    };
    for (Case& c : cases) {
        Value out;
        Call(out, c.name, std::move(c.args));
        // Compared whole, so a second line fails the row as well. Each look moves the read
        // position, so a row sees its own output only.
        EXPECT_EQ(Logged(), c.line) << c.name;
        EXPECT_EQ(out.kind(), uint32_t(c.resultZero ? VALUE_REAL : VALUE_UNDEFINED)) << c.name;
        if (c.resultZero) {
            EXPECT_EQ(out.v.val, 0) << c.name;
        }
        EXPECT_EQ(LastError(), "") << c.name;
    }
    std::vector<RValue> ten;
    // Ten is one more than the nine file names the usage line allows.
    for (int i = 0; i < 10; ++i) ten.push_back(Str("x.png"));
    Value out;
    Call(out, "winphone_tile_cycle_images", std::move(ten));
    const std::string line =
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n";
    // Only the start of the log is compared, which leaves open what the error report itself may
    // write after the line.
    EXPECT_EQ(Logged().substr(0, line.size()), line) << "the line comes before the report";
    // Too many images are an error for the script as well as a logged line, unlike the two
    // arguments to winphone_tile_back_content_wide above, which are only logged.
    EXPECT_EQ(LastError(), "Illegal argument count");
}

TEST_F(OtherPlatforms, TileStubsLogEveryCallAndPushGettersAreQuiet) {
    Value out;
    Call(out, "win8_share_text", {Str("a"), Str("b"), Str("c")});
    // Uses out again; Call makes it undefined first, so the 0 checked below comes from this call
    // and not from win8_share_text.
    Call(out, "win8_search_disable");
    // Two calls give two equal lines: the message is not held back after its first appearance.
    EXPECT_EQ(Logged(), "Windows8 functionality not supported\nWindows8 functionality not supported\n");
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.v.val, 0);

    // Of the push stubs, this one answers 0 and logs, while the three called below answer -1 in
    // silence.
    Call(out, "push_local_notification", {Real(10), Str("t"), Str("m"), Str("d")});
    EXPECT_EQ(out.v.val, 0);
    EXPECT_EQ(Logged(), "Push notification functionality not supported on this platform\n");
    // A script's walk over local notifications stops at the first -1.
    for (const char* getter : {"push_get_first_local_notification", "push_get_next_local_notification",
                               "push_cancel_local_notification"}) {
        Call(out, getter, {Real(0)});
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << getter;
        EXPECT_EQ(out.v.val, -1) << getter;
    }
    EXPECT_EQ(Logged(), "") << "the getters log nothing";

    // SetUp has already run this registrar, but before the debug file was set, so it is run again
    // here to catch its text. This comes last because it registers the push names a second time;
    // TearDown then frees the registry.
    Push_RegisterFunctions();
    EXPECT_EQ(Logged(), "InitPushFunctions...") << "no line end";
}

}  // namespace
