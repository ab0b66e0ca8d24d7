/*
 * Prints bytecode as text, one line per instruction, to a console. The dump loop walks the buffer
 * from offset 0, checks that an instruction and its operand fit, and hands it to the
 * single-instruction printer, whose result is the next offset. That printer does no bounds checks
 * of its own, so other callers must make sure the operand lies inside the buffer. Names of
 * strings, functions and variables are looked up while printing, and one that is not found prints
 * as empty text.
 */
#include "runner/vm/disassembler.h"

#include <cstring>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

// Column is the caller's running count and advances with the spaces; text already past the target
// gets no space at all.
void PadTo(tagIConsole* console, int& column, int target) {
    while (column < target) {
        console->Output(" ");
        ++column;
    }
}

const char* StringText(uint32_t index) {
    VMHooks& hooks = VM_Hooks();
    // Without a count hook the count is 0, so no index passes the test below and the text is
    // empty.
    const int count = hooks.stringCount ? hooks.stringCount() : 0;
    const char* text = index < uint32_t(count) && hooks.stringText ? hooks.stringText(int(index)) : nullptr;
    return text ? text : "";
}

}  // namespace

int32_t VM_DisassembleInstruction(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console) {
    const uint32_t word = words[offset / 4];
    const uint32_t opcode = VM_Opcode(word);
    const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    // A Double operand takes 8 bytes, so such an instruction at 0x10 ends at 0x1c.
    const int32_t next = offset + 4 + (VM_HasOperand(word) ? VM_DataTypeSize(t1) : 0);
    console->Output("%08x : ", unsigned(offset));
    // Eight hex digits and " : " make 11 columns. Twelve instruction bytes add 24, reaching 35,
    // which still leaves a space before the mnemonic at 36.
    int column = 11;
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    // Bytes go out in memory order, so on a little-endian machine the word 0x12345678 lists as
    // 78563412.
    for (int32_t at = offset; at < next; ++at, column += 2) console->Output("%02x", bytes[at]);
    PadTo(console, column, 36);
    const char* name = VM_OpcodeName(opcode);
    console->Output("%s", name);
    column += int(std::strlen(name));
    // Bit 0x80 without 0x20 means one type suffix, neither bit means two, and opcodes with 0x20,
    // the branches, get none.
    if ((opcode & 0xA0) == 0x80) {
        console->Output("%s", VM_TypeSuffix(t1));
        column += 2;
    } else if ((opcode & 0xA0) == 0) {
        console->Output("%s%s", VM_TypeSuffix(t1), VM_TypeSuffix(t2));
        column += 4;
    }
    PadTo(console, column, 46);
    const uint8_t* operand = bytes + offset + 4;
    uint32_t op32 = 0;
    if (VM_HasOperand(word) && VM_DataTypeSize(t1) >= 4) std::memcpy(&op32, operand, 4);
    if (VM_HasOperand(word)) {
        switch (t1) {
            case VM_DOUBLE: {
                double d;
                // Copied rather than dereferenced, since the operand is only sure to be aligned to
                // 4 bytes.
                std::memcpy(&d, operand, 8);
                console->Output("%f", d);
                break;
            }
            case VM_FLOAT: {
                float f;
                std::memcpy(&f, operand, 4);
                console->Output("%f", double(f));
                break;
            }
            case VM_INT:
                // Only indices below kScriptIndexBase have a builtin record; a script's index is
                // printed as a number.
                if (opcode == OP_CALL && int32_t(op32) >= 0 && int32_t(op32) < kScriptIndexBase) {
                    const BuiltinFunctionRecord* r = Function_Record(int32_t(op32));
                    console->Output("%s", r ? r->name : "");
                } else {
                    console->Output("%d", int32_t(op32));
                }
                break;
            case VM_LONG: {
                long long v;
                std::memcpy(&v, operand, 8);
                console->Output("%lld", v);
                break;
            }
            case VM_BOOL:
                console->Output("%s", op32 == 1 ? "true" : "false");
                break;
            case VM_VARIABLE:
                // Bit 29 says the word itself names the target. Bit 30 shifts that target by
                // 100000, so 5 becomes 100005, and the low 28 bits are the variable id.
                if (op32 & 0x20000000u) {
                    int32_t target = VM_Field16(word);
                    if (op32 & 0x40000000u) target += 100000;
                    const char* variable = Variable_GetName(codeName, target, int32_t(op32 & 0x0FFFFFFFu));
                    console->Output("$%s$", variable ? variable : "");
                } else {
                    console->Output("$unknown$");
                }
                break;
            case VM_STRING:
                console->Output("\"%s\"", StringText(op32));
                break;
            case VM_DEBUGSTRING: {
                // Its index is the word the interpreter reads after the
                // instruction, though the listing counts no operand bytes.
                uint32_t index;
                std::memcpy(&index, operand, 4);
                const char* text = index < uint32_t(VM_DebugStringCount) ? VM_DebugStrings[index] : nullptr;
                console->Output("\"%s\"", text ? text : "");
                break;
            }
            case VM_SHORT:
                console->Output("%d", VM_Field16(word));
                break;
            default:
                break;
        }
    } else if (opcode & 0x20) {
        // The distance counts words from the branch itself: -2 at offset 0x10 gives 0x08.
        console->Output("0x%08x", unsigned(offset + 4 * VM_BranchWords(word)));
    }
    console->Output("\n");
    return next;
}

void VM_DumpCode(const char* codeName, const VMBuffer* code, tagIConsole* console) {
    if (!code || !code->m_words) return;
    // An instruction whose operand would run past the end is not listed.
    for (int32_t offset = 0; offset + 4 <= code->m_size;) {
        const uint32_t word = code->m_words[offset / 4];
        const uint32_t type = VM_Type1(word);
        // A debug string counts 4 bytes here because the printer reads its index word, even though
        // the offset it returns does not skip that word.
        const int operand = VM_HasOperand(word) ? (type == VM_DEBUGSTRING ? 4 : VM_DataTypeSize(type)) : 0;
        if (offset + 4 + operand > code->m_size) break;
        offset = VM_DisassembleInstruction(codeName, code->m_words, offset, console);
    }
}
