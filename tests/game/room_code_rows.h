// Room creation codes as their rooms' tables give them, one row per code: the
// instance it is bound to (object and place), and its stores in order: tags,
// values, copies of the instance's own constants and links (a trigger or a
// plate's parent), with the linked instance's object and place (and, for a
// link that names another room's instance, that room). A tag that changed
// would lose what existing saves hold under it.
#pragma once

#include <cstdint>
#include <vector>

namespace room_rows {

enum class Kind { Tag, Is, Link, LinkElsewhere, Own, GlobalOwn, Times };

struct Store {
    Kind kind;
    const char* var;
    double value;
    const char* text;  // a tag's suffix, a copied constant, a linked object
    double x, y;       // where the linked instance stands
    const char* room = nullptr;  // the room it stands in, when not the code's own
};

inline Store Tag(const char* suffix) { return {Kind::Tag, "ID", 0, suffix, 0, 0}; }
inline Store Is(const char* var, double value) { return {Kind::Is, var, value, nullptr, 0, 0}; }
inline Store Link(double id, const char* object, double x, double y) {
    return {Kind::Link, "targetTrigger", id, object, x, y};
}
// A trigger of another room: no instance of the code's room has its id.
inline Store LinkElsewhere(double id, const char* room, const char* object, double x, double y) {
    return {Kind::LinkElsewhere, "targetTrigger", id, object, x, y, room};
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
// The codes of the library area (884-1219).
const std::vector<Row>& LibraryArea();
// The codes of the test rooms off the route (1220-1259, 1264-1288).
const std::vector<Row>& TestRooms();

}  // namespace room_rows
