// The overlay, screenshots the player asks for through the store, the user's
// names and ids, the application id and the game's languages.

#include <memory>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/load_save.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// Two callback receivers, made in the Init functions and destroyed in the Shutdown ones, turn what
// the store reports into flags that script calls read later. The remaining calls ask the store's
// interfaces directly and test them for null first. The receivers register and unregister through
// Steam_Library(), so the library has to be there when Init runs and still be there at Shutdown.
// The user name lookup differs from the rest: it returns a request id and can deliver the name as
// an event.
bool g_overlayActive = false;
bool g_screenshotRequested = false;
std::unique_ptr<SteamCallback<OverlayActivatedRecord>> g_overlay;
std::unique_ptr<SteamCallback<ScreenshotRequestedRecord>> g_screenshots;

// Indexed by the script's dialog number, so the order is part of the script interface: 0 is
// "Friends", 5 is "Achievements".
constexpr const char* kDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};

const char* Text(RValue* args, int n) {
    const char* s = ZZGS(args, n);
    return s ? s : "";
}

}  // namespace

// SetUndefined comes first because it sets the kind itself; the kind and the 64-bit value then go
// in directly, with no trip through a double.
void Steam_SetInt64(RValue* result, int64_t value) {
    RValue_SetUndefined(result);
    result->kind = VALUE_INT64;
    result->v64 = value;
}

void Steam_SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1 : 0); }

void Steam_Screenshots_Init() {
    g_screenshotRequested = false;
    g_screenshots = std::make_unique<SteamCallback<ScreenshotRequestedRecord>>(
        [](const ScreenshotRequestedRecord&) { g_screenshotRequested = true; });
    // Hooked after the receiver exists, so a request that follows the hook finds something to take
    // it.
    if (SteamScreenshots* s = Steam_ScreenshotsInterface()) s->HookScreenshots(true);
}

// Destroying the receiver is what unregisters it.
void Steam_Screenshots_Shutdown() { g_screenshots.reset(); }

void Steam_Friends_Init() {
    // Cleared at each start, so an overlay left open in an earlier run is not reported as active.
    g_overlayActive = false;
    g_overlay = std::make_unique<SteamCallback<OverlayActivatedRecord>>([](const OverlayActivatedRecord& r) {
        g_overlayActive = r.active;
        dbg_csol->Output(r.active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    });
}

void Steam_Friends_Shutdown() { g_overlay.reset(); }

void SB_activate_overlay(RValue* result, int, RValue* args) {
    const int32_t dialog = ZZGI32(args, 0);
    SteamFriends* f = Steam_FriendsInterface();
    // The upper bound is the last index of kDialogs and has to change with that table.
    if (dialog < 0 || dialog > 5 || !f) {
        RValue_SetReal(result, 0);
        return;
    }
    f->ActivateGameOverlay(kDialogs[dialog]);
    RValue_SetReal(result, 1);
}

void SB_is_overlay_enabled(RValue* result, int, RValue*) {
    SteamUtils* u = Steam_UtilsInterface();
    Steam_SetBool(result, u && u->IsOverlayEnabled());
}

// Needs the receiver as well as the flag, since the flag keeps its last value after shut-down.
void SB_is_overlay_activated(RValue* result, int, RValue*) { Steam_SetBool(result, g_overlay && g_overlayActive); }

void SB_get_persona_name(RValue* result, int, RValue*) {
    SteamFriends* f = Steam_FriendsInterface();
    RValue_SetString(result, f ? f->GetPersonaName().c_str() : "Unknown");
}

void SB_activate_overlay_browser(RValue* result, int, RValue* args) {
    const char* url = Text(args, 0);
    if (SteamFriends* f = Steam_FriendsInterface()) f->ActivateGameOverlayToWebPage(url);
    RValue_SetReal(result, 1);
}

void SB_activate_overlay_user(RValue* result, int, RValue* args) {
    const char* dialog = Text(args, 0);
    const int64_t user = ZZGI64(args, 1);
    if (SteamFriends* f = Steam_FriendsInterface()) f->ActivateGameOverlayToUser(dialog, uint64_t(user));
    RValue_SetReal(result, 1);
}

void SB_activate_overlay_store(RValue* result, int, RValue* args) {
    const int32_t app = ZZGI32(args, 0);
    if (SteamFriends* f = Steam_FriendsInterface()) f->ActivateGameOverlayToStore(uint32_t(app), 0);
    RValue_SetReal(result, 1);
}

// The script gets a request id at once. When the store has no fetch to make, the name is posted as
// an event carrying the same id, so the script can match the two.
void SB_get_user_persona_name(RValue* result, int, RValue* args) {
    const uint64_t user = uint64_t(ZZGI64(args, 0));
    SteamFriends* f = Steam_FriendsInterface();
    // A null interface counts as fetching, which lets the block below use f without another test.
    const bool fetching = !f || f->RequestUserInformation(user, true);
    const int32_t id = Steam_TakeRequestId();
    if (!fetching) {
        const int32_t map = DsMap_Create();
        DsMap_AddReal(map, "id", id);
        DsMap_AddString(map, "event_type", "user_persona_name");
        DsMap_AddString(map, "persona_name", f->GetFriendPersonaName(user).c_str());
        // Kept as a 64-bit integer, since a double is exact only up to 2^53.
        DsMap_AddInt64(map, "steamid", int64_t(user));
        Steam_PostEvent(map);
    }
    RValue_SetReal(result, id);
}

// Reading the request also clears it, so the script sees true once; several requests between two
// reads count as one.
void SB_is_screenshot_requested(RValue* result, int, RValue*) {
    Steam_SetBool(result, g_screenshotRequested);
    g_screenshotRequested = false;
}

void SB_send_screenshot(RValue* result, int, RValue* args) {
    const char* file = Text(args, 0);
    const int32_t width = ZZGI32(args, 1), height = ZZGI32(args, 2);
    // Looks in the save location first and then through the read mapping. No file, a path of 1024
    // characters or more, or no interface gives -1.
    std::string path = LoadSave_FindExisting(LoadSave_MapSaveName(file));
    if (path.empty()) path = LoadSave_FindExisting(LoadSave_MapReadName(file));
    SteamScreenshots* s = Steam_ScreenshotsInterface();
    if (path.empty() || path.size() >= 1024 || !s) {
        dbg_csol->Output("steam_send_screenshot: failed to find file %s\n", file);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, s->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}

void SB_is_user_logged_on(RValue* result, int, RValue*) { Steam_SetBool(result, Steam_LoggedOn()); }

void SB_get_user_steam_id(RValue* result, int, RValue*) {
    SteamUser* u = Steam_UserInterface();
    Steam_SetInt64(result, u ? int64_t(u->GetSteamID()) : 0);
}

void SB_get_user_account_id(RValue* result, int, RValue*) {
    SteamUser* u = Steam_UserInterface();
    // The cast keeps the low 32 bits of the id: 4294967301, which is 2^32 + 5, gives 5. A double
    // holds any such value exactly, so a plain real is enough here, unlike for the full id.
    RValue_SetReal(result, u ? double(uint32_t(u->GetSteamID())) : 0);
}

void SB_get_app_id(RValue* result, int, RValue*) { RValue_SetReal(result, double(Steam_OwnAppId())); }

void SB_current_game_language(RValue* result, int, RValue*) {
    SteamApps* a = Steam_AppsInterface();
    // Without the interface the script gets an empty string, as it does for the list of available
    // languages.
    RValue_SetString(result, a ? a->GetCurrentGameLanguage().c_str() : "");
}

void SB_available_languages(RValue* result, int, RValue*) {
    SteamApps* a = Steam_AppsInterface();
    RValue_SetString(result, a ? a->GetAvailableGameLanguages().c_str() : "");
}
