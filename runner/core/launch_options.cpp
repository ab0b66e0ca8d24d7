/*
 * Defines the process-wide launch state, at its defaults until filled.
 */
#include "runner/core/launch_options.h"

LaunchSettings g_Launch;
std::string g_DataFilePath;
std::vector<std::string> g_CommandLineTokens;
