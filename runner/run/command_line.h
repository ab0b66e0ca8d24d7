// The command line: tokens, the parameter list scripts read, and the launch
// settings the options set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxParameters = 100;
constexpr size_t kTokenBufferSize = 4096;

struct LaunchSettings {
    bool debug = false;
    int debugOverlayFlags = 0;
    bool trace = false;
    bool skipExternalCalls = false;   // "-ext"
    bool errorDialogs = true;         // off with "-noerrors"
    bool newCodeExecutor = true;      // off with "-oldexec"
    bool audio = true;                // off with "-noaudio"
    bool audioDebug = false;
    bool inAWindow = false;
    bool record = false;
    bool playback = false;
    std::string ioFile;               // the record or playback file (one name for both)
    std::string exitFile;             // "-exit": the game to start when this run ends
    std::string dir;                  // "-dir": stored, read by nothing
    bool noExternalBuiltins = false;  // "-steam"
    bool softwareVertexProcessing = false;
    bool intel = false;
    bool networkDebug = false;
    bool vanillaGFX = false;
    std::string outputFile;
    std::string debugOutputFile;
    bool headless = false;
    std::string profileDumpFile;
    int profileDumpFrames = 0;
    std::string launchArgument;       // from "qbplayer:" / "qbplayer://"
    int sleepMargin = 10;             // milliseconds
    bool sleepMarginSet = false;
    bool singleVertexBuffer = true;
    bool noVertexBuffers = false;
    bool vertexBufferMethodSet = false;
    bool compressTextures = false;
    bool manualVSync = false;
    bool manualVSyncSet = false;
    bool noDirectInput = false;
};

extern LaunchSettings g_Launch;
// UTF-8 full path of the game data file, empty when none.
extern std::string g_DataFilePath;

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
