// Calls the instance, collision and room builtins by name with a self, as
// compiled code does, over a live room of sprite-carrying instances.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "collision/geometry_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/room/room.h"
#include "runner/room/room_services.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"

namespace gametest {

// Runs a builtin by name from a test: the name becomes an index, the doubles become RValues, and
// the answer comes back as a number with its kind. The builtins are registered on first use, when
// place_meeting cannot be found. Tests build a Room first, fill it with Put and pass those
// instances as self, since the builtins work on the current room.
inline int Index(const char* name) {
    int index = -1;
    if (!Function_Find("place_meeting", &index)) Game_RegisterFunctions();
    Function_Find(name, &index);
    return index;
}

// The number is read from the value whatever the kind is, so for VALUE_OBJECT it holds the bits of
// a pointer.
struct Result {
    double value = 0;
    uint32_t kind = VALUE_UNDEFINED;
};

inline Result CallFull(CInstance* self, CInstance* other, const char* name, const std::vector<double>& arguments) {
    std::vector<RValue> args;
    for (double d : arguments) {
        RValue v{};
        RValue_SetReal(&v, d);
        args.push_back(v);
    }
    std::vector<RValue*> pointers;
    // Pointers are taken only once args is full, because push_back may move its elements.
    for (RValue& a : args) pointers.push_back(&a);
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    const int index = Index(name);
    EXPECT_GE(index, 0) << name << " is not registered";
    if (index >= 0) Function_CallByIndex(self, other, &out, int(args.size()), index, pointers.data());
    Result r{out.val, RValue_Kind(&out)};
    RValue_Free(&out);
    return r;
}
inline Result CallFull(CInstance* self, CInstance* other, const char* name, std::initializer_list<double> arguments) {
    return CallFull(self, other, name, std::vector<double>(arguments));
}

inline double Call(CInstance* self, const char* name, std::initializer_list<double> arguments) {
    return CallFull(self, nullptr, name, arguments).value;
}

// A live room made current; objects 0 (the fixture's), 1 and its child 2.
class Room : public geomtest::Geometry {
public:
    Room() {
        AddObject(1);
        AddObject(2, 0, 0x12, 1);
        room = new CRoom();
        room->m_width = 320;
        room->m_height = 240;
        Room_SetCurrent(room);
        box = AddSprite({0, 0, 15, 15}, 0, 0);
    }
    ~Room() {
        // The change lists and the current room are let go before the delete, so neither is left
        // naming freed memory.
        Run_ClearChangeLists();
        Room_SetCurrent(nullptr);
        delete room;
    }

    // An instance with a 16 x 16 box at (x, y).
    CInstance* Put(int object, float x, float y, bool solid = false) {
        CInstance* i = room->AddInstance(x, y, object);
        i->SetSpriteIndex(box);
        i->solid = solid ? 1 : 0;
        return i;
    }

    CRoom* room;
    int box;
};

}  // namespace gametest
