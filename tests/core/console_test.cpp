/*
 * Writes through the two console objects, rel_csol and dbg_csol, and reads back what landed on
 * standard output and in their optional files. Standard output is pointed at a file in a temporary
 * directory for the length of an inner block, and the checks run after that block has closed and
 * the text is flushed. Headless mode and the file settings are global, so the fixture puts them
 * back after each test.
 */
#include "runner/core/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/test_support.h"

namespace {

// Captures what the process writes to standard output while alive.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::string& path) {
        // Text buffered before the capture has to leave through the old descriptor, or it would
        // turn up in the captured file.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutCapture() {
        // Flushed while the redirection still holds; after the dup2 below, buffered text would go
        // to the real standard output instead.
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

struct ConsoleSettings : testing::Test {
    void TearDown() override {
        Console_SetHeadless(false);
        Console_SetDebugOutputFile(nullptr);
        Console_SetOutputFile(nullptr);
    }
};

TEST_F(ConsoleSettings, ALongLineReachesStdoutWholeAndTheFileCut) {
    qbtest::TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    const std::string line(5000, 'x');
    {
        StdoutCapture capture(dir.file("stdout.txt"));
        dbg_csol->Output("%s", line.c_str());
    }
    EXPECT_EQ(qbtest::ReadFile(dir.file("stdout.txt")).size(), 5000u);
    EXPECT_EQ(qbtest::ReadFile(dir.file("debug.txt")).size(), 4095u);
}

TEST_F(ConsoleSettings, HeadlessKeepsStdoutQuietButFilesGetEveryLineAppended) {
    qbtest::TempDir dir;
    Console_SetHeadless(true);
    Console_SetOutputFile(dir.file("out.txt").c_str());
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    {
        StdoutCapture capture(dir.file("stdout.txt"));
        rel_csol->Output("game %d\n", 1);
        dbg_csol->Output("runner %s\n", "a");
        rel_csol->Output("game %d\n", 2);
        // A null format adds nothing: out.txt is expected to end after "game 2".
        rel_csol->Output(nullptr);
    }
    EXPECT_EQ(qbtest::ReadFile(dir.file("stdout.txt")), "");
    EXPECT_EQ(qbtest::ReadFile(dir.file("out.txt")), "game 1\ngame 2\n");
    EXPECT_EQ(qbtest::ReadFile(dir.file("debug.txt")), "runner a\n");
}

TEST_F(ConsoleSettings, NoFileIsCreatedWithoutAnOutputOption) {
    // The capture file lives in its own directory, so anything found in the working directory was
    // made by the consoles.
    qbtest::TempDir capture, work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    {
        StdoutCapture out(capture.file("stdout.txt"));
        rel_csol->Output("shown\n");
        dbg_csol->Output("diagnostic\n");
    }
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(qbtest::ReadFile(capture.file("stdout.txt")), "shown\ndiagnostic\n");
    std::vector<std::string> made;
    if (DIR* d = opendir(work.path().c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) made.push_back(e->d_name);
        }
        closedir(d);
    }
    // The message after << is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(made.empty()) << made.front();
}

}  // namespace
