// The file family's registrar, folders, file search, the file-name builtins,
// the command-line parameters and the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"
#include "runner/library/file_folder_builtins.h"
#include "runner/library/library_services.h"
#include "runner/library/shell.h"
#include "support/test_support.h"

using libtest::Call;
using libtest::g_game;
using libtest::g_save;
using libtest::Number;
using libtest::Real;
using libtest::Str;
using libtest::Text;

namespace {

namespace fs = std::filesystem;

// Runs the script-facing file builtins by name through Call, Text and Number, then checks both
// what they return and what lies on the real disk. The fixture adds the family's builtins to the
// sandbox's save folder and game folder, which tests fill with Put and reach as g_save and g_game.
// Function records outlive a single test, so SetUp registers only when they are not there yet. The
// file search is shared state too, since file_find_next takes no handle, so TearDown closes it
// before the sandbox goes.
class FileFamily : public libtest::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        int index = -1;
        // One name stands for both groups below: if directory_exists is known, neither is
        // registered again. A new builtin group added here needs to be covered by this check.
        if (!Function_Find("directory_exists", &index)) {
            File_RegisterFolderBuiltins();
            Shell_RegisterFunctions();
        }
    }
    void TearDown() override {
        Call("file_find_close", {});
        Sandbox::TearDown();
    }
    // Collects a whole search in the order the builtins give it. An empty string marks the end of
    // the list, so that is the loop's only stop. The search is not closed here; a later
    // file_find_first starts a fresh one.
    std::vector<std::string> FindAll(const char* mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = Text("file_find_first", {Str(mask), Real(attributes)}); !n.empty();
             n = Text("file_find_next", {})) {
            names.push_back(n);
        }
        return names;
    }
};

}  // namespace

// Needs no sandbox, because it reads the records and calls no builtin. The order matters as much
// as the names: record `first + i` must match row i of the table, so inserting a builtin in the
// middle shifts every later row.
TEST(FileFamilyRegistrar, RegistersTheFamilyInItsOrderWithLoadCsvAloneFlagged) {
    // Registered after whatever is there: the records from `first` on are the family's.
    const int first = Function_Count();
    File_RegisterFunctions();
    struct Entry {
        const char* name;
        int argc;
    };
    static const Entry kOrder[] = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1}, {"file_text_read_real", 1},
        {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1}, {"file_text_write_string", 2},
        {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_open_read", 1}, {"file_open_write", 1},
        {"file_open_append", 1}, {"file_close", 0}, {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0},
        {"file_eof", 0}, {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
        {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1}, {"directory_create", 1},
        {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0},
        {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1}, {"filename_dir", 1}, {"filename_drive", 1},
        {"filename_ext", 1}, {"filename_change_ext", 2}, {"execute_program", 3}, {"execute_shell", 2},
        {"parameter_count", 0}, {"parameter_string", 1}, {"environment_get_variable", 1}, {"ini_open_from_string", 1},
        {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3}, {"ini_read_real", 3}, {"ini_write_string", 3},
        {"ini_write_real", 3}, {"ini_key_exists", 2}, {"ini_section_exists", 1}, {"ini_key_delete", 2},
        {"ini_section_delete", 1}, {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4},
        {"json_encode", 1}, {"json_decode", 1}, {"zip_unzip", 2}, {"load_csv", 1},
    };
    // An assertion that stops the test, since the loop below indexes records by the table's length
    // and a short registration would send it past the last one.
    ASSERT_EQ(Function_Count() - first, int(std::size(kOrder)));
    for (int i = 0; i < int(std::size(kOrder)); ++i) {
        const BuiltinFunctionRecord* r = Function_Record(first + i);
        EXPECT_STREQ(r->name, kOrder[i].name) << "record " << i;
        EXPECT_EQ(r->argumentCount, kOrder[i].argc) << kOrder[i].name;
        EXPECT_EQ(r->flag, std::string(kOrder[i].name) == "load_csv" ? 1 : 0) << kOrder[i].name;
    }
}

TEST_F(FileFamily, FileNameBuiltinsWorkOnTheText) {
    struct Case {
        const char* builtin;
        const char* path;
        const char* extension;  // second argument of filename_change_ext
        const char* expected;
    };
    // A new extension replaces everything from the last dot and is put on as given, so
    // "pics/a.txt" with "png" gives "pics/apng". With no dot in the name one is supplied: "pics/a"
    // with "png" gives "pics/a.png". Dots in folder names don't count, as "my.dir/a" shows. In the
    // splitting cases a backslash wins over a slash, so "a\b/c" has the name "b/c".
    const Case cases[] = {
        {"filename_change_ext", "pics/a.txt", ".png", "pics/a.png"},
        {"filename_change_ext", "pics/a", "png", "pics/a.png"},
        {"filename_change_ext", "pics/a.txt", "png", "pics/apng"},
        {"filename_change_ext", "pics/a", ".png", "pics/a.png"},
        {"filename_change_ext", "pics/a", "", "pics/a"},
        {"filename_change_ext", "pics/a.txt", "", "pics/a"},
        {"filename_change_ext", "my.dir/a", ".png", "my.dir/a.png"},
        {"filename_change_ext", "C:\\x.y\\f.txt", ".ini", "C:\\x.y\\f.ini"},
        {"filename_name", "C:\\a\\b.txt", nullptr, "b.txt"},
        {"filename_name", "a/b/c", nullptr, "c"},
        {"filename_name", "a\\b/c", nullptr, "b/c"},
        {"filename_name", "plain", nullptr, "plain"},
        {"filename_path", "C:\\a\\b.txt", nullptr, "C:\\a\\"},
        {"filename_path", "a/b/c.txt", nullptr, "a/b/"},
        {"filename_dir", "C:\\a\\b.txt", nullptr, "C:\\a"},
        {"filename_dir", "a/b/c.txt", nullptr, "a/b"},
        {"filename_drive", "C:\\a\\b.txt", nullptr, "C:"},
        {"filename_drive", "/a/b.txt", nullptr, ""},
        {"filename_ext", "a/b.tar.gz", nullptr, ".gz"},
        {"filename_ext", "a/b", nullptr, ""},
    };
    for (const Case& c : cases) {
        // A null extension selects the one-argument call. An empty one is still passed, and means
        // that the extension is cut off.
        const std::string got = c.extension ? Text(c.builtin, {Str(c.path), Str(c.extension)}) : Text(c.builtin, {Str(c.path)});
        EXPECT_EQ(got, c.expected) << c.builtin << "(" << c.path << ")";
    }
}

// A name without a folder part has no text to split, so the answer depends on which files exist:
// the folder holding the file, or an empty string when neither has it.
TEST_F(FileFamily, ABareNamesFolderIsWhereTheSandboxFindsIt) {
    Put(g_save + "saved.txt", "s");
    Put(g_game + "shipped.txt", "g");
    EXPECT_EQ(Text("filename_path", {Str("saved.txt")}), g_save);
    EXPECT_EQ(Text("filename_path", {Str("shipped.txt")}), g_game);
    // The same folder as filename_path gives, less its final separator.
    EXPECT_EQ(Text("filename_dir", {Str("saved.txt")}), g_save.substr(0, g_save.size() - 1));
    EXPECT_EQ(Text("filename_path", {Str("nowhere.txt")}), "");
    for (const char* builtin : {"filename_path", "filename_dir"}) {
        // A number in place of the string must raise an error that names the builtin. ReportOf
        // captures that report, so the test can read its message and go on.
        const libtest::Reported r = libtest::ReportOf([&] { Call(builtin, {Real(3)}); });
        InstallFolders();
        EXPECT_NE(r.message.find(std::string("null string passed to ") + builtin), std::string::npos) << r.message;
    }
}

// The name a.txt is put in both folders to show that a search lists it once, at its place among
// the save area's files.
TEST_F(FileFamily, SearchesListTheSaveAreaFirstAndFilterByAttributes) {
    Put(g_save + "a.txt", "save a");
    Put(g_save + "c.txt", "c");
    Put(g_save + ".h", "hidden");
    fs::create_directories(g_save + "sub");
    Put(g_game + "a.txt", "game a");
    Put(g_game + "b.txt", "b");
    Put(g_game + "d.log", "d");
    struct Case {
        const char* mask;
        double attributes;
        std::vector<std::string> names;
    };
    // Attributes 0 and 32 list files, hidden ones included, but no folders. Adding folders takes
    // 16, which still lists ordinary files, while 2 narrows the list to hidden entries. With 18
    // both apply: ".h" matches through 2 and "sub" through 16, and "a.txt" matches neither. Within
    // each folder the names come sorted, so "sub" precedes the game folder's "b.txt".
    const Case cases[] = {
        {"*.txt", 0, {"a.txt", "c.txt", "b.txt"}},
        {"*", 0, {".h", "a.txt", "c.txt", "b.txt", "d.log"}},
        {"*", 16, {".h", "a.txt", "c.txt", "sub", "b.txt", "d.log"}},
        {"*", 2, {".h"}},
        {"*", 18, {".h", "sub"}},
        {"*", 32, {".h", "a.txt", "c.txt", "b.txt", "d.log"}},
        {"*.none", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAll(c.mask, c.attributes), c.names) << c.mask << " " << c.attributes;
    // Closed after one result, while "c.txt" and "b.txt" are still to come, so the empty answer
    // below comes from the close and not from the list running out.
    EXPECT_EQ(Text("file_find_first", {Str("*.txt"), Real(0)}), "a.txt");
    Call("file_find_close", {});
    EXPECT_EQ(Text("file_find_next", {}), "") << "a closed search gives nothing more";

    struct Attr {
        const char* name;
        double bits;
    };
    // The bits add up: ".h" is 32 for a file plus 2 for hidden, 34 in all. A folder has 16 without
    // the 32, and a missing name gives 0. "b.txt" exists only in the game folder, so the lookup
    // reaches there too.
    const Attr attrs[] = {{"a.txt", 32}, {"b.txt", 32}, {".h", 34}, {"sub", 16}, {"missing.txt", 0}};
    for (const Attr& a : attrs) EXPECT_EQ(Number("file_attributes", {Str(a.name), Real(0)}), a.bits) << a.name;
}

TEST_F(FileFamily, FoldersAreMadeAndDestroyedInTheSaveAreaWithoutFollowingLinks) {
    // Two levels in one call: the parent "lvl" is made along the way.
    EXPECT_EQ(Number("directory_create", {Str("lvl/one")}), 1);
    EXPECT_TRUE(fs::is_directory(g_save + "lvl/one"));
    EXPECT_FALSE(fs::exists(g_game + "lvl"));
    fs::create_directories(g_game + "shipped");
    EXPECT_EQ(Number("directory_exists", {Str("lvl/one")}), 1);
    // Lookups see the game folder's directories as well, although new ones are made only in the
    // save area.
    EXPECT_EQ(Number("directory_exists", {Str("shipped")}), 1);
    EXPECT_EQ(Number("directory_exists", {Str("none")}), 0);
    // An absolute path outside the sandbox yields 0 and leaves the disk untouched.
    EXPECT_EQ(Number("directory_create", {Str("/etc/qb_refused")}), 0);
    EXPECT_FALSE(fs::exists("/etc/qb_refused"));

    // The target lies outside the save folder and is linked twice: from inside a tree that gets
    // destroyed, and as the very name passed to directory_destroy. These are the two ways a delete
    // could wander into it.
    const std::string outside = m_dir.file("outside");
    Put(outside + "/keep.txt", "keep");
    fs::create_directory_symlink(outside, g_save + "lvl/one/link");
    fs::create_directory_symlink(outside, g_save + "alias");
    Call("directory_destroy", {Str("lvl")});
    EXPECT_FALSE(fs::exists(g_save + "lvl"));
    Call("directory_destroy", {Str("alias")});
    EXPECT_EQ(qbtest::ReadFile(outside + "/keep.txt"), "keep") << "links are removed, never followed";
}

// Every builtin that writes, finds, moves or deletes a file or folder, from
// each relation of the working folder and the save area, on names with spaces
// and letters beyond ASCII: what is written lies in the save area itself, is
// found again there, and nothing appears anywhere else.
TEST_F(FileFamily, EveryFileOperationStaysInTheSaveAreaFromAnyLayout) {
    int index = -1;
    if (!Function_Find("buffer_create", &index)) Buffer_RegisterFunctions();
    Put(g_game + "shipped.txt", "game");
    // Copied before the first Enter, so the checks on disk use this one path whichever layout is
    // active.
    const std::string real = g_save;
    // The accented letters are spelled as UTF-8 bytes. A hex escape runs on while hex digits
    // follow, so an edit that puts a digit or a letter from a to f right after one would change
    // the byte.
    const std::string folder = "d\xC3\xA9j\xC3\xA0 vu";
    const std::string file = folder + "/na\xC3\xAFve save.txt";
    for (const SaveLayout& l : SaveLayouts()) {
        SCOPED_TRACE(l.layout);
        Enter(l);
        // The previous pass destroyed this folder, so finding it on disk shows that the current
        // layout made it.
        EXPECT_EQ(Number("directory_create", {Str(folder.c_str())}), 1);
        EXPECT_TRUE(fs::is_directory(real + folder));
        EXPECT_EQ(Number("directory_exists", {Str(folder.c_str())}), 1);

        const double h = Number("file_text_open_write", {Str(file.c_str())});
        Call("file_text_write_string", {Real(h), Str("one")});
        Call("file_text_close", {Real(h)});
        // Read after the close, when buffered text must have reached the file.
        EXPECT_EQ(qbtest::ReadFile(real + file), "one");
        EXPECT_EQ(Number("file_exists", {Str(file.c_str())}), 1);
        // The mask carries the folder, but the results are bare names.
        EXPECT_EQ(FindAll((folder + "/*.txt").c_str(), 0), std::vector<std::string>{"na\xC3\xAFve save.txt"});
        Call("file_find_close", {});

        // Here 0 is the expected result of a copy that worked, unlike directory_create, which
        // gives 1.
        EXPECT_EQ(Number("file_copy", {Str(file.c_str()), Str("copy.txt")}), 0);
        EXPECT_EQ(qbtest::ReadFile(real + "copy.txt"), "one");
        Call("file_rename", {Str("copy.txt"), Str("moved.txt")});
        EXPECT_FALSE(fs::exists(real + "copy.txt"));
        EXPECT_EQ(qbtest::ReadFile(real + "moved.txt"), "one");

        Call("ini_open", {Str("opts.ini")});
        Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
        Call("ini_close", {});
        EXPECT_NE(qbtest::ReadFile(real + "opts.ini").find("k=\"v\""), std::string::npos);
        // Opened anew so that the value has to come from the file. The default "none" would show a
        // failed read.
        Call("ini_open", {Str("opts.ini")});
        EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("k"), Str("none")}), "v");
        Call("ini_close", {});

        const double b = Number("buffer_load", {Str("moved.txt")});
        // Stops the test on a negative result, because the calls below use the number as a
        // buffer's id.
        ASSERT_GE(b, 0);
        Call("buffer_save", {Real(b), Str("buffer.dat")});
        Buffer_Delete(int32_t(b));
        EXPECT_EQ(qbtest::ReadFile(real + "buffer.dat"), "one");

        Call("file_delete", {Str("moved.txt")});
        EXPECT_FALSE(fs::exists(real + "moved.txt"));
        Call("directory_destroy", {Str(folder.c_str())});
        EXPECT_FALSE(fs::exists(real + folder));
        EXPECT_EQ(Number("file_exists", {Str(file.c_str())}), 0);

        // Only the save area's own files, and nothing outside it.
        std::vector<std::string> found;
        // The iterator does not descend into linked folders by default, so a layout's links cannot
        // make a file count twice. is_regular_file looks through a link, hence the separate
        // is_symlink test.
        for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
            if (e.is_regular_file() && !e.is_symlink()) found.push_back(e.path().lexically_relative(m_dir.path()).string());
        }
        // Directory iteration has no fixed order, so the names are sorted before comparing.
        std::sort(found.begin(), found.end());
        // The ini file and the saved buffer stay behind and are written again on the next pass, so
        // the list is the same for each layout.
        EXPECT_EQ(found, (std::vector<std::string>{"game/shipped.txt", "save/buffer.dat", "save/opts.ini"}));
    }
}

TEST_F(FileFamily, ParametersAndEnvironment) {
    // The token list is global, so it is put back below for the tests that follow.
    const std::vector<std::string> saved = g_CommandLineTokens;
    g_CommandLineTokens = {"/games/plomwick", "-game", "two words"};
    EXPECT_EQ(Number("parameter_count", {}), 3);
    EXPECT_EQ(Text("parameter_string", {Real(0)}), "/games/plomwick");
    // Indexes run from 0 to 2 for three tokens, and token 0 is counted. Both -1 and 3 fall outside
    // and give an empty string.
    EXPECT_EQ(Text("parameter_string", {Real(2)}), "two words");
    EXPECT_EQ(Text("parameter_string", {Real(-1)}), "");
    EXPECT_EQ(Text("parameter_string", {Real(3)}), "");
    g_CommandLineTokens = saved;

    // Characters a shell would act on must come back unchanged: "$HOME" is not expanded, and the
    // value is cut neither at "=" nor at ";".
    setenv("QB_FILE_FAMILY_TEST", "a=1 ;$HOME", 1);
    EXPECT_EQ(Text("environment_get_variable", {Str("QB_FILE_FAMILY_TEST")}), "a=1 ;$HOME");
    unsetenv("QB_FILE_FAMILY_TEST");
    EXPECT_EQ(Text("environment_get_variable", {Str("QB_FILE_FAMILY_TEST")}), "");
}
