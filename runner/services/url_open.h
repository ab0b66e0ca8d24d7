// url_open and its two variants, url_get_domain, and the launcher that hands
// an address to the user's browser.
#pragma once

#include <string>

void Url_RegisterFunctions();

// The address as a browser reads it: C0 controls and spaces trimmed from both
// ends, tabs and line breaks inside removed.
std::string Url_Cleaned(const std::string& address);
// Backslashes become slashes and doubled slashes collapse, except the run of
// slashes right after a colon (so "file:///home/..." and "http://" survive).
std::string Url_Normalise(const std::string& address);
// What url_open launches for the address a script gave: a web or mail
// address as a browser reads it (normalised), or the file URL of a saved or
// included file named without a scheme. Anything else may reach a local
// file through the launcher: "" then, with *refusal (when given) url_open's report.
std::string Url_Launchable(const char* given, const char** refusal);
// Launches the normalised address; 0 on success, 1 on failure (reported).
double Platform_OpenURL(const char* address);

// Test seam: what starts the browser with one address (null: the system's).
using UrlLauncher = bool (*)(const char* address);
void Url_SetLauncher(UrlLauncher launcher);
