// What the builtin-variable families share: the setter conversions, slot
// selection for array variables, and each family's registration.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"

class CInstance;
class CRoom;

namespace bvar {

// Halves to even; outside the 32-bit range the most negative integer.
inline int32_t RoundInt(double v) {
    const double r = std::nearbyint(v);
    return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : INT32_MIN;
}
// Single precision; values beyond its range become infinities.
inline float Narrow(double v) {
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}
inline double Real(RValue* v) { return RValue_ToReal(v); }
inline float Single(RValue* v) { return Narrow(RValue_ToReal(v)); }
inline int32_t Int(RValue* v) { return RoundInt(RValue_ToReal(v)); }
// Instance fields narrow to single precision before rounding.
inline int32_t FieldInt(RValue* v) { return RoundInt(Single(v)); }
inline bool Flag(RValue* v) { return Int(v) > 0.5; }
inline bool Nonzero(RValue* v) { return RoundInt(Single(v)) != 0; }
// An index outside [0, count) (a missing one included) selects slot 0.
inline int Slot(int32_t index, int count) { return (index >= 0 && index < count) ? index : 0; }

// Stores a new score-like value; the "no more" other event fires on the
// crossing from above 0 to 0 or below, after the store.
template <typename T>
void StoreAndFireOnCrossing(T& stored, T value, int otherEvent) {
    const T before = stored;
    stored = value;
    if (before > 0 && stored <= 0) Instance_PerformEventAll(EVENT_OTHER, otherEvent);
}

inline bool SetReal(RValue* result, double d) {
    RValue_SetReal(result, d);
    return true;
}
inline bool SetText(RValue* result, const char* text) {
    RValue_SetString(result, text ? text : "");
    return true;
}
// The value's text form (any kind).
std::string TextOf(RValue* v);
// The folder Variable_InitProgramDirectory recorded, with its separator.
const std::string& ProgramDirectory();

void Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter = nullptr);

// Families, in registration order.
void RegisterInstanceFields();
void RegisterPhysics();
void RegisterInstanceLast();
void RegisterArguments();
void RegisterRoomAndGame();
void RegisterBackgroundsAndViews();
void RegisterInputAndCaptions();
void RegisterTimeAndErrors();

}  // namespace bvar
