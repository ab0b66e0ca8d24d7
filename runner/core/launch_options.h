// The launch settings: what the command line and the options file chose for
// this run. A plain record the run fills before start-up; every layer reads it.
#pragma once

#include <string>
#include <vector>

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
    int profileDumpInterval = 0;      // seconds between periodic dumps; 0: at shut-down only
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
    // "-debugger PORT": the remote debugger listens on 127.0.0.1 (port 0: one
    // the system picks, named on the debug console); -1 leaves it off.
    int debuggerPort = -1;
    bool debuggerWait = false;        // "-debuggerwait": start paused until the debugger resumes
};

extern LaunchSettings g_Launch;
// UTF-8 full path of the game data file, empty when none.
extern std::string g_DataFilePath;

// Every token of the command line in order, program path first: what
// parameter_count and parameter_string read. The run fills it.
extern std::vector<std::string> g_CommandLineTokens;
