// The command line: tokens, the parameter list scripts read, and the launch
// settings the options set (the record itself lives in the core).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/launch_options.h"

constexpr int kMaxParameters = 100;
constexpr size_t kTokenBufferSize = 4096;

// Every token of the command line in order, program path first.
const std::vector<std::string>& ParameterList();

// Takes the next token of a command-line text from pos; returns the position
// after it. The token is left in *token and entered in the parameter list.
size_t CommandLine_NextToken(const std::string& text, size_t pos, std::string* token);
// Splits a command-line text into tokens (quotes group and are dropped).
std::vector<std::string> CommandLine_Split(const std::string& text);

// Parses a command line given as tokens (argument 0 is the program).
void ParseCommandLine(const std::vector<std::string>& tokens);
// Parses a command-line text.
void ParseCommandLineText(const std::string& text);
