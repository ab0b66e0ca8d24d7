// Room creation codes as data: each code is a straight run of stores into its
// own instance (or, for the controller, into global roomDesign), kept as a
// table row and applied in order by one routine. Each code is still an entry
// of its own name, so the runner binds code n to it and an error names it.
#pragma once

#include <cstddef>
#include <iterator>

#include "game/qbl.h"

namespace room_code {

enum class Form {
    Store,       // var = number (builtins through their setters)
    Tag,         // ID = object name + "_" + suffix
    Copy,        // var = own constant, kind and all
    CopyGlobal,  // global var = own constant
    Multiply,    // var *= number
};

struct Statement {
    Form form;
    const CompiledVariableRef* var;
    double value;
    const char* suffix;
    const CompiledVariableRef* source;
};

constexpr Statement Is(const CompiledVariableRef& var, double value) {
    return {Form::Store, &var, value, nullptr, nullptr};
}
constexpr Statement Tag(const char* suffix) { return {Form::Tag, &qbl::v::ID, 0, suffix, nullptr}; }
constexpr Statement Own(const CompiledVariableRef& var, const CompiledVariableRef& constant) {
    return {Form::Copy, &var, 0, nullptr, &constant};
}
constexpr Statement GlobalOwn(const CompiledVariableRef& var, const CompiledVariableRef& constant) {
    return {Form::CopyGlobal, &var, 0, nullptr, &constant};
}
constexpr Statement Times(const CompiledVariableRef& var, double by) {
    return {Form::Multiply, &var, by, nullptr, nullptr};
}

// Runs a code's statements on its instance under a stack-trace record of the
// entry's name at line 1, as every statement of a creation code stands there.
void Run(const char* entry, CInstance* self, const Statement* statements, size_t count);

}  // namespace room_code

#define QBL_ROOM_CODE(room, n, ...)                                                                      \
    void qbl_RoomCC_##room##_##n##_Create(CInstance* self, CInstance*) {                                 \
        static const room_code::Statement kStatements[] = {__VA_ARGS__};                                 \
        room_code::Run("qbl_RoomCC_" #room "_" #n "_Create", self, kStatements, std::size(kStatements)); \
    }

// A code without statements returns at once and links no stack-trace record.
#define QBL_EMPTY_ROOM_CODE(room, n) \
    void qbl_RoomCC_##room##_##n##_Create(CInstance*, CInstance*) {}
