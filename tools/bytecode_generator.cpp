/*
 * Maps each pair of bytes to one instruction template and a parameter, so the same input gives the
 * same words. Branch templates are emitted without a distance and patched after the loop, when the
 * start of each template is known. A last odd byte is ignored, and empty input gives no words.
 */
#include "tools/bytecode_generator.h"

namespace qbw {

std::vector<uint32_t> GenerateBytecode(const uint8_t* data, size_t size, int32_t builtin) {
    std::vector<uint32_t> words;
    std::vector<size_t> starts;
    std::vector<std::pair<size_t, uint8_t>> branches;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t t = data[i] % 34, p = data[i + 1];
        const uint32_t slot = 100000u + (p % 8);
        // One start per pair, so a branch cannot land on an operand word or on the second
        // instruction of template 32.
        starts.push_back(words.size());
        auto add = [&](std::initializer_list<uint32_t> w) { words.insert(words.end(), w); };
        switch (t) {
            case 0: add({0xC0000000u, 0, 0x40000000u | p}); break;
            case 1: add({0xC0020000u, uint32_t(int8_t(p))}); break;
            case 2: add({0xC0060000u, p % 4u}); break;
            case 3: add({0xC0040000u, p & 1u}); break;
            case 4: add({0xC00F0000u | uint32_t(uint16_t(int8_t(p)))}); break;
            // Operands are laid out as the assembler does it: 0xFFFF is target -1, and 0xA0000000
            // means no index and a target held in the word.
            case 5: add({0xC005FFFFu, 0xA0000000u | slot}); break;
            case 6: add({0xC005FFFBu, 0xA0000000u | slot}); break;
            case 7: add({0xC005FFF9u, 0xA0000000u | (100000u + p % 4)}); break;
            case 8: add({0xC005FFFEu, 0xA0000000u | slot}); break;
            case 9: add({0x4555FFFFu, 0xA0000000u | slot}); break;
            case 10: add({0x4555FFFBu, 0xA0000000u | slot}); break;
            case 11: add({0x4555FFF9u, 0xA0000000u | (100000u + p % 4)}); break;
            case 12: add({0x4502FFFBu, 0xA0000000u | slot}); break;
            case 13: add({0x9E050000u}); break;
            case 14: add({0x9E020000u}); break;
            case 15: add({0x9E000000u}); break;
            case 16: add({0x9E060000u}); break;
            case 17: add({0x86050000u | (p % 2u)}); break;
            case 18: add({0x86020000u}); break;
            case 19: add({0x07520000u}); break;
            case 20: add({0xD9020000u | (p % 3u), uint32_t(builtin)}); break;
            case 21: add({0xD9020000u | (p % 3u), 100000u}); break;
            case 22: add({0xD9020000u | (1u + p % 2u), 499999u}); break;
            // The place is noted before the word is added, so it is the index of the branch
            // itself.
            case 23: branches.push_back({words.size(), p}); add({0xB6000000u}); break;
            case 24: branches.push_back({words.size(), p}); add({0xB7000000u}); break;
            case 25: branches.push_back({words.size(), p}); add({0xB8000000u}); break;
            case 26: branches.push_back({words.size(), p}); add({0xBA000000u}); break;
            case 27: branches.push_back({words.size(), p}); add({0xBB000000u}); break;
            case 28: add({0xBBF00000u}); break;
            case 29: add({0x9C050000u}); break;
            case 30: add({0x9D0F0000u}); break;
            case 31: add({0x455F0000u | (p % 6u)}); break;
            // Pushes a target and then a variable whose target comes from the stack: -6 to 1, or
            // for p above 200 an instance id, as 201 gives 1 - 6 + 100006 = 100001.
            case 32: add({0xC0020000u, uint32_t(int32_t(p % 8) - 6 + (p > 200 ? 100006 : 0)), 0xC005FFFFu, 0x80000000u | slot}); break;
            default: add({0xFFFFFFFFu}); break;
        }
    }
    for (const auto& [at, p] : branches) {
        // One choice more than there are templates stands for the end of the code: with three
        // templates p = 5 picks the second and p = 7 the end.
        const size_t target = starts.empty() ? 0 : (p % (starts.size() + 1) == starts.size() ? words.size() : starts[p % (starts.size() + 1)]);
        words[at] |= uint32_t(int32_t(target) - int32_t(at)) & 0x7FFFFFu;
    }
    return words;
}

}  // namespace qbw
