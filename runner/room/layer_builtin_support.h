// What every layer, element and tilemap builtin shares: the first result and
// the count check, the room the builtins work on, layer and element
// arguments, and where a message goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/function_registry.h"

class CRoom;
struct CLayer;
struct CLayerElement;
struct RValue;

namespace layerb {

// The target room's template when one is chosen and exists, else the current room (or null).
CRoom* WorkingRoom();
// A line ending in a break goes to the debug console; any other message is a non-fatal error report.
void Say(const char* message);
// Sets the first result and checks the count; false (after the report) when wrong.
bool Begin(RValue* result, double first, int argc, int want, const char* message);
// The layer of argument n: by name when it is a string, else by id.
CLayer* LayerArg(CRoom* room, RValue* args, int n);
// The layer of argument 0 in the working room, or null after the row's message (if any).
CLayer* Layer0(RValue* args, const char* missing);
// The element of argument 0 in the working room when it is of that kind, else null.
CLayerElement* ElementOfKind(RValue* args, int32_t kind);
// Adds a new element to a layer of the working room, built when that room is
// the current one; the element id.
int32_t AddElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Removes the element of argument 0 from the working room whatever its kind,
// and its layer too when that is automatic and left empty.
void DestroyElement(RValue* args);

struct Row {
    const char* name;
    BuiltinFunction function;
    int count;
};
void AddRows(const Row* rows, size_t n);
template <size_t N>
void AddRows(const Row (&rows)[N]) {
    AddRows(rows, N);
}

// A builtin's name as a template argument, for the families whose messages
// are made from it.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

}  // namespace layerb

// The registrars of the element families, in registration order after the layer builtins.
void Layer_RegisterBackgroundSpriteFunctions();
void Layer_RegisterTilemapFunctions();
void Layer_RegisterTileDataFunctions();
void Layer_RegisterTileFunctions();
