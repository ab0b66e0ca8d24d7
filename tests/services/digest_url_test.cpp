// Digests and Base64 of strings and files against the standards' vectors,
// and url_open through a launcher that only records what it was given.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/python_tool.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "runner/library/shell.h"
#include "runner/room/room_services.h"
#include "runner/services/platform_services.h"
#include "runner/services/url_open.h"
#include "services/service_values.h"
#include "support/test_support.h"

namespace {

using servicetest::Real;
using servicetest::Str;


// Globals because the folder hooks return references to them. Both are set with a closing slash,
// since file names are appended to them directly.
std::string g_saveArea, g_gameFolder;

// Points the folder hooks into a temporary directory and fills the registry, so that builtins can
// be called by name. TearDown restores the hooks and launch settings and clears the URL launcher;
// a test that sets the run control hooks or the shell's opener puts those back itself.
struct Services : testing::Test {
    qbtest::TempDir dir;
    LaunchSettings saved = g_Launch;
    LoadSaveFolderHooks savedHooks = LoadSave_FolderHooks();
    void SetUp() override {
        g_Launch.headless = true;
        Function_Free();
        Zolt_RegisterFunctions();
        ErrorReport_SetOccurred(false);
        g_saveArea = dir.path() + "/save/";
        g_gameFolder = dir.path() + "/game/";
        std::filesystem::create_directories(g_saveArea);
        std::filesystem::create_directories(g_gameFolder);
        LoadSaveFolderHooks& h = LoadSave_FolderHooks();
        h.saveArea = []() -> const std::string& { return g_saveArea; };
        h.gameFolder = []() -> const std::string& { return g_gameFolder; };
        // Program folder and game folder are one here, so a file beside the program is one in
        // g_gameFolder.
        h.programFolder = []() -> const std::string& { return g_gameFolder; };
    }
    void TearDown() override {
        LoadSave_FolderHooks() = savedHooks;
        Function_Free();
        ErrorReport_SetOccurred(false);
        g_Launch = saved;
        Url_SetLauncher(nullptr);
    }
    // The builtin's result: a string's text or a real's value as text.
    RValue Call(const char* name, std::vector<RValue> args) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        const char* n = nullptr;
        BuiltinFunction f = nullptr;
        int count = 0;
        bool flag = false;
        Function_GetInfo(index, &n, &f, &count, &flag);
        RValue out{};
        out.kind = VALUE_UNDEFINED;
        // The count is taken from the arguments as passed, with no check before the call, so a
        // builtin meets a wrong count or type itself.
        f(&out, nullptr, nullptr, int(args.size()), args.data());
        // The arguments end here, while the result passes to the caller, who has to free it if it
        // is a string.
        for (RValue& a : args) RValue_Free(&a);
        return out;
    }
    std::string Text(const char* name, std::vector<RValue> args) {
        RValue out = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&out), uint32_t(VALUE_STRING)) << name;
        const char* t = RValue_GetStringText(&out);
        // Copied before RValue_Free, because t points at text that belongs to out. A null text
        // reads as "".
        std::string text = t ? t : "";
        RValue_Free(&out);
        return text;
    }
    double Number(const char* name, std::vector<RValue> args) {
        RValue out = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&out), uint32_t(VALUE_REAL)) << name;
        return out.val;
    }
    std::string LastError() const {
        return ErrorReport_Occurred() && ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    }
};

// The utf8 builtins hash "abc" as three bytes and the unicode ones as six, so the digests differ.
// An empty string is no bytes in either form, so its MD5 digest is the same in both.
TEST_F(Services, StringDigestsMatchTheStandardVectors) {
    const struct {
        const char* builtin;
        const char* text;
        const char* digest;
    } cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // 61 00 62 00 63 00
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.builtin, {Str(c.text)}), c.digest) << c.builtin << " " << c.text;
}

// Each character hashed as the low 16 bits of its code point, little-endian,
// as Python's hashlib reckons it for characters of one to four UTF-8 bytes.
TEST_F(Services, UnicodeDigestsKeepTheLow16BitsOfEveryCharacter) {
    // Raw strings keep the backslashes, so the command line stays ASCII and Python does the
    // unescaping. U+1F600 is hashed as the one unit F600, bytes 00 F6, and not as the surrogate
    // pair D83D DE00.
    const std::vector<std::string> texts = {"A", R"(\u00e9)", R"(\u20ac)", R"(\U0001F600)", R"(a\u00e9\u20ac\U0001F600z\U0010FFFF)"};
    for (const std::string& escaped : texts) {
        const qbtest::ProcessResult r = libtest::RunPython(
            "import hashlib, sys\n"
            "t = sys.argv[1].encode('ascii').decode('unicode_escape')\n"
            "units = b''.join((ord(c) & 0xFFFF).to_bytes(2, 'little') for c in t)\n"
            "print(t.encode('utf-8').hex(), hashlib.md5(units).hexdigest(), hashlib.sha1(units).hexdigest())\n",
            {escaped});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream line(r.out);
        std::string hex, md5, sha1;
        // Python prints three fields parted by blanks. Taking the UTF-8 bytes from it too means
        // that both sides hash the same text.
        line >> hex >> md5 >> sha1;
        std::string utf8;
        // Turns each pair of hex digits into a byte, so "c3a9" becomes C3 A9. Writing i + 1 < size
        // also holds for an empty string, where size - 1 would wrap.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) utf8 += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        EXPECT_EQ(Text("md5_string_unicode", {Str(utf8.c_str())}), md5) << escaped;
        EXPECT_EQ(Text("sha1_string_unicode", {Str(utf8.c_str())}), sha1) << escaped;
    }
}

TEST_F(Services, Base64RoundTripsAndDecodingStopsAtTheFirstStrangeCharacter) {
    EXPECT_EQ(Text("base64_encode", {Str("foobar")}), "Zm9vYmFy");
    // Five bytes leave a last group of two, padded with one '='; the single byte below is padded
    // with two.
    EXPECT_EQ(Text("base64_encode", {Str("fooba")}), "Zm9vYmE=");
    EXPECT_EQ(Text("base64_encode", {Str("f")}), "Zg==");
    EXPECT_EQ(Text("base64_encode", {Str("")}), "");
    const char* text = "Grüße ☃";
    // The inner string is a temporary, but it lives to the end of the full expression, so the
    // pointer from c_str stays valid for the outer call.
    EXPECT_EQ(Text("base64_decode", {Str(Text("base64_encode", {Str(text)}).c_str())}), text);
    EXPECT_EQ(Text("base64_decode", {Str("Zm9v*YmFy")}), "foo");
    // Padding ends the decoding too: Zm9v gives "foo", Yg gives "b", and the group after the '='
    // signs is left out.
    EXPECT_EQ(Text("base64_decode", {Str("Zm9vYg==Zm9v")}), "foob");
}

TEST_F(Services, FileDigestsPreferTheSaveAreaAndMissingFilesGiveNothing) {
    // The two folders hold different bytes under one name, so the digest tells which file was
    // read.
    qbtest::WriteFile(g_saveArea + "both.txt", "abc");
    qbtest::WriteFile(g_gameFolder + "both.txt", "message digest");
    qbtest::WriteFile(g_gameFolder + "beside.txt", "message digest");
    // Larger than one 2,048-byte piece: one million 'a's.
    qbtest::WriteFile(g_saveArea + "million.txt", std::string(1000000, 'a'));
    EXPECT_EQ(Text("md5_file", {Str("both.txt")}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_file", {Str("both.txt")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Text("md5_file", {Str("beside.txt")}), "f96b697d7cb7938d525a2f31aaf161d0");
    // One million bytes are 488 whole pieces of 2,048 and a last one of 576, so the digest has to
    // carry over between pieces and take a short one at the end.
    EXPECT_EQ(Text("sha1_file", {Str("million.txt")}), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Text("md5_file", {Str("million.txt")}), "7707d6ae4e027c70eea2a935c2296f21");
    // A file named in another letter case is hashed from the file found.
    qbtest::WriteFile(g_saveArea + "Saved.Dat", "abc");
    EXPECT_EQ(Text("md5_file", {Str("saved.dat")}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_file", {Str("SAVED.DAT")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Text("md5_file", {Str("BESIDE.TXT")}), "f96b697d7cb7938d525a2f31aaf161d0");
    // An absent file answers an empty string, not undefined, which the kind check in Text would
    // report.
    EXPECT_EQ(Text("md5_file", {Str("nowhere.txt")}), "");
    EXPECT_EQ(Text("sha1_file", {Str("nowhere.txt")}), "");
}

// The game a chained run starts is the file found, in its own letter case,
// in the save area first and then beside the program.
std::string g_chained;
TEST_F(Services, AChainedRunStartsTheFileFoundUnderAnyLetterCase) {
    // The fixture does not restore these hooks, so the test keeps a copy and puts it back at its
    // end.
    const RunControlHooks kept = RunControl_Hooks();
    RunControl_Hooks().chainRun = [](const char* next, const char*, const char*) { g_chained = next; };
    qbtest::WriteFile(g_saveArea + "Next.win", "game");
    qbtest::WriteFile(g_gameFolder + "Beside.win", "game");
    // A name found in neither folder is handed on as a path in the save area, spelled as it was
    // given.
    const struct {
        const char* name;
        std::string next;
    } cases[] = {
        {"next.win", g_saveArea + "Next.win"},
        {"NEXT.WIN", g_saveArea + "Next.win"},
        {"beside.win", g_gameFolder + "Beside.win"},
        {"absent.win", g_saveArea + "absent.win"},
    };
    for (const auto& c : cases) {
        // Marks a run in which the hook was not called. The first two cases expect the same path,
        // so a value left over from the first would let the second pass.
        g_chained = "<none>";
        RValue out = Call("zzq_player_run", {Str(c.name), Str(""), Real(0), Real(0)});
        RValue_Free(&out);
        EXPECT_EQ(g_chained, c.next) << c.name;
    }
    RunControl_Hooks() = kept;
}

std::vector<std::string> g_launched;
bool Record(const char* url) {
    g_launched.push_back(url);
    return true;
}
// Stands for a launcher that fails, which url_open answers with 1 and an error.
bool Refuse(const char*) { return false; }

// Both messages are compared whole with LastError, so a change of wording in the builtins has to
// be made here too.
constexpr const char* kFileRefused = "file URI protocol not support.";
constexpr const char* kSchemeRefused = "URL protocol not supported: only http, https and mailto addresses are opened.";

TEST_F(Services, AddressesAreNormalisedAndLaunchedAsOneArgument) {
    g_launched.clear();
    Url_SetLauncher(Record);
    qbtest::WriteFile(g_saveArea + "manual.html", "<p>");
    qbtest::WriteFile(g_gameFolder + "readme.html", "<p>");
    const struct {
        const char* address;
        std::string launched;  // "" when nothing is launched
        const char* error;
    } cases[] = {
        {"https://example.com//docs\\a b.html?q=1", "https://example.com/docs/a b.html?q=1", ""},
        {"mailto:someone@example.com", "mailto:someone@example.com", ""},
        {"manual.html", "file://" + g_saveArea + "manual.html", ""},
        {"readme.html", "file://" + g_gameFolder + "readme.html", ""},
        // A file found under another letter case is launched as it is named on the disk.
        {"MANUAL.HTML", "file://" + g_saveArea + "manual.html", ""},
        {"ReadMe.Html", "file://" + g_gameFolder + "readme.html", ""},
        {"FILE:/etc/passwd", "", kFileRefused},
        {"file:///etc/passwd", "", kFileRefused},
        // Only web and mail addresses are launched, judged as a browser reads
        // them (blanks and controls at the ends and tabs and line breaks
        // inside left out, the scheme in any case) and launched as judged:
        // every other way to a local file, or to a handler that may open one,
        // is refused, the file scheme (also behind another) with its own words.
        {"view-source:file:///etc/passwd", "", kFileRefused},
        {"jar:file:///tmp/x.jar!/a.html", "", kFileRefused},
        {"view-source:jar:file:///tmp/x.jar!/", "", kFileRefused},
        {"file\t:/etc/passwd", "", kFileRefused},
        {"fi\nle:/etc/passwd", "", kFileRefused},
        {"\xC2\xA0" "file:/etc/passwd", "", kFileRefused},
        {"file:relative.txt", "", kFileRefused},
        {"ftp://example.com/a.txt", "", kSchemeRefused},
        {"news:comp.lang.c", "", kSchemeRefused},
        {"\x01\x1F" " file:/etc/passwd\r\n", "", kFileRefused},
        {"/tmp/a:b.html", "", kSchemeRefused},
        {"smb://server/share", "", kSchemeRefused},
        {"steam://run/1", "", kSchemeRefused},
        {"javascript:alert(1)", "", kSchemeRefused},
        {"HTTPS://EXAMPLE.COM/A", "HTTPS://EXAMPLE.COM/A", ""},
        {" \thttps://example.com/x \n", "https://example.com/x", ""},
        {"ht\ttps://example.com/", "https://example.com/", ""},
        {"MailTo:someone@example.com", "MailTo:someone@example.com", ""},
        {"C:/absent.html", "",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
    };
    for (const auto& c : cases) {
        g_launched.clear();
        ErrorReport_SetOccurred(false);
        // A refused address answers 0 just as a launched one does, so the error report is what
        // tells them apart.
        EXPECT_EQ(Number("url_open", {Str(c.address)}), 0) << c.address;
        // An empty launched stands for an empty list, not for a list that holds one empty string.
        EXPECT_EQ(g_launched, c.launched.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.launched})
            << c.address;
        EXPECT_EQ(LastError(), c.error) << c.address;
    }
    EXPECT_EQ(g_launched.size(), 0u);
    EXPECT_EQ(Number("url_open_ext", {Str("http://a.b/"), Str("_blank")}), 0);
    EXPECT_EQ(Number("url_open_full", {Str("http://a.b/"), Str("_blank"), Str("width=10")}), 0);
    // The list is not cleared between the two calls, so it holds one entry for each. The window
    // name and options do not reach the launcher.
    EXPECT_EQ(g_launched, (std::vector<std::string>{"http://a.b/", "http://a.b/"}));
    EXPECT_EQ(Text("url_get_domain", {}), "localhost");
}

// The scheme is judged on the address as it would be launched, and nothing
// that starts with '-' reaches the launcher, where it would read as an option.
TEST_F(Services, FileAddressesAreRefusedAfterSlashesAreMendedAndNoOptionIsLaunched) {
    Url_SetLauncher(Record);
    qbtest::WriteFile(g_saveArea + "-dash.html", "<p>");
    const struct {
        const char* address;
        std::string launched;
        const char* error;
    } cases[] = {
        {"file:\\etc\\passwd", "", kFileRefused},
        {"FiLe:\\\\\\etc/passwd", "", kFileRefused},
        {"file:etc/passwd", "", kFileRefused},
        {" \tfile:/etc/passwd", "", kFileRefused},
        {"-a:http://example.com/", "", kSchemeRefused},
        {"--help:x", "", kSchemeRefused},
        // A saved file whose name starts with '-' goes as an absolute file address.
        {"-dash.html", "file://" + g_saveArea + "-dash.html", ""},
    };
    for (const auto& c : cases) {
        g_launched.clear();
        ErrorReport_SetOccurred(false);
        Number("url_open", {Str(c.address)});
        EXPECT_EQ(g_launched, c.launched.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.launched})
            << c.address;
        EXPECT_EQ(LastError(), c.error) << c.address;
    }
    g_launched.clear();
    // Calls the layer below url_open directly: it answers 1, the number url_open gives for a
    // failed launch, and the launcher is not called.
    EXPECT_EQ(Platform_OpenURL("-x"), 1.0);
    EXPECT_TRUE(g_launched.empty());
}

// Every builtin that hands an address to a launcher checks it as url_open
// does and hands on what url_open would launch: url_open and its two
// variants through the browser's launcher, action_webpage through the
// shell's open of execute_shell (which stays the launcher of programs and
// files it is given).
std::vector<std::string> g_opened;
bool RecordOpened(const std::string& target) {
    g_opened.push_back(target);
    return true;
}

TEST_F(Services, EveryBuiltinThatHandsOnAnAddressChecksItAsUrlOpenDoes) {
    Url_SetLauncher(Record);
    Shell_SetOpener(RecordOpened);
    // Adds the shell and action builtins to those SetUp registered, since Call finds each route by
    // its name.
    Shell_RegisterFunctions();
    Action_RegisterFunctions();
    qbtest::WriteFile(g_saveArea + "manual.html", "<p>");
    // Ten addresses go through four routes, 40 calls in all, and what is launched must not depend
    // on the route.
    const struct {
        const char* address;
        std::string launched;  // "" when refused
    } addresses[] = {
        {"https://example.com//docs\\a b.html", "https://example.com/docs/a b.html"},
        {" mailto:someone@example.com\n", "mailto:someone@example.com"},
        {"manual.html", "file://" + g_saveArea + "manual.html"},
        {"view-source:file:///etc/passwd", ""},
        {"FILE:/etc/passwd", ""},
        {"jar:file:///tmp/x.jar!/a.html", ""},
        {"/etc/passwd", ""},
        {"absent.html", ""},
        {"smb://server/share", ""},
        {"-x:http://example.com/", ""},
    };
    const struct {
        const char* name;
        std::vector<const char*> rest;  // the arguments after the address
        const char* refusal;            // what a refusal reports ("" any of url_open's)
    } routes[] = {
        {"url_open", {}, ""},
        {"url_open_ext", {"_blank"}, ""},
        {"url_open_full", {"_blank", ""}, ""},
        {"action_webpage", {}, "Failed to open the webpage."},
    };
    for (const auto& route : routes) {
        for (const auto& a : addresses) {
            SCOPED_TRACE(std::string(route.name) + " " + a.address);
            g_launched.clear();
            g_opened.clear();
            ErrorReport_SetOccurred(false);
            // Built anew for each call, because Call frees the arguments it is given.
            std::vector<RValue> args{Str(a.address)};
            for (const char* r : route.rest) args.push_back(Str(r));
            RValue out = Call(route.name, std::move(args));
            RValue_Free(&out);
            // Joins both logs, so an address that went out through both launchers would show as
            // two entries and fail.
            std::vector<std::string> launched = g_launched;
            launched.insert(launched.end(), g_opened.begin(), g_opened.end());
            EXPECT_EQ(launched, a.launched.empty() ? std::vector<std::string>{} : std::vector<std::string>{a.launched});
            EXPECT_EQ(ErrorReport_Occurred(), a.launched.empty());
            if (a.launched.empty()) {
                // Searching for "" finds it at position 0, so the url_open routes pass with any
                // message here, while action_webpage has to report its own.
                EXPECT_NE(LastError().find(route.refusal), std::string::npos) << LastError();
            }
        }
    }
    // TearDown clears the URL launcher but not this opener, which would otherwise go on recording
    // in later tests.
    Shell_SetOpener(nullptr);
}

TEST_F(Services, UrlErrorsAndAFailedLaunch) {
    Url_SetLauncher(Refuse);
    // A wrong count or type answers 0 with an error. The last call below passes both checks and
    // gets as far as the launcher, so its failure answers 1.
    EXPECT_EQ(Number("url_open", {Str("http://a.b/"), Str("x")}), 0);
    EXPECT_EQ(LastError(), "Illegal argument count");
    ErrorReport_SetOccurred(false);
    EXPECT_EQ(Number("url_open", {Real(3)}), 0);
    EXPECT_EQ(LastError(), "Illegal argument type");
    ErrorReport_SetOccurred(false);
    EXPECT_EQ(Number("url_open", {Str("http://a.b/")}), 1);
    EXPECT_EQ(LastError(), "Could not launch openUrl");
}

TEST(UrlNormalise, SlashesCollapseExceptRightAfterAColon) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://host//a\\\\b", "http://host/a/b"},
        {"//server/share", "/server/share"},
        {"file:///home/u/save/x.html", "file:///home/u/save/x.html"},
        {"a:b//c", "a:b/c"},
        {"https:\\\\host\\x", "https://host/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url_Normalise(c.in), c.out) << c.in;
}

}  // namespace
