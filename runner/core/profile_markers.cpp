#include "runner/core/profile_markers.h"

bool g_ProfilerActive = false;
CProfiler g_Profiler;

void CProfiler::Push(uint32_t group, uint32_t id) { m_markers.push_back({group, id}); }

void CProfiler::Pop() {
    if (m_markers.empty()) return;
    const ProfilerMarker m = m_markers.back();
    m_markers.pop_back();
    ++m_calls[{m.group, m.id}];
}

uint64_t CProfiler::CallCount(uint32_t group, uint32_t id) const {
    const auto it = m_calls.find({group, id});
    return it == m_calls.end() ? 0 : it->second;
}

void CProfiler::Reset() {
    m_markers.clear();
    m_calls.clear();
}

void Profiler_PopIfActive() {
    if (g_ProfilerActive) g_Profiler.Pop();
}
