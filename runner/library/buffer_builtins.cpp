/*
 * Gives scripts their buffer functions: a call arrives as an argument array, the buffer index in
 * it is resolved through the buffer table, and the work goes on to an IBuffer method, to
 * buffer_async, or to the surface and vertex buffer hooks. Builtins that return a number mostly
 * store the failure value in result first, so an early return after an error report needs no
 * further step. New buffers enter the table only through Buffer_Create or Buffer_Adopt, and a
 * script then knows them by index alone. Surface and vertex buffer builtins need the hooks to be
 * filled beforehand and otherwise report that the surface or vertex buffer is missing. Names meet
 * functions in the table at the end, which Buffer_RegisterFunctions must hand over.
 */
#include "runner/library/buffer_builtins.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtin_args.h"

namespace buffer_async {
int32_t Save(IBuffer* buffer, const char* name, int32_t offset, int32_t size);
int32_t Load(int32_t index, const char* name, int32_t offset, int32_t size);
void GroupBegin(const char* name);
int32_t GroupEnd();
int32_t Option(const char* option, const char* text, double number, bool flag);
}  // namespace buffer_async

namespace {

using ds_builtin::I32;

constexpr const char* kIllegalIndex = "Illegal Buffer Index";

// One signature for all builtins, so that their addresses fit the rows of kBuiltins. The two
// instance parameters stay unnamed because no builtin here reads them.
#define BUFFER_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The buffer argument n names, or null after the report.
IBuffer* Lookup(int argc, RValue* args, int n = 0) {
    // Callers must stop on null without reporting again, since the message has already gone out
    // here.
    IBuffer* b = Buffer_Get(I32(argc, args, n));
    if (!b) Error_ReportScript(kIllegalIndex, false);
    return b;
}

// A value argument the call may not have passed (undefined then).
RValue* ValueArg(int argc, RValue* args, int n, RValue* missing) {
    // The pointer returned may be the caller's own missing, so that variable has to outlive the
    // use of the value. With argc 2 and n 2, a buffer_write without its value, missing is set to
    // undefined and returned.
    if (n < argc) return &args[n];
    RValue_SetUndefined(missing);
    return missing;
}

// The callers below treat the text as possibly null and test it before loading or decoding.
const char* Text(int argc, RValue* args, int n) { return Builtin_TextArg(args, argc, n); }

BUFFER_BUILTIN(F_BufferCreate) {
    // Set before the checks, so that each return below leaves -1, which is also what a script sees
    // when the memory budget refuses.
    RValue_SetReal(result, -1);
    const int32_t size = I32(argc, args, 0), kind = I32(argc, args, 1), alignment = I32(argc, args, 2);
    if (size < 1) return Error_ReportScript("buffer_create: Illegal size", false);
    // Any whole number from 1 to 1024 passes; it need not be a power of two, and Fill rounds with
    // division for that reason rather than with bit masks.
    if (alignment < 1 || alignment > 1024) return Error_ReportScript("buffer_create: Illegal alignment size", false);
    // Both parts are widened before the addition: a size close to the 32-bit limit plus an
    // alignment of 1024 would overflow int32_t.
    if (!MemoryBudget::Allow(uint64_t(size) + uint64_t(alignment))) return;
    RValue_SetReal(result, Buffer_Create(size, kind, alignment));
}

BUFFER_BUILTIN(F_BufferDelete) {
    (void)result;
    const int32_t index = I32(argc, args, 0);
    IBuffer* b = Buffer_Get(index);
    // An index without a buffer is ignored without a report, unlike in the builtins that go
    // through Lookup.
    if (!b) return;
    // A buffer with a user count above zero must stay in its slot, because whoever counted itself
    // in still works on it.
    if (b->m_users > 0) return Error_ReportScript("Cannot delete buffer, it's in use", false);
    Buffer_Delete(index);
}

BUFFER_BUILTIN(F_BufferWrite) {
    RValue_SetReal(result, -1);
    IBuffer* b = Lookup(argc, args);
    if (!b) return;
    RValue missing{};
    // The status of Write becomes the script's result. Fill relies on the same status and takes 0
    // as success, so -1 for a bad index can't be mistaken for a finished write.
    RValue_SetReal(result, b->Write(I32(argc, args, 1), ValueArg(argc, args, 2, &missing)));
}

BUFFER_BUILTIN(F_BufferRead) {
    RValue_SetReal(result, 0);
    IBuffer* b = Lookup(argc, args);
    if (!b) return;
    // Read signals a position outside the buffer by returning -1 and leaving the real number -3 in
    // result. Both are tested, together with the kind, because a -3 that was really stored in the
    // buffer is a valid value and must reach the script.
    if (b->Read(I32(argc, args, 1), result) == -1 && RValue_Kind(result) == VALUE_REAL && result->val == -3) {
        Error_ReportScript("Attempting to read from outside the buffer, returning 0", false);
        RValue_SetReal(result, 0);
    }
}

BUFFER_BUILTIN(F_BufferPoke) {
    (void)result;
    IBuffer* b = Lookup(argc, args);
    if (!b) return;
    RValue missing;
    b->Poke(I32(argc, args, 1), I32(argc, args, 2), ValueArg(argc, args, 3, &missing));
}

BUFFER_BUILTIN(F_BufferPeek) {
    RValue_SetReal(result, 0);
    // Peek writes straight into result, so the 0 set above is what remains when the index names no
    // buffer.
    if (IBuffer* b = Lookup(argc, args)) b->Peek(I32(argc, args, 1), I32(argc, args, 2), result);
}

BUFFER_BUILTIN(F_BufferSeek) {
    RValue_SetReal(result, -1);
    if (IBuffer* b = Lookup(argc, args)) RValue_SetReal(result, b->Seek(I32(argc, args, 1), I32(argc, args, 2)));
}

// The outcome of a save is logged, not returned (the result stays 0).
void SaveRange(IBuffer* b, const char* name, int32_t offset, int32_t size) {
    // The name is replaced by an empty text in both places, as a null pointer must not reach a %s.
    if (!b->Save(name ? name : "", offset, size)) dbg_csol->Output("buffer_save: cannot write %s\n", name ? name : "");
}

BUFFER_BUILTIN(F_BufferSave) {
    RValue_SetReal(result, 0);
    // Offset 0 with size -1 stands for the whole block: GetRangeCopy turns a negative size into
    // m_size. The bytes saved are therefore those of the full size, not just the part written so
    // far.
    if (IBuffer* b = Lookup(argc, args)) SaveRange(b, Text(argc, args, 1), 0, -1);
}

BUFFER_BUILTIN(F_BufferSaveExt) {
    (void)result;
    if (IBuffer* b = Lookup(argc, args)) SaveRange(b, Text(argc, args, 1), I32(argc, args, 2), I32(argc, args, 3));
}

// A new buffer filled by fill, in a slot only when it succeeded.
template <typename Fill>
void LoadIntoNew(RValue* result, Fill fill) {
    RValue_SetReal(result, -1);
    IBuffer* b = IBuffer::IBufferEmpty();
    // Until Buffer_Adopt is called the buffer belongs to this function and has no index, so a
    // failed fill is undone with a plain delete.
    if (!fill(b)) {
        delete b;
        return Error_ReportScript("Cannot load buffer file", false);
    }
    // Adoption comes last, so a script can't get hold of an index whose buffer failed to fill.
    RValue_SetReal(result, Buffer_Adopt(b));
}

BUFFER_BUILTIN(F_BufferLoad) {
    const char* name = Text(argc, args, 0);
    // Reads the whole file to offset 0. The new buffer has no bytes yet, and CopyFromMemory grows
    // a buffer of size 0 to hold what it is given.
    LoadIntoNew(result, [name](IBuffer* b) { return name && b->Load(name, 0, -1, 0) == 1; });
}

BUFFER_BUILTIN(F_BufferLoadExt) {
    (void)result;
    const char* name = Text(argc, args, 1);
    // The outcome of Load is dropped: when the file can't be read, the existing buffer keeps its
    // contents and the script gets no report.
    if (IBuffer* b = Lookup(argc, args); b && name) b->Load(name, 0, -1, I32(argc, args, 2));
}

BUFFER_BUILTIN(F_BufferLoadPartial) {
    (void)result;
    const char* name = Text(argc, args, 1);
    if (IBuffer* b = Lookup(argc, args); b && name) {
        // The arguments are the offset in the file, the number of bytes and the offset in the
        // buffer, in that order.
        b->Load(name, I32(argc, args, 2), I32(argc, args, 3), I32(argc, args, 4));
    }
}

BUFFER_BUILTIN(F_BufferSaveAsync) {
    IBuffer* b = Lookup(argc, args);
    RValue_SetReal(result, -1);
    if (!b) return;
    RValue_SetReal(result, buffer_async::Save(b, Text(argc, args, 1), I32(argc, args, 2), I32(argc, args, 3)));
}

BUFFER_BUILTIN(F_BufferLoadAsync) {
    RValue_SetReal(result, -1);
    // Only checks the index and reports a bad one; the pointer is not kept, since the asynchronous
    // load is given the index instead.
    if (!Lookup(argc, args)) return;
    RValue_SetReal(result, buffer_async::Load(I32(argc, args, 0), Text(argc, args, 1), I32(argc, args, 2),
                                              I32(argc, args, 3)));
}

BUFFER_BUILTIN(F_BufferAsyncGroupBegin) {
    (void)result;
    buffer_async::GroupBegin(Text(argc, args, 0));
}

BUFFER_BUILTIN(F_BufferAsyncGroupEnd) {
    (void)argc, (void)args;
    RValue_SetReal(result, buffer_async::GroupEnd());
}

BUFFER_BUILTIN(F_BufferAsyncGroupOption) {
    // The argument count is tested first, because args[1] must not be touched when only the option
    // name was passed.
    const bool numeric = argc > 1 && RValue_Kind(&args[1]) != VALUE_STRING;
    // The second argument is offered in three forms: as text, as a number and as a flag. A string
    // gives 0.0 and false for the last two, and a number passes through a 32-bit integer first, so
    // a fraction doesn't reach Option.
    RValue_SetReal(result, buffer_async::Option(Text(argc, args, 0), Text(argc, args, 1),
                                                numeric ? double(ZZGI32(args, 1)) : 0.0,
                                                numeric && ZZGB(args, 1)));
}

BUFFER_BUILTIN(F_BufferCopy) {
    RValue_SetReal(result, 0);
    const int32_t from = I32(argc, args, 0), to = I32(argc, args, 3);
    IBuffer* source = Buffer_Get(from);
    IBuffer* dest = Buffer_Get(to);
    // One message covers a missing source as well as a missing destination.
    if (!source || !dest) return Error_ReportScript("Illegal Source Buffer Index", false);
    // IBuffer::Copy can copy a buffer onto itself, but scripts are refused that here, by comparing
    // the indexes.
    if (from == to) return Error_ReportScript("Source and Destination buffers can't be the same", false);
    source->Copy(I32(argc, args, 1), I32(argc, args, 2), dest, I32(argc, args, 4));
}

BUFFER_BUILTIN(F_BufferExists) {
    // The fields are set by hand so that the result is a bool, which RValue_SetReal would not
    // give.
    result->kind = VALUE_BOOL;
    result->flags = 0;
    result->val = Buffer_Get(I32(argc, args, 0)) ? 1 : 0;
}

BUFFER_BUILTIN(F_BufferFill) {
    (void)result;
    IBuffer* b = Lookup(argc, args);
    if (!b) return;
    RValue missing;
    // Scripts pass offset, type, value, size, while Fill wants offset, size, type, value, hence
    // the jump to argument 4. A stride of -1 places elements by the buffer's alignment, and true
    // zeroes the gaps between them.
    b->Fill(I32(argc, args, 1), I32(argc, args, 4), I32(argc, args, 2), ValueArg(argc, args, 3, &missing), -1, true);
}

BUFFER_BUILTIN(F_BufferGetSize) {
    RValue_SetReal(result, -1);
    // The size of the block, not the used size: bytes never written count too.
    if (IBuffer* b = Lookup(argc, args)) RValue_SetReal(result, b->m_size);
}

BUFFER_BUILTIN(F_BufferTell) {
    RValue_SetReal(result, -1);
    if (IBuffer* b = Lookup(argc, args)) RValue_SetReal(result, b->m_position);
}

BUFFER_BUILTIN(F_BufferResize) {
    (void)result;
    if (IBuffer* b = Lookup(argc, args)) b->Resize(I32(argc, args, 1));
}

BUFFER_BUILTIN(F_BufferMd5) {
    // IBuffer::MD5 stores the hex text in result itself, and only after the whole range has been
    // fed.
    if (IBuffer* b = Lookup(argc, args)) b->MD5(result, I32(argc, args, 1), I32(argc, args, 2));
}

BUFFER_BUILTIN(F_BufferSha1) {
    if (IBuffer* b = Lookup(argc, args)) b->SHA1(result, I32(argc, args, 1), I32(argc, args, 2));
}

BUFFER_BUILTIN(F_BufferBase64Encode) {
    if (IBuffer* b = Lookup(argc, args)) b->Base64Encode(result, I32(argc, args, 1), I32(argc, args, 2));
}

BUFFER_BUILTIN(F_BufferBase64Decode) {
    const char* text = Text(argc, args, 0);
    LoadIntoNew(result, [text](IBuffer* b) { return text && b->Base64Decode(text, 0, -1) == 1; });
}

BUFFER_BUILTIN(F_BufferBase64DecodeExt) {
    (void)result;
    const char* text = Text(argc, args, 1);
    // Decodes into an existing buffer at the offset in argument 2; the size of -1 takes the whole
    // decoded block.
    if (IBuffer* b = Lookup(argc, args); b && text) b->Base64Decode(text, I32(argc, args, 2), -1);
}

BUFFER_BUILTIN(F_BufferSizeof) { RValue_SetReal(result, Buffer_SizeOfType(I32(argc, args, 0))); }

BUFFER_BUILTIN(F_BufferGetAddress) {
    IBuffer* b = Buffer_Get(I32(argc, args, 0));
    RValue_SetUndefined(result);
    result->kind = VALUE_PTR;
    // This is the buffer's own block, not a copy. Growing the buffer can move the block, so a
    // script must ask again for the address after such a change.
    result->ptr = b ? b->m_pData : nullptr;
    if (!b) Error_ReportScript("buffer_get_address: Illegal Buffer Index", false);
}

// Surface pixels: the buffer and surface checks, then the operation.
IBuffer* SurfaceBuffer(int argc, RValue* args, const char* builtin) {
    // The longest message formed here has 53 characters, and snprintf would cut a longer one
    // rather than run past the array.
    char message[96];
    IBuffer* b = Buffer_Get(I32(argc, args, 0));
    if (!b) {
        std::snprintf(message, sizeof message, "Error in %s(): Illegal Buffer Index", builtin);
        Error_ReportScript(message, false);
        return nullptr;
    }
    const BufferSurfaceHooks& hooks = Buffer_SurfaceHooks();
    // The hook pointer is null until the graphics layer fills it, so it is tested before the call;
    // without it no surface counts as existing.
    if (!hooks.exists || !hooks.exists(I32(argc, args, 1))) {
        std::snprintf(message, sizeof message, "Error in %s(): surface does not exist", builtin);
        Error_ReportScript(message, false);
        return nullptr;
    }
    return b;
}

BUFFER_BUILTIN(F_BufferGetSurface) {
    (void)result;
    if (IBuffer* b = SurfaceBuffer(argc, args, "buffer_get_surface")) {
        b->GetSurface(I32(argc, args, 1), I32(argc, args, 2), I32(argc, args, 3), I32(argc, args, 4));
    }
}

BUFFER_BUILTIN(F_BufferSetSurface) {
    (void)result;
    if (IBuffer* b = SurfaceBuffer(argc, args, "buffer_set_surface")) {
        // Argument 2 is accepted but not read, so the offsets in the argument list differ from
        // those of buffer_get_surface.
        b->SetSurface(I32(argc, args, 1), I32(argc, args, 3), I32(argc, args, 4));
    }
}

// The vertex buffer a builtin reads: it exists, is not frozen and holds
// vertices of a format; null after the report (prefix + the Part's tail).
const BufferVertexView* VertexSource(int32_t index, const char* prefix, const char* missing, const char* frozenText,
                                     const char* emptyText, BufferVertexView* view) {
    std::string text(prefix);
    const BufferVertexHooks& hooks = Buffer_VertexHooks();
    // The comma lets one return statement send the report, which has no value, and yield null. The
    // order of the tests matters: the view is filled by get, so nothing in it may be read before
    // get has succeeded.
    if (!hooks.get || !hooks.get(index, view)) return Error_ReportScript((text + missing).c_str(), false), nullptr;
    if (view->frozen) return Error_ReportScript((text + frozenText).c_str(), false), nullptr;
    // A stride of 0 means the vertices have no format, so their size in bytes is unknown; it is
    // reported like an empty vertex buffer.
    if (view->vertexCount < 1 || view->stride == 0) return Error_ReportScript((text + emptyText).c_str(), false), nullptr;
    return view;
}

// Vertices [first, first + count) cut at the last one, as bytes inside the written data.
bool VertexRange(const BufferVertexView& v, int32_t first, int32_t* count, uint64_t* from, uint64_t* bytes) {
    *count = std::min(*count, v.vertexCount - first);
    *from = uint64_t(first) * v.stride;
    *bytes = uint64_t(*count) * v.stride;
    // Vertices the unchecked writers counted past the written bytes are not copied.
    if (*from >= v.bytes) *bytes = 0;
    else *bytes = std::min<uint64_t>(*bytes, v.bytes - *from);
    // With 5 vertices of 20 bytes, first 2 and count 10, count becomes 3, from 40 and bytes 60; if
    // only 70 bytes were written, bytes drops to 30. The limit applies to this shortened figure,
    // so callers that size a buffer by count check that product themselves. The caller must have
    // made sure that first lies in range.
    return *bytes <= 0x7FFFFFFF;
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer) {
    RValue_SetReal(result, -1);
    BufferVertexView view;
    if (!VertexSource(I32(argc, args, 0), "buffer_create_from_vertex_buffer: ", "Specified vertex buffer doesn't exist.",
                      "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.", &view)) {
        return;
    }
    const int32_t kind = I32(argc, args, 1), alignment = I32(argc, args, 2);
    if (alignment < 1 || alignment > 1024) return Error_ReportScript("buffer_create_from_vertex_buffer: Illegal alignment size", false);
    int32_t count = view.vertexCount;
    uint64_t from = 0, bytes = 0;
    // The new buffer is sized by the vertices counted, while the copy covers the bytes written.
    // Ten vertices of 16 bytes give 160, even if only 150 were written and copied. The product is
    // formed in 64 bits so it can't wrap before the limit test.
    const uint64_t size = uint64_t(view.stride) * uint32_t(view.vertexCount);
    IBuffer* b = nullptr;
    int32_t index = -1;
    if (VertexRange(view, 0, &count, &from, &bytes) && size <= 0x7FFFFFFF) {
        index = Buffer_Create(int32_t(size), kind, alignment);
        b = Buffer_Get(index);
    }
    // Reached with a null buffer both when the size is too large and when Buffer_Create gave no
    // usable index.
    if (!b) return Error_ReportScript("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    if (bytes) std::memcpy(b->m_pData, view.data, size_t(std::min<uint64_t>(bytes, uint64_t(b->m_size))));
    RValue_SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt) {
    RValue_SetReal(result, -1);
    BufferVertexView view;
    if (!VertexSource(I32(argc, args, 0), "buffer_create_from_vertex_buffer_ext: ", "Specified vertex buffer doesn't exist.",
                      "Can't create buffer from frozen vertex buffer.", "Can't create buffer from empty vertex buffer.", &view)) {
        return;
    }
    const int32_t kind = I32(argc, args, 1), alignment = I32(argc, args, 2), first = I32(argc, args, 3);
    int32_t count = I32(argc, args, 4);
    if (alignment < 1 || alignment > 1024) {
        return Error_ReportScript("buffer_create_from_vertex_buffer_ext: Illegal alignment size", false);
    }
    // Unlike the size arguments of the IBuffer range methods, a negative count doesn't mean
    // everything here; it is refused.
    if (count < 1) return Error_ReportScript("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false);
    if (first < 0 || first >= view.vertexCount) {
        return Error_ReportScript("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false);
    }
    uint64_t from = 0, bytes = 0;
    IBuffer* b = nullptr;
    int32_t index = -1;
    // VertexRange must come first, because it cuts count and the product on the right uses the cut
    // value. For 5 vertices of 20 bytes, first 3 and count 10 leave 2, so the buffer gets 40 bytes
    // and the copy starts at byte 60.
    if (VertexRange(view, first, &count, &from, &bytes) && uint64_t(count) * view.stride <= 0x7FFFFFFF) {
        index = Buffer_Create(int32_t(uint64_t(count) * view.stride), kind, alignment);
        b = Buffer_Get(index);
    }
    if (!b) return Error_ReportScript("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    if (bytes) std::memcpy(b->m_pData, view.data + from, size_t(std::min<uint64_t>(bytes, uint64_t(b->m_size))));
    RValue_SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer) {
    (void)result;
    BufferVertexView view;
    if (!VertexSource(I32(argc, args, 0), "buffer_copy_from_vertex_buffer: ", "Illegal Vertex Buffer Index",
                      "Can't copy from frozen vertex buffer.", "Can't copy from empty vertex buffer.", &view)) {
        return;
    }
    const int32_t first = I32(argc, args, 1);
    int32_t count = I32(argc, args, 2);
    if (count < 1) return Error_ReportScript("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
    if (first < 0 || first >= view.vertexCount) {
        return Error_ReportScript("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
    }
    IBuffer* dest = Buffer_Get(I32(argc, args, 3));
    if (!dest) return Error_ReportScript("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
    uint64_t from = 0, bytes = 0;
    // The total of written bytes is passed on as int32_t below, so it has to fit as well, not just
    // the range being copied.
    if (!VertexRange(view, first, &count, &from, &bytes) || bytes == 0 || view.bytes > 0x7FFFFFFF) return;
    // The destination grows if it is a grow buffer or has no bytes yet, and wraps only if it is a
    // wrap buffer. The source is a plain block and never wraps.
    IBuffer::CopyMemoryToBuffer(dest, view.data, int32_t(view.bytes), int32_t(from), int32_t(bytes), I32(argc, args, 4),
                                dest->m_kind == BUFFER_GROW || dest->m_size == 0, dest->m_kind == BUFFER_WRAP, false);
}

// The number in a row is one more than the highest argument index its function reads: buffer_copy
// reads up to argument 4 and has 5. Keep the two in step when a builtin gains an argument.
const BuiltinTableEntry kBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3, false},
    {"buffer_delete", F_BufferDelete, 1, false},
    {"buffer_write", F_BufferWrite, 3, false},
    {"buffer_read", F_BufferRead, 2, false},
    {"buffer_poke", F_BufferPoke, 4, false},
    {"buffer_peek", F_BufferPeek, 3, false},
    {"buffer_seek", F_BufferSeek, 3, false},
    {"buffer_save", F_BufferSave, 2, false},
    {"buffer_save_ext", F_BufferSaveExt, 4, false},
    {"buffer_load", F_BufferLoad, 1, false},
    {"buffer_load_ext", F_BufferLoadExt, 3, false},
    {"buffer_load_partial", F_BufferLoadPartial, 5, false},
    {"buffer_save_async", F_BufferSaveAsync, 4, false},
    {"buffer_load_async", F_BufferLoadAsync, 4, false},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, false},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0, false},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2, false},
    {"buffer_copy", F_BufferCopy, 5, false},
    {"buffer_exists", F_BufferExists, 1, false},
    {"buffer_fill", F_BufferFill, 5, false},
    {"buffer_get_size", F_BufferGetSize, 1, false},
    {"buffer_tell", F_BufferTell, 1, false},
    {"buffer_resize", F_BufferResize, 2, false},
    {"buffer_md5", F_BufferMd5, 3, false},
    {"buffer_sha1", F_BufferSha1, 3, false},
    {"buffer_base64_encode", F_BufferBase64Encode, 3, false},
    {"buffer_base64_decode", F_BufferBase64Decode, 1, false},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, false},
    {"buffer_sizeof", F_BufferSizeof, 1, false},
    {"buffer_get_address", F_BufferGetAddress, 1, false},
    {"buffer_get_surface", F_BufferGetSurface, 5, false},
    {"buffer_set_surface", F_BufferSetSurface, 5, false},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3, false},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5, false},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5, false},
};

}  // namespace

// A builtin above that has no row in kBuiltins is not registered by this call.
void Buffer_RegisterFunctions() { Builtin_AddTable(kBuiltins); }
