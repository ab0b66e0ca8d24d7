// The game's code is written against this header: entries named as the
// runner binds them, variables read and written by their bound ids, builtins
// called by their registry index, `with` over an object and its descendants,
// and the language's own rules for numbers (see game/README.md).
//
// Every value the game's scripts hold is a real. Comparisons go through
// gt/lt/ge/le/eq/ne (the 1e-10 tolerance), conditions through truth() (above
// 0.5), the operands of && and || through land()/lor() (truncated, above 0);
// plain C++ comparisons on game values are not used.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "runner/core/compiled_game.h"
#include "runner/core/stack_trace.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/instance.h"

class CInstance;

namespace qbl {

// ---- names bound when the data file is loaded ----------------------------

// Variables (instance, global and builtin) by name: qbl::v::xSpd.
namespace v {
#define QBL_VARIABLE(name) extern CompiledVariableRef name;
#include "game/names/variables.def"
#undef QBL_VARIABLE
}  // namespace v

// Builtin functions by name: qbl::f::place_meeting.
namespace f {
#define QBL_FUNCTION(name) extern CompiledFunctionRef name;
#include "game/names/functions.def"
#undef QBL_FUNCTION
}  // namespace f

// Objects, sprites, sounds and rooms by name (their own prefixes keep them apart): qbl::oWall.
#define QBL_ASSET(name) extern CompiledAssetRef name;
#include "game/names/assets.def"
#undef QBL_ASSET

// The special instances and the numbers scripts name.
constexpr double self_ = -1, other_ = -2, all = -3, noone = -4, global_ = -5;

// ---- the language's rules for numbers -------------------------------------

constexpr double kEpsilon = 1e-10;
inline bool gt(double a, double b) { return a - b > kEpsilon; }
inline bool lt(double a, double b) { return b - a > kEpsilon; }
inline bool ge(double a, double b) { return a - b >= -kEpsilon; }
inline bool le(double a, double b) { return a - b <= kEpsilon; }
inline bool eq(double a, double b) { return std::fabs(a - b) <= kEpsilon; }
inline bool ne(double a, double b) { return !eq(a, b); }
// `if (v)`.
inline bool truth(double v) { return v > 0.5; }
// One operand of && or ||.
inline bool operand(double v) { return std::trunc(v) > 0; }
inline bool land(double a, double b) { return operand(a) && operand(b); }
inline bool lor(double a, double b) { return operand(a) || operand(b); }
inline double b2r(bool b) { return b ? 1.0 : 0.0; }
// round(): to the nearest whole number, a half to the even neighbour.
inline double Round(double v) { return std::nearbyint(v); }
inline double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
inline double Abs(double v) { return std::fabs(v); }

// ---- variables ---------------------------------------------------------------

// A variable's value as a real: builtin variables through their getters,
// others from their slot. Reading a slot never written is the runtime error
// the language gives, and the run ends.
double Get(CInstance* inst, const CompiledVariableRef& var);
void Set(CInstance* inst, const CompiledVariableRef& var, double value);
// Get and Set for what the fast paths in the header leave.
double GetSlow(CInstance* inst, const CompiledVariableRef& var);
void SetSlow(CInstance* inst, const CompiledVariableRef& var, double value);
// Whether an instance variable has been given a value.
bool IsSet(CInstance* inst, const CompiledVariableRef& var);
double GetGlobal(const CompiledVariableRef& var);
void SetGlobal(const CompiledVariableRef& var, double value);
// A global that holds text (the few the game keeps: names and the version).
void SetGlobalText(const CompiledVariableRef& var, const char* text);
// A global's value as it stands (text, a real or undefined); the caller frees it.
RValue GlobalValue(const CompiledVariableRef& var);
// Another instance's variable: an instance id, or an object (its first
// instance when read, every instance when written). A read of nothing that
// exists is a runtime error.
double GetOn(double target, const CompiledVariableRef& var);
void SetOn(double target, const CompiledVariableRef& var, double value);

template <class Owner>
class Ref {
public:
    Ref(Owner owner, const CompiledVariableRef& var) : m_owner(owner), m_var(var) {}
    operator double() const { return Read(); }
    double operator()() const { return Read(); }
    Ref& operator=(double value) {
        Write(value);
        return *this;
    }
    Ref& operator=(const Ref& other) { return *this = other.Read(); }
    Ref& operator+=(double d) { return *this = Read() + d; }
    Ref& operator-=(double d) { return *this = Read() - d; }
    Ref& operator*=(double d) { return *this = Read() * d; }

private:
    double Read() const;
    void Write(double value) const;
    Owner m_owner;
    const CompiledVariableRef& m_var;
};

struct OnInstance {
    CInstance* inst;
};
struct OnTarget {
    double target;
};
struct OnGlobal {};
template <>
inline double Ref<OnInstance>::Read() const { return Get(m_owner.inst, m_var); }
template <>
inline void Ref<OnInstance>::Write(double value) const { Set(m_owner.inst, m_var, value); }
template <>
inline double Ref<OnTarget>::Read() const { return GetOn(m_owner.target, m_var); }
template <>
inline void Ref<OnTarget>::Write(double value) const { SetOn(m_owner.target, m_var, value); }
template <>
inline double Ref<OnGlobal>::Read() const { return GetGlobal(m_var); }
template <>
inline void Ref<OnGlobal>::Write(double value) const { SetGlobal(m_var, value); }

inline Ref<OnGlobal> global(const CompiledVariableRef& var) { return {OnGlobal{}, var}; }
inline Ref<OnTarget> of(double target, const CompiledVariableRef& var) { return {OnTarget{target}, var}; }
inline double index(const CompiledAssetRef& asset) { return asset.index; }

// ---- builtins and scripts ------------------------------------------------------

// A builtin by its bound index; the result as a real (undefined reads 0).
double CallBuiltin(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, const double* args);
// A builtin's result as the runner leaves it, for the few places that tell
// undefined apart (an audio builtin with audio off answers nothing) or pass a
// string on; the caller frees it (RValue_Free).
RValue CallBuiltinValue(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, RValue* args);
RValue RealValue(double d);
// Stores a value as it stands (a real or undefined) in an instance variable.
void SetValue(CInstance* inst, const CompiledVariableRef& var, const RValue& value);
// Stores text in an instance variable (a save tag).
void SetText(CInstance* inst, const CompiledVariableRef& var, const char* text);
// Element n of an instance's array variable as a real (a read past its end
// is the language's runtime error); a write grows the array.
double GetAt(CInstance* inst, const CompiledVariableRef& var, int n);
void SetAt(CInstance* inst, const CompiledVariableRef& var, int n, double value);
// A variable as the runner holds it (text, a real, or unset when never
// written), for builtins that take text; the caller frees it.
RValue ValueOf(CInstance* inst, const CompiledVariableRef& var);
RValue GlobalValueOf(const CompiledVariableRef& var);
RValue TextValue(const char* text);
// Entry n of an instance's array variable as the runner holds it (undefined
// when missing; the caller frees it), and written as a value stands.
RValue GetElementValue(CInstance* inst, const CompiledVariableRef& var, int n);
void SetElement(CInstance* inst, const CompiledVariableRef& var, int n, const RValue& value);
// A script entry called with real arguments; its result as a real.
double CallScript(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args);
// The same, with the result as the script left it (undefined when it gave none); the caller frees it.
RValue CallScriptValue(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args);
// Argument n of a script as a real (0 past the count given).
double Arg(int argc, RValue** argv, int n);
void Return(RValue* result, double value);

// `with (target) { ... }`: the body runs with each instance as self and the
// instance that ran the `with` as other, in the runner's instance order; a
// body that returns false ends the loop (`break`).
struct Scope;
template <class Body>
void With(CInstance* self, CInstance* other, double target, Body body);

// The real a builtin gave, or none for undefined; frees the value.
std::optional<double> AnswerOf(RValue& r);

// ---- narrowed `with` loops ---------------------------------------------------
// Two forms of `with (object)` for the loops that look at every unit from
// every unit. Each visits exactly the members the plain loop's body would act
// on, in the plain loop's order, and skips only members on which the body
// would do nothing. Both rely on the body creating, destroying, activating and
// deactivating no instance (moves and variable writes are fine): the physics
// loops only move units.

// An inclusive rectangle in room pixels.
struct Area {
    double left, top, right, bottom;
};
// An instance's bounding box grown by gx on the left and right and gy on the top and bottom.
Area BoxOf(CInstance* inst, double gx, double gy);

// `with (object)` whose body does nothing to a member unless the member's
// box meets area() (as it stands when the member comes up). area() is read
// again after every visit.
template <class AreaFn, class Body>
void WithNear(CInstance* self, CInstance* other, double object, AreaFn area, Body body);

// `with (object)` whose body does nothing to a member whose variable `var`
// holds a real other than `value`, after reading the variables `reads`
// (which the body reads of every member, so a member where one is unset is
// visited for the body to report it).
template <class Body>
void WithWhere(CInstance* self, CInstance* other, double object, const CompiledVariableRef& var, double value,
               std::initializer_list<const CompiledVariableRef*> reads, Body body);

// `with (object)` for a pass that reads each member once and makes,
// destroys, activates and deactivates nothing (moves and variable writes are
// fine): the plain loop's members in its order, each member's instance and
// its slots of `reads` (up to four instance variables) asked for from memory
// a few members ahead of its visit.
template <class Body>
void WithAhead(CInstance* self, CInstance* other, double object, std::initializer_list<const CompiledVariableRef*> reads,
               Body body);

// Off, both run as the plain `with` (tests compare the two); on at start.
void SetNarrowing(bool on);
bool Narrowing();

// ---- opaque frames ------------------------------------------------------------
// The cell of the frame draw_sprite_ext(sprite, image, ...) draws (its size
// and origin in texels), when the runner knows that frame fills all of it with
// fully opaque texels and textures are point-sampled; none otherwise.
struct FrameCell {
    double width, height, xOrigin, yOrigin;
};
std::optional<FrameCell> OpaqueFrame(double sprite, double image);
// draw_sprite_part_ext(sprite, image, left, top, width, height, x, y, 1, 1,
// colour, 1) of a frame OpaqueFrame answered for, straight to the sprite.
void DrawOpaqueFramePart(double sprite, double image, double left, double top, double width, double height, double x,
                         double y, double colour);

// ---- memory ---------------------------------------------------------------------
// Asks for the slots of instance variables of an instance from memory at
// once: each slot of an instance lies on a line of its own, and an entry that
// reads many of them one after another otherwise waits on each in turn.
void PrefetchSlots(const CInstance* inst, std::initializer_list<const CompiledVariableRef*> vars);
// Where an instance variable's slot lies while the instance lives (to ask
// for it later without reading the instance); null when it has none yet.
const void* SlotAddress(const CInstance* inst, const CompiledVariableRef& var);

// What sprite_get_number(sprite) answers, without the call.
double SpriteFrameCount(double sprite);

// ---- draw order -----------------------------------------------------------------
// The instances of objects `pick` accepts that the room's draw walk of a view
// draws, last drawn first: the room's active list ascends in depth and the walk
// draws it from its end, each instance that is visible, active and not marked.
// False, with none, without a room or for a room drawn by layers.
bool DrawnLastFirst(bool (*pick)(double object), std::vector<CInstance*>* out);

// One argument of Scope::callValue and Scope::callv.
inline RValue ArgValue(double d) { return RealValue(d); }
inline RValue ArgValue(int n) { return RealValue(n); }
inline RValue ArgValue(const char* text) { return TextValue(text); }
inline RValue ArgValue(const std::string& text) { return TextValue(text.c_str()); }
inline RValue ArgValue(const RValue& v) { return v; }

// What an entry's body works with: its self and other.
struct Scope {
    CInstance* self;
    CInstance* other;

    Ref<OnInstance> operator[](const CompiledVariableRef& var) const { return {OnInstance{self}, var}; }
    template <class... A>
    double call(const CompiledFunctionRef& fn, A... a) const {
        const double args[] = {static_cast<double>(a)..., 0.0};
        return CallBuiltin(self, other, fn, static_cast<int>(sizeof...(A)), args);
    }
    // A builtin whose arguments may be reals, text (const char*, std::string)
    // or values as the runner holds them (RValue, lent: not freed here); its
    // result as the runner leaves it, which the caller frees.
    template <class... A>
    RValue callValue(const CompiledFunctionRef& fn, const A&... a) const {
        RValue args[] = {ArgValue(a)..., RealValue(0)};
        const bool owned[] = {!std::is_same_v<A, RValue>..., false};
        RValue r = CallBuiltinValue(self, other, fn, static_cast<int>(sizeof...(A)), args);
        for (size_t i = 0; i < sizeof...(A); ++i) {
            if (owned[i]) RValue_Free(&args[i]);
        }
        return r;
    }
    // The same with the result as a real (undefined reads 0).
    template <class... A>
    double callv(const CompiledFunctionRef& fn, const A&... a) const {
        RValue r = callValue(fn, a...);
        return AnswerOf(r).value_or(0);
    }
    // A builtin's real result, or none when it leaves its result undefined.
    template <class... A>
    std::optional<double> answer(const CompiledFunctionRef& fn, A... a) const {
        RValue args[] = {RealValue(static_cast<double>(a))..., RealValue(0)};
        RValue r = CallBuiltinValue(self, other, fn, static_cast<int>(sizeof...(A)), args);
        return AnswerOf(r);
    }
    // draw_sprite_ext with reals, as call(f::draw_sprite_ext, ...) runs it
    // (the builtin itself while it is replaced), without boxing them.
    void drawSpriteExt(double sprite, double image, double x, double y, double xscale, double yscale, double rot,
                       double colour, double alpha) const;
    template <class... A>
    double run(CompiledScriptFn script, A... a) const {
        const double args[] = {static_cast<double>(a)..., 0.0};
        return CallScript(self, other, script, static_cast<int>(sizeof...(A)), args);
    }
    template <class Body>
    void with(double target, Body body) const {
        With(self, other, target, body);
    }
    template <class AreaFn, class Body>
    void withNear(double target, AreaFn area, Body body) const {
        WithNear(self, other, target, area, body);
    }
    template <class Body>
    void withAhead(double target, std::initializer_list<const CompiledVariableRef*> reads, Body body) const {
        WithAhead(self, other, target, reads, body);
    }
    template <class Body>
    void withWhere(double target, const CompiledVariableRef& var, double value,
                   std::initializer_list<const CompiledVariableRef*> reads, Body body) const {
        WithWhere(self, other, target, var, value, reads, body);
    }
    // event_inherited(): the parent's event of the running event.
    void inherited() const;
};

namespace detail {
class WithLoop {
public:
    WithLoop(CInstance* self, CInstance* other, double target);
    ~WithLoop() { With_End(&m_record, &self, &other); }
    WithLoop(const WithLoop&) = delete;
    WithLoop& operator=(const WithLoop&) = delete;
    // Moves to the next instance; false at the end.
    bool Next() {
        if (m_first) {
            m_first = false;
            return m_count > 0;
        }
        return m_count > 0 && With_Next(&m_record, &self);
    }
    CInstance* self;
    CInstance* other;

private:
    WithRecord m_record;
    int m_count;
    bool m_first = true;
};
// The cores of WithNear and WithWhere: visit() answers false for `break`.
using VisitFn = bool (*)(void* context, CInstance* member);
using AreaFnPtr = Area (*)(void* context);
void WithNearCore(CInstance* self, int32_t object, AreaFnPtr area, VisitFn visit, void* context);
void WithWhereCore(CInstance* self, int32_t object, const CompiledVariableRef& var, double value,
                   std::initializer_list<const CompiledVariableRef*> reads, VisitFn visit, void* context);
void WithAheadCore(CInstance* self, int32_t object, std::initializer_list<const CompiledVariableRef*> reads,
                   VisitFn visit, void* context);

template <class Body>
bool RunBody(Body& body, const Scope& inner) {
    if constexpr (std::is_same_v<decltype(body(inner)), bool>) {
        return body(inner);
    } else {
        body(inner);
        return true;
    }
}

template <class Body>
struct Visitor {
    CInstance* self;
    Body& body;
    static bool Visit(void* context, CInstance* member) {
        auto* v = static_cast<Visitor*>(context);
        return RunBody(v->body, Scope{member, v->self});
    }
};
}  // namespace detail

template <class AreaFn, class Body>
void WithNear(CInstance* self, CInstance* other, double object, AreaFn area, Body body) {
    if (!Narrowing()) return With(self, other, object, body);
    struct Context : detail::Visitor<Body> {
        AreaFn& area;
    } context{{self, body}, area};
    detail::WithNearCore(
        self, static_cast<int32_t>(object), [](void* c) { return static_cast<Context*>(c)->area(); },
        &detail::Visitor<Body>::Visit, &context);
}

template <class Body>
void WithWhere(CInstance* self, CInstance* other, double object, const CompiledVariableRef& var, double value,
               std::initializer_list<const CompiledVariableRef*> reads, Body body) {
    if (!Narrowing()) return With(self, other, object, body);
    detail::Visitor<Body> context{self, body};
    detail::WithWhereCore(self, static_cast<int32_t>(object), var, value, reads, &detail::Visitor<Body>::Visit,
                          &context);
}

template <class Body>
void WithAhead(CInstance* self, CInstance* other, double object, std::initializer_list<const CompiledVariableRef*> reads,
               Body body) {
    if (!Narrowing()) return With(self, other, object, body);
    detail::Visitor<Body> context{self, body};
    detail::WithAheadCore(self, static_cast<int32_t>(object), reads, &detail::Visitor<Body>::Visit, &context);
}

// The physics reads and writes instance variables more than anything else:
// a slot holding a real is read, and one holding no reference written, here;
// so are the builtins the physics, the particles and the shadows read most,
// from the instance's fields as their getters give them.
inline double Get(CInstance* inst, const CompiledVariableRef& var) {
    if (var.id >= kVariableSlotBase) {
        const RValue& slot = inst->GetSlotRef(var.id - kVariableSlotBase);
        if (RValue_Kind(&slot) == VALUE_REAL) return slot.val;
    } else if (inst) {
        if (&var == &v::x) return inst->x;
        if (&var == &v::y) return inst->y;
        if (&var == &v::id) return inst->id;
        if (&var == &v::sprite_index) return inst->sprite_index;
        if (&var == &v::image_index) return inst->image_index;
        if (&var == &v::image_xscale) return inst->image_xscale;
        if (&var == &v::image_yscale) return inst->image_yscale;
        if (&var == &v::visible) return inst->visible;
        if (&var == &v::object_index) return inst->object_index;
    }
    return GetSlow(inst, var);
}

inline void Set(CInstance* inst, const CompiledVariableRef& var, double value) {
    if (var.id >= kVariableSlotBase) {
        RValue& slot = inst->GetSlotRef(var.id - kVariableSlotBase);
        if (!RValue_HoldsRef(&slot)) {
            slot.val = value;
            slot.flags = 0;
            slot.kind = VALUE_REAL;
            return;
        }
    }
    SetSlow(inst, var, value);
}

template <class Body>
void With(CInstance* self, CInstance* other, double target, Body body) {
    detail::WithLoop loop(self, other, target);
    while (loop.Next()) {
        const Scope inner{loop.self, loop.other};
        if constexpr (std::is_same_v<decltype(body(inner)), bool>) {
            if (!body(inner)) break;
        } else {
            body(inner);
        }
    }
}

}  // namespace qbl

// ---- entries --------------------------------------------------------------------
// An entry with statements links a stack-trace record for as long as it runs;
// its line is where the entry's body starts here. The body is a function of
// its own so that the record is in place before anything runs.

#define QBL_SCRIPT(name)                                                                                         \
    static void qbl_body_##name(const qbl::Scope& q, int argc, RValue** argv, RValue* result);                   \
    RValue* qbl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv) {        \
        StackTraceScope trace("qbl_Script_" #name, __LINE__);                                                    \
        qbl_body_##name(qbl::Scope{self, other}, argc, argv, result);                                            \
        return result;                                                                                           \
    }                                                                                                            \
    static void qbl_body_##name(const qbl::Scope& q, [[maybe_unused]] int argc, [[maybe_unused]] RValue** argv, \
                                [[maybe_unused]] RValue* result)

#define QBL_EVENT(object, event)                                                      \
    static void qbl_body_##object##_##event(const qbl::Scope& q);                    \
    void qbl_Object_##object##_##event(CInstance* self, CInstance* other) {           \
        StackTraceScope trace("qbl_Object_" #object "_" #event, __LINE__);           \
        qbl_body_##object##_##event(qbl::Scope{self, other});                        \
    }                                                                                 \
    static void qbl_body_##object##_##event(const qbl::Scope& q)

// Entries without statements push no record.
#define QBL_EMPTY_EVENT(object, event) \
    void qbl_Object_##object##_##event(CInstance*, CInstance*) {}
#define QBL_EMPTY_SCRIPT(name) \
    RValue* qbl_Script_##name(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

#include "game/entries.h"
