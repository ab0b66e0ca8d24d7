// ECMAScript ToNumber as the numeric argument getters and the interpreter use
// it: strings are read as numeric literals, objects through their primitive
// value.
#pragma once

struct RValue;

// Status 0: result holds a real. 1: the value cannot be converted. 2: a
// conversion routine has thrown.
int F_JS_ToNumber(RValue* result, RValue* value);
