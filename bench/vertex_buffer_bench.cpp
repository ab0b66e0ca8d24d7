// Vertex buffers at 1280 x 720 headless:
// - 1,000,000 vertices (position, colour, texture coordinates) written
//   through the checked writer builtins, called as compiled game code calls
//   builtins (by function pointer, with real arguments); the goal is 30 ms;
// - a frozen buffer of 1,000,000 vertices submitted once a frame: one device
//   call (the "device_calls" counter), measured end to end with a one-pixel
//   read-back on the offscreen GL device (range(0) 0) and on the recording
//   device (range(0) 1, the processor's share only).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "headless_device.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"

namespace {

constexpr int kVertices = 1000000;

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
    BuiltinFunction begin, end, position, colour, texcoord, freeze, submit;
    double format = -1, buffer = -1;
};

void BM_CheckedWriters(benchmark::State& state) {
    Builtins b;
    if (state.range(0)) b.Write();  // the buffer already as large as the vertices need
    for (auto _ : state) b.Write();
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
BENCHMARK(BM_FrozenSubmit)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
