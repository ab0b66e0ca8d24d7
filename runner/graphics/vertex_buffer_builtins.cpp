// The vertex-buffer builtins: creation, begin and end, the checked and
// unchecked element writers, submit, freeze, and the byte-buffer exchange.
#include <algorithm>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"

bool VertexBuffer_ReserveBytes(VertexBuffer* b, uint32_t size);

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The getters with the case compiled code passes, a finite real, inline:
// the writers run once per element of every vertex.
inline int32_t ArgI32(RValue* args, int n) {
    const RValue& a = args[n];
    if (RValue_Kind(&a) == VALUE_REAL && a.val > -2147483649.0 && a.val < 2147483648.0) return int32_t(a.val);
    return ZZGI32(args, n);
}
inline float ArgF(RValue* args, int n) {
    const RValue& a = args[n];
    if (RValue_Kind(&a) == VALUE_REAL && a.val >= -1e300 && a.val <= 1e300) return float(a.val);
    return ZZGF(args, n);
}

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
    static void Read(RValue* args, uint8_t* out) {
        float f[4];
        for (int i = 0; i < Type; ++i) f[i] = ArgF(args, 1 + i);
        std::memcpy(out, f, kSize);
    }
};
// vertex_colour: a script colour and an alpha.
template <>
struct Element<2, 5, 3> {
    static constexpr uint32_t kSize = 4;
    static void Read(RValue* args, uint8_t* out) {
        const uint32_t c = ZZGU32(args, 1);
        const float alpha = ArgF(args, 2) * 255.0f;
        const uint32_t a = alpha >= 255.0f ? 255u : alpha > 0.0f ? uint32_t(alpha) : 0u;
        const uint32_t word = a << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        std::memcpy(out, &word, 4);
    }
};
// vertex_argb: the word as it is.
template <>
struct Element<2, 5, 2> {
    static constexpr uint32_t kSize = 4;
    static void Read(RValue* args, uint8_t* out) {
        const uint32_t word = ZZGU32(args, 1);
        std::memcpy(out, &word, 4);
    }
};
// vertex_ubyte4: the low byte of each.
template <>
struct Element<0, 6, 5> {
    static constexpr uint32_t kSize = 4;
    static void Read(RValue* args, uint8_t* out) {
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(ZZGU32(args, 1 + i));
    }
};

template <int Usage, int Type, int Args>
QB_BUILTIN(F_WriteChecked) {
    RValue_SetReal(result, 0);
    if (argc != Args) return Fatal("VERTEX BUILDER: Illegal argument count");
    VertexBuffer* b = Writable(args, "VERTEX BUILDER: Illegal vertex buffer specified.");
    if (!b) return;
    const VertexFormat* f = b->writing;
    if (!f) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    if (b->writtenMask == 0 && !VertexBuffer_Reserve(b)) return Fatal("VERTEX BUILDER: Vertex buffer too large");
    const VertexFormatElement* found = nullptr;
    bool any = false;
    for (const VertexFormatElement& e : f->elements) {
        if (e.type != Type || (Usage != 0 && e.usage != Usage)) continue;
        any = true;
        if (!(b->writtenMask & e.bit)) {
            found = &e;
            break;
        }
    }
    if (!found) {
        return Fatal(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                         : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    }
    b->writtenMask |= found->bit;
    Element<Usage, Type, Args>::Read(args, b->data + b->writePosition + found->offset);
    if (b->writtenMask == f->mask) {
        b->writtenMask = 0;
        b->writePosition += f->stride;
        ++b->vertexCount;
    }
}

// Writes in call order whatever the format says; a bad, unbegun or frozen
// buffer is left alone.
template <int Usage, int Type, int Args>
QB_BUILTIN(F_WriteUnchecked) {
    (void)result, (void)argc;
    VertexBuffer* b = VertexBuffer_Get(ArgI32(args, 0));
    constexpr uint32_t kSize = Element<Usage, Type, Args>::kSize;
    if (!b || b->frozen || !b->writing || !VertexBuffer_ReserveBytes(b, kSize)) return;
    Element<Usage, Type, Args>::Read(args, b->data + b->writePosition);
    b->writePosition += kSize;
    if (++b->elementCounter >= b->elementCount) {
        ++b->vertexCount;
        b->elementCounter = 0;
    }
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

void Vertex_SelectWriters(bool checks) {
    for (const WriterNames& w : kWriters) Function_Replace(w.name, checks ? w.checked : w.unchecked);
}

void Vertex_RegisterFunctions() {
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
