// What a builtin is given as self and other wherever a script object is
// either: one that takes only instances gets null in its place, one that
// takes script objects gets it as it is, in both loops, for aligned and
// unaligned arguments, and through every form that changes self and other.
#include <string>

#include "runner/object/object_base.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using ObjectSelves = VMTest;

// A with block over `target` (code that leaves the target) running `body`,
// its labels told apart by `tag`; " value" as `form` for a value target.
std::string With(const std::string& tag, const std::string& target, const std::string& body, const char* form = "") {
    return target + "\npushenv " + tag + "e" + form + "\n" + tag + "b:\n" + body + tag + "e:\npopenv " + tag + "b\n";
}

TEST_F(ObjectSelves, BuiltinsTakingOnlyInstancesGetNullForAScriptObject) {
    world.AddObject(0);
    CInstance* s = world.Create(0);
    CInstance* o = world.Create(0);
    CInstance* a = world.Create(0);
    g_RoomActiveList = &world.active;
    ZZObjectBase* object = Object_NewWithSlots(4);
    CInstance* const objectSelf = reinterpret_cast<CInstance*>(object);
    const auto name = [&](CInstance* i) {
        return i == s ? 's' : i == o ? 'o' : i == a ? 'a' : i == objectSelf ? 'S' : i ? '?' : '-';
    };
    const std::string only = Op("call.i #%d 0\npopz.v\n", Builtins().visitInstance);
    const std::string any = Op("call.i #%d 0\npopz.v\n", Builtins().visit);
    // One argument after a 4-byte entry: the arguments lie unaligned.
    const std::string unaligned =
        "push.i 7\npush.d 1\nconv.d.v\n" + Op("call.i #%d 1\n", Builtins().visitInstance) + "popz.v\npopz.i\n";
    const std::string value = "push.v global.#100000";
    const std::string instanceA = Op("push.i %d", int(a->id)), instanceO = Op("push.i %d", int(o->id));
    const struct {
        const char* what;
        std::string code;
        CInstance* self;
        CInstance* other;
        const char* visits;  // self and other of each note
    } cases[] = {
        {"a with over an object value", With("w", value, only + any + unaligned, " value") + only, s, o, "-s Ss -s so"},
        {"a with over an instance inside it: other is the object",
         With("w", value, With("i", instanceA, only + any), " value") + only, s, o, "a- aS so"},
        {"leaving it early", value + "\npushenv e value\nb:\n" + only + "popenv exit\nb out\ne:\npopenv b\nout:\n" + only, s, o,
         "-s so"},
        // A nested block ends on instances alone; the outer one gives the object back.
        {"other an object from the start", only + any + With("a", instanceA, With("o", instanceO, "") + only) + only, s,
         objectSelf, "s- sS as s-"},
        {"self an object from the start", only + With("x", "push.i -2", only + unaligned) + only, objectSelf, o,
         "-o o- o- -o"},
        {"both objects", only + any, objectSelf, objectSelf, "-- SS"},
        {"instances alone", only + With("a", instanceA, only + unaligned) + only, s, o, "so as as so"},
    };
    RValue_Free(&Global(0));
    Global(0).pObj = object, Global(0).flags = 0, Global(0).kind = VALUE_OBJECT;
    for (bool handlers : {false, true}) {
        VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(handlers ? "handlers: " : "plain loop: ") + c.what + "\n" + c.code);
            g_visitedSelves.clear();
            g_visitedOthers.clear();
            ForgetReport();
            RValue r = Run(Code(c.code), c.self, c.other);
            RValue_Free(&r);
            EXPECT_EQ(LastError(), "");
            std::string visits;
            for (size_t k = 0; k < g_visitedSelves.size(); ++k) {
                if (k) visits += ' ';
                visits += name(g_visitedSelves[k]);
                visits += name(g_visitedOthers[k]);
            }
            EXPECT_EQ(visits, c.visits);
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
    RValue_Free(&Global(0));
    Global(0) = RValue{};
}

}  // namespace
}  // namespace vmtest
