// The one path by which errors reach the user: runtime errors of compiled code
// and builtins, errors of the interpreter, the script error report with its
// event context and compiled call stack, and the general report that shows,
// logs and possibly aborts the game.
#pragma once

#include <string>

struct VMFrame;
struct RefCountedString;

// Where the running event stands; set by event dispatch and its relatives.
struct ErrorContext {
    int eventType = 0;        // -1 while a shader compiles, 100000 while a time line runs
    int eventNumber = 0;      // or the time line's step
    int objectIndex = -1;     // or the time line's index
    int actionIndex = 0;
    const char* shaderName = nullptr;
    bool fragmentShader = false;
};
extern ErrorContext g_ErrorContext;

// The running interpreter's position, when bytecode runs.
struct ErrorBytecodePosition {
    const char* codeName = "";
    bool hasDebugInfo = false;
    const char* positionName = "";  // the name the debug information gives the position
    int line = 0;
    const char* sourceLine = "";
};

// What the report asks of the subsystems around it. A missing hook means the
// subsystem is absent: names read "<unknown>", no dialog is shown (the text is
// only logged), no debugger is connected.
struct ErrorReportHooks {
    const char* (*objectName)(int objectIndex) = nullptr;
    const char* (*eventName)(int eventType, int eventNumber) = nullptr;
    const char* (*timeLineName)(int timeLineIndex) = nullptr;
    bool (*bytecodePosition)(ErrorBytecodePosition* out) = nullptr;  // false when no bytecode runs
    void (*abandonFrame)(VMFrame* frame) = nullptr;                    // a suppressed interpreter error
    void (*exitFullscreen)() = nullptr;
    void (*clearInput)() = nullptr;
    bool (*debuggerConnected)() = nullptr;
    void (*debuggerHold)(const char* text) = nullptr;                  // hands the text over and waits
    int (*showErrorDialog)(const char* text, bool abortAllowed) = nullptr;  // 1: the user chose to abort
};
ErrorReportHooks& ErrorReport_Hooks();

// A fatal runtime error (printf-style): reported, then the process ends with
// exit code 1, or, in a chained run, the game's end is requested and this returns.
// While errors are suppressed it only marks an error as pending and returns.
void Error_Runtime(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The interpreter's fatal error: as Error_Runtime, with exit code -1.
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A script error's report (while errors are suppressed, as above: only marked pending).
void Error_ReportScript(const char* message, bool fatal);
void Error_Report(const char* text, bool abort);
// True when the user chose to abort.
bool Error_ShowDialog(const char* text, bool abortAllowed);
// The dialog's text: a rule, then the text with one CR LF per line and tabs as 7 spaces.
std::string Error_DialogText(const char* text);

// The error form the dialog shows.
const std::string& ErrorReport_FormText();
bool ErrorReport_FormAbortAllowed();

// Error state.
void ErrorReport_SetSuppressed(bool suppressed);  // the debugger evaluates an expression
bool ErrorReport_Suppressed();
bool ErrorReport_Pending();
// Inline: every compiled event call clears it.
extern bool g_ErrorReportPending;
inline void ErrorReport_ClearPending() { g_ErrorReportPending = false; }
bool ErrorReport_Occurred();
void ErrorReport_SetOccurred(bool occurred);
RefCountedString* ErrorReport_LastError();  // null before the first report
void ErrorReport_SetLastError(const char* text);
// The option that makes every report abort the game.
void ErrorReport_SetAbortOnEveryError(bool on);
bool ErrorReport_AbortReported();
// The flag that marks an abort as already reported; cleared when returning to a launching game.
void ErrorReport_ClearAbortReported();
