// Helpers shared by the test programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qbtest {

// Runs body on a thread of its own whose stack holds stackBytes, and waits
// for it: work that recursed once per level of its input would overflow
// such a stack on an input of modest depth.
void RunOnStack(size_t stackBytes, const std::function<void()>& body);

// Threads a test starts itself go through StartThread (or RunOnStack), so
// that the listener every test program holds sees them: a suite whose tests
// start threads must be in tests/threaded_tests.txt, the thread sanitizer's list.
void NoteTestThread();
uint64_t TestThreadsStarted();
template <class Body>
std::thread StartThread(Body&& body) {
    NoteTestThread();
    return std::thread(std::forward<Body>(body));
}

// Repeats the `size` bytes at pattern over 16 KiB of the stack below the
// caller and returns: the frames of the next call lie on them, so a local
// read before it is set reads the pattern, whatever ran there before.
void ScribbleStack(const void* pattern, size_t size);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
    long peakResidentKb = 0;  // the child's largest resident set
};

// Runs a program with arguments in a working folder and waits for it, with
// no deadline of its own (ctest's time-out is the only one). Every child a
// test starts is killed when the test process ends, however it ends.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder = std::string(),
                         const std::vector<std::string>& extraEnv = {});

// A signal for the child once a file (in its working folder or a full path)
// holds a text: for programs that do not end by themselves, signalled only
// once they have reached a known point.
struct SignalWhen {
    std::string file;
    std::string text;
    int signal = 0;
    // When not 0: the child is killed (exit code -1) once its resident set
    // passes this many KB, looked at every 20 ms, so that a run whose memory
    // grows without bound ends there.
    long killAboveResidentKb = 0;
};
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, const std::vector<std::string>& extraEnv,
                         const SignalWhen& when);

// A program started without waiting for it (output to logFile, appended),
// ended when the object goes.
class BackgroundProcess {
public:
    // closeInChild: a descriptor of this process the child must not keep (-1: none).
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder, const std::string& logFile,
                      const std::vector<std::string>& extraEnv = {}, int closeInChild = -1);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool Started() const { return m_pid > 0; }
    // Sends the signal and waits for the end; the exit code, -1 when it did
    // not exit normally.
    int Stop(int signal);
    // True while the program has not ended.
    bool Running();

private:
    int m_pid = -1;
    int m_exitCode = -1;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);

// Offset of the data of a data file's first chunk with that tag; a test
// failure and 0 when there is none.
uint32_t ChunkDataOffset(const std::vector<uint8_t>& bytes, const char* tag);

}  // namespace qbtest
