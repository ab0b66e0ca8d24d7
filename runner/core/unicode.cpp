/*
 * Looks up code points in a generated two-level table and builds case mapping and the white space
 * test on it; the UTF-8 decoder works alone, without the table.
 */
#include "runner/core/unicode.h"

namespace {

#include "unicode_table.inc"

}  // namespace

const UnicodeRecord& JS_UnicodeProperties(uint32_t c) {
    if (c > 0x10FFFF) return kUnicodeRecords[0];
    // The high bits pick a block and the low byte a place in it: U+0141 reads entry 0x41 of block
    // 1.
    return kUnicodeRecords[kUnicodeSecond[kUnicodeFirst[c >> 8] + (c & 0xFF)]];
}

uint32_t JS_UnicodeToUpper(uint32_t c) { return uint32_t(int64_t(c) + JS_UnicodeProperties(c).upper); }
uint32_t JS_UnicodeToLower(uint32_t c) { return uint32_t(int64_t(c) + JS_UnicodeProperties(c).lower); }
const char* JS_UnicodeVersion() { return kUnicodeVersion; }

bool JS_IsWhiteSpace(uint32_t c) {
    switch (c) {
        case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028: return true;
        default: break;
    }
    // Control characters (Cc) lie between Zs and Co, so without this U+0001 would count as white
    // space.
    if (c < 161) return false;
    const int category = JS_UnicodeCategory(c);
    return category == UC_Mc || (category >= UC_Zs && category <= UC_Co);
}

uint32_t JS_UTF8Decode(const char** p) {
    const auto* s = reinterpret_cast<const unsigned char*>(*p);
    const uint32_t lead = s[0];
    if (lead == 0) return 0;
    int more = 0;
    uint32_t c = lead;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, c = lead & 0x07;
    }
    int n = 1;
    // C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    for (; more > 0 && s[n] != 0; --more, ++n) c = (c << 6) | (s[n] & 0x3F);
    *p += n;
    return c;
}
