#include "tools/replay_plan.h"

namespace qbw {

ReplayPlan& ReplayPlan::Hold(std::initializer_list<int> keys, int frames) {
    if (frames <= 0) return *this;
    m_spans.push_back({frames, keys});
    m_frames += frames;
    return *this;
}

ReplayPlan& ReplayPlan::Mark(const std::string& name) {
    m_marks.emplace_back(name, m_frames);
    return *this;
}

}  // namespace qbw
