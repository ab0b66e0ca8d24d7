/*
 * Formats printf-style text and sends it to standard output, the capture hook and a log file.
 * Output only packs its arguments for OutputV, which does the work for both console objects; they
 * differ in nothing but the path they log to. The headless flag and both paths are shared statics
 * read afresh on each call, so a change counts from the next line on. An empty path means no log
 * file.
 */
#include "runner/core/console.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {
bool g_headless = false;
// Never destroyed: consoles are used by static destructors and exit handlers.
std::string& DebugFile() {
    static auto* s = new std::string();
    return *s;
}
std::string& OutputFile() {
    static auto* s = new std::string();
    return *s;
}
TConsole g_debugConsole(true);
TConsole g_mainConsole(false);
}  // namespace

void (*g_ConsoleCaptureHook)(const char* text) = nullptr;

TConsole* const dbg_csol = &g_debugConsole;
TConsole* const rel_csol = &g_mainConsole;

void Console_SetHeadless(bool headless) { g_headless = headless; }
bool Console_IsHeadless() { return g_headless; }
void Console_SetDebugOutputFile(const char* path) { DebugFile() = path ? path : ""; }
void Console_SetOutputFile(const char* path) { OutputFile() = path ? path : ""; }
const std::string& Console_DebugOutputFile() { return DebugFile(); }
const std::string& Console_OutputFile() { return OutputFile(); }

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (!format) return;
    if (!g_headless) {
        va_list copy;
        // vfprintf uses up the argument list it is given, so it gets a copy and args stays whole
        // for vsnprintf below.
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }
    // Standard output gets the full text, but the hook and the log file get at most 4095 bytes of
    // it.
    char line[kConsoleLineMax + 1];
    std::vsnprintf(line, sizeof line, format, args);
    if (g_ConsoleCaptureHook) g_ConsoleCaptureHook(line);
    const std::string& file = m_debug ? DebugFile() : OutputFile();
    if (!file.empty()) {
        // Opened and closed per line so the file is complete after every line.
        if (FILE* f = std::fopen(file.c_str(), "a+")) {
            std::fwrite(line, 1, std::strlen(line), f);
            std::fclose(f);
        }
    }
    std::fflush(stdout);
}

void Console_NotAvailable(const char* step) { dbg_csol->Output("%s: not available in this build\n", step); }

namespace {
std::set<std::string>& SaidNothingToRun() {
    static auto* said = new std::set<std::string>();  // never destroyed, as the files above
    return *said;
}
}  // namespace

void Console_NothingToRun(const char* step) {
    // insert answers true in second just for a new name, which makes the message appear once.
    if (SaidNothingToRun().insert(step).second) dbg_csol->Output("%s: nothing to run in this build\n", step);
}

void Console_ResetNothingToRun() { SaidNothingToRun().clear(); }
