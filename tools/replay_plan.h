// A replay written as a list of steps (hold right for N frames, jump, wait),
// turned into a keyboard recording in the runner's "-record" format. Marks
// name the frame counts at which a test looks at the game.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/input_recording.h"

namespace qbw {

// Virtual-key codes the game reads from the keyboard.
namespace key {
constexpr int kEnter = 13, kEscape = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int kC = 67, kR = 82, kX = 88, kZ = 90;
}  // namespace key

class ReplayPlan {
public:
    // Nothing held for n frames.
    ReplayPlan& Wait(int frames) { return Hold({}, frames); }
    // The keys held together for n frames (released after).
    ReplayPlan& Hold(std::initializer_list<int> keys, int frames) { return Hold(std::vector<int>(keys), frames); }
    ReplayPlan& Hold(const std::vector<int>& keys, int frames);
    // One frame down, then one up: a single press.
    ReplayPlan& Tap(int key) { return Hold({key}, 1).Wait(1); }
    // The frame count so far under a name.
    ReplayPlan& Mark(const std::string& name);

    // The plan as far as the named mark (the mark included); empty when it has no such mark.
    ReplayPlan UpTo(const std::string& mark) const;
    // Another plan's steps from its mark `from` to its mark `to`, with the
    // marks after `from` up to `to`, played after this one's; nothing when
    // it has no such marks in that order.
    ReplayPlan& Then(const ReplayPlan& other, const std::string& from, const std::string& to);

    int Frames() const { return m_frames; }
    // Each mark with the frames played when it was made, in order.
    const std::vector<std::pair<std::string, int>>& Marks() const { return m_marks; }
    bool Write(const std::string& path) const { return WriteKeyboardRecording(path, m_spans); }

private:
    std::vector<HeldKeys> m_spans;
    std::vector<std::pair<std::string, int>> m_marks;
    int m_frames = 0;
};

}  // namespace qbw
