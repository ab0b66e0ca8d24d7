// Every registered builtin called with the values a script can pass it: a
// game written with our writer (script objects on, a physics room with every
// kind of layer) is loaded in process with its window and device, and each
// builtin is called as a debugger watch calls code (errors only marked, a
// deadline, a memory budget) with argument lists drawn from a table of
// hostile values. A frame of the game after each builtin's calls uses what
// they left behind. The builtins are those registered at start-up and after
// the load, and both variants of each family that swaps its functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"

class CInstance;

namespace qbw {

// The hostile values, in table order.
enum SweepValue : uint8_t {
    kSweepNaN,
    kSweepInfinity,
    kSweepMinusInfinity,
    kSweepZero,  // also the id 0, which the sweep keeps alive for every kind
    kSweepMinusZero,
    kSweepBig,       // 1e30
    kSweepMinusBig,  // -1e30
    kSweepHuge,      // 1e300, past a float
    kSweepMinusHuge,
    kSweepInt32Max,  // 2^31 - 1 as a real
    kSweepInt32Min,  // -2^31 as a real
    kSweepTwo31,     // 2^31
    kSweepTwo53,
    kSweepMinusOne,  // also the id -1
    kSweepHalf,
    kSweepDenormal,  // 1e-320
    kSweepEmptyText,
    kSweepLongText,    // 70,000 letters
    kSweepNumberText,  // "12"
    kSweepUndefined,
    kSweepBool,        // true
    kSweepInt32Top,    // the int32 kind at its limits
    kSweepInt32Bottom,
    kSweepInt64Top,  // the int64 kind at its limits
    kSweepInt64Bottom,
    kSweepEmptyArray,
    kSweepArrayOfArrays,
    kSweepPointer,       // ptr(12), as a script makes one
    kSweepScriptObject,  // an empty struct
    kSweepFreedInstance,
    kSweepFreedList,
    kSweepFreedBuffer,
    kSweepFreedSurface,
    kSweepFreedSprite,
    kSweepHugeId,  // 2^32 + 100001: an instance id in its low 32 bits
    kSweepValueCount
};
const char* SweepValueName(int value);

// A builtin as the sweep calls it: a copy of its record, and the variant of
// its family to select first (-1: none; 0: without checks, 1: with checks).
struct SweepBuiltin {
    BuiltinFunctionRecord record;
    int variant = -1;
};

// Builtins never called, each with its reason.
struct SweepSkip {
    const char* name;
    const char* reason;
};
const std::vector<SweepSkip>& SweepSkips();
const char* SweepSkipReason(const char* name);  // null when it is called

// How many arguments a builtin is given: its registered count, or for one
// registered with -1: 0 to 9, 12, 13, 16, 17, 21, 22 (around the counts
// their texts name) and a long list of 64.
std::vector<int> SweepArgumentCounts(const BuiltinFunctionRecord& record);

// Argument lists of `count` values: every value in every place, each value
// in one place among zeros (ids that stay alive), and `mixed` lists of
// values drawn from the table by a generator seeded with `seed`. `values`
// limits the first two kinds to those values (empty: all).
std::vector<std::vector<uint8_t>> SweepArgumentLists(int count, const std::vector<uint8_t>& values, int mixed,
                                                     uint64_t seed);

class BuiltinSweep {
public:
    BuiltinSweep() = default;
    ~BuiltinSweep();
    BuiltinSweep(const BuiltinSweep&) = delete;
    BuiltinSweep& operator=(const BuiltinSweep&) = delete;

    // Writes and loads the game with the save area, game folder and working
    // folder in `folder`, makes the window and device, starts the room and
    // the resources the ids name; false with the reason. Once per process.
    bool Start(const std::string& folder, std::string* error);

    // The builtins to call, skips left out, in registry order.
    const std::vector<SweepBuiltin>& Builtins() const { return m_builtins; }

    // Calls the builtin with these values as a watch would; the call's text
    // is what a sanitizer report, an exit or a hang prints.
    void Call(const SweepBuiltin& builtin, const std::vector<uint8_t>& values);
    // The same with values of the caller's (given up to the call); the
    // result into *out when given (the caller's to free). True when the
    // call marked an error.
    bool CallWith(const SweepBuiltin& builtin, std::vector<RValue> values, RValue* out);
    // The first builtin of that name (with checks, for a family); null when none.
    const SweepBuiltin* Find(const char* name) const;
    // A frame of the game (its room drawn), then the room and the self
    // instance set back where a call moved them.
    void Frame();

    // A builtin by name with real arguments, outside the sweep (set-up).
    double CallByName(const char* name, const std::vector<double>& args);

    // The value of the table (owned by *out).
    void MakeValue(int value, RValue* out);

private:
    void Repair();
    CInstance* Self();

    std::vector<SweepBuiltin> m_builtins;
    std::vector<double> m_freedIds;  // by value, from kSweepFreedInstance
    int32_t m_selfId = -1;
    int m_room = 0;
    int m_object = 0;
    std::vector<std::pair<std::string, BuiltinFunction>> m_checkedFamily;  // the variants the load installed
    bool m_started = false;
};

// The call running now ("" outside one): what the sweep prints when the
// process ends, hangs or a sanitizer stops it inside a call.
const char* SweepCurrentCall();

}  // namespace qbw
