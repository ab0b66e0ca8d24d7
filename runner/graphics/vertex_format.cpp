// Script vertex formats, their table and builtins.
#include "runner/graphics/vertex_format.h"

#include <algorithm>
#include <bit>

#include "platform/gpu/gpu_device.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/vertex_buffer.h"

namespace {

// A slot's position gives its format's id, so a deleted format leaves a null entry behind instead
// of shifting the ones after it.
std::vector<VertexFormat*> g_formats;
// Owned here from F_Begin until F_End passes it to the table; VertexFormat_DeleteAll frees one
// that was never ended.
VertexFormat* g_building = nullptr;
// The mask bit of the next element: 1 after F_Begin, doubled by each add, and 0 both when no
// format is under construction and once all 32 bits are used.
uint32_t g_nextBit = 0;

// The device usage of each script usage code 1..14.
constexpr uint32_t kDeviceUsage[15] = {0,
                                       kGpuUsagePosition,
                                       kGpuUsageColour,
                                       kGpuUsageNormal,
                                       kGpuUsageTexCoord,
                                       kGpuUsageBlendWeight,
                                       kGpuUsageBlendWeight,
                                       kGpuUsageTangent,
                                       kGpuUsageTangent,
                                       kGpuUsageBinormal,
                                       kGpuUsageTessFactor,
                                       kGpuUsagePositionT,
                                       kGpuUsageFog,
                                       kGpuUsageDepth,
                                       kGpuUsageSample};

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

void Report(const char* prefix, const char* text) {
    std::string message = std::string(prefix) + text;
    Error_ReportScript(message.c_str(), false);
}

// The shared path of the add builtins; false after a report.
bool Add(const char* prefix, int32_t type, int32_t usage) {
    // This test has to come before the next one: g_nextBit is also 0 when nothing is under
    // construction, and the wrong report would be given.
    if (!g_building) return Report(prefix, "haven't started a new format."), false;
    if (g_nextBit == 0) return Report(prefix, "Too many elements"), false;
    VertexFormat_AddElement(g_building, type, usage, g_nextBit);
    g_nextBit <<= 1;
    return true;
}

// One body serves the add builtins whose element is fixed: type and usage are template arguments,
// which also pick the name shown in reports. The result is -1 whether or not the element was
// added.
template <int Type, int Usage>
QB_BUILTIN(F_Add) {
    (void)args;
    RValue_SetReal(result, -1);
    const char* prefix = Usage == 1 ? (Type == 2 ? "vertex_format_add_position(): " : "vertex_format_add_position_3d(): ")
                         : Usage == 2 ? "vertex_format_add_colour(): "
                         : Usage == 3 ? "vertex_format_add_normal(): "
                                      : "vertex_format_add_textcoord(): ";
    if (argc != 0) return Report(prefix, "Illegal argument count");
    Add(prefix, Type, Usage);
}

QB_BUILTIN(F_AddCustom) {
    (void)argc;
    RValue_SetReal(result, -1);
    const int32_t type = ZZGI32(args, 0), usage = ZZGI32(args, 1);
    constexpr const char* kPrefix = "vertex_format_add_custom(): ";
    // Add makes these two checks again; making them here reports a missing or full format ahead of
    // an illegal type or usage.
    if (!g_building) return Report(kPrefix, "haven't started a new format.");
    if (g_nextBit == 0) return Report(kPrefix, "Too many elements");
    if (type < 1 || type > 6) return Report(kPrefix, "illegal types");
    if (usage < 1 || usage > 14) return Report(kPrefix, "illegal usage");
    Add(kPrefix, type, usage);
}

QB_BUILTIN(F_Begin) {
    (void)args;
    RValue_SetReal(result, -1);
    if (argc != 0) return Error_ReportScript("vertex_format_begin(): Illegal argument count", false);
    if (g_building) return Error_ReportScript("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    g_building = new VertexFormat;
    g_nextBit = 1;
}

QB_BUILTIN(F_End) {
    (void)args;
    RValue_SetReal(result, -1);
    if (argc != 0) return Error_ReportScript("vertex_format_end(): Illegal argument count", false);
    if (!g_building) return Error_ReportScript("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    VertexFormat* f = VertexFormat_New(g_building);
    VertexFormat_BuildDeclaration(f);
    g_building = nullptr;
    g_nextBit = 0;
    RValue_SetReal(result, f->id);
}

QB_BUILTIN(F_Delete) {
    RValue_SetReal(result, -1);
    if (argc != 1 || RValue_Kind(&args[0]) != VALUE_REAL) {
        return Error_ReportScript("vertex_format_delete(): Illegal argument", true);
    }
    const uint32_t id = ZZGU32(args, 0);
    for (VertexFormat* f : g_formats) {
        if (f && uint32_t(f->id) == id) {
            // Flushed while the declaration still exists, because vertices already batched may be
            // waiting to be drawn with it.
            GraphicsFlush();
            VertexFormat_ReleaseDeclaration(f);
            VertexFormat_Delete(f);
            return;
        }
    }
}

}  // namespace

// Defined here and not in the header, where GpuVertexDeclaration is only forward declared:
// unique_ptr needs the complete type to delete it.
VertexFormat::~VertexFormat() = default;

uint32_t VertexFormat_TypeSize(int32_t type) {
    static constexpr uint32_t kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

// The number is checked in 64 bits, so a huge one cannot be cut down to a valid slot. Id
// kScriptFormatBit + 3 gives slot 3; null comes back for an id below the bit, past the table or of
// an emptied slot.
VertexFormat* VertexFormat_Get(int64_t id) {
    if (id < int64_t(kScriptFormatBit)) return nullptr;
    const int64_t slot = id & ~int64_t(kScriptFormatBit);
    if (slot < 0 || slot >= int64_t(g_formats.size())) return nullptr;
    return g_formats[size_t(slot)];
}

// Takes the first empty slot before growing the table, so ids are reused: with slots 0 to 2 filled
// and 1 deleted, the next format gets kScriptFormatBit + 1. The table takes ownership.
VertexFormat* VertexFormat_New(VertexFormat* format) {
    auto empty = std::find(g_formats.begin(), g_formats.end(), nullptr);
    if (empty == g_formats.end()) empty = g_formats.insert(g_formats.end(), nullptr);
    *empty = format;
    format->id = int32_t(kScriptFormatBit) + int32_t(empty - g_formats.begin());
    return format;
}

// Appends the element at the current stride, without padding. Position 3D, colour and texcoord
// (types 3, 5 and 2) land at offsets 0, 12 and 16; the stride ends at 24 and, with bits 1, 2 and
// 4, the mask at 7.
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
    VertexFormatElement e;
    e.offset = format->stride;
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    format->elements.push_back(e);
    format->elementCount = int32_t(format->elements.size());
    format->mask |= bit;
    format->stride = e.offset + VertexFormat_TypeSize(type);
    if (type >= 1 && type <= 6) {
        if (usage >= 1 && usage <= 14) format->bitsOf[usage][type] |= bit;
        format->bitsOf[0][type] |= bit;
    }
    // A bit of 0 would give position 32, past the end of offsetAt. Bit 4 stores its offset at
    // position 2.
    if (std::has_single_bit(bit)) format->offsetAt[std::countr_zero(bit)] = e.offset;
}

void VertexFormat_BuildDeclaration(VertexFormat* format) {
    // Dropped first, so that without a device the format is left with no declaration and
    // VertexFormat_Declaration can build one later.
    format->declaration.reset();
    GpuDevice* d = g_D3D.device.get();
    if (!d) return;
    std::vector<GpuVertexElement> elements;
    uint32_t perUsage[15] = {};
    for (const VertexFormatElement& e : format->elements) {
        GpuVertexElement g;
        g.offset = e.offset;
        g.type = uint32_t(e.type);
        const size_t usage = e.usage >= 1 && e.usage <= 14 ? size_t(e.usage) : 0;
        g.usage = kDeviceUsage[usage];
        // Elements sharing a usage code are numbered in the order they were added: two texcoords
        // get usage index 0 and 1.
        g.usageIndex = perUsage[usage]++;
        elements.push_back(g);
    }
    d->CreateVertexDeclaration(elements.data(), uint32_t(elements.size()), &format->declaration);
}

const GpuVertexDeclaration* VertexFormat_Declaration(VertexFormat* format) {
    if (!format) return nullptr;
    // Null is the only sign of a missing declaration, so a build that failed is tried again on the
    // next call.
    if (!format->declaration) VertexFormat_BuildDeclaration(format);
    return format->declaration.get();
}

void VertexFormat_ReleaseDeclaration(VertexFormat* format) {
    if (format) format->declaration.reset();
}

void VertexFormat_Delete(VertexFormat* format) {
    if (!format) return;
    for (VertexFormat*& slot : g_formats) {
        // The slot is emptied but not erased, since erasing it would change the position, and so
        // the id, of the formats behind it.
        if (slot == format) slot = nullptr;
    }
    // A buffer keeping it would pick up the next format given its id.
    VertexBuffer_ForgetFormat(format);
    delete format;
}

VertexFormat* VertexFormat_Building() { return g_building; }

// Also drops a format still under construction, which is in no slot and would be missed by the
// loop.
void VertexFormat_DeleteAll() {
    GraphicsFlush();
    for (VertexFormat* f : std::vector<VertexFormat*>(g_formats)) {
        if (!f) continue;
        VertexFormat_ReleaseDeclaration(f);
        VertexFormat_Delete(f);
    }
    g_formats.clear();
    delete g_building;
    g_building = nullptr;
    g_nextBit = 0;
}

void VertexFormat_FreeAll() {}
void VertexFormat_Init() {}

void VertexFormat_RegisterFunctions() {
    Function_Add("vertex_format_begin", F_Begin, 0, false);
    Function_Add("vertex_format_delete", F_Delete, 1, false);
    Function_Add("vertex_format_end", F_End, 0, false);
    Function_Add("vertex_format_add_position", F_Add<2, 1>, 0, false);
    Function_Add("vertex_format_add_position_3d", F_Add<3, 1>, 0, false);
    Function_Add("vertex_format_add_colour", F_Add<5, 2>, 0, false);
    Function_Add("vertex_format_add_normal", F_Add<3, 3>, 0, false);
    // Both spellings run the same instantiation, so reports from either name
    // vertex_format_add_textcoord().
    Function_Add("vertex_format_add_textcoord", F_Add<2, 4>, 0, false);
    Function_Add("vertex_format_add_texcoord", F_Add<2, 4>, 0, false);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2, false);
}
