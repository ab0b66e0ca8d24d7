// Script objects in a whole run: writer-made games with script objects on,
// whose room creation code (assembled bytecode) prints what it finds, run by
// the runner alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/allocation_log.h"
#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

struct RunResult {
    int exitCode = -1;
    std::string printed;  // the run's output
    long peakResidentKb = 0;
    uint64_t allocatedBytes = 0;  // every block the memory manager gave, with a log asked for
};

int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text, uint16_t locals = 0) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a, locals);
}

// Runs a game whose room creation code is `creation` (with 8 locals) and
// whose scripts 0, 1, ... are `scripts`; with `logged`, under an allocation log.
RunResult RunGame(const std::string& creation, const std::vector<std::string>& scripts = {}, bool logged = false) {
    qbtest::TempDir dir;
    qbw::GameData g;
    g.header.windowFlags |= 0x8000;  // script objects on
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string name = "scr_" + std::to_string(i);
        g.scripts.push_back({false, name, AddCode(g, "qbl_Script_" + name, scripts[i])});
    }
    const int room = g.AddRoom("room_main");
    // A headless run ends after the first room's creation code.
    g.rooms[size_t(room)].creationCode = AddCode(g, "qbl_RoomCC_room_main_0_Create", creation, 8);
    EXPECT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    std::vector<std::string> args = {"-headless", "-output", dir.file("out.log"), "-game", dir.file("game.win")};
    if (logged) args.insert(args.end(), {"-memlog", dir.file("alloc.log")});
    // Under AddressSanitizer freed blocks wait in its quarantine, which a
    // peak of the resident set would count as memory kept.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string asan =
        std::string("ASAN_OPTIONS=") + (sanitizer && *sanitizer ? sanitizer + std::string(":") : "") + "quarantine_size_mb=0";
    const qbtest::ProcessResult r = qbtest::RunProcess(QB_QUORRABEL_EXE, args, dir.path(),
                                                       {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", asan});
    RunResult result{r.exitCode, qbtest::ReadFile(dir.file("out.log")) + r.out, r.peakResidentKb};
    if (logged) {
        for (const qbtest::LogRecord& record : qbtest::ParseAllocationLog(qbtest::ReadFile(dir.file("alloc.log")))) {
            if (record.tag == "ALLC") result.allocatedBytes += record.U32(8) | (uint64_t(record.U32(12)) << 32);
        }
    }
    return result;
}

const char* const kPrint = "call.i show_debug_message 1\npopz.v\n";

// Counts local 0 from 0 while below `limit`, running `body` each round.
std::string Loop(const std::string& tag, int limit, const std::string& body) {
    return "push.d 0\npop.v.d local.#100000\n" + tag + ":\n" + body +
           "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\npush.l.v #100000\npush.i " +
           std::to_string(limit) + "\nset.i.v 256\nbt " + tag + "\n";
}

// s = s + o.m(i) + o.n(i) for i below `calls`, in one frame, and prints s:
// m reads its argument as argument0, n through its arguments object.
RunResult MethodCalls(int calls) {
    const std::string creation = R"(
        call.i @@NewObject@@ 0
        pop.v.v local.#100001
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        push.l.v #100001
        pop.v.v -9.m
        push.i 100001
        conv.i.v
        call.i @@script_ref@@ 1
        push.l.v #100001
        pop.v.v -9.n
        push.d 0
        pop.v.d local.#100002
    )" + Loop("calls", calls, R"(
        push.l.v #100000
        push.l.v #100001
        dup.v 0
        push.v -9.m
        callv 1
        push.l.v #100000
        push.l.v #100001
        dup.v 0
        push.v -9.n
        callv 1
        add.v.v
        push.l.v #100002
        add.v.v
        pop.v.v local.#100002
    )") + "push.l.v #100002\n" + kPrint;
    return RunGame(creation, {"push.b.v builtin.argument0\npush.i 1\nadd.i.v\nret.v\n",
                              "push.v -13.#0\npush.i 1\nadd.i.v\nret.v\n"});
}

// A method call whose code cannot reach its locals and arguments objects
// gives them back as it ends, also when the interpreter calls it: a frame of
// many calls stays small.
TEST(ScriptObjectRun, ManyScriptMethodCallsInOneFrameStaySmall) {
    const RunResult one = MethodCalls(1);
    ASSERT_EQ(one.exitCode, 0) << one.printed;
    EXPECT_NE(one.printed.find("\n2\n"), std::string::npos) << one.printed;
    const RunResult many = MethodCalls(100000);
    ASSERT_EQ(many.exitCode, 0) << many.printed;
    EXPECT_NE(many.printed.find("\n10000100000\n"), std::string::npos) << many.printed;
    EXPECT_LT(many.peakResidentKb - one.peakResidentKb, 64 * 1024)
        << "peak " << many.peakResidentKb << " KB against " << one.peakResidentKb << " KB for one call";
}

// A try around `body` that prints the caught error as "name: message", or
// "no error".
std::string PrintCaught(const std::string& tag, const std::string& body) {
    return "push.i -1\nconv.i.v\npush.i @" + tag + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + body +
           "call.i @@try_unhook@@ 0\npopz.v\npush.s \"no error\"\nconv.s.v\nb " + tag + "_print\n" + tag +
           ":\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
           "pop.v.v local.#100003\npush.l.v #100003\npush.v -9.name\npush.s \": \"\nconv.s.v\nadd.v.v\n"
           "push.l.v #100003\npush.v -9.message\nadd.v.v\n" +
           tag + "_print:\n" + kPrint;
}

// Lengths whose slot array the memory manager would refuse end in the
// RangeError and leave the array as it was, whichever way they come; so
// does an argument list of apply that long.
TEST(ScriptObjectRun, ArrayLengthsPastTheMemoryLimitThrowAndLeaveTheArray) {
    const std::string creation =
        PrintCaught("construct", "push.d 268435455\nconv.d.v\npush.v -11.Array\ncall.i @@new@@ 2\npopz.v\n") + R"(
        call.i @@NewArray@@ 0
        pop.v.v local.#100001
        push.d 7
        conv.d.v
        push.d 0
        conv.d.v
        push.l.v #100001
        pop.v.v -10.#0
    )" + PrintCaught("length", "push.d 268435455\nconv.d.v\npush.l.v #100001\npop.v.v -9.length\n") +
        "push.l.v #100001\npush.v -9.length\n" + kPrint +
        PrintCaught("element", "push.d 1\nconv.d.v\npush.d 268435454\nconv.d.v\npush.l.v #100001\npop.v.v -10.#0\n") +
        "push.l.v #100001\npush.v -9.length\n" + kPrint +
        "push.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + kPrint + R"(
        call.i @@NewObject@@ 0
        pop.v.v local.#100002
        push.d 268435455
        conv.d.v
        push.l.v #100002
        pop.v.v -9.length
    )" + PrintCaught("apply", "push.l.v #100002\npush.d 0\nconv.d.v\npush.v -11.Math\npush.v -9.abs\ndup.v 0\n"
                              "push.v -9.apply\ncallv 2\npopz.v\n");
    const RunResult r = RunGame(creation);
    EXPECT_EQ(r.exitCode, 0) << r.printed;
    EXPECT_EQ(r.printed.find("Out of Memory"), std::string::npos) << r.printed;
    const std::string error = "RangeError: Unable to resize array\n";
    EXPECT_NE(r.printed.find(error + error + "1\n" + error + "1\n7\nRangeError: NoMessage\n"), std::string::npos)
        << r.printed;
}

// charCodeAt and charAt of the first 1,000 characters of a text of `length`
// copies of U+00E9, called as members of the primitive string; prints the sum
// of the codes and the lengths.
RunResult IndexReads(int length) {
    const std::string creation = "push.i " + std::to_string(length) + "\nconv.i.v\npush.s \"\xC3\xA9\"\n" + R"(
        conv.s.v
        call.i string_repeat 2
        pop.v.v local.#100001
        push.d 0
        pop.v.d local.#100002
    )" + Loop("reads", 1000, R"(
        push.l.v #100000
        push.l.v #100001
        dup.v 0
        push.v -9.charCodeAt
        callv 1
        push.l.v #100000
        push.l.v #100001
        dup.v 0
        push.v -9.charAt
        callv 1
        call.i string_length 1
        add.v.v
        push.l.v #100002
        add.v.v
        pop.v.v local.#100002
    )") + "push.l.v #100002\n" + kPrint;
    return RunGame(creation, {}, true);
}

// A member call on a primitive string reads its characters by index without
// converting the whole text again: 1,000 reads of a text of 100,000
// characters allocate hardly more than on a text of 1,000.
TEST(ScriptObjectRun, ReadsByIndexCostTheSameOnALongText) {
    const RunResult small = IndexReads(1000), large = IndexReads(100000);
    for (const RunResult* r : {&small, &large}) {
        ASSERT_EQ(r->exitCode, 0) << r->printed;
        EXPECT_NE(r->printed.find("\n234000\n"), std::string::npos) << r->printed;
    }
    EXPECT_LT(large.allocatedBytes, small.allocatedBytes + 2 * 1024 * 1024)
        << large.allocatedBytes << " bytes against " << small.allocatedBytes;
}

}  // namespace
