/*
 * Turns a plan of held keys into a file of equal-sized input blocks, one per frame. A single frame
 * state and the array of keys held so far last through the whole plan, so a key kept across two
 * spans is pressed only once.
 */
#include "tools/input_recording.h"

#include <cstdio>
#include <memory>

#include "runner/input/input_record.h"
#include "runner/input/input_state.h"

namespace qbw {

bool WriteKeyboardRecording(const std::string& path, const std::vector<HeldKeys>& plan) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    auto frame = std::make_unique<FrameInputState>();
    uint8_t held[kInputKeys] = {};
    uint8_t block[kInputFrameBlock];
    for (const HeldKeys& span : plan) {
        uint8_t now[kInputKeys] = {};
        for (int key : span.keys) {
            // Codes outside 1 to kInputKeys - 1 are dropped, which keeps the array index in
            // bounds.
            if (key > 0 && key < kInputKeys) now[key] = 1;
        }
        for (int n = 0; n < span.frames; ++n) {
            for (int k = 0; k < kInputKeys; ++k) {
                frame->keyDown[k] = now[k];
                frame->keyPressed[k] = now[k] && !held[k];
                frame->keyReleased[k] = !now[k] && held[k];
                if (frame->keyPressed[k]) frame->lastKey = frame->currentKey = k;
                held[k] = now[k];
            }
            if (span.keys.empty()) frame->currentKey = 0;
            IO_StateToBlock(*frame, block);
            if (std::fwrite(block, 1, sizeof block, file.get()) != sizeof block) return false;
        }
    }
    // Releasing the pointer first prevents a second close and lets the close's result reach the
    // caller.
    return std::fclose(file.release()) == 0;
}

}  // namespace qbw
