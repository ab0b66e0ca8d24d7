#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/load_save.h"
#include "library/sandbox_fixture.h"
#include "support/test_support.h"

using libtest::g_game;
using libtest::g_save;
using libtest::Sandbox;

TEST_F(Sandbox, MappingTable) {
    const std::string outside = m_dir.file("outside") + "/x.txt";
    const struct {
        std::string name;
        std::string read;
        std::string save;
    } cases[] = {
        {"a.txt", g_game + "a.txt", g_save + "a.txt"},
        {"sub/../b.txt", g_game + "b.txt", g_save + "b.txt"},
        {"saves\\c.ini", g_game + "saves/c.ini", g_save + "saves/c.ini"},
        {"../outside/x.txt", "", ""},
        {outside, "", ""},
        {g_save + "d.sav", "", g_save + "d.sav"},
        {m_dir.file("save2") + "/e.sav", "", ""},  // a sibling of the save area
        {m_dir.file("gamez") + "/f", "", ""},      // a sibling of the game folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadSave_MapReadName(c.name.c_str()), c.read) << c.name;
        EXPECT_EQ(LoadSave_MapSaveName(c.name.c_str()), c.save) << c.name;
    }
    EXPECT_NE(DebugLog().find("Error! not allowing save with filename '" + outside + "'\n"), std::string::npos);
    EXPECT_EQ(LoadSave_MapSaveName(nullptr), "");
}

// With the working folder inside the game folder, a relative name reads the
// file of the working folder, which is in the game folder already; a name
// that leaves the working folder for the game folder finds it through the
// program folder (here the game folder).
TEST_F(Sandbox, ReadNamesFromAWorkingFolderInsideTheGameFolder) {
    std::filesystem::create_directories(g_game + "sub");
    std::filesystem::current_path(g_game + "sub");
    EXPECT_EQ(LoadSave_MapReadName("a.txt"), g_game + "sub/a.txt");
    EXPECT_EQ(LoadSave_MapReadName("deeper/b.txt"), g_game + "sub/deeper/b.txt");
    EXPECT_EQ(LoadSave_MapReadName((g_game + "sub/c.txt").c_str()), g_game + "sub/c.txt");
    EXPECT_EQ(LoadSave_MapReadName("../up.txt"), g_game + "up.txt");
    qbtest::WriteFile(g_game + "sub/here.dat", "sub");
    qbtest::WriteFile(g_game + "here.dat", "game");
    EXPECT_EQ(ReadByRead("here.dat"), "sub");
    EXPECT_EQ(ReadByRead("../here.dat"), "game");
    // Writes still go below the save area itself.
    EXPECT_EQ(LoadSave_MapSaveName("a.txt"), g_save + "a.txt");
}

TEST_F(Sandbox, WhitelistEntries) {
    const std::string dir = m_dir.file("outside");
    LoadSave_AddAllowedPath(LOADSAVE_SAVE_LIST, dir + "/Chosen.TXT", false);
    LoadSave_AddAllowedPath(LOADSAVE_SAVE_LIST, dir + "/Work", true);
    EXPECT_EQ(LoadSave_MapSaveName((dir + "/chosen.txt").c_str()), dir + "/chosen.txt");  // exact: any case
    EXPECT_EQ(LoadSave_MapSaveName((dir + "/Work/a").c_str()), dir + "/Work/a");
    EXPECT_EQ(LoadSave_MapSaveName((dir + "/work/a").c_str()), "");   // prefix: same case only
    EXPECT_EQ(LoadSave_MapSaveName((dir + "/Workshop").c_str()), "");  // prefix: only at a separator
    EXPECT_TRUE(LoadSave_HasPrefixEntry(LOADSAVE_SAVE_LIST, dir + "/Work/b"));
    EXPECT_FALSE(LoadSave_HasPrefixEntry(LOADSAVE_SAVE_LIST, dir + "/Chosen.TXT"));
    LoadSave_AddAllowedPath(LOADSAVE_SAVE_LIST, g_save + "w.sav", false);
    EXPECT_EQ(LoadSave_MapSaveName((g_save + "w.sav").c_str()), g_save + "w.sav");
    EXPECT_NE(DebugLog().find("Warning! Save location - redirected to: '" + g_save + "w.sav'\n"), std::string::npos);
    // A save-area path read through the read mapping needs the read whitelist.
    EXPECT_EQ(LoadSave_MapReadName((g_save + "r.sav").c_str()), "");
    LoadSave_AddAllowedPath(LOADSAVE_READ_LIST, g_save + "r.sav", false);
    EXPECT_EQ(LoadSave_MapReadName((g_save + "r.sav").c_str()), g_save + "r.sav");
}

TEST_F(Sandbox, NoSaveAreaRefusesEverySave) {
    g_save.clear();
    EXPECT_EQ(LoadSave_MapSaveName("a.txt"), "");
    EXPECT_EQ(LoadSave_MapSaveName((m_dir.file("outside") + "/x").c_str()), "");
    EXPECT_FALSE(LoadSave_WriteWholeFile("a.txt", "x", 1));
    EXPECT_FALSE(std::filesystem::exists(g_game + "a.txt"));
    EXPECT_NE(DebugLog().find("Error! not allowing save with filename"), std::string::npos);
}

TEST_F(Sandbox, WritesStayInTheSaveAreaAndReadsPreferIt) {
    Put(g_game + "shipped.txt", "game copy");
    EXPECT_EQ(ReadBySave("shipped.txt"), "<none>");
    EXPECT_TRUE(LoadSave_FileExistsByReadName("shipped.txt"));
    ASSERT_TRUE(LoadSave_WriteWholeFile("shipped.txt", "saved", 5));
    EXPECT_EQ(qbtest::ReadFile(g_game + "shipped.txt"), "game copy");
    EXPECT_EQ(ReadBySave("shipped.txt"), "saved");
    EXPECT_EQ(ReadBySave("SHIPPED.TXT"), "saved");  // case ignored when the exact name is missing
    ASSERT_TRUE(LoadSave_WriteWholeFile("Shipped.txt", "again", 5));
    EXPECT_EQ(qbtest::ReadFile(g_save + "shipped.txt"), "again");  // the existing file is replaced, not doubled
    EXPECT_FALSE(std::filesystem::exists(g_save + "Shipped.txt"));
    EXPECT_TRUE(LoadSave_DeleteFile("shipped.txt"));
    EXPECT_FALSE(LoadSave_DeleteFile("shipped.txt"));
    EXPECT_TRUE(std::filesystem::exists(g_game + "shipped.txt"));  // the game's file is never deleted
}

TEST_F(Sandbox, NoWriteLeavesThroughALink) {
    std::filesystem::create_directories(g_save);
    std::filesystem::create_directory_symlink(m_dir.file("outside"), g_save + "link");
    EXPECT_FALSE(LoadSave_WriteWholeFile("link/x.txt", "x", 1));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("outside") + "/x.txt"));
    // A link as the file itself is replaced by the file, never written through.
    std::filesystem::create_symlink(m_dir.file("outside") + "/y.txt", g_save + "y.txt");
    EXPECT_TRUE(LoadSave_WriteWholeFile("y.txt", "y", 1));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("outside") + "/y.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(g_save + "y.txt"));
    Put(m_dir.file("outside") + "/z.txt", "keep");
    EXPECT_FALSE(LoadSave_DeleteFile("link/z.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("outside") + "/z.txt"));
}

TEST_F(Sandbox, InMemoryFilesReachTheDiskAtClose) {
    LoadSaveFile* f = LoadSave_fopen("new.txt", "a");
    ASSERT_NE(f, nullptr);
    LoadSave_fputs(f, "a\nb\r\nc");
    EXPECT_FALSE(std::filesystem::exists(g_save + "new.txt"));
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(qbtest::ReadFile(g_save + "new.txt"), "a\r\nb\r\nc");
    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);

    f = LoadSave_fopen("new.txt", "w");  // truncates at close, not at open
    EXPECT_EQ(qbtest::ReadFile(g_save + "new.txt"), "a\r\nb\r\nc");
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(qbtest::ReadFile(g_save + "new.txt"), "");

    Put(g_game + "bom.txt", "\xEF\xBB\xBF" "12.5 x");
    f = LoadSave_fopen("bom.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_ftell(f), 3);
    double real = 0;
    LoadSave_ReadReal(f, &real);
    EXPECT_EQ(real, 12.5);
    EXPECT_EQ(LoadSave_ftell(f), 7);
    LoadSave_fclose(f);
    f = LoadSave_fopen("bom.txt", "rb");
    EXPECT_EQ(LoadSave_ftell(f), 0);
    EXPECT_EQ(LoadSave_fgetc(f), 0xEF);
    LoadSave_fseek(f, 0, 2);
    EXPECT_TRUE(LoadSave_feof(f));
    EXPECT_EQ(LoadSave_fgetc(f) & 0xFF, 255);
    LoadSave_fclose(f);
}

TEST_F(Sandbox, ReadRealStopsAtTheEndOfTheBytes) {
    Put(g_game + "n.txt", "  7");
    LoadSaveFile* f = LoadSave_fopen("n.txt", "r");
    ASSERT_NE(f, nullptr);
    double real = 0;
    LoadSave_ReadReal(f, &real);
    EXPECT_EQ(real, 7);
    EXPECT_EQ(LoadSave_ftell(f), 3);
    LoadSave_fclose(f);
}

// A writer killed at random moments leaves the old file or the new one, whole.
TEST_F(Sandbox, KilledSavesLeaveOnlyWholeFiles) {
    const std::string a(300000, 'a'), b(200000, 'b');
    ASSERT_TRUE(LoadSave_WriteWholeFile("whole.sav", a.data(), int32_t(a.size())));
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that dies
            for (int i = 0;; ++i) {
                const std::string& s = i % 2 ? a : b;
                LoadSave_WriteWholeFile("whole.sav", s.data(), int32_t(s.size()));
            }
        }
        usleep(useconds_t(1000 + round * 700));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = qbtest::ReadFile(g_save + "whole.sav");
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}
