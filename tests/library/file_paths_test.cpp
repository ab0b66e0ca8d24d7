// Path splitting, folder creation, tree deletes that never follow links,
// attribute bits and the temporary folder's clean-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/file_system.h"
#include "runner/library/file_paths.h"
#include "support/test_support.h"

namespace {

// Exercises the path and folder functions directly, without the script layer, on real files inside
// a temporary directory made by each test that needs one. Touch puts a one-character file in place
// but makes no parent folders, so those have to exist first. Exists asks about the entry itself,
// which lets the delete tests notice a leftover link. The clean-up tests also change TMPDIR, which
// the runner reads in File_InitTempDirectory, so each change is followed by another call of it.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }
// lstat does not follow a final link, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(FilePaths, SplittingAPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // Name and directory are cut separately: in "a\b/c" the directory ends at the backslash and
    // gives "a", while the name starts after the slash and gives "c", so joining the two does not
    // restore the path. A dot in a folder, as in "folder.d/name", gives no extension.
    const Case cases[] = {
        {"a/b\\c.txt", "a/b", "c.txt", ".txt"},
        {"a\\b/c", "a", "c", ""},
        {"/games/plom/game.win", "/games/plom", "game.win", ".win"},
        {"name.tar.gz", "", "name.tar.gz", ".gz"},
        {"folder.d/name", "folder.d", "name", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(File_GetDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(File_GetName(c.path), c.name) << c.path;
        EXPECT_EQ(File_GetExtension(c.path), c.extension) << c.path;
    }
    EXPECT_EQ(File_GetDrive("C:\\games"), "C:");
    EXPECT_EQ(File_GetDrive("/games"), "");
}

TEST(FilePaths, CreatingFoldersWithTheirParents) {
    qbtest::TempDir dir;
    const std::string deep = dir.file("one/two/three");
    EXPECT_TRUE(File_CreateDirectory(deep + "/"));
    EXPECT_TRUE(File_DirectoryExists(deep));
    EXPECT_TRUE(File_CreateDirectory(deep)) << "already there";
    // A true result does not prove that a folder exists: a two-letter name is accepted and
    // skipped. An empty name, however, returns false.
    EXPECT_TRUE(File_CreateDirectory("zq")) << "too short to make";
    EXPECT_FALSE(File_DirectoryExists("zq"));
    EXPECT_FALSE(File_CreateDirectory(""));
    // Only the part before the last separator is created, so a caller can open the file for
    // writing afterwards.
    File_CreateDirectoriesFor(dir.file("four/five/file.txt"));
    EXPECT_TRUE(File_DirectoryExists(dir.file("four/five")));
    EXPECT_FALSE(File_Exists(dir.file("four/five/file.txt")));
    Touch(dir.file("plain"));
    EXPECT_FALSE(File_CreateDirectory(dir.file("plain/sub"))) << "a file in the way";
    EXPECT_TRUE(File_Exists(dir.file("plain")));
    EXPECT_FALSE(File_Exists(dir.file("four"))) << "a folder is not a file";
}

TEST(FilePaths, DeletingATreeRemovesReadOnlyFilesAndLinksButNotTheirTargets) {
    qbtest::TempDir dir;
    const std::string tree = dir.file("tree");
    ASSERT_TRUE(File_CreateDirectory(tree + "/sub/deeper"));
    Touch(tree + "/sub/deeper/locked.txt");
    // A file's own mode does not prevent its removal on POSIX systems; write access to the folder
    // around it decides that. The next test covers this other case.
    chmod((tree + "/sub/deeper/locked.txt").c_str(), 0444);
    Touch(tree + "/top.txt");
    ASSERT_TRUE(File_CreateDirectory(dir.file("outside")));
    Touch(dir.file("outside/keep.txt"));
    // Placed below the tree's top, so the recursion meets the link while it is walking.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), (tree + "/sub/link").c_str()), 0);

    EXPECT_TRUE(File_DeleteTree(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(File_Exists(dir.file("outside/keep.txt"))) << "the link was removed, not followed";

    // A path that is itself a link is refused; its target stays whole.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("alias").c_str()), 0);
    EXPECT_FALSE(File_DeleteDirectory(dir.file("alias")));
    // A trailing slash makes the system resolve the link, so even lstat would report a folder for
    // the raw name. The refusal therefore depends on looking at the name without the slash.
    EXPECT_FALSE(File_DeleteTree(dir.file("alias/"))) << "not even with a trailing slash";
    EXPECT_TRUE(File_Exists(dir.file("outside/keep.txt")));
    EXPECT_FALSE(File_DeleteTree(dir.file("missing")));
}

// Permission checks only bite without root's privileges: the delete runs in
// a child that has given them up.
TEST(FilePaths, AnEntryThatCannotBeDeletedStopsTheDelete) {
    qbtest::TempDir dir;
    const std::string tree = dir.file("tree");
    ASSERT_TRUE(File_CreateDirectory(tree + "/stuck"));
    Touch(tree + "/stuck/file.txt");
    Touch(tree + "/loose.txt");
    const uid_t nobody = 65534;
    const bool root = geteuid() == 0;
    // The child must be able to remove "loose.txt" and the tree itself, so that "stuck" is the
    // only obstacle. It stays with root, and its mode gives others no write access.
    if (root) {
        // Everything is the child's except the folder "stuck".
        chmod(dir.path().c_str(), 0777);
        chown(tree.c_str(), nobody, nobody);
        chown((tree + "/loose.txt").c_str(), nobody, nobody);
    }
    // Without write permission on the folder its entries cannot be unlinked, whatever their own
    // modes are.
    chmod((tree + "/stuck").c_str(), 0555);
    // Giving up root with setuid cannot be undone, so a child does it and the test process keeps
    // its rights for the clean-up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, which skips the exit handlers and the test framework's
        // state copied from the parent. Its code carries the result: 0 deleted, 1 refused with the
        // file read-only, 2 refused but not read-only, 3 privileges not dropped.
        if (root && setuid(nobody) != 0) _exit(3);
        const bool readOnly = (File_GetAttributes(tree + "/stuck/file.txt") & FILE_ATTR_READONLY) != 0;
        _exit(File_DeleteTree(tree) ? 0 : (readOnly ? 1 : 2));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Restored before the assertion that may end the test, so the temporary directory can still be
    // removed.
    chmod((tree + "/stuck").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the delete fails, and the file reads as read-only";
    EXPECT_TRUE(Exists(tree + "/stuck/file.txt"));
    EXPECT_TRUE(Exists(tree)) << "the folder stays when an entry fails";
}

TEST(FilePaths, AttributeBits) {
    qbtest::TempDir dir;
    Touch(dir.file("plain.txt"));
    Touch(dir.file(".hidden"));
    ASSERT_TRUE(File_CreateDirectory(dir.file("folder")));
    EXPECT_EQ(File_GetAttributes(dir.file("plain.txt")), FILE_ATTR_ARCHIVE);
    // A leading dot sets the hidden bit on top of the archive bit. Folders carry the directory bit
    // alone, with or without a trailing slash, and a missing path gives 0.
    EXPECT_EQ(File_GetAttributes(dir.file(".hidden")), FILE_ATTR_ARCHIVE | FILE_ATTR_HIDDEN);
    EXPECT_EQ(File_GetAttributes(dir.file("folder")), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(File_GetAttributes(dir.file("folder/")), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(File_GetAttributes(dir.file("missing")), 0);
}

TEST(FilePaths, TheTemporaryFolderLosesOnlyWhatTheRunnerNoted) {
    qbtest::TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    File_InitTempDirectory();
    EXPECT_EQ(File_GetTempDirectory(), dir.path());
    Touch(dir.file("ours.tmp"));
    Touch(dir.file("theirs.tmp"));
    ASSERT_TRUE(File_CreateDirectory(dir.file("ours_folder/inner")));
    Touch(dir.file("ours_folder/inner/x"));
    // Noting only records a name; the removal happens in File_DeleteTempDirectory. A noted folder
    // goes with all its contents, while "theirs.tmp", never noted, has to survive.
    File_NoteTempEntry(dir.file("ours.tmp"));
    File_NoteTempEntry(dir.file("ours_folder"));
    File_NoteTempEntry(dir.path());                          // the folder itself: refused
    File_NoteTempEntry(dir.file("../elsewhere"));            // escapes: refused
    File_NoteTempEntry("/etc/hostname");                     // outside: refused
    File_DeleteTempDirectory();
    EXPECT_FALSE(Exists(dir.file("ours.tmp")));
    EXPECT_FALSE(Exists(dir.file("ours_folder")));
    EXPECT_TRUE(Exists(dir.file("theirs.tmp")));
    EXPECT_TRUE(Exists(dir.path()));
    // With TMPDIR unset, the folder falls back to /tmp.
    unsetenv("TMPDIR");
    File_InitTempDirectory();
    EXPECT_EQ(File_GetTempDirectory(), "/tmp");
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
    // The folder chosen at the last initialisation stays in use, so it is read again once the
    // variable is back.
    File_InitTempDirectory();
}

// Names that resolve to the temporary folder itself, or leave it, are
// judged by where they lead, not by how they start.
TEST(FilePaths, TheTemporaryFolderCleanUpResolvesNamesFirst) {
    qbtest::TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", (dir.path() + "/tmp").c_str(), 1);
    const std::string tmp = dir.path() + "/tmp";
    // Each name starts with the temporary folder's path, so a check on the prefix alone would
    // accept it. Resolved, "tmp/x/.." and "tmp/../tmp" are the folder itself, and
    // "tmp/x/../../neighbour" is its sibling.
    const std::string cases[] = {tmp + "/x/..", tmp + "/.", tmp + "//", tmp + "/./", tmp + "/x/../",
                                 tmp + "/x/../../neighbour", tmp + "/../tmp"};
    for (const std::string& name : cases) {
        // The first pass also creates the temporary folder, as the parent of "x". Later passes put
        // back whatever a wrong delete took, so one failing case does not spoil the next.
        ASSERT_TRUE(File_CreateDirectory(tmp + "/x"));
        ASSERT_TRUE(File_CreateDirectory(dir.file("neighbour")));
        Touch(tmp + "/theirs.tmp");
        Touch(dir.file("neighbour/file"));
        File_InitTempDirectory();
        File_NoteTempEntry(name);
        File_DeleteTempDirectory();
        EXPECT_TRUE(Exists(tmp + "/theirs.tmp")) << name;
        EXPECT_TRUE(Exists(tmp + "/x")) << name;
        EXPECT_TRUE(Exists(dir.file("neighbour/file"))) << name;
    }
    // A name that goes out and back in stays the runner's own.
    Touch(tmp + "/ours.tmp");
    // Resolves to "tmp/ours.tmp", which lies inside the folder, so it is accepted and deleted,
    // while "x", which it passes through, stays.
    File_NoteTempEntry(tmp + "/x/../ours.tmp");
    File_NoteTempEntry("tmp/x");  // relative: refused
    File_DeleteTempDirectory();
    EXPECT_FALSE(Exists(tmp + "/ours.tmp"));
    EXPECT_TRUE(Exists(tmp + "/x"));
    // An unset variable is removed again instead of being set to an empty string, which would be a
    // different state.
    if (saved) {
        setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    File_InitTempDirectory();
}

}  // namespace
