#include "runner/vm/bytecode_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

static_assert(kMaxLevelStackBytes == kStackLimit, "no level is deeper than the whole stack may grow");

namespace {


// A stack is the number of its top entry in a tree of entries (0 is the
// empty stack): pushing the same kind on the same stack always gives the same
// entry, so equal stacks have equal numbers and every path's stack costs one
// entry per push, however deep.
struct Entry {
    int32_t below;
    int32_t bytes;      // of the whole stack down from this entry
    int32_t firstAbove;  // the entries pushed on this one (at most one of each kind)
    int32_t nextAbove;
    VMEntryKind kind;
};
using Stack = int32_t;

// Type 2 of pop's delete and declare forms.
constexpr uint32_t kDeleteForm = 8;
constexpr uint32_t kDeclareForm = 9;

// Bit 30 of a variable reference adds this to the target.
constexpr int32_t kInstanceIdBase = 100000;

// An operator that reports an error whatever its operands hold pushes nothing
// and ends its path.
constexpr uint32_t kReports = 0xFF;

bool StackType(uint32_t type) { return type <= VM_STRING; }

bool IsNumericPair(uint32_t pair) {
    return pair == 0x00 || pair == 0x20 || pair == 0x02 || pair == 0x30 || pair == 0x03 || pair == 0x22 ||
           pair == 0x23 || pair == 0x32 || pair == 0x33;
}

// The typed form: what the handler pushes for operands of these effective
// types (left l, right r), or kReports when the pair is not one it computes.
uint32_t PairResult(uint32_t opcode, uint32_t l, uint32_t r) {
    const uint32_t pair = l * 16 + r;
    switch (opcode) {
        case OP_ADD:
            if (pair == 0x66) return VM_STRING;
            break;
        case OP_MUL:
            if (pair == 0x06 || pair == 0x26) return VM_STRING;
            break;
        case OP_AND:
        case OP_OR:
            if (pair == 0x44) return VM_BOOL;
            if (pair == 0x40 || pair == 0x04) return VM_DOUBLE;
            break;
        case OP_XOR:
            if (pair == 0x44) return VM_BOOL;
            break;
        case OP_SHL:
        case OP_SHR:
            if (pair == 0x20) return VM_DOUBLE;
            break;
        default:
            break;
    }
    if (!IsNumericPair(pair)) return kReports;
    if (pair == 0x22) return VM_INT;
    return l == VM_DOUBLE || r == VM_DOUBLE ? VM_DOUBLE : VM_LONG;
}

bool TakesStrings(uint32_t opcode) { return opcode == OP_ADD || opcode == OP_MUL; }

// What the typed form's handler may take an operand of a type as: a plain
// entry as its own type, a value as the types its kinds give; a plain string
// in an operator that takes none is refused outright (an empty set).
int EffectiveTypes(uint32_t opcode, uint32_t type, uint32_t out[4]) {
    if (type == VM_VARIABLE) {
        out[0] = VM_DOUBLE, out[1] = VM_INT, out[2] = VM_LONG;
        if (!TakesStrings(opcode)) return 3;
        out[3] = VM_STRING;
        return 4;
    }
    if (type == VM_STRING && !TakesStrings(opcode)) return 0;
    out[0] = type;  // a type without a stack entry is in no pair
    return 1;
}

// The typed two-operand form: a value when either operand is one and some
// kind it may hold makes a pair the handler computes; else the pair's result.
uint32_t TypedBinaryResult(uint32_t opcode, uint32_t t1, uint32_t t2) {
    uint32_t rights[4], lefts[4];
    const int nr = EffectiveTypes(opcode, t1, rights), nl = EffectiveTypes(opcode, t2, lefts);
    for (int i = 0; i < nl; ++i) {
        for (int j = 0; j < nr; ++j) {
            const uint32_t result = PairResult(opcode, lefts[i], rights[j]);
            if (result == kReports) continue;
            return t1 == VM_VARIABLE || t2 == VM_VARIABLE ? VM_VARIABLE : result;
        }
    }
    return kReports;
}

bool ScriptForm(uint32_t opcode, uint32_t word) {
    const uint32_t form = (word >> 8) & 15;
    switch (opcode) {
        case OP_ADD:
        case OP_NEG:
        case OP_NOT: return form == 1 || form == 2;
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_MOD: return form == 1;
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_SHL:
        case OP_SHR: return form != 0;
        case OP_CONV: return (form & 3) != 0;
        case OP_SET: return form >= 7;
        default: return false;
    }
}

struct Checker {
    const uint32_t* words;
    int32_t size;
    std::vector<int32_t> indexOf;  // word number -> instruction number, -1 inside operands
    std::vector<int32_t> starts;
    std::vector<Stack> states;     // before each instruction, -1 before any path reaches it
    std::vector<Stack> below;      // see VMCheckResult
    std::vector<Entry> entries;
    std::vector<int32_t> work;
    std::string error;
    int32_t at = 0;
    int32_t maxBytes = 0;
    Stack endState = -1;
    // Calls of the try-hook builtin (instruction number) with the catch and
    // finally positions their constant arguments give.
    int32_t start = 0;
    int32_t tryHookIndex = -1;
    std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> tryHooks;
    std::vector<std::pair<int32_t, int32_t>> finallyEnds;  // see VMCheckResult

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!error.empty()) return false;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        char where[64];
        std::snprintf(where, sizeof where, " at 0x%08x", unsigned(at));
        error = std::string(text) + where;
        return false;
    }

    Stack Push(Stack st, VMEntryKind kind) {
        for (int32_t e = entries[size_t(st)].firstAbove; e; e = entries[size_t(e)].nextAbove) {
            if (entries[size_t(e)].kind == kind) return e;
        }
        const auto id = int32_t(entries.size());
        const int64_t bytes = int64_t(entries[size_t(st)].bytes) + kVMEntryBytes[kind];
        entries.push_back({st, int32_t(bytes > INT32_MAX ? INT32_MAX : bytes), 0, entries[size_t(st)].firstAbove, kind});
        entries[size_t(st)].firstAbove = id;
        return id;
    }

    VMEntryKind Top(Stack st) const { return entries[size_t(st)].kind; }

    bool PushType(Stack& st, uint32_t type) {
        switch (type) {
            case VM_DOUBLE:
            case VM_LONG:
                st = Push(Push(st, VM_ENTRY_NUMBER), VM_ENTRY_NUMBER);
                return true;
            case VM_FLOAT:
            case VM_INT:
            case VM_BOOL:
            case VM_SHORT:
                st = Push(st, VM_ENTRY_NUMBER);
                return true;
            case VM_STRING:
                st = Push(st, VM_ENTRY_STRING);
                return true;
            case VM_VARIABLE:
                st = Push(st, VM_ENTRY_VALUE);
                return true;
            default:
                return Fail("type %u cannot be on the stack", unsigned(type));
        }
    }

    bool PopEntries(Stack& st, VMEntryKind kind, int count, std::vector<VMEntryKind>* taken = nullptr) {
        for (int k = 0; k < count; ++k) {
            if (st == 0) return Fail("the stack holds too little");
            if (Top(st) != kind) return Fail("the stack holds another type");
            if (taken) taken->push_back(kind);
            st = entries[size_t(st)].below;
        }
        return true;
    }

    bool PopType(Stack& st, uint32_t type, std::vector<VMEntryKind>* taken = nullptr) {
        switch (type) {
            case VM_DOUBLE:
            case VM_LONG:
                return PopEntries(st, VM_ENTRY_NUMBER, 2, taken);
            case VM_FLOAT:
            case VM_INT:
            case VM_BOOL:
                return PopEntries(st, VM_ENTRY_NUMBER, 1, taken);
            case VM_STRING:
                return PopEntries(st, VM_ENTRY_STRING, 1, taken);
            case VM_VARIABLE:
                return PopEntries(st, VM_ENTRY_VALUE, 1, taken);
            default:
                return Fail("type %u cannot be taken from the stack", unsigned(type));
        }
    }

    // An operand of a type that has a stack entry; the others have none.
    bool PopOperand(Stack& st, uint32_t type) { return !StackType(type) || PopType(st, type); }

    // The index and target a variable reference takes, and the values of the
    // object targets.
    bool VariableReference(Stack& st, uint32_t word, uint32_t operand) {
        const uint32_t id = operand & 0x0FFFFFFFu;
        if (id >= uint32_t(kBuiltinVariableIdLimit) && id < uint32_t(kVariableSlotBase))
            return Fail("variable id %u is neither a builtin nor a slot", unsigned(id));
        if (!(operand & 0x80000000u) && !PopEntries(st, VM_ENTRY_NUMBER, 1)) return false;
        if (!(operand & 0x20000000u)) return PopEntries(st, VM_ENTRY_NUMBER, 1);
        // As the handlers decode it: bit 30 makes the target an instance id.
        const int32_t target = VM_Field16(word) + (operand & 0x40000000u ? kInstanceIdBase : 0);
        if (target == -9) return PopType(st, VM_VARIABLE);
        if (target == -10) return PopType(st, VM_VARIABLE) && PopType(st, VM_VARIABLE);
        return true;
    }

    // The pop shuffle moves 4-byte cells; only moves that keep every string,
    // value and with record whole and once on the stack are accepted.
    bool Shuffle(Stack& st, uint32_t word) {
        const int s = VM_StackEntrySize(VM_Type2(word)) / 4;
        const int o = int(int8_t(word & 0xFF));
        const int adjust = int(int8_t((word >> 8) & 0xFF));
        if (s <= 0 || o < s || adjust < 0) return Fail("pop shuffle form not supported");
        // The cells the move and the drop reach, top first, whole entries.
        const int reach = 2 * o > adjust ? 2 * o : adjust;
        std::vector<uint8_t> cells;  // entry kind * 16 + cell number within the entry
        Stack base = st;
        while (int(cells.size()) < reach) {
            if (base == 0) return Fail(int(cells.size()) < 2 * o ? "the stack holds too little" : "pop shuffle leaves the stack");
            const VMEntryKind kind = Top(base);
            for (int c = 0; c < kVMEntryBytes[kind] / 4; ++c) cells.push_back(uint8_t(kind * 16 + c));
            base = entries[size_t(base)].below;
        }
        const std::vector<uint8_t> before = cells;
        for (int k = 0; k < o; ++k) cells[size_t(o - s + k)] = before[size_t(o + k)];
        for (int k = 0; k < s; ++k) cells[size_t(o + k)] = before[size_t(k)];
        // The drop takes plain cells only, and what is left must be the
        // same strings, values and records, each whole.
        for (int k = 0; k < adjust; ++k) {
            if (cells[size_t(k)] != VM_ENTRY_NUMBER * 16) return Fail("pop shuffle drops a string or value");
        }
        int counts[2][64] = {};
        for (uint8_t c : before) ++counts[0][c];
        for (size_t k = size_t(adjust); k < cells.size(); ++k) ++counts[1][cells[k]];
        for (int c = 16; c < 64; ++c) {
            if (counts[0][c] != counts[1][c]) return Fail("pop shuffle copies or loses a string or value");
        }
        std::vector<VMEntryKind> kinds;  // top first
        for (size_t k = size_t(adjust); k < cells.size();) {
            const auto kind = VMEntryKind(cells[k] / 16);
            const size_t n = size_t(kVMEntryBytes[kind] / 4);
            for (size_t c = 0; c < n; ++c) {
                if (k + c >= cells.size() || cells[k + c] != kind * 16 + c) return Fail("pop shuffle splits a value");
            }
            kinds.push_back(kind);
            k += n;
        }
        st = base;
        for (size_t k = kinds.size(); k > 0; --k) st = Push(st, kinds[k - 1]);
        return true;
    }

    bool Target(int32_t from, uint32_t word, int32_t* target) {
        const int64_t t = int64_t(from) + 4 * int64_t(VM_BranchWords(word));
        if (t < 0 || t > size || (t < size && (t % 4 != 0 || indexOf[size_t(t / 4)] < 0)))
            return Fail("branch target 0x%llx is not an instruction", (unsigned long long)t);
        *target = int32_t(t);
        return true;
    }

    bool Flow(int32_t offset, Stack st) {
        const int32_t bytes = entries[size_t(st)].bytes;
        if (bytes > kMaxLevelStackBytes) return Fail("the stack grows beyond %d bytes", kMaxLevelStackBytes);
        if (bytes > maxBytes) maxBytes = bytes;
        if (offset >= size) {  // the code ends here
            if (endState >= 0 && endState != st) return Fail("the stack differs on the paths into the end");
            endState = st;
            return true;
        }
        if (offset % 4 != 0 || indexOf[size_t(offset / 4)] < 0) return Fail("0x%08x is not an instruction", unsigned(offset));
        const size_t n = size_t(indexOf[size_t(offset / 4)]);
        if (states[n] < 0) {
            states[n] = st;
            work.push_back(int32_t(n));
            return true;
        }
        if (states[n] != st) return Fail("the stack differs on the paths into 0x%08x", unsigned(offset));
        return true;
    }

    // A constant pushed as a value: push.i, pushi.e or push.d, then conv to a
    // value; n is the conv.
    bool ConstantArgument(int32_t n, int32_t* value) const {
        if (n < 1) return false;
        const uint32_t conv = words[starts[size_t(n)] / 4];
        const uint32_t push = words[starts[size_t(n - 1)] / 4];
        if (VM_Opcode(conv) != OP_CONV || VM_Type2(conv) != VM_VARIABLE || ((conv >> 8) & 15) != 0) return false;
        const uint32_t* operand = words + starts[size_t(n - 1)] / 4 + 1;
        double d;
        if (VM_Opcode(push) == OP_PUSHI && VM_Type1(conv) == VM_INT) {
            *value = VM_Field16(push);
        } else if (VM_Opcode(push) == OP_PUSH && VM_Type1(push) == VM_INT && VM_Type1(conv) == VM_INT) {
            *value = int32_t(*operand);
        } else if (VM_Opcode(push) == OP_PUSH && VM_Type1(push) == VM_DOUBLE && VM_Type1(conv) == VM_DOUBLE) {
            std::memcpy(&d, operand, sizeof d);
            if (!(d >= -1 && d <= double(size)) || d != double(int32_t(d))) return false;
            *value = int32_t(d);
        } else {
            return false;
        }
        return true;
    }

    // Every try-hook call must take its positions from constants pushed just
    // before it, with no way into that sequence but its first push: the
    // positions are entries of the code, checked with the stack the hook
    // was made on and the thrown value on top.
    bool FindTryHooks() {
        int index = -1;
        if (!Function_Find("@@try_hook@@", &index)) return true;
        tryHookIndex = index;
        std::vector<uint8_t> entered(starts.size(), 0);
        for (size_t n = 0; n < starts.size(); ++n) {
            const uint32_t word = words[starts[n] / 4];
            if ((VM_Opcode(word) & 0x20) && VM_Opcode(word) != OP_BREAK) {
                const int64_t t = int64_t(starts[n]) + 4 * int64_t(VM_BranchWords(word));
                if (t >= 0 && t < size && t % 4 == 0 && indexOf[size_t(t / 4)] >= 0) entered[size_t(indexOf[size_t(t / 4)])] = 1;
            }
        }
        for (size_t n = 0; n < starts.size(); ++n) {
            const uint32_t word = words[starts[n] / 4];
            if (VM_Opcode(word) != OP_CALL || !VM_HasOperand(word) || int32_t(words[starts[n] / 4 + 1]) != index) continue;
            at = starts[n];
            int32_t catchPos = 0, finallyPos = 0;
            const auto k = int32_t(n);
            if ((word & 0xFFFF) != 2 || !ConstantArgument(k - 1, &catchPos) || !ConstantArgument(k - 3, &finallyPos))
                return Fail("try hook positions are not constants");
            tryHooks.push_back({k, {catchPos, finallyPos}});
            for (int32_t pos : {catchPos, finallyPos}) {
                if (pos == -1) continue;
                if (pos < 0 || pos >= size || pos % 4 || indexOf[size_t(pos / 4)] < 0)
                    return Fail("try hook position 0x%x is not an instruction", unsigned(pos));
                entered[size_t(indexOf[size_t(pos / 4)])] = 1;
            }
        }
        for (const auto& hook : tryHooks) {
            for (int32_t m = hook.first - 3; m <= hook.first; ++m) {
                if (entered[size_t(m)] || starts[size_t(m)] == start) {
                    at = starts[size_t(hook.first)];
                    return Fail("a branch enters a try hook's arguments");
                }
            }
        }
        PairFinallyEnds();
        return true;
    }

    // Matches each finish of a finally block with the block's position, as
    // brackets in the code's order.
    void PairFinallyEnds() {
        int index = -1;
        if (!Function_Find("@@finish_finally@@", &index)) return;
        std::vector<int32_t> opens;
        for (const auto& hook : tryHooks) {
            if (hook.second.second != -1) opens.push_back(hook.second.second);
        }
        std::sort(opens.begin(), opens.end());
        opens.erase(std::unique(opens.begin(), opens.end()), opens.end());
        std::vector<int32_t> open;
        size_t next = 0;
        for (const int32_t pc : starts) {
            const uint32_t word = words[pc / 4];
            if (VM_Opcode(word) != OP_CALL || !VM_HasOperand(word) || int32_t(words[pc / 4 + 1]) != index) continue;
            while (next < opens.size() && opens[next] <= pc) open.push_back(opens[next++]);
            finallyEnds.push_back({pc, open.empty() ? -1 : open.back()});
            if (!open.empty()) open.pop_back();
        }
    }

    bool Decode() {
        indexOf.assign(size_t(size / 4) + 1, -1);
        int32_t pc = 0;
        while (pc < size) {
            at = pc;
            if (pc + 4 > size) return Fail("an instruction runs past the end");
            const uint32_t word = words[pc / 4];
            int32_t next = pc + 4;
            if (VM_HasOperand(word)) next += VM_OperandSize[VM_Type1(word)];
            if (next > size) return Fail("an operand runs past the end");
            indexOf[size_t(pc / 4)] = int32_t(starts.size());
            starts.push_back(pc);
            pc = next;
        }
        if (!FindTryHooks()) return false;
        states.assign(starts.size(), -1);
        below.assign(starts.size() + 1, -1);
        entries.assign(1, Entry{0, 0, 0, 0, VM_ENTRY_NUMBER});
        return true;
    }

    // The operators: their operands go (*under is what lies below them),
    // then what the handler pushes, or the path ends where the handler
    // reports whatever the operands hold.
    bool Operator(Stack& st, uint32_t opcode, uint32_t word, Stack* under, bool* ends) {
        const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        const uint32_t form = (word >> 8) & 15;
        const bool script = ScriptForm(opcode, word);
        const bool unary = opcode == OP_NEG || opcode == OP_NOT || opcode == OP_CONV;
        if (!PopOperand(st, t1) || (!unary && !PopOperand(st, t2))) return false;
        *under = st;
        uint32_t result = kReports;
        switch (opcode) {
            case OP_NEG:
            case OP_NOT:
                if (script) {
                    result = opcode == OP_NOT && form == 1 ? VM_BOOL : VM_VARIABLE;
                } else if (!StackType(t1)) {
                    return true;  // nothing to work on: the stack stays as it is
                } else {
                    result = t1 == VM_STRING ? kReports : t1;
                }
                break;
            case OP_CONV:
                if (script) result = form & 1 ? VM_BOOL : VM_VARIABLE;
                else result = StackType(t1) && StackType(t2) ? t2 : kReports;
                break;
            case OP_SET:
                result = VM_BOOL;
                break;
            default:
                result = script ? VM_VARIABLE : TypedBinaryResult(opcode, t1, t2);
                break;
        }
        *ends = result == kReports;
        return *ends || PushType(st, result);
    }

    bool Step(int32_t n) {
        const int32_t pc = starts[size_t(n)];
        at = pc;
        Stack st = states[size_t(n)];
        Stack& taken = below[size_t(n)];  // what the handler leaves under its operands
        taken = st;
        const uint32_t word = words[pc / 4];
        const uint32_t opcode = VM_Opcode(word);
        const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        const uint32_t operand = VM_HasOperand(word) && VM_OperandSize[t1] >= 4 ? words[pc / 4 + 1] : 0;
        int32_t next = pc + 4 + (VM_HasOperand(word) ? VM_OperandSize[t1] : 0);
        if (!VM_OpcodeKnown(opcode)) return Fail("unknown opcode 0x%02x", unsigned(opcode));
        int32_t target = 0;
        switch (opcode) {
            case OP_PUSH:
                if (t1 == VM_STRING) {
                    const int count = VM_Hooks().stringCount ? VM_Hooks().stringCount() : 0;
                    if (operand >= uint32_t(count)) return Fail("string %u is not in the string table", unsigned(operand));
                } else if (t1 == VM_DEBUGSTRING) {
                    // Only a watch of the debugger has a string table of its own.
                    if (operand >= uint32_t(VM_DebugStringCount))
                        return Fail("debugger string %u is not in the watch's table", unsigned(operand));
                    if (!PushType(st, VM_STRING)) return false;
                    break;
                } else if (t1 == VM_VARIABLE) {
                    if (!VariableReference(st, word, operand)) return false;
                    taken = st;
                }
                if (t1 > VM_VARIABLE && t1 != VM_STRING && t1 != VM_SHORT) break;
                if (!PushType(st, t1)) return false;
                break;
            case OP_PUSHV:
                if (t1 != VM_VARIABLE) return Fail("pushv of type %u", unsigned(t1));
                PushType(st, VM_VARIABLE);
                break;
            case OP_PUSHLOC:
            case OP_PUSHGLB:
            case OP_PUSHBLTN:
                if (t1 != VM_VARIABLE) return Fail("%s of type %u", VM_OpcodeName(opcode), unsigned(t1));
                PushType(st, VM_VARIABLE);
                break;
            case OP_PUSHI:
                PushType(st, VM_INT);
                break;
            case OP_POP:
            case OP_POPV: {
                if (t1 == VM_SHORT) {
                    if (!Shuffle(st, word)) return false;
                    break;
                }
                if (t2 == kDeleteForm && t1 == VM_VARIABLE && opcode == OP_POP) {
                    // Deleting a variable named in the word pushes the outcome.
                    const int32_t target = VM_Field16(word);
                    if (!(operand & 0x20000000u) || (operand & 0x40000000u) || target > -7 || target < -13 || target == -8)
                        return Fail("delete of target %d", int(target));
                    if (!VariableReference(st, word, operand)) return false;
                    taken = st;
                    PushType(st, target == -9 || target == -10 ? VM_VARIABLE : VM_BOOL);
                    break;
                }
                if (t2 == kDeclareForm && t1 == VM_VARIABLE && opcode == OP_POP) {
                    // Declaring a variable takes no value.
                    if (!VariableReference(st, word, operand)) return false;
                    taken = st;
                    break;
                }
                if (t2 > VM_STRING || t2 == VM_FLOAT) return Fail("pop of a value of type %u", unsigned(t2));
                const uint32_t ref = opcode == OP_POP ? operand : 0xA0000000u;
                if (t1 == VM_INT) {
                    if (!PopType(st, t2) || !VariableReference(st, word, ref)) return false;
                } else if (t1 == VM_VARIABLE) {
                    if (!VariableReference(st, word, ref) || !PopType(st, t2)) return false;
                } else {
                    return Fail("pop of form %u", unsigned(t1));
                }
                taken = st;
                break;
            }
            case OP_DUP:
                if ((word >> 8) & 0xFF) {
                    if (t1 == VM_VARIABLE) {
                        Stack copy = st;
                        if (!PopEntries(copy, VM_ENTRY_VALUE, int(((word >> 4) & 15) + (word & 15)))) return false;
                    }
                } else if (StackType(t1)) {
                    std::vector<VMEntryKind> copied;  // top first
                    Stack copy = st;
                    for (int k = 0; k < int(word & 0xFF) + 1; ++k) {
                        if (!PopType(copy, t1, &copied)) return false;
                    }
                    for (size_t k = copied.size(); k > 0; --k) st = Push(st, copied[k - 1]);
                }
                break;
            case OP_CONV:
            case OP_NEG:
            case OP_NOT:
            case OP_SET:
            case OP_MUL:
            case OP_DIV:
            case OP_REM:
            case OP_MOD:
            case OP_ADD:
            case OP_SUB:
            case OP_AND:
            case OP_OR:
            case OP_XOR:
            case OP_SHL:
            case OP_SHR: {
                bool ends = false;
                if (!Operator(st, opcode, word, &taken, &ends)) return false;
                if (ends) return true;
                break;
            }
            case OP_B:
                if (!Target(pc, word, &target)) return false;
                return Flow(target, st);
            case OP_BT:
            case OP_BF:
                if (!PopEntries(st, VM_ENTRY_NUMBER, 1) || !Target(pc, word, &target) || !Flow(target, st)) return false;
                taken = st;
                break;
            case OP_CALL: {
                if (t1 != VM_INT) return Fail("call of type %u", unsigned(t1));
                const int32_t id = int32_t(operand);
                const int argc = int(word & 0xFFFF);
                if (id < 0 || (id < kScriptIndexBase && id >= Function_Count())) return Fail("function %d is not registered", id);
                if (id == kScriptExecuteIndex && argc < 1) return Fail("script_execute without a script");
                if (!PopEntries(st, VM_ENTRY_VALUE, argc)) return false;
                taken = st;  // what the level holds while the callee runs
                if (id == tryHookIndex && tryHookIndex >= 0) {
                    // A throw lands at either position with its value on this stack.
                    for (const auto& hook : tryHooks) {
                        if (hook.first != n) continue;
                        const Stack landing = Push(st, VM_ENTRY_VALUE);
                        for (int32_t pos : {hook.second.first, hook.second.second}) {
                            if (pos != -1 && !Flow(pos, landing)) return false;
                        }
                    }
                }
                PushType(st, VM_VARIABLE);
                break;
            }
            case OP_CALLV: {
                if (t1 != VM_VARIABLE) return Fail("call of type %u", unsigned(t1));
                if (!PopEntries(st, VM_ENTRY_VALUE, int(word & 0xFFFF) + 2)) return false;
                taken = st;
                PushType(st, VM_VARIABLE);
                break;
            }
            case OP_PUSHENV:
                if (!(word & 0x00800000u) ? !PopEntries(st, VM_ENTRY_NUMBER, 1) : !PopType(st, VM_VARIABLE)) return false;
                taken = st;
                st = Push(st, VM_ENTRY_WITH);
                if (!Target(pc, word, &target) || !Flow(target, st)) return false;
                break;
            case OP_POPENV:
                if (((word >> 16) & 0xFF) != 0xF0) {
                    if (!Target(pc, word, &target) || !Flow(target, st)) return false;
                }
                if (!PopEntries(st, VM_ENTRY_WITH, 1)) return false;
                break;
            case OP_RET:
                if (t1 != VM_SHORT && !PopType(st, t1)) return false;
                taken = st;
                return true;
            case OP_EXIT:
                return true;
            case OP_POPZ:
                if (StackType(t1) && !PopType(st, t1)) return false;
                taken = st;
                break;
            case OP_BREAK:
                if ((word & 0xFFFF) == 0xFFFF && (st == 0 || Top(st) != VM_ENTRY_NUMBER))
                    return Fail("array index check without an index");
                break;
            default:
                return Fail("unknown opcode 0x%02x", unsigned(opcode));
        }
        return Flow(next, st);
    }

    // Keeps the entries the stacks of `below` and `states` are made of,
    // renumbered in order (an entry always has a lower number than those
    // above it).
    std::vector<VMStackEntry> Kept() {
        std::vector<int32_t> number(entries.size(), -1);
        number[0] = 0;
        for (const std::vector<Stack>* stacks : {&below, &states}) {
            for (Stack st : *stacks) {
                for (; st > 0 && number[size_t(st)] < 0; st = entries[size_t(st)].below) number[size_t(st)] = 1;
            }
        }
        std::vector<VMStackEntry> kept(1, VMStackEntry{0, VM_ENTRY_NUMBER});
        for (size_t e = 1; e < entries.size(); ++e) {
            if (number[e] < 0) continue;
            number[e] = int32_t(kept.size());
            kept.push_back({number[size_t(entries[e].below)], entries[e].kind});
        }
        for (std::vector<Stack>* stacks : {&below, &states}) {
            for (Stack& st : *stacks) {
                if (st >= 0) st = number[size_t(st)];
            }
        }
        return kept;
    }
};

}  // namespace

VMCheckResult VM_CheckBytecode(const uint32_t* words, int32_t size, int32_t start) {
    VMCheckResult r;
    Checker c;
    c.words = words;
    c.size = size;
    c.start = start;
    if (size < 0 || (size > 0 && !words)) {
        r.error = "no bytecode";
        return r;
    }
    if (!c.Decode()) {
        r.error = c.error;
        return r;
    }
    c.at = start;
    if (start < 0 || start > size || (start < size && (start % 4 || c.indexOf[size_t(start / 4)] < 0))) {
        c.Fail("the start is not an instruction");
    } else if (c.Flow(start, 0)) {
        while (!c.work.empty() && c.error.empty()) {
            const int32_t n = c.work.back();
            c.work.pop_back();
            c.Step(n);
        }
    }
    r.ok = c.error.empty();
    r.error = c.error;
    r.instructionCount = int32_t(c.starts.size());
    r.maxDepthBytes = c.maxBytes;
    if (r.ok) {
        c.below.back() = c.endState;
        r.entries = c.Kept();
        r.below = std::move(c.below);
        r.before = std::move(c.states);
        r.finallyEnds = std::move(c.finallyEnds);
    }
    r.starts = std::move(c.starts);
    return r;
}
