// The map of beaten rooms: read once from the save file's "roomBEAT" keys
// into a map from room name to value, drawn as sMap with one tile per
// beaten room.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Room indices that can name a room; past the last room the name is "<undefined>".
constexpr double kRoomIndices = 255;

struct Tile {
    const CompiledAssetRef& room;
    double frame, dx, dy;
};

// In drawing order.
const Tile kTiles[] = {
    {rmFirstRoom, 0, 46, 87},     {rmSecondRoom, 0, 34, 95},   {rmWandRoom, 1, 50, 99},
    {rmThirdRoom, 2, 74, 87},     {rmSewerExt, 0, 46, 75},     {rmSewerBonus, 3, 46, 63},
    {rmGrassLand, 0, 74, 63},     {rmGrassLand2, 0, 86, 63},   {rmGrassLand3, 2, 98, 51},
    {rmGrassLand3A, 0, 110, 51},  {rmGrassLand3AB, 0, 110, 63}, {rmGrassLand3B, 0, 86, 51},
    {rmGrassLand4, 0, 86, 39},    {rmGrassShrine, 0, 74, 39},  {rmGrassSecret, 0, 74, 51},
    {rmGrassBonus, 3, 86, 27},    {rmLibrary1, 0, 46, 39},     {rmLibrary2, 2, 34, 27},
    {rmLibrary3, 1, 10, 39},      {rmLibrary4, 1, 10, 27},     {rmLibrary5, 0, 34, 15},
    {rmLibrary6, 0, 22, 15},      {rmLibrary7, 0, 46, 15},     {rmLibraryShrine, 0, 34, 3},
    {rmLibrarySecret, 1, 34, 51}, {rmLibraryBonus, 3, 74, 15},
};

// string(room_get_name(room)); the caller frees it.
RValue RoomName(const Scope& q, double room) {
    RValue arg[] = {RealValue(room)};
    RValue name = CallBuiltinValue(q.self, q.other, f::room_get_name, 1, arg);
    RValue text = CallBuiltinValue(q.self, q.other, f::string, 1, &name);
    RValue_Free(&name);
    return text;
}

}  // namespace

QBL_SCRIPT(scMapSetup) {
    // A save name that is not text opens the file with the empty name.
    RValue name = GlobalValue(v::saveName);
    if (RValue_Kind(&name) != VALUE_STRING) {
        RValue_Free(&name);
        RValue_SetString(&name, "");
    }
    RValue opened = CallBuiltinValue(q.self, q.other, f::ini_open, 1, &name);
    RValue_Free(&opened);
    RValue_Free(&name);
    q[v::roomUnlocked] = q.call(f::ds_map_create);
    for (q[v::i] = 0; lt(q[v::i], kRoomIndices); q[v::i] += 1) {
        RValue read[3] = {RoomName(q, q[v::i]), {}, RealValue(0)};
        RValue_SetString(&read[1], "roomBEAT");
        RValue beaten = CallBuiltinValue(q.self, q.other, f::ini_read_real, 3, read);
        // ds_map_add keeps the first value of a key: every index past the last room shares "<undefined>".
        RValue add[3] = {RealValue(q[v::roomUnlocked]), read[0], beaten};
        RValue added = CallBuiltinValue(q.self, q.other, f::ds_map_add, 3, add);
        RValue_Free(&added);
        RValue_Free(&beaten);
        RValue_Free(&read[0]);
        RValue_Free(&read[1]);
    }
    q.call(f::ini_close);
}

// The value read for the room's name, or undefined when the name is no key.
QBL_SCRIPT(room_beat) {
    RValue find[2] = {RealValue(q[v::roomUnlocked]), RoomName(q, Arg(argc, argv, 0))};
    RValue found = CallBuiltinValue(q.self, q.other, f::ds_map_find_value, 2, find);
    RValue_Free(&find[1]);
    if (const auto value = AnswerOf(found)) Return(result, *value);
}

QBL_SCRIPT(scMapDraw) {
    q.call(f::draw_sprite, index(sMap), 0, q[v::x], q[v::y]);
    for (const Tile& t : kTiles) {
        if (truth(q.run(qbl_Script_room_beat, index(t.room)))) {
            q.call(f::draw_sprite, index(sMapRooms), t.frame, q[v::x] + t.dx, q[v::y] + t.dy);
        }
    }
}

QBL_EVENT(oMap, Create_0) { q.run(qbl_Script_scMapSetup); }
QBL_EVENT(oMap, Other_5) { q.call(f::ds_map_destroy, q[v::roomUnlocked]); }
QBL_EVENT(oMap, Draw_0) { q.run(qbl_Script_scMapDraw); }
