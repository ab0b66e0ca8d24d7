/*
 * Times nested sections of a frame and adds up calls and time in a tree. BeginFrame raises
 * g_ProfilerActive when the profiler is enabled and not paused; Push finds or adds a child of the
 * current node and opens a marker, and Pop closes the newest marker and charges its node. EndFrame
 * then appends a capture record or, at intervals, runs the dump hook, as Start chose. Push adds
 * its own cost to m_overhead, which later clock readings subtract. The tree lasts across frames
 * until Reset.
 */
#include "runner/core/profile_markers.h"

#include <cstring>

#include "runner/core/clock.h"
#include "runner/core/memory_manager.h"

bool g_ProfilerActive = false;
CProfiler g_Profiler;
void (*g_ProfilerDumpHook)() = nullptr;

const char* const kProfilerSectionNames[kProfilerSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush",
    "SpriteDraw", "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode", "TickDebugger",
    "Start_Frame", "End_Frame",
};

namespace {

constexpr int32_t kMarkerStep = 10;
constexpr int32_t kFirstNodes = 128;
constexpr int32_t kFirstCaptureWords = 32768;
constexpr uint32_t kIdMask = 0x0FFFFFFF;

// The group takes the top 4 bits and the id the low 28, so group 1 with id 5 gives 0x10000005.
uint32_t KeyOf(uint32_t group, uint32_t id) { return (group << 28) | (id & kIdMask); }

}  // namespace

uint64_t CProfiler::Now() const { return static_cast<uint64_t>(Timing_Now()); }

// Growing may move the table, so nodes refer to each other by index, and a pointer into m_nodes
// must not be held across this call.
int32_t CProfiler::AppendNode(uint32_t key) {
    if (m_nodeCount >= m_nodeCapacity - 1) {
        const int32_t capacity = m_nodeCapacity == 0 ? kFirstNodes : m_nodeCapacity * 2;
        m_nodes = static_cast<ProfilerNode*>(QB_REALLOC(m_nodes, sizeof(ProfilerNode) * size_t(capacity)));
        m_nodeCapacity = capacity;
    }
    m_nodes[m_nodeCount] = ProfilerNode{key, 0, 0, -1, -1, 0};
    return m_nodeCount++;
}

// With a dump file, profiling is enabled at once; without one, capture is chosen and frames stay
// unprofiled until SetEnabled(true).
void CProfiler::Start(const char* dumpFile, int intervalSeconds) {
    // Whatever an earlier run or an inert use left behind goes first.
    m_alive = true;
    // Free returns early unless m_alive is set, and must run before the assignment below
    // overwrites the table pointers.
    Free();
    *this = CProfiler();
    m_alive = true;
    m_dumpRequested = dumpFile != nullptr;
    m_capture = !m_dumpRequested;
    m_enabled = m_dumpRequested;
    m_markers = static_cast<ProfilerMarker*>(QB_ALLOC(sizeof(ProfilerMarker) * kMarkerStep, false));
    m_markerCapacity = kMarkerStep;
    g_ProfilerActive = false;
    Reset();
    if (m_capture) {
        m_captureWords = static_cast<uint32_t*>(QB_ALLOC(sizeof(uint32_t) * kFirstCaptureWords, false));
        m_captureCapacity = kFirstCaptureWords;
    } else {
        const size_t length = std::strlen(dumpFile);
        m_dumpFile = static_cast<char*>(QB_ALLOC(length + 1, false));
        std::memcpy(m_dumpFile, dumpFile, length + 1);
        m_interval = intervalSeconds;
    }
}

void CProfiler::Free() {
    if (!m_alive) return;
    m_alive = false;
    m_enabled = false;
    // No marker site may reach the freed tables.
    g_ProfilerActive = false;
    QB_FREE(m_markers);
    QB_FREE(m_nodes);
    QB_FREE(m_captureWords);
    QB_FREE(m_codeNames);
    QB_FREE(m_dumpFile);
    m_markers = nullptr;
    m_nodes = nullptr;
    m_captureWords = nullptr;
    m_codeNames = nullptr;
    m_dumpFile = nullptr;
    m_markerCount = m_markerCapacity = m_nodeCount = m_nodeCapacity = 0;
    m_captureUsed = m_captureCapacity = m_codeNameCount = 0;
    m_current = 0;
}

void CProfiler::Reset() {
    m_frames = 0;
    m_totalFrameTime = m_totalBetweenFrames = m_totalStepTime = 0;
    m_markerCount = 0;
    m_nodeCount = 0;
    // Node 0 is the root, with key 0; BeginFrame and Pop rely on it being there.
    m_current = AppendNode(0);
}

void CProfiler::BeginFrame() {
    if (m_enabled && !m_paused) {
        g_ProfilerActive = true;
        m_inFrame = true;
        m_previousOverhead = m_overhead;
        m_overhead = 0;
        // Markers left open by the last frame are dropped, while the nodes keep their totals.
        m_markerCount = 0;
        m_current = 0;
        m_frameStepTime = 0;
        const uint64_t now = Now();
        if (m_frameStart != 0) m_totalBetweenFrames += now - m_frameStart;
        m_frameStart = now;
    } else {
        g_ProfilerActive = false;
        // Zero marks a break, so the first frame after a pause adds nothing to the time between
        // frames.
        m_frameStart = 0;
    }
}

void CProfiler::Push(uint32_t group, uint32_t id) {
    const uint64_t t0 = Now();
    if (m_nodeCount == 0) Reset();
    const uint32_t key = KeyOf(group, id);
    // Only children of the current node are searched, so a section reached from two parents gets
    // two nodes.
    int32_t node = m_nodes[m_current].firstChild;
    int32_t last = -1;
    while (node >= 0 && m_nodes[node].key != key) {
        last = node;
        node = m_nodes[node].nextSibling;
    }
    if (node < 0) {
        node = AppendNode(key);
        if (last < 0) m_nodes[m_current].firstChild = node;
        else m_nodes[last].nextSibling = node;
    }
    m_current = node;
    if (m_markerCount == m_markerCapacity) {
        m_markerCapacity += kMarkerStep;
        m_markers = static_cast<ProfilerMarker*>(QB_REALLOC(m_markers, sizeof(ProfilerMarker) * size_t(m_markerCapacity)));
    }
    ProfilerMarker& marker = m_markers[m_markerCount++];
    marker = ProfilerMarker{group, id, uint32_t(node), 0};
    const uint64_t t1 = Now();
    // With t0 = 100, t1 = 103 and no earlier overhead, start becomes 100; a Pop at 150 reads 147
    // and charges 47, leaving out the 3 spent here.
    m_overhead += t1 - t0;
    marker.start = t1 - m_overhead;
}

void CProfiler::Pop() {
    if (m_markerCount == 0) return;
    const uint64_t t = Now() - m_overhead;
    const ProfilerMarker marker = m_markers[--m_markerCount];
    const uint32_t elapsed = static_cast<uint32_t>(t - marker.start);
    ProfilerNode& node = m_nodes[marker.node];
    ++node.calls;
    node.total += elapsed;
    node.frameTime += elapsed;
    // The enclosing marker's node becomes current again, or the root when none is open.
    m_current = m_markerCount > 0 ? int32_t(m_markers[m_markerCount - 1].node) : 0;
}

void CProfiler::BeginStep() {
    m_stepStart = Now() - m_overhead;
    m_frameStepTime = 0;
    Push(kProfilerGroupRunner, kSectionDoAStep);
}

void CProfiler::EndStep() {
    // Pop closes the newest marker, so every section opened during the step must be closed by now.
    Pop();
    m_frameStepTime = Now() - m_overhead - m_stepStart;
    m_totalStepTime += m_frameStepTime;
}

void CProfiler::AppendCaptureRecord(uint32_t frameTime) {
    const int32_t n = m_nodeCount;
    // Three header words plus three per node: with 32760 words used and 4 nodes the need is 32775,
    // so 32768 doubles to 65536.
    const int64_t need = int64_t(m_captureUsed) + 3 * int64_t(n) + 3;
    if (need > m_captureCapacity) {
        int64_t capacity = m_captureCapacity > 0 ? m_captureCapacity : kFirstCaptureWords;
        while (capacity < need) capacity *= 2;
        m_captureWords = static_cast<uint32_t*>(QB_REALLOC(m_captureWords, sizeof(uint32_t) * size_t(capacity)));
        m_captureCapacity = int32_t(capacity);
    }
    uint32_t* w = m_captureWords + m_captureUsed;
    *w++ = frameTime;
    *w++ = static_cast<uint32_t>(m_frameStepTime);
    *w++ = uint32_t(n);
    // A tree holding only the root is written as the header alone.
    if (n > 1) {
        for (int32_t i = 0; i < n; ++i) {
            // Group 2 with id 5 is written as 200005. The links share one word, sibling in the
            // high half and child in the low, with -1 stored as 0xFFFF.
            ProfilerNode& node = m_nodes[i];
            *w++ = (node.key >> 28) * 100000 + (node.key & kIdMask);
            *w++ = node.frameTime;
            // Cleared so that the next record holds only its own frame's time.
            node.frameTime = 0;
            *w++ = (uint32_t(node.nextSibling) & 0xFFFF) << 16 | (uint32_t(node.firstChild) & 0xFFFF);
        }
    }
    m_captureUsed = int32_t(w - m_captureWords);
}

void CProfiler::EndFrame() {
    m_inFrame = false;
    if (!g_ProfilerActive) return;
    ++m_frames;
    const uint64_t frameTime = Now() - m_overhead - m_frameStart;
    m_totalFrameTime += frameTime;
    if (m_capture) AppendCaptureRecord(static_cast<uint32_t>(frameTime));
    if (m_dumpRequested && m_interval > 0) {
        const uint64_t now = Now();
        // The first profiled frame only starts the interval.
        if (m_lastDump == 0) m_lastDump = now;
        if (now - m_lastDump > uint64_t(m_interval) * 1000000u) {
            if (g_ProfilerDumpHook) g_ProfilerDumpHook();
            m_lastDump = now;
        }
    }
}

// Switching off acts at once; switching on waits for the next BeginFrame.
void CProfiler::SetEnabled(bool flag) {
    m_enabled = flag;
    if (!flag) g_ProfilerActive = false;
}

void CProfiler::SetPaused(bool flag) {
    m_paused = flag;
    if (flag) g_ProfilerActive = false;
}

// Takes over the array, which a later call or Free releases; the strings it points to are not
// freed.
void CProfiler::SetCodeNames(const char** names, int32_t count) {
    QB_FREE(m_codeNames);
    m_codeNames = names;
    m_codeNameCount = count;
}

std::vector<ProfilerMarker> CProfiler::OpenMarkers() const { return {m_markers, m_markers + m_markerCount}; }

uint64_t CProfiler::CallCount(uint32_t group, uint32_t id) const {
    uint64_t calls = 0;
    // Starts past the root, whose key equals that of group 0 with id 0. Calls are counted in Pop,
    // so open markers are not included.
    for (int32_t i = 1; i < m_nodeCount; ++i) {
        if (m_nodes[i].key == KeyOf(group, id)) calls += m_nodes[i].calls;
    }
    return calls;
}

void Profiler_PopIfActive() {
    if (g_ProfilerActive) g_Profiler.Pop();
}
