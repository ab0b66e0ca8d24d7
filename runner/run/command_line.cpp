/*
 * Splits a command line into tokens, keeps the list of parameters and turns known options into
 * launch settings. A text is first split and then parsed as tokens; a ready token list enters at
 * the second step. One cursor walks the tokens and is shared with the option handler, so an option
 * that takes an argument moves the walk past it. Some options act at once on audio, console or
 * physics, besides setting a field in g_Launch. Options apply from left to right, and for some of
 * them the order matters.
 */
#include "runner/run/command_line.h"

#include <cstdlib>
#include <cstring>

#include "runner/audio/audio_services.h"
#include "runner/core/console.h"
#include "runner/physics/physics_services.h"

namespace {

// An alias, not a copy: changes to the list here are changes to g_CommandLineTokens itself.
std::vector<std::string>& g_parameters = g_CommandLineTokens;
bool g_parametersFullReported = false;

// A full list loses the entry but not the option: the 101st token is still applied by ApplyOption.
// The message comes once per parse.
void EnterParameter(const std::string& token) {
    if (static_cast<int>(g_parameters.size()) < kMaxParameters) {
        g_parameters.push_back(token);
        return;
    }
    if (!g_parametersFullReported) {
        dbg_csol->Output("Command line: more than %d parameters; \"%s\" and later ones are not listed\n", kMaxParameters,
                         token.c_str());
        g_parametersFullReported = true;
    }
}

// Bounds one token to the token buffer.
std::string BoundToken(const std::string& token) {
    // The longest token kept has 4095 bytes, the same limit that CommandLine_NextToken applies
    // while splitting.
    if (token.size() < kTokenBufferSize) return token;
    dbg_csol->Output("Command line: a token of %zu bytes was cut to %zu\n", token.size(), kTokenBufferSize - 1);
    return token.substr(0, kTokenBufferSize - 1);
}

// Reads leading digits and ignores what follows: "15s" gives 15, and text without a number gives
// 0.
int DecimalValue(const std::string& s) { return std::atoi(s.c_str()); }

struct Cursor {
    // A reference, so the token vector must outlive the cursor.
    const std::vector<std::string>& tokens;
    // Index of the first token not yet taken.
    size_t next;
    // The option's argument: the following token, entered in the list as well.
    bool Argument(const char* option, std::string* out) {
        // On failure the output is untouched and the option changes nothing. A following token is
        // taken whatever it looks like: "-game -debug" names a data file called "-debug".
        if (next >= tokens.size()) {
            dbg_csol->Output("Command line: %s needs an argument\n", option);
            return false;
        }
        *out = BoundToken(tokens[next++]);
        EnterParameter(*out);
        return true;
    }
};

void ApplyOption(const std::string& token, Cursor& cursor) {
    LaunchSettings& s = g_Launch;
    std::string arg;
    if (token == "-debug") {
        // Depends on the order: once a data file path is set, by an earlier -game for example,
        // -debug has no effect.
        if (g_DataFilePath.empty()) {
            s.debug = true;
            s.debugOverlayFlags = 2;
            Physics_InstallAssertHandler();
        }
    } else if (token == "-trace") {
        s.trace = true;
    } else if (token == "-ext") {
        s.skipExternalCalls = true;
    } else if (token == "-noerrors") {
        s.errorDialogs = false;
    } else if (token == "-oldexec") {
        s.newCodeExecutor = false;
    } else if (token == "-noaudio") {
        s.audio = false;
        Audio_SetEnabled(false);
    } else if (token == "-inawindow") {
        s.inAWindow = true;
    } else if (token == "-game") {
        if (cursor.Argument("-game", &arg)) g_DataFilePath = arg;
    } else if (token == "-exit") {
        if (cursor.Argument("-exit", &arg)) s.exitFile = arg;
    } else if (token == "-dir") {
        if (cursor.Argument("-dir", &arg)) s.dir = arg;
    } else if (token == "-record") {
        // Recording and playback share ioFile, so the later of the two options decides the name.
        if (cursor.Argument("-record", &arg)) {
            s.record = true;
            s.ioFile = arg;
        }
    } else if (token == "-steam") {
        s.noExternalBuiltins = true;
    } else if (token == "-software") {
        s.softwareVertexProcessing = true;
    } else if (token == "-intel") {
        s.intel = true;
    } else if (token == "-audiodebug") {
        s.audioDebug = true;
        // Added to the flags already there: after -debug, 2 becomes 18.
        s.debugOverlayFlags |= 16;
        Audio_SetDebug(true);
    } else if (token == "-networkdebug") {
        s.networkDebug = true;
    } else if (token == "-debugger") {
        if (cursor.Argument("-debugger", &arg)) {
            char* end = nullptr;
            const long port = std::strtol(arg.c_str(), &end, 10);
            // The whole argument must be a number: the first test refuses text without digits, the
            // second a tail as in "80x". The range is checked on the long, before it is narrowed
            // to int.
            if (end != arg.c_str() && *end == '\0' && port >= 0 && port <= 65535) {
                s.debuggerPort = int(port);
            } else {
                dbg_csol->Output("Command line: -debugger needs a port from 0 to 65535, not \"%s\"\n", arg.c_str());
            }
        }
    } else if (token == "-debuggerwait") {
        s.debuggerWait = true;
    } else if (token == "-vanillaGFX") {
        s.vanillaGFX = true;
    } else if (token == "-playback") {
        if (cursor.Argument("-playback", &arg)) {
            s.playback = true;
            s.ioFile = arg;
        }
    } else if (token == "-output") {
        if (cursor.Argument("-output", &arg)) {
            s.outputFile = arg;
            Console_SetOutputFile(arg.c_str());
        }
    } else if (token == "-debugoutput") {
        if (cursor.Argument("-debugoutput", &arg)) {
            s.debugOutputFile = arg;
            Console_SetDebugOutputFile(arg.c_str());
        }
    } else if (token == "-headless") {
        s.headless = true;
        Console_SetHeadless(true);
    } else if (token == "-profiledump") {
        // The second token is the interval, in seconds, between periodic dumps.
        std::string seconds;
        // File name first, then seconds. Both are fetched before either is stored, so a missing
        // interval leaves the two settings as they were.
        if (cursor.Argument("-profiledump", &arg) && cursor.Argument("-profiledump", &seconds)) {
            s.profileDumpFile = arg;
            s.profileDumpInterval = DecimalValue(seconds);
        }
    } else if (token.rfind("qbplayer:", 0) == 0) {
        std::string rest = token.rfind("qbplayer://", 0) == 0 ? token.substr(11) : token.substr(9);
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        s.launchArgument = rest;
    } else if (token == "-sleepmargin") {
        if (cursor.Argument("-sleepmargin", &arg)) {
            s.sleepMargin = DecimalValue(arg);
            // Tells a margin given as 0 apart from one that was not given.
            s.sleepMarginSet = true;
        }
    } else if (token == "-multivb") {
        s.singleVertexBuffer = false;
        s.vertexBufferMethodSet = true;
    } else if (token == "-novb") {
        s.noVertexBuffers = true;
        s.vertexBufferMethodSet = true;
    } else if (token == "-compresstextures") {
        s.compressTextures = true;
    } else if (token == "-manualvsync") {
        s.manualVSync = true;
        s.manualVSyncSet = true;
    } else if (token == "-nodirectinput") {
        s.noDirectInput = true;
    }
    // Any other token is ignored; it stays in the parameter list.
}

}  // namespace

// The caller gets the live list, whose contents change with the next parse.
const std::vector<std::string>& ParameterList() { return g_parameters; }

size_t CommandLine_NextToken(const std::string& text, size_t pos, std::string* token) {
    token->clear();
    const size_t n = text.size();
    while (pos < n && text[pos] != '\0' && static_cast<unsigned char>(text[pos]) < 33) ++pos;
    // Nothing but blanks was left: the token stays empty and is not entered in the list.
    if (pos >= n || text[pos] == '\0') return pos;
    bool quoted = false;
    bool cut = false;
    for (; pos < n && text[pos] != '\0'; ++pos) {
        // Taken as unsigned, so bytes from 128 up, as in UTF-8 text, do not count as blanks.
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        // Quotes switch grouping on and off anywhere in a token: a"b c"d becomes ab cd. An
        // unclosed quote runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c < 33 && !quoted) break;
        // Excess bytes are read but not stored, so the tail of a long token does not turn up as a
        // token of its own.
        if (token->size() < kTokenBufferSize - 1) {
            token->push_back(static_cast<char>(c));
        } else {
            cut = true;
        }
    }
    if (cut) dbg_csol->Output("Command line: a token was cut to %zu bytes\n", kTokenBufferSize - 1);
    EnterParameter(*token);
    return pos;
}

std::vector<std::string> CommandLine_Split(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    size_t pos = 0;
    while (pos < text.size() && text[pos] != '\0') {
        pos = CommandLine_NextToken(text, pos, &token);
        // An empty token at the end is not kept, so trailing blanks add nothing. An empty pair of
        // quotes with text after it stays: a "" b gives three tokens.
        if (token.empty() && (pos >= text.size() || text[pos] == '\0')) break;
        tokens.push_back(token);
    }
    return tokens;
}

// Resets the fields listed here; others, such as the file names, keep the value of an earlier
// parse unless an option sets them again.
void ParseCommandLine(const std::vector<std::string>& tokens) {
    LaunchSettings& s = g_Launch;
    s.debug = false;
    s.debugOverlayFlags = 0;
    s.skipExternalCalls = false;
    s.record = false;
    s.playback = false;
    s.newCodeExecutor = true;
    s.audio = true;
    s.inAWindow = false;
    Audio_SetEnabled(true);
    // Splitting a text has already entered its tokens, so without this they would be listed twice.
    // The tokens passed in must not be the parameter list itself, which is emptied here.
    g_parameters.clear();
    g_parametersFullReported = false;
    Cursor cursor{tokens, 0};
    while (cursor.next < tokens.size()) {
        // The index moves on before the option is applied, so that Argument finds the token after
        // the option.
        const std::string token = BoundToken(tokens[cursor.next++]);
        EnterParameter(token);
        ApplyOption(token, cursor);
    }
}

void ParseCommandLineText(const std::string& text) {
    std::vector<std::string> tokens = CommandLine_Split(text);
    ParseCommandLine(tokens);
}
