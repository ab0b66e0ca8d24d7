// Setters and getters of one field of a layer element, made from the field,
// how the value is read and shown, and the builtin's name (their count
// messages are made from it).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/room/layer_builtin_support.h"
#include "runner/room/layer_model.h"

class CInstance;

namespace layerb {

enum class Read { I, F, B, FLow32, FNotZero };
enum class Show { Real, Bool, Signed, Unsigned };

// Background elements keep their fields in their own record, which may be missing.
struct BackgroundKind {
    using Record = CLayerBackground;
    static Record* Of(CLayerElement* e) {
        return e && e->kind == kLayerElementBackground ? static_cast<CLayerBackgroundElement*>(e)->background : nullptr;
    }
};
struct SpriteKind {
    using Record = CLayerSpriteElement;
    static Record* Of(CLayerElement* e) { return e && e->kind == kLayerElementSprite ? static_cast<Record*>(e) : nullptr; }
};
struct TileKind {
    using Record = CLayerTileElement;
    static Record* Of(CLayerElement* e) { return e && e->kind == kLayerElementTile ? static_cast<Record*>(e) : nullptr; }
};

// name() - wrong number of arguments, or "name"() - ... for the quoted family.
std::string CountMessage(const char* name, bool quoted);
CLayerElement* Element0(RValue* args);

// A real truncated toward zero, of which the low 32 bits are kept.
inline uint32_t Low32(float f) {
    const double d = std::trunc(double(f));
    if (!(std::fabs(d) < 9.2e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

template <typename T, Read R>
void Store(T& field, RValue* args) {
    if constexpr (R == Read::I) field = static_cast<T>(ZZGI32(args, 1));
    else if constexpr (R == Read::F) field = ZZGF(args, 1);
    else if constexpr (R == Read::B) field = ZZGB(args, 1);
    else if constexpr (R == Read::FLow32) field = Low32(ZZGF(args, 1));
    else field = ZZGF(args, 1) != 0;
}

template <typename T, Show S>
double Shown(const T& field) {
    if constexpr (S == Show::Bool) return field ? 1 : 0;
    else if constexpr (S == Show::Signed) return double(static_cast<int32_t>(field));
    else if constexpr (S == Show::Unsigned) return double(static_cast<uint32_t>(field));
    else return double(field);
}

template <class K, auto Field, Read R, Name N, bool Quoted>
void Setter(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 2) return Say(CountMessage(N.text, Quoted).c_str());
    if (typename K::Record* r = K::Of(Element0(args))) Store<std::remove_reference_t<decltype(r->*Field)>, R>(r->*Field, args);
}

// A getter's "missing" value, a whole number: held as an integer because not
// every compiler we build with takes a floating-point template argument.
struct MissingValue {
    int value;
    constexpr MissingValue(double d) : value(int(d)) {}
};

// A getter's first result is its "missing" value.
template <class K, auto Field, Show S, MissingValue Missing, Name N, bool Quoted>
void Getter(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, double(Missing.value));
    if (argc != 1) return Say(CountMessage(N.text, Quoted).c_str());
    if (const typename K::Record* r = K::Of(Element0(args))) RValue_SetReal(result, Shown<std::remove_cvref_t<decltype(r->*Field)>, S>(r->*Field));
}

template <class K, auto Field, Read R, Name N, bool Quoted = false>
constexpr Row SetRow() {
    return Row{N.text, &Setter<K, Field, R, N, Quoted>, 2};
}
template <class K, auto Field, Show S, MissingValue Missing, Name N, bool Quoted = false>
constexpr Row GetRow() {
    return Row{N.text, &Getter<K, Field, S, Missing, N, Quoted>, 1};
}

}  // namespace layerb
