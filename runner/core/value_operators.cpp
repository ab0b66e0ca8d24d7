/*
 * Does arithmetic, compound addition and post-increment on script values, with the kind of the
 * left operand choosing real, wrapping integer or string work. The two Apply functions change the
 * left value in place; the Binary functions run them on a temporary copy and then assign that to
 * the result, so the exported wrappers only pick an operator and an operand form. A plain number
 * on the left skips this dispatch and is computed as a real. The type error renders both operands
 * as text in growing blocks and frees them after the report.
 */
#include "runner/core/value_operators.h"

#include <algorithm>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

namespace {

enum class Op { Add, Sub, Mul, Div };

// The binary forms use these compound spellings too, so a failing a - b is reported with "-=".
const char* OpText(Op op) {
    switch (op) {
        case Op::Add: return "+=";
        case Op::Sub: return "-=";
        case Op::Mul: return "*=";
        case Op::Div: return "/=";
    }
    return "";
}

// Chooses the error for a string plus a non-string: number kinds get a message of their own, while
// the rest fall through to the general type error.
bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

double RealOp(Op op, double a, double b) {
    switch (op) {
        case Op::Add: return a + b;
        case Op::Sub: return a - b;
        case Op::Mul: return a * b;
        case Op::Div: return a / b;  // IEEE: infinities and NaN, no error
    }
    return a;
}

// Integer arithmetic wraps; division truncates toward zero. A zero divisor is
// a runtime error and leaves *a unchanged; the most negative value over -1
// wraps to itself.
template <typename T, typename U>
void IntOp(Op op, T* a, T b) {
    // Signed overflow is undefined in C++, so the sums are done unsigned and cast back: for int32,
    // 2147483647 + 1 becomes 2147483648 unsigned and returns as -2147483648.
    const U ua = static_cast<U>(*a);
    const U ub = static_cast<U>(b);
    switch (op) {
        case Op::Add: *a = static_cast<T>(ua + ub); return;
        case Op::Sub: *a = static_cast<T>(ua - ub); return;
        case Op::Mul: *a = static_cast<T>(ua * ub); return;
        // A divisor of -1 is done as an unsigned negation, because the most negative value divided
        // by -1 does not fit the signed type and can trap on the processor.
        case Op::Div:
            if (b == 0) {
                Error_Runtime("DoDiv :: Divide by zero");
                return;
            }
            *a = (b == -1) ? static_cast<T>(U(0) - ua) : static_cast<T>(*a / b);
            return;
    }
}

// A value that holds nothing to release, ready to be assigned to.
RValue Blank() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}

// The compound form with a value on the right.
void ApplyValue(Op op, RValue* left, RValue* right) {
    switch (RValue_Kind(left)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // Only val changes, so a bool holding 1 plus 1 stays a bool whose val is 2.
            left->val = RealOp(op, left->val, RValue_ToReal(right));
            return;
        case VALUE_INT32:
            IntOp<int32_t, uint32_t>(op, &left->v32, RValue_ToInt32(right));
            return;
        case VALUE_INT64:
            IntOp<int64_t, uint64_t>(op, &left->v64, RValue_ToInt64(right));
            return;
        case VALUE_STRING:
            if (op != Op::Add) break;
            if (RValue_Kind(right) == VALUE_STRING) {
                const char* a = left->pRefString ? left->pRefString->m_thing : nullptr;
                const char* b = right->pRefString ? right->pRefString->m_thing : nullptr;
                // The join goes into a block of its own before left is set, because a points into
                // left's present string, and with x += x so does b. A null join is stored as an
                // empty string.
                char* joined = String_Concat(a, b);
                RValue_SetString(left, joined ? joined : "");
                MemoryManager::Free(joined);
                return;
            }
            if (IsNumberKind(RValue_Kind(right))) {
                Error_Runtime("unable to add a number to string");
                return;
            }
            break;
        default:
            break;
    }
    RValue_OperatorTypeError(OpText(op), left, right);
}

// The compound form with a plain number on the right (an int, or a real/float).
void ApplyNumber(Op op, RValue* left, double real, int32_t integer, bool isInt) {
    switch (RValue_Kind(left)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            left->val = RealOp(op, left->val, isInt ? static_cast<double>(integer) : real);
            return;
        case VALUE_INT32:
            // The real is truncated before the operation, not after it: int32 7 times 1.5 gives 7,
            // and int32 5 over 0.5 has a divisor of 0 and reports a divide by zero.
            IntOp<int32_t, uint32_t>(op, &left->v32, isInt ? integer : Real_TruncInt32(real));
            return;
        case VALUE_INT64:
            IntOp<int64_t, uint64_t>(op, &left->v64, isInt ? integer : Real_TruncInt64(real));
            return;
        case VALUE_STRING:
            if (op == Op::Add) {
                Error_Runtime("unable to add a number to string");
                return;
            }
            break;
        default:
            if (op == Op::Add) return;  // other kinds plus a plain number stay as they are
            break;
    }
    RValue shown{};  // the plain number shows as a real
    shown.val = isInt ? static_cast<double>(integer) : real;
    RValue_OperatorTypeError(OpText(op), left, &shown);
}

// result = left op right, on a temporary copy of left.
RValue* BinaryValue(Op op, RValue* result, const RValue* left, RValue* right) {
    // Working on temp lets result be the same value as left or right, since result is written only
    // after both have been read. When the operation reports an error and returns, temp still
    // equals left, so result becomes a copy of left.
    RValue temp = Blank();
    RValue_Assign(&temp, left);
    ApplyValue(op, &temp, right);
    RValue_Assign(result, &temp);
    RValue_Free(&temp);
    return result;
}

RValue* BinaryNumber(Op op, RValue* result, const RValue* left, double real, int32_t integer, bool isInt) {
    RValue temp = Blank();
    RValue_Assign(&temp, left);
    ApplyNumber(op, &temp, real, integer, isInt);
    RValue_Assign(result, &temp);
    RValue_Free(&temp);
    return result;
}

// The right kind does not carry over: 5 minus an int32 2 gives the real 3.0, and an int64 beyond
// 2^53 may lose its lowest digits.
RValue* NumberLeft(Op op, RValue* result, double left, RValue* right) {
    const double r = RValue_ToReal(right);  // before result is touched: it may be right
    RValue_SetReal(result, RealOp(op, left, r));
    return result;
}

void Step(RValue* variable, RValue* result, int delta, const char* op) {
    // Must come before the change, so that result gets the old value: an int32 5 gives result 5
    // and leaves 6 in the variable. For kinds that cannot step, result already holds the copy when
    // the error is reported.
    RValue_Assign(result, variable);
    switch (RValue_Kind(variable)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            variable->val += delta;
            return;
        case VALUE_INT32:
            IntOp<int32_t, uint32_t>(Op::Add, &variable->v32, delta);
            return;
        case VALUE_INT64:
            IntOp<int64_t, uint64_t>(Op::Add, &variable->v64, delta);
            return;
        default:
            RValue_OperatorTypeError(op, variable, variable);
            return;
    }
}

}  // namespace

RValue* RValue_AddAssign(RValue* left, RValue* right) {
    ApplyValue(Op::Add, left, right);
    return left;
}

RValue* RValue_Add_Value(RValue* r, const RValue* l, RValue* v) { return BinaryValue(Op::Add, r, l, v); }
RValue* RValue_Add_Real(RValue* r, const RValue* l, double d) { return BinaryNumber(Op::Add, r, l, d, 0, false); }
RValue* RValue_Add_Float(RValue* r, const RValue* l, float f) { return BinaryNumber(Op::Add, r, l, f, 0, false); }
// The flag tells ApplyNumber which of the two number arguments counts; the other is a placeholder
// 0.
RValue* RValue_Add_Int(RValue* r, const RValue* l, int32_t i) { return BinaryNumber(Op::Add, r, l, 0, i, true); }
RValue* RValue_Sub_Value(RValue* r, const RValue* l, RValue* v) { return BinaryValue(Op::Sub, r, l, v); }
RValue* RValue_Sub_Real(RValue* r, const RValue* l, double d) { return BinaryNumber(Op::Sub, r, l, d, 0, false); }
RValue* RValue_Sub_Int(RValue* r, const RValue* l, int32_t i) { return BinaryNumber(Op::Sub, r, l, 0, i, true); }
RValue* RValue_Mul_Value(RValue* r, const RValue* l, RValue* v) { return BinaryValue(Op::Mul, r, l, v); }
RValue* RValue_Mul_Real(RValue* r, const RValue* l, double d) { return BinaryNumber(Op::Mul, r, l, d, 0, false); }
RValue* RValue_Mul_Int(RValue* r, const RValue* l, int32_t i) { return BinaryNumber(Op::Mul, r, l, 0, i, true); }
RValue* RValue_Div_Value(RValue* r, const RValue* l, RValue* v) { return BinaryValue(Op::Div, r, l, v); }
RValue* RValue_Div_Real(RValue* r, const RValue* l, double d) { return BinaryNumber(Op::Div, r, l, d, 0, false); }

RValue* RValue_IntAdd(RValue* r, int32_t l, RValue* v) { return NumberLeft(Op::Add, r, l, v); }
RValue* RValue_RealAdd(RValue* r, double l, RValue* v) { return NumberLeft(Op::Add, r, l, v); }
RValue* RValue_IntSub(RValue* r, int32_t l, RValue* v) { return NumberLeft(Op::Sub, r, l, v); }
RValue* RValue_RealSub(RValue* r, double l, RValue* v) { return NumberLeft(Op::Sub, r, l, v); }
RValue* RValue_IntMul(RValue* r, int32_t l, RValue* v) { return NumberLeft(Op::Mul, r, l, v); }
RValue* RValue_RealMul(RValue* r, double l, RValue* v) { return NumberLeft(Op::Mul, r, l, v); }

void RValue_PostIncrement(RValue* variable, RValue* result) { Step(variable, result, 1, "++"); }
void RValue_PostDecrement(RValue* variable, RValue* result) { Step(variable, result, -1, "--"); }

void RValue_OperatorTypeError(const char* op, RValue* left, RValue* right) {
    GrowingText lhs;
    GrowingText rhs;
    RValue_AppendText(&lhs, left);
    RValue_AppendText(&rhs, right);
    // Both data pointers are set by now, as the first append allocates even for an empty text.
    Error_Runtime("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, lhs.data,
                  static_cast<int>(RValue_Kind(left)), rhs.data, static_cast<int>(RValue_Kind(right)));
    MemoryManager::Free(lhs.data);
    MemoryManager::Free(rhs.data);
}

void RValue_AppendText(GrowingText* text, RValue* value) {
    size_t scratchCapacity = 256;
    char* scratch = static_cast<char*>(QB_ALLOC(scratchCapacity, false));
    scratch[0] = '\0';
    char* end = scratch;
    // The conversion may replace the block as it grows, so scratch is passed by reference, and
    // both the length and the final free must use its value after the call.
    RValue_ToString(end, scratch, scratchCapacity, value);
    const int converted = static_cast<int>(std::strlen(scratch));
    // Asks for one byte more than the text and its NUL need, so with capacity 6 and length 3, two
    // more characters already cause growth. An empty buffer gives -1 here and so always allocates.
    if ((text->capacity - 1) - text->length < converted + 1) {
        const int base = text->capacity != 0 ? text->capacity : converted + 1;
        // The second bound covers a text too long for growth by half: capacity 6, length 3 and 20
        // new characters give max(9, 36) = 36. A first text of 3 characters gets 6 bytes.
        const int capacity = std::max(base * 3 / 2, (text->length + converted + 1) * 3 / 2);
        char* grown = static_cast<char*>(QB_ALLOC(static_cast<size_t>(capacity), false));
        if (text->data) std::memcpy(grown, text->data, static_cast<size_t>(text->length) + 1);
        MemoryManager::Free(text->data);
        text->data = grown;
        text->capacity = capacity;
    }
    // Starts on the old NUL and brings the new one along, keeping data terminated at length.
    std::memcpy(text->data + text->length, scratch, static_cast<size_t>(converted) + 1);
    text->length += converted;
    MemoryManager::Free(scratch);
}
