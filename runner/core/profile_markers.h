// The frame profiler and its markers. Every marker site tests
// g_ProfilerActive first and only then opens a marker, so with the profiler
// off a site costs one load.
//
// Invariant: node 0 of the node table is the root (key 0) whenever the table
// is not empty; every other node is reached from the root through one chain
// of first-child and next-sibling links, and no two children of one node have
// the same key. The marker stack holds the open markers, innermost last; the
// current node is the node of the top marker, or the root when none is open.
// Times are microseconds of the runner's clock less the overhead the profiler
// itself spent in the current frame.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;

// Set while the profiler runs a frame; off at start.
extern bool g_ProfilerActive;

struct ProfilerMarker {
    uint32_t group;
    uint32_t id;
    uint32_t node;
    uint64_t start;
};

struct ProfilerNode {
    uint32_t key;  // group in the top 4 bits, id in the low 28
    uint64_t calls;
    uint64_t total;
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameTime;
};

class CProfiler {
public:
    // Construction: a dump file (already mapped to where it is written) makes
    // dump mode, none capture mode. The object stays inert until this runs.
    void Start(const char* dumpFile, int intervalSeconds);
    void Free();

    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Push(uint32_t group, uint32_t id);
    // Closes the innermost marker; an empty stack is left as it is.
    void Pop();
    void SetEnabled(bool flag);
    void SetPaused(bool flag);
    // Forgets the totals and the tree; a new root becomes the current node.
    void Reset();

    // The report and the debugger's buffer form need files and buffers, so
    // they live with the platform services; EndFrame reaches the periodic
    // dump through g_ProfilerDumpHook.
    void Dump();
    void DumpIfRequested();
    void WriteToBuffer(IBuffer* buffer);

    // What the frame loop subtracts from the time since the last frame.
    uint64_t PreviousOverhead() const { return m_previousOverhead; }

    bool Alive() const { return m_alive; }
    bool InFrame() const { return m_inFrame; }
    bool CaptureMode() const { return m_capture; }
    bool DumpRequested() const { return m_dumpRequested; }
    const char* DumpFile() const { return m_dumpFile; }
    uint32_t FramesCounted() const { return m_frames; }
    uint64_t TotalFrameTime() const { return m_totalFrameTime; }
    uint64_t TotalBetweenFrames() const { return m_totalBetweenFrames; }
    uint64_t TotalStepTime() const { return m_totalStepTime; }
    int32_t NodeCount() const { return m_nodeCount; }
    const ProfilerNode& Node(int32_t i) const { return m_nodes[i]; }
    const uint32_t* CaptureWords() const { return m_captureWords; }
    int32_t CaptureUsed() const { return m_captureUsed; }
    void ClearCapture() { m_captureUsed = 0; }
    // The code-name table the dump builds once and keeps.
    const char** CodeNames() const { return m_codeNames; }
    int32_t CodeNameCount() const { return m_codeNameCount; }
    void SetCodeNames(const char** names, int32_t count);

    // Test views: the open markers, and the calls of (group, id) summed over every node.
    std::vector<ProfilerMarker> OpenMarkers() const;
    uint64_t CallCount(uint32_t group, uint32_t id) const;

private:
    uint64_t Now() const;
    int32_t AppendNode(uint32_t key);
    void AppendCaptureRecord(uint32_t frameTime);

    uint64_t m_overhead = 0;
    uint64_t m_previousOverhead = 0;
    ProfilerMarker* m_markers = nullptr;
    int32_t m_markerCount = 0;
    int32_t m_markerCapacity = 0;
    ProfilerNode* m_nodes = nullptr;
    int32_t m_nodeCount = 0;
    int32_t m_nodeCapacity = 0;
    bool m_alive = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_inFrame = false;
    bool m_capture = false;
    bool m_dumpRequested = false;
    char* m_dumpFile = nullptr;
    uint64_t m_lastDump = 0;
    const char** m_codeNames = nullptr;
    int32_t m_codeNameCount = 0;
    int32_t m_interval = 0;
    uint32_t m_frames = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_totalFrameTime = 0;
    uint64_t m_totalBetweenFrames = 0;
    uint64_t m_stepStart = 0;
    uint64_t m_totalStepTime = 0;
    uint64_t m_frameStepTime = 0;
    int32_t m_current = 0;
    uint32_t* m_captureWords = nullptr;
    int32_t m_captureCapacity = 0;
    int32_t m_captureUsed = 0;
};

extern CProfiler g_Profiler;
// Filled by the platform services: writes the periodic dump.
extern void (*g_ProfilerDumpHook)();

// Closes the innermost marker when the profiler runs.
void Profiler_PopIfActive();

// The runner's fixed sections of group 6.
enum : uint32_t {
    kProfilerGroupBuiltin = 0,
    kProfilerGroupCode = 1,
    kProfilerGroupRunner = 6,
    kSectionHandleCollision = 0,
    kSectionCollisionInstance = 1,
    kSectionComputeBoundingBox = 2,
    kSectionPreciseCollision = 3,
    kSectionHandleStep = 4,
    kSectionHandleInstanceMovement = 5,
    kSectionPhysicsWorldUpdate = 6,
    kSectionUpdateActiveLists = 7,
    kSectionHandleAlarm = 8,
    kSectionHandleMouse = 9,
    kSectionHandleOther = 10,
    kSectionParticleSystemUpdateAll = 11,
    kSectionDrawRoom = 12,
    kSectionDrawTheRoom = 13,
    kSectionGraphicsFlush = 14,
    kSectionSpriteDraw = 15,
    kSectionSpriteDrawSimple = 16,
    kSectionSoundTick = 17,
    kSectionRoomSpeedSync = 20,
    kSectionDoAStep = 21,
    kSectionStartFrame = 25,
    kSectionEndFrame = 26,
    kProfilerSectionCount = 27,
};
// The section names as the dump prints them inside "[%s]".
extern const char* const kProfilerSectionNames[kProfilerSectionCount];

// A marker around a block; it closes only what it opened.
class ProfilerMarkerScope {
public:
    ProfilerMarkerScope(uint32_t group, uint32_t id) : m_open(g_ProfilerActive) {
        if (m_open) g_Profiler.Push(group, id);
    }
    // Opens nothing unless `when` holds.
    ProfilerMarkerScope(bool when, uint32_t group, uint32_t id) : m_open(when && g_ProfilerActive) {
        if (m_open) g_Profiler.Push(group, id);
    }
    ~ProfilerMarkerScope() {
        if (m_open) g_Profiler.Pop();
    }
    ProfilerMarkerScope(const ProfilerMarkerScope&) = delete;
    ProfilerMarkerScope& operator=(const ProfilerMarkerScope&) = delete;

private:
    bool m_open;
};

// A marker of a runner section around a block.
class ProfilerSection : public ProfilerMarkerScope {
public:
    explicit ProfilerSection(uint32_t id) : ProfilerMarkerScope(kProfilerGroupRunner, id) {}
};
