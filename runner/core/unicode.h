// Character classes of Unicode code points: the general category, the
// canonical combining class and the simple case mappings of a property
// table written at build time, and the white space of script text.
#pragma once

#include <cstdint>

// General categories in the standard's order; 0 unassigned.
enum UnicodeCategory : uint8_t {
    UC_Cn = 0, UC_Lu, UC_Ll, UC_Lt, UC_Lm, UC_Lo, UC_Mn, UC_Mc, UC_Me, UC_Nd, UC_Nl, UC_No, UC_Pc, UC_Pd, UC_Ps,
    UC_Pe, UC_Pi, UC_Pf, UC_Po, UC_Sm, UC_Sc, UC_Sk, UC_So, UC_Zs, UC_Zl, UC_Zp, UC_Cc, UC_Cf, UC_Cs, UC_Co
};

struct UnicodeRecord {
    uint16_t category;
    uint8_t combining;
    int32_t upper;  // simple mappings, as the difference from the code point
    int32_t lower;
};

// The record of a code point (record 0 above 0x10FFFF).
const UnicodeRecord& JS_UnicodeProperties(uint32_t codePoint);
inline int JS_UnicodeCategory(uint32_t codePoint) { return JS_UnicodeProperties(codePoint).category; }
uint32_t JS_UnicodeToUpper(uint32_t codePoint);
uint32_t JS_UnicodeToLower(uint32_t codePoint);
// The Unicode version of the table.
const char* JS_UnicodeVersion();

// White space of script text (what ToNumber skips): the ASCII blanks, U+00A0
// and U+2028, and from U+00A1 on the categories Mc and Zs to Co.
bool JS_IsWhiteSpace(uint32_t codePoint);

// The code point of the UTF-8 sequence at *p, moving *p past it; 0 at the
// terminator, where *p stays. A sequence that the terminator cuts short ends
// there (its bits so far are the code point). Not validated further.
uint32_t JS_UTF8Decode(const char** p);
