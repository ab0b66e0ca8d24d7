/*
 * Converts script values to doubles and doubles back to text. Going in, F_JS_ToNumber picks by
 * kind, reads strings through TextToNumber and sends an object's primitive value through itself
 * once more. TextToNumber chooses one notation from the first characters, moves its pointer past
 * what that notation consumed, and keeps the value only if nothing but white space follows. Going
 * out, JS_NumberText wraps JS_NumberToText, which takes bare digits and an exponent from
 * std::to_chars and places the point itself.
 */
#include "runner/core/js_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runner/core/script_object_hooks.h"
#include "runner/core/unicode.h"
#include "runner/core/value.h"

namespace {

double NaNValue() { return std::numeric_limits<double>::quiet_NaN(); }

const char* SkipWhiteSpace(const char* p) {
    for (;;) {
        // Decoding moves p past the character, so the position before it is kept to be returned.
        const char* at = p;
        const uint32_t c = JS_UTF8Decode(&p);
        if (c == 0 || !JS_IsWhiteSpace(c)) return at;
    }
}

bool StartsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix in the decimal notation: sign, digits with an optional
// point (at least one digit), then an exponent only when it has digits.
const char* DecimalEnd(const char* p) {
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const char* digitsFrom = q;
    while (IsDigit(*q)) ++q;
    int digits = int(q - digitsFrom);
    if (*q == '.') {
        const char* fraction = ++q;
        while (IsDigit(*q)) ++q;
        digits += int(q - fraction);
    }
    // Returning the start means no number at all, as for "." or "+"; the caller tests for exactly
    // that.
    if (digits == 0) return p;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        // An exponent without digits is left unread: "1e+" ends after the 1, and the leftover "e+"
        // makes the whole string NaN.
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            q = e;
        }
    }
    return q;
}

// A numeric string: white space around it, hexadecimal wrapping to signed
// 32 bits, the infinities, else the decimal notation; anything else is NaN.
double TextToNumber(const char* text) {
    if (!text) return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (!*p) return 0.0;
    double value;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return NaNValue();
        uint32_t v = 0;
        // Unsigned arithmetic keeps the low 32 bits, so 0xFFFFFFFF becomes -1 and 0x100000001
        // becomes 1.
        for (; HexDigit(*p) >= 0; ++p) v = v * 16 + uint32_t(HexDigit(*p));
        value = double(int32_t(v));
    } else if (*p == 'I' || StartsWith(p, "-Infinity") || StartsWith(p, "+Infinity")) {
        if (StartsWith(p, "Infinity")) {
            value = INFINITY, p += 8;
        } else if (StartsWith(p, "+Infinity")) {
            value = INFINITY, p += 9;
        } else if (StartsWith(p, "-Infinity")) {
            value = -INFINITY, p += 9;
        } else {
            return NaNValue();
        }
    } else if (IsDigit(*p) || *p == '.' || *p == '-' || *p == '+') {
        const char* end = DecimalEnd(p);
        // strtod gets only the measured prefix, because by itself it also accepts signed
        // hexadecimal: "-0x10" is cut after "-0", and the "x10" left over gives NaN.
        value = std::strtod(std::string(p, size_t(end - p)).c_str(), nullptr);
        if (end == p) value = NaNValue();
        p = end;
    } else {
        return NaNValue();
    }
    return *SkipWhiteSpace(p) ? NaNValue() : value;
}

}  // namespace

int F_JS_ToNumber(RValue* result, RValue* value) {
    double d;
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL: d = value->val; break;
        case VALUE_INT32: d = value->v32; break;
        case VALUE_INT64: d = static_cast<double>(value->v64); break;
        case VALUE_STRING: d = TextToNumber(value->pRefString ? value->pRefString->m_thing : nullptr); break;
        case VALUE_UNDEFINED: d = NaNValue(); break;
        case VALUE_NULL: d = 0.0; break;
        case VALUE_OBJECT: {
            // Through the object's primitive value, which only the object runtime knows.
            if (!ScriptObject_Hooks().toPrimitive) return 1;
            RValue primitive;
            // Set before the call, so that freeing after a failed conversion does not read
            // uninitialised fields.
            primitive.v64 = 0, primitive.flags = 0, primitive.kind = VALUE_UNSET;
            const int status = ScriptObject_Hooks().toPrimitive(&primitive, value, 0);
            if (status != 0) {
                RValue_Free(&primitive);
                return status;
            }
            // A primitive that is still an object is refused, which limits the recursion to one
            // level. The inner call writes straight into result.
            const int inner = RValue_Kind(&primitive) == VALUE_OBJECT ? 1 : F_JS_ToNumber(result, &primitive);
            RValue_Free(&primitive);
            return inner == 1 ? 1 : 0;
        }
        // Other kinds leave the result as it was.
        default: return 0;
    }
    RValue_SetReal(result, d);
    return 0;
}

char* JS_NumberToText(char* buffer, const double* value, int digits, int size) {
    const double d = *value;
    // Ten bytes hold the longest fixed word, "-Infinity", with its terminator; other texts are
    // measured again once they are built.
    if (size < (digits > 0 ? digits : 0) + 10) return nullptr;
    if (std::isnan(d) || std::isinf(d) || d == 0) {
        const char* t = std::isnan(d) ? "NaN" : std::isinf(d) ? (d < 0 ? "-Infinity" : "Infinity") : (std::signbit(d) ? "-0" : "0");
        std::snprintf(buffer, size_t(size), "%s", t);
        return buffer + std::strlen(buffer);
    }
    // The digits d1...dk and the exponent n with the value 0.d1...dk x 10^n.
    char sci[64];
    const auto res = digits > 0 ? std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific, digits - 1)
                                : std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
    *res.ptr = 0;
    std::string ds;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') ds += *p;
    }
    while (ds.size() > 1 && ds.back() == '0') ds.pop_back();
    const int k = int(ds.size());
    // The scientific form has one digit before the point, hence the plus one: 1234.5 prints as
    // 1.2345e+03, giving digits 12345, k = 5 and n = 4, and the point goes after the fourth digit.
    const int n = std::atoi(p + 1) + 1;
    std::string out = d < 0 ? "-" : "";
    // Plain notation covers n from -5 to 21: 0.000001 has n = -5 and is written out, while 1e-7 (n
    // = -6) and 1e+21 (n = 22) keep an exponent.
    if (n < -5 || n > 21) {
        out += ds.substr(0, 1);
        if (k > 1) out += "." + ds.substr(1);
        out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
    } else if (n <= 0) {
        out += "0." + std::string(size_t(-n), '0') + ds;
    } else if (k > n) {
        out += ds.substr(0, size_t(n)) + "." + ds.substr(size_t(n));
    } else {
        out += ds + std::string(size_t(n - k), '0');
    }
    if (out.size() + 1 > size_t(size)) return nullptr;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer + out.size();
}

void JS_NumberText(double d, char* buffer, unsigned size) {
    if (size == 0) return;
    if (d == 0) d = 0.0;  // both zeros print as 0
    if (!JS_NumberToText(buffer, &d, 0, int(size))) buffer[0] = 0;
}
