/*
 * Checks how INI text is parsed, looked up, changed and saved, both through the ini_ builtins,
 * which share one open INI, and on IniFile objects directly. Parsed and newly written sections and
 * keys go to the head of their lists, so a repeated name is answered by its latest entry and each
 * save reverses the order of the text before it. Changes stay in memory until a close, the flush
 * command or the shut-down step writes them to g_save; g_game is only read. The last test runs
 * random operations on an IniFile and on a simple list model side by side and compares lookups and
 * saved text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/ini_file.h"
#include "runner/library/library_services.h"

using libtest::Call;
using libtest::Number;
using libtest::Real;
using libtest::Str;
using libtest::Text;
using libtest::g_game;
using libtest::g_save;

namespace {

class Ini : public libtest::Sandbox {
protected:
    // Closing a changed INI writes to the save area, so it is done while the sandbox is still up.
    // It also keeps an INI left open by one test out of the next.
    void TearDown() override {
        Ini_CloseOpen();
        Sandbox::TearDown();
    }
};

}  // namespace

TEST_F(Ini, QuotingAndCommentCases) {
    // An unquoted value that is empty or starts with # makes no key at all, while "" makes a key
    // with an empty text. A quoted value ends at the next quote of its kind, so 'it''s' gives it.
    const struct {
        const char* line;
        const char* value;  // null: no key
    } cases[] = {
        {"k  =  v   ; note", "v"},
        {"k = \"a ; b\" trailing", "a ; b"},
        {"k='it''s'", "it"},
        {"k=#ff", nullptr},
        {"k=\n", nullptr},
        {"k=\"\"", ""},
        {"k = tabbed\t\t", "tabbed"},
        {"k=\"  kept  \"", "  kept"},  // leading blanks kept inside quotes, trailing ones removed
    };
    for (const auto& c : cases) {
        // The line under test sits between a header and z=1. Reading z afterwards shows that the
        // line did not swallow the one below it, even when it has an odd quote or comment.
        Call("ini_open_from_string", {Str((std::string("[s]\n") + c.line + "\nz=1\n").c_str())});
        EXPECT_EQ(Number("ini_key_exists", {Str("s"), Str("k")}), c.value ? 1 : 0) << c.line;
        if (c.value) {
            EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("k"), Str("none")}), c.value) << c.line;
        }
        // The default 9 differs from the stored 1, so a lost key cannot pass unnoticed.
        EXPECT_EQ(Number("ini_read_real", {Str("s"), Str("z"), Real(9)}), 1) << c.line;
    }
}

TEST_F(Ini, LineEndsCommentsAndKeysOutsideSections) {
    const std::string lf = "top=1\n# c\n[a]\nx=1 ; c\n;c\ny = \"2\"\n[b]\nx=3\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The same text with LF ends, with CRLF ends and behind a UTF-8 byte order mark must parse
    // alike. If the mark were taken as text, it would stick to the first line.
    for (const std::string& text : {lf, crlf, "\xEF\xBB\xBF" + lf}) {
        IniFile ini;
        ini.LoadFromText(text);
        // A key ahead of the first header is dropped; it is not kept under an empty section name.
        EXPECT_EQ(ini.GetKey("", "top"), nullptr);
        EXPECT_STREQ(ini.ReadText("a", "x", "-"), "1");
        EXPECT_STREQ(ini.ReadText("a", "y", "-"), "2");
        EXPECT_EQ(ini.ReadInteger("b", "x", 0), 3);
    }
    IniFile dup;
    // The last line has no line end and must still count. The second [a] goes in ahead of the
    // first, and a lookup stops at the first section of that name, so k is not found although the
    // older [a] has it.
    dup.LoadFromText("[a]\nk=1\nk=2\n[a]\nj=3");
    EXPECT_STREQ(dup.ReadText("a", "j", "-"), "3");
    EXPECT_STREQ(dup.ReadText("a", "k", "-"), "-");  // the earlier section of the name is hidden
    // Hidden sections and keys are still saved: the older [a] follows the newer one, and in it k=2
    // stands before k=1.
    EXPECT_EQ(dup.Flush(), "[a]\r\nj=\"3\"\r\n[a]\r\nk=\"2\"\r\nk=\"1\"\r\n");
}

TEST_F(Ini, SectionsReverseOnEachSave) {
    Call("ini_open_from_string", {Str("[A]\na=1\nb=2\n[B]\nc=3\n")});
    // Closing returns the text of the INI. Feeding it back in reverses both orders once more,
    // which brings back a, b and A, B.
    const std::string once = Text("ini_close", {});
    EXPECT_EQ(once, "[B]\r\nc=\"3\"\r\n[A]\r\nb=\"2\"\r\na=\"1\"\r\n");
    Call("ini_open_from_string", {Str(once.c_str())});
    EXPECT_EQ(Text("ini_close", {}), "[A]\r\na=\"1\"\r\nb=\"2\"\r\n[B]\r\nc=\"3\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(g_save));  // a text INI is never written
}

// Both lists grow at the head at any size: 80,000 keys, half in one section
// and half in 10,000 small ones, come back reversed, and a second round
// restores the text's order.
TEST_F(Ini, LargeFilesKeepTheHeadOrder) {
    std::vector<int> counts = {40000};
    // One section of 40,000 keys and 10,000 of four make the 80,000 keys.
    counts.resize(10001, 4);
    std::string text, restored;
    std::vector<std::string> sections;  // each as it is written back, keys reversed
    int value = 0;
    // value runs on across the sections, so each key has its own number: the last one, k3 of
    // s10000, is 40000 + 9999 * 4 + 3 = 79999.
    for (size_t s = 0; s < counts.size(); ++s) {
        const std::string header = "[s" + std::to_string(s) + "]";
        std::vector<std::string> lines;
        text += header + "\n";
        restored += header + "\r\n";
        for (int k = 0; k < counts[s]; ++k, ++value) {
            text += "k" + std::to_string(k) + "=" + std::to_string(value) + "\n";
            lines.push_back("k" + std::to_string(k) + "=\"" + std::to_string(value) + "\"\r\n");
            restored += lines.back();
        }
        std::string back = header + "\r\n";
        // Two reversals make up the expected first save: the keys within a section here, the
        // sections themselves below.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) back += *it;
        sections.push_back(back);
    }
    std::string reversed;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) reversed += *it;
    Call("ini_open_from_string", {Str(text.c_str())});
    EXPECT_EQ(Text("ini_read_string", {Str("s0"), Str("k39999"), Str("")}), "39999");
    EXPECT_EQ(Text("ini_read_string", {Str("s10000"), Str("k3"), Str("")}), "79999");
    const std::string once = Text("ini_close", {});
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are far too
    // long to read.
    EXPECT_TRUE(once == reversed) << "the first save reverses sections and keys";
    Call("ini_open_from_string", {Str(once.c_str())});
    EXPECT_TRUE(Text("ini_close", {}) == restored) << "the second save restores the text's order";
}

TEST_F(Ini, WritesGoToTheSaveAreaAtCloseOnly) {
    Put(g_game + "settings.ini", "[audio]\nvolume=0.5\n");
    // Opened with the C++ function and closed with the builtin further down: both work on the same
    // open INI.
    Ini_Open("settings.ini");
    EXPECT_EQ(Ini_ReadReal("audio", "volume", 1), 0.5);
    EXPECT_EQ(Ini_ReadReal("audio", "missing", 7), 7);
    Ini_WriteReal("audio", "music", 1);
    EXPECT_FALSE(std::filesystem::exists(g_save + "settings.ini"));
    // The new key comes first because it went in at the head. A real is written with six decimals,
    // while volume, which was only read, keeps its text 0.5.
    EXPECT_EQ(Text("ini_close", {}), "[audio]\r\nmusic=\"1.000000\"\r\nvolume=\"0.5\"\r\n");
    EXPECT_EQ(qbtest::ReadFile(g_save + "settings.ini"), "[audio]\r\nmusic=\"1.000000\"\r\nvolume=\"0.5\"\r\n");
    EXPECT_EQ(qbtest::ReadFile(g_game + "settings.ini"), "[audio]\nvolume=0.5\n");
    // Read back from the save area; a clean INI is not written again.
    std::filesystem::remove(g_save + "settings.ini");
    Put(g_save + "settings.ini", "[audio]\nmusic=0.25\n");
    // The name now exists in both areas. The 0.25 read below shows that the save area is looked at
    // first.
    Call("ini_open", {Str("settings.ini")});
    EXPECT_EQ(Number("ini_read_real", {Str("audio"), Str("music"), Real(0)}), 0.25);
    Call("ini_close", {});
    // A rewrite would show here, since saving puts quotes around values and CRLF at line ends.
    EXPECT_EQ(qbtest::ReadFile(g_save + "settings.ini"), "[audio]\nmusic=0.25\n");
}

TEST_F(Ini, AnIniLeftOpenIsWrittenAtShutDown) {
    Call("ini_open", {Str("left_open.ini")});
    Call("ini_write_string", {Str("level"), Str("room"), Str("r7")});
    EXPECT_FALSE(std::filesystem::exists(g_save + "left_open.ini"));
    File_CloseAll();
    EXPECT_EQ(qbtest::ReadFile(g_save + "left_open.ini"), "[level]\r\nroom=\"r7\"\r\n");
    EXPECT_EQ(Text("ini_close", {}), "") << "nothing stays open after the shut-down step";
}

TEST_F(Ini, SystemCommandFlushesAtOnce) {
    Call("ini_open", {Str("save1.ini")});
    Call("ini_write_string", {Str("level"), Str("room"), Str("r3")});
    // Only the key and value of the flush command, given two lines below, cause a write. Another
    // key in this section does nothing on disk.
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("other"), Str("x")});
    EXPECT_FALSE(std::filesystem::exists(g_save + "save1.ini"));
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
    EXPECT_EQ(qbtest::ReadFile(g_save + "save1.ini"), "[level]\r\nroom=\"r3\"\r\n");
    // Writes to SYSTEM_COMMAND are not stored as a section, neither the command nor the other key.
    // That is also why the flushed file shows [level] alone.
    EXPECT_EQ(Number("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
    Call("ini_key_delete", {Str("level"), Str("room")});
    Call("ini_section_delete", {Str("level")});
    // With its only section deleted the INI is empty but changed, so closing it replaces the
    // flushed text with an empty file.
    EXPECT_EQ(Text("ini_close", {}), "");
    EXPECT_EQ(qbtest::ReadFile(g_save + "save1.ini"), "");
}

TEST_F(Ini, AFailedWriteKeepsTheChanges) {
    g_save.clear();  // no save area: every save is refused
    IniFile ini("lost.ini", false);
    ini.WriteString("a", "b", "c");
    ini.Flush();
    // Nothing reached the disk, so the flag has to stay set: the change exists in memory only, and
    // clearing the flag would let a later flush skip it.
    EXPECT_TRUE(ini.dirty());
    EXPECT_NE(DebugLog().find("lost.ini"), std::string::npos);
}

TEST_F(Ini, WithoutAnOpenIniTheBuiltinsReport) {
    Ini_CloseOpen();
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"ini_read_string", "Trying to read from undefined INI file"},
        {"ini_read_real", "Trying to read from undefined INI file"},
        {"ini_write_string", "Trying to read from undefined INI file"},
        {"ini_write_real", "Trying to read from undefined INI file"},
        {"ini_key_exists", "Trying to read from undefined INI file"},
        {"ini_section_exists", "Trying to read from undefined INI file"},
        {"ini_key_delete", "Trying to change undefined INI file"},
        {"ini_section_delete", "Trying to change undefined INI file"},
    };
    for (const auto& c : cases) {
        // The same three arguments go to every builtin, though some need fewer. The report must
        // come from the missing INI and let the program go on.
        const libtest::Reported r = libtest::ReportOf([&] { Call(c.name, {Str("s"), Str("k"), Real(4)}); });
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
        EXPECT_FALSE(r.fatal) << c.name;
    }
    // A read without an INI still gives the caller's default, and a close gives an empty text.
    EXPECT_EQ(Number("ini_read_real", {Str("s"), Str("k"), Real(4)}), 4);
    EXPECT_EQ(Text("ini_close", {}), "");
}

namespace {

// A plain model of the INI: sections and keys newest first, every lookup a
// walk to the first match of the name.
struct PlainIni {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;

    // With a deduced return type both returns must have the same type, so the null is cast to that
    // of &sections[0]. decltype does not evaluate its operand, so an empty vector does no harm.
    auto* Section(const std::string& name) {
        for (auto& s : sections) {
            if (s.first == name) return &s;
        }
        return static_cast<decltype(&sections[0])>(nullptr);
    }
    // Searches only the first section of the name. A key that exists just in an older section of
    // that name counts as missing, as in the parser test above.
    const std::string* Key(const std::string& section, const std::string& key) {
        auto* s = Section(section);
        if (!s) return nullptr;
        for (auto& k : s->second) {
            if (k.first == key) return &k.second;
        }
        return nullptr;
    }
    void Write(const std::string& section, const std::string& key, const std::string& value) {
        auto* s = Section(section);
        if (!s) {
            sections.insert(sections.begin(), {section, {}});
            // The insertion may move the vector's storage, so the pointer is taken from the new
            // head afterwards. A new section thus hides nothing, as it is made only when the name
            // was not found.
            s = &sections[0];
        }
        for (auto& k : s->second) {
            // An existing key keeps its place and only changes its value; a new one goes to the
            // head. The order matters because the saved texts are compared.
            if (k.first == key) {
                k.second = value;
                return;
            }
        }
        s->second.insert(s->second.begin(), {key, value});
    }
    // Removes the first match only. With k=2 ahead of k=1, deleting k brings the older value 1
    // back into view; DeleteSection uncovers an older section in the same way.
    void DeleteKey(const std::string& section, const std::string& key) {
        auto* s = Section(section);
        if (!s) return;
        for (size_t i = 0; i < s->second.size(); ++i) {
            if (s->second[i].first == key) {
                s->second.erase(s->second.begin() + static_cast<long>(i));
                return;
            }
        }
    }
    void DeleteSection(const std::string& section) {
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].first == section) {
                sections.erase(sections.begin() + static_cast<long>(i));
                return;
            }
        }
    }
    std::string Text() const {
        std::string out;
        for (const auto& s : sections) {
            out += "[" + s.first + "]\r\n";
            for (const auto& k : s.second) out += k.first + "=\"" + k.second + "\"\r\n";
        }
        return out;
    }
};

}  // namespace

// Seeded random writes and deletes over a text with repeated sections and
// keys, against the plain model: every lookup and the saved text agree.
TEST(IniFileModel, LookupsAndWritesMatchAPlainWalkOverRandomOperations) {
    // The fixed seed gives the same operations on each run, so a failure can be repeated from its
    // round and op numbers.
    std::mt19937 g(7);
    auto name = [&](const char* prefix, int n) { return prefix + std::to_string(g() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 5; ++round) {
        // Sections and keys named twice: the later one hides the earlier.
        std::string text;
        // Twenty headers share eight names, so repeated sections are certain; six keys drawn from
        // ten names often repeat as well.
        for (int i = 0; i < 20; ++i) {
            text += "[" + name("s", 8) + "]\n";
            for (int j = 0; j < 6; ++j) text += name("k", 10) + "=" + std::to_string(g() % 100) + "\n";
        }
        IniFile ini;
        ini.LoadFromText(text);
        // The model starts from the saved text of a second load, which lists
        // sections and keys newest first, hidden ones included.
        PlainIni plain;
        {
            // A separate object is flushed, so that ini enters the operations without a save
            // behind it.
            IniFile first;
            first.LoadFromText(text);
            const std::string saved = first.Flush();
            size_t p = 0;
            while (p < saved.size()) {
                const size_t end = saved.find("\r\n", p);
                const std::string line = saved.substr(p, end - p);
                p = end + 2;
                if (line[0] == '[') {
                    // Cuts off the brackets: "[s3]" has 4 characters, and 2 of them from position
                    // 1 give s3. The saved text is newest first already, so push_back keeps the
                    // model's order.
                    plain.sections.push_back({line.substr(1, line.size() - 2), {}});
                } else {
                    const size_t eq = line.find('=');
                    // Skips =" in front and the closing quote. For k3="42", eq is 2 and the size
                    // 7, so 7 - 2 - 3 = 2 characters from position 4 give 42.
                    plain.sections.back().second.push_back({line.substr(0, eq), line.substr(eq + 2, line.size() - eq - 3)});
                }
            }
        }
        for (int op = 0; op < 400; ++op) {
            // Ten section and twelve key names are drawn, two more of each than the text uses, so
            // that operations also meet missing names.
            const std::string s = name("s", 10), k = name("k", 12), v = std::to_string(g() % 1000);
            // Of eight draws on average six write, one deletes a key and one may delete a section,
            // which happens only every fourth time; otherwise the sections would soon be gone. The
            // comma applies each change to both sides.
            switch (g() % 8) {
                case 0: ini.DeleteKey(s, k), plain.DeleteKey(s, k); break;
                case 1:
                    if (g() % 4 == 0) ini.DeleteSection(s), plain.DeleteSection(s);
                    break;
                default: ini.WriteString(s.c_str(), k.c_str(), v.c_str()), plain.Write(s, k, v); break;
            }
            const std::string qs = name("s", 10), qk = name("k", 12);
            const std::string* want = plain.Key(qs, qk);
            // The values are all digits, so "-" can only mean that the key is missing.
            EXPECT_STREQ(ini.ReadText(qs, qk, "-"), want ? want->c_str() : "-") << "round " << round << ", op " << op;
            EXPECT_EQ(ini.GetSection(qs) != nullptr, plain.Section(qs) != nullptr) << qs;
        }
        // Lookups cannot see order or hidden entries; the saved text shows both.
        EXPECT_EQ(ini.Flush(), plain.Text()) << "round " << round;
    }
}
