// Input played back from a recording file as the runner's "-playback FILE"
// does: a file as it stands, or the keys held in each frame written to one
// (frame n of the list is read by the n-th frame run after the playback is
// set up).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/launch_options.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_record.h"
#include "runner/input/input_state.h"
#include "support/test_support.h"

namespace game_test {

// Plays the file back for as long as it lives.
class FilePlayback {
public:
    explicit FilePlayback(const std::string& path) {
        g_Launch.playback = true;
        g_Launch.ioFile = path;
        IO_OpenRecordFile();
    }
    ~FilePlayback() {
        g_Launch.playback = false;
        g_Launch.ioFile.clear();
        IO_OpenRecordFile();
    }
    FilePlayback(const FilePlayback&) = delete;
    FilePlayback& operator=(const FilePlayback&) = delete;
};

class KeyPlayback {
public:
    explicit KeyPlayback(const std::vector<std::vector<uint8_t>>& frames) {
        std::string bytes;
        for (const auto& keys : frames) {
            FrameInputState f{};
            for (uint8_t k : keys) f.keyDown[k] = 1;
            IO_FrameState() = f;
            uint8_t block[kInputFrameBlock];
            IO_FrameToBlock(block);
            bytes.append(reinterpret_cast<const char*>(block), sizeof block);
        }
        IO_FrameState() = FrameInputState();
        qbtest::WriteFile(m_file, bytes);
        m_playback = std::make_unique<FilePlayback>(m_file);
        IO_Init();
    }
    ~KeyPlayback() {
        IO_Shutdown();
        m_playback.reset();
        IO_FrameState() = FrameInputState();
    }
    KeyPlayback(const KeyPlayback&) = delete;
    KeyPlayback& operator=(const KeyPlayback&) = delete;

private:
    qbtest::TempDir m_dir;
    std::string m_file = m_dir.file("keys.rec");
    std::unique_ptr<FilePlayback> m_playback;
};

}  // namespace game_test
