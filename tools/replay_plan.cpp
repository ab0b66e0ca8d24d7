/*
 * Builds a replay as spans of held keys plus marks at running frame totals, and cuts or joins
 * plans at those marks. Marks are only made between spans, so a cut never splits one.
 */
#include "tools/replay_plan.h"

namespace qbw {

ReplayPlan& ReplayPlan::Hold(const std::vector<int>& keys, int frames) {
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
    // By now `part` holds every mark but no spans, so a fresh plan is returned instead.
    return ReplayPlan();
}

ReplayPlan& ReplayPlan::Then(const ReplayPlan& other, const std::string& from, const std::string& to) {
    size_t first = 0;
    while (first < other.m_marks.size() && other.m_marks[first].first != from) ++first;
    // Starting at `first` enforces the order; a missing `from` leaves both at the end, so one
    // check covers both.
    size_t last = first;
    while (last < other.m_marks.size() && other.m_marks[last].first != to) ++last;
    if (last >= other.m_marks.size()) return *this;
    const int start = other.m_marks[first].second, end = other.m_marks[last].second, base = m_frames;
    // Marks fall between spans, so the spans from one to the other are whole.
    for (size_t n = 0, at = 0; n < other.m_spans.size() && int(at) < end; at += other.m_spans[n++].frames) {
        if (int(at) < start) continue;
        m_spans.push_back(other.m_spans[n]);
        m_frames += other.m_spans[n].frames;
    }
    // With base 100 and start 30, a mark at 50 lands on 120; `from` itself is not copied.
    for (size_t k = first + 1; k <= last; ++k) m_marks.emplace_back(other.m_marks[k].first, base + other.m_marks[k].second - start);
    return *this;
}

}  // namespace qbw
