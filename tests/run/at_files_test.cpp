#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "runner/run/entry.h"
#include "support/test_support.h"

namespace {

// Runs the expansion inside a fresh working folder.
struct AtFiles : testing::Test {
    qbtest::TempDir dir;
    std::string saved;
    void SetUp() override {
        char buf[4096];
        // getcwd returns null when it fails; the root then serves as a folder to go back to.
        saved = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time dir goes.
    void TearDown() override { ASSERT_EQ(chdir(saved.c_str()), 0); }
    bool Exists(const std::string& rel) { return qbtest::FileExists(dir.file(rel)); }
};

TEST_F(AtFiles, NamesWithAtBecomeFolders) {
    qbtest::WriteFile("x@y.txt", "1");
    qbtest::WriteFile("a@b@c.txt", "2");
    qbtest::WriteFile("plain.txt", "3");
    Platform_ExpandAtFileNames();
    EXPECT_EQ(qbtest::ReadFile("x/y.txt"), "1");
    EXPECT_EQ(qbtest::ReadFile("a/b/c.txt"), "2");
    EXPECT_FALSE(Exists("x@y.txt"));
    EXPECT_TRUE(Exists("plain.txt"));
}

TEST_F(AtFiles, ReadOnlyAndHiddenFilesStay) {
    qbtest::WriteFile("r@o.txt", "r");
    chmod("r@o.txt", 0444);
    qbtest::WriteFile(".h@i.txt", "h");
    Platform_ExpandAtFileNames();
    EXPECT_TRUE(Exists("r@o.txt")) << "read-only is the mode, for every user";
    EXPECT_FALSE(Exists("r"));
    EXPECT_TRUE(Exists(".h@i.txt"));
    EXPECT_FALSE(Exists(".h"));
}

TEST_F(AtFiles, NamesThatLeaveTheFolderOrHaveEmptyPartsAreRefused) {
    // "@lead.txt", "trail@" and "dou@@ble.txt" have an empty part; others have "." or ".." as a
    // part, and the last has a backslash.
    const char* refused[] = {"@lead.txt", "trail@", "dou@@ble.txt", "..@up.txt", ".@here.txt", "a@..@b.txt", "a@b\\c.txt"};
    for (const char* name : refused) {
        qbtest::WriteFile(name, "keep");
        EXPECT_FALSE(Platform_MoveAtFile(name)) << name;
        EXPECT_TRUE(Exists(name)) << name;
    }
    EXPECT_FALSE(qbtest::FileExists(dir.path() + "/../up.txt"));
}

TEST_F(AtFiles, AnExistingTargetIsNeverOverwritten) {
    mkdir("k", 0777);
    qbtest::WriteFile("k/v.txt", "old");
    qbtest::WriteFile("k@v.txt", "new");
    EXPECT_FALSE(Platform_MoveAtFile("k@v.txt"));
    EXPECT_EQ(qbtest::ReadFile("k/v.txt"), "old");
    EXPECT_EQ(qbtest::ReadFile("k@v.txt"), "new");
}

// A link, to a folder or a file, never carries a file out of the working folder.
TEST_F(AtFiles, LinksAreNeverFollowedNorMoved) {
    qbtest::TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), "out"), 0);
    qbtest::WriteFile("out@x.txt", "stays");
    mkdir("in", 0777);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), "in/deep"), 0);
    qbtest::WriteFile("in@deep@y.txt", "stays too");
    qbtest::WriteFile(elsewhere.file("target.txt"), "linked");
    ASSERT_EQ(symlink(elsewhere.file("target.txt").c_str(), "l@z.txt"), 0);

    Platform_ExpandAtFileNames();
    // The sweep reports nothing, so the refusal is also checked by name.
    EXPECT_FALSE(Platform_MoveAtFile("out@x.txt"));
    EXPECT_FALSE(Platform_MoveAtFile("l@z.txt"));

    EXPECT_FALSE(qbtest::FileExists(elsewhere.file("x.txt")));
    EXPECT_FALSE(qbtest::FileExists(elsewhere.file("y.txt")));
    EXPECT_EQ(qbtest::ReadFile("out@x.txt"), "stays");
    EXPECT_EQ(qbtest::ReadFile("in@deep@y.txt"), "stays too");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the target.
    ASSERT_EQ(lstat("l@z.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the linked file stays where it is";
    EXPECT_FALSE(Exists("l"));
    EXPECT_EQ(qbtest::ReadFile(elsewhere.file("target.txt")), "linked");
}

}  // namespace
