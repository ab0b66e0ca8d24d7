// zip_unzip: archives made here by Python's zipfile (or by hand, for a
// record no writer would make) are extracted into the save area only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "library/builtin_call.h"
#include "library/python_tool.h"
#include "library/sandbox_fixture.h"
#include "platform/os/safe_file.h"
#include "runner/core/function_registry.h"
#include "runner/library/unzip.h"
#include "support/test_support.h"

using libtest::g_game;
using libtest::g_save;
using libtest::Number;
using libtest::Str;

namespace {

namespace fs = std::filesystem;

class Unzip : public libtest::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        int index = -1;
        if (!Function_Find("zip_unzip", &index)) Zip_RegisterFunctions();
    }
    // Entries given as name=text pairs after the archive's path.
    static void MakeZip(const std::string& path, const std::vector<std::string>& entries) {
        std::vector<std::string> args = {path};
        args.insert(args.end(), entries.begin(), entries.end());
        const qbtest::ProcessResult r = libtest::RunPython(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for e in sys.argv[2:]:\n"
            "        name, text = e.split('=', 1)\n"
            "        z.writestr(zipfile.ZipInfo(name), text)\n",
            args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

}  // namespace

TEST_F(Unzip, EntriesLandInTheSaveAreaReadByIndex) {
    MakeZip(g_game + "pack.zip", {"lvl/a.txt=alpha", "only_dir/=", "B.txt=upper", "b.txt=lower", "empty.txt="});
    EXPECT_EQ(Number("zip_unzip", {Str("pack.zip"), Str("out")}), 5) << "every entry of the archive, folders included";
    EXPECT_EQ(qbtest::ReadFile(g_save + "out/lvl/a.txt"), "alpha");
    // Names differing only in case are one file in the sandbox, as on the
    // system the game was made for: each entry brings its own data, so the
    // later one's is what stays.
    EXPECT_EQ(qbtest::ReadFile(g_save + "out/B.txt"), "lower");
    EXPECT_FALSE(fs::exists(g_save + "out/b.txt"));
    EXPECT_FALSE(fs::exists(g_save + "out/only_dir")) << "a folder entry writes nothing";
    EXPECT_FALSE(fs::exists(g_save + "out/empty.txt")) << "an entry of size 0 writes nothing";
    EXPECT_FALSE(fs::exists(g_game + "out"));

    // The save area's copy of an archive wins over the game's.
    MakeZip(g_save + "pack.zip", {"mine.txt=saved copy"});
    EXPECT_EQ(Number("zip_unzip", {Str("pack.zip"), Str("out")}), 1);
    EXPECT_EQ(qbtest::ReadFile(g_save + "out/mine.txt"), "saved copy");

    EXPECT_EQ(Number("zip_unzip", {Str("missing.zip"), Str("out")}), 0);
    EXPECT_NE(DebugLog().find("for decompression"), std::string::npos) << DebugLog();
}

TEST_F(Unzip, NamesThatLeaveTheFolderAreRefused) {
    MakeZip(g_game + "evil.zip", {"../up.txt=x", "/abs_qb_unzip/y.txt=y", "a/../../z.txt=z", "..\\w.txt=w",
                                  "C:/drive.txt=d", "ok.txt=fine"});
    EXPECT_EQ(Number("zip_unzip", {Str("evil.zip"), Str("out")}), 6) << "the archive's count";
    EXPECT_EQ(qbtest::ReadFile(g_save + "out/ok.txt"), "fine");
    for (const std::string& p : {g_save + "up.txt", g_save + "z.txt", g_save + "w.txt", m_dir.file("up.txt"),
                                 m_dir.file("z.txt"), std::string("/abs_qb_unzip"), g_save + "out/abs_qb_unzip",
                                 g_save + "out/C:"}) {
        EXPECT_FALSE(fs::exists(p)) << p;
    }
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(g_save)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "only ok.txt was written";

    // A destination the sandbox refuses receives nothing at all.
    EXPECT_EQ(Number("zip_unzip", {Str("evil.zip"), Str(m_dir.file("outside").c_str())}), 6);
    EXPECT_TRUE(fs::is_empty(m_dir.file("outside")));
}

TEST_F(Unzip, AnEntryDeclaringTenGigabytesIsRefusedAndEndsTheExtraction) {
    // Stored entries whose zip64 records declare 10 GB (the data is 5 bytes),
    // then an ordinary one.
    const qbtest::ProcessResult r = libtest::RunPython(
        "import struct, sys, zlib\n"
        "out = bytearray(); central = bytearray()\n"
        "def entry(name, data, declared):\n"
        "    crc = zlib.crc32(data)\n"
        "    big = declared > 0xFFFFFFFE\n"
        "    extra = struct.pack('<HHQQ', 1, 16, declared, len(data)) if big else b''\n"
        "    size32 = 0xFFFFFFFF if big else len(data)\n"
        "    offset = len(out)\n"
        "    out.extend(struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, crc, size32, size32,"
        " len(name), len(extra)) + name + extra + data)\n"
        "    central.extend(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0x21, crc, size32,"
        " size32, len(name), len(extra), 0, 0, 0, 0, offset) + name + extra)\n"
        "entry(b'big.bin', b'hello', 10 * 1024**3)\n"
        "entry(b'small.txt', b'small', 5)\n"
        "start = len(out); out.extend(central)\n"
        "out.extend(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2, len(central), start, 0))\n"
        "open(sys.argv[1], 'wb').write(out)\n",
        {g_game + "big.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Number("zip_unzip", {Str("big.zip"), Str("out")}), 2);
    EXPECT_FALSE(fs::exists(g_save + "out/big.bin"));
    EXPECT_FALSE(fs::exists(g_save + "out/small.txt")) << "nothing after an entry the call could not hold";
    EXPECT_NE(DebugLog().find("UNZIP: Refusing entry larger than the 134217728 bytes left to write: big.bin"),
              std::string::npos)
        << DebugLog();
}

TEST_F(Unzip, TheFirstSlotsReceiveTheTargetNames) {
    MakeZip(g_game + "named.zip", {"one.txt=1", "two.txt=2", "three.txt=3"});
    char names[2][32];
    const std::string folder = g_save + "n";
    EXPECT_EQ(Command_Unzip((g_game + "named.zip").c_str(), folder.c_str(), 2, 32, &names[0][0]), 3);
    EXPECT_EQ(std::string(names[0]), (folder + "/one.txt").substr(0, 31));
    EXPECT_EQ(std::string(names[1]), (folder + "/two.txt").substr(0, 31));
    EXPECT_EQ(qbtest::ReadFile(g_save + "n/three.txt"), "3");
}

// Whatever an archive holds, one call writes no more bytes and looks at no
// more entries than its caps allow; it answers the archive's count all the same.
TEST_F(Unzip, OneCallStaysWithinItsCapsOnBytesAndEntries) {
    const UnzipSettings saved = Unzip_Settings();
    std::vector<std::string> entries;
    for (int i = 0; i < 6; ++i) entries.push_back("e" + std::to_string(i) + ".txt=" + std::string(1000, char('a' + i)));
    MakeZip(g_game + "many.zip", entries);
    struct Case {
        int64_t bytes;
        int32_t entries;
        int written;
    };
    for (const Case c : {Case{2500, 100, 2}, Case{1 << 20, 4, 4}, Case{1 << 20, 100, 6}}) {
        fs::remove_all(g_save + "out");
        Unzip_Settings().totalBytes = c.bytes;
        Unzip_Settings().entries = c.entries;
        EXPECT_EQ(Number("zip_unzip", {Str("many.zip"), Str("out")}), 6) << c.bytes << " " << c.entries;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(fs::exists(g_save + "out/e" + std::to_string(i) + ".txt"), i < c.written) << i;
        }
    }
    Unzip_Settings() = saved;
}

// A thousand new files in one folder: every entry lands with its exact
// bytes, and the folder's names are read once for the whole call, not once
// per new name; so are lookups of names that are not there. A change made
// from outside (a new modification time) is seen.
TEST_F(Unzip, ManyNewFilesInOneFolderReadItsNamesOnce) {
    constexpr int kEntries = 1000;
    const qbtest::ProcessResult r = libtest::RunPython(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        z.writestr('f/e%05d.bin' % i, bytes((i * 31 + k) % 256 for k in range(i % 97 + 1)))\n",
        {g_game + "many.zip", std::to_string(kEntries)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t reads = Platform_FolderReads();
    EXPECT_EQ(Number("zip_unzip", {Str("many.zip"), Str("out")}), kEntries);
    EXPECT_LE(Platform_FolderReads() - reads, 4u) << "the save area, out and out/f, each once at most";
    for (int i = 0; i < kEntries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "out/f/e%05d.bin", i);
        std::string want;
        for (int k = 0; k < i % 97 + 1; ++k) want.push_back(char((i * 31 + k) % 256));
        ASSERT_EQ(qbtest::ReadFile(g_save + name), want) << name;
    }
    const size_t before = Platform_FolderReads();
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "out/f/new" + std::to_string(i) + ".bin";
        ASSERT_EQ(Number("file_exists", {Str(name.c_str())}), 0) << name;
    }
    EXPECT_LE(Platform_FolderReads() - before, 2u) << "at most once for each folder looked in (the game's too)";
    EXPECT_EQ(Number("file_exists", {Str("out/f/E00007.BIN")}), 1) << "a letter case of its own still finds the file";
    // A file made from outside, the folder's time moved as a later change moves it.
    qbtest::WriteFile(g_save + "out/f/Foreign.bin", "x");
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (g_save + "out/f").c_str(), later, 0), 0);
    EXPECT_EQ(Number("file_exists", {Str("out/f/foreign.bin")}), 1);
}
