/*
 * Calls the file builtins by name and then checks the bytes on disk, the values returned and the
 * errors reported. Two folders matter throughout: reads can find a file in the game folder, while
 * writes, renames and deletes land in the save folder. Written text and bytes stay in memory until
 * a close, a rewrite or File_CloseAllFiles puts them on disk, so most disk checks follow one of
 * these. The text, binary and legacy routes are tested apart, as they treat line ends, handles and
 * errors differently. The last test starts the runner as a process of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/library/file_builtins.h"
#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

using libtest::Call;
using libtest::Number;
using libtest::Real;
using libtest::Str;
using libtest::Text;
using libtest::g_game;
using libtest::g_save;

namespace {

class FileBuiltins : public libtest::Sandbox {
protected:
    // Closing writes unsaved contents into the save folder, so it has to come before the sandbox
    // is taken down. It also frees the handles, which would otherwise stay taken in the next test,
    // where numbers are expected to start at 1.
    void TearDown() override {
        File_CloseAllFiles();
        Sandbox::TearDown();
    }
    // Gives the message the code reported, or an empty string when it reported nothing. The
    // folders and headless mode are set again afterwards so that a test can go on calling builtins
    // after an error.
    std::string Reported(const std::function<void()>& code) {
        const std::string message = libtest::ReportOf(code).message;
        InstallFolders();
        Console_SetHeadless(true);
        return message;
    }
};

}  // namespace

TEST_F(FileBuiltins, TheThirtySecondOpenIsRefused) {
    // Handles are numbered from 1 in the order of opening, and 31 can be open at once. The next
    // open reports an error and gives -1, which callers can tell from a handle because handles
    // start at 1.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Number("file_bin_open", {Str(("f" + std::to_string(i)).c_str()), Real(1)}), i);
    double h = 0;
    const std::string m = Reported([&] { h = Number("file_bin_open", {Str("f32"), Real(1)}); });
    EXPECT_EQ(h, -1);
    EXPECT_NE(m.find("Cannot open another file (maximum exceeded)."), std::string::npos) << m;
    // Text files have a table of their own: with all 31 binary handles still open, text handles
    // start again at 1. Opening the same name repeatedly still takes a new handle each time.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Number("file_text_open_write", {Str("t")}), i == 1 ? 1 : i) << i;
}

TEST_F(FileBuiltins, TextWritesUseCrLfAndReals) {
    const double h = Number("file_text_open_write", {Str("out.txt")});
    Call("file_text_write_string", {Real(h), Str("a\nb")});
    Call("file_text_writeln", {Real(h)});
    Call("file_text_write_real", {Real(h), Real(3)});
    Call("file_text_write_real", {Real(h), Real(0.1)});
    EXPECT_FALSE(std::filesystem::exists(g_save + "out.txt"));  // nothing before the close
    Call("file_text_close", {Real(h)});
    // The LF inside "a\nb" and the one from writeln both come out as CR LF. Each real is followed
    // by a blank, which keeps two numbers in a row apart, and 3 is written without decimals.
    EXPECT_EQ(qbtest::ReadFile(g_save + "out.txt"), "a\r\nb\r\n3 0.1 ");

    // The legacy calls take no handle, as there is one current file. Their reals are padded to ten
    // characters with four decimals, so 3 becomes four blanks and "3.0000", with no blank after
    // it.
    Call("file_open_write", {Str("legacy.txt")});
    Call("file_write_real", {Real(3)});
    Call("file_writeln", {});
    Call("file_write_string", {Str("x")});
    Call("file_close", {});
    EXPECT_EQ(qbtest::ReadFile(g_save + "legacy.txt"), "    3.0000\r\nx");
    EXPECT_FALSE(std::filesystem::exists(g_game + "legacy.txt"));
}

// The legacy file in text mode: a line end is written as CR LF and a CR LF
// pair reads back as one LF. Each row gives the file's bytes (or null: "a",
// a line end and "b" written by the builtins themselves) and the reads in turn.
TEST_F(FileBuiltins, TheLegacyFileReadsItsLinesAsTextModeGivesThem) {
    // One read and what it must give. The text pointer decides how the builtin is called: through
    // Text when it is set, through Number when it is null.
    struct Step {
        const char* builtin;  // file_read_string, file_readln, file_read_real or file_eof
        const char* text;     // the text expected, or null for a number
        double number;
    };
    struct Row {
        const char* what;
        const char* bytes;
        std::vector<Step> steps;
    };
    // A single read holds 1,023 characters, so the 1,500 of this line split into 1,023 and 477.
    // The strings must outlive the rows, which keep pointers into them.
    const std::string longLine(1500, 'x'), head = longLine.substr(0, 1023), rest = longLine.substr(1023);
    // The two line reads differ in what they stop at and keep. file_read_string stops at a CR or
    // an LF and drops it, so the next read starts on the following line; file_readln stops at an
    // LF and keeps it, with a lone CR left inside the text. The end flag depends on the read
    // before it: after "ab" it is still 0, and the empty read that follows sets it to 1.
    const Row rows[] = {
        {"its own lines, read as strings", nullptr,
         {{"file_read_string", "a", 0}, {"file_eof", nullptr, 0}, {"file_read_string", "b", 0}, {"file_eof", nullptr, 1}}},
        {"its own lines, read whole", nullptr, {{"file_readln", "a\n", 0}, {"file_readln", "b", 0}, {"file_eof", nullptr, 1}}},
        {"a lone CR ends a string and stays in a line", "x\ry\rz\n",
         {{"file_read_string", "x", 0}, {"file_readln", "y\rz\n", 0}, {"file_eof", nullptr, 0}, {"file_readln", "", 0},
          {"file_eof", nullptr, 1}}},
        {"an LF alone ends a line", "p\nq", {{"file_read_string", "p", 0}, {"file_read_string", "q", 0}}},
        {"a CR before a CR LF stays", "a\r\r\nb", {{"file_readln", "a\r\n", 0}, {"file_readln", "b", 0}}},
        {"the end is seen only by a read that meets it", "ab\r\n",
         {{"file_read_string", "ab", 0}, {"file_eof", nullptr, 0}, {"file_read_string", "", 0}, {"file_eof", nullptr, 1}}},
        {"numbers skip blanks and line ends", "1.5 -2\r\n\r\n3e2",
         {{"file_read_real", nullptr, 1.5}, {"file_read_real", nullptr, -2}, {"file_eof", nullptr, 0},
          {"file_read_real", nullptr, 300}, {"file_eof", nullptr, 1}, {"file_read_real", nullptr, 0}}},
        {"a line is read 1,023 characters at a time", longLine.c_str(),
         {{"file_read_string", head.c_str(), 0}, {"file_readln", rest.c_str(), 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows with bytes of their own are put on disk untouched, which allows line ends the
        // builtins would not write. The null rows take the whole way through the writer, and its
        // bytes are checked before they are read.
        if (row.bytes) {
            Put(g_save + "legacy.txt", row.bytes);
        } else {
            Call("file_open_write", {Str("legacy.txt")});
            Call("file_write_string", {Str("a")});
            Call("file_writeln", {});
            Call("file_write_string", {Str("b")});
            Call("file_close", {});
            EXPECT_EQ(qbtest::ReadFile(g_save + "legacy.txt"), "a\r\nb");
        }
        Call("file_open_read", {Str("legacy.txt")});
        for (const Step& step : row.steps) {
            if (step.text) {
                EXPECT_EQ(Text(step.builtin, {}), step.text) << step.builtin;
            } else {
                EXPECT_EQ(Number(step.builtin, {}), step.number) << step.builtin;
            }
        }
        Call("file_close", {});
    }
    // Text mode writes every LF of a text as CR LF.
    Call("file_open_write", {Str("lines.txt")});
    // The translation looks at each LF alone and not at the character before it. The CR already in
    // "2\r\n" is kept and another is added, which gives CR CR LF.
    Call("file_write_string", {Str("1\n2\r\n")});
    Call("file_close", {});
    EXPECT_EQ(qbtest::ReadFile(g_save + "lines.txt"), "1\r\n2\r\r\n");
    // Reads of a file open for writing, and of no file, are reported.
    Call("file_open_write", {Str("lines.txt")});
    // Being open is not enough, as the file must be open for reading. The three reads share one
    // message, while file_eof has a slightly different one, so it is checked apart.
    for (const char* builtin : {"file_read_string", "file_readln", "file_read_real"}) {
        EXPECT_NE(Reported([&] { Call(builtin, {}); }).find("File not opened for reading."), std::string::npos) << builtin;
    }
    EXPECT_NE(Reported([&] { Call("file_eof", {}); }).find("File is not opened for reading."), std::string::npos);
    Call("file_close", {});
    EXPECT_NE(Reported([&] { Call("file_readln", {}); }).find("File not opened for reading."), std::string::npos);
}

// file_bin_rewrite empties the file and makes it a written one at position 0;
// what the handle held before goes (written back first when it was writable).
TEST_F(FileBuiltins, RewriteStartsTheFileAgainEmpty) {
    Put(g_save + "data.bin", "old contents");
    // Mode 2 opens for reading and writing and keeps the contents. Both use one position: reading
    // 'o' moves it to 1, so the 'O' written next replaces the 'l' and gives "oOd contents".
    const double h = Number("file_bin_open", {Str("data.bin"), Real(2)});
    EXPECT_EQ(Number("file_bin_read_byte", {Real(h)}), 'o');
    Call("file_bin_write_byte", {Real(h), Real('O')});
    Call("file_bin_rewrite", {Real(h)});
    EXPECT_EQ(qbtest::ReadFile(g_save + "data.bin"), "oOd contents") << "written back before it was emptied";
    EXPECT_EQ(Number("file_bin_size", {Real(h)}), 0);
    EXPECT_EQ(Number("file_bin_position", {Real(h)}), 0);
    Call("file_bin_write_byte", {Real(h), Real('N')});
    Call("file_bin_write_byte", {Real(h), Real('W')});
    // The rewrite turns a mode 2 handle into one that can no longer read, so the change outlasts
    // the call and holds until the handle is closed.
    EXPECT_NE(Reported([&] { Number("file_bin_read_byte", {Real(h)}); }).find("Error reading byte."), std::string::npos)
        << "open for writing only";
    Call("file_bin_close", {Real(h)});
    EXPECT_EQ(qbtest::ReadFile(g_save + "data.bin"), "NW");
    EXPECT_NE(Reported([&] { Call("file_bin_rewrite", {Real(h)}); }).find("Trying to rewrite unopened file."),
              std::string::npos);
    // Handle 0 is refused just like a closed one, as numbering starts at 1.
    EXPECT_NE(Reported([&] { Call("file_bin_rewrite", {Real(0)}); }).find("Trying to rewrite unopened file."),
              std::string::npos);
}

TEST_F(FileBuiltins, TheReadingLoop) {
    Put(g_game + "level.txt", "12 abc\r\nsecond\nlast");
    const double h = Number("file_text_open_read", {Str("level.txt")});
    ASSERT_GE(h, 1);
    // The number ends at the first character that cannot belong to it, and the blank after it is
    // not taken. That is why the string read next begins with a blank.
    EXPECT_EQ(Number("file_text_read_real", {Real(h)}), 12);
    EXPECT_EQ(Text("file_text_read_string", {Real(h)}), " abc");
    EXPECT_EQ(Text("file_text_read_string", {Real(h)}), "");  // the line end stays
    EXPECT_EQ(Number("file_text_eoln", {Real(h)}), 1);
    // The rest of the line is returned with its end exactly as stored. The legacy route would turn
    // this CR LF into a single LF.
    EXPECT_EQ(Text("file_text_readln", {Real(h)}), "\r\n");
    std::vector<std::string> lines;
    // The usual loop needs both calls: the string read stops before the line end, so without the
    // readln it would give "" for ever. The last line has no line end, and it is still returned
    // once before eof turns 1.
    while (Number("file_text_eof", {Real(h)}) == 0) {
        lines.push_back(Text("file_text_read_string", {Real(h)}));
        Call("file_text_readln", {Real(h)});
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"second", "last"}));
    Call("file_text_close", {Real(h)});
    const std::string m = Reported([&] { Call("file_text_read_string", {Real(h)}); });
    EXPECT_NE(m.find("File is not opened for reading."), std::string::npos) << m;
    // Closing a handle that is in range but not open passes in silence, while 32 lies past the
    // last handle and is reported.
    EXPECT_EQ(Reported([&] { Call("file_text_close", {Real(5)}); }), "");
    EXPECT_NE(Reported([&] { Call("file_text_close", {Real(32)}); }).find("Trying to close text file that has not been opened."),
              std::string::npos);
}

TEST_F(FileBuiltins, AppendCopiesTheGameFileFirst) {
    Put(g_game + "log.txt", "one\r\n");
    // The file exists in the game folder alone, so its text has to be copied to the save folder
    // before the append. The game's own file must keep its bytes, which the second check below
    // confirms.
    const double h = Number("file_text_open_append", {Str("log.txt")});
    Call("file_text_write_string", {Real(h), Str("two")});
    Call("file_text_close", {Real(h)});
    EXPECT_EQ(qbtest::ReadFile(g_save + "log.txt"), "one\r\ntwo");
    EXPECT_EQ(qbtest::ReadFile(g_game + "log.txt"), "one\r\n");
}

TEST_F(FileBuiltins, BinaryModes) {
    Put(g_save + "data.bin", "old contents");
    double h = Number("file_bin_open", {Str("data.bin"), Real(1)});
    // One byte is stored, the low eight bits of the value: 0x141 becomes 0x41, the letter A. The
    // size of 1 right after it shows that mode 1 dropped the old contents at the open.
    Call("file_bin_write_byte", {Real(h), Real(0x141)});
    EXPECT_EQ(Number("file_bin_size", {Real(h)}), 1);
    const std::string m = Reported([&] { EXPECT_EQ(Number("file_bin_read_byte", {Real(h)}), 0); });
    EXPECT_NE(m.find("Error reading byte."), std::string::npos) << m;
    Call("file_bin_close", {Real(h)});
    EXPECT_EQ(qbtest::ReadFile(g_save + "data.bin"), "A");
    h = Number("file_bin_open", {Str("data.bin"), Real(0)});
    Call("file_bin_write_byte", {Real(h), Real(66)});  // silently nothing in mode 0
    // The ignored write did not move the position either, so this read still gets the first byte,
    // 65.
    EXPECT_EQ(Number("file_bin_read_byte", {Real(h)}), 65);
    Call("file_bin_close", {Real(h)});
    EXPECT_EQ(qbtest::ReadFile(g_save + "data.bin"), "A");
    EXPECT_NE(Reported([&] { Call("file_bin_close", {Real(h)}); }).find("Trying to close unopened file."),
              std::string::npos);
}

// A file written a byte at a time: its size is the written end after every
// write, however much room its block keeps, and every byte comes back. Each
// write copies the whole file only when it runs out of room, so this ends.
TEST_F(FileBuiltins, SixteenMegabytesWrittenByteByByteKeepTheirSizeAndBytes) {
    constexpr int32_t kSize = 16 << 20;
    // The multiple of 7 repeats every 256 bytes, so the shift adds one more for each 512 to tell
    // blocks apart. Byte 0 is 0, while byte 512 is 3584 + 1, which is 1 once cut to eight bits. A
    // block copied to the wrong place would therefore show.
    const auto byteAt = [](int32_t i) { return uint8_t(i * 7 + (i >> 9)); };
    const double h = Number("file_bin_open", {Str("big.bin"), Real(1)});
    // The index is looked up once and the argument array is reused, which spares a search by name
    // and new arguments for each of the 16,777,216 writes.
    const int write = libtest::BuiltinIndex("file_bin_write_byte");
    RValue args[2] = {Real(h), Real(0)};
    RValue* pointers[2] = {&args[0], &args[1]};
    RValue ignored = Real(0);
    for (int32_t i = 0; i < kSize; ++i) {
        args[1].val = byteAt(i);
        Function_CallByIndex(nullptr, nullptr, &ignored, 2, write, pointers);
        // i + 1 bytes have been written at this point. The test is true when that count is a power
        // of two: for i = 7, 7 & 8 is 0 and the size must be 8. Checking at these points alone
        // keeps the loop quick.
        if ((i & (i + 1)) == 0 || i + 1 == kSize) {  // at each power of two and at the end
            ASSERT_EQ(Number("file_bin_size", {Real(h)}), double(i) + 1) << i;
            ASSERT_EQ(Number("file_bin_position", {Real(h)}), double(i) + 1) << i;
        }
    }
    Call("file_bin_close", {Real(h)});
    const std::string bytes = qbtest::ReadFile(g_save + "big.bin");
    ASSERT_EQ(bytes.size(), size_t(kSize));
    for (int32_t i = 0; i < kSize; ++i) {
        // Stops at the first wrong byte, where an EXPECT for each one could print millions of
        // lines.
        if (uint8_t(bytes[size_t(i)]) != byteAt(i)) FAIL() << "byte " << i;
    }
    // Written again from the middle: the size stays the written end.
    const double again = Number("file_bin_open", {Str("big.bin"), Real(2)});
    Call("file_bin_seek", {Real(again), Real(10)});
    Call("file_bin_write_byte", {Real(again), Real(1)});
    EXPECT_EQ(Number("file_bin_size", {Real(again)}), kSize);
    Call("file_bin_close", {Real(again)});
}

TEST_F(FileBuiltins, WholeFilesActOnlyInTheSaveArea) {
    Put(g_game + "shipped.dat", "game");
    EXPECT_EQ(Number("file_exists", {Str("shipped.dat")}), 1);
    // file_exists sees the game folder but delete and rename do not act on it, so a file can be
    // reported as there and still give 0 for both.
    EXPECT_EQ(Number("file_delete", {Str("shipped.dat")}), 0);
    EXPECT_EQ(Number("file_rename", {Str("shipped.dat"), Str("moved.dat")}), 0);
    EXPECT_TRUE(std::filesystem::exists(g_game + "shipped.dat"));
    // Here 0 means success, unlike delete and rename, where success is 1. A missing source gives
    // -1 and a line in the debug log.
    EXPECT_EQ(Number("file_copy", {Str("shipped.dat"), Str("copy.dat")}), 0);
    EXPECT_EQ(qbtest::ReadFile(g_save + "copy.dat"), "game");
    // The folder "sub" is not made by the test beforehand; the rename has to provide it.
    EXPECT_EQ(Number("file_rename", {Str("copy.dat"), Str("sub/moved.dat")}), 1);
    EXPECT_EQ(qbtest::ReadFile(g_save + "sub/moved.dat"), "game");
    EXPECT_EQ(Number("file_delete", {Str("sub/moved.dat")}), 1);
    EXPECT_EQ(Number("file_exists", {Str("sub/moved.dat")}), 0);
    EXPECT_EQ(Number("file_copy", {Str("nowhere.dat"), Str("x.dat")}), -1);
    EXPECT_NE(DebugLog().find("Unable to open source file nowhere.dat\n"), std::string::npos);

    // A rename never replaces a file, under any letter case, as on the file
    // system the game was made for; a change of case alone is a rename.
    Put(g_save + "a.sav", "a");
    Put(g_save + "b.sav", "b");
    Put(g_save + "C.sav", "c");
    // The first target has the exact name of a file and the second differs from "C.sav" in case
    // alone, and both must be refused. The checks after them make sure that no bytes moved. They
    // need a disk that tells case apart, or "c.sav" would be found as "C.sav".
    EXPECT_EQ(Number("file_rename", {Str("a.sav"), Str("b.sav")}), 0);
    EXPECT_EQ(Number("file_rename", {Str("a.sav"), Str("c.sav")}), 0);
    EXPECT_EQ(qbtest::ReadFile(g_save + "a.sav"), "a");
    EXPECT_EQ(qbtest::ReadFile(g_save + "b.sav"), "b");
    EXPECT_EQ(qbtest::ReadFile(g_save + "C.sav"), "c");
    EXPECT_FALSE(std::filesystem::exists(g_save + "c.sav"));
    // The only file matching the target without regard to case is the source itself, so nothing
    // would be replaced and the rename goes ahead.
    EXPECT_EQ(Number("file_rename", {Str("a.sav"), Str("A.sav")}), 1);
    EXPECT_EQ(qbtest::ReadFile(g_save + "A.sav"), "a");
    EXPECT_FALSE(std::filesystem::exists(g_save + "a.sav"));
}

// The case-blind lookup keeps the listings of the folders it reads. A delete
// or a rename takes a name away (and maybe a spelling the listing does not
// hold): after one, a lookup answers from the folder as it is now. Two
// files differ only in case; the lookup finds one of them, which goes.
TEST_F(FileBuiltins, AfterADeleteOrARenameTheCaseBlindLookupSeesTheFolderAsItIsNow) {
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "file_rename" : "file_delete");
        Put(g_save + "Data.txt", "first");
        // On a disk that ignores case this would overwrite the first file, so the test needs one
        // that keeps both names.
        Put(g_save + "DATA.TXT", "second");
        // This lookup comes before the change on purpose: it lets the lookup read the folder, so
        // that a listing kept from now would be out of date after the delete or rename.
        ASSERT_EQ(Number("file_exists", {Str("data.txt")}), 1) << "found by a case of its own";
        if (rename) {
            EXPECT_EQ(Number("file_rename", {Str("data.txt"), Str("Moved.txt")}), 1);
        } else {
            EXPECT_EQ(Number("file_delete", {Str("data.txt")}), 1);
        }
        // Which of the two files the lookup picks is left open. The test works it out from the
        // disk, and the text expected further down follows from it.
        const bool firstWent = !std::filesystem::exists(g_save + "Data.txt");
        ASSERT_NE(firstWent, !std::filesystem::exists(g_save + "DATA.TXT")) << "one of the two went";
        EXPECT_EQ(Number("file_exists", {Str("data.txt")}), 1) << "the other is found";
        const double h = Number("file_text_open_read", {Str("data.txt")});
        EXPECT_EQ(Text("file_text_read_string", {Real(h)}), firstWent ? "second" : "first");
        Call("file_text_close", {Real(h)});
        if (rename) {
            EXPECT_EQ(Number("file_exists", {Str("MOVED.TXT")}), 1) << "the new name is found";
        }
        // Both passes use the same folder, so all three names are cleared for the next one.
        // Removing a name that is not there is no error.
        for (const char* name : {"Data.txt", "DATA.TXT", "Moved.txt"}) std::filesystem::remove(g_save + name);
    }
}

// A file found under another letter case is the file each builtin opens,
// reads and writes back: no route opens the name as given, or writes a second
// file beside the first.
TEST_F(FileBuiltins, EveryRouteOpensTheFileFoundUnderAnotherLetterCase) {
    // Each route asks for "SAVED.TXT" while the disk holds "Saved.Txt". A row gives what the route
    // read and what the file must hold afterwards, so a route that writes shows its change in the
    // found file. Append reads nothing, hence its empty string.
    const struct {
        const char* route;
        std::function<std::string()> run;  // what the route read
        std::string read;
        std::string after;  // the found file's bytes afterwards
    } rows[] = {
        {"file_exists", [] { return std::to_string(int(Number("file_exists", {Str("SAVED.TXT")}))); }, "1", "abc"},
        {"file_text_open_read",
         [] {
             const double h = Number("file_text_open_read", {Str("SAVED.TXT")});
             const std::string t = Text("file_text_read_string", {Real(h)});
             Call("file_text_close", {Real(h)});
             return t;
         },
         "abc", "abc"},
        {"file_open_read",
         [] {
             Call("file_open_read", {Str("SAVED.TXT")});
             const std::string t = Text("file_read_string", {});
             Call("file_close", {});
             return t;
         },
         "abc", "abc"},
        {"file_bin_open",
         [] {
             // Reading 'a' moves the position to 1, so the 'B' takes the place of the 'b' and the
             // file ends as "aBc".
             const double h = Number("file_bin_open", {Str("SAVED.TXT"), Real(2)});
             const std::string t(1, char(Number("file_bin_read_byte", {Real(h)})));
             Call("file_bin_write_byte", {Real(h), Real('B')});
             Call("file_bin_close", {Real(h)});
             return t;
         },
         "a", "aBc"},
        {"file_text_open_append",
         [] {
             const double h = Number("file_text_open_append", {Str("SAVED.TXT")});
             Call("file_text_write_string", {Real(h), Str("d")});
             Call("file_text_close", {Real(h)});
             return std::string();
         },
         "", "abcd"},
        {"file_copy",
         [] {
             Number("file_copy", {Str("SAVED.TXT"), Str("copy.txt")});
             return qbtest::ReadFile(g_save + "copy.txt");
         },
         "abc", "abc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route);
        // Put afresh for each row, because the binary and append routes change the file and the
        // next row counts on "abc".
        Put(g_save + "Saved.Txt", "abc");
        EXPECT_EQ(row.run(), row.read);
        EXPECT_EQ(qbtest::ReadFile(g_save + "Saved.Txt"), row.after);
        EXPECT_FALSE(std::filesystem::exists(g_save + "SAVED.TXT")) << "no second file";
    }
}

TEST_F(FileBuiltins, OpenFilesAreWrittenBackAtShutDown) {
    const double t = Number("file_text_open_write", {Str("text.txt")});
    Call("file_text_write_string", {Real(t), Str("kept")});
    const double b = Number("file_bin_open", {Str("bin.dat"), Real(1)});
    Call("file_bin_write_byte", {Real(b), Real(7)});
    // Neither handle was closed by the test, so the bytes reach the disk through this call alone.
    // TearDown calls it a second time, when nothing is left open.
    File_CloseAllFiles();
    EXPECT_EQ(qbtest::ReadFile(g_save + "text.txt"), "kept");
    EXPECT_EQ(qbtest::ReadFile(g_save + "bin.dat"), "\x07");
}

TEST_F(FileBuiltins, ARefusedNameWorksInMemoryAndFailsAtClose) {
    // A full path outside the save folder, which the builtins must not write to.
    const std::string outside = m_dir.file("outside") + "/escape.txt";
    const double h = Number("file_text_open_write", {Str(outside.c_str())});
    // The open itself gives a normal handle, so a game sees no failure here and can go on writing.
    // The refusal comes when the close tries to save, and shows up as a line in the debug log and
    // no file on disk.
    ASSERT_GE(h, 1);
    Call("file_text_write_string", {Real(h), Str("x")});
    Call("file_text_close", {Real(h)});
    const double b = Number("file_bin_open", {Str(outside.c_str()), Real(1)});
    ASSERT_GE(b, 1);
    Call("file_bin_write_byte", {Real(b), Real(1)});
    Call("file_bin_close", {Real(b)});
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_NE(DebugLog().find("Error! not allowing save with filename '" + outside + "'\n"), std::string::npos);
    // Reading does not get the same leniency: an outside path gives -1 at the open.
    EXPECT_EQ(Number("file_text_open_read", {Str(outside.c_str())}), -1);
}

// Files are save-mapped at open and again at close: the second mapping must
// leave a save-area path where it is, whatever folder the game runs from.
TEST_F(FileBuiltins, FilesWrittenFromAnyWorkingFolderReadBack) {
    Put(g_game + "shipped.dat", "game");
    // Taken before a layout is entered, so the disk checks below keep using this one path whatever
    // a layout does to the folders.
    const std::string real = g_save;
    for (const SaveLayout& l : SaveLayouts()) {
        SCOPED_TRACE(l.layout);
        Enter(l);

        // Files from the layout before are still there. Opening for writing starts the file
        // afresh, otherwise "one" would not be its whole text.
        double h = Number("file_text_open_write", {Str("save.txt")});
        Call("file_text_write_string", {Real(h), Str("one")});
        Call("file_text_close", {Real(h)});
        EXPECT_EQ(qbtest::ReadFile(real + "save.txt"), "one");
        EXPECT_EQ(Number("file_exists", {Str("save.txt")}), 1);
        h = Number("file_text_open_append", {Str("save.txt")});
        Call("file_text_write_string", {Real(h), Str(" two")});
        Call("file_text_close", {Real(h)});
        h = Number("file_text_open_read", {Str("save.txt")});
        ASSERT_GE(h, 1);
        EXPECT_EQ(Text("file_text_read_string", {Real(h)}), "one two");
        Call("file_text_close", {Real(h)});

        h = Number("file_bin_open", {Str("b.dat"), Real(1)});
        Call("file_bin_write_byte", {Real(h), Real(65)});
        Call("file_bin_close", {Real(h)});
        // Reading 65 leaves the position at the end of the one-byte file, so the next write makes
        // it longer and the result is "AB".
        h = Number("file_bin_open", {Str("b.dat"), Real(2)});
        EXPECT_EQ(Number("file_bin_read_byte", {Real(h)}), 65);
        Call("file_bin_write_byte", {Real(h), Real(66)});
        Call("file_bin_close", {Real(h)});
        EXPECT_EQ(qbtest::ReadFile(real + "b.dat"), "AB");

        Call("file_open_write", {Str("legacy.txt")});
        Call("file_write_string", {Str("x")});
        Call("file_close", {});
        EXPECT_EQ(qbtest::ReadFile(real + "legacy.txt"), "x");

        // Nothing lands in a copy of the save area's path below itself.
        for (const auto& e : std::filesystem::recursive_directory_iterator(real)) {
            // parent_path has no slash at its end, so one is added to match the save folder's
            // path. A file placed deeper, as when the save path is mapped twice, has another
            // parent and fails here.
            EXPECT_EQ(e.path().parent_path().string() + "/", real) << e.path();
        }
        EXPECT_EQ(qbtest::ReadFile(g_game + "shipped.dat"), "game");
    }
}

namespace {

// Assembles the text against the game's own string table, adds it under the name and returns the
// index that events and creation code refer to. A failed assembly is noted with its error but does
// not stop the caller.
int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a);
}

}  // namespace

// The runner itself, from a working folder that holds its save area and from
// "/": a file the game writes and closes is there for file_exists and for
// file_text_open_read, in the save area itself.
TEST(FileBuiltinsInARun, AFileWrittenIsReadBackFromAnyWorkingFolder) {
    qbtest::TempDir dir;
    qbw::GameData g;
    const int o = g.AddObject("obj_saver");
    // The create event opens "save.txt" for writing, keeps the handle in self.h and closes it,
    // then shows the result of file_exists and the handle from opening it for reading. Both print
    // 1: the file is there, and handle 1 is free again after the close. A failed open would print
    // -1.
    g.objects[size_t(o)].events.push_back({qbw::kEvCreate, 0, AddCode(g, "qbl_Object_obj_saver_Create_0", R"(
        push.s "save.txt"
        conv.s.v
        call.i file_text_open_write 1
        pop.v.v self.h
        push.v self.h
        call.i file_text_close 1
        popz.v
        push.s "save.txt"
        conv.s.v
        call.i file_exists 1
        call.i show_debug_message 1
        popz.v
        push.s "save.txt"
        conv.s.v
        call.i file_text_open_read 1
        call.i show_debug_message 1
        popz.v
    )")});
    const int room = g.AddRoom("room_main");
    g.AddInstance(room, o, 16, 16);
    // A headless run ends after the first room's creation code.
    g.rooms[size_t(room)].creationCode =
        AddCode(g, "qbl_RoomCC_room_main_0_Create", "push.s \"done\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    // The run gets "data" as XDG_DATA_HOME, and the save folder is the one below it named after
    // the game.
    const std::string area = dir.file("data/" + g.header.gameName);
    for (const std::string& cwd : {dir.path(), std::string("/")}) {
        SCOPED_TRACE(cwd);
        // Without this the second run could find the file saved by the first and print the same
        // lines even if its own write had gone elsewhere.
        std::filesystem::remove_all(dir.file("data"));
        std::filesystem::remove(dir.file("out.log"));
        std::filesystem::remove(dir.file("debug.log"));
        const qbtest::ProcessResult r = qbtest::RunProcess(
            QB_QUORRABEL_EXE,
            {"-headless", "-output", dir.file("out.log"), "-debugoutput", dir.file("debug.log"), "-game",
             dir.file("game.win")},
            cwd,
            {"XDG_DATA_HOME=" + dir.file("data"), "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
        const std::string out = qbtest::ReadFile(dir.file("out.log"));
        // Stops at a failed run and prints its debug log, since the checks on its output would say
        // little then.
        ASSERT_EQ(r.exitCode, 0) << r.err << qbtest::ReadFile(dir.file("debug.log"));
        EXPECT_NE(out.find("1\n1\ndone\n"), std::string::npos) << out << r.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(area + "/save.txt"));
        // Counts files through the whole data folder, each true adding 1. A copy saved in a nested
        // path would raise the count to 2 even though the file checked above is in place.
        size_t files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("data"))) files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << "one file, in the save area itself";
    }
}
