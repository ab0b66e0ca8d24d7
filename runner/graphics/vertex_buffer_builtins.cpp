// The vertex-buffer builtins: creation, begin and end, the checked and
// unchecked element writers, submit, freeze, and the byte-buffer exchange.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/graphics/vertex_writers.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"

bool VertexBuffer_ReserveBytes(VertexBuffer* b, uint32_t size);

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// What the getters give for a real, inline and without calls: the writers
// run once per element of every vertex.
inline bool NonFinite(double d) { return !(std::fabs(d) <= std::numeric_limits<double>::max()); }
// ZZGI32: truncated; a finite real outside the range reads INT32_MIN, a non-finite one 0.
inline int32_t I32Of(double d) {
#if defined(__SSE2__)
    // The truncating conversion gives INT32_MIN for every real out of range.
    const int32_t i = _mm_cvttsd_si32(_mm_set_sd(d));
    if (i != INT32_MIN) [[likely]] {
        return i;
    }
#else
    if (d > -2147483649.0 && d < 2147483648.0) return int32_t(d);
#endif
    return NonFinite(d) ? 0 : INT32_MIN;
}
// ZZGU32: the low 32 bits of the truncated 64-bit integer (0 outside its range).
inline uint32_t U32Of(double d) {
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? uint32_t(uint64_t(int64_t(d))) : 0u;
}
// ZZGF: a non-finite real reads 0.
inline float FOf(double d) { return NonFinite(d) ? 0.0f : float(d); }

inline bool IsReal(const RValue& a) { return RValue_Kind(&a) == VALUE_REAL; }
inline int32_t ArgI32(RValue* args, int n) { return IsReal(args[n]) ? I32Of(args[n].val) : ZZGI32(args, n); }
inline uint32_t ArgU32(RValue* args, int n) { return IsReal(args[n]) ? U32Of(args[n].val) : ZZGU32(args, n); }
inline float ArgF(RValue* args, int n) { return IsReal(args[n]) ? FOf(args[n].val) : ZZGF(args, n); }
template <int Args>
inline bool AllReal(const RValue* args) {
    uint32_t kinds = 0;
    for (int i = 0; i < Args; ++i) kinds |= args[i].kind;
    return (kinds & MASK_KIND_RVALUE) == VALUE_REAL;
}

// Where a writer's values come from (index 0 is the buffer): arguments of
// any kind through the getters, arguments known to be reals, or the reals
// compiled code passes directly.
struct FromValues {
    RValue* args;
    float F(int n) const { return ArgF(args, n); }
    uint32_t U(int n) const { return ArgU32(args, n); }
};
struct FromRealValues {
    const RValue* args;
    float F(int n) const { return FOf(args[n].val); }
    uint32_t U(int n) const { return U32Of(args[n].val); }
};
struct FromReals {
    const double* v;
    float F(int n) const { return FOf(v[n]); }
    uint32_t U(int n) const { return U32Of(v[n]); }
};

// Every report of these builtins ends the run.
void Fatal(const char* text) { Error_ReportScript(text, true); }

// The buffer of argument 0 that is not frozen, or null after the report.
inline VertexBuffer* Writable(RValue* args, const char* text) {
    VertexBuffer* b = VertexBuffer_Get(ArgI32(args, 0));
    if (!b || b->frozen) Fatal(text);
    return b && !b->frozen ? b : nullptr;
}

QB_BUILTIN(F_CreateBuffer) {
    (void)args;
    RValue_SetReal(result, -1);
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    RValue_SetReal(result, VertexBuffer_Create(32768));
}

QB_BUILTIN(F_CreateBufferExt) {
    (void)argc;
    RValue_SetReal(result, VertexBuffer_Create(std::max<uint32_t>(ZZGU32(args, 0), 256)));
}

QB_BUILTIN(F_DeleteBuffer) {
    RValue_SetReal(result, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    const uint32_t index = ZZGU32(args, 0);
    if (index > 0x7FFFFFFF || !VertexBuffer_Get(int32_t(index))) {
        return Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
    }
    VertexBuffer_Delete(int32_t(index));
}

QB_BUILTIN(F_Begin) {
    RValue_SetReal(result, 0);
    if (argc != 2) return Fatal("vertex_begin: Illegal argument count");
    VertexBuffer* b = Writable(args, "vertex_begin: Illegal vertex buffer specified.");
    if (!b) return;
    VertexFormat* f = VertexFormat_Get(ZZGI64(args, 1));
    if (!f) return Fatal("vertex_begin: Illegal vertex format specified.");
    b->writtenMask = b->writePosition = b->elementCounter = 0;
    b->vertexCount = 0;
    b->writing = f;
    b->elementCount = uint32_t(f->elementCount);
}

QB_BUILTIN(F_End) {
    RValue_SetReal(result, 0);
    if (argc != 1) return Fatal("vertex_end: Illegal argument count");
    VertexBuffer* b = Writable(args, "vertex_end: Illegal vertex buffer specified.");
    if (!b) return;
    if (b->writtenMask != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
    b->finished = b->writing;
    b->writing = nullptr;
    b->writtenMask = 0;
}

// The values of one element as its builtin reads them.
template <int Usage, int Type, int Args>
struct Element;
// usage 0: any usage (the custom writers).
template <int Usage, int Type, int Args>
struct Element {
    static constexpr uint32_t kSize = Type == 5 || Type == 6 ? 4 : uint32_t(Type) * 4;
    // Each float stored on its own: gathering them first and copying the
    // block would stall the copy's wide load on the narrow stores.
    template <class Src>
    static void Read(const Src& src, uint8_t* out) {
        for (int i = 0; i < Type; ++i) {
            const float f = src.F(1 + i);
            std::memcpy(out + 4 * i, &f, 4);
        }
    }
};
// vertex_colour: a script colour and an alpha.
template <>
struct Element<2, 5, 3> {
    static constexpr uint32_t kSize = 4;
    template <class Src>
    static void Read(const Src& src, uint8_t* out) {
        const uint32_t c = src.U(1);
        const float alpha = src.F(2) * 255.0f;
        const uint32_t a = alpha >= 255.0f ? 255u : alpha > 0.0f ? uint32_t(alpha) : 0u;
        const uint32_t word = a << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        std::memcpy(out, &word, 4);
    }
};
// vertex_argb: the word as it is.
template <>
struct Element<2, 5, 2> {
    static constexpr uint32_t kSize = 4;
    template <class Src>
    static void Read(const Src& src, uint8_t* out) {
        const uint32_t word = src.U(1);
        std::memcpy(out, &word, 4);
    }
};
// vertex_ubyte4: the low byte of each.
template <>
struct Element<0, 6, 5> {
    static constexpr uint32_t kSize = 4;
    template <class Src>
    static void Read(const Src& src, uint8_t* out) {
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(src.U(1 + i));
    }
};

// The checked writers' reports, out of the common path.
[[gnu::noinline, gnu::cold]] void RefuseBuffer(const VertexBuffer* b) {
    Fatal(!b || b->frozen ? "VERTEX BUILDER: Illegal vertex buffer specified."
                          : "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}
[[gnu::noinline, gnu::cold]] void RefuseElement(uint32_t have) {
    Fatal(have ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
               : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

template <int Usage, int Type, int Args, class Src>
[[gnu::noinline]] void GrowThenWrite(VertexBuffer* b, int32_t index, const Src& src);

// A checked writer: the checks, the element found and marked, the vertex
// completed, the value written. After a report nothing has changed. Every
// call it makes is its last act, so its common path saves no registers.
template <int Usage, int Type, int Args, class Src>
[[gnu::always_inline]] inline void WriteChecked(int32_t index, const Src& src) {
    VertexBuffer* b = VertexBuffer_Get(index);
    // A frozen buffer has no writing format: one test passes the common case.
    const VertexFormat* f = b ? b->writing : nullptr;
    if (!f) [[unlikely]] {
        return RefuseBuffer(b);
    }
    uint32_t written = b->writtenMask;
    // Room for the whole vertex is made as it starts.
    if (written == 0 && uint64_t(b->writePosition) + f->stride > b->capacity) [[unlikely]] {
        return GrowThenWrite<Usage, Type, Args>(b, index, src);
    }
    const uint32_t have = f->bitsOf[Usage][Type];
    const uint32_t open = have & ~written;
    if (open == 0) [[unlikely]] {
        return RefuseElement(have);
    }
    // The first unwritten one in format order (open is not 0 here).
    const int position = __builtin_ctz(open);
    uint8_t* at = b->data + b->writePosition + f->offsetAt[position];
    written |= 1u << position;
    if (written == f->mask) {
        written = 0;
        b->writePosition += f->stride;
        ++b->vertexCount;
    }
    b->writtenMask = written;
    Element<Usage, Type, Args>::Read(src, at);
}

template <int Usage, int Type, int Args, class Src>
void GrowThenWrite(VertexBuffer* b, int32_t index, const Src& src) {
    if (!VertexBuffer_Reserve(b)) return Fatal("VERTEX BUILDER: Vertex buffer too large");
    WriteChecked<Usage, Type, Args>(index, src);
}

// Writes in call order whatever the format says; a bad, unbegun or frozen
// buffer is left alone.
template <int Usage, int Type, int Args, class Src>
inline void WriteUnchecked(int32_t index, const Src& src) {
    VertexBuffer* b = VertexBuffer_Get(index);
    constexpr uint32_t kSize = Element<Usage, Type, Args>::kSize;
    if (!b || b->frozen || !b->writing) return;
    if (uint64_t(b->writePosition) + kSize > b->capacity && !VertexBuffer_ReserveBytes(b, kSize)) return;
    Element<Usage, Type, Args>::Read(src, b->data + b->writePosition);
    b->writePosition += kSize;
    if (++b->elementCounter >= b->elementCount) {
        ++b->vertexCount;
        b->elementCounter = 0;
    }
}

template <int Usage, int Type, int Args>
QB_BUILTIN(F_WriteChecked) {
    RValue_SetReal(result, 0);
    if (argc != Args) [[unlikely]] {
        return Fatal("VERTEX BUILDER: Illegal argument count");
    }
    // Reals, as compiled code passes them, are converted as the checks
    // pass; other kinds are read by the getters, in argument order.
    if (AllReal<Args>(args)) [[likely]] {
        return WriteChecked<Usage, Type, Args>(I32Of(args[0].val), FromRealValues{args});
    }
    WriteChecked<Usage, Type, Args>(ArgI32(args, 0), FromValues{args});
}

template <int Usage, int Type, int Args>
QB_BUILTIN(F_WriteUnchecked) {
    (void)result, (void)argc;
    WriteUnchecked<Usage, Type, Args>(ArgI32(args, 0), FromValues{args});
}

// Which writers the builtin names have, for the direct entries.
bool g_checkedWriters = true;

template <int Usage, int Type, int Args>
inline void WriteReals(const double* v) {
    const int32_t index = I32Of(v[0]);
    if (!g_checkedWriters) return WriteUnchecked<Usage, Type, Args>(index, FromReals{v});
    WriteChecked<Usage, Type, Args>(index, FromReals{v});
}

QB_BUILTIN(F_SubmitChecked) {
    RValue_SetReal(result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(ZZGI32(args, 0));
    if (!b) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    if (!b->finished) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = ZZGI32(args, 1);
    if (kind < 1 || kind > (b->frozen ? 5 : 6)) return Fatal("vertex_submit: Primitive type error.");
    VertexBuffer_Submit(b, kind, int64_t(ZZGPtrOrInt(args, 2)));
}

QB_BUILTIN(F_SubmitUnchecked) {
    RValue_SetReal(result, -1);
    (void)argc;
    VertexBuffer* b = VertexBuffer_Get(ZZGI32(args, 0));
    const int32_t kind = ZZGI32(args, 1);
    if (!b || kind < 1 || kind > (b->frozen ? 5 : 6)) return;
    VertexBuffer_Submit(b, kind, int64_t(ZZGPtrOrInt(args, 2)));
}

QB_BUILTIN(F_FreezeChecked) {
    RValue_SetReal(result, -1);
    if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
    VertexBuffer* b = Writable(args, "vertex_freeze: Illegal vertex buffer specified.");
    if (!b) return;
    if (b->writing) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(b);
}

QB_BUILTIN(F_FreezeUnchecked) {
    RValue_SetReal(result, -1);
    (void)argc;
    VertexBuffer* b = VertexBuffer_Get(ZZGI32(args, 0));
    if (b && !b->frozen) VertexBuffer_Freeze(b);
}

QB_BUILTIN(F_GetNumber) {
    RValue_SetReal(result, 0);
    if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
    VertexBuffer* b = VertexBuffer_Get(ZZGI32(args, 0));
    if (!b) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    RValue_SetReal(result, b->vertexCount);
}

QB_BUILTIN(F_GetBufferSize) {
    (void)argc;
    VertexBuffer* b = VertexBuffer_Get(ZZGI32(args, 0));
    if (!b) {
        RValue_SetReal(result, -1);
        Error_Runtime("Vertex Buffer index is out of range");
        return;
    }
    RValue_SetReal(result, double(b->capacity));
}

// The byte buffer and format of arguments 0 and 1; false after a report.
bool FromBuffer(const char* name, RValue* args, IBuffer** source, VertexFormat** format) {
    char text[160];
    *source = Buffer_Get(ZZGI32(args, 0));
    *format = *source ? VertexFormat_Get(ZZGI64(args, 1)) : nullptr;
    if (*source && *format) return true;
    std::snprintf(text, sizeof text, *source ? "%s: specified vertex format doesn't exist" : "%s: specified buffer doesn't exists",
                  name);
    Fatal(text);
    return false;
}

// A buffer made from bytes holds `count` finished vertices of the format in its first `bytes`.
void SetFinished(VertexBuffer* b, VertexFormat* f, uint32_t bytes, int32_t count, RValue* result, int32_t index) {
    b->writePosition = bytes;
    b->vertexCount = count;
    b->finished = f;
    b->elementCount = uint32_t(f->elementCount);
    RValue_SetReal(result, index);
}

void CouldNotCreate(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: could not create vertex buffer", name);
    Fatal(text);
}

QB_BUILTIN(F_CreateFromBuffer) {
    RValue_SetReal(result, -1);
    constexpr const char* kName = "vertex_create_buffer_from_buffer";
    if (argc != 2) return Fatal("vertex_create_buffer_from_buffer: Illegal argument count");
    IBuffer* source = nullptr;
    VertexFormat* f = nullptr;
    if (!FromBuffer(kName, args, &source, &f)) return;
    // A format of no bytes holds no vertices: refused rather than divided by.
    const uint32_t n = uint32_t(std::clamp(source->m_usedSize, 0, std::max(source->m_size, 0)));
    const int32_t index = f->stride ? VertexBuffer_Create(std::max<uint32_t>(n, 256)) : -1;
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return CouldNotCreate(kName);
    if (n && source->m_pData) std::memcpy(b->data, source->m_pData, n);
    SetFinished(b, f, n, int32_t(n / f->stride), result, index);
}

QB_BUILTIN(F_CreateFromBufferExt) {
    RValue_SetReal(result, -1);
    constexpr const char* kName = "vertex_create_buffer_from_buffer_ext";
    if (argc != 4) return Fatal("vertex_create_buffer_from_buffer_ext: Illegal argument count");
    IBuffer* source = nullptr;
    VertexFormat* f = nullptr;
    if (!FromBuffer(kName, args, &source, &f)) return;
    const int32_t offset = ZZGI32(args, 2), count = ZZGI32(args, 3);
    const uint64_t size = count >= 0 ? uint64_t(count) * f->stride : ~uint64_t(0);
    const bool wraps = source->m_kind == BUFFER_WRAP;
    // Outside a buffer that does not wrap there are no bytes to take.
    const bool inside = wraps || (offset >= 0 && uint64_t(offset) + size <= uint64_t(std::max(source->m_size, 0)));
    const int32_t index = f->stride && size <= kVertexBufferMaxBytes && inside ? VertexBuffer_Create(size) : -1;
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return CouldNotCreate(kName);
    if (size) {
        Buffer_CopyMemoryToMemory(b->data, int32_t(size), source->m_pData, source->m_size, offset, int32_t(size), 0,
                                  false, wraps);
    }
    SetFinished(b, f, uint32_t(size), count, result, index);
}

struct WriterNames {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction unchecked;
    int argc;
};

#define QB_WRITER(name, usage, type, args) \
    {name, F_WriteChecked<usage, type, args>, F_WriteUnchecked<usage, type, args>, args}
const WriterNames kWriters[] = {
    QB_WRITER("vertex_position", 1, 2, 3),   QB_WRITER("vertex_position_3d", 1, 3, 4), QB_WRITER("vertex_colour", 2, 5, 3),
    QB_WRITER("vertex_argb", 2, 5, 2),       QB_WRITER("vertex_texcoord", 4, 2, 3),    QB_WRITER("vertex_normal", 3, 3, 4),
    QB_WRITER("vertex_float1", 0, 1, 2),     QB_WRITER("vertex_float2", 0, 2, 3),      QB_WRITER("vertex_float3", 0, 3, 4),
    QB_WRITER("vertex_float4", 0, 4, 5),     QB_WRITER("vertex_ubyte4", 0, 6, 5),
    {"vertex_submit", F_SubmitChecked, F_SubmitUnchecked, 3},
    {"vertex_freeze", F_FreezeChecked, F_FreezeUnchecked, 1},
};

// The buffer builtins below this layer read vertex bytes through this.
const bool g_bufferHooksFilled = [] {
    Buffer_VertexHooks().get = [](int32_t index, BufferVertexView* view) {
        VertexBuffer* b = VertexBuffer_Get(index);
        if (!b) return false;
        view->data = b->data;
        view->bytes = std::min(b->writePosition, b->capacity);
        view->vertexCount = b->vertexCount;
        view->frozen = b->frozen;
        view->stride = b->finished ? b->finished->stride : 0;
        return true;
    };
    return true;
}();

}  // namespace

void Vertex_Position(double buffer, double x, double y) {
    const double v[] = {buffer, x, y};
    WriteReals<1, 2, 3>(v);
}
void Vertex_Position3D(double buffer, double x, double y, double z) {
    const double v[] = {buffer, x, y, z};
    WriteReals<1, 3, 4>(v);
}
void Vertex_Colour(double buffer, double colour, double alpha) {
    const double v[] = {buffer, colour, alpha};
    WriteReals<2, 5, 3>(v);
}
void Vertex_Argb(double buffer, double argb) {
    const double v[] = {buffer, argb};
    WriteReals<2, 5, 2>(v);
}
void Vertex_Texcoord(double buffer, double u, double v) {
    const double values[] = {buffer, u, v};
    WriteReals<4, 2, 3>(values);
}
void Vertex_Normal(double buffer, double x, double y, double z) {
    const double v[] = {buffer, x, y, z};
    WriteReals<3, 3, 4>(v);
}
void Vertex_Float1(double buffer, double a) {
    const double v[] = {buffer, a};
    WriteReals<0, 1, 2>(v);
}
void Vertex_Float2(double buffer, double a, double b) {
    const double v[] = {buffer, a, b};
    WriteReals<0, 2, 3>(v);
}
void Vertex_Float3(double buffer, double a, double b, double c) {
    const double v[] = {buffer, a, b, c};
    WriteReals<0, 3, 4>(v);
}
void Vertex_Float4(double buffer, double a, double b, double c, double d) {
    const double v[] = {buffer, a, b, c, d};
    WriteReals<0, 4, 5>(v);
}
void Vertex_Ubyte4(double buffer, double a, double b, double c, double d) {
    const double v[] = {buffer, a, b, c, d};
    WriteReals<0, 6, 5>(v);
}

void Vertex_SelectWriters(bool checks) {
    g_checkedWriters = checks;
    for (const WriterNames& w : kWriters) Function_Replace(w.name, checks ? w.checked : w.unchecked);
}

void Vertex_RegisterFunctions() {
    g_checkedWriters = true;
    Function_Add("vertex_create_buffer", F_CreateBuffer, 0, false);
    Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1, false);
    Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1, false);
    Function_Add("vertex_begin", F_Begin, 2, false);
    Function_Add("vertex_end", F_End, 1, false);
    for (const WriterNames& w : kWriters) {
        if (std::strcmp(w.name, "vertex_submit") == 0) continue;
        if (std::strcmp(w.name, "vertex_freeze") == 0) continue;
        Function_Add(w.name, w.checked, w.argc, false);
    }
    Function_Add("vertex_submit", F_SubmitChecked, 3, false);
    Function_Add("vertex_freeze", F_FreezeChecked, 1, false);
    Function_Add("vertex_get_number", F_GetNumber, 1, false);
    Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1, false);
    Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, false);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, false);
}
