// The remote debugger's commands: control commands change the link or the
// breakpoint table and send nothing; read commands answer with one reply
// each (or one for a batch); two commands send replies of their own.
//
// Nothing a request holds is trusted: every address is a handle looked up in
// a live table, every count is cut to what the request's bytes can hold, and
// a breakpoint goes only at an instruction start inside live bytecode.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/os/system_info.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/array.h"
#include "runner/core/profile_markers.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/window.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/object/instance.h"
#include "runner/services/debugger_game_data.h"
#include "runner/services/debugger_handles.h"
#include "runner/services/debugger_link.h"
#include "runner/services/debugger_state.h"
#include "runner/services/debugger_values.h"
#include "runner/services/debugger_watch.h"
#include "runner/services/debugger_wire.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/vm/debug_info.h"
#include "runner/vm/interpreter.h"

namespace {

// All ones in a reply marks something absent where 0 could be mistaken for real data: a buffer
// that does not exist, or a call stack that was not asked for.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
// Buffer contents go out one page of this many bytes at a time; a request names a page number, so
// page 3 starts at byte 3072.
constexpr int32_t kBufferPage = 1024;

// These numbers travel as the fourth word of a request, and as the sub-command words inside a
// batch. A value outside the list ends in the default branch of ProcessDebugPacket or ReadCommand.
enum : uint32_t {
    kCmdStatus = 1,
    kCmdGameStructure = 2,
    kCmdPause = 3,
    kCmdResume = 4,
    kCmdStep = 6,
    kCmdInstances = 7,
    kCmdObjects = 8,
    kCmdBreakpoints = 9,
    kCmdWatches = 10,
    kCmdFrameState = 11,
    kCmdArrays = 12,
    kCmdDataStructures = 13,
    kCmdRestart = 14,
    kCmdPickedInstance = 15,
    kCmdBuffers = 16,
    kCmdSetElement = 17,
    kCmdPixels = 18,
    kCmdBatch = 19,
};

// Memory in use as the debugger sees it: the heap less the link's own blocks.
uint32_t MemoryInUse(IBuffer* reply) {
    int64_t bytes = Platform_HeapBytesInUse();
    const DebugLinkState& link = Debug_Link();
    if (link.server) bytes -= int64_t(link.server->m_receive.size());
    if (reply) bytes -= reply->m_size;
    if (Debug_ConsoleCaptureMade()) bytes -= kConsoleCaptureCapacity;
    // The subtractions can take the sum below zero, which would turn into a huge unsigned number,
    // so it stops at 0.
    return uint32_t(std::max<int64_t>(bytes, 0));
}

// Besides answering, this applies the debugger's switches: bit 0 turns the profiler on and bit 1
// turns the frame wait off, so 3 does both and 0 restores normal pacing without profiling. The
// fields go out in a fixed order with no tags, so a field added or moved here changes the format
// for the debugger too.
void ReadStatus(DebugReader& r, DebugWriter& w) {
    const uint32_t echo = r.U32();
    const int32_t switches = r.S32();
    g_Profiler.SetEnabled((switches & 1) != 0);
    g_FrameTiming.frameWaitOn = (switches & 2) == 0;
    DebugLinkState& link = Debug_Link();
    w.U32(Debug_Paused() ? 1 : 0);
    w.U32(echo);
    // No frame counted: the wire's value for an undefined average, written as such.
    int32_t average = INT32_MIN;
    if (link.frameCount > 0) {
        const double mean = double(link.frameRateSum / float(link.frameCount));
        // The mean is checked before the cast because converting a non-finite or out-of-range
        // double to int is undefined. A sum of 180 over 3 frames gives 60.
        if (std::isfinite(mean) && mean > double(INT32_MIN) && mean < double(INT32_MAX)) average = int32_t(mean);
    }
    w.S32(average);
    // Both are cleared together, so the next status averages just the ticks counted by Debug_Tick
    // since this one.
    link.frameRateSum = 0;
    link.frameCount = 0;
    w.U32(MemoryInUse(w.Buffer()));
    w.U64(0);
    // Taking the capture also empties it. Status and frame-state replies share that one text, so
    // each piece reaches the debugger in whichever of the two is built first.
    w.String(Debug_TakeConsoleCapture().c_str());
    g_Profiler.WriteToBuffer(w.Buffer());
}

void ReadInstances(DebugReader& r, DebugWriter& w) {
    // The 4 is the size of one requested item, a 32-bit instance id. The other list commands pass
    // their own item size in the same way.
    const uint32_t n = Debug_Items(r.Count(4));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const int32_t id = r.S32();
        w.U32(uint32_t(id));
        // An id that finds no instance still gets an entry, its id and a 0, so the answers stay in
        // step with the ids that were asked for.
        if (CInstance* inst = Instance_Lookup(id)) {
            w.U32(1);
            Debug_WriteInstance(w, inst);
        } else {
            w.U32(0);
        }
    }
}

void ReadScriptObjects(DebugReader& r, DebugWriter& w) {
    // Eight bytes an item: a script object handle, echoed before its answer so that the debugger
    // can match the two.
    const uint32_t n = Debug_Items(r.Count(8));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const uint64_t handle = r.U64();
        w.U64(handle);
        if (ZZObjectBase* object = Debug_ObjectOfHandle(handle)) {
            w.U32(1);
            Debug_WriteObjectProperties(w, object);
        } else {
            w.U32(0);
        }
    }
}

// The mask in parts picks the costly sections: 1 instance list, 2 graphics state, 4 surface list,
// 8 globals, 16 locals, 32 the self instance, 64 call stack. A mask of 9 asks for globals and the
// instance list. A section not asked for still leaves a placeholder word, so the fields after it
// can be found.
void ReadFrameState(DebugReader& r, DebugWriter& w) {
    const int32_t parts = r.S32();
    const bool paused = Debug_Paused();
    w.U32(paused ? 1 : 0);
    // Both reply shapes contain the globals and the instance list, but with different fields
    // between them, so each is a small function called where its shape needs it.
    auto globals = [&] {
        if (parts & 8) Debug_WriteGlobals(w);
        else w.U32(0);
    };
    auto instanceList = [&] {
        if (parts & 1) Debug_WriteInstanceList(w);
        else w.U32(0);
    };
    // A running game gets the short form, which leaves out the frame, the graphics sections, the
    // console text and the pending error. The leading paused word tells the debugger which form
    // follows.
    if (!paused) {
        globals();
        Debug_WriteDSCounts(w);
        instanceList();
        return;
    }
    w.U32(MemoryInUse(w.Buffer()));
    w.U64(0);
    // With no frame, a single all-ones 64-bit word stands in the place of the code handle and the
    // other frame fields are left out. It cannot be confused with a handle, whose low half is 0.
    if (VMFrame* f = VM_CurrentFrame) {
        w.U64(Debug_CodeHandle(f->codeObject));
        w.U32(uint32_t(f->currentOffset));
        w.U32(Debug_InstanceId(f->self));
        w.U32(Debug_InstanceId(f->other));
        // Local variables are numbered from 200000, the same base WriteNameTables uses when it
        // sends their names; the two must agree or the debugger shows values under the wrong
        // names.
        if (parts & 16) Debug_WriteSlotVariables(w, f->locals, 200000);
        else w.U32(0);
        // The self pointer has to pass Debug_Instance before its fields are written; otherwise the
        // reply holds the same 0 as when the section was not asked for.
        if ((parts & 32) && Debug_Instance(f->self)) {
            w.U32(1);
            Debug_WriteInstance(w, f->self);
        } else {
            w.U32(0);
        }
        if (parts & 64) Debug_WriteCallStack(w, f);
        else w.U32(kMissing);
    } else {
        w.U64(~uint64_t(0));
    }
    globals();
    w.String(Debug_TakeConsoleCapture().c_str());
    Debug_WriteDSCounts(w);
    instanceList();
    if (parts & 2) Debug_WriteGraphicsState(w);
    else w.U32(0);
    if (parts & 4) Debug_WriteSurfaceList(w);
    else w.U32(0);
    // Taking the error clears it, so one error is reported in one reply even while ErrorHold is
    // still waiting.
    w.String(Debug_TakePendingError().c_str());
}

void ReadArrays(DebugReader& r, DebugWriter& w) {
    // Twelve bytes an item: an 8-byte array handle and a 4-byte first row.
    const uint32_t n = Debug_Items(r.Count(12));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const uint64_t handle = r.U64();
        int32_t start = r.S32();
        w.U64(handle);
        const RefCountedArray* a = Debug_ArrayOfHandle(handle);
        // An array that was freed, or never registered, resolves to null and counts as having zero
        // rows; its entry still carries the handle and the three numbers.
        const int32_t rows = a && a->rows ? a->rowCount : 0;
        // The start row goes in by address, and the value sent below is the one left after this
        // call, so the debugger should read the rows as beginning there and not at the row it
        // asked for.
        const int32_t sent = Debug_ArrayRowCount(rows, &start);
        w.U32(uint32_t(rows));
        w.U32(uint32_t(start));
        w.U32(uint32_t(sent));
        for (int32_t k = 0; k < sent && !w.Over(); ++k) {
            const RefCountedArrayRow& row = a->rows[start + k];
            w.U32(uint32_t(row.length));
            for (int32_t e = 0; e < row.length; ++e) Debug_WriteValue(w, &row.elements[e]);
        }
    }
}

void ReadDataStructures(DebugReader& r, DebugWriter& w) {
    // Twelve bytes an item: kind, id and first element, four bytes each.
    const uint32_t n = Debug_Items(r.Count(12));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const uint32_t kind = r.U32();
        const int32_t id = r.S32();
        const int32_t start = r.S32();
        w.U32(kind);
        w.U32(uint32_t(id));
        w.U32(uint32_t(std::max(start, 0)));
        Debug_WriteDSBlock(w, kind, id, start);
    }
}

void ReadBuffers(DebugReader& r, DebugWriter& w) {
    const int32_t asked = r.S32();
    // The sign is tested first because a negative count would become a huge unsigned one. Each
    // item takes 8 bytes, so a claim of 1000 items with 80 bytes left is cut to 10 before
    // Debug_Items sees it.
    const uint32_t n = asked <= 0 ? 0 : Debug_Items(std::min(uint32_t(asked), uint32_t(r.Left()) / 8));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const int32_t index = r.S32();
        const uint32_t page = r.U32();
        w.U32(uint32_t(index));
        IBuffer* b = Buffer_Get(index);
        if (!b) {
            w.U32(kMissing);
            continue;
        }
        const int32_t size = std::max(b->m_size, 0);
        // The page is any 32-bit number, and multiplied by 1024 it can pass the 32-bit range,
        // hence the 64-bit product.
        int64_t start = int64_t(page) * kBufferPage;
        // A page beyond the end is answered with the last one. For 2500 bytes and page 9, 9216 is
        // too far, so start becomes 2499 / 1024 * 1024 = 2048 and count 452. Subtracting 1 first
        // makes a 2048-byte buffer fall back to 1024, a full page, and not to its very end.
        if (start >= size) start = size > 0 ? int64_t((size - 1) / kBufferPage) * kBufferPage : 0;
        const int32_t count = int32_t(std::clamp<int64_t>(size - start, 0, kBufferPage));
        w.U32(uint32_t(size));
        w.U32(uint32_t(b->m_kind));
        w.U32(uint32_t(b->m_alignment));
        w.U32(uint32_t(b->m_position));
        w.U32(uint32_t(start));
        w.U32(uint32_t(count));
        if (count > 0 && b->m_pData) w.Bytes(b->m_pData + start, count);
    }
}

// The four words that name the element come before the value, whose own kind word decides how it
// is read: 1 is a string, anything else a double. The reply is one word, 1 when the element was
// set.
void SetDSElement(DebugReader& r, DebugWriter& w) {
    const uint32_t kind = r.U32();
    const int32_t id = r.S32();
    const int32_t index = r.S32();
    const int32_t row = r.S32();
    const uint32_t valueKind = r.U32();
    RValue value{};
    if (valueKind == 1) {
        RValue_InitString(&value, r.String().c_str());
    } else {
        value.kind = VALUE_REAL;
        value.val = r.F64();
    }
    w.U32(Debug_SetDSElement(kind, id, index, row, &value) ? 1 : 0);
    // The local value may hold a string made above, so it is released whether or not the set
    // succeeded.
    RValue_Free(&value);
}

void ReadSurfacePixels(DebugReader& r, DebugWriter& w) {
    const int32_t asked = r.S32();
    const uint32_t n = asked <= 0 ? 0 : Debug_Items(std::min(uint32_t(asked), uint32_t(r.Left()) / 8));
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const int32_t id = r.S32();
        const uint32_t which = r.U32();
        // With which at 0 the id names a surface and is turned into that surface's texture; any
        // other value means that the id already is a texture. An unknown surface leaves -1, which
        // skips the texture lookup.
        int32_t texture = which == 0 ? -1 : id;
        if (which == 0) {
            if (const SurfaceRecord* s = GR_Surface_Get(id)) texture = s->texture;
        }
        TextureRecord* record = g_D3D.device && texture >= 0 ? GR_Texture_Get(texture) : nullptr;
        if (!record) {
            // A lone -1 is the whole entry for an item that cannot be read, so the debugger must
            // check this word before expecting a size or pixels.
            w.S32(-1);
            continue;
        }
        // Pixels that could not go are not read at all.
        if (!w.Fits(20 + int64_t(std::max(record->width, 0)) * std::max(record->height, 0) * 4)) break;
        GraphicsFlush();
        // These start at the full size of the texture and are passed by address; the reply
        // describes the size as the read call leaves it.
        int width = record->width, height = record->height;
        std::vector<uint32_t> pixels;
        const bool read = which == 0 ? GR_D3D_ReadSurfacePixels(record, 0, 0, &width, &height, &pixels)
                                     : GR_Surface_ReadPixels(record, 0, 0, &width, &height, &pixels);
        // Too few pixels count as a failed read, since the byte count sent below comes from width
        // and height and copying it would run past the end of the vector.
        if (!read || int64_t(pixels.size()) < int64_t(width) * height) {
            w.S32(-1);
            continue;
        }
        // The texture, surface id, width, height and byte count are the 20 bytes that the fit
        // check adds to four for each pixel: a 64 by 32 image needs 20 + 8192.
        w.S32(texture);
        w.S32(which == 0 ? id : -1);
        w.U32(uint32_t(width));
        w.U32(uint32_t(height));
        const int64_t bytes = int64_t(width) * height * 4;
        w.U32(uint32_t(bytes));
        w.Bytes(pixels.data(), int32_t(bytes));
    }
}

// Answers one read command, alone or as part of a batch. Reader and writer are shared across a
// batch, so each handler must consume exactly its own arguments for the next sub-command to be
// found. Control commands and the batch itself are not listed, so a batch can neither pause the
// game nor contain another batch.
void ReadCommand(uint32_t command, DebugWriter& w, DebugReader& r) {
    switch (command) {
        case kCmdStatus: return ReadStatus(r, w);
        case kCmdInstances: return ReadInstances(r, w);
        case kCmdObjects: return ReadScriptObjects(r, w);
        case kCmdWatches: return Debug_EvaluateWatches(r, w);
        case kCmdFrameState: return ReadFrameState(r, w);
        case kCmdArrays: return ReadArrays(r, w);
        case kCmdDataStructures: return ReadDataStructures(r, w);
        case kCmdBuffers: return ReadBuffers(r, w);
        case kCmdSetElement: return SetDSElement(r, w);
        case kCmdPixels: return ReadSurfacePixels(r, w);
        default:
            // Logged once for the request, however many it names.
            if (DebugRequest* request = DebugRequest::Current()) {
                request->UnknownCommand(command);
            } else {
                dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", int(command));
            }
            return;
    }
}

void AnswerRead(uint32_t command, zzSocket* client, IBuffer* buffer, const uint8_t* bytes, int32_t count) {
    DebugWriter w(buffer);
    Debug_BeginReply(w, command);
    DebugReader r(bytes, count);
    // Skips the four-word head, which ProcessDebugPacket has already read, and leaves the reader
    // at the arguments.
    for (int i = 0; i < 4; ++i) r.U32();
    if (command == kCmdBatch) {
        const int32_t asked = r.S32();
        // A sub-command takes at least the 4 bytes of its own number, so the bytes left divided by
        // 4 bound how many there can be.
        const uint32_t n = asked <= 0 ? 0 : Debug_Items(std::min(uint32_t(asked), uint32_t(r.Left()) / 4));
        w.U32(n);
        for (uint32_t i = 0; i < n && !w.Over(); ++i) {
            const uint32_t sub = r.U32();
            // The number is repeated ahead of its answer because answers differ in length and
            // shape and the debugger needs it to parse what follows.
            w.U32(sub);
            ReadCommand(sub, w, r);
        }
    } else {
        ReadCommand(command, w, r);
    }
    Debug_FinishReply(w, client);
}

// Records where the step begins (line, code object and call depth) in both the link and the
// interpreter, then lets the run go on. With no frame there is no such place, and null, -1 and
// depth 0 say so.
void SetStepTarget(int32_t kind) {
    DebugLinkState& link = Debug_Link();
    if (VMFrame* f = VM_CurrentFrame) {
        const int line = DebugInfo_FindLineDirective(DebugInfo_FindLineEntry(VM_FrameLineTable(f), f->currentOffset), VM_FrameSource(f),
                                                     nullptr);
        link.stepLine = line;
        link.stepCode = f->codeObject;
        link.stepDepth = f->depth;
        VM_SetLastStop(f->codeObject, line, f->depth);
    } else {
        link.stepCode = nullptr;
        link.stepDepth = 0;
        link.stepLine = -1;
        VM_SetLastStop(nullptr, -1, 0);
    }
    // Clearing the pause alone would look like a resume. Debug_WaitWhilePaused tests VM_StepMode
    // first, so a mode of 0 or more makes it report a step.
    g_Run.debuggerPaused = 0;
    VM_StepMode = kind;
}

void SetBreakpoints(DebugReader& r) {
    // Twelve bytes an item: an 8-byte address and a word that is non-zero to set the breakpoint
    // and 0 to remove it.
    const uint32_t n = Debug_Items(r.Count(12));
    DebugRequest* request = DebugRequest::Current();
    // Armed words must not be saved as code, nor dropped while in the code.
    const bool armed = VM_BreakpointsArmed();
    if (armed) VM_DisarmBreakpoints();
    // Code that has not run yet has no index of its instructions: each is
    // walked once for the request, not once for every breakpoint in it.
    std::unordered_map<const VMBuffer*, std::vector<bool>> walked;
    const auto isStart = [&](const VMBuffer* b, int32_t offset) {
        // Code that has an index, and every offset that is negative, unaligned or past the end,
        // goes straight to the interpreter's own check. What passes on is in range for the lookup
        // below.
        if (!b || b->m_indexMap || !b->m_words || offset < 0 || offset % 4 || offset >= b->m_size) {
            return VM_IsInstructionStart(b, offset);
        }
        auto [at, fresh] = walked.try_emplace(b);
        // The entry is new just the first time a code object comes up in this request, and then
        // its instructions are walked. Entries stand for 4-byte words, so offset 12 reads entry 3.
        if (fresh) at->second = VM_InstructionStarts(b);
        return bool(at->second[size_t(offset / 4)]);
    };
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = r.U64();
        const bool set = r.U32() != 0;
        int32_t offset = -1;
        // The high half of the address names the code and the low half is the byte offset:
        // 0x0000000500000018 is code index 4 at offset 24.
        CCode* code = Debug_CodeOfHandle(address, &offset);
        // The null test has to come first, as the second test reads through code. A refused entry
        // is reported and skipped, and the rest of the list still applies.
        if (!code || !isStart(code->m_code, offset)) {
            if (request) {
                request->RefusedBreakpoint(address);
            } else {
                dbg_csol->Output("Debugger: no instruction at 0x%llx, breakpoint refused\n",
                                 static_cast<unsigned long long>(address));
            }
            continue;
        }
        // Breakpoints are kept by the address of the instruction word. The offset is in bytes and
        // the pointer counts words, hence the division by 4.
        auto* word = const_cast<uint32_t*>(code->m_code->m_words + offset / 4);
        if (set) {
            VM_AddBreakpoint(word);
        } else {
            VM_RemoveBreakpoint(word);
        }
    }
    // Armed again just when they were armed on entry. During Debug_Tick they arrive disarmed, and
    // the tick arms them itself after the poll.
    if (armed) VM_ArmBreakpoints();
}

void SendPickedInstance(zzSocket* client, IBuffer* buffer) {
    DebugWriter w(buffer);
    Debug_BeginReply(w, kCmdPickedInstance);
    // The id left by the last press handled in Debug_PickInstanceUnderMouse; -1 when that press
    // hit no instance.
    w.U32(uint32_t(Debug_Link().pickedInstance));
    Debug_FinishReply(w, client);
}

}  // namespace

void ProcessDebugPacket(zzSocket* client, IBuffer* buffer, const uint8_t* bytes, int32_t count) {
    // Sixteen bytes are the four-word head, the least that can name a command; a shorter packet is
    // dropped without a reply.
    if (!client || !buffer || !bytes || count < 16) return;
    // Bounds what the request may make the runner do; logs its refusals at the end.
    DebugRequest request;
    // This reader serves for the head alone. The handlers that take arguments open their own
    // reader on the same bytes and skip the head again.
    DebugReader head(bytes, count);
    for (int i = 0; i < 3; ++i) head.U32();
    const uint32_t command = head.U32();
    const uint32_t parameter = head.U32();
    DebugLinkState& link = Debug_Link();
    switch (command) {
        case kCmdStatus:
        case kCmdInstances:
        case kCmdObjects:
        case kCmdWatches:
        case kCmdFrameState:
        case kCmdArrays:
        case kCmdDataStructures:
        case kCmdBuffers:
        case kCmdSetElement:
        case kCmdPixels:
        case kCmdBatch:
            AnswerRead(command, client, buffer, bytes, count);
            break;
        case kCmdGameStructure:
            Debug_SendGameStructure(client, buffer);
            break;
        case kCmdPause:
            g_Profiler.SetPaused(true);
            // A step that was still pending is forgotten, so its start place does not outlive the
            // pause.
            link.stepCode = nullptr;
            g_Run.debuggerPaused = 1;
            link.stepLine = -1;
            break;
        case kCmdResume:
            g_Profiler.SetPaused(false);
            g_Run.debuggerPaused = 0;
            link.stepCode = nullptr;
            link.stepLine = -1;
            GR_Window_BringToFront();
            break;
        case kCmdStep:
            SetStepTarget(int32_t(parameter));
            break;
        case kCmdBreakpoints: {
            DebugReader r(bytes, count);
            for (int i = 0; i < 4; ++i) r.U32();
            SetBreakpoints(r);
            break;
        }
        case kCmdRestart:
            // Nothing restarts inside the packet handler: it leaves a request in g_RoomRequest and
            // sends no reply.
            g_RoomRequest = -200;
            break;
        case kCmdPickedInstance:
            SendPickedInstance(client, buffer);
            break;
        default:
            rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
            break;
    }
}
