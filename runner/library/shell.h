// Starting programs and opening files with the desktop's handler, without a
// shell: execute_program, execute_shell, the command-line parameters and the
// environment.
#pragma once

#include <string>
#include <vector>

// The argument text of execute_program as a list: blanks (space, tab, CR,
// LF) separate arguments; a double-quoted run is part of one argument, its
// quotes dropped ("" alone gives an empty argument); every other character,
// ';', '$', '|', '&', '<', '>', '`', '\'' and '\\' among them, is literal.
std::vector<std::string> Process_SplitArguments(const std::string& text);
// Starts the program in the working folder with the split arguments; with
// wait, returns once it has ended, pumping the window's messages every 50 ms.
// False for a null or empty program or one that cannot be started.
bool Process_Execute(const char* program, const char* arguments, bool wait);

// What opens a file or address with the desktop's handler: one target, no
// shell. Null restores the default, xdg-open with the target as its one argument.
using ShellOpener = bool (*)(const std::string& target);
void Shell_SetOpener(ShellOpener opener);
// Opens the file (relative names against the working folder). The handler
// takes a target alone: parameters are not passed on. False when it could
// not be started.
bool Shell_Open(const char* file, const char* parameters);

// execute_program to environment_get_variable, in the file family's order.
void Shell_RegisterFunctions();
