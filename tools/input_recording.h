// Keyboard recordings in the runner's "-record" format, written from a plan
// of held keys: one frame block per frame, the pressed and released flags
// worked out from the frame before, so "-playback" replays the plan as if
// the keys had been typed.
#pragma once

#include <string>
#include <vector>

namespace qbw {

// The keys held down (virtual-key codes) for a number of frames.
struct HeldKeys {
    int frames = 0;
    std::vector<int> keys;
};

// Writes the plan's frames in order; false when the file cannot be written.
bool WriteKeyboardRecording(const std::string& path, const std::vector<HeldKeys>& plan);

}  // namespace qbw
