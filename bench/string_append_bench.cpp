// One-character appends to one string in the interpreter, with bytecode from
// the assembler: the text on the stack (its single holder, so it grows in
// place), and the text in a variable (the variable and the pushed copy both
// hold it, so every append copies). The time per append is the run's wall
// time over the count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/value.h"
#include "runner/object/object_base.h"
#include "runner/run/entry.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "tools/bytecode_assembler.h"

namespace {

std::vector<std::string> g_strings;

struct AppendProgram {
    std::vector<uint32_t> words;
    CCode code{-1, 0};

    explicit AppendProgram(const std::string& text) {
        const qbw::AssembledCode a = qbw::Assemble(text, &g_strings);
        if (!a.ok) std::abort();
        words = a.words;
        auto* buffer = new VMBuffer();
        buffer->m_size = int32_t(words.size() * 4);
        buffer->m_words = words.data();
        buffer->m_locals = 1;
        code.m_code = buffer;
        code.m_ownsBuffers = true;
        code.m_locals = 1;
        code.m_name = "qbl_StringAppend";
    }
};

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    Runner_InstallHooks();
    if (!g_pGlobal) g_pGlobal = Object_NewWithSlots(4);
    VM_Hooks().stringCount = [] { return int(g_strings.size()); };
    VM_Hooks().stringText = [](int i) { return g_strings[size_t(i)].c_str(); };
}

// `count` appends of "x"; `start` sets up the text, `append` adds one
// character to it, `finish` drops it. Local 0 counts.
std::string Loop(const char* start, const char* append, const char* finish, int64_t count) {
    return std::string(start) + R"(
        push.d 0
        pop.v.d local.#100000
    loop:
)" + append + R"(
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i )" + std::to_string(count) +
           R"(
        set.i.v 256
        bt loop
)" + finish;
}

void Report(benchmark::State& state, int64_t count) {
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_append"] = benchmark::Counter(double(state.iterations()) * double(count),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AppendSingleHolder(benchmark::State& state) {
    Setup();
    AppendProgram p(Loop("push.s \"\"", "push.s \"x\"\nadd.s.s", "popz.s", state.range(0)));
    for (auto _ : state) VM_Execute(&p.code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    Report(state, state.range(0));
}
BENCHMARK(BM_AppendSingleHolder)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The same loop, pushing and dropping the character without appending: the
// part of the time per append that is not the append.
void BM_LoopWithoutAppend(benchmark::State& state) {
    Setup();
    AppendProgram p(Loop("", "push.s \"x\"\npopz.s", "", state.range(0)));
    for (auto _ : state) VM_Execute(&p.code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    Report(state, state.range(0));
}
BENCHMARK(BM_LoopWithoutAppend)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_AppendToVariable(benchmark::State& state) {
    Setup();
    AppendProgram p(Loop("push.s \"\"\npop.i.s global.#100000",
                         "push.v global.#100000\npush.s \"x\"\nadd.s.v\npop.v.v global.#100000", "", state.range(0)));
    for (auto _ : state) VM_Execute(&p.code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    Report(state, state.range(0));
}
BENCHMARK(BM_AppendToVariable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
