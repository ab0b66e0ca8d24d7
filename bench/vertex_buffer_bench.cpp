// Vertex buffers at 1280 x 720 headless:
// - 1,000,000 vertices (position, colour, texture coordinates) written
//   through the checked writers from compiled C++, three ways: the builtins
//   by function pointer with real values (BM_CheckedWriters), by registry
//   index through the game's own builtin call (BM_CheckedWritersVia/direct:0,
//   what `q.call(f::vertex_position, ...)` runs), and the direct entries
//   with the reals themselves (BM_CheckedWritersVia/direct:1); the goal is 30 ms;
// - a frozen buffer of 1,000,000 vertices submitted once a frame: one device
//   call (the "device_calls" counter), measured end to end with a one-pixel
//   read-back on the offscreen GL device (range(0) 0) and on the recording
//   device (range(0) 1, the processor's share only).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/qbl.h"
#include "headless_device.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"
#include "runner/graphics/vertex_writers.h"

namespace {

constexpr int kVertices = 1000000;

int Index(const char* name) {
    int index = -1;
    Function_Find(name, &index);
    return index;
}

BuiltinFunction Builtin(const char* name) {
    int index = -1;
    if (!Function_Find(name, &index)) return nullptr;
    const BuiltinFunctionRecord* r = Function_Record(index);
    return r ? r->function : nullptr;
}

RValue Real(double d) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

struct Builtins {
    Builtins() {
        Function_Free();
        VertexFormat_RegisterFunctions();
        Vertex_RegisterFunctions();
        begin = Builtin("vertex_begin");
        end = Builtin("vertex_end");
        position = Builtin("vertex_position");
        colour = Builtin("vertex_colour");
        texcoord = Builtin("vertex_texcoord");
        freeze = Builtin("vertex_freeze");
        submit = Builtin("vertex_submit");
        for (CompiledFunctionRef* ref : {&positionRef, &colourRef, &texcoordRef}) ref->index = Index(ref->name);
        RValue r{};
        Builtin("vertex_format_begin")(&r, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_add_position")(&r, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_add_colour")(&r, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_add_textcoord")(&r, nullptr, nullptr, 0, nullptr);
        Builtin("vertex_format_end")(&r, nullptr, nullptr, 0, nullptr);
        format = r.val;
        Builtin("vertex_create_buffer")(&r, nullptr, nullptr, 0, nullptr);
        buffer = r.val;
    }
    ~Builtins() {
        VertexBuffer_DeleteAll();
        VertexFormat_DeleteAll();
        Function_Free();
    }
    // One pass of the writers over the whole buffer.
    void Write() {
        RValue r{};
        RValue args[3] = {Real(buffer), Real(format), Real(0)};
        begin(&r, nullptr, nullptr, 2, args);
        for (int i = 0; i < kVertices; ++i) {
            args[1] = Real(i % 1280);
            args[2] = Real((i / 1280) % 720);
            position(&r, nullptr, nullptr, 3, args);
            args[1] = Real(0xFFFFFF);
            args[2] = Real(1);
            colour(&r, nullptr, nullptr, 3, args);
            args[1] = Real(0);
            args[2] = Real(0);
            texcoord(&r, nullptr, nullptr, 3, args);
        }
        end(&r, nullptr, nullptr, 1, args);
    }
    // The same pass as the game's code makes it: builtins by their bound index.
    void WriteByIndex() {
        RValue r{};
        RValue args[3] = {Real(buffer), Real(format), Real(0)};
        begin(&r, nullptr, nullptr, 2, args);
        for (int i = 0; i < kVertices; ++i) {
            const double p[] = {buffer, double(i % 1280), double((i / 1280) % 720)};
            qbl::CallBuiltin(nullptr, nullptr, positionRef, 3, p);
            const double c[] = {buffer, double(0xFFFFFF), 1};
            qbl::CallBuiltin(nullptr, nullptr, colourRef, 3, c);
            const double t[] = {buffer, 0, 0};
            qbl::CallBuiltin(nullptr, nullptr, texcoordRef, 3, t);
        }
        end(&r, nullptr, nullptr, 1, args);
    }
    // The same pass through the direct entries.
    void WriteDirect() {
        RValue r{};
        RValue args[3] = {Real(buffer), Real(format), Real(0)};
        begin(&r, nullptr, nullptr, 2, args);
        for (int i = 0; i < kVertices; ++i) {
            Vertex_Position(buffer, double(i % 1280), double((i / 1280) % 720));
            Vertex_Colour(buffer, double(0xFFFFFF), 1);
            Vertex_Texcoord(buffer, 0, 0);
        }
        end(&r, nullptr, nullptr, 1, args);
    }
    BuiltinFunction begin, end, position, colour, texcoord, freeze, submit;
    CompiledFunctionRef positionRef{"vertex_position", -1}, colourRef{"vertex_colour", -1},
        texcoordRef{"vertex_texcoord", -1};
    double format = -1, buffer = -1;
};

void BM_CheckedWriters(benchmark::State& state) {
    Builtins b;
    if (state.range(0)) b.Write();  // the buffer already as large as the vertices need
    for (auto _ : state) b.Write();
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    state.counters["vertices"] = double(VertexBuffer_Get(int32_t(b.buffer))->vertexCount);
}

// The game's own builtin call (direct 0) or the direct entries (direct 1).
void BM_CheckedWritersVia(benchmark::State& state) {
    Builtins b;
    void (Builtins::*pass)() = state.range(0) ? &Builtins::WriteDirect : &Builtins::WriteByIndex;
    (b.*pass)();
    for (auto _ : state) (b.*pass)();
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    state.counters["vertices"] = double(VertexBuffer_Get(int32_t(b.buffer))->vertexCount);
}

void BM_FrozenSubmit(benchmark::State& state) {
    benchdraw::Headless d(state.range(0) != 0);
    if (!d.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    Builtins b;
    b.Write();
    RValue r{};
    RValue args[3] = {Real(b.buffer), Real(4), Real(-1)};
    b.freeze(&r, nullptr, nullptr, 1, args);
    if (!VertexBuffer_Get(int32_t(b.buffer))->frozen) {
        state.SkipWithError("not frozen");
        return;
    }
    for (auto _ : state) {
        g_Batch.drawCalls = 0;
        b.submit(&r, nullptr, nullptr, 3, args);
        GraphicsFlush();
        GR_VB_UnlockAll();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
        d.Sync();
    }
    state.counters["device_calls"] = double(g_Batch.drawCalls);
    state.counters["vertices"] = double(kVertices);
}

BENCHMARK(BM_CheckedWriters)->ArgName("grown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedWritersVia)->ArgName("direct")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrozenSubmit)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
