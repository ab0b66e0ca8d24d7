// Profiler markers. Every marker site tests g_ProfilerActive first and only
// then opens a marker, so with the profiler off a site costs one load. The
// marker stack holds the open markers, innermost last; a closed marker adds
// one to the call count of its (group, id). The frame profile built on these
// markers (frames, call tree, dumps) does not exist yet, so nothing in the
// runner turns the flag on.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Set while the profiler runs; off at start.
extern bool g_ProfilerActive;

struct ProfilerMarker {
    uint32_t group;
    uint32_t id;
};

class CProfiler {
public:
    void Push(uint32_t group, uint32_t id);
    // Closes the innermost marker; an empty stack is left as it is.
    void Pop();
    const std::vector<ProfilerMarker>& OpenMarkers() const { return m_markers; }
    uint64_t CallCount(uint32_t group, uint32_t id) const;
    void Reset();

private:
    std::vector<ProfilerMarker> m_markers;
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> m_calls;
};

extern CProfiler g_Profiler;

// Closes the innermost marker when the profiler runs.
void Profiler_PopIfActive();

// The runner's fixed sections of group 6 that the graphics code opens.
enum : uint32_t {
    kProfilerGroupRunner = 6,
    kSectionPreciseCollision = 3,
    kSectionParticleSystemUpdateAll = 11,
    kSectionGraphicsFlush = 14,
    kSectionSpriteDraw = 15,
    kSectionSpriteDrawSimple = 16,
    kSectionSoundTick = 17,
    kSectionStartFrame = 25,
    kSectionEndFrame = 26,
};

// A marker of a runner section around a block; it closes only what it opened.
class ProfilerSection {
public:
    explicit ProfilerSection(uint32_t id) : m_open(g_ProfilerActive) {
        if (m_open) g_Profiler.Push(kProfilerGroupRunner, id);
    }
    ~ProfilerSection() {
        if (m_open) g_Profiler.Pop();
    }
    ProfilerSection(const ProfilerSection&) = delete;
    ProfilerSection& operator=(const ProfilerSection&) = delete;

private:
    bool m_open;
};
