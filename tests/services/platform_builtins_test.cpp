// The platform-services builtins as scripts call them: queued script calls,
// the pause event, the clipboard, priority, the locale's language, the GUI
// size and mapping, the device mouse, virtual keys and the timer.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/system_info.h"
#include "platform/window/window.h"
#include "runner/core/clock.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/window.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/object/script_table.h"
#include "runner/run/async_stage.h"
#include "runner/services/os_builtins.h"
#include "runner/services/platform_events.h"
#include "runner/services/platform_services.h"
#include "runner/services/system_window_builtins.h"
#include "services/service_values.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

using servicetest::Real;
using servicetest::Str;
using servicetest::Value;


// Runs builtins by name through the function registry while the tests drive the engine state
// behind them directly: pause requests, the callback queue, the device mouse and virtual key
// tables, and the clock. Call runs one builtin, and Number and Text add a check of the result's
// kind. The fixture restores only the registry, the error flag and the launch settings; other
// state is global, so tests such as the virtual key and timer ones reset it themselves. Thread
// priority and the mapping arithmetic need no registry and stand outside the fixture.
struct Builtins : testing::Test {
    // Taken before SetUp turns headless on, and written back in TearDown.
    LaunchSettings saved = g_Launch;
    void SetUp() override {
        g_Launch.headless = true;
        Function_Free();
        Zolt_RegisterFunctions();
        // Needed besides Zolt_RegisterFunctions, which does not bring every name used here:
        // set_program_priority, for one, comes from this registrar.
        Misc_RegisterFunctions();
        GR_AppSurface_RegisterBuiltins();
        ErrorReport_SetOccurred(false);
    }
    void TearDown() override {
        Function_Free();
        ErrorReport_SetOccurred(false);
        g_Launch = saved;
    }
    // Calls a builtin with the arguments (which it may consume); the result comes back in out.
    void Call(Value& out, const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        const char* n = nullptr;
        BuiltinFunction f = nullptr;
        int count = 0;
        bool flag = false;
        // Fills all four out parameters, of which only the function is used. The count is not
        // checked against the arguments, so a test can leave one out, as the clipboard test does.
        Function_GetInfo(index, &n, &f, &count, &flag);
        // A builtin that sets no result is then seen as VALUE_UNDEFINED, which several tests below
        // expect for a refused call.
        RValue_SetUndefined(&out.v);
        f(&out.v, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
    }
    // A result of another kind is recorded as a failure but does not stop the test, and the number
    // returned then has no meaning. Tests that expect an undefined result use Call instead.
    double Number(const char* name, std::vector<RValue> args = {}) {
        Value out;
        Call(out, name, std::move(args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
        return out.v.val;
    }
    // Returns a string of its own, which stays good after the local value that held the result is
    // gone.
    std::string Text(const char* name, std::vector<RValue> args = {}) {
        Value out;
        Call(out, name, std::move(args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING)) << name;
        return out.text();
    }
    std::string LastError() const {
        return ErrorReport_Occurred() && ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    }
};

TEST_F(Builtins, ThePauseEventLastsOneFrame) {
    // Event state is global, so a request left from an earlier test is dropped before the first
    // look.
    Zolt_ResetEvents();
    EXPECT_EQ(Number("os_is_paused"), 0);
    Platform_RequestPauseEvent();
    EXPECT_EQ(Number("os_is_paused"), 0) << "not before the next input stage";
    // A request only takes effect at Zolt_Update, and an update without a new request ends the
    // pause. So one request followed by two updates reads 1 and then 0.
    Zolt_Update();
    EXPECT_EQ(Number("os_is_paused"), 1);
    Zolt_Update();
    EXPECT_EQ(Number("os_is_paused"), 0);
    // A second request while paused keeps it on one frame more.
    Platform_RequestPauseEvent();
    Zolt_Update();
    // Made while the pause is on and before the next update. That update finds a request again and
    // the state stays 1; the one after finds none and it falls to 0.
    Platform_RequestPauseEvent();
    Zolt_Update();
    EXPECT_EQ(Number("os_is_paused"), 1);
    Zolt_Update();
    EXPECT_EQ(Number("os_is_paused"), 0);
}

// Each call of the one script: its arguments as text.
std::vector<std::vector<std::string>> g_calls;
// Has the signature of a compiled script, so it can be entered as one and see exactly what the
// dispatch passes. Numbers are cut to whole ones, so 5.0 is kept as "5". Anything that is not a
// string is read as a number, so the tests queue only these two kinds.
RValue* Recorder(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
    std::vector<std::string> call;
    for (int i = 0; i < argc; ++i) {
        if (RValue_Kind(args[i]) == VALUE_STRING) call.push_back(RValue_GetStringText(args[i]));
        else call.push_back(std::to_string(int(args[i]->val)));
    }
    // A call without arguments is kept as an empty list, so it still counts as a call.
    g_calls.push_back(call);
    return result;
}

TEST_F(Builtins, QueuedCallsRunInOrderInTheAsyncStageAndOddValuesAreDropped) {
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    g.AddScript("scr_take");
    // The game data is built and loaded in memory, with no file on disk. It holds one script, so
    // scr_take has index 0, the number used in the queue below.
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    // The entry carries the script's name after the qbl_Script_ prefix, and Recorder runs as that
    // script's code.
    const std::vector<CompiledEntry> entries = {{"qbl_Script_scr_take", nullptr, Recorder}};
    Code_SetCompiledEntries(entries.data(), int(entries.size()));
    g_calls.clear();

    CDS_Queue* queue = new CDS_Queue();
    const int index = DS_Queues().Add(queue);
    // A call is a script index, an argument count and then the arguments. "stray" is dropped; 0, 2
    // takes "left" and 5; -1 is dropped alone, so that 0, 0 is read as a call without arguments.
    // The closing 1 and "solo" lead to no call, as there is no script 1. Two calls remain.
    std::vector<RValue> values = {Str("stray"), Real(0), Real(2), Str("left"), Real(5), Real(-1), Real(0), Real(0), Real(1), Str("solo")};
    for (RValue& v : values) queue->Enqueue(&v);
    // Freed before the dispatch, so the queue has to keep its own hold on the strings for "left"
    // to reach the script.
    for (RValue& v : values) RValue_Free(&v);
    Zolt_SetCallbackQueue(index);
    Async_Dispatch();
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"left", "5"}, {}}));
    EXPECT_TRUE(queue->IsEmpty());
    Async_Dispatch();
    EXPECT_EQ(g_calls.size(), 2u) << "each call runs once";

    // Resetting the events also forgets the callback queue. This comes before the queue is
    // destroyed, so that no later dispatch looks up an index that is gone.
    Zolt_ResetEvents();
    EXPECT_EQ(Zolt_CallbackQueue(), -1);
    // The queue was made with new and then added to the table, so it is ended through the table by
    // its index and not by delete.
    DS_Queues().Destroy(index);
    Script_FreeAll();
    // The entries name Recorder and live in this test, so they are taken out before the local
    // vector goes.
    Code_SetCompiledEntries(nullptr, -1);
}

// A run that leaves an error pending, as a suppressed runtime error does.
RValue* Failing(CInstance*, CInstance*, RValue* result, int, RValue**) {
    ErrorReport_SetLastError("scr_fail: the callback went wrong");
    // The function still returns normally; this flag is the only sign of the failure, so the
    // dispatch has to look at it after the call.
    g_ErrorReportPending = true;
    return result;
}

TEST_F(Builtins, AQueuedCallThatLeavesAnErrorPendingIsReportedAndTheQueueGoesOn) {
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    g.AddScript("scr_fail");
    g.AddScript("scr_take");
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    const std::vector<CompiledEntry> entries = {{"qbl_Script_scr_fail", nullptr, Failing},
                                                {"qbl_Script_scr_take", nullptr, Recorder}};
    Code_SetCompiledEntries(entries.data(), int(entries.size()));
    g_calls.clear();
    // Empties the stored message, so that the text found after the dispatch can only be the one
    // set by Failing.
    ErrorReport_SetLastError("");

    CDS_Queue* queue = new CDS_Queue();
    const int index = DS_Queues().Add(queue);
    // Scripts are numbered in the order they were added: 0, 0 calls scr_fail without arguments,
    // and 1, 1, "after" calls scr_take with one. The failing call stands first, so the second
    // shows whether the queue goes on.
    std::vector<RValue> values = {Real(0), Real(0), Real(1), Real(1), Str("after")};
    for (RValue& v : values) queue->Enqueue(&v);
    for (RValue& v : values) RValue_Free(&v);
    Zolt_SetCallbackQueue(index);
    Async_Dispatch();
    EXPECT_TRUE(ErrorReport_Occurred()) << "the pending error is reported";
    EXPECT_FALSE(ErrorReport_Pending()) << "and no longer pending";
    EXPECT_EQ(LastError(), "scr_fail: the callback went wrong");
    EXPECT_FALSE(ErrorReport_AbortReported()) << "not fatal";
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"after"}})) << "the next call still runs";

    Zolt_ResetEvents();
    DS_Queues().Destroy(index);
    Script_FreeAll();
    Code_SetCompiledEntries(nullptr, -1);
    // The pending flag is global and TearDown does not clear it, so it is cleared here for the
    // tests that follow.
    ErrorReport_ClearPending();
}

TEST_F(Builtins, TheClipboardRoundTripsUtf8AndEmptiesOnAnEmptyText) {
    // First in whatever state the process is in, then with the video driver up.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_TRUE(Window_InitVideo());
        }
        // Mixes characters of two, three and four bytes in UTF-8. The last lies above U+FFFF, so a
        // conversion that handles only 16-bit characters would damage it.
        const char* text = "Grüße, ☃ and 𝄞";
        Value set;
        Call(set, "clipboard_set_text", {Str(text)});
        EXPECT_EQ(Number("clipboard_has_text"), 1) << pass;
        EXPECT_EQ(Text("clipboard_get_text"), text) << pass;

        // An empty text counts as no text at all: clipboard_has_text has to go back to 0, not
        // report a text of length zero.
        Call(set, "clipboard_set_text", {Str("")});
        EXPECT_EQ(Number("clipboard_has_text"), 0) << pass;
        EXPECT_EQ(Text("clipboard_get_text"), "") << pass;

        // With no argument there is nothing to read, so the builtin must check the count first and
        // answer 0.
        Call(set, "clipboard_set_text", {});
        EXPECT_EQ(set.kind(), uint32_t(VALUE_REAL)) << "a missing text gives 0";
        EXPECT_EQ(set.v.val, 0);
    }
}

std::vector<int> g_nices;
// Takes the place of the function that sets the priority, so the test process keeps its own. It
// claims success with the value asked for and notes it in g_nices.
bool RecordNice(int nice, int* applied) {
    g_nices.push_back(nice);
    *applied = nice;
    return true;
}

TEST_F(Builtins, ProgramPriorityLevelsMapToNiceValues) {
    g_nices.clear();
    Priority_SetApplier(RecordNice);
    // Levels -3 to 3 run from nice 19 down to -20, as a higher level means a lower nice value.
    // Levels outside that range, 7 and -9, give 0, the normal priority, and are not pulled to the
    // nearest end.
    for (int level : {-3, -2, -1, 0, 1, 2, 3, 7, -9}) {
        Value out;
        Call(out, "set_program_priority", {Real(level)});
        EXPECT_EQ(out.kind(), uint32_t(VALUE_UNDEFINED)) << "nothing is returned";
    }
    // The applier is global, so RecordNice is taken out again before the comparison.
    Priority_SetApplier(nullptr);
    EXPECT_EQ(g_nices, (std::vector<int>{19, 10, 5, 0, -5, -10, -20, 0, 0}));
}

// In a child, so that this process keeps its own priority.
TEST(Priority, TheThreadTakesTheNiceValueOrTheNearestAllowed) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, since a failed expectation in it would not reach
    // the parent. It leaves with _exit, so it neither goes on with the remaining tests nor runs
    // the exit handlers copied from the parent.
    if (child == 0) {
        // Starts outside the range of nice values, so a call that leaves it unwritten is noticed.
        int applied = 99;
        // Raising the nice value needs no privilege, so 10 must be taken exactly, provided the
        // test run itself starts at 10 or below. getpriority confirms it from the system's side.
        if (!Platform_SetThreadNice(10, &applied) || applied != 10 || getpriority(PRIO_PROCESS, 0) != 10) _exit(1);
        // Lowering needs privilege: either it is granted, or the value stays what is allowed.
        const bool set = Platform_SetThreadNice(-20, &applied);
        // Holds whether or not the lowering was granted: the value handed back has to be the one
        // the system now reports.
        if (applied != getpriority(PRIO_PROCESS, 0)) _exit(2);
        if (set && applied < -20) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is checked before the status is read as
    // one.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Builtins, WindowHandleAndDeviceAreTokensNotAddresses) {
    for (const char* name : {"window_handle", "window_device"}) {
        Value out;
        Call(out, name);
        EXPECT_EQ(out.kind(), uint32_t(VALUE_PTR)) << name;
        const uintptr_t bits = reinterpret_cast<uintptr_t>(out.v.ptr);
        // Null and both tokens are accepted for either name. The point is that no real address
        // reaches a script, not which of the values it gets.
        EXPECT_TRUE(bits == 0 || bits == kWindowHandleToken || bits == kWindowDeviceToken) << name;
    }
}

// Sets one environment variable for the life of the object.
struct EnvVar {
    // Kept as a copy because the destructor needs the name again.
    std::string name;
    std::string saved;
    // Tells a variable that was not set from one set to an empty text, so that the first is
    // removed again and not left behind empty.
    bool had;
    // A null value removes the variable for the life of the object.
    EnvVar(const char* n, const char* value) : name(n) {
        const char* old = std::getenv(n);
        had = old != nullptr;
        // Copied before the change below, as setenv and unsetenv may make the text returned by
        // getenv invalid.
        if (had) saved = old;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    // Objects in one scope are destroyed in reverse order, so nested changes to the environment
    // unwind step by step.
    ~EnvVar() {
        if (had) setenv(name.c_str(), saved.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST_F(Builtins, TheLanguageComesFromTheLocaleThroughTheWindowsTable) {
    const struct {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"},
        {"xx_YY", "--", "YY"},             // not in the table
        {"C", "--", ""},                   // no language at all
        {"nb_NO.UTF-8", "no", "NO"},       // Bokmål: Windows' Norwegian
        {"nn_NO", "no", "NO"},
        {"sr_RS@latin", "hr", "RS"},       // Serbian shares the id of Croatian, which comes first
        {"hsb_DE", "dsb", "DE"},           // Upper Sorbian shares Lower Sorbian's id
        {"ca_ES", "ca", "ES"},
        {"EN_us", "en", "us"},
        {"pt_BR.UTF-8", "pt", "BR"},
    };
    // Removed for the whole test, so that a setting of the machine it runs on cannot take part in
    // the choice of locale.
    const EnvVar messages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        // Set anew for each row and undone at its end. The builtins have to read the environment
        // at each call, since the rows expect different answers in one process.
        const EnvVar all("LC_ALL", c.locale);
        // The language comes in the table's spelling, the region as it was written: EN_us gives
        // "en" but "us". What follows the region, such as .UTF-8 or @latin, is cut off.
        EXPECT_EQ(Text("os_get_language"), c.language) << c.locale;
        EXPECT_EQ(Text("os_get_region"), c.region) << c.locale;
    }
    const EnvVar all("LC_ALL", nullptr);
    const EnvVar lang("LANG", "fi_FI.UTF-8");
    EXPECT_EQ(Text("os_get_language"), "fi") << "LANG when nothing else is set";
}

TEST_F(Builtins, TheGuiWidthIsTheClientWidthUntilASizeIsSet) {
    // Drops any GUI size set before, which is global, so that the width falls back to the client
    // area.
    GR_Gui_Reset();
    const int client = GR_Window_GetClientWidth();
    EXPECT_EQ(Number("display_get_gui_width"), client);
    Value out;
    Call(out, "display_set_gui_size", {Real(1280), Real(720)});
    EXPECT_EQ(Number("display_get_gui_width"), 1280);
    EXPECT_EQ(Number("display_get_gui_height"), 720);
    GR_Gui_Reset();
}

TEST(GuiMapping, WindowPositionsScaleIntoTheGuiAndFloorBelowZero) {
    const struct {
        // The rows fit floor((raw - edge) * gui / (client - 2 * edge)), edge being the bar on each
        // side. For 1119 that is 959 * 480 / 960 = 479.5, so 479. A gui of -1 means that no size
        // is set and raw comes back as it is.
        int raw, edge, client, gui;
        double expected;
    } cases[] = {
        {100, 0, 1280, -1, 100},   // no GUI size: the window position
        {101, 0, 1280, 640, 50},   // half scale, floored
        {161, 160, 1280, 480, 0},  // letter-boxed: 960 wide, half scale, from its left edge
        {1119, 160, 1280, 480, 479},
        {100, 160, 1280, 480, -30},  // in the bar
        {99, 160, 1280, 480, -31},   // the floor goes down below zero
    };
    for (const auto& c : cases) {
        // Compared exactly, as the results are whole numbers. Cutting towards zero would turn
        // -30.5 into -30 and make 99 and 100 the same position; the floor gives -31 for the first.
        EXPECT_EQ(OS_WindowToGui(c.raw, c.edge, c.client, c.gui), c.expected) << c.raw << " " << c.edge << " " << c.gui;
    }
}

TEST_F(Builtins, DeviceMousePositionsOutsideTheTenDevices) {
    // Written straight into the frame state that the builtins read, with different values for x
    // and y so that a mix-up of the two shows.
    IO_FrameState().deviceMouseX[3] = 77;
    IO_FrameState().deviceMouseY[3] = 88;
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(3)}), 77);
    EXPECT_EQ(Number("device_mouse_raw_y", {Real(3)}), 88);
    // Devices run from 0 to 9, so 10 is the first past the end. The raw getters answer 0 there,
    // while the GUI ones below leave the result undefined.
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(10)}), 0);
    EXPECT_EQ(Number("device_mouse_raw_y", {Real(-1)}), 0);
    Value out;
    Call(out, "device_mouse_x_to_gui", {Real(10)});
    EXPECT_EQ(out.kind(), uint32_t(VALUE_UNDEFINED));
    Call(out, "device_mouse_y_to_gui", {Real(10)});
    EXPECT_EQ(out.kind(), uint32_t(VALUE_UNDEFINED));
    // The frame state is global, so it is put back for later tests.
    IO_FrameState().deviceMouseX[3] = IO_FrameState().deviceMouseY[3] = 0;
}

TEST_F(Builtins, VirtualKeysByHandleAndTheIllegalHandle) {
    // Frees the slots, so that the first key added below gets slot 0 and handle 1.
    IO_ResetVirtualKeys();
    Value out;
    // Handles start at 1, which leaves 0 as an illegal one even when keys exist.
    Call(out, "virtual_key_show", {Real(0)});
    EXPECT_EQ(LastError(), "Illegal virtual key handle");
    ErrorReport_SetOccurred(false);

    EXPECT_EQ(Number("virtual_key_add", {Real(10), Real(20), Real(30), Real(40), Real(65)}), 1);
    // A reference into the table, at handle minus one, so the checks below see what show, hide and
    // delete do without fetching the key again.
    const VirtualKey& k = IO_VirtualKeyTable()[0];
    EXPECT_EQ(k.flags, kVirtualKeyActive);
    EXPECT_EQ(k.left, 10);
    EXPECT_EQ(k.top, 20);
    // The builtin takes a position and a size but the table keeps edges: 10 + 30 gives the right
    // edge 40, and 20 + 40 the bottom edge 60.
    EXPECT_EQ(k.right, 40);
    EXPECT_EQ(k.bottom, 60);
    EXPECT_EQ(k.key, 65);
    EXPECT_EQ(Number("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(66)}), 2);
    Call(out, "virtual_key_show", {Real(1)});
    // Showing adds its own bit and hiding takes only that one away, so the key stays active;
    // deleting clears both.
    EXPECT_EQ(k.flags, kVirtualKeyActive | kVirtualKeyShown);
    Call(out, "virtual_key_hide", {Real(1)});
    EXPECT_EQ(k.flags, kVirtualKeyActive);
    Call(out, "virtual_key_delete", {Real(1)});
    EXPECT_EQ(k.flags, 0);
    EXPECT_EQ(LastError(), "") << "good handles report nothing";
    Call(out, "virtual_key_hide", {Real(IO_VirtualKeyCount() + 1)});
    EXPECT_EQ(LastError(), "Illegal virtual key handle");

    // Marks all the slots as taken directly in the table, so the next add finds no free one and
    // gives no handle.
    for (int i = 0; i < kVirtualKeys; ++i) IO_VirtualKeyTable()[i].flags = kVirtualKeyActive;
    Call(out, "virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(66)});
    EXPECT_EQ(out.kind(), uint32_t(VALUE_UNDEFINED)) << "a full table";
    IO_ResetVirtualKeys();
}

// Scripts of other platforms call the same rows by their second names.
TEST_F(Builtins, TheSecondNamesOfTheOsAndDeviceRowsAreTheSameRows) {
    struct Row {
        const char* alias;
        const char* name;
    };
    const Row rows[] = {
        {"Zolt_GetConfig", "os_get_config"},
        {"Zolt_GetTimer", "get_timer"},
        {"Zolt_MouseCheckButton", "device_mouse_check_button"},
        {"Zolt_MouseCheckButtonPressed", "device_mouse_check_button_pressed"},
        {"Zolt_MouseCheckButtonReleased", "device_mouse_check_button_released"},
        {"Zolt_MouseX", "device_mouse_x"},
        {"Zolt_MouseY", "device_mouse_y"},
        {"Zolt_MouseXRaw", "device_mouse_raw_x"},
        {"Zolt_MouseYRaw", "device_mouse_raw_y"},
        {"Zolt_AddVirtualKey", "virtual_key_add"},
        {"Zolt_DeleteVirtualKey", "virtual_key_delete"},
        {"Zolt_ShowVirtualKey", "virtual_key_show"},
        {"Zolt_HideVirtualKey", "virtual_key_hide"},
    };
    for (const Row& row : rows) {
        int alias = -1, plain = -1;
        ASSERT_TRUE(Function_Find(row.alias, &alias)) << row.alias;
        ASSERT_TRUE(Function_Find(row.name, &plain)) << row.name;
        // Place 0 holds the alias and place 1 the plain name in each of these arrays.
        const char* name[2] = {};
        BuiltinFunction f[2] = {};
        int count[2] = {};
        bool flag[2] = {};
        Function_GetInfo(alias, &name[0], &f[0], &count[0], &flag[0]);
        Function_GetInfo(plain, &name[1], &f[1], &count[1], &flag[1]);
        // The function, count and flag are compared, not the index, so the two names may be
        // separate records as long as they do the same.
        EXPECT_EQ(f[0], f[1]) << row.alias;
        EXPECT_EQ(count[0], count[1]) << row.alias;
        EXPECT_EQ(flag[0], flag[1]) << row.alias;
    }
    // Called as a script of another platform would.
    IO_ResetVirtualKeys();
    IO_FrameState().deviceMouseX[2] = 31;
    IO_FrameState().deviceMouseY[2] = 47;
    EXPECT_EQ(Number("Zolt_MouseXRaw", {Real(2)}), 31);
    EXPECT_EQ(Number("Zolt_MouseYRaw", {Real(2)}), 47);
    IO_FrameState().deviceMouseX[2] = IO_FrameState().deviceMouseY[2] = 0;
    // Handle 1 relies on the reset above, which freed the first slot.
    EXPECT_EQ(Number("Zolt_AddVirtualKey", {Real(1), Real(2), Real(3), Real(4), Real(67)}), 1);
    const VirtualKey& k = IO_VirtualKeyTable()[0];
    Value out;
    Call(out, "Zolt_ShowVirtualKey", {Real(1)});
    EXPECT_EQ(k.flags, kVirtualKeyActive | kVirtualKeyShown);
    Call(out, "Zolt_HideVirtualKey", {Real(1)});
    EXPECT_EQ(k.flags, kVirtualKeyActive);
    Call(out, "Zolt_DeleteVirtualKey", {Real(1)});
    EXPECT_EQ(k.flags, 0);
    EXPECT_EQ(LastError(), "");
    IO_ResetVirtualKeys();
}

// Global because the clock is given as a lambda without captures, which can read only what is not
// local to the test.
int64_t g_now = 0;
TEST_F(Builtins, TheTimerIsTheRunnersMicrosecondClock) {
    Timing_SetClock([] { return g_now; });
    g_now = 5000;
    // Takes the clock's present value as the start, so the timer counts from here: 6234 - 5000
    // gives 1234.
    Timing_Init();
    g_now = 5000 + 1234;
    EXPECT_EQ(Number("get_timer"), 1234);
    Timing_SetClock(nullptr);
    // The start must be taken again from the clock now in use; the one kept from the test clock,
    // 5000, has no relation to it.
    Timing_Init();
    double last = Number("get_timer");
    for (int i = 0; i < 1000; ++i) {
        const double now = Number("get_timer");
        // Equal values are allowed, as two calls can fall within the same microsecond; only a step
        // back is wrong.
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_EQ(Number("code_is_compiled"), 1);
}

TEST_F(Builtins, ApplicationPositionIsTheSurfaceRectangle) {
    int x1, y1, x2, y2;
    // The expected numbers come from the surface itself, as the rectangle depends on the window
    // and cannot be fixed in the test.
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    Value out;
    Call(out, "application_get_position");
    // Stops the test here if the result is not an array, before the array pointer is read through
    // below.
    ASSERT_EQ(out.kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(out.v.pRefArray->rowCount, 1);
    ASSERT_EQ(out.v.pRefArray->rows[0].length, 4);
    const double expected[4] = {double(x1), double(y1), double(x2), double(y2)};
    // The four elements are left, top, right and bottom. Whole numbers of this size are exact as
    // doubles, so plain equality holds.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.v.pRefArray->rows[0].elements[i].val, expected[i]);
}

}  // namespace
