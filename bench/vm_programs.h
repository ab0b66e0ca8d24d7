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

}  // namespace vmbench
