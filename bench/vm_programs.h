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

}  // namespace vmbench
