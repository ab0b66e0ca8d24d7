/*
 * Lets scripts start programs, open files with the desktop's handler, and read the command line
 * and environment. The F_ functions fetch arguments and turn outcomes into script values, while
 * Process_Execute and Shell_Open do the work through the platform layer and can also be called
 * directly. Arguments are split here into a list, so no shell interprets them. The replaceable
 * opener is the only state kept in these functions.
 */
#include "runner/library/shell.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/os/process.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

ShellOpener g_opener = nullptr;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives null for an argument that was not passed, so args is not read beyond argc; the callers
// handle null.
const char* TextOrNull(RValue* args, int argc, int n) { return n < argc ? ZZGS(args, n) : nullptr; }

void F_ExecuteProgram(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* program = TextOrNull(args, argc, 0);
    const bool wait = argc > 2 && ZZGB(args, 2);
    // Tested before the program starts: when the wait is refused, nothing is launched and result
    // is not written.
    if (wait && VM_RefuseWait()) return;
    const bool started = Process_Execute(program, TextOrNull(args, argc, 1), wait);
    if (!started) dbg_csol->Output("Cannot execute %s\n", program ? program : "");
    // 0 or -1 tells only whether the program started; after a wait it is still not the program's
    // exit code.
    RValue_SetReal(result, started ? 0 : -1);
}

void F_ExecuteShell(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* file = TextOrNull(args, argc, 0);
    const bool opened = Shell_Open(file, TextOrNull(args, argc, 1));
    if (!opened) dbg_csol->Output("Cannot execute %s\n", file ? file : "");
    RValue_SetReal(result, opened ? 0 : -1);
}

void F_ParameterCount(RValue* result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(result, double(g_CommandLineTokens.size()));
}

void F_ParameterString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const int n = argc > 0 ? ZZGI32(args, 0) : -1;
    // The sign is tested before the cast, since -1 as size_t would be a huge index. A missing
    // argument arrives as -1 and gives an empty string.
    const bool inside = n >= 0 && size_t(n) < g_CommandLineTokens.size();
    RValue_SetString(result, inside ? g_CommandLineTokens[size_t(n)].c_str() : "");
}

void F_EnvironmentGetVariable(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = TextOrNull(args, argc, 0);
    const char* value = name ? std::getenv(name) : nullptr;
    RValue_SetString(result, value ? value : "");
}

}  // namespace

std::vector<std::string> Process_SplitArguments(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote opens an argument even if no character follows, which is how "" yields an
            // empty one. Quotes do not end an argument: a "b c"d gives a and b cd.
            inArgument = true;
        } else if (Blank(c) && !quoted) {
            if (inArgument) out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // Stores the last argument, which has no blank after it. An unclosed quote simply runs to the
    // end of the text.
    if (inArgument) out.push_back(current);
    return out;
}

bool Process_Execute(const char* program, const char* arguments, bool wait) {
    if (!program || !*program) return false;
    const int child = Platform_StartProcess(program, Process_SplitArguments(arguments ? arguments : ""));
    if (child <= 0) return false;
    if (!wait) {
        // Nobody waits for the child on this path, so its end is handed to the platform layer to
        // collect.
        Platform_ReapWhenDone(child);
        return true;
    }
    while (Platform_ProcessRunning(child)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Keeps the window responsive during the wait; the hook is optional and may be unset.
        if (VM_Hooks().processMessages) VM_Hooks().processMessages();
    }
    return true;
}

void Shell_SetOpener(ShellOpener opener) { g_opener = opener; }

bool Shell_Open(const char* file, const char*) {
    if (!file || !*file) return false;
    // A target that starts with '-' would read as one of the handler's options.
    const std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
    // A replacement opener receives the same prefixed target as xdg-open would: "-x" arrives as
    // "./-x".
    return g_opener ? g_opener(target) : Platform_LaunchDetached("xdg-open", target);
}

void Shell_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {
        {"execute_program", F_ExecuteProgram, 3, false},
        {"execute_shell", F_ExecuteShell, 2, false},
        {"parameter_count", F_ParameterCount, 0, false},
        {"parameter_string", F_ParameterString, 1, false},
        {"environment_get_variable", F_EnvironmentGetVariable, 1, false},
    };
    Builtin_AddTable(kEntries);
}
