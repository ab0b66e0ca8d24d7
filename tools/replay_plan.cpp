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

ReplayPlan ReplayPlan::UpTo(const std::string& mark) const {
    ReplayPlan part;
    for (const auto& m : m_marks) {
        part.m_marks.push_back(m);
        if (m.first != mark) continue;
        // Marks fall between spans, so the spans up to it end on its frame.
        for (size_t n = 0; n < m_spans.size() && part.m_frames < m.second; ++n) {
            part.m_spans.push_back(m_spans[n]);
            part.m_frames += m_spans[n].frames;
        }
        return part;
    }
    return ReplayPlan();
}

}  // namespace qbw
