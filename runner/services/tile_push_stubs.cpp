// Live tiles, app bars, sharing, charms, search, secondary tiles and local
// push notifications of other platforms: each answers a fixed neutral result.
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/services/platform_services.h"

namespace {

// Gives each stub the signature Function_Add expects. Only result is named, so a body written with
// it cannot use the script's arguments.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue*)

// Shared by all the names in kWin8. It answers 0 and logs on each call, so a script calling it
// every frame fills the console.
QB_BUILTIN(F_Win8Stub) {
    RValue_SetReal(result, 0);
    dbg_csol->Output("Windows8 functionality not supported\n");
}
// Answers 0 with its own message, unlike the quiet F_PushNone.
QB_BUILTIN(F_PushLocalNotification) {
    RValue_SetReal(result, 0);
    dbg_csol->Output("Push notification functionality not supported on this platform\n");
}
// No notification is ever queued: a walk over them ends at once, quietly.
QB_BUILTIN(F_PushNone) { RValue_SetReal(result, -1); }

// One row of the registration table: the name scripts use and how many arguments it is registered
// with.
struct Win8Name {
    const char* name;
    int argumentCount;
};

// The counts still matter although the stub ignores its arguments, because they are passed to
// Function_Add with the name.
const Win8Name kWin8[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};
// Divides the table's size by that of one row. Adding or removing a name stops the build until 33
// is changed to match.
static_assert(sizeof kWin8 / sizeof kWin8[0] == 33);

}  // namespace

// Registers each row with the same handler, so a new name needs a table row and no new function.
void Win8_RegisterFunctions() {
    for (const Win8Name& w : kWin8) Function_Add(w.name, F_Win8Stub, w.argumentCount, false);
}

void Push_RegisterFunctions() {
    dbg_csol->Output("InitPushFunctions...");
    Function_Add("push_local_notification", F_PushLocalNotification, 4, false);
    // First, next and cancel share one handler, so all three answer -1. A loop that asks for the
    // first notification and stops on a negative number never runs its body.
    Function_Add("push_get_first_local_notification", F_PushNone, 1, false);
    Function_Add("push_get_next_local_notification", F_PushNone, 1, false);
    Function_Add("push_cancel_local_notification", F_PushNone, 1, false);
}

// Nothing to poll: no notification arrives on this platform.
void Notifications_Poll() {}
