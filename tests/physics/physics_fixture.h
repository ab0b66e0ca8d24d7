// A live room with a physics world made current, objects with native
// collision events, the physics builtins called by name, and the reports
// (script errors and the debug console) kept for the tests to read.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "collision/geometry_fixture.h"
#include "room/game_builtin_call.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/object/event_lists.h"
#include "runner/object/object.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_services.h"
#include "runner/physics/physics_world.h"
#include "runner/room/live_rooms.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/room.h"
#include "support/test_support.h"

namespace phytest {

// What the native collision events saw: "self other points" per call.
inline std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}

inline const BuiltinVariableRecord* VariableRecord(const char* name) {
    if (Variable_BuiltIn_Find("phy_rotation") < 0) Variable_BuiltIn_Init();
    return Variable_BuiltIn_Record(Variable_BuiltIn_Find(name));
}

inline double Variable(CInstance* self, const char* name, int32_t index = 0, bool* found = nullptr) {
    const BuiltinVariableRecord* r = VariableRecord(name);
    RValue out{};
    const bool ok = r && r->getter && r->getter(self, index, &out);
    if (found) *found = ok;
    const double d = ok ? RValue_ToReal(&out) : 0;
    RValue_Free(&out);
    return d;
}

inline bool SetVariable(CInstance* self, const char* name, double value) {
    const BuiltinVariableRecord* r = VariableRecord(name);
    RValue v{};
    RValue_SetReal(&v, value);
    const bool ok = r && r->setter && r->setter(self, 0, &v);
    RValue_Free(&v);
    return ok;
}

// The collision event of every object in these tests: notes who met whom
// and how many contact points the collision has.
inline void NoteCollision(CInstance* self, CInstance* other) {
    Seen().push_back(std::to_string(self->id) + " " + std::to_string(other->id) + " " +
                     std::to_string(int(Variable(self, "phy_collision_points"))));
}

class Physics : public ::testing::Test {
public:
    Physics() : m_launch(g_Launch) {
        g_Launch.headless = true;
        Physics_InstallAssertHandler();
        int index = -1;
        if (!Function_Find("physics_world_create", &index)) Physics_RegisterFunctions();
        room = new CRoom();
        room->m_speed = 60;
        Room_SetCurrent(room);
        room->m_physicsWorld = new CPhysicsWorld(0.1f, 60);
        ErrorReport_SetLastError("");
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;  // an abort asks for the game's end, which holds the events back
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.txt").c_str());
        Seen().clear();
    }
    ~Physics() override {
        Room_SetCurrent(nullptr);
        delete room;
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        ErrorReport_SetLastError("");
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;
        g_Launch = m_launch;
    }

    CPhysicsWorld* World() const { return room->m_physicsWorld; }
    b2World* Library() const { return room->m_physicsWorld->World(); }

    CObject* Object(int index, int parent = -1) {
        CObject* o = Object_Data(index);
        return o ? o : g.AddObject(index, 0, 0x12, parent);
    }
    // A collision event of object a with object b, running NoteCollision.
    void Collides(int a, int b) {
        static const CompiledEntry entry{"phy_test_collision", NoteCollision, nullptr};
        CCode* code = new CCode(-1, 0);
        code->m_entry = &entry;
        Object(b);
        Object(a)->SetEvent(EVENT_COLLISION, b, code);
        Object_BuildEventLists();
    }
    CInstance* Put(int object, float x, float y) {
        Object(object);
        return room->AddInstance(x, y, object);
    }
    // A fixture definition of box half extents in pixels (world scale).
    int BoxFixture(float halfWidth, float halfHeight, float density) {
        const int f = int(Call(nullptr, "physics_fixture_create", {}));
        Call(nullptr, "physics_fixture_set_box_shape", {double(f), halfWidth, halfHeight});
        Call(nullptr, "physics_fixture_set_density", {double(f), density});
        return f;
    }
    // A body of that box for the instance; its bound-fixture id.
    int Box(CInstance* i, float halfWidth, float halfHeight, float density) {
        const int f = BoxFixture(halfWidth, halfHeight, density);
        const int bound = int(Call(i, "physics_fixture_bind", {double(f), double(i->id)}));
        Call(nullptr, "physics_fixture_delete", {double(f)});
        return bound;
    }
    CInstance* PutBox(int object, float x, float y, float halfWidth, float halfHeight, float density) {
        CInstance* i = Put(object, x, y);
        Box(i, halfWidth, halfHeight, density);
        return i;
    }
    static CPhysicsObject* Body(const CInstance* i) { return Physics_ObjectOf(i); }

    // The builtin's real result; -999 when it answers no real.
    double Call(CInstance* self, const char* name, std::initializer_list<double> arguments) {
        const gametest::Result r = gametest::CallFull(self, nullptr, name, arguments);
        return r.kind == VALUE_REAL ? r.value : -999;
    }

    // The same with the arguments in a list, and an other instance.
    double CallList(CInstance* self, const char* name, const std::vector<double>& arguments, CInstance* other = nullptr) {
        std::vector<RValue> args(arguments.size());
        std::vector<RValue*> pointers;
        for (size_t k = 0; k < arguments.size(); ++k) {
            RValue_SetReal(&args[k], arguments[k]);
            pointers.push_back(&args[k]);
        }
        RValue out{};
        out.kind = VALUE_UNDEFINED;
        const int index = gametest::Index(name);
        EXPECT_GE(index, 0) << name << " is not registered";
        if (index >= 0) Function_CallByIndex(self, other, &out, int(args.size()), index, pointers.data());
        const double d = RValue_Kind(&out) == VALUE_REAL ? out.val : -999;
        RValue_Free(&out);
        return d;
    }

    // The last report's own text, without its frame; empty for none.
    static std::string Message() {
        const std::string all = LastError();
        const size_t start = all.find(":\n\n\n");
        if (start == std::string::npos) return all;
        const size_t end = all.find("\n###", start + 4);
        return all.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
    }
    static std::string LastError() { return ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : ""; }
    std::string DebugText() const { return qbtest::ReadFile(m_dir.file("debug.txt")); }
    // Steps the world as the motion stage does.
    void Step(int fps, bool paths = false) { World()->Step(fps, paths); }
    // Lets bodies placed touching settle into resting contact (a contact that
    // starts with its shapes' cores touching is solved again at its time of
    // impact), awake; what the events saw is forgotten.
    void Settle() {
        Library()->SetAllowSleeping(false);
        for (int k = 0; k < 20; ++k) Step(60);
        Seen().clear();
    }

    geomtest::Geometry g;
    CRoom* room = nullptr;

protected:
    LaunchSettings m_launch;
    qbtest::TempDir m_dir;
};

}  // namespace phytest
