// The interpreter's cost per instruction: push and pop of variables, builtin
// calls and script calls, each as a long straight run of code.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/room/builtin_variables.h"
#include "runner/run/entry.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm_programs.h"
#include "tools/bytecode_assembler.h"

namespace {

// Spreads the fixed cost of entering and leaving VM_Execute: a two-instruction text becomes a run
// of 2000.
constexpr int kRepeats = 1000;

// Bytecode ready for VM_Execute. The buffer points into the storage of words, so a change to words
// must be followed by setting m_size and m_words again, as Setup does for g_script.
struct Program {
    std::vector<uint32_t> words;
    VMBuffer* buffer = new VMBuffer();
    CCode code{-1, 0};
    int instructions = 0;

    // perRepeat is counted by hand from the text and only feeds the reported figures; callers pass
    // 0 when they set instructions afterwards or don't need it. Text with labels takes repeats =
    // 1, since repeating it would define each label again.
    Program(const std::string& text, int perRepeat, int repeats = kRepeats) {
        std::string all;
        for (int i = 0; i < repeats; ++i) all += text;
        words = qbw::Assemble(all).words;
        // In bytes, four to a word.
        buffer->m_size = int32_t(words.size() * 4);
        buffer->m_words = words.data();
        code.m_code = buffer;
        code.m_ownsBuffers = true;
        code.m_name = "qbl_Bench";
        instructions = perRepeat * repeats;
    }
};

Program* g_script = nullptr;

// Must run before a benchmark builds its Program. The library calls a benchmark function several
// times, so the guard keeps the function and script from being set up again.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    Runner_InstallHooks();
    if (!g_pGlobal) g_pGlobal = Object_NewWithSlots(8);
    RValue_SetReal(&g_pGlobal->GetSlotRef(0), 1.0);
    // Added last, because BM_BuiltinCall finds it at Function_Count() - 1.
    Function_Add("vm_bench_noop", [](RValue*, CInstance*, CInstance*, int, RValue*) {}, 0, false);
    g_script = new Program("", 0);
    g_script->words = qbw::Assemble("push.d 1\nret.d").words;
    g_script->buffer->m_size = int32_t(g_script->words.size() * 4);
    g_script->buffer->m_words = g_script->words.data();
    VM_Hooks().scriptCode = [](int32_t i) -> CCode* { return i == 0 ? &g_script->code : nullptr; };
    VM_Hooks().scriptExists = [](int32_t i) { return i == 0; };
}

// Each iteration executes the whole program once, so the text must leave the stack as it found it.
void Run(benchmark::State& state, Program& p) {
    for (auto _ : state) VM_Execute(&p.code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * p.instructions);
    // A rate inverted is time divided by instructions, held in seconds.
    state.counters["ns_per_instruction"] = benchmark::Counter(
        double(state.iterations()) * p.instructions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PushPopGlobal(benchmark::State& state) {
    Setup();
    static Program p("push.v global.#100000\npop.v.v global.#100001\n", 2);
    Run(state, p);
}
BENCHMARK(BM_PushPopGlobal);

void BM_PushPopLocal(benchmark::State& state) {
    Setup();
    static Program p("push.d 2\npop.v.d local.#100000\npush.l.v #100000\npopz.v\n", 4);
    p.code.m_locals = 2;
    Run(state, p);
}
BENCHMARK(BM_PushPopLocal);

void BM_BuiltinCall(benchmark::State& state) {
    Setup();
    static Program p("call.i #" + std::to_string(Function_Count() - 1) + " 0\npopz.v\n", 2);
    Run(state, p);
}
BENCHMARK(BM_BuiltinCall);

void BM_ScriptCall(benchmark::State& state) {
    Setup();
    // Each call runs four instructions: call, the callee's push and ret, popz.
    static Program p("call.i #100000 0\npopz.v\n", 4);
    Run(state, p);
}
BENCHMARK(BM_ScriptCall);

void BM_CountingLoop(benchmark::State& state) {
    Setup();
    // 10^6 rounds of a real accumulator and a counter in locals: 12 instructions a round.
    static Program p(vmbench::CountingLoop("1000000"), vmbench::kCountingLoopRound, 1);
    // The constructor counted the loop body once; the branch runs it 10^6 times, giving
    // 12,000,000. The four instructions that zero the locals are left out.
    p.instructions = vmbench::kCountingLoopRound * 1000000;
    p.code.m_locals = 2;
    Run(state, p);
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

// fib(n) through script 1; the code calls it once.
void RunFib(benchmark::State& state, int n) {
    Setup();
    Variable_BuiltIn_Init();
    std::string text = vmbench::Fib("#100001");
    const std::string argument = "builtin.#" + std::to_string(Variable_BuiltIn_Find("argument0"));
    // Ends because the replacement, a number after "builtin.#", no longer contains the 17
    // characters searched for.
    for (size_t at; (at = text.find("builtin.argument0")) != std::string::npos;) text.replace(at, 17, argument);
    // Static, so the hook's lambda can name it without a capture and it outlives this call. Its
    // text doesn't depend on n, so both Fib benchmarks share it.
    static Program fib(text, 0, 1);
    // Not static, as n is part of the text: a static one would keep the first caller's n.
    Program p("push.i " + std::to_string(n) + "\nconv.i.v\ncall.i #100001 1\npopz.v\n", 0, 1);
    // Still answers for script 0, which BM_ScriptCall needs if it runs after this.
    VM_Hooks().scriptCode = [](int32_t i) -> CCode* { return i == 0 ? &g_script->code : i == 1 ? &fib.code : nullptr; };
    VM_Hooks().scriptExists = [](int32_t i) { return i == 0 || i == 1; };
    // The 4 are p's own push, conv, call and popz. For n = 20: 6 * 10946 + 14 * 10945 + 4 =
    // 218910.
    p.instructions = int(vmbench::FibInstructions(n)) + 4;
    Run(state, p);
}

void BM_Fib20(benchmark::State& state) { RunFib(state, 20); }
BENCHMARK(BM_Fib20)->Unit(benchmark::kMillisecond);

void BM_Fib30(benchmark::State& state) { RunFib(state, 30); }
BENCHMARK(BM_Fib30)->Unit(benchmark::kMillisecond);

void BM_ArrayFillSum(benchmark::State& state) {
    Setup();
    static Program p(vmbench::ArrayFillSum(), 0, 1);
    p.instructions = int(vmbench::kArrayFillSumInstructions);
    // Locals #100000 to #100004: i, j, row base, array and sum.
    p.code.m_locals = 5;
    Run(state, p);
}
BENCHMARK(BM_ArrayFillSum)->Unit(benchmark::kMillisecond);

void BM_Arithmetic(benchmark::State& state) {
    Setup();
    // Computes 3 * 4 + 2, then drops it; the integer operand makes the add a mixed-type one.
    static Program p("push.d 3\npush.d 4\nmul.d.d\npush.i 2\nadd.i.d\npopz.d\n", 6);
    Run(state, p);
}
BENCHMARK(BM_Arithmetic);

}  // namespace
