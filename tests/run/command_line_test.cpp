/*
 * Checks the path from command-line text to settings: text is split into tokens, the tokens fill
 * g_Launch, g_DataFilePath, the console settings and the parameter list, and a chained game
 * rewrites the platform's argument list, which is then parsed again. Nearly all of the results
 * live in globals, so the fixture resets them around each test. Several tests parse more than once
 * on purpose, to show what one parse leaves for the next.
 */
#include "runner/run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/run/entry.h"

namespace {

struct CommandLine : testing::Test {
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // g_Chain and Platform_CommandLine() are not reset here; the chaining test gives them their
    // starting values itself.
    static void Reset() {
        g_Launch = LaunchSettings();
        g_DataFilePath.clear();
        Console_SetHeadless(false);
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
    }
};

// Quotes may open and close in the middle of a token, and they group without ending it. An empty
// pair still makes a token, while blank text makes none.
TEST_F(CommandLine, TokensKeepQuotedSpacesAndDropTheQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"plomwick -game \"my games/data file.win\"", {"plomwick", "-game", "my games/data file.win"}},
        {"  a\tb\r\n c  ", {"a", "b", "c"}},
        {"pre\"fix with\"space", {"prefix withspace"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLine_Split(c.text), c.tokens) << c.text;
}

TEST_F(CommandLine, NextTokenReturnsThePositionAfterTheToken) {
    std::string token;
    const std::string text = "  -game \"a b\" rest";
    size_t pos = CommandLine_NextToken(text, 0, &token);
    EXPECT_EQ(token, "-game");
    // Two leading spaces and five characters end the token at 7. The quoted token then ends at 13,
    // past its closing quote.
    EXPECT_EQ(pos, 7u);
    pos = CommandLine_NextToken(text, pos, &token);
    EXPECT_EQ(token, "a b");
    EXPECT_EQ(text[pos], ' ');
}

TEST_F(CommandLine, OptionsSetTheLaunchSettingsAndEveryTokenIsListed) {
    ParseCommandLineText(
        "prog -game \"/tmp/a game/data.win\" -unknown -noaudio -sleepmargin 0 -record in.rec -playback out.rec "
        "-profiledump prof.txt 30 -inawindow -oldexec -noerrors -manualvsync -novb qbplayer://launch/ "
        "-trace -steam -nodirectinput");
    EXPECT_EQ(g_DataFilePath, "/tmp/a game/data.win");
    EXPECT_FALSE(g_Launch.audio);
    EXPECT_EQ(g_Launch.sleepMargin, 0);
    // 0 is a valid margin, so a separate flag has to record that the option was given.
    EXPECT_TRUE(g_Launch.sleepMarginSet) << "the options file may no longer change it";
    EXPECT_TRUE(g_Launch.record);
    EXPECT_TRUE(g_Launch.playback);
    EXPECT_EQ(g_Launch.ioFile, "out.rec") << "playback after record: the playback file is the one name";
    EXPECT_EQ(g_Launch.profileDumpFile, "prof.txt");
    EXPECT_EQ(g_Launch.profileDumpInterval, 30);
    EXPECT_TRUE(g_Launch.inAWindow);
    EXPECT_FALSE(g_Launch.newCodeExecutor);
    EXPECT_FALSE(g_Launch.errorDialogs);
    EXPECT_TRUE(g_Launch.manualVSync);
    EXPECT_TRUE(g_Launch.noVertexBuffers);
    EXPECT_TRUE(g_Launch.vertexBufferMethodSet);
    EXPECT_EQ(g_Launch.launchArgument, "launch");
    EXPECT_TRUE(g_Launch.trace);
    EXPECT_TRUE(g_Launch.noExternalBuiltins);
    EXPECT_TRUE(g_Launch.noDirectInput);

    const std::vector<std::string>& list = ParameterList();
    ASSERT_EQ(list.size(), 23u) << "options, their arguments and unknown tokens are all counted";
    EXPECT_EQ(list[0], "prog");
    EXPECT_EQ(list[3], "-unknown");
    EXPECT_EQ(list[2], "/tmp/a game/data.win");
}

// After "qbplayer:" a leading "//" is dropped if there is one, and then a single trailing slash,
// so "abc//" keeps one of its two.
TEST_F(CommandLine, LaunchArgumentPrefixes) {
    struct Case {
        const char* token;
        const char* argument;
    } cases[] = {{"qbplayer://abc", "abc"}, {"qbplayer:abc/", "abc"}, {"qbplayer://abc//", "abc/"}, {"qbplayer:", ""}};
    for (const Case& c : cases) {
        ParseCommandLine({"prog", c.token});
        EXPECT_EQ(g_Launch.launchArgument, c.argument) << c.token;
    }
}

TEST_F(CommandLine, DebugOnlyActsWhileNoDataFileIsKnown) {
    ParseCommandLine({"prog", "-debug"});
    EXPECT_TRUE(g_Launch.debug);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 2);

    ParseCommandLine({"prog", "-game", "x.win", "-debug"});
    EXPECT_FALSE(g_Launch.debug) << "-game came first";

    // A parse doesn't clear this path, so one set beforehand holds -debug back just as an earlier
    // -game does. The overlay flags below are then 16 from -audiodebug, without the 2 that -debug
    // would bring.
    g_DataFilePath = "/beside/data.win";
    ParseCommandLine({"prog", "-debug", "-audiodebug"});
    EXPECT_FALSE(g_Launch.debug) << "data.win lies beside the program";
    EXPECT_EQ(g_Launch.debugOverlayFlags, 16);
}

// The fixture's Reset doesn't run between the two parses, so the defaults seen after the second
// come from the parse itself.
TEST_F(CommandLine, EachParseStartsFromTheResetFlags) {
    ParseCommandLine({"prog", "-noaudio", "-oldexec", "-record", "r.rec"});
    ParseCommandLine({"prog"});
    EXPECT_TRUE(g_Launch.audio);
    EXPECT_TRUE(g_Launch.newCodeExecutor);
    EXPECT_FALSE(g_Launch.record);
    EXPECT_EQ(ParameterList().size(), 1u);
}

TEST_F(CommandLine, OutputOptionsReachTheConsoles) {
    ParseCommandLine({"prog", "-output", "out.txt", "-debugoutput", "dbg.txt", "-headless"});
    EXPECT_EQ(Console_OutputFile(), "out.txt");
    EXPECT_EQ(Console_DebugOutputFile(), "dbg.txt");
    EXPECT_TRUE(Console_IsHeadless());
}

TEST_F(CommandLine, AMissingArgumentLeavesTheSettingAlone) {
    ParseCommandLine({"prog", "-game"});
    EXPECT_TRUE(g_DataFilePath.empty());
    // -profiledump takes a file and an interval. With the interval missing, the file name is not
    // stored either.
    ParseCommandLine({"prog", "-profiledump", "only-a-file"});
    EXPECT_TRUE(g_Launch.profileDumpFile.empty());
}

TEST_F(CommandLine, OverlongInputIsBounded) {
    std::vector<std::string> tokens{"prog"};
    // With "prog" and "-noaudio" this makes 152 tokens, more than the parameter list takes.
    for (int i = 0; i < 150; ++i) tokens.push_back("t" + std::to_string(i));
    tokens.push_back("-noaudio");
    ParseCommandLine(tokens);
    EXPECT_EQ(ParameterList().size(), static_cast<size_t>(kMaxParameters));
    EXPECT_FALSE(g_Launch.audio) << "options past the list's end still act";

    // An overlong token is cut to one less than the buffer size, both when it arrives as a ready
    // argument and when it is split from text.
    ParseCommandLine({"prog", "-game", std::string(10000, 'g')});
    EXPECT_EQ(g_DataFilePath.size(), kTokenBufferSize - 1);
    std::string token;
    CommandLine_NextToken(std::string(6000, 'q'), 0, &token);
    EXPECT_EQ(token.size(), kTokenBufferSize - 1);
}

TEST_F(CommandLine, AChainedGameIsStartedFromArgumentsSoQuotesCannotAddSwitches) {
    Platform_CommandLine() = {"prog"};
    g_Chain = ChainState();
    // Put between quotes in one line of text and split again, this name would come apart into
    // evil, -headless, -game and other.win. Kept as one argument, it stays a single odd file name.
    g_Chain.nextGame = "evil\" -headless -game \"other.win";
    g_Chain.returnTo = "/games/home.win";
    testing::internal::CaptureStdout();
    ChainNextGame();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_Chain.restart);
    EXPECT_TRUE(g_Chain.chained);
    EXPECT_TRUE(g_Chain.nextGame.empty());
    const std::vector<std::string> expected{"prog", "-game", "evil\" -headless -game \"other.win", "-exit", "/games/home.win"};
    EXPECT_EQ(Platform_CommandLine(), expected);

    // This parse is also what the return below relies on: it stores the argument of -exit in
    // g_Launch.exitFile.
    ParseCommandLine(Platform_CommandLine());
    EXPECT_EQ(g_DataFilePath, "evil\" -headless -game \"other.win");
    EXPECT_FALSE(g_Launch.headless);
    EXPECT_EQ(g_Launch.exitFile, "/games/home.win");

    // At the chained game's end it returns to the launching game.
    g_Chain.restart = false;
    // nextGame is empty now, so the call falls back on exitFile and uses it up. The new arguments
    // have no -exit, which is why the third call finds nothing to start.
    ChainNextGame();
    EXPECT_TRUE(g_Chain.restart);
    EXPECT_FALSE(g_Chain.chained);
    const std::vector<std::string> back{"prog", "-game", "/games/home.win"};
    EXPECT_EQ(Platform_CommandLine(), back);
    EXPECT_TRUE(g_Launch.exitFile.empty());

    g_Chain.restart = false;
    ChainNextGame();
    EXPECT_FALSE(g_Chain.restart) << "nothing more to run";
}

}  // namespace
