// The interaction builtins that are not input tests: splash screens, message,
// question and input boxes, file dialogs, the high-score table's script face
// and the legacy message and menu functions. Whatever a dialog took of the
// keyboard and mouse is cleared afterwards, so it does not reach the game.
#include "runner/services/interaction_builtins.h"

#include <cstdlib>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/graphics/bitmap.h"
#include "runner/input/input_frame.h"
#include "runner/library/builtin_table.h"
#include "runner/library/dialog_builtins.h"
#include "runner/library/dialogs.h"
#include "runner/library/high_scores.h"
#include "runner/sprite/text_draw.h"
#include "runner/vm/interpreter.h"

// Gives each handler the signature that the builtin tables expect. The two instance parameters
// have no names, so a body cannot use them, and maybe_unused lets a handler ignore its result or
// argument count without a warning.
#define QB_BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, RValue* args)

namespace {

// Gives null for an optional argument the script left out, so the slot past the end of args is not
// read: with argc 1, n 0 gives the first argument and n 1 gives null. The caller has to accept
// null, and n must not be negative.
RValue* Arg(RValue* args, int argc, int n) { return n < argc ? &args[n] : nullptr; }

// Splash settings nothing reads: only the argument is read, so a wrong kind
// still raises the getter's error.
QB_BUILTIN(F_ReadText) { ZZGS(args, 0); }
QB_BUILTIN(F_ReadBool) { ZZGB(args, 0); }
QB_BUILTIN(F_ReadInteger) { ZZGI32(args, 0); }
QB_BUILTIN(F_ReadReal) { ZZGR(args, 0); }
// Both arguments are fetched although nothing keeps them, so a wrong kind in either one is still
// noticed.
QB_BUILTIN(F_ReadTwoIntegers) {
    ZZGI32(args, 0);
    ZZGI32(args, 1);
}
QB_BUILTIN(F_ReadThreeIntegers) {
    ZZGI32(args, 0);
    ZZGI32(args, 1);
    ZZGI32(args, 2);
}

// A failed show is reported with false as the abort flag, the same flag F_ShowError fills from its
// script argument. The input is cleared on both paths, since the error report may have taken keys
// as well.
void ShowVideo(const char* file, bool full, bool loop) {
    if (!Platform_ShowVideo(file, full, loop)) Error_ReportScript("Video file not found (or name too long).", false);
    IO_Clear();
}
void ShowImage(const char* file, bool full) {
    if (!Platform_ShowImage(file, 0, 0, full)) Error_ReportScript("Image file not found.", false);
    IO_Clear();
}
void ShowText(const char* file, bool full) {
    if (!Platform_ShowText(file, 0, 0, full)) Error_ReportScript("Text file not found.", false);
    IO_Clear();
}

// The splash form has no full-screen argument and passes false for it. Argument 1 is the loop flag
// here, while in show_video argument 1 is full screen and the loop flag comes third.
QB_BUILTIN(F_SplashShowVideo) {
    const char* file = ZZGS(args, 0);
    ShowVideo(file, false, ZZGB(args, 1));
}
QB_BUILTIN(F_SplashShowImage) {
    const char* file = ZZGS(args, 0);
    ZZGI32(args, 1);  // the delay: nothing waits here
    ShowImage(file, false);
}
QB_BUILTIN(F_SplashShowText) {
    const char* file = ZZGS(args, 0);
    ZZGI32(args, 1);
    ShowText(file, false);
}
// The flag is fetched before the file name, so when both have the wrong kind the complaint about
// argument 1 comes first. Argument 2 is read only for that check and has no effect on what is
// shown.
QB_BUILTIN(F_ShowImage) {
    const bool full = ZZGB(args, 1);
    const char* file = ZZGS(args, 0);
    ZZGI32(args, 2);
    ShowImage(file, full);
}
QB_BUILTIN(F_ShowVideo) {
    const bool full = ZZGB(args, 1);
    const char* file = ZZGS(args, 0);
    ShowVideo(file, full, ZZGB(args, 2));
}
// The getters run in the order 1, 2, 0, 3, which is also the order in which wrong kinds are
// noticed. Only the file name and the full-screen flag reach ShowText().
QB_BUILTIN(F_ShowText) {
    const bool full = ZZGB(args, 1);
    ZZGI32(args, 2);  // the background colour
    const char* file = ZZGS(args, 0);
    ZZGI32(args, 3);
    ShowText(file, full);
}

// The text object is a named local because the pointer from get() is used throughout the dialog.
// The result is not touched, so the script receives whatever the caller put there.
QB_BUILTIN(F_ShowMessage) {
    const DialogMessageText text(Arg(args, argc, 0));
    Dialog_Message(text.get());
    IO_Clear();
}

// Yes becomes real 1 and every other way out of the box becomes real 0. The result is stored
// before the input is cleared, but neither step depends on the other.
QB_BUILTIN(F_ShowQuestion) {
    const DialogMessageText text(Arg(args, argc, 0));
    const bool yes = Dialog_Question(Dialog_Caption(), text.get());
    RValue_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

// Cancelling gives an empty string, so a script cannot tell a cancelled box from one confirmed
// with nothing in it. The default text goes through Arg() and may be absent, while the prompt is
// fetched directly and must be there.
QB_BUILTIN(F_GetString) {
    const char* prompt = ZZGS(args, 0);
    const DialogMessageText defaultText(Arg(args, argc, 1));
    std::string typed;
    const bool ok = Dialog_InputQuery(Dialog_Caption(), prompt, defaultText.get(), &typed);
    RValue_SetString(result, ok ? typed.c_str() : "");
    IO_Clear();
}

QB_BUILTIN(F_GetInteger) {
    const char* prompt = ZZGS(args, 0);
    const DialogMessageText defaultText(Arg(args, argc, 1));
    std::string typed;
    // A cancelled box sets no result: the caller's stays.
    if (Dialog_InputQuery(Dialog_Caption(), prompt, defaultText.get(), &typed)) {
        // The number is not rounded despite the builtin's name: "3.5" gives 3.5. strtod stops at
        // the first character that does not fit, so "12abc" gives 12, and text with no leading
        // number gives 0.
        RValue_SetReal(result, std::strtod(typed.c_str(), nullptr));
    }
    IO_Clear();
}

QB_BUILTIN(F_ShowError) {
    // Its dialog waits on the user.
    if (VM_RefuseWait()) return;
    // The abort flag is fetched before the message. Both are read only after the wait check, so a
    // refused call returns without looking at its arguments.
    const bool abort = ZZGB(args, 1);
    Error_ReportScript(ZZGS(args, 0), abort);
}

// One body serves four builtins. Save picks the dialog, and Ext tells whether arguments 2 and 3
// exist: the plain forms are registered with two arguments, so reading further would go past them.
// A cancelled dialog gives an empty string.
template <bool Save, bool Ext>
void F_GetFileName(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* filter = ZZGS(args, 0);
    const char* name = ZZGS(args, 1);
    // Ext is a compile-time constant and only the chosen side of the conditional runs, so the
    // two-argument forms do not call the getter here.
    const char* folder = Ext ? ZZGS(args, 2) : "";
    const char* caption = Ext ? ZZGS(args, 3) : "";
    std::string path;
    const bool chosen = Save ? Dialog_GetSaveFileName(filter, name, folder, caption, &path)
                             : Dialog_GetOpenFileName(filter, name, folder, caption, &path);
    RValue_SetString(result, chosen ? path.c_str() : "");
    IO_Clear();
}

QB_BUILTIN(F_HighscoreClear) { Score_Clear(); }
QB_BUILTIN(F_HighscoreAdd) {
    const char* name = ZZGS(args, 0);
    Score_Add(name, ZZGI32(args, 1));
}
// Takes the score from the run state instead of an argument and files it under a fixed name. It
// shows no dialog of its own but clears the input like the handlers that do.
QB_BUILTIN(F_HighscoreAddCurrent) {
    Score_Add("DEFAULT", g_Run.score);
    IO_Clear();
}
// The place is handed on as the script gave it. Places count from 1, as the loop in
// F_DrawHighscore shows.
QB_BUILTIN(F_HighscoreValue) { RValue_SetReal(result, Score_GetValue(ZZGI32(args, 0))); }
QB_BUILTIN(F_HighscoreName) { RValue_SetString(result, Score_GetName(ZZGI32(args, 0))); }
// Only the middle string has an effect: it becomes the default name of the table. The outer two
// are read for their kind and dropped.
QB_BUILTIN(F_HighscoreSetStrings) {
    ZZGS(args, 0);
    Score_SetDefaultName(ZZGS(args, 1));
    ZZGS(args, 2);
}
QB_BUILTIN(F_HighscoreShow) {
    ZZGI32(args, 0);
    Score_Show();
    IO_Clear();
}
// None of the seven values reaches Score_Show(), so the table looks the same as after
// highscore_show. They are read in order only to catch wrong kinds.
QB_BUILTIN(F_HighscoreShowExt) {
    ZZGI32(args, 0);
    ZZGI32(args, 1);
    ZZGB(args, 2);
    ZZGI32(args, 3);
    ZZGI32(args, 4);
    ZZGS(args, 5);
    ZZGI32(args, 6);
    Score_Show();
    IO_Clear();
}
QB_BUILTIN(F_HighscoreSetFont) {
    ZZGS(args, 0);
    ZZGI32(args, 1);
}

QB_BUILTIN(F_DrawHighscore) {
    // In 64 bits: corners at the ends of the range must not wrap.
    const int64_t x1 = ZZGI32(args, 0), y1 = ZZGI32(args, 1), x2 = ZZGI32(args, 2), y2 = ZZGI32(args, 3);
    // Rows start at y1, and the last one starts at y1 + (kScoreEntries - 1) * step, so it has a
    // full step of room before y2. The remainder of the division stays unused at the end. With y2
    // above y1 the step is negative and the list runs upward.
    const int64_t step = (y2 - y1) / kScoreEntries;  // C++ division truncates toward zero
    int64_t y = y1;
    for (int place = 1; place <= kScoreEntries; ++place, y += step) {
        GR_Text_Draw(float(x1), float(y), Score_GetName(place), -1, -1);
        const std::string value = std::to_string(Score_GetValue(place));
        // The score is placed by its right edge: with x2 at 400 and a text 60 wide it starts at
        // 340. Width and drawing take the same last two arguments, or the column would not line
        // up.
        GR_Text_Draw(float(x2 - GR_Text_StringWidth(value.c_str(), -1, -1)), float(y), value.c_str(), -1, -1);
    }
}

// The legacy stubs: a line on the debug console, texts kept as they always were.
template <const char* Line>
void F_Print(RValue*, CInstance*, CInstance*, int, RValue*) {
    // The line goes through "%s" and not as the format itself, so a percent sign in a text would
    // be printed and not interpreted.
    dbg_csol->Output("%s", Line);
}
// For stubs whose script expects a number: the result becomes real 0, and the input is cleared as
// after a real dialog.
template <const char* Line>
void F_PrintClearZero(RValue* result, CInstance*, CInstance*, int, RValue*) {
    dbg_csol->Output("%s", Line);
    RValue_SetReal(result, 0);
    IO_Clear();
}
// The same for stubs that answer with text, which hand back an empty string.
template <const char* Line>
void F_PrintClearEmpty(RValue* result, CInstance*, CInstance*, int, RValue*) {
    dbg_csol->Output("%s", Line);
    RValue_SetString(result, "");
    IO_Clear();
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. Each carries its own line end, since the printing code adds none.
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kGetColor[] = "get_color(def) is not implemented\n";
constexpr char kGetDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kGetDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

// Written out because it clears the input but leaves the result alone, a mix that none of the
// templates above offers.
QB_BUILTIN(F_ShowInfo) {
    dbg_csol->Output("%s", kShowInfo);
    IO_Clear();
}
// Sets a result of 0 but does not clear the input, so keys pressed before the call still reach the
// game.
QB_BUILTIN(F_LoadInfo) {
    dbg_csol->Output("%s", kLoadInfo);
    RValue_SetReal(result, 0);
}
// Answers 1 where the other numeric stubs answer 0, which is why it does not use F_PrintClearZero.
QB_BUILTIN(F_ShowMessageExt) {
    dbg_csol->Output("%s", kShowMessageExt);
    RValue_SetReal(result, 1);
    IO_Clear();
}

// Leaves the result as the caller set it, so even a builtin that scripts read from, such as
// gpio_get, hands back that value.
QB_BUILTIN(F_Nothing) {}

}  // namespace

// The third field of an entry is the argument count. Handlers index args directly, except those
// that go through Arg(), so the count must exceed the highest index read: show_text reads
// arguments 0 to 3 and is entered with 4.
void Interaction_RegisterDialogFunctions() {
    // Static storage keeps the entries valid after this function returns, whatever
    // Builtin_AddTable() holds on to.
    static const BuiltinTableEntry kSplash[] = {
        {"splash_set_caption", F_ReadText, 1, true},
        {"splash_set_fullscreen", F_ReadBool, 1, true},
        {"splash_set_border", F_ReadBool, 1, true},
        {"splash_set_size", F_ReadTwoIntegers, 2, true},
        {"splash_set_adapt", F_ReadBool, 1, true},
        {"splash_set_top", F_ReadBool, 1, true},
        {"splash_set_color", F_ReadInteger, 1, true},
        {"splash_set_main", F_ReadBool, 1, true},
        {"splash_set_scale", F_ReadReal, 1, true},
        {"splash_set_cursor", F_ReadBool, 1, true},
        {"splash_set_interrupt", F_ReadBool, 1, true},
        {"splash_set_stop_key", F_ReadBool, 1, true},
        {"splash_set_stop_mouse", F_ReadBool, 1, true},
        {"splash_show_video", F_SplashShowVideo, 2, true},
        {"splash_show_image", F_SplashShowImage, 2, true},
        {"splash_show_text", F_SplashShowText, 2, true},
        {"show_image", F_ShowImage, 3, true},
        {"show_video", F_ShowVideo, 3, true},
        {"show_text", F_ShowText, 4, true},
    };
    // Some names share a handler: get_integer_async and get_string_async run the same code, so a
    // change to it affects both. The template stubs are told apart only by the line they print.
    static const BuiltinTableEntry kDialogs[] = {
        {"show_message", F_ShowMessage, 1, false},
        {"show_question", F_ShowQuestion, 1, false},
        {"show_message_async", F_ShowMessageAsync, 1, false},
        {"show_question_async", F_ShowQuestionAsync, 1, false},
        {"show_error", F_ShowError, 2, false},
        {"show_info", F_ShowInfo, 0, false},
        {"load_info", F_LoadInfo, 1, false},
        {"highscore_show", F_HighscoreShow, 1, false},
        {"highscore_set_background", F_ReadInteger, 1, false},
        {"highscore_set_border", F_ReadBool, 1, false},
        {"highscore_set_font", F_HighscoreSetFont, 3, false},
        {"highscore_set_strings", F_HighscoreSetStrings, 3, false},
        {"highscore_set_colors", F_ReadThreeIntegers, 3, false},
        {"highscore_show_ext", F_HighscoreShowExt, 7, false},
        {"highscore_clear", F_HighscoreClear, 0, false},
        {"highscore_add", F_HighscoreAdd, 2, false},
        {"highscore_add_current", F_HighscoreAddCurrent, 0, false},
        {"highscore_value", F_HighscoreValue, 1, false},
        {"highscore_name", F_HighscoreName, 1, false},
        {"draw_highscore", F_DrawHighscore, 4, false},
        {"show_message_ext", F_ShowMessageExt, 4, false},
        {"message_background", F_Print<kMessageBackground>, 1, false},
        {"message_button", F_Print<kMessageButton>, 1, false},
        {"message_alpha", F_Print<kMessageAlpha>, 1, false},
        {"message_text_font", F_Print<kMessageTextFont>, 4, false},
        {"message_button_font", F_Print<kMessageButtonFont>, 4, false},
        {"message_input_font", F_Print<kMessageInputFont>, 4, false},
        {"message_mouse_color", F_Print<kMessageMouseColor>, 1, false},
        {"message_input_color", F_Print<kMessageInputColor>, 1, false},
        {"message_position", F_Print<kMessagePosition>, 2, false},
        {"message_size", F_Print<kMessageSize>, 2, false},
        {"message_caption", F_Print<kMessageCaption>, 2, false},
        {"show_menu", F_PrintClearZero<kShowMenu>, 2, false},
        {"show_menu_pos", F_PrintClearZero<kShowMenuPos>, 4, false},
        {"get_integer", F_GetInteger, 2, false},
        {"get_integer_async", F_GetStringAsync, 2, false},
        {"get_string", F_GetString, 2, false},
        {"get_string_async", F_GetStringAsync, 2, false},
        {"get_login_async", F_GetLoginAsync, 2, false},
        {"get_color", F_PrintClearZero<kGetColor>, 1, false},
        {"get_open_filename", F_GetFileName<false, false>, 2, false},
        {"get_save_filename", F_GetFileName<true, false>, 2, false},
        {"get_open_filename_ext", F_GetFileName<false, true>, 4, false},
        {"get_save_filename_ext", F_GetFileName<true, true>, 4, false},
        {"get_directory", F_PrintClearEmpty<kGetDirectory>, 1, false},
        {"get_directory_alt", F_PrintClearEmpty<kGetDirectoryAlt>, 2, false},
    };
    Builtin_AddTable(kSplash);
    Builtin_AddTable(kDialogs);
}

// Registering the names lets scripts that mention them find a function, although calling it has no
// effect. A new stub needs only an entry with its argument count.
void Interaction_RegisterDeviceStubs() {
    static const BuiltinTableEntry kEntries[] = {
        {"browser_input_capture", F_Nothing, 1, false},
        {"gpio_set", F_Nothing, 2, false},
        {"gpio_clear", F_Nothing, 1, false},
        {"gpio_get", F_Nothing, 1, false},
        {"gpio_set_mode", F_Nothing, 2, false},
        {"F_GPIO_Set_Function", F_Nothing, 2, false},
    };
    Builtin_AddTable(kEntries);
}
