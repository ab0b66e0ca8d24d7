/*
 * Turns assembly text into bytecode words in one pass over the lines, then fills in the label uses
 * once each label's place is known. Assemble hands each line to Line, which splits off label,
 * mnemonic and types, and Emit appends the instruction word and its operand words. Named variables
 * and functions are not resolved here: they are recorded with the byte offset of their
 * instruction, and AddAssembledCode files these records as occurrences in a game, giving new
 * variables their slots. The first error stops the work and its message is kept.
 */
#include "tools/bytecode_assembler.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "runner/vm/bytecode_format.h"
#include "tools/game_data.h"

namespace qbw {

namespace {

struct Mnemonic {
    const char* name;
    uint8_t opcode;
};

constexpr Mnemonic kMnemonics[] = {
    {"push", OP_PUSH},     {"pushv", OP_PUSHV},   {"push.l", OP_PUSHLOC}, {"push.g", OP_PUSHGLB},
    {"push.b", OP_PUSHBLTN}, {"push.i", OP_PUSHI}, {"pop", OP_POP},        {"popv", OP_POPV},
    {"dup", OP_DUP},       {"conv", OP_CONV},     {"mul", OP_MUL},        {"div", OP_DIV},
    {"rem", OP_REM},       {"mod", OP_MOD},       {"add", OP_ADD},        {"sub", OP_SUB},
    {"and", OP_AND},       {"or", OP_OR},         {"xor", OP_XOR},        {"neg", OP_NEG},
    {"not", OP_NOT},       {"shl", OP_SHL},       {"shr", OP_SHR},        {"set", OP_SET},
    {"b", OP_B},           {"bt", OP_BT},         {"bf", OP_BF},          {"call", OP_CALL},
    {"callv", OP_CALLV},   {"pushenv", OP_PUSHENV}, {"popenv", OP_POPENV}, {"ret", OP_RET},
    {"exit", OP_EXIT},     {"popz", OP_POPZ},     {"break", OP_BREAK},
};

// The position in the list is the type code put into the instruction word, so "d" is 0 and "v" is
// 5; the order must not change. "e" lies apart at 15, and -1 means unknown.
int TypeOf(const std::string& s) {
    static const char* const kTypes[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "del", "decl"};
    for (int i = 0; i < 10; ++i) {
        if (s == kTypes[i]) return i;
    }
    return s == "e" ? 15 : -1;
}

// A label use that waits until all lines are read, so a branch may name a label defined further
// down. The place is an index because the word list may move as it grows.
struct Pending {
    size_t word;      // the instruction's word, or the operand word of a label's offset
    std::string label;
    int line;
    bool offset = false;  // push.i @label: the label's byte offset
};

struct Assembler {
    AssembledCode out;
    std::vector<std::string>* strings = nullptr;
    std::map<std::string, uint32_t> labels;
    std::vector<Pending> branches;
    int line = 0;

    // Keeps the first message only, and returns false so that a caller can report and leave in one
    // statement.
    bool Fail(const std::string& what) {
        if (out.error.empty()) out.error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Base 0 reads "0x10" as 16 and "010" as 8. The whole text has to be a number: "12ab" is
    // refused, though *v has been written by then.
    static bool Integer(const std::string& s, long long* v) {
        if (s.empty()) return false;
        char* end = nullptr;
        *v = std::strtoll(s.c_str(), &end, 0);
        return *end == '\0';
    }

    // target.name, target.#id, with [] for an index from the stack.
    bool Variable(const std::string& text, uint32_t* word, uint32_t* operand, int32_t* scope, std::string* name) {
        std::string s = text;
        bool index = false;
        // The brackets come off before the name is looked at; what remains of them is a clear top
        // bit in the operand.
        if (s.size() > 2 && s.compare(s.size() - 2, 2, "[]") == 0) {
            index = true;
            s.resize(s.size() - 2);
        }
        const size_t dot = s.find('.');
        if (dot == std::string::npos) return Fail("variable without a target: " + text);
        const std::string target = s.substr(0, dot);
        *name = s.substr(dot + 1);
        static const std::map<std::string, int32_t> kTargets = {
            {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"builtin", -6}, {"local", -7}};
        bool fromStack = false;
        int32_t t = 0;
        long long n = 0;
        // A target from the stack leaves t at 0, so its scope becomes -1 like that of an object or
        // instance target, and nothing goes into the instruction word.
        if (target == "stack") {
            fromStack = true;
        } else if (auto it = kTargets.find(target); it != kTargets.end()) {
            t = it->second;
        } else if (Integer(target, &n)) {
            t = int32_t(n);
        } else {
            return Fail("unknown target " + target);
        }
        *scope = t == -5 ? -5 : t == -6 ? -6 : t == -7 ? -7 : -1;
        // The top bit means no array index, 0x20000000 that the target is in the instruction's low
        // half, 0x40000000 that 100000 was taken off an instance id to make it fit 16 bits. So
        // "100005.x" puts 5 in the word and gives 0xE0000000, and "self.x" puts 0xFFFF there and
        // gives 0xA0000000.
        uint32_t flags = index ? 0 : 0x80000000u;
        if (!fromStack) {
            if (t >= 100000) {
                flags |= 0x40000000u;
                t -= 100000;
            }
            if (t < -32768 || t > 32767) return Fail("target out of range: " + target);
            flags |= 0x20000000u;
            *word |= uint32_t(uint16_t(int16_t(t)));
        }
        *operand = flags;
        // An id given by number goes straight into the low 28 bits. Clearing the name tells Emit
        // to record no reference, so the id stays as written.
        if (!name->empty() && (*name)[0] == '#') {
            long long id = 0;
            if (!Integer(name->substr(1), &id)) return Fail("bad variable id " + *name);
            *operand |= uint32_t(id) & 0x0FFFFFFFu;
            name->clear();
        }
        return true;
    }

    bool Line(const std::string& raw) {
        std::string text = raw;
        bool quoted = false;
        // A semicolon inside quotes belongs to the string: push.s "a;b" ; note keeps "a;b" and
        // drops the rest.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"') quoted = !quoted;
            if (text[i] == ';' && !quoted) {
                text.resize(i);
                break;
            }
        }
        std::istringstream in(text);
        std::string head;
        if (!(in >> head)) return true;
        if (head.back() == ':') {
            head.pop_back();
            if (labels.count(head)) return Fail("label defined twice: " + head);
            // Labels hold byte offsets: after three words the next label is 12. A label alone on
            // its line marks the next instruction, or the end of the code when none follows.
            labels[head] = uint32_t(out.words.size() * 4);
            if (!(in >> head)) return true;
        }
        // The operand text is kept whole, because a quoted string may contain spaces that
        // splitting into words would lose.
        std::string rest;
        std::getline(in, rest);
        const size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string::npos ? "" : rest.substr(first);
        std::vector<std::string> parts;
        for (size_t at = 0;;) {
            const size_t dot = head.find('.', at);
            parts.push_back(head.substr(at, dot - at));
            if (dot == std::string::npos) break;
            at = dot + 1;
        }
        std::string mnemonic = parts[0];
        size_t typeStart = 1;
        // Three parts select a short form of push: "push.i.e" is mnemonic "push.i" with type e,
        // while "push.i" alone is the plain push with type i.
        if (mnemonic == "push" && parts.size() == 3) {
            mnemonic += "." + parts[1];
            typeStart = 2;
        }
        int opcode = -1;
        for (const Mnemonic& m : kMnemonics) {
            if (mnemonic == m.name) opcode = m.opcode;
        }
        if (opcode < 0) return Fail("unknown mnemonic " + mnemonic);
        int types[2] = {0, 0};
        for (size_t k = typeStart; k < parts.size(); ++k) {
            if (k - typeStart >= 2) return Fail("too many types");
            types[k - typeStart] = TypeOf(parts[k]);
            if (types[k - typeStart] < 0) return Fail("unknown type " + parts[k]);
        }
        if (mnemonic == "callv") opcode = OP_CALLV, types[0] = VM_VARIABLE;
        if (mnemonic == "break" && typeStart == parts.size()) types[0] = 15, types[1] = 15;
        return Emit(uint32_t(opcode), types[0], types[1], rest);
    }

    // The instruction word's place is reserved first so that operand words land behind it; it is
    // written at the end, when the operand has added its own bits.
    bool Emit(uint32_t opcode, int t1, int t2, const std::string& rest) {
        const size_t at = out.words.size();
        uint32_t word = opcode << 24;
        // Types sit in bits 16-19 and 20-23, so ".v.i" gives 0x250000. Opcodes with bit 0x20 need
        // those bits for their branch distance and carry no types.
        if (!(opcode & 0x20)) word |= uint32_t(t1) << 16 | uint32_t(t2) << 20;
        out.words.push_back(0);
        std::istringstream in(rest);
        std::string a, b;
        in >> a >> b;
        long long n = 0;
        if (opcode == OP_BREAK) {
            if (!a.empty() && !Integer(a, &n)) return Fail("bad break code " + a);
            out.words[at] = VM_BreakWord | (uint32_t(n) & 0xFFFF);
            return true;
        }
        // A number is taken as the distance in words itself, cut to 23 bits: -1 becomes 0x7FFFFF.
        // Any other text is a label, patched later by OR, which leaves the opcode and bit 23 as
        // set here.
        if (opcode & 0x20) {
            if (opcode == OP_POPENV && a == "exit") {
                word |= 0xF00000u;
            } else if (Integer(a, &n)) {
                word |= uint32_t(n) & 0x7FFFFFu;
            } else {
                if (a.empty()) return Fail("branch without a label");
                branches.push_back({at, a, line});
            }
            if (opcode == OP_PUSHENV && b == "value") word |= 0x800000u;
            out.words[at] = word;
            return true;
        }
        const bool operand = opcode & 0x40;
        if (opcode == OP_CALL || opcode == OP_CALLV) {
            // callv has no function operand, so its count comes first and no second word follows.
            const std::string& count = opcode == OP_CALL ? b : a;
            if (!Integer(count, &n)) return Fail("call without an argument count");
            word |= uint32_t(n) & 0xFFFF;
            out.words[at] = word;
            if (opcode == OP_CALLV) return true;
            long long id = 0;
            if (!a.empty() && a[0] == '#' && Integer(a.substr(1), &id)) {
                out.words.push_back(uint32_t(id));
            } else {
                // The recorded offset is that of the call instruction, not of the zero operand
                // word behind it.
                out.functions.push_back({a, -1, uint32_t(at * 4)});
                out.words.push_back(0);
            }
            return true;
        }
        // These forms take no operand word. With no operand given the low half stays 0; -1 is
        // stored as 0xFFFF.
        if (!operand || t1 == int(VM_SHORT) || t1 > int(VM_DEBUGSTRING)) {
            // The value or count sits in bits 0-15.
            if (!a.empty()) {
                if (!Integer(a, &n)) return Fail("bad number " + a);
                word |= uint32_t(n) & 0xFFFF;
            }
            out.words[at] = word;
            return true;
        }
        // A pop names a variable whatever its first type is, so it takes the variable path while
        // t1 stays in the word.
        switch (opcode == OP_POP ? int(VM_VARIABLE) : t1) {
            case VM_DOUBLE: {
                const double d = std::strtod(a.c_str(), nullptr);
                uint32_t w[2];
                // On a little-endian machine the low half comes first, as for VM_LONG below: 1.0
                // gives 0 and then 0x3FF00000.
                std::memcpy(w, &d, 8);
                out.words.push_back(w[0]);
                out.words.push_back(w[1]);
                break;
            }
            case VM_FLOAT: {
                const float f = std::strtof(a.c_str(), nullptr);
                uint32_t w;
                std::memcpy(&w, &f, 4);
                out.words.push_back(w);
                break;
            }
            case VM_LONG: {
                if (!Integer(a, &n)) return Fail("bad number " + a);
                out.words.push_back(uint32_t(uint64_t(n)));
                out.words.push_back(uint32_t(uint64_t(n) >> 32));
                break;
            }
            case VM_INT:
            case VM_BOOL:
                if (t1 == int(VM_INT) && a.size() > 1 && a[0] == '@') {
                    // The operand word is what gets patched here, not the instruction, and with
                    // the label's byte offset instead of a distance.
                    branches.push_back({out.words.size(), a.substr(1), line, true});
                    out.words.push_back(0);
                    break;
                }
                if (a == "true") n = 1;
                else if (a == "false") n = 0;
                else if (!Integer(a, &n)) return Fail("bad number " + a);
                out.words.push_back(uint32_t(n));
                break;
            case VM_STRING:
            case VM_DEBUGSTRING: {
                // The quotes are searched in the whole rest, first to last, since a ends at the
                // first space. Quotes in between become part of the text.
                const size_t open = rest.find('"'), close = rest.rfind('"');
                if (Integer(a, &n)) {
                    out.words.push_back(uint32_t(n));
                    break;
                }
                if (open == std::string::npos || close == open) return Fail("string without quotes");
                const std::string s = rest.substr(open + 1, close - open - 1);
                std::vector<std::string>& list = strings ? *strings : out.strings;
                // Equal texts share one index; a new one is appended, so indexes handed out
                // earlier stay valid.
                size_t index = 0;
                while (index < list.size() && list[index] != s) ++index;
                if (index == list.size()) list.push_back(s);
                out.words.push_back(uint32_t(index));
                break;
            }
            case VM_VARIABLE: {
                uint32_t ref = 0;
                int32_t scope = -1;
                std::string name;
                // The short pushes name their target themselves.
                if (a.find('.') == std::string::npos) {
                    if (opcode == OP_PUSHLOC) a = "local." + a;
                    if (opcode == OP_PUSHGLB) a = "global." + a;
                    if (opcode == OP_PUSHBLTN) a = "builtin." + a;
                }
                if (!Variable(a, &word, &ref, &scope, &name)) return false;
                // The optional number after a pop's variable is ORed into bits 28 and up, so it
                // can add to the flags set by Variable but not clear them.
                if (!b.empty() && opcode == OP_POP) {
                    if (!Integer(b, &n)) return Fail("bad flag " + b);
                    ref |= uint32_t(n) << 28;
                }
                out.words.push_back(ref);
                if (!name.empty()) out.variables.push_back({name, scope, uint32_t(at * 4)});
                break;
            }
            default:
                break;
        }
        out.words[at] = word;
        return true;
    }
};

}  // namespace

AssembledCode Assemble(const std::string& text, std::vector<std::string>* strings) {
    Assembler a;
    a.strings = strings;
    std::istringstream in(text);
    std::string line;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        ++a.line;
        ok = a.Line(line);
    }
    for (const Pending& p : a.branches) {
        if (!ok) break;
        auto it = a.labels.find(p.label);
        // Set back to the line of the use, so that an unknown label is reported where it was
        // named.
        a.line = p.line;
        if (it == a.labels.end()) {
            ok = a.Fail("unknown label " + p.label);
            break;
        }
        if (p.offset) {
            a.out.words[p.word] = it->second;
            continue;
        }
        // Distances count in words from the branch itself: a label at byte 8 used by the word at
        // index 5 gives 2 - 5 = -3, stored as 0x7FFFFD.
        const int32_t words = int32_t(it->second / 4) - int32_t(p.word);
        a.out.words[p.word] |= uint32_t(words) & 0x7FFFFFu;
    }
    a.out.ok = ok;
    return a.out;
}

int32_t AddAssembledCode(GameData& game, const std::string& codeName, const AssembledCode& code, uint16_t locals) {
    // The entry is appended only at the end, but its index is already needed for the occurrences;
    // nothing in between may add to game.code.
    const int32_t index = int32_t(game.code.size());
    CodeEntry entry;
    entry.name = codeName;
    entry.bytecode.resize(code.words.size() * 4);
    std::memcpy(entry.bytecode.data(), code.words.data(), entry.bytecode.size());
    uint16_t localCount = locals;
    for (const AssembledReference& r : code.variables) {
        VariableRef* found = nullptr;
        for (VariableRef& v : game.variables) {
            if (v.name == r.name && v.scope == r.scope) found = &v;
        }
        // Locals are numbered within their code; everything else shares the game's slots.
        if (r.scope == -7) {
            // A local's slot is its place in the list kept under this code's name. A record is
            // shared only when name and slot both match: j in slot 1 of one code and in slot 0 of
            // another are two records.
            found = nullptr;
            CodeLocals* list = nullptr;
            for (CodeLocals& c : game.codeLocals) {
                if (c.codeName == codeName) list = &c;
            }
            if (!list) {
                game.codeLocals.push_back({codeName, {}});
                list = &game.codeLocals.back();
            }
            size_t slot = 0;
            while (slot < list->names.size() && list->names[slot] != r.name) ++slot;
            if (slot == list->names.size()) list->names.push_back(r.name);
            for (VariableRef& v : game.variables) {
                if (v.name == r.name && v.scope == -7 && v.id == int32_t(slot)) found = &v;
            }
            if (!found) {
                game.variables.push_back({r.name, -7, int32_t(slot), {}});
                found = &game.variables.back();
            }
            // The caller's count is a minimum, raised when a slot passes it: slot 2 needs 3
            // locals. The game keeps the largest count seen.
            if (slot + 1 > localCount) localCount = uint16_t(slot + 1);
            if (int32_t(slot) + 1 > game.localCount) game.localCount = int32_t(slot) + 1;
        } else if (!found) {
            // Globals and instance variables take the next number of their own counter; a builtin
            // variable keeps -6 in place of a slot.
            int32_t slot = -6;
            if (r.scope == -5) slot = game.globalCount++;
            if (r.scope == -1) slot = game.instanceCount++;
            game.variables.push_back({r.name, r.scope, slot, {}});
            found = &game.variables.back();
        }
        // found points into a vector that a later push_back may move, so it is used at once and
        // looked up anew for each reference.
        found->occurrences.push_back({index, r.offset});
    }
    for (const AssembledReference& r : code.functions) {
        FunctionRef* found = nullptr;
        for (FunctionRef& f : game.functions) {
            if (f.name == r.name) found = &f;
        }
        if (!found) {
            game.functions.push_back({r.name, {}});
            found = &game.functions.back();
        }
        found->occurrences.push_back({index, r.offset});
    }
    entry.locals = localCount;
    game.code.push_back(std::move(entry));
    return index;
}

}  // namespace qbw
