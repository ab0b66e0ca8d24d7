// The frame profiler's start and its two outputs: the text report of
// "-profiledump" and the buffer form the remote debugger collects.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/profile_markers.h"
#include "runner/library/buffer.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"
#include "runner/services/os_builtins.h"
#include "runner/services/platform_services.h"

namespace {

// A key holds its group in the top 4 bits and an id within that group in the low 28: 0x10000005 is
// group 1, id 5.
constexpr uint32_t kIdMask = 0x0FFFFFFF;

// Indexed by the value of Platform_GetOSType, so the order must follow that numbering.
const char* const kPlatformNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};

// One line of the report: the calls and microseconds of all nodes that share a key, added
// together.
struct Entry {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
};

// One line of at most 1,022 characters, then "\n".
void PrintLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintLine(FILE* file, const char* format, ...) {
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, file);
    std::fputs("\n", file);
}

// Each group has its own id range, checked before its table is read; an id out of range or without
// a name prints as "<?>" instead of failing the dump.
std::string NameOf(const CProfiler& p, uint32_t key) {
    const uint32_t group = key >> 28, id = key & kIdMask;
    if (group == kProfilerGroupBuiltin && int64_t(id) < Function_Count()) {
        if (const BuiltinFunctionRecord* r = Function_Record(int(id))) return r->name;
    } else if (group == kProfilerGroupCode && int64_t(id) < p.CodeNameCount() && p.CodeNames()[id]) {
        return p.CodeNames()[id];
    } else if (group == kProfilerGroupRunner && id < kProfilerSectionCount) {
        char name[256];
        std::snprintf(name, sizeof name, "[%s]", kProfilerSectionNames[id]);
        return name;
    }
    return "<?>";
}

// Builds a table indexed by code index, so that NameOf needs no list walk. It stores the code
// objects' own name pointers, not copies, and asks for at least one slot even when there is no
// code.
void BuildCodeNames(CProfiler& p) {
    const int count = CodeObjectList_Count();
    const char** names = static_cast<const char**>(QB_ALLOC(sizeof(const char*) * size_t(std::max(count, 1)), true));
    for (const CCode* c = CodeObjectList_Head(); c; c = c->m_next) {
        if (c->m_index >= 0 && c->m_index < count) names[c->m_index] = c->m_name;
    }
    p.SetCodeNames(names, count);
}

// Per-frame figures of a report with no counted frame print as 0, not as a
// division by zero.
float PerFrame(float value, uint32_t frames) { return frames == 0 ? 0.0f : value / float(frames); }

// Goes through a real because the buffer takes its values as RValue; a double holds every 32-bit
// integer exactly, so counts and keys lose nothing on the way.
void WriteValue(IBuffer* buffer, int32_t type, double value) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = value;
    buffer->Write(type, &v);
}

}  // namespace

// Flattens the call tree into one line per function, costliest first. The file is opened for
// writing from the start, so each dump replaces the previous one, and the counters are left as
// they were.
void CProfiler::Dump() {
    FILE* file = std::fopen(DumpFile(), "w");
    dbg_csol->Output("Dumping profile data to %s\n", DumpFile());
    if (!file) {
        dbg_csol->Output("...FAILED to open file\n");
        return;
    }
    if (!CodeNames()) BuildCodeNames(*this);
    const uint32_t frames = FramesCounted();
    const float frameTotalMs = float(TotalFrameTime()) / 1000.0f;
    const float averageFrameMs = PerFrame(frameTotalMs, frames);
    const float averageStepMs = PerFrame(float(TotalStepTime()) / 1000.0f, frames);

    std::vector<Entry> entries;
    // Node 0 gets no line here, though WriteToBuffer does send it. A function reached from several
    // callers has several nodes with one key: 3 calls taking 200 and 2 calls taking 100 merge into
    // 5 calls and 300.
    for (int32_t i = 1; i < NodeCount(); ++i) {
        const ProfilerNode& node = Node(i);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == node.key; });
        if (it == entries.end()) {
            entries.push_back({node.key, node.calls, node.total});
        } else {
            it->calls += node.calls;
            it->total += node.total;
        }
    }
    // Stable, so entries with equal totals stay in the order their nodes were first met.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });

    // As unsigned, a negative type becomes a huge number and fails the same range test as one past
    // the end.
    const unsigned platform = unsigned(Platform_GetOSType());
    const char* platformName = platform < std::size(kPlatformNames) ? kPlatformNames[platform] : "?";
    PrintLine(file, "%s (%s)\n", g_DataFilePath.c_str(), platformName);
    PrintLine(file, "%-30s %d", "Frame Count:", int(frames));
    PrintLine(file, "%-30s %d", "Frame total ms:", int(frameTotalMs));
    PrintLine(file, "%-30s %.2f", "Average frame time(ms):", double(averageFrameMs));
    PrintLine(file, "%-30s %.2f", "Average step time(ms):", double(averageStepMs));
    PrintLine(file, "%s", "");
    PrintLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Entry& e : entries) {
        // Totals are in microseconds, hence the division by 1000. A total of 6000 with 12 calls
        // over 3 frames gives 2.000 ms per frame, 0.500 ms per call and 4.000 calls per frame.
        const float msPerFrame = PerFrame(float(e.total), frames) / 1000.0f;
        const float msPerCall = e.calls == 0 ? 0.0f : float(e.total) / float(e.calls) / 1000.0f;
        const float callsPerFrame = PerFrame(float(e.calls), frames);
        PrintLine(file, "%-50s %-12.3f %-12.3f %.3f", NameOf(*this, e.key).c_str(), double(msPerFrame),
                  double(msPerCall), double(callsPerFrame));
    }
    std::fclose(file);
}

void CProfiler::DumpIfRequested() {
    if (Alive() && DumpRequested() && DumpFile()) Dump();
}

// Writes the frame count, three times in milliseconds, the node count, the node records and then
// the capture part. The order and types are the format, so the reading side must change with them.
// Inside a frame, or with no frame counted, a single 0 is the whole message and nothing is reset.
void CProfiler::WriteToBuffer(IBuffer* buffer) {
    if (InFrame() || FramesCounted() == 0) {
        WriteValue(buffer, BUFFER_S32, 0);
        return;
    }
    WriteValue(buffer, BUFFER_S32, FramesCounted());
    WriteValue(buffer, BUFFER_F32, double(float(TotalFrameTime()) / 1000.0f));
    WriteValue(buffer, BUFFER_F32, double(float(TotalStepTime()) / 1000.0f));
    WriteValue(buffer, BUFFER_F32, double(float(TotalBetweenFrames()) / 1000.0f));
    const int32_t n = NodeCount();
    WriteValue(buffer, BUFFER_S32, n);
    // With a single node the count 1 is still written but no record follows it.
    if (n > 1) {
        for (int32_t i = 0; i < n; ++i) {
            const ProfilerNode& node = Node(i);
            // The key is recoded in decimal, group times 100000 plus id: group 2, id 37 is sent as
            // 200037.
            WriteValue(buffer, BUFFER_U32, (node.key >> 28) * 100000 + (node.key & kIdMask));
            WriteValue(buffer, BUFFER_U32, uint32_t(node.calls));
            WriteValue(buffer, BUFFER_U32, uint32_t(node.total));
            WriteValue(buffer, BUFFER_S32, node.firstChild);
            WriteValue(buffer, BUFFER_S32, node.nextSibling);
        }
    }
    // The flag tells the reader whether capture words follow. They are cleared once written, so
    // the next collection does not send them again.
    if (CaptureMode()) {
        WriteValue(buffer, BUFFER_U32, 1);
        buffer->WriteBytes(CaptureWords(), sizeof(uint32_t), CaptureUsed());
        ClearCapture();
    } else {
        WriteValue(buffer, BUFFER_U32, 0);
    }
    // Starts the figures afresh, so each collection covers only the frames since the one before.
    Reset();
}

// The hook is set on both paths, before the profiler starts. Without a file the interval is
// ignored and 0 is passed on.
void Profiler_Start(const char* dumpFile, int intervalSeconds) {
    g_ProfilerDumpHook = [] { g_Profiler.Dump(); };
    if (!dumpFile) {
        g_Profiler.Start(nullptr, 0);
        return;
    }
    // A bare name is written into the save area; a path is used as given.
    const bool bare = std::strchr(dumpFile, '/') == nullptr && std::strchr(dumpFile, '\\') == nullptr;
    std::string path = dumpFile;
    // Either kind of slash makes it a path: "prof.txt" is mapped into the save area and has its
    // directories created, while "out/prof.txt" is passed on untouched, with no directory made for
    // it.
    if (bare) {
        path = LoadSave_MapSaveName(dumpFile);
        // Cut before the directories are created, so they match the path that is finally used.
        if (path.size() > 1023) path.resize(1023);
        File_CreateDirectoriesFor(path);
    }
    g_Profiler.Start(path.c_str(), intervalSeconds);
}

// These wrappers all act on the one shared g_Profiler, so callers need only the plain functions
// and not the class.
void Profiler_DumpIfRequested() { g_Profiler.DumpIfRequested(); }
void Profiler_Free() { g_Profiler.Free(); }
void Profiler_BeginFrame() { g_Profiler.BeginFrame(); }
void Profiler_EndFrame() { g_Profiler.EndFrame(); }
