#include "runner/core/js_number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runner/core/value.h"

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool AllDigits(const std::string& s, size_t from, size_t to, int (*isDigit)(int)) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (!isDigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// A numeric literal: blanks around it are allowed, an empty text is 0, and
// anything else that is not a literal is NaN.
double TextToNumber(const char* text) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!text) return 0.0;
    size_t a = 0, b = std::strlen(text);
    while (a < b && IsBlank(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && IsBlank(static_cast<unsigned char>(text[b - 1]))) --b;
    const std::string s(text + a, b - a);
    if (s.empty()) return 0.0;
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        if (!AllDigits(s, 2, s.size(), isxdigit)) return nan;
        double v = 0.0;
        for (size_t i = 2; i < s.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
            v = v * 16.0 + (c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return v;
    }
    // sign? digits [. digits] | . digits, then an optional exponent
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const size_t intStart = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    bool digits = i > intStart;
    if (i < s.size() && s[i] == '.') {
        const size_t fracStart = ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        digits = digits || i > fracStart;
    }
    if (!digits) return nan;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!AllDigits(s, i, s.size(), isdigit)) return nan;
        i = s.size();
    }
    if (i != s.size()) return nan;
    return std::strtod(s.c_str(), nullptr);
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
        case VALUE_UNDEFINED: d = std::numeric_limits<double>::quiet_NaN(); break;
        case VALUE_NULL: d = 0.0; break;
        // Objects convert through their primitive value, which only the object runtime knows.
        default: return 1;
    }
    RValue_SetReal(result, d);
    return 0;
}
