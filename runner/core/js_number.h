// ECMAScript ToNumber as the numeric argument getters and the interpreter use
// it: strings are read as numeric literals, objects through their primitive
// value.
#pragma once

struct RValue;

// Status 0: result holds a real. 1: the value cannot be converted. 2: a
// conversion routine has thrown.
int F_JS_ToNumber(RValue* result, RValue* value);

// ECMAScript Number::toString of a number: the shortest digits that read
// back, placed by the exponent ("NaN", "Infinity", "0" for both zeros).
void JS_NumberText(double d, char* buffer, unsigned size);
// The same for finite numbers other than zero with a digit count of 0, or
// that many significant digits; the terminator's position, or null when the
// buffer (at least the digit count plus 10 bytes) is too small.
char* JS_NumberToText(char* buffer, const double* value, int digits, int size);
