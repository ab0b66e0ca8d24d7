// Builtins that work on an instance, run with a script object as self or
// other (a with over an object value, a method call, a builtin called as a
// function value, a builtin variable's accessor reached through a
// prototype): they act as with no instance and change nothing, while on an
// instance they act as ever. Whole runs of writer-made games by the runner
// alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "script_object/script_object_fixture.h"
#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

const char* const kPrint = "call.i show_debug_message 1\npopz.v\n";

std::string Print(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n" + kPrint; }

// `code` run on the room's instance 100001 (a with block), its labels
// told apart by `tag`.
std::string OnInstance(const std::string& tag, const std::string& code) {
    return "push.i 100001\npushenv " + tag + "_e\n" + tag + "_b:\n" + code + tag + "_e:\npopenv " + tag + "_b\n";
}

struct Step {
    const char* what;
    // Leaves one value, printed after it; "{}" stands for a tag of its own.
    std::string code;
    std::vector<std::string> onObject;    // the lines it prints with a script object as self
    std::vector<std::string> onInstance;  // ... and on the instance
};

const char* const kInstanceSpeed = "push.v builtin.speed\n";

// The room holds obj_child 100001 at (100, 50) and obj_parent 100002 at
// (108, 50), both with a 16 x 16 box; obj_child's user event 1 prints
// "user 1", obj_parent's user event 0 "parent 0". The steps run in
// obj_child's user event 0.
std::vector<Step> Steps() {
    return {
        {"instance_copy", "push.d 0\nconv.d.v\ncall.i instance_copy 1\n", {"-1"}, {"100003"}},
        {"alarm_set, alarm_get",
         "push.i 7\nconv.i.v\npush.i 0\nconv.i.v\ncall.i alarm_set 2\npopz.v\npush.i 0\nconv.i.v\ncall.i alarm_get 1\n",
         {"-1"}, {"7"}},
        {"motion_set", "push.i 3\nconv.i.v\npush.i 90\nconv.i.v\ncall.i motion_set 2\npopz.v\n" +
                           OnInstance("{}", kInstanceSpeed + std::string(kPrint)) + "push.s \"\"\nconv.s.v\n",
         {"0", ""}, {"3", ""}},
        {"place_meeting", "push.i 0\nconv.i.v\npush.i 50\nconv.i.v\npush.i 100\nconv.i.v\ncall.i place_meeting 3\n", {"0"},
         {"1"}},
        {"distance_to_point", "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i distance_to_point 2\n", {"1000000"},
         {"111.80"}},
        {"event_user", "push.i 1\nconv.i.v\ncall.i event_user 1\n", {"undefined"}, {"user 1", "undefined"}},
        {"event_perform", "push.i 11\nconv.i.v\npush.i 7\nconv.i.v\ncall.i event_perform 2\n", {"undefined"},
         {"user 1", "undefined"}},
        {"event_inherited", "call.i event_inherited 0\n", {"undefined"}, {"parent 0", "undefined"}},
        {"draw_self", "call.i draw_self 0\n", {"0"}, {"0"}},
        {"x set by name", "push.i 5\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i variable_local_set 2\npopz.v\n" +
                              OnInstance("{}", "push.v builtin.x\n" + std::string(kPrint)) + "push.s \"\"\nconv.s.v\n",
         {"100", ""}, {"5", ""}},
        {"x read by name", "push.s \"x\"\nconv.s.v\ncall.i variable_local_exists 1\n", {"0"}, {"1"}},
        // Variables of its own: the object's properties.
        {"own variable by name",
         "push.i 6\nconv.i.v\npush.s \"count\"\nconv.s.v\ncall.i variable_local_set 2\npopz.v\npush.s \"count\"\n"
         "conv.s.v\ncall.i variable_local_get 1\n",
         {"6"}, {"6"}},
        {"a builtin as a function value on this",
         "push.i 0\nconv.i.v\ncall.i @@This@@ 0\npush.v -11.qb\npush.v -9.instance_copy\ncallv 1\n", {"-1"}, {"100004"}},
        {"a builtin variable's getter through a prototype",
         "call.i @@This@@ 0\npush.v -11.Object\ndup.v 0\npush.v -9.create\ncallv 1\npush.v -9.depth\ncall.i @@typeof@@ 1\n",
         {"undefined"}, {"undefined"}},
        {"instance_destroy", "call.i instance_destroy 0\npopz.v\npush.i 100001\nconv.i.v\ncall.i instance_exists 1\n", {"1"},
         {"0"}},
    };
}

// The steps' code with their tags made from `tag`, each step printing its name first.
std::string Body(const std::string& tag) {
    std::string body;
    int n = 0;
    for (const Step& s : Steps()) {
        std::string code = s.code;
        for (size_t at; (at = code.find("{}")) != std::string::npos;) code.replace(at, 2, tag + std::to_string(n));
        body += Print(s.what) + code + kPrint;
        ++n;
    }
    return body;
}

// What the steps print, on a script object or on the instance.
std::string Expected(bool onInstance) {
    std::string out;
    for (const Step& s : Steps()) {
        out += std::string(s.what) + "\n";
        for (const std::string& line : onInstance ? s.onInstance : s.onObject) out += line + "\n";
    }
    return out;
}

int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text, uint16_t locals = 0) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a, locals);
}

struct GameRun {
    int exitCode;
    std::string out;  // what the game printed
    std::string log;
};

// A game whose obj_child runs `driver` as its user event 0 (4 locals)
// when the room's creation code makes it, with `method` as script 0.
GameRun RunDriver(const std::string& driver, const std::string& method) {
    qbtest::TempDir dir;
    qbw::GameData g;
    g.header.windowFlags |= 0x8000;  // script objects on
    // A function nested in a file of code.
    const int32_t code = AddCode(g, "qbl_Script_scr_method", "exit.i\n" + method + "push.d 0\nret.d\n");
    g.code[size_t(code)].startOffset = 4;
    g.scripts.push_back({false, "scr_method", code});
    g.pageEntries.push_back(qbw::PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});  // box (0, 0, 15, 15)
    const int parent = g.AddObject("obj_parent");
    const int child = g.AddObject("obj_child", parent);
    g.objects[size_t(parent)].sprite = 0;
    g.objects[size_t(child)].sprite = 0;
    g.objects[size_t(parent)].events.push_back(
        {qbw::kEvOther, 10, AddCode(g, "qbl_Object_obj_parent_Other_10", Print("parent 0"))});
    g.objects[size_t(child)].events.push_back(
        {qbw::kEvOther, 11, AddCode(g, "qbl_Object_obj_child_Other_11", Print("user 1"))});
    g.objects[size_t(child)].events.push_back({qbw::kEvOther, 10, AddCode(g, "qbl_Object_obj_child_Other_10", driver, 4)});
    const int room = g.AddRoom("room_main");
    g.AddInstance(room, child, 100, 50);
    g.AddInstance(room, parent, 108, 50);
    // A headless run ends after the creation code.
    g.rooms[size_t(room)].creationCode = AddCode(g, "qbl_RoomCC_room_main_0_Create",
                                                 "push.i 1\npushenv e\nb:\npush.i 0\nconv.i.v\ncall.i event_user 1\npopz.v\n"
                                                 "e:\npopenv b\n");
    EXPECT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult r =
        qbtest::RunProcess(QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"},
                           dir.path(), {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    GameRun run{r.exitCode, qbtest::ReadFile(dir.file("out.log")), qbtest::ReadFile(dir.file("debug.log")) + r.err};
    // Only what the game printed, from its first marker on.
    const size_t start = run.out.find("\n>");
    run.out = start == std::string::npos ? "" : run.out.substr(start + 1);
    return run;
}

// The same steps with a script object as self (with over an object value;
// a method called on an object, entered by the call's handler, then, its
// code prepared, by the loop itself), with a script object as other, then
// on the instance itself. Without the guard the object forms read and write
// past the object (AddressSanitizer and UndefinedBehaviorSanitizer end the
// run); with it they answer as with no instance and nothing changes, and
// the instance's own run still does everything.
TEST(ObjectSelf, InstanceBuiltinsActAsWithNoInstanceOnAScriptObject) {
    const std::string driver = Print(">with") + R"(
        call.i @@NewObject@@ 0
        pop.v.v local.#100000
        push.l.v #100000
        pushenv with_e value
    with_b:
    )" + Body("w") + R"(
    with_e:
        popenv with_b
    )" + Print(">method") + R"(
        call.i @@NewObject@@ 0
        pop.v.v local.#100001
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        push.l.v #100001
        pop.v.v -9.m
        push.l.v #100001
        dup.v 0
        push.v -9.m
        callv 0
        popz.v
    )" + Print(">method again") + R"(
        push.l.v #100001
        dup.v 0
        push.v -9.m
        callv 0
        popz.v
    )" + Print(">other") + R"(
        push.l.v #100000
        pushenv other_e value
    other_b:
    )" + OnInstance("o", "push.i -2\nconv.i.v\ncall.i instance_exists 1\n" + std::string(kPrint) +
                             "push.i -2\nconv.i.v\npush.i 50\nconv.i.v\npush.i 100\nconv.i.v\ncall.i place_meeting 3\n" +
                             kPrint + "push.i 1\nconv.i.v\ncall.i event_user 1\n" + kPrint) +
                               R"(
    other_e:
        popenv other_b
    )" + Print(">instance") + Body("i");
    const GameRun run = RunDriver(driver, Body("m"));
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const std::string expected = ">with\n" + Expected(false) + ">method\n" + Expected(false) + ">method again\n" + Expected(false) +
                                 ">other\n0\n0\nuser 1\nundefined\n>instance\n" + Expected(true);
    EXPECT_EQ(run.out, expected) << run.log;
}

// The instance's builtin variables read and written with a script object
// as self: there is no instance, and the run ends with the report of a
// variable that cannot be read or set; on the instance they read and
// write its fields.
TEST(ObjectSelf, BuiltinVariablesOfAScriptObjectSelfAreNoInstancesVariables) {
    const struct {
        const char* code;
        const char* onInstance;  // what the instance's run prints
        const char* report;      // what the object's run reports
    } cases[] = {
        {"push.v builtin.x\n", "100", "Push :: Execution Error - Variable Get -6.x("},
        {"push.v builtin.image_index\n", "0", "Push :: Execution Error - Variable Get -6.image_index("},
        {"push.d 5\npop.v.d builtin.y\npush.v builtin.y\n", "5", "Variable set failed y - read only variable?"},
        {"push.d 2\npop.v.d builtin.image_index\npush.v builtin.image_index\n", "2",
         "Variable set failed image_index - read only variable?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const GameRun object = RunDriver(Print(">object") + "call.i @@NewObject@@ 0\npushenv e value\nb:\n" + c.code +
                                             kPrint + "e:\npopenv b\n",
                                         "");
        EXPECT_EQ(object.exitCode, 255);
        EXPECT_EQ(object.out, ">object\n");
        EXPECT_NE(object.log.find(c.report), std::string::npos) << object.log;
        const GameRun instance = RunDriver(Print(">instance") + c.code + kPrint, "");
        EXPECT_EQ(instance.exitCode, 0) << instance.log;
        EXPECT_EQ(instance.out, ">instance\n" + std::string(c.onInstance) + "\n");
    }
}

// Where a level or a with block ends on instances alone, the pair given
// back may hold a script object again: a method called with an instance
// as this returns to a caller whose self is an object; a throw leaves a
// with block whose saved other is one. Both loops.
class ObjectSelfLevels : public sotest::ScriptObjectTest {};

TEST_F(ObjectSelfLevels, WhatALevelOrABlockGivesBackIsGuardedAgain) {
    world.AddObject(0);
    CInstance* s = world.Create(0);
    CInstance* t = world.Create(0);
    CInstance* a = world.Create(0);
    CInstance* b = world.Create(0);
    ZZObjectBase* object = NewObject();
    CInstance* const objectSelf = JS_AsInstance(object);
    const auto name = [&](CInstance* i) { return i == s ? 's' : i == t ? 't' : i == a ? 'a' : i == objectSelf ? 'S' : i ? '?' : '-'; };
    const std::string only = vmtest::Op("call.i #%d 0\npopz.v\n", vmtest::Builtins().visitInstance);
    const std::string instanceA = vmtest::Op("push.i %d", int(a->id)), instanceB = vmtest::Op("push.i %d", int(b->id));
    const auto with = [](const std::string& tag, const std::string& target, const std::string& body) {
        return target + "\npushenv " + tag + "e\n" + tag + "b:\n" + body + tag + "e:\npopenv " + tag + "b\n";
    };
    // Script 0, a method: a with block that ends on (this, other), both instances.
    Script(with("a", instanceA, "") + only + "push.d 0\nret.d\n", "qbl_Script_method");
    const std::string method = "push.v global.#100002\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\npopz.v\n";
    const std::string hook = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
    const std::string caught = "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npopz.v\n";
    const struct {
        const char* what;
        std::string code;
        CInstance* self;
        CInstance* other;
        const char* visits;
    } cases[] = {
        // The second call is entered by the plain loop itself.
        {"a method with an instance as this, from an object's code", method + only + method + only, objectSelf, s,
         "ts -s ts -s"},
        {"a throw out of a with block whose other was an object",
         hook + with("a", instanceA, with("b", instanceB, "") + only + "push.s \"x\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n") +
             "b done\n" + caught + "done:\n" + only,
         s, objectSelf, "as s-"},
    };
    SetGlobal(2, ObjectValue(t));
    for (bool handlers : {false, true}) {
        VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(handlers ? "handlers: " : "plain loop: ") + c.what + "\n" + c.code);
            vmtest::g_visitedSelves.clear();
            vmtest::g_visitedOthers.clear();
            ForgetReport();
            RValue r = Run(Code(Ids(c.code)), c.self, c.other);
            RValue_Free(&r);
            EXPECT_EQ(LastError(), "");
            std::string visits;
            for (size_t k = 0; k < vmtest::g_visitedSelves.size(); ++k) {
                if (k) visits += ' ';
                visits += name(vmtest::g_visitedSelves[k]);
                visits += name(vmtest::g_visitedOthers[k]);
            }
            EXPECT_EQ(visits, c.visits);
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
}

}  // namespace
