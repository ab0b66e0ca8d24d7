/*
 * Turns a runtime failure into a report, shows or logs it, and ends the run when it is fatal.
 * Error_Runtime and VM_Error format the message and pass it through ReportFatal to
 * Error_ReportScript, which adds heading, code position and call stack and hands the text to
 * Error_Report. While errors are suppressed, those entry points just mark an error as pending and
 * build no report. Once an abort has been reported, Error_Report drops further texts until
 * ErrorReport_ClearAbortReported is called.
 */
#include "runner/core/error_report.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_console.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/stack_trace.h"
#include "runner/core/value.h"

ErrorContext g_ErrorContext;
StackTraceRecord* g_StackTraceHead = nullptr;

bool g_ErrorReportPending = false;

namespace {

constexpr int kMessageMax = 1024;
constexpr int kHeadingMax = 32767;
constexpr int kRuleWidth = 92;
constexpr int kDialogRuleWidth = 43;

// Each hook is tested for null before it is called here, so a runner that fills none still gets
// its report, with "<unknown>" in place of the names.
ErrorReportHooks g_hooks;
bool g_suppressed = false;
bool g_abortReported = false;
bool g_occurred = false;
bool g_abortOnEveryError = false;
RefCountedString* g_lastError = nullptr;
std::string g_formText;
bool g_formAbortAllowed = false;

const char* Name(const char* name) { return name ? name : "<unknown>"; }
const char* ObjectName(int index) { return Name(g_hooks.objectName ? g_hooks.objectName(index) : nullptr); }
const char* EventName(int type, int number) {
    return Name(g_hooks.eventName ? g_hooks.eventName(type, number) : nullptr);
}
const char* TimeLineName(int index) { return Name(g_hooks.timeLineName ? g_hooks.timeLineName(index) : nullptr); }

void Rule(TErrStreamConsole& console, char c) {
    char line[kRuleWidth + 1];
    std::memset(line, c, kRuleWidth);
    line[kRuleWidth] = '\0';
    console.Output("%s\n", line);
}

// An object event's bytecode names its action by the number that ends its name.
int ActionNumberFromName(const char* name) {
    // Walks back over the digits at the end: a name ending in "_12" gives 12, and one without a
    // final digit gives 0.
    const size_t n = std::strlen(name);
    size_t start = n;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    return std::atoi(name + start);
}

// After a fatal report: the chained run asks for the game's end, anything else ends here.
void EndAfterFatal(int exitCode) {
    if (RunControl_IsChained()) {
        // Error_Report sets -400 when it aborts; this write comes later, so a chained run is left
        // with -100. The function then returns, and so do its callers, whereas std::exit below
        // does not come back.
        g_RoomRequest = -100;
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

// The message is cut to 1023 bytes. Reporting comes before EndAfterFatal because that call may end
// the process.
void ReportFatal(int exitCode, const char* format, va_list args) {
    char message[kMessageMax];
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    Error_ReportScript(message, true);
    EndAfterFatal(exitCode);
}

}  // namespace

ErrorReportHooks& ErrorReport_Hooks() { return g_hooks; }

void Error_Runtime(const char* format, ...) {
    if (g_suppressed) {
        g_ErrorReportPending = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(1, format, args);
    va_end(args);
}

// Whenever this function returns to its caller, suppressed or in a chained run, it has first
// called abandonFrame if that hook is set. Outside a chained run an unsuppressed error exits with
// code -1, where Error_Runtime uses 1.
void VM_Error(VMFrame* frame, const char* format, ...) {
    if (g_suppressed) {
        if (g_hooks.abandonFrame) g_hooks.abandonFrame(frame);
        g_ErrorReportPending = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(-1, format, args);
    va_end(args);
    // A chained run goes on to the game's end: the failed run must not go on.
    if (g_hooks.abandonFrame) g_hooks.abandonFrame(frame);
}

void Error_ReportScript(const char* message, bool fatal) {
    // As for every error: the debugger's watch shows none, and ends no game.
    if (g_suppressed) {
        g_ErrorReportPending = true;
        return;
    }
    if (!message) message = "";
    const char* prefix = fatal ? "FATAL " : "";
    // The context counts actions from 0 and the report from 1, so index 0 is shown as action
    // number 1. For object events with debug info, the number taken from the code's name replaces
    // it below.
    int action = g_ErrorContext.actionIndex + 1;
    ErrorBytecodePosition position;
    // position is read further down only when this is true, that is, when the hook exists and has
    // answered true.
    const bool bytecode = g_hooks.bytecodePosition && g_hooks.bytecodePosition(&position);
    if (bytecode && position.hasDebugInfo && position.positionName &&
        std::strncmp(position.positionName, "qbl_Object", 10) == 0) {
        action = ActionNumberFromName(position.positionName);
    }

    // The call stack is composed first in a console of its own and added to the end of the report.
    TErrStreamConsole stack;
    Rule(stack, '-');
    for (const StackTraceRecord* r = g_StackTraceHead; r; r = r->previous) {
        // A negative line means that no line is known, so just the name is listed.
        if (r->line >= 0) {
            stack.Output("called from - %s (line %d)\n", Name(r->name), r->line);
        } else {
            stack.Output("called from - %s\n", Name(r->name));
        }
    }

    std::vector<char> heading(kHeadingMax);
    // The event type picks the heading: -1 is a shader compilation, 100000 a time line, and the
    // rest are object events. For a time line, eventNumber is the time step and objectIndex the
    // time line's index. The shader headings say FATAL whatever the fatal argument is.
    if (g_ErrorContext.eventType == -1) {
        const char* title = g_ErrorContext.fragmentShader
                                ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(heading.data(), heading.size(), "%s%s\n\n\n%s\n", title, Name(g_ErrorContext.shaderName),
                      message);
    } else if (g_ErrorContext.eventType == 100000) {
        std::snprintf(heading.data(), heading.size(), "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      prefix, action, g_ErrorContext.eventNumber, TimeLineName(g_ErrorContext.objectIndex), message);
    } else {
        std::snprintf(heading.data(), heading.size(), "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
                      prefix, action, EventName(g_ErrorContext.eventType, g_ErrorContext.eventNumber),
                      ObjectName(g_ErrorContext.objectIndex), message);
    }

    TErrStreamConsole report;
    Rule(report, '#');
    report.Output("%s\n", heading.data());
    if (bytecode) {
        if (position.hasDebugInfo) {
            report.Output(" at %s (line %d) - %s\n", Name(position.codeName), position.line, Name(position.sourceLine));
        } else {
            report.Output("at %s\n", Name(position.codeName));
        }
    }
    Rule(report, '#');
    report.Output("%s", stack.Text());

    if (!g_abortReported) Error_Report(report.Text(), fatal);
}

// An abort can come from the caller, from the abort-on-every-error setting or from the user's
// answer in the dialog. A headless run skips the dialog but still stores and prints the text.
void Error_Report(const char* text, bool abort) {
    if (g_abortReported) return;
    // The text may be the last error's own, which storing it as the last
    // error frees: report from a copy.
    const std::string own = text ? text : "";
    text = own.c_str();
    // Settled before the dialog, so a forced abort shows it without the choice to abort and
    // ignores its answer.
    if (g_abortOnEveryError) abort = true;
    if (!g_Launch.headless) {
        if (g_hooks.exitFullscreen) g_hooks.exitFullscreen();
        if (g_Launch.errorDialogs) {
            if (!abort) {
                abort = Error_ShowDialog(text, true);
            } else {
                Error_ShowDialog(text, false);
            }
        }
    }
    // Keys held when the dialog opened must not stay down.
    if (g_hooks.clearInput) g_hooks.clearInput();
    ErrorReport_SetLastError(text);
    if (!g_suppressed) dbg_csol->Output("ERROR!!! :: %s\n", text);
    g_occurred = true;
    if (abort) {
        // From here on, later calls return at the top, so one abort gives one dialog and one quit
        // request.
        g_abortReported = true;
        g_RoomRequest = -400;
        RunControl_PostQuit();
    }
}

// Lays the text out for the dialog: a rule first, then the text with CR LF line ends and each tab
// as seven spaces. "a\n\nb" becomes "a", one CR LF and "b", while three line ends in a row give
// two. A null text gives the rule alone.
std::string Error_DialogText(const char* text) {
    std::string out = "\r\n" + std::string(kDialogRuleWidth, '_') + "\r\n";
    if (!text) return out;
    std::string line;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            // A pair of line ends (CR LF, LF CR, or two alike) is one line end.
            if (p[1] == '\r' || p[1] == '\n') ++p;
        } else if (c == '\t') {
            line += "       ";
        } else {
            line += c;
        }
    }
    out += line;
    return out;
}

// Answers true just when the dialog hook returns 1. A connected debugger is given the text
// instead, and the answer is then false. The text and the flag are stored before either path, so
// ErrorReport_FormText has them even when no dialog is shown.
bool Error_ShowDialog(const char* text, bool abortAllowed) {
    if (g_hooks.exitFullscreen) g_hooks.exitFullscreen();
    g_formText = Error_DialogText(text);
    g_formAbortAllowed = abortAllowed;
    if (g_hooks.debuggerConnected && g_hooks.debuggerConnected()) {
        if (g_hooks.debuggerHold) g_hooks.debuggerHold(g_formText.c_str());
        return false;
    }
    // Without a window there is nothing to show: the report is logged only.
    if (!g_hooks.showErrorDialog) return false;
    return g_hooks.showErrorDialog(g_formText.c_str(), abortAllowed) == 1;
}

const std::string& ErrorReport_FormText() { return g_formText; }
bool ErrorReport_FormAbortAllowed() { return g_formAbortAllowed; }

void ErrorReport_SetSuppressed(bool suppressed) { g_suppressed = suppressed; }
bool ErrorReport_Suppressed() { return g_suppressed; }
bool ErrorReport_Pending() { return g_ErrorReportPending; }
bool ErrorReport_Occurred() { return g_occurred; }
void ErrorReport_SetOccurred(bool occurred) { g_occurred = occurred; }
// Handed out without taking a reference; the next ErrorReport_SetLastError releases this string.
RefCountedString* ErrorReport_LastError() { return g_lastError; }

void ErrorReport_SetLastError(const char* text) {
    // Made before the old string is released, so that text can still be read if it points into
    // that string.
    RefCountedString* fresh = new RefCountedString(text ? text : "");
    g_lastError = String_Release(g_lastError);
    g_lastError = fresh;
}

void ErrorReport_SetAbortOnEveryError(bool on) { g_abortOnEveryError = on; }
bool ErrorReport_AbortReported() { return g_abortReported; }
// Lets Error_Report work again, but takes back neither the room request nor the occurred flag that
// the abort has set.
void ErrorReport_ClearAbortReported() { g_abortReported = false; }
