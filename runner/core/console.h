// Console objects: printf-style sinks for the runner's diagnostics (debug
// console) and the game's own output (main console). Both print to standard
// output unless the run is headless and append each line to their log file.
#pragma once

#include <cstdarg>
#include <string>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Available() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit TConsole(bool debug) : m_debug(debug) {}
    bool Available() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    bool m_debug;
};

// Every line either console writes also goes here while it is set (the
// remote debugger's capture); it may be called from any thread.
extern void (*g_ConsoleCaptureHook)(const char* text);

extern TConsole* const dbg_csol;  // runner diagnostics; "-debugoutput" file
extern TConsole* const rel_csol;  // game output; "-output" file

// Settings the command line gives the consoles.
void Console_SetHeadless(bool headless);
bool Console_IsHeadless();
void Console_SetDebugOutputFile(const char* path);  // null: none
void Console_SetOutputFile(const char* path);       // null: none
const std::string& Console_DebugOutputFile();
const std::string& Console_OutputFile();

constexpr int kConsoleLineMax = 4095;

// Says on the debug console that a step has no implementation in this build,
// so a skipped step is never mistaken for one that ran.
void Console_NotAvailable(const char* step);
// The same for a step that runs every frame: said once per step name.
void Console_NothingToRun(const char* step);
// Forgets which steps have said so: each says it once more (a test's fresh start).
void Console_ResetNothingToRun();
