// A small bytecode assembler, so that tests and sample games write code as
// text. One instruction a line, in the disassembler's notation:
//
//   [label:] mnemonic[.type[.type]] [operand]     ; comment
//
// Operands: numbers; true/false; "text" (push.s: an index into the game's code
// strings); a variable as target.name, target.#id or target.name[] (the []
// takes the array index from the stack), where target is self, other, all,
// noone, global, builtin, local, stack (taken from the stack), -N, an object
// index or an instance id; a label (b, bt, bf, pushenv, popenv; "popenv exit"
// leaves the block early); call.i name argc or call.i #id argc; push.i @label
// pushes the label's byte offset. Type "del" is pop's delete form, "decl"
// its declare form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbw {

struct GameData;

struct AssembledReference {
    std::string name;
    int32_t scope = -1;     // variables: -6 builtin, -5 global, -1 instance, -7 local
    uint32_t offset = 0;    // of the instruction
};

struct AssembledCode {
    bool ok = false;
    std::string error;                       // "line N: ..."
    std::vector<uint32_t> words;
    std::vector<AssembledReference> variables;  // named, patched at load
    std::vector<AssembledReference> functions;
    std::vector<std::string> strings;        // push.s texts, by index
};

// push.s texts go into *strings (their index is their place there) when
// given, else into the result's own list.
AssembledCode Assemble(const std::string& text, std::vector<std::string>* strings = nullptr);

// Appends the assembled code as a code entry of the game (its variable and
// function occurrences and strings merged into the game's); the code index.
int32_t AddAssembledCode(GameData& game, const std::string& codeName, const AssembledCode& code, uint16_t locals = 0);

}  // namespace qbw
