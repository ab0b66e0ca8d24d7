// Bytecode from arbitrary bytes, for the interpreter's fuzz target and its
// fixtures: each byte pair picks an instruction template and its parameter
// (variables, calls of script 0 and of one builtin, branches to the
// instruction a parameter names), so that much of what it makes passes the
// check and runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbw {

// builtin: the registry index that call templates use.
std::vector<uint32_t> GenerateBytecode(const uint8_t* data, size_t size, int32_t builtin);

}  // namespace qbw
