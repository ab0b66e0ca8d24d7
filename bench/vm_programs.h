// Bytecode programs that the in-process and the whole-process interpreter
// benchmarks share.
#pragma once

#include <string>

namespace vmbench {

// acc += 0.5 while i counts from 0 to the limit; locals acc (#100000) and
// i (#100001). 12 instructions a round.
inline std::string CountingLoop(const std::string& limit) {
    return R"(
        push.d 0
        pop.v.d local.#100000
        push.d 0
        pop.v.d local.#100001
    loop:
        push.l.v #100000
        push.d 0.5
        add.d.v
        pop.v.v local.#100000
        push.l.v #100001
        push.i 1
        add.i.v
        pop.v.v local.#100001
        push.l.v #100001
        push.i )" + limit + R"(
        set.i.v 256
        bt loop
    )";
}
constexpr int kCountingLoopRound = 12;

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), the argument read as
// argument0; `self` names the script in its own calls. A leaf runs 6
// instructions, an inner call 14.
inline std::string Fib(const std::string& self) {
    return R"(
        push.b.v builtin.argument0
        push.i 2
        set.i.v 256
        bf recurse
        push.b.v builtin.argument0
        ret.v
    recurse:
        push.b.v builtin.argument0
        push.i 1
        sub.i.v
        call.i )" + self + R"( 1
        push.b.v builtin.argument0
        push.i 2
        sub.i.v
        call.i )" + self + R"( 1
        add.v.v
        ret.v
    )";
}
// Instructions of fib(n) for n >= 1: fib(n + 1) leaves and fib(n + 1) - 1 inner calls.
inline double FibInstructions(int n) {
    double a = 0, b = 1;
    for (int i = 0; i < n + 1; ++i) {
        const double c = a + b;
        a = b;
        b = c;
    }
    return 6.0 * a + 14.0 * (a - 1);
}

// A 10^6-element array (1000 rows of 1000) filled with arr[i, j] = j, then
// summed into local 4 (1000 * 499500); locals i, j, the row base i * 32000,
// the array and the sum. 14 instructions an element to fill, 16 to sum, 14 a
// row for each.
inline std::string ArrayFillSum() {
    const std::string rows = R"(
        push.i 0
        pop.v.i local.#100000
    %outer:
        push.l.v #100000
        push.i 32000
        mul.i.v
        pop.v.v local.#100002
        push.i 0
        pop.v.i local.#100001
    %inner:
        %body
        push.l.v #100001
        push.i 1
        add.i.v
        pop.v.v local.#100001
        push.l.v #100001
        push.i 1000
        set.i.v 256
        bt %inner
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i 1000
        set.i.v 256
        bt %outer
    )";
    const auto loops = [&](const std::string& tag, const std::string& body) {
        std::string s = rows;
        for (const std::string& key : {std::string("%outer"), std::string("%inner"), std::string("%body")}) {
            const std::string with = key == "%body" ? body : tag + key.substr(1);
            for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), with);
        }
        return s;
    };
    return loops("fill_", R"(
        push.l.v #100001
        push.l.v #100002
        push.l.v #100001
        add.v.v
        conv.v.i
        pop.v.v local.#100003[]
    )") + "push.d 0\npop.v.d local.#100004\n" + loops("sum_", R"(
        push.l.v #100004
        push.l.v #100002
        push.l.v #100001
        add.v.v
        conv.v.i
        push.v local.#100003[]
        add.v.v
        pop.v.v local.#100004
    )");
}
constexpr double kArrayFillSumInstructions = 1e6 * (14 + 16) + 1000.0 * 2 * 14;

}  // namespace vmbench
