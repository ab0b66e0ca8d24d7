#include "runner/vm/bytecode_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/vm_hooks.h"

namespace {

// The stack as 4-byte cells, top last: plain numbers, string handles, the four
// cells of a value (V0 on top) and the ten of a with record (W0 on top).
enum Cell : uint8_t { N = 1, S = 2, V0 = 3, W0 = 7 };
constexpr int kValueCells = 4;
constexpr int kWithCells = 10;
using Stack = std::vector<uint8_t>;

struct Checker {
    const uint32_t* words;
    int32_t size;
    std::vector<int32_t> indexOf;  // word number -> instruction number, -1 inside operands
    std::vector<int32_t> starts;
    std::vector<Stack> states;
    std::vector<uint8_t> seen;
    std::vector<int32_t> work;
    std::string error;
    int32_t at = 0;
    size_t maxCells = 0;
    std::vector<std::pair<int32_t, std::string>> leftovers;
    bool endSeen = false, endSame = true;
    Stack endState;

    // The entries of a stack, top first, one letter each.
    static std::string Entries(const Stack& st) {
        std::string out;
        for (size_t k = st.size(); k > 0;) {
            const uint8_t c = st[k - 1];
            const size_t n = c >= W0 ? kWithCells : c >= V0 ? kValueCells : 1;
            out += c >= W0 ? 'w' : c >= V0 ? 'v' : c == S ? 's' : 'n';
            k -= n;
        }
        return out;
    }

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

    bool PushType(Stack& st, uint32_t type) {
        switch (type) {
            case VM_DOUBLE:
            case VM_LONG:
                st.push_back(N);
                st.push_back(N);
                return true;
            case VM_FLOAT:
            case VM_INT:
            case VM_BOOL:
            case VM_SHORT:
                st.push_back(N);
                return true;
            case VM_STRING:
                st.push_back(S);
                return true;
            case VM_VARIABLE:
                for (int k = kValueCells - 1; k >= 0; --k) st.push_back(uint8_t(V0 + k));
                return true;
            default:
                return Fail("type %u cannot be on the stack", unsigned(type));
        }
    }

    bool PopCells(Stack& st, uint8_t first, int count) {
        if (st.size() < size_t(count)) return Fail("the stack holds too little");
        for (int k = 0; k < count; ++k) {
            const uint8_t want = first == N || first == S ? first : uint8_t(first + k);
            if (st[st.size() - 1 - size_t(k)] != want) return Fail("the stack holds another type");
        }
        st.resize(st.size() - size_t(count));
        return true;
    }

    bool PopType(Stack& st, uint32_t type) {
        switch (type) {
            case VM_DOUBLE:
            case VM_LONG:
                return PopCells(st, N, 2);
            case VM_FLOAT:
            case VM_INT:
            case VM_BOOL:
                return PopCells(st, N, 1);
            case VM_STRING:
                return PopCells(st, S, 1);
            case VM_VARIABLE:
                return PopCells(st, V0, kValueCells);
            default:
                return Fail("type %u cannot be taken from the stack", unsigned(type));
        }
    }

    bool StackType(uint32_t type) { return type <= VM_STRING; }

    // The index and target a variable reference takes, and the values of the
    // object targets.
    bool VariableReference(Stack& st, uint32_t word, uint32_t operand) {
        const uint32_t id = operand & 0x0FFFFFFFu;
        if (id >= uint32_t(kBuiltinVariableIdLimit) && id < uint32_t(kVariableSlotBase))
            return Fail("variable id %u is neither a builtin nor a slot", unsigned(id));
        if (!(operand & 0x80000000u) && !PopCells(st, N, 1)) return false;
        if (!(operand & 0x20000000u)) return PopCells(st, N, 1);
        const int32_t target = VM_Field16(word);
        if (target == -9) return PopType(st, VM_VARIABLE);
        if (target == -10) return PopType(st, VM_VARIABLE) && PopType(st, VM_VARIABLE);
        return true;
    }

    // The pop shuffle moves bytes; only moves that keep every string and value
    // whole and once on the stack are accepted.
    bool Shuffle(Stack& st, uint32_t word) {
        const int s = VM_StackEntrySize(VM_Type2(word)) / 4;
        const int o = int(int8_t(word & 0xFF));
        const int adjust = int(int8_t((word >> 8) & 0xFF));
        if (s <= 0 || o < s || adjust < 0) return Fail("pop shuffle form not supported");
        if (st.size() < size_t(2 * o)) return Fail("the stack holds too little");
        // Cells are stored top last: cell k from the top is st[size - 1 - k].
        const Stack before = st;
        auto from = [&](int k) { return before[before.size() - 1 - size_t(k)]; };
        auto to = [&](int k) -> uint8_t& { return st[st.size() - 1 - size_t(k)]; };
        for (int k = 0; k < o; ++k) to(o - s + k) = from(o + k);
        for (int k = 0; k < s; ++k) to(o + k) = from(k);
        if (size_t(adjust) > st.size()) return Fail("pop shuffle leaves the stack");
        for (int k = 0; k < adjust; ++k) {
            if (st.back() != N) return Fail("pop shuffle drops a string or value");
            st.pop_back();
        }
        return Whole(st, before);
    }

    // Every value and with record is still contiguous and ordered, and no
    // reference was copied or lost (the drop removed plain cells only).
    bool Whole(const Stack& st, const Stack& before) {
        int counts[2][32] = {};
        for (uint8_t c : before) ++counts[0][c];
        for (uint8_t c : st) ++counts[1][c];
        for (int c = S; c < W0 + kWithCells; ++c) {
            if (counts[0][c] != counts[1][c]) return Fail("pop shuffle copies or loses a string or value");
        }
        for (size_t k = 0; k < st.size();) {
            const uint8_t c = st[st.size() - 1 - k];
            const int n = c >= W0 ? kWithCells : c >= V0 ? kValueCells : 1;
            const uint8_t first = c >= W0 ? uint8_t(W0) : c >= V0 ? uint8_t(V0) : c;
            if (c != first) return Fail("pop shuffle splits a value");
            for (int j = 0; j < n; ++j) {
                if (k + size_t(j) >= st.size() || st[st.size() - 1 - k - size_t(j)] != (n == 1 ? c : uint8_t(first + j)))
                    return Fail("pop shuffle splits a value");
            }
            k += size_t(n);
        }
        return true;
    }

    uint32_t OperatorResult(uint32_t t1, uint32_t t2) {
        if (t1 == VM_VARIABLE || t2 == VM_VARIABLE) return VM_VARIABLE;
        if (t1 == VM_STRING || t2 == VM_STRING) return VM_STRING;
        if (t1 == VM_DOUBLE || t2 == VM_DOUBLE || t1 == VM_FLOAT || t2 == VM_FLOAT) return VM_DOUBLE;
        if (t1 == VM_LONG || t2 == VM_LONG) return VM_LONG;
        return VM_INT;
    }

    // The ECMAScript forms push a value, or a Bool for the logical ones; the
    // typed forms push `typed`.
    static uint32_t ScriptResult(uint32_t opcode, uint32_t word, uint32_t typed) {
        const uint32_t form = (word >> 8) & 15;
        switch (opcode) {
            case OP_ADD: return form == 1 || form == 2 ? VM_VARIABLE : typed;
            case OP_SUB:
            case OP_MUL:
            case OP_DIV:
            case OP_MOD: return form == 1 ? VM_VARIABLE : typed;
            case OP_NEG: return form == 1 || form == 2 ? VM_VARIABLE : typed;
            case OP_NOT: return form == 1 ? VM_BOOL : form == 2 ? VM_VARIABLE : typed;
            case OP_CONV: return form & 1 ? VM_BOOL : form & 2 ? VM_VARIABLE : typed;
            case OP_AND:
            case OP_OR:
            case OP_XOR:
            case OP_SHL:
            case OP_SHR: return form != 0 ? VM_VARIABLE : typed;
            default: return typed;
        }
    }

    bool Target(int32_t from, uint32_t word, int32_t* target) {
        const int64_t t = int64_t(from) + 4 * int64_t(VM_BranchWords(word));
        if (t < 0 || t > size || (t < size && (t % 4 != 0 || indexOf[size_t(t / 4)] < 0)))
            return Fail("branch target 0x%llx is not an instruction", (unsigned long long)t);
        *target = int32_t(t);
        return true;
    }

    bool Flow(int32_t offset, const Stack& st) {
        if (st.size() * 4 > size_t(kMaxLevelStackBytes)) return Fail("the stack grows beyond %d bytes", kMaxLevelStackBytes);
        if (st.size() > maxCells) maxCells = st.size();
        if (offset >= size) {  // the code ends here
            if (!endSeen) endState = st;
            endSame = endSame && (!endSeen || endState == st);
            endSeen = true;
            return true;
        }
        if (offset % 4 != 0 || indexOf[size_t(offset / 4)] < 0) return Fail("0x%08x is not an instruction", unsigned(offset));
        const size_t n = size_t(indexOf[size_t(offset / 4)]);
        if (!seen[n]) {
            seen[n] = 1;
            states[n] = st;
            work.push_back(int32_t(n));
            return true;
        }
        if (states[n] != st) return Fail("the stack differs on the paths into 0x%08x", unsigned(offset));
        return true;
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
        states.assign(starts.size(), Stack());
        seen.assign(starts.size(), 0);
        return true;
    }

    bool Step(int32_t n) {
        const int32_t pc = starts[size_t(n)];
        at = pc;
        Stack st = states[size_t(n)];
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
                    return Fail("debugger strings are not available");
                } else if (t1 == VM_VARIABLE) {
                    if (!VariableReference(st, word, operand)) return false;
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
                if (t2 > VM_STRING || t2 == VM_FLOAT) return Fail("pop of a value of type %u", unsigned(t2));
                const uint32_t ref = opcode == OP_POP ? operand : 0xA0000000u;
                if (t1 == VM_INT) {
                    if (!PopType(st, t2) || !VariableReference(st, word, ref)) return false;
                } else if (t1 == VM_VARIABLE) {
                    if (!VariableReference(st, word, ref) || !PopType(st, t2)) return false;
                } else {
                    return Fail("pop of form %u", unsigned(t1));
                }
                break;
            }
            case OP_DUP:
                if ((word >> 8) & 0xFF) {
                    if (t1 == VM_VARIABLE) {
                        const size_t cells = size_t(((word >> 4) & 15) + (word & 15)) * kValueCells;
                        Stack copy = st;
                        for (size_t k = 0; k < cells; k += kValueCells) {
                            if (!PopType(copy, VM_VARIABLE)) return false;
                        }
                    }
                } else if (StackType(t1)) {
                    const int count = int(word & 0xFF) + 1;
                    Stack copy = st;
                    for (int k = 0; k < count; ++k) {
                        if (!PopType(copy, t1)) return false;
                    }
                    const size_t cells = st.size() - copy.size();
                    st.insert(st.end(), st.end() - long(cells), st.end());
                }
                break;
            case OP_CONV:
                if (!StackType(t1) || !StackType(t2)) return Fail("conv between types %u and %u", unsigned(t1), unsigned(t2));
                if (!PopType(st, t1) || !PushType(st, ScriptResult(opcode, word, t2))) return false;
                break;
            case OP_NEG:
            case OP_NOT:
                if (!PopType(st, t1) || !PushType(st, ScriptResult(opcode, word, t1))) return false;
                break;
            case OP_SET:
                if (!PopType(st, t1) || !PopType(st, t2)) return false;
                PushType(st, VM_BOOL);
                break;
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
            case OP_SHR:
                if (!PopType(st, t1) || !PopType(st, t2) || !PushType(st, ScriptResult(opcode, word, OperatorResult(t1, t2))))
                    return false;
                break;
            case OP_B:
                if (!Target(pc, word, &target)) return false;
                return Flow(target, st);
            case OP_BT:
            case OP_BF:
                if (!PopCells(st, N, 1) || !Target(pc, word, &target) || !Flow(target, st)) return false;
                break;
            case OP_CALL: {
                if (t1 != VM_INT) return Fail("call of type %u", unsigned(t1));
                const int32_t id = int32_t(operand);
                const int argc = int(word & 0xFFFF);
                if (id < 0 || (id < kScriptIndexBase && id >= Function_Count())) return Fail("function %d is not registered", id);
                if (id == kScriptExecuteIndex && argc < 1) return Fail("script_execute without a script");
                for (int k = 0; k < argc; ++k) {
                    if (!PopType(st, VM_VARIABLE)) return false;
                }
                // What the level holds while a call it made runs.
                leftovers.push_back({n, Entries(st)});
                PushType(st, VM_VARIABLE);
                break;
            }
            case OP_CALLV: {
                if (t1 != VM_VARIABLE) return Fail("call of type %u", unsigned(t1));
                const int argc = int(word & 0xFFFF) + 2;
                for (int k = 0; k < argc; ++k) {
                    if (!PopType(st, VM_VARIABLE)) return false;
                }
                PushType(st, VM_VARIABLE);
                break;
            }
            case OP_PUSHENV:
                if (!(word & 0x00800000u) ? !PopCells(st, N, 1) : !PopType(st, VM_VARIABLE)) return false;
                for (int k = kWithCells - 1; k >= 0; --k) st.push_back(uint8_t(W0 + k));
                if (!Target(pc, word, &target) || !Flow(target, st)) return false;
                break;
            case OP_POPENV:
                if (((word >> 16) & 0xFF) != 0xF0) {
                    if (!Target(pc, word, &target) || !Flow(target, st)) return false;
                }
                if (!PopCells(st, W0, kWithCells)) return false;
                break;
            case OP_RET:
                if (t1 != VM_SHORT && !PopType(st, t1)) return false;
                leftovers.push_back({n, Entries(st)});
                return true;
            case OP_EXIT:
                leftovers.push_back({n, Entries(st)});
                return true;
            case OP_POPZ:
                if (StackType(t1) && !PopType(st, t1)) return false;
                break;
            case OP_BREAK:
                if ((word & 0xFFFF) == 0xFFFF && (st.empty() || st.back() != N)) return Fail("array index check without an index");
                break;
            default:
                return Fail("unknown opcode 0x%02x", unsigned(opcode));
        }
        return Flow(next, st);
    }
};

}  // namespace

VMCheckResult VM_CheckBytecode(const uint32_t* words, int32_t size, int32_t start) {
    VMCheckResult r;
    Checker c;
    c.words = words;
    c.size = size;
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
    } else if (c.Flow(start, Stack())) {
        while (!c.work.empty() && c.error.empty()) {
            const int32_t n = c.work.back();
            c.work.pop_back();
            c.Step(n);
        }
    }
    if (c.endSeen && c.endSame) c.leftovers.push_back({int32_t(c.starts.size()), Checker::Entries(c.endState)});
    r.leftovers = std::move(c.leftovers);
    r.ok = c.error.empty();
    r.error = c.error;
    r.instructionCount = int32_t(c.starts.size());
    r.maxDepthBytes = int32_t(c.maxCells * 4);
    r.starts = std::move(c.starts);
    return r;
}
