// The value operators that compiled game code calls for arithmetic on script
// values. A number on the left keeps its kind (int32 and int64 stay integers,
// bool stays bool); a plain number on the left gives a real; only addition
// takes strings. Wrong kinds are runtime errors.
#pragma once

#include <cstdint>

struct RValue;

// Compound form: changes left in place and returns it.
RValue* RValue_AddAssign(RValue* left, RValue* right);

// Binary forms: result = left op right; the operands are left unchanged.
RValue* RValue_Add_Value(RValue* result, const RValue* left, RValue* right);
RValue* RValue_Add_Real(RValue* result, const RValue* left, double right);
RValue* RValue_Add_Float(RValue* result, const RValue* left, float right);
RValue* RValue_Add_Int(RValue* result, const RValue* left, int32_t right);
RValue* RValue_Sub_Value(RValue* result, const RValue* left, RValue* right);
RValue* RValue_Sub_Real(RValue* result, const RValue* left, double right);
RValue* RValue_Sub_Int(RValue* result, const RValue* left, int32_t right);
RValue* RValue_Mul_Value(RValue* result, const RValue* left, RValue* right);
RValue* RValue_Mul_Real(RValue* result, const RValue* left, double right);
RValue* RValue_Mul_Int(RValue* result, const RValue* left, int32_t right);
RValue* RValue_Div_Value(RValue* result, const RValue* left, RValue* right);
RValue* RValue_Div_Real(RValue* result, const RValue* left, double right);

// A plain number on the left: the result is the real (number op right as a real).
RValue* RValue_IntAdd(RValue* result, int32_t left, RValue* right);
RValue* RValue_RealAdd(RValue* result, double left, RValue* right);
RValue* RValue_IntSub(RValue* result, int32_t left, RValue* right);
RValue* RValue_RealSub(RValue* result, double left, RValue* right);
RValue* RValue_IntMul(RValue* result, int32_t left, RValue* right);
RValue* RValue_RealMul(RValue* result, double left, RValue* right);

// result = the old value; the variable changes by 1.
void RValue_PostIncrement(RValue* variable, RValue* result);
void RValue_PostDecrement(RValue* variable, RValue* result);

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" through Error_Runtime.
void RValue_OperatorTypeError(const char* op, RValue* left, RValue* right);

// A growing memory-manager text.
struct GrowingText {
    char* data = nullptr;
    int capacity = 0;
    int length = 0;
};
// Appends the value's text form.
void RValue_AppendText(GrowingText* text, RValue* value);
