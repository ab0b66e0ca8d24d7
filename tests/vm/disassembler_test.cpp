// The listing of instructions, old-format renumbering and the debug line
// information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/debug_info.h"
#include "runner/vm/disassembler.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

// Collects the disassembler's console output as text and compares it with the expected listing,
// character by character where columns matter. Line lists one instruction from a vector of words
// and can also give the offset of the next. Other tests renumber old-format words in place, look
// up line entries and #line directives, and dump a whole buffer. Several tests set global tables
// or header flags that the listing reads, and put them back before they end.
struct Capture : tagIConsole {
    std::string text;
    bool Available() override { return true; }
    void Output(const char* format, ...) override {
        // A piece longer than 511 characters is cut here; the pieces are joined in the order they
        // arrive.
        char buffer[512];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
};

// The offset counts bytes from the start of the words, and so does the value stored in next.
std::string Line(std::vector<uint32_t> words, int32_t offset = 0, int32_t* next = nullptr) {
    Capture c;
    const int32_t n = VM_DisassembleInstruction("qbl_Object_o_Step_0", words.data(), offset, &c);
    if (next) *next = n;
    return c.text;
}

TEST(Disassembler, PushOfAVariableLinesUpItsColumns) {
    // The layout flag is global and is restored at the end, so that the other tests see it as it
    // was.
    const bool layout = g_Header.newLayout;
    g_Header.newLayout = true;
    Variable_ResetNames();
    Variable_InitNameTables(1, 1);
    Variable_RegisterName("score", VARIABLE_SCOPE_INSTANCE, 0);
    int32_t next = 0;
    // Target -1 in the word, id 100000 with bits 31 and 29.
    const std::string line = Line({0xC005FFFFu, 0xA00186A0u}, 0, &next);
    // The words are shown byte by byte as they lie in memory, low byte first, so 0xC005FFFF reads
    // ffff05c0. Nine spaces fill the hex field up to column 36, where the mnemonic starts; a
    // one-word instruction needs seventeen.
    EXPECT_EQ(line, "00000000 : ffff05c0a08601a0" + std::string(9, ' ') + "push.v" + std::string(4, ' ') + "$score$\n");
    EXPECT_EQ(next, 8);
    // Without bit 29 the target is on the stack.
    EXPECT_NE(Line({0xC005FFFFu, 0x800186A0u}).find("$unknown$"), std::string::npos);
    Variable_ResetNames();
    g_Header.newLayout = layout;
}

TEST(Disassembler, BranchTargetsSuffixesAndOperands) {
    // The low 23 bits are a signed distance in words from the branch itself. At offset 8, 0x7FFFFF
    // is -1 and leads to 4; at 16, a distance of 1 leads to 20, which is 0x14.
    std::vector<uint32_t> words = {0, 0, 0xB67FFFFFu, 0xB6000000u, 0xB6000001u};
    EXPECT_EQ(Line(words, 8), "00000008 : ffff7fb6" + std::string(17, ' ') + "b" + std::string(9, ' ') + "0x00000004\n");
    EXPECT_NE(Line(words, 12).find("0x0000000c\n"), std::string::npos);
    EXPECT_NE(Line(words, 16).find("0x00000014\n"), std::string::npos);
    // Two type suffixes for conv; none for a conditional branch.
    EXPECT_NE(Line({0x07520000u}).find("conv.i.v  "), std::string::npos);
    EXPECT_EQ(Line({0xB7000002u}).substr(36), "bt" + std::string(8, ' ') + "0x00000008\n");
    EXPECT_NE(Line({0x30000000u}).find("unknown"), std::string::npos);
    // Operands by type.
    struct Case {
        std::vector<uint32_t> words;
        const char* operand;
    };
    // Operands of two words have the low word first, as 1.5 shows. A Bool is true for 1 but not
    // for 2. The 16-bit operand lies in the instruction word itself, and a call id without a
    // builtin's name is printed as a number.
    const Case cases[] = {
        {{0xC0000000u, 0x00000000u, 0x3FF80000u}, "1.500000"},
        {{0xC0020000u, 0xFFFFFFF9u}, "-7"},
        {{0xC0030000u, 0xFFFFFFFEu, 0xFFFFFFFFu}, "-2"},
        {{0xC0040000u, 1u}, "true"},
        {{0xC0040000u, 2u}, "false"},
        {{0xC00F7FFFu}, "32767"},
        {{0xD9020000u, 100000u}, "100000"},
    };
    for (const Case& c : cases) {
        const std::string line = Line(c.words);
        // The operand starts at column 46: 36 for the mnemonic, then six characters and four
        // spaces.
        EXPECT_EQ(line.substr(46), std::string(c.operand) + "\n") << line;
    }
}

TEST(Disassembler, DebugStringPushNamesTheDebuggersText) {
    // The listing counts no operand bytes for it, but the text is the
    // debugger's entry of the index in the word after it (".ds" counts as
    // two columns, as every suffix does).
    const char* const texts[] = {"first", "watched"};
    VM_DebugStrings = texts;
    VM_DebugStringCount = 2;
    int32_t next = 0;
    EXPECT_EQ(Line({0xC0070000u, 1u}, 0, &next).substr(36), "push.ds" + std::string(4, ' ') + "\"watched\"\n");
    EXPECT_EQ(next, 4);
    EXPECT_EQ(Line({0xC0070000u, 2u}).substr(47), "\"\"\n") << "an index past the table";
    // The table is local to this test, so the global pointer must not outlive it.
    VM_DebugStrings = nullptr;
    VM_DebugStringCount = 0;
    EXPECT_EQ(Line({0xC0070000u, 0u}).substr(47), "\"\"\n") << "no table";
}

TEST(Disassembler, CallNamesItsBuiltin) {
    Function_Add("disasm_probe", nullptr, 0, false);
    // The function just added is the last one, so its index is the count less one.
    const int index = Function_Count() - 1;
    EXPECT_EQ(Line({0xD9020000u, uint32_t(index)}).substr(36), "call.i" + std::string(4, ' ') + "disasm_probe\n");
}

TEST(Disassembler, OldFormatWordsTakeTheNewNumbering) {
    // The third word is the operand of the pop and must be stepped over, not renumbered as an
    // instruction. The comparison 0x12 becomes 0x15 with kind 2 in its second byte.
    std::vector<uint32_t> words = {0x12000000u, 0x41250000u, 0x00000007u, 0xFF0F0000u};
    VM_RenumberOldBytecode(reinterpret_cast<uint8_t*>(words.data()), 16);
    EXPECT_EQ(words[0], 0x15000200u) << "a comparison becomes set with its kind";
    EXPECT_EQ(words[1], 0x45250000u) << "pop keeps its upper bits, types and operand";
    EXPECT_EQ(words[2], 7u);
    EXPECT_EQ(words[3], 0xFF0F0000u);
}

TEST(DebugInfo, LineEntriesAndDirectives) {
    // The pairs are a code offset and a source position. A lookup finds the last entry at or
    // before the offset, so 39 still belongs to the entry at 12, and -4 lies before the first and
    // finds none.
    const int32_t table[] = {0, 0, 12, 5, 40, 9};
    VMBuffer lines;
    lines.m_words = reinterpret_cast<const uint32_t*>(table);
    lines.m_size = sizeof table;
    EXPECT_EQ(DebugInfo_FindLineEntry(&lines, -4), nullptr);
    EXPECT_EQ(DebugInfo_FindLineEntry(&lines, 0)->offset, 0);
    EXPECT_EQ(DebugInfo_FindLineEntry(&lines, 12)->offset, 12);
    EXPECT_EQ(DebugInfo_FindLineEntry(&lines, 39)->offset, 12);
    EXPECT_EQ(DebugInfo_FindLineEntry(&lines, 40)->offset, 40);
    EXPECT_EQ(DebugInfo_FindLineEntry(nullptr, 40), nullptr);

    const char* source = "a = 1;\r\nb = 2;\n#line scr_thing 10\nc = 3;\nd = 4;\ne = 5;\n";
    VMLineEntry first{0, 2};
    EXPECT_EQ(DebugInfo_FindLineDirective(&first, source, nullptr), 1);
    // The carriage return before the line feed is not part of the line.
    EXPECT_STREQ(DebugInfo_GetSourceLine(&first, source), "a = 1;");
    const int c = int(std::string(source).find("c = 3"));
    VMLineEntry third{0, c};
    char* name = nullptr;
    EXPECT_EQ(DebugInfo_FindLineDirective(&third, source, &name), 10);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "scr_thing");
    // The name is allocated for the caller, who releases it with free.
    std::free(name);
    VMLineEntry fifth{0, c + 14};
    EXPECT_EQ(DebugInfo_FindLineDirective(&fifth, source, nullptr), 12);
    EXPECT_STREQ(DebugInfo_GetSourceLine(&fifth, source), "e = 5;");
    VMLineEntry second{0, 9};
    EXPECT_EQ(DebugInfo_FindLineDirective(&second, source, nullptr), 2);
    // A directive on the very first line is not one.
    VMLineEntry after{0, 20};
    EXPECT_EQ(DebugInfo_FindLineDirective(&after, "#line x 50\nfoo\nbar", nullptr), 3);
    EXPECT_STREQ(DebugInfo_GetSourceLine(nullptr, source), "<unknown source line>");
}

}  // namespace

namespace {

TEST(Disassembler, DumpListsEachInstructionOnceAndStopsAtATruncatedOne) {
    // push.i 5, b back to it, then a push.d whose operand the buffer cuts off.
    const uint32_t words[] = {0xC0020000u, 5u, 0xB67FFFFEu, 0xC0000000u, 0u};
    VMBuffer code;
    code.m_words = words;
    code.m_size = sizeof words;
    Capture c;
    VM_DumpCode("qbl_Test", &code, &c);
    EXPECT_EQ(c.text.substr(0, 11), "00000000 : ");
    EXPECT_NE(c.text.find("\n00000008 : feff7fb6"), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("0x00000000\n"), std::string::npos) << c.text;
    // Two lines mean that the branch back did not list the push again and that the cut-off
    // instruction was left out.
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), 2) << c.text;
}

}  // namespace
