/*
 * Answers script calls about the system, display, pointer devices, virtual keys and the running
 * game, and registers those calls and their constants by name. A builtin reads its arguments by
 * index, asks the platform, window, input or run-control layer, and writes its answer into the
 * result; where it returns early, the result stays as the caller handed it over. Room positions go
 * through the replaceable hooks in g_hooks, while raw and GUI positions come straight from the
 * frame's input state. Language lookups turn a locale name into a Windows primary language id and
 * then into a code, using the tables below. The two register functions put the constants and
 * builtins within reach of scripts.
 */
#include "runner/services/os_builtins.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/os/system_info.h"
#include "platform/window/window.h"
#include "runner/core/argument_getters.h"
#include "runner/core/clock.h"
#include "runner/core/constants.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/window.h"
#include "runner/input/input_builtins.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/load_save.h"
#include "runner/services/platform_events.h"
#include "runner/services/system_window_builtins.h"

namespace {

// os_windows: game code branches on this value, and games written for this
// runner expect the value it has always reported, whatever system runs it.
constexpr int kOsType = 0;
// Pointer devices run from 0 to 9. RawX, RawY and MouseToGui test against this bound before the
// position arrays are indexed, so it must not exceed the length of those arrays.
constexpr int kDevices = 10;

// The signature Function_Add expects of a builtin. A body that does not write to result leaves the
// caller's value in place, which several builtins below use as their answer to a bad argument.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// Pairs an id with a lower-case code. The same type serves two tables: kLanguages is searched in
// both directions, kLocaleAliases only from code to id, so an alias code can be understood but is
// not given back.
struct Language {
    uint16_t id;
    const char* code;
};

// Windows primary language ids and their codes, searched in this order.
const Language kLanguages[] = {
    {0x36, "af"},  {0x1C, "sq"},  {0x84, "gsw"}, {0x5E, "am"},  {0x01, "ar"},  {0x2B, "hy"},  {0x4D, "as"},
    {0x2C, "az"},  {0x6D, "ba"},  {0x2D, "eu"},  {0x23, "be"},  {0x45, "bn"},  {0x7E, "br"},  {0x02, "bg"},
    {0x92, "ku"},  {0x5C, "chr"}, {0x03, "ca"},  {0x04, "zh"},  {0x83, "co"},  {0x1A, "hr"},  {0x05, "cs"},
    {0x06, "da"},  {0x8C, "prs"}, {0x65, "dv"},  {0x13, "nl"},  {0x09, "en"},  {0x25, "et"},  {0x38, "fo"},
    {0x64, "fil"}, {0x0B, "fi"},  {0x0C, "fr"},  {0x62, "fy"},  {0x56, "gl"},  {0x37, "ka"},  {0x07, "de"},
    {0x08, "el"},  {0x6F, "kl"},  {0x47, "gu"},  {0x68, "ha"},  {0x75, "haw"}, {0x0D, "he"},  {0x39, "hi"},
    {0x0E, "hu"},  {0x0F, "is"},  {0x70, "ig"},  {0x21, "id"},  {0x5D, "iu"},  {0x3C, "ga"},  {0x34, "xh"},
    {0x35, "zu"},  {0x10, "it"},  {0x11, "ja"},  {0x4B, "kn"},  {0x3F, "kk"},  {0x53, "kh"},  {0x86, "qut"},
    {0x87, "rw"},  {0x57, "kok"}, {0x12, "ko"},  {0x40, "ky"},  {0x54, "lo"},  {0x26, "lv"},  {0x27, "lt"},
    {0x2E, "dsb"}, {0x6E, "lb"},  {0x2F, "mk"},  {0x3E, "ms"},  {0x4C, "ml"},  {0x3A, "mt"},  {0x81, "mi"},
    {0x7A, "arn"}, {0x4E, "mr"},  {0x7C, "moh"}, {0x50, "mn"},  {0x61, "ne"},  {0x14, "no"},  {0x82, "oc"},
    {0x48, "or"},  {0x63, "ps"},  {0x15, "pl"},  {0x16, "pt"},  {0x67, "ff"},  {0x46, "pa"},  {0x6B, "quz"},
    {0x18, "ro"},  {0x17, "rm"},  {0x19, "ru"},  {0x85, "sah"}, {0x3B, "smn"}, {0x4F, "sa"},  {0x6C, "nso"},
    {0x32, "tn"},  {0x5B, "si"},  {0x1B, "sk"},  {0x24, "sl"},  {0x0A, "es"},  {0x41, "sw"},  {0x1D, "sv"},
    {0x5A, "syr"}, {0x28, "tg"},  {0x5F, "tzm"}, {0x49, "ta"},  {0x44, "tt"},  {0x4A, "te"},  {0x1E, "th"},
    {0x51, "bo"},  {0x73, "ti"},  {0x1F, "tr"},  {0x42, "tk"},  {0x22, "uk"},  {0x2E, "hsb"}, {0x20, "ur"},
    {0x80, "ug"},  {0x43, "uz"},  {0x03, "ca"},  {0x2A, "vi"},  {0x52, "cy"},  {0x88, "wo"},  {0x78, "ii"},
    {0x6A, "yo"},
};
// Seventeen rows of seven and a last single entry, repeated codes included. Adding or removing a
// row means changing this number too; the order matters as well, since the first entry with an id
// decides its code: 0x2E gives "dsb", not the later "hsb".
static_assert(std::size(kLanguages) == 120);

// Locale languages that share one Windows primary id with a code of the table.
const Language kLocaleAliases[] = {
    {0x14, "nb"}, {0x14, "nn"},  // Norwegian Bokmål and Nynorsk: LANG_NORWEGIAN
    {0x1A, "sr"}, {0x1A, "bs"},  // Serbian and Bosnian: the id Croatian has
    {0x92, "ckb"},               // Central Kurdish
};

// The locale's language part: "da_DK.UTF-8@euro" gives "da".
std::string LocaleLanguage(const std::string& locale) {
    // With no separator the search gives npos, and substr then takes the whole name, so "en" stays
    // "en".
    const size_t end = locale.find_first_of("_.@");
    return locale.substr(0, end);
}

// The part between the underscore and the next "." or "@", or the end of the name. In
// "da_DK.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters from index 3
// give "DK". A name without an underscore, such as "C", gives an empty string.
std::string LocaleRegion(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return std::string();
    // The search starts at the underscore, so the end cannot lie before the region and the length
    // below cannot turn negative.
    const size_t end = locale.find_first_of(".@", underscore);
    return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
}

// The device's position in the window; 0 outside 0 to 9.
int RawX(int device) { return device >= 0 && device < kDevices ? IO_FrameState().deviceMouseX[device] : 0; }
int RawY(int device) { return device >= 0 && device < kDevices ? IO_FrameState().deviceMouseY[device] : 0; }

int RoomXDefault(int device) { return RawX(device); }
int RoomYDefault(int device) { return RawY(device); }

// Both pointers start out null, so read them through OS_Hooks(), which fills the gaps, and not
// directly.
OsHooks g_hooks;

// Script handles are table indexes plus one, so the valid range is 1 to the count and 0 is
// refused. A caller may index the table with handle - 1 only after this returns true; on false the
// error has already been reported.
bool GoodVirtualKeyHandle(int handle) {
    if (handle >= 1 && handle <= IO_VirtualKeyCount()) return true;
    Error_Report("Illegal virtual key handle", false);
    return false;
}

// The right or bottom edge of a virtual key, held within the 32-bit range. The sum is made in 64
// bits because overflow of a signed 32-bit sum is undefined: 2147483000 + 1000 is 2147484000,
// which is cut to 2147483647. A negative extent gives an edge before the near one.
int32_t FarEdge(int32_t near, int32_t extent) {
    const int64_t edge = int64_t(near) + extent;
    return edge < INT32_MIN ? INT32_MIN : edge > INT32_MAX ? INT32_MAX : int32_t(edge);
}

// The GUI width or height, else the window's client size.
int GuiWidth() { return g_Gui.width >= 0 ? g_Gui.width : GR_Window_GetClientWidth(); }
// Width and height are decided separately. A negative size means unset, while 0 counts as a size
// that was set and is returned as it is.
int GuiHeight() { return g_Gui.height >= 0 ? g_Gui.height : GR_Window_GetClientHeight(); }

// Builds a new map on every call and returns its handle; nothing here destroys it. The keys carry
// the adapter's index, so the second adapter's name is under "video_adapter_1_name". With no
// adapters the map is empty but still valid as a result.
QB_BUILTIN(F_OsGetInfo) {
    const int32_t map = DsMap_Create();
    char key[64];
    for (size_t n = 0; n < g_D3D.adapters.size(); ++n) {
        const AdapterInfo& a = g_D3D.adapters[n];
        std::snprintf(key, sizeof key, "video_adapter_%d_name", int(n));
        DsMap_AddString(map, key, a.description.c_str());
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", int(n));
        DsMap_AddString(map, key, a.deviceName.c_str());
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", int(n));
        // The 64-bit driver version is stored as two halves because a double holds whole numbers
        // exactly only up to 2^53. Version 0x0001000200030004 gives 65538 here and 196612 as the
        // low half.
        DsMap_AddReal(map, key, double(uint32_t(a.driverVersion >> 32)));
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", int(n));
        DsMap_AddReal(map, key, double(uint32_t(a.driverVersion)));
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", int(n));
        DsMap_AddString(map, key, OS_FormatGuid(a.deviceIdentifier).c_str());
    }
    RValue_SetReal(result, map);
}

QB_BUILTIN(F_OsGetConfig) { RValue_SetString(result, g_Header.configName.c_str()); }

// Goes from locale to id and back to a code, so variants fold into the table's code: "nn_NO" finds
// 0x14 among the aliases and returns "no". An unknown language has id 0, which no table entry
// uses, and so returns "--". The mask keeps the low ten bits, where Windows puts the primary
// language; the ids in the tables all fit in them.
QB_BUILTIN(F_OsGetLanguage) {
    RValue_SetString(result, OS_LanguageCode(OS_LanguageIdForLocale(Platform_UserLocale().c_str()) & 0x3FF));
}

QB_BUILTIN(F_OsGetRegion) {
    // The region is cut to at most 20 characters; a locale without one gives an empty string.
    const std::string region = LocaleRegion(Platform_UserLocale()).substr(0, 20);
    RValue_SetString(result, region.c_str());
}

QB_BUILTIN(F_OsIsNetworkConnected) { RValue_SetReal(result, Platform_IsNetworkConnected() ? 1 : 0); }
QB_BUILTIN(F_GetTimer) { RValue_SetReal(result, double(Timing_Now())); }
QB_BUILTIN(F_CodeIsCompiled) { RValue_SetReal(result, 1); }
QB_BUILTIN(F_WindowHasFocus) { RValue_SetReal(result, Window_HasFocus() ? 1 : 0); }

// The horizontal value of display 0, rounded down. A failed query or a value of zero or less falls
// back to 96, the standard Windows density, so a script that divides by the result does not divide
// by zero.
QB_BUILTIN(F_DisplayGetDpiX) {
    float h = 0, v = 0;
    RValue_SetReal(result, Window_GetDisplayDPI(0, &h, &v) && h > 0 ? std::floor(h) : 96);
}
QB_BUILTIN(F_DisplayGetDpiY) {
    float h = 0, v = 0;
    RValue_SetReal(result, Window_GetDisplayDPI(0, &h, &v) && v > 0 ? std::floor(v) : 96);
}
QB_BUILTIN(F_DisplayGetGuiWidth) { RValue_SetReal(result, GuiWidth()); }
QB_BUILTIN(F_DisplayGetGuiHeight) { RValue_SetReal(result, GuiHeight()); }

// Scripts pass the device first and the button second, while the input functions take them the
// other way round; hence argument 1 before argument 0 here and in the two builtins that follow.
QB_BUILTIN(F_MouseCheckButton) { RValue_SetReal(result, IO_MouseCheckButton(ZZGI32(args, 1), ZZGI32(args, 0)) ? 1 : 0); }
QB_BUILTIN(F_MouseCheckButtonPressed) {
    RValue_SetReal(result, IO_MouseCheckButtonPressed(ZZGI32(args, 1), ZZGI32(args, 0)) ? 1 : 0);
}
QB_BUILTIN(F_MouseCheckButtonReleased) {
    RValue_SetReal(result, IO_MouseButtonReleased(ZZGI32(args, 1), ZZGI32(args, 0)) ? 1 : 0);
}
// Calls through OS_Hooks() and not g_hooks, so the pointer is filled in even when no room mapping
// has been installed.
QB_BUILTIN(F_MouseX) { RValue_SetReal(result, OS_Hooks().mouseRoomX(ZZGI32(args, 0))); }
QB_BUILTIN(F_MouseY) { RValue_SetReal(result, OS_Hooks().mouseRoomY(ZZGI32(args, 0))); }
QB_BUILTIN(F_MouseXRaw) { RValue_SetReal(result, RawX(ZZGI32(args, 0))); }
QB_BUILTIN(F_MouseYRaw) { RValue_SetReal(result, RawY(ZZGI32(args, 0))); }

// One axis of a device's position in GUI units; undefined outside the ten devices.
void MouseToGui(RValue* result, RValue* args, bool vertical) {
    // The device is tested before anything is written, so a bad one leaves the result untouched,
    // whereas RawX would have turned it into position 0.
    const int device = ZZGI32(args, 0);
    if (device < 0 || device >= kDevices) return;
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    // Only the near edge of the surface rectangle is passed on, since OS_WindowToGui takes the far
    // margin to be equally wide. The GUI size goes in as stored, negative when unset, because that
    // value selects the unscaled case there; GuiWidth() would hide it.
    const double gui = vertical ? OS_WindowToGui(RawY(device), y1, GR_Window_GetClientHeight(), g_Gui.height)
                                : OS_WindowToGui(RawX(device), x1, GR_Window_GetClientWidth(), g_Gui.width);
    RValue_SetReal(result, gui);
}
QB_BUILTIN(F_MouseXToGui) { MouseToGui(result, args, false); }
QB_BUILTIN(F_MouseYToGui) { MouseToGui(result, args, true); }

// Fills a free table entry with the rectangle and the key it stands for, and returns its handle.
// With a full table nothing changes and the result is left alone.
QB_BUILTIN(F_AddVirtualKey) {
    const int32_t x = ZZGI32(args, 0), y = ZZGI32(args, 1), w = ZZGI32(args, 2), h = ZZGI32(args, 3);
    const int32_t key = ZZGI32(args, 4);
    VirtualKey* k = IO_FindFreeVirtualKey();
    if (!k) return;
    k->left = x;
    k->top = y;
    // The edges are stored beside the size: x 10 and width 50 give a right edge of 60. Both must
    // be updated together if a key is ever moved or resized.
    k->right = FarEdge(x, w);
    k->bottom = FarEdge(y, h);
    k->width = w;
    k->height = h;
    k->key = key;
    k->u = k->v = 0;
    k->button = 0;
    // Assigned, not or-ed, so flags left by the entry's former use disappear. The key is active
    // but not yet shown; that takes F_ShowVirtualKey.
    k->flags = kVirtualKeyActive;
    // The distance from the table's start, plus one: the first entry has handle 1.
    // GoodVirtualKeyHandle and the three builtins below rely on this offset.
    RValue_SetReal(result, double(k - IO_VirtualKeyTable()) + 1);
}
QB_BUILTIN(F_DeleteVirtualKey) {
    const int handle = ZZGI32(args, 0);
    if (GoodVirtualKeyHandle(handle)) IO_DeleteVirtualKey(handle - 1);
}
QB_BUILTIN(F_ShowVirtualKey) {
    const int handle = ZZGI32(args, 0);
    if (GoodVirtualKeyHandle(handle)) IO_VirtualKeyTable()[handle - 1].flags |= kVirtualKeyShown;
}
QB_BUILTIN(F_HideVirtualKey) {
    const int handle = ZZGI32(args, 0);
    // Clears the shown bit and keeps the others, so a hidden key stays active. The complement is
    // computed as an int, and the cast brings it back to 16 bits.
    if (GoodVirtualKeyHandle(handle)) IO_VirtualKeyTable()[handle - 1].flags &= uint16_t(~kVirtualKeyShown);
}

QB_BUILTIN(F_ApplicationSurfaceIsEnabled) { RValue_SetReal(result, g_AppSurface.enabled ? 1 : 0); }
// Returns left, top, right and bottom of the application surface in the window, in that order, as
// an array of four reals.
QB_BUILTIN(F_ApplicationGetPosition) {
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    const double place[4] = {double(x1), double(y1), double(x2), double(y2)};
    RValue_SetRealArray(result, place, 4);
}

// The argument is turned round on its way in: a number below 0.5 passes true, 0.5 or more passes
// false.
QB_BUILTIN(F_ReleaseMode) { RunControl_SetReleaseMode(ZZGR(args, 0) < 0.5); }
QB_BUILTIN(F_PlayerLaunchArgs) { RValue_SetString(result, g_Launch.launchArgument.c_str()); }
QB_BUILTIN(F_PlayerRestarted) { RValue_SetReal(result, RunControl_Restarted() ? 1 : 0); }

// Asks run control to continue with another game file, handing over the current game as well. Of
// the four registered arguments the first two are read, the file and the launch text; without a
// file the call does nothing.
QB_BUILTIN(F_PlayerRun) {
    const char* file = argc >= 1 ? ZZGS(args, 0) : nullptr;
    const char* launch = argc >= 2 ? ZZGS(args, 1) : nullptr;
    if (!file) return;
    // The file found (its letter case may differ from the name's), else the save-mapped name.
    std::string next = LoadSave_FindBySaveName(file);
    if (next.empty()) next = LoadSave_FindByReadName(file);
    if (next.empty()) next = LoadSave_MapSaveName(file);
    // A launch text is mapped like a save file name too; a null or empty one becomes an empty
    // argument and is not mapped.
    const std::string argument = launch && *launch ? LoadSave_MapSaveName(launch) : std::string();
    RunControl_ChainRun(next.c_str(), argument.c_str(), RunControl_CurrentGame());
}

}  // namespace

int Platform_GetOSType() { return kOsType; }

// Checks both pointers on every call, so a hook that is set back to null returns to its default at
// the next use. The reference is to the shared object: whoever maps the room assigns its own
// functions through it.
OsHooks& OS_Hooks() {
    if (!g_hooks.mouseRoomX) g_hooks.mouseRoomX = RoomXDefault;
    if (!g_hooks.mouseRoomY) g_hooks.mouseRoomY = RoomYDefault;
    return g_hooks;
}

uint32_t OS_LanguageIdForLocale(const char* locale) {
    std::string language = LocaleLanguage(locale ? locale : "");
    // Codes in the tables are lower case, so "DA_dk" must match "da". The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (language.empty()) return 0;
    // The main table goes first and the aliases are tried when it has no match, so an alias cannot
    // override a code that the main table holds.
    for (const Language& l : kLanguages) {
        if (language == l.code) return l.id;
    }
    for (const Language& l : kLocaleAliases) {
        if (language == l.code) return l.id;
    }
    return 0;
}

// The returned text is a string literal, so callers may keep the pointer and must not free it.
const char* OS_LanguageCode(uint32_t primaryId) {
    for (const Language& l : kLanguages) {
        if (l.id == primaryId) return l.code;
    }
    return "--";
}

std::string OS_FormatGuid(const uint8_t guid[16]) {
    // Data1 to Data3 are little-endian words, Data4 eight bytes in order.
    const uint32_t d1 = uint32_t(guid[0]) | uint32_t(guid[1]) << 8 | uint32_t(guid[2]) << 16 | uint32_t(guid[3]) << 24;
    const uint16_t d2 = uint16_t(guid[4] | guid[5] << 8), d3 = uint16_t(guid[6] | guid[7] << 8);
    // The text takes 38 characters, 32 digits, four hyphens and two braces, plus the closing zero.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}", d1, d2, d3,
                  guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
    return text;
}

// Scales the distance from the surface's edge by GUI size over surface size, where the surface is
// the client extent less an equal margin on both sides. For raw 400, edge 100, client 1000 and GUI
// 400 the ratio is 400 / 800 = 0.5, and 200 - 50 gives 150. A negative GUI extent means a ratio of
// 1, so the result is raw - edge.
double OS_WindowToGui(int raw, int edge, int clientExtent, int guiExtent) {
    const float ratio = guiExtent < 0 ? 1.0f : float(guiExtent) / float(clientExtent - 2 * edge);
    // Rounds down, not towards zero: a position just before the surface gives -1 and not 0, so
    // scripts can tell it from the first unit inside.
    return std::floor(double(float(raw) * ratio - float(edge) * ratio));
}

// Registers the named constants as reals. Several names share a value on purpose of their meaning:
// os_win32 and os_windows are both 0, the value Platform_GetOSType() returns, so either compares
// equal to os_type. The os_llvm_ values are 65536 plus the plain platform's, as in 65542 for
// os_llvm_linux and 6 for os_linux.
void OS_RegisterConstants() {
    struct Constant {
        const char* name;
        double value;
    };
    static const Constant kConstants[] = {
        {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
        {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
        {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
        {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
        {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
        {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
        {"os_llvm_winphone", 65543},
        {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
        {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256},
        {"device_tablet", 2},
        {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
        {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
        {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
        {"browser_ie_mobile", 10},
        {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
        {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
        {"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
        {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
        {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
        {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
        {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011},
        {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
        {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
        {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
        {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
        {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
        {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
        {"ds_type_priority", 6},
        {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
        {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
    };
    for (const Constant& c : kConstants) Code_Constant_AddReal(c.name, c.value);
}

// Binds script names to the builtins with their argument counts. Many have a second name starting
// with Zolt_ that runs the same function, so a change to one of these functions affects both. The
// counts must cover the indexes a function reads without looking at argc, such as arguments 0 to 4
// of virtual_key_add.
void OS_RegisterFunctions() {
    Function_Add("os_get_info", F_OsGetInfo, 0, false);
    Function_Add("os_get_config", F_OsGetConfig, 0, false);
    Function_Add("Zolt_GetConfig", F_OsGetConfig, 0, false);
    Function_Add("os_get_language", F_OsGetLanguage, 0, false);
    Function_Add("os_get_region", F_OsGetRegion, 0, false);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0, false);
    Function_Add("os_is_paused", Zolt_OSPauseEvent, 0, false);
    Function_Add("get_timer", F_GetTimer, 0, false);
    Function_Add("Zolt_GetTimer", F_GetTimer, 0, false);
    Function_Add("code_is_compiled", F_CodeIsCompiled, 0, false);
    Function_Add("window_has_focus", F_WindowHasFocus, 0, false);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0, false);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0, false);
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0, false);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0, false);
    Function_Add("device_mouse_check_button", F_MouseCheckButton, 2, false);
    Function_Add("Zolt_MouseCheckButton", F_MouseCheckButton, 2, false);
    Function_Add("device_mouse_check_button_pressed", F_MouseCheckButtonPressed, 2, false);
    Function_Add("Zolt_MouseCheckButtonPressed", F_MouseCheckButtonPressed, 2, false);
    Function_Add("device_mouse_check_button_released", F_MouseCheckButtonReleased, 2, false);
    Function_Add("Zolt_MouseCheckButtonReleased", F_MouseCheckButtonReleased, 2, false);
    Function_Add("device_mouse_x", F_MouseX, 1, false);
    Function_Add("Zolt_MouseX", F_MouseX, 1, false);
    Function_Add("device_mouse_y", F_MouseY, 1, false);
    Function_Add("Zolt_MouseY", F_MouseY, 1, false);
    Function_Add("device_mouse_raw_x", F_MouseXRaw, 1, false);
    Function_Add("Zolt_MouseXRaw", F_MouseXRaw, 1, false);
    Function_Add("device_mouse_raw_y", F_MouseYRaw, 1, false);
    Function_Add("Zolt_MouseYRaw", F_MouseYRaw, 1, false);
    Function_Add("device_mouse_x_to_gui", F_MouseXToGui, 1, false);
    Function_Add("device_mouse_y_to_gui", F_MouseYToGui, 1, false);
    Function_Add("virtual_key_add", F_AddVirtualKey, 5, false);
    Function_Add("Zolt_AddVirtualKey", F_AddVirtualKey, 5, false);
    Function_Add("virtual_key_delete", F_DeleteVirtualKey, 1, false);
    Function_Add("Zolt_DeleteVirtualKey", F_DeleteVirtualKey, 1, false);
    Function_Add("virtual_key_show", F_ShowVirtualKey, 1, false);
    Function_Add("Zolt_ShowVirtualKey", F_ShowVirtualKey, 1, false);
    Function_Add("virtual_key_hide", F_HideVirtualKey, 1, false);
    Function_Add("Zolt_HideVirtualKey", F_HideVirtualKey, 1, false);
    Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, true);
    Function_Add("application_get_position", F_ApplicationGetPosition, 0, false);
    Function_Add("qbl_release_mode", F_ReleaseMode, 1, true);
    Function_Add("zzq_player_launch_args", F_PlayerLaunchArgs, 0, false);
    Function_Add("zzq_player_restarted", F_PlayerRestarted, 0, false);
    Function_Add("zzq_player_run", F_PlayerRun, 4, false);
}
