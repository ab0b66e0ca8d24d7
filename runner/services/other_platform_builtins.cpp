/*
 * Gives scripts written for consoles, phones and online services something to call on a platform
 * that has none of them. Names in the first table share one function that answers -1 without
 * looking at its arguments. Those in the second table have small functions that read some
 * arguments, so that wrong kinds are noticed, and then answer with a neutral value or leave the
 * result untouched. The phone-tile builtins also write a line to the console. Nothing is kept
 * between calls, and one register function at the end walks both tables.
 */
#include "runner/services/other_platform_builtins.h"

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// Given to Function_Add in place of an argument count for names that take a varying number.
// F_AnalyticsEventExt and F_TileCycleImages, registered this way, therefore look at argc
// themselves.
constexpr int kAny = -1;
// The bound AdSlotValid tests against: 4 passes, while 5 and -1 are reported.
constexpr int kAdSlots = 5;  // slots 0 to 4

// Holds no function, because all rows run F_PlatformStub. A name that needs its own answer or
// argument checks belongs in kServices, whose rows carry a function.
struct Stub {
    const char* name;
    int argumentCount;
};

// Console and service names that answer -1 here.
const Stub kPlatformStubs[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1},
    {"xboxone_get_user_count", 0}, {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1}, {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1}, {"xboxone_gamedisplayname_for_user", 1}, {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1}, {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1}, {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2}, {"xboxone_sponsor_for_user", 2}, {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4}, {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_generate_player_session_id", 0}, {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0}, {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0}, {"xboxone_suspend", 0}, {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3}, {"xboxone_fire_event", kAny}, {"xboxone_get_stats_for_user", kAny},
    {"xboxone_stats_setup", 2}, {"xboxone_set_rich_presence", 3}, {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3}, {"xboxone_matchmaking_start", 1}, {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1}, {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3}, {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4}, {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2}, {"xboxone_chat_set_muted", 1},
    {"xboxone_set_service_configuration_id", 1}, {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1}, {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1}, {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_remote", 1}, {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1}, {"xboxlive_user_id_for_user", 1}, {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 2}, {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2}, {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2}, {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4}, {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0}, {"xboxlive_fire_event", kAny}, {"xboxlive_get_stats_for_user", kAny},
    {"xboxlive_stats_setup", 2}, {"xboxlive_set_rich_presence", 3}, {"xboxlive_matchmaking_create", 4},
    {"xboxlive_matchmaking_find", 3}, {"xboxlive_matchmaking_start", 1}, {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3}, {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4}, {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2}, {"xboxlive_chat_set_muted", 2},
    {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 1}, {"uwp_check_privilege", 3},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0}, {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3}, {"psn_post_leaderboard_score_comment", 4}, {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 4}, {"psn_name_for_user", 1}, {"psn_default_user", 0},
    {"psn_user_for_pad", 1}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1}, {"psn_get_tus_data", 2}, {"psn_set_tus_data", 4}, {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3}, {"psn_delete_tus_data", 2}, {"psn_content_restriction_add", 2},
    {"psn_net_check", 1}, {"psn_setup_trophies", 0}, {"psn_tick", 0}, {"psn_init_trophy", 1},
    {"psn_np_status", 1}, {"psn_show_error_dialog", 1}, {"psn_check_free_space", 2},
    {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2}, {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1}, {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1}, {"matchmaking_session_set_open", 1},
    {"matchmaking_reset_find_params", 0}, {"matchmaking_add_find_param", 3}, {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1}, {"matchmaking_session_leave", 1}, {"matchmaking_session_update", 1},
    {"matchmaking_start", 2}, {"matchmaking_stop", 0}, {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0}, {"matchmaking_join_invite", 1},
    {"video_open", 1}, {"video_close", 0}, {"video_draw", 0}, {"video_set_volume", 1},
};

// Reads the first `count` arguments that were passed with one getter, so a
// wrong kind is reported as it would be by a service that uses them.
void ReadTexts(RValue* args, int argc, int count) {
    // Stopping at argc keeps the loop inside the arguments passed: with count 4 and two arguments,
    // indexes 0 and 1 are read. The text itself is dropped, as the getter is called for its check
    // alone.
    for (int i = 0; i < count && i < argc; ++i) ZZGS(args, i);
}
// The counterpart of ReadTexts for reals, with the same stop at argc. Both start at index 0, so
// builtins that mix kinds read their later arguments with a loop or a test of their own.
void ReadNumbers(RValue* args, int argc, int count) {
    for (int i = 0; i < count && i < argc; ++i) ZZGR(args, i);
}

// False, after the report, for a slot no advert can have.
bool AdSlotValid(RValue* args, int argc, int n) {
    if (n >= argc) return true;  // nothing to check: the slot was not passed
    // Reached only when argument n exists, so the read stays within the array.
    const int32_t slot = ZZGI32(args, n);
    if (slot < 0 || slot >= kAdSlots) {
        Error_Report("Illegal advertising slot number", false);
        return false;
    }
    return true;
}

// The shared answer of the first table. It reads no arguments, so their kinds make no difference
// here.
QB_BUILTIN(F_PlatformStub) { RValue_SetReal(result, -1); }
// Leaves the result as the caller set it up, unlike F_Zero, which stores a number. Swapping one
// for the other changes what a script gets back.
QB_BUILTIN(F_Nothing) {}
QB_BUILTIN(F_Zero) { RValue_SetReal(result, 0); }
// Answers Zolt_GetDevice with -1, the same value the os_device variable reports.
QB_BUILTIN(F_MinusOne) { RValue_SetReal(result, -1); }
// For names whose callers expect text, such as facebook_user_id: an empty string keeps the result
// a string where a 0 would change its kind.
QB_BUILTIN(F_EmptyText) { RValue_SetString(result, ""); }
QB_BUILTIN(F_ReadOneText) { ReadTexts(args, argc, 1); }
QB_BUILTIN(F_ReadTwoTexts) { ReadTexts(args, argc, 2); }
QB_BUILTIN(F_ReadThreeTexts) { ReadTexts(args, argc, 3); }
QB_BUILTIN(F_ReadFourTexts) { ReadTexts(args, argc, 4); }
QB_BUILTIN(F_ReadOneNumber) { ReadNumbers(args, argc, 1); }

// Registered with five arguments, of which the first two are read, as integers.
QB_BUILTIN(F_EnableAds) {
    for (int i = 0; i < 2 && i < argc; ++i) ZZGI32(args, i);
}
QB_BUILTIN(F_AdsEnable) { ReadNumbers(args, argc, 3); }
// The answer of the check is dropped: with no advert to remove, the call is made for the error
// report on a bad slot.
QB_BUILTIN(F_AdsDisable) { AdSlotValid(args, argc, 0); }
// The slot comes last, at index 2, after two plain numbers. Reading in index order means a fault
// in the numbers is met before one in the slot.
QB_BUILTIN(F_AdsMove) {
    ReadNumbers(args, argc, 2);
    AdSlotValid(args, argc, 2);
}
// Width and height both answer 0 for a valid slot, and also when no slot was passed. A bad slot is
// reported and leaves the result unwritten.
QB_BUILTIN(F_AdsDisplaySize) {
    if (AdSlotValid(args, argc, 0)) RValue_SetReal(result, 0);
}
// Two arguments are registered, and the first is read as text.
QB_BUILTIN(F_AdsSetup) { ReadTexts(args, argc, 1); }

// Reads its two arguments as numbers and answers 0, whatever they hold.
QB_BUILTIN(F_FacebookLogin) {
    ReadNumbers(args, argc, 2);
    RValue_SetReal(result, 0);
}
// A fixed status text: F_FacebookLogin stores nothing, so the status does not change after a login
// call.
QB_BUILTIN(F_FacebookStatus) { RValue_SetString(result, "IDLE"); }
// Two texts followed by two numbers. The second loop starts at index 2 and also stops at argc, so
// a call with three arguments reads one number and a call with two reads none.
QB_BUILTIN(F_FacebookGraphRequest) {
    ReadTexts(args, argc, 2);
    for (int i = 2; i < 4 && i < argc; ++i) ZZGR(args, i);
    RValue_SetReal(result, 0);
}
// One text, then up to two numbers at indexes 1 and 2.
QB_BUILTIN(F_FacebookDialog) {
    ReadTexts(args, argc, 1);
    for (int i = 1; i < 3 && i < argc; ++i) ZZGR(args, i);
    RValue_SetReal(result, 0);
}
QB_BUILTIN(F_FacebookPostMessage) {
    ReadTexts(args, argc, 7);
    RValue_SetReal(result, 0);
}
// Four texts and then a number at index 4, read only when a fifth argument was passed.
QB_BUILTIN(F_FacebookSendInvite) {
    ReadTexts(args, argc, 4);
    if (argc > 4) ZZGR(args, 4);
    RValue_SetReal(result, 0);
}
// The number at index 2 is read when exactly three arguments came in; with two, the texts alone
// are checked.
QB_BUILTIN(F_MapLeaderboard) {
    ReadTexts(args, argc, 2);
    if (argc == 3) ZZGR(args, 2);
}
// The reverse of most builtins here: the number comes first and the text second.
QB_BUILTIN(F_SendResult) {
    ReadNumbers(args, argc, 1);
    if (argc > 1) ZZGS(args, 1);
}

// Checks an event name followed by key and value pairs, and sends nothing. The pairs start at
// index 1, so five arguments make (5 - 1) / 2 = 2 pairs, at 1 and 2 and at 3 and 4. With four
// arguments the division leaves one pair, and the last argument is not looked at.
QB_BUILTIN(F_AnalyticsEventExt) {
    if (argc < 1) return;
    ZZGS(args, 0);
    const int pairs = (argc - 1) / 2;
    for (int p = 0; p < pairs; ++p) {
        const RValue& key = args[1 + 2 * p];
        const RValue& value = args[2 + 2 * p];
        // The kinds are compared directly rather than read through a getter, so a number given as
        // a string counts as malformed. The first bad pair ends the check, giving one report per
        // call however many pairs are wrong.
        if (RValue_Kind(&key) != VALUE_STRING || RValue_Kind(&value) != VALUE_REAL) {
            Error_Report("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
    // Both the plain and the extended analytics event go nowhere on this platform.
}
// Reads the setting as a boolean and discards it; the result is left alone.
QB_BUILTIN(F_PowersaveEnable) {
    if (argc > 0) ZZGB(args, 0);
}
// The orientation lock has nothing to lock on this platform.
QB_BUILTIN(F_LockOrientation) {
    ReadNumbers(args, argc, 1);
    RValue_SetReal(result, 0);
}
// No tilt sensor: every axis stays level.
QB_BUILTIN(F_Tilt) { RValue_SetReal(result, 0); }

// A phone-tile builtin whose right argument is exactly one string.
void WinPhoneTile(RValue* result, int argc, RValue* args, const char* wrongLine) {
    // The count is tested first, so args[0] is not touched when nothing was passed.
    const bool right = argc == 1 && RValue_Kind(&args[0]) == VALUE_STRING;
    // The message goes in as an argument of "%s" and not as the format, so a percent sign in it
    // would be printed as it stands. A wrong call gets its own console line, but no error report,
    // and the result is 0 in both cases.
    dbg_csol->Output("%s", right ? kWinPhoneUnsupported : wrongLine);
    RValue_SetReal(result, 0);
}

// Makes a tile builtin together with its wrong-usage line. The pieces are joined as adjacent
// string literals, so name and argument must be literals: F_TileTitle prints "incorrect arguments
// to winphone_tile_title( title )". The name should match the one in kServices, as nothing ties
// the two together.
#define QB_WINPHONE_TILE(fn, name, argument)                                                     \
    QB_BUILTIN(fn) {                                                                             \
        WinPhoneTile(result, argc, args, "incorrect arguments to " name "( " argument " )\n");  \
    }
QB_WINPHONE_TILE(F_TileTitle, "winphone_tile_title", "title")
QB_WINPHONE_TILE(F_TileBackTitle, "winphone_tile_back_title", "title")
QB_WINPHONE_TILE(F_TileBackContent, "winphone_tile_back_content", "content")
QB_WINPHONE_TILE(F_TileBackContentWide, "winphone_tile_back_content_wide", "content")
QB_WINPHONE_TILE(F_TileFrontImage, "winphone_tile_front_image", "filename")
QB_WINPHONE_TILE(F_TileFrontImageSmall, "winphone_tile_front_image_small", "filename")
QB_WINPHONE_TILE(F_TileFrontImageWide, "winphone_tile_front_image_wide", "filename")
QB_WINPHONE_TILE(F_TileBackImage, "winphone_tile_back_image", "filename")
QB_WINPHONE_TILE(F_TileBackImageWide, "winphone_tile_back_image_wide", "filename")
QB_WINPHONE_TILE(F_TileIconImage, "winphone_tile_icon_image", "filename")
QB_WINPHONE_TILE(F_TileSmallIconImage, "winphone_tile_small_icon_image", "filename")
QB_WINPHONE_TILE(F_TileSmallBackgroundImage, "winphone_tile_small_background_image", "filename")
#undef QB_WINPHONE_TILE

QB_BUILTIN(F_TileCount) { dbg_csol->Output("%s", kWinPhoneUnsupported); }
// Prints for exactly one real argument and is silent otherwise. The result is not written in
// either case, unlike the tile builtins made by the macro.
QB_BUILTIN(F_TileBackgroundColour) {
    if (argc == 1 && RValue_Kind(&args[0]) == VALUE_REAL) dbg_csol->Output("%s", kWinPhoneUnsupported);
}
// Looks at the number of arguments and not at their kinds: two of whatever kind bring the console
// line, another count brings none, and the answer is 0 either way.
QB_BUILTIN(F_TileWideContent) {
    if (argc == 2) dbg_csol->Output("%s", kWinPhoneUnsupported);
    RValue_SetReal(result, 0);
}
QB_BUILTIN(F_TileCycleImages) {
    // Stored first so that both ways out below return 0.
    RValue_SetReal(result, 0);
    // Accepts one to nine file names, all strings. The loop stops at the first argument of another
    // kind, and with a bad count it does not run at all: ten strings are refused without being
    // looked at.
    bool right = argc >= 1 && argc <= 9;
    for (int i = 0; right && i < argc; ++i) right = RValue_Kind(&args[i]) == VALUE_STRING;
    if (right) {
        dbg_csol->Output("%s", kWinPhoneUnsupported);
        return;
    }
    dbg_csol->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    // A wrong call is reported as an error as well as printed, which the other tile builtins do
    // not do. The same report covers a wrong kind, not just a wrong count.
    Error_Report("Illegal argument count", false);
}

// A script name with its function and argument count. Several names may share a function, as the
// tilt names do, so changing a shared function changes what each of them answers; give a name its
// own function if it alone should differ.
struct Registration {
    const char* name;
    BuiltinFunction function;
    int argumentCount;
};

// In the order scripts of other platforms list them: adverts and links,
// social and other services, then phone tiles.
const Registration kServices[] = {
    {"Zolt_EnableAds", F_EnableAds, 5},
    {"ads_enable", F_AdsEnable, 3},
    {"ads_disable", F_AdsDisable, 1},
    // Registered without arguments: a slot passed all the same is checked.
    {"Zolt_DisableAds", F_AdsDisable, 0},
    {"ads_move", F_AdsMove, 3},
    {"ads_get_display_width", F_AdsDisplaySize, 1},
    {"ads_get_display_height", F_AdsDisplaySize, 1},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"ads_engagement_launch", F_Nothing, 1},
    {"ads_set_reward_callback", F_Nothing, 1},
    {"ads_event", F_ReadOneText, 1},
    {"ads_event_preload", F_ReadOneText, 1},
    {"ads_setup", F_AdsSetup, 2},
    {"clickable_add", F_Nothing, 6},
    {"clickable_add_ext", F_Nothing, 8},
    {"clickable_change", F_Nothing, 4},
    {"clickable_change_ext", F_Nothing, 5},
    {"clickable_delete", F_Nothing, 1},
    {"clickable_exists", F_Nothing, 1},
    {"clickable_set_style", F_Nothing, 2},
    {"shop_leave_rating", F_ReadFourTexts, 4},
    {"Zolt_LeaveRating", F_ReadFourTexts, 4},

    {"facebook_init", F_Zero, 0},
    {"facebook_logout", F_Zero, 0},
    {"facebook_login", F_FacebookLogin, 2},
    {"facebook_status", F_FacebookStatus, 0},
    {"facebook_graph_request", F_FacebookGraphRequest, 4},
    {"facebook_dialog", F_FacebookDialog, 3},
    {"facebook_post_message", F_FacebookPostMessage, 7},
    {"facebook_send_invite", F_FacebookSendInvite, 5},
    {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_user_id", F_EmptyText, 0},
    {"facebook_accesstoken", F_EmptyText, 0},
    {"facebook_check_permission", F_Zero, 1},
    {"facebook_request_read_permissions", F_Zero, 1},
    {"facebook_request_publish_permissions", F_Zero, 1},
    {"openfeint_start", F_Nothing, 0},
    {"Zolt_OF_StartDashboard", F_Nothing, 0},
    {"achievement_map_achievement", F_ReadTwoTexts, 2},
    {"Zolt_OF_AddAchievement", F_ReadTwoTexts, 2},
    {"achievement_map_leaderboard", F_MapLeaderboard, 3},
    {"Zolt_OF_AddLeaderboard", F_MapLeaderboard, 3},
    {"openfeint_send_challenge", F_ReadThreeTexts, 3},
    {"Zolt_OF_SendChallenge", F_ReadThreeTexts, 3},
    {"openfeint_send_social", F_ReadThreeTexts, 3},
    {"Zolt_OF_SendSocial", F_ReadThreeTexts, 3},
    {"openfeint_send_invite", F_ReadOneText, 1},
    {"Zolt_OF_SendInvite", F_ReadOneText, 1},
    {"openfeint_set_url", F_ReadOneText, 1},
    {"Zolt_OF_SetURL", F_ReadOneText, 1},
    {"openfeint_send_result", F_SendResult, 2},
    {"Zolt_OF_SendChallengeResult", F_SendResult, 2},
    {"openfeint_accept_challenge", F_EmptyText, 0},
    {"Zolt_OF_AcceptChallenge", F_EmptyText, 0},
    {"achievement_login_status", F_Zero, 0},
    {"Zolt_OF_IsOnline", F_Zero, 0},
    {"gravemakerLogin", F_EmptyText, 2},
    {"gravemakerSave", F_EmptyText, 2},
    {"gravemakerLoad", F_EmptyText, 1},
    {"gravemakerIsLoggedIn", F_EmptyText, 0},
    {"gravemakerIsLoaded", F_EmptyText, 0},
    {"immersion_play_effect", F_ReadOneNumber, 1},
    {"immersion_stop", F_Nothing, 0},
    {"analytics_event", F_ReadOneText, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, kAny},
    {"os_powersave_enable", F_PowersaveEnable, 1},
    {"os_lock_orientation", F_LockOrientation, 1},
    {"Zolt_GetPlatform", F_Zero, 0},
    {"Zolt_GetCPUDetails", F_Zero, 0},
    {"Zolt_GetSessionKey", F_Zero, 0},
    {"Zolt_GetDevice", F_MinusOne, 0},
    {"device_get_tilt_x", F_Tilt, 0},
    {"device_get_tilt_y", F_Tilt, 0},
    {"device_get_tilt_z", F_Tilt, 0},
    {"Zolt_GetTiltX", F_Tilt, 0},
    {"Zolt_GetTiltY", F_Tilt, 0},
    {"Zolt_GetTiltZ", F_Tilt, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"Zolt_IsKeypadOpen", F_Zero, 0},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyText, 0},

    {"winphone_tile_title", F_TileTitle, 1},
    {"winphone_tile_count", F_TileCount, 1},
    {"winphone_tile_back_title", F_TileBackTitle, 1},
    {"winphone_tile_back_content", F_TileBackContent, 1},
    {"winphone_tile_back_content_wide", F_TileBackContentWide, 1},
    {"winphone_tile_front_image", F_TileFrontImage, 1},
    {"winphone_tile_front_image_small", F_TileFrontImageSmall, 1},
    {"winphone_tile_front_image_wide", F_TileFrontImageWide, 1},
    {"winphone_tile_back_image", F_TileBackImage, 1},
    {"winphone_tile_back_image_wide", F_TileBackImageWide, 1},
    {"winphone_tile_background_color", F_TileBackgroundColour, 1},
    {"winphone_tile_background_colour", F_TileBackgroundColour, 1},
    {"winphone_tile_icon_image", F_TileIconImage, 1},
    {"winphone_tile_small_icon_image", F_TileSmallIconImage, 1},
    {"winphone_tile_wide_content", F_TileWideContent, 2},
    {"winphone_tile_small_background_image", F_TileSmallBackgroundImage, 1},
    {"winphone_tile_cycle_images", F_TileCycleImages, kAny},
};

}  // namespace

// Registers the stubs first and then the services, in table order. A new name needs only a row in
// one of the tables. The last argument differs between the two loops, true for stubs and false for
// services, so moving a row from one table to the other changes that as well as the function it
// runs.
void OtherPlatform_RegisterFunctions() {
    for (const Stub& s : kPlatformStubs) Function_Add(s.name, F_PlatformStub, s.argumentCount, true);
    for (const Registration& r : kServices) Function_Add(r.name, r.function, r.argumentCount, false);
}
