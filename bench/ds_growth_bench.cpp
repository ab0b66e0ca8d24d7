// Data structures grown one operation at a time, as games grow them: each
// workload is a writer-made data file whose room creation code runs n
// operations of one kind (a list set at increasing positions, inserted at
// its end or added to, a priority queue, a stack and a queue added to, the
// list table filled with new lists) and times them with get_timer;
// quorrabel runs it headless. Beside the time, the same n operations run in
// this process through the registered builtins, counting the growths of the
// structure's array and the slots they moved (load-independent figures).
// Two sizes, 250,000 and 1,000,000: linear work takes four times as long
// for four times the operations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "written_games.h"

namespace {

using written_games::After;
using written_games::Folder;
using written_games::ReadFile;
using written_games::Run;

struct Workload {
    const char* name;
    const char* create;  // the builtin that makes the structure ("" none)
    const char* body;    // one operation on local 2 (the structure) and local 0 (the count)
    const char* size;    // the builtin that answers its size
};

// Arguments go on the stack last first: the structure id is pushed last.
const Workload kWorkloads[] = {
    {"ListSet", "ds_list_create", "push.l.v #100000\npush.l.v #100000\npush.l.v #100002\ncall.i ds_list_set 3\npopz.v\n",
     "ds_list_size"},
    {"ListInsertAtEnd", "ds_list_create",
     "push.l.v #100000\npush.l.v #100000\npush.l.v #100002\ncall.i ds_list_insert 3\npopz.v\n", "ds_list_size"},
    {"ListAdd", "ds_list_create", "push.l.v #100000\npush.l.v #100002\ncall.i ds_list_add 2\npopz.v\n", "ds_list_size"},
    {"PriorityAdd", "ds_priority_create",
     "push.l.v #100000\npush.l.v #100000\npush.l.v #100002\ncall.i ds_priority_add 3\npopz.v\n", "ds_priority_size"},
    {"StackPush", "ds_stack_create", "push.l.v #100000\npush.l.v #100002\ncall.i ds_stack_push 2\npopz.v\n",
     "ds_stack_size"},
    {"QueueEnqueue", "ds_queue_create", "push.l.v #100000\npush.l.v #100002\ncall.i ds_queue_enqueue 2\npopz.v\n",
     "ds_queue_size"},
    // The list table: a new list each time; the result is the last index + 1.
    {"ListTable", "", "call.i ds_list_create 0\npop.v.v local.#100002\n", ""},
};

std::string Game(const Workload& w, int n) {
    std::string code;
    if (*w.create) code += std::string("call.i ") + w.create + " 0\npop.v.v local.#100002\n";
    code += "push.d 0\npop.v.d local.#100000\nop:\n" + std::string(w.body) +
            "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\npush.l.v #100000\npush.i " +
            std::to_string(n) + "\nset.i.v 256\nbt op\n";
    if (*w.size) {
        code += std::string("push.l.v #100002\ncall.i ") + w.size + " 1\n";
    } else {
        code += "push.l.v #100002\npush.i 1\nadd.i.v\n";
    }
    return written_games::WriteGame(std::string(w.name) + std::to_string(n), written_games::Timed(code),
                                    written_games::kTimedLocals);
}

RValue Real(double d) { return RValue{{d}, 0, VALUE_REAL}; }

double Call(const char* name, std::vector<RValue> args) {
    int index = -1;
    if (!Function_Find("ds_list_create", &index)) DS_RegisterFunctions();
    Function_Find(name, &index);
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    Function_Record(index)->function(&result, nullptr, nullptr, int(args.size()), args.data());
    const double value = result.val;
    RValue_Free(&result);
    return value;
}

// The same n operations in this process: how often the array grew and how
// many slots the growths moved (each growth copies, or remaps, the slots
// the array held).
struct Growths {
    int64_t count = 0;
    int64_t moved = 0;
};

Growths CountGrowths(const Workload& w, int n) {
    DS_FreeAll();
    std::function<int32_t()> capacity;
    const int32_t id = *w.create ? int32_t(Call(w.create, {})) : -1;
    const std::string name = w.name;
    if (name.rfind("List", 0) == 0 && name != "ListTable") capacity = [id] { return DS_Lists().Get(id)->Capacity(); };
    if (name == "PriorityAdd") capacity = [id] { return DS_Priorities().Get(id)->Capacity(); };
    if (name == "StackPush") capacity = [id] { return DS_Stacks().Get(id)->Capacity(); };
    if (name == "QueueEnqueue") capacity = [id] { return DS_Queues().Get(id)->Capacity(); };
    if (name == "ListTable") capacity = [] { return DS_Lists().Capacity(); };
    Growths g;
    int32_t last = capacity();
    for (int i = 0; i < n; ++i) {
        const double d = i;
        if (name == "ListSet") Call("ds_list_set", {Real(id), Real(d), Real(d)});
        if (name == "ListInsertAtEnd") Call("ds_list_insert", {Real(id), Real(d), Real(d)});
        if (name == "ListAdd") Call("ds_list_add", {Real(id), Real(d)});
        if (name == "PriorityAdd") Call("ds_priority_add", {Real(id), Real(d), Real(d)});
        if (name == "StackPush") Call("ds_stack_push", {Real(id), Real(d)});
        if (name == "QueueEnqueue") Call("ds_queue_enqueue", {Real(id), Real(d)});
        if (name == "ListTable") Call("ds_list_create", {});
        const int32_t now = capacity();
        if (now != last) {
            ++g.count;
            g.moved += last;
            last = now;
        }
    }
    DS_FreeAll();
    return g;
}

void Measure(benchmark::State& state, const Workload& w) {
    const int n = int(state.range(0));
    const std::string game = Game(w, n);
    const std::string output = Folder() + "/out.log";
    const std::string log = Folder() + "/game.log";
    for (auto _ : state) {
        std::remove(log.c_str());
        const int code = Run({QB_QUORRABEL_EXE, "-headless", "-output", log, "-game", game}, output);
        const std::string out = ReadFile(log);
        const std::string time = After(out, "time ");
        if (code != 0 || time.empty() || out.find("\n" + std::to_string(n) + "\n") == std::string::npos) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        state.SetIterationTime(std::atof(time.c_str()) / 1e6);
    }
    const Growths g = CountGrowths(w, n);
    state.counters["growths"] = double(g.count);
    state.counters["slots_moved"] = double(g.moved);
}

[[maybe_unused]] const bool registered = [] {
    for (const Workload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string("BM_Grow_") + w.name).c_str(),
                                     [&w](benchmark::State& state) { Measure(state, w); })
            ->Arg(250000)
            ->Arg(1000000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(false);
    }
    return true;
}();

}  // namespace
