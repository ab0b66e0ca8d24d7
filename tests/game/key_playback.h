// The keys held in each frame, played back from a file as the runner's
// "-playback" does: frame n of the list is read by the n-th frame run after
// the playback is set up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/launch_options.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_record.h"
#include "runner/input/input_state.h"
#include "support/test_support.h"

namespace game_test {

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
        g_Launch.playback = true;
        g_Launch.ioFile = m_file;
        IO_Init();
    }
    ~KeyPlayback() {
        IO_Shutdown();
        g_Launch.playback = false;
        g_Launch.ioFile.clear();
        IO_FrameState() = FrameInputState();
    }
    KeyPlayback(const KeyPlayback&) = delete;
    KeyPlayback& operator=(const KeyPlayback&) = delete;

private:
    qbtest::TempDir m_dir;
    std::string m_file = m_dir.file("keys.rec");
};

}  // namespace game_test
