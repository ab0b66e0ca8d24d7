// Room creation codes as their rooms' tables give them, one row per code: the
// instance it is bound to (object and place), and its stores in order: tags,
// values, copies of the instance's own constants and links (a trigger or a
// plate's parent), with the linked instance's object and place. A tag that
// changed would lose what existing saves hold under it.
#pragma once

#include <cstdint>
#include <vector>

namespace room_rows {

enum class Kind { Tag, Is, Link, Own, GlobalOwn, Times };

struct Store {
    Kind kind;
    const char* var;
    double value;
    const char* text;  // a tag's suffix, a copied constant, a linked object
    double x, y;       // where the linked instance stands
};

inline Store Tag(const char* suffix) { return {Kind::Tag, "ID", 0, suffix, 0, 0}; }
inline Store Is(const char* var, double value) { return {Kind::Is, var, value, nullptr, 0, 0}; }
inline Store Link(double id, const char* object, double x, double y) {
    return {Kind::Link, "targetTrigger", id, object, x, y};
}
inline Store Parent(double id, const char* object, double x, double y) {
    return {Kind::Link, "parent", id, object, x, y};
}
inline Store Own(const char* var, const char* constant) { return {Kind::Own, var, 0, constant, 0, 0}; }
inline Store GlobalOwn(const char* var, const char* constant) { return {Kind::GlobalOwn, var, 0, constant, 0, 0}; }
inline Store Times(const char* var, double by) { return {Kind::Times, var, by, nullptr, 0, 0}; }

struct Row {
    int code;
    const char* room;
    int32_t id;
    const char* object;
    double x, y;
    std::vector<Store> stores;  // none: a code without statements
};

// The dust's create gives 20 motes before its code multiplies them.
constexpr double kDustMotes = 20;

// The codes of the rooms from the main shaft to the first grass room (542-685).
const std::vector<Row>& FirstRooms();
// The codes of the grass area after its first room (686-883) and of the
// bramble room (1260-1263).
const std::vector<Row>& GrassArea();

}  // namespace room_rows
