// Script objects in a whole run: writer-made games with script objects on,
// whose room creation code (assembled bytecode) prints what it finds, run by
// the runner alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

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
// whose scripts 0, 1, ... are `scripts` (with `scriptLocals` locals each);
// with `logged`, under an allocation log; with a cap, killed once its
// resident set passes that many KB.
// The run collects at every safe point only with `stress` (else the tests'
// own QB_SCRIPT_GC_STRESS stays out of it: its long loops would take hours).
RunResult RunGame(const std::string& creation, const std::vector<std::string>& scripts = {}, bool logged = false,
                  long capKb = 0, bool stress = false, uint16_t scriptLocals = 0) {
    qbtest::TempDir dir;
    qbw::GameData g;
    g.header.windowFlags |= 0x8000;  // script objects on
    // Each script is a function nested in a file of code (which the load would run once).
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string name = "scr_" + std::to_string(i);
        const int32_t code = AddCode(g, "qbl_Script_" + name, "exit.i\n" + scripts[i], scriptLocals);
        g.code[size_t(code)].startOffset = 4;
        g.scripts.push_back({false, name, code});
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
    qbtest::SignalWhen cap;
    cap.killAboveResidentKb = capKb;
    const qbtest::ProcessResult r = qbtest::RunProcess(QB_QUORRABEL_EXE, args, dir.path(),
                                                       {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", asan,
                                                        stress ? "QB_SCRIPT_GC_STRESS=1" : "QB_SCRIPT_GC_STRESS=0"},
                                                       cap);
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

// s = s + o.m0(i) + o.m1(i) + ... for i below `calls`, in one frame, and
// prints s; member m<k> is script k, `methods[k]`. The run is killed once
// its resident set passes capKb (0: never).
RunResult MethodsCalled(int calls, const std::vector<std::string>& methods, long capKb = 0) {
    std::string creation = "call.i @@NewObject@@ 0\npop.v.v local.#100001\n", body;
    for (size_t k = 0; k < methods.size(); ++k) {
        const std::string member = "m" + std::to_string(k);
        creation += "push.i " + std::to_string(100000 + k) + "\nconv.i.v\ncall.i @@script_ref@@ 1\npush.l.v #100001\n"
                    "pop.v.v -9." + member + "\n";
        body += "push.l.v #100000\npush.l.v #100001\ndup.v 0\npush.v -9." + member + "\ncallv 1\n" +
                (k > 0 ? "add.v.v\n" : "");
    }
    creation += "push.d 0\npop.v.d local.#100002\n" +
                Loop("calls", calls, body + "push.l.v #100002\nadd.v.v\npop.v.v local.#100002\n") +
                "push.l.v #100002\n" + kPrint;
    return RunGame(creation, methods, false, capKb);
}

// m0 reads its argument as argument0 and m1 through its arguments object.
RunResult MethodCalls(int calls) {
    return MethodsCalled(calls, {"push.b.v builtin.argument0\npush.i 1\nadd.i.v\nret.v\n",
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

// A method call gives its locals and arguments objects back as it ends
// unless something reached them: writing a global (the game's first, whose
// id is that of the locals' slot 0, where the arguments object lies) or
// calling a function value reaches neither. A million calls in one frame
// stay within 128 MB of a run of one.
TEST(ScriptObjectRun, AMillionMethodCallsThatWriteAGlobalOrCallAValueStaySmall) {
    const struct {
        const char* name;
        std::string method;
    } cases[] = {
        // Script 0 is the first code the game has: its global is the first.
        {"writes the first global", "push.b.v builtin.argument0\npop.v.v global.count\npush.v global.count\nret.v\n"},
        {"calls Math.abs",
         "push.b.v builtin.argument0\npush.v -11.Math\ndup.v 0\npush.v -9.abs\ncallv 1\nret.v\n"},
    };
    for (const auto& c : cases) {
        const RunResult one = MethodsCalled(1, {c.method});
        ASSERT_EQ(one.exitCode, 0) << c.name << ": " << one.printed;
        EXPECT_NE(one.printed.find("\n0\n"), std::string::npos) << c.name << ": " << one.printed;
        // Killed well past the bound, not after gigabytes.
        const RunResult many = MethodsCalled(1000000, {c.method}, one.peakResidentKb + 512 * 1024);
        ASSERT_EQ(many.exitCode, 0) << c.name << ": killed past " << many.peakResidentKb << " KB: " << many.printed;
        EXPECT_NE(many.printed.find("\n499999500000\n"), std::string::npos) << c.name << ": " << many.printed;
        EXPECT_LT(many.peakResidentKb - one.peakResidentKb, 128 * 1024)
            << c.name << ": peak " << many.peakResidentKb << " KB against " << one.peakResidentKb << " KB for one call";
    }
}

// Sorts `count` values falling from `count` to 1 with `comparator`
// (script 0) in one frame; prints the first global (`count` of the
// comparator calls when it counts them there), then the first and last
// value. The run is killed once its resident set passes capKb.
RunResult SortedBy(int count, const std::string& comparator, long capKb) {
    // The first two instance variables (an array's slots 0 and 1, its
    // prototype and element store) are none read.
    const std::string creation = R"(
        call.i @@NewObject@@ 0
        push.v -9.first
        popz.v
        call.i @@NewObject@@ 0
        push.v -9.second
        popz.v
        push.d 0
        pop.v.d global.count
        call.i @@NewArray@@ 0
        pop.v.v local.#100001
    )" + Loop("fill", count, "push.i " + std::to_string(count) + R"(
        conv.i.v
        push.l.v #100000
        sub.v.v
        push.l.v #100000
        push.l.v #100001
        pop.v.v -10.#0
    )") + R"(
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        push.l.v #100001
        dup.v 0
        push.v -9.sort
        callv 1
        popz.v
        push.v global.count
    )" + kPrint + "push.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + kPrint + "push.d " +
                                 std::to_string(count - 1) + "\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + kPrint;
    return RunGame(creation, {comparator}, false, capKb);
}

// A comparator that counts its calls in the first global gives its call's
// objects back as each call ends: sorting 200,000 values stays within
// 128 MB of sorting one, in O(n log n) calls.
TEST(ScriptObjectRun, ASortWhoseComparatorWritesTheFirstGlobalStaysSmall) {
    const std::string comparator = "push.v global.count\npush.i 1\nadd.i.v\npop.v.v global.count\n"
                                   "push.b.v builtin.argument0\npush.b.v builtin.argument1\nsub.v.v\nret.v\n";
    const RunResult one = SortedBy(1, comparator, 0);
    ASSERT_EQ(one.exitCode, 0) << one.printed;
    EXPECT_NE(one.printed.find("\n0\n1\n1\n"), std::string::npos) << one.printed;
    constexpr int n = 200000;
    const RunResult many = SortedBy(n, comparator, one.peakResidentKb + 512 * 1024);
    ASSERT_EQ(many.exitCode, 0) << "killed past " << many.peakResidentKb << " KB: " << many.printed;
    const size_t at = many.printed.find("\n1\n200000\n");
    ASSERT_NE(at, std::string::npos) << many.printed;
    const size_t line = many.printed.rfind('\n', at - 1);
    const double calls = std::stod(many.printed.substr(line + 1, at - line - 1));
    EXPECT_GE(calls, n - 1);
    EXPECT_LE(calls, 4 * n * std::log2(double(n)));
    EXPECT_LT(many.peakResidentKb - one.peakResidentKb, 128 * 1024)
        << "peak " << many.peakResidentKb << " KB against " << one.peakResidentKb << " KB for one value";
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

// Pushes the prototype of the object `of` pushes, as Object.getPrototypeOf
// reads it.
std::string PrototypeOf(const std::string& of) {
    return of + "push.v -11.Object\ndup.v 0\npush.v -9.getPrototypeOf\ncallv 1\n";
}

// String.prototype, the prototype of a String object made by Object("x").
const std::string kStringPrototype =
    PrototypeOf("push.s \"x\"\nconv.s.v\ncall.i @@GlobalScope@@ 0\npush.v -11.Object\ncallv 1\n");

// Sums what `read` leaves (a number) over `count` rounds into local 2 and
// prints the sum; local 1 holds "abc".
std::string SumOf(const std::string& tag, int count, const std::string& read) {
    return "push.d 0\npop.v.d local.#100002\n" +
           Loop(tag, count, read + "push.l.v #100002\nadd.v.v\npop.v.v local.#100002\n") +
           "push.l.v #100002\n" + kPrint;
}

// Member reads and calls on plain values, `large` (the four kinds a game
// uses most) or `small` rounds of each in one frame, and prints each sum;
// then "done". Script 0 answers 7 without reaching its this. The run is
// killed once its resident set passes capKb (0: never).
RunResult PlainValueMembers(int large, int small, long capKb) {
    const std::string creation = R"(
        push.s "abc"
        conv.s.v
        pop.v.v local.#100001
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
    )" + kStringPrototype + R"(
        pop.v.v -9.m
    )" + SumOf("code", large, "push.d 0\nconv.d.v\npush.l.v #100001\ndup.v 0\npush.v -9.charCodeAt\ncallv 1\n") +
                                 SumOf("length", large, "push.l.v #100001\npush.v -9.length\n") +
                                 SumOf("index", large,
                                       "push.d 1\nconv.d.v\npush.l.v #100001\npush.v -10.#0\ncall.i string_length 1\n") +
                                 SumOf("fixed", large,
                                       "push.d 1\nconv.d.v\npush.d 5.5\nconv.d.v\ndup.v 0\npush.v -9.toFixed\ncallv 1\n"
                                       "call.i string_length 1\n") +
                                 SumOf("bool", small,
                                       "push.b true\nconv.b.v\ndup.v 0\npush.v -9.toString\ncallv 0\n"
                                       "call.i string_length 1\n") +
                                 SumOf("method", small, "push.l.v #100001\ndup.v 0\npush.v -9.m\ncallv 0\n") +
                                 SumOf("call", small,
                                       "push.d 1\nconv.d.v\npush.l.v #100001\npush.l.v #100001\npush.v -9.charCodeAt\n"
                                       "dup.v 0\npush.v -9.call\ncallv 2\n") +
                                 Loop("forin", small,
                                      "push.l.v #100001\ncall.i @@ForInIterator@@ 1\ncall.i @@ForInIteratorDelete@@ 1\n"
                                      "popz.v\n") +
                                 "push.s \"done\"\nconv.s.v\n" + kPrint;
    return RunGame(creation, {"push.i 7\nconv.i.v\nret.v\n"}, false, capKb);
}

// A member read or call on a string, number or boolean makes its wrapper
// for that access alone: a million of each kind in one frame stay within
// 64 MB of a run of one (each wrapper used to wait for the collector
// between frames: gigabytes).
TEST(ScriptObjectRun, WrappersOfPlainValuesGoWhenTheirAccessEnds) {
    const RunResult one = PlainValueMembers(1, 1, 0);
    ASSERT_EQ(one.exitCode, 0) << one.printed;
    EXPECT_NE(one.printed.find("\n97\n3\n1\n3\n4\n7\n98\ndone\n"), std::string::npos) << one.printed;
    // Killed well past the bound, not after gigabytes.
    const RunResult many = PlainValueMembers(1000000, 100000, one.peakResidentKb + 512 * 1024);
    ASSERT_EQ(many.exitCode, 0) << "killed past " << many.peakResidentKb << " KB: " << many.printed;
    EXPECT_NE(many.printed.find("\n97000000\n3000000\n1000000\n3000000\n400000\n700000\n9800000\ndone\n"),
              std::string::npos)
        << many.printed;
    EXPECT_LT(many.peakResidentKb - one.peakResidentKb, 64 * 1024)
        << "peak " << many.peakResidentKb << " KB against " << one.peakResidentKb << " KB for one of each";
}

// A wrapper something may still reach stays: a method that stores its this
// (script 0), a getter that does (script 1), a native member that answers
// its this (Object.prototype.valueOf, through call), and a member read that
// answers what only the wrapper holds, with no call at all: `keep`, the
// first instance variable, names slot 0, where a Boolean's wrapper keeps a
// holder whose "constructor" is the wrapper. Each is read after many other
// wrappers came and went.
TEST(ScriptObjectRun, AWrapperAMemberKeepsStays) {
    // String.prototype in local 3, Object.prototype in local 4, read before
    // any global is set (a global scope read of an instance variable's id
    // finds the global of the same id first).
    const std::string stringPrototype = "push.l.v #100003\n";
    // A read of `keep` on an empty object names it before any other
    // variable, which makes it the first instance variable (slot 0).
    const std::string keepFirst = "call.i @@NewObject@@ 0\npush.v -9.keep\npopz.v\n";
    const std::string creation =
        keepFirst + kStringPrototype + "pop.v.v local.#100003\n" + PrototypeOf(stringPrototype) +
        "pop.v.v local.#100004\n" +
        "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n" + stringPrototype + "pop.v.v -9.keep\n" +
        "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"get\"\nconv.s.v\ncall.i @@NewObject@@ 2\n"
        "push.s \"g\"\nconv.s.v\n" + stringPrototype +
        "push.v -11.Object\ndup.v 0\npush.v -9.defineProperty\ncallv 3\npopz.v\n" + R"(
        push.s "keep me"
        conv.s.v
        dup.v 0
        push.v -9.keep
        callv 0
        popz.v
        push.s "kept too"
        conv.s.v
        push.v -9.g
        popz.v
        push.d 5.25
        conv.d.v
        push.l.v #100004
        push.v -9.valueOf
        dup.v 0
        push.v -9.call
        callv 1
        pop.v.v global.kept3
        push.b true
        conv.b.v
        push.v -9.keep
        pop.v.v global.kept4
)" + Loop("churn", 1000, R"(
        push.s "abc"
        conv.s.v
        push.v -9.length
        popz.v
        push.d 0
        conv.d.v
        push.d 1.5
        conv.d.v
        dup.v 0
        push.v -9.toFixed
        callv 1
        popz.v
    )") + "push.v global.kept\npush.v -9.length\n" + kPrint + "push.v global.kept2\npush.v -9.length\n" + kPrint +
                                 "push.d 2\nconv.d.v\npush.v global.kept3\ndup.v 0\npush.v -9.toFixed\ncallv 1\n" + kPrint +
                                 "push.v global.kept4\npush.v -9.constructor\ndup.v 0\npush.v -9.toString\ncallv 0\n" +
                                 kPrint;
    const RunResult r = RunGame(creation, {"call.i @@This@@ 0\npop.v.v global.kept\npush.i 0\nconv.i.v\nret.v\n",
                                           "call.i @@This@@ 0\npop.v.v global.kept2\npush.i 1\nconv.i.v\nret.v\n"});
    ASSERT_EQ(r.exitCode, 0) << r.printed;
    EXPECT_NE(r.printed.find("\n7\n8\n5.25\ntrue\n"), std::string::npos) << r.printed;
}

// A script function value called with a plain value as its this runs with
// that value's wrapper as its self, though its code needs no call objects
// (the plain loop enters only a call on an object itself); the wrapper of
// a text goes at the call's end. Script 0 answers its this.
TEST(ScriptObjectRun, AFunctionValueCalledOnAPlainValueSeesItsWrapper) {
    const std::string callThis = "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\npop.v.v local.#100006\n";
    const std::string creation =
        "push.d 5.25\nconv.d.v\n" + callThis + "push.l.v #100006\ncall.i @@typeof@@ 1\n" + kPrint +
        "push.l.v #100006\ndup.v 0\npush.v -9.valueOf\ncallv 0\n" + kPrint + "push.s \"abc\"\nconv.s.v\n" + callThis +
        "push.l.v #100006\ncall.i @@typeof@@ 1\n" + kPrint + "push.l.v #100006\npush.v -9.length\n" + kPrint;
    const RunResult r = RunGame(creation, {"call.i @@This@@ 0\nret.v\n"});
    ASSERT_EQ(r.exitCode, 0) << r.printed;
    EXPECT_NE(r.printed.find("\nobject\n5.25\nobject\n3\n"), std::string::npos) << r.printed;
}

// A try around `body` that prints the caught error's message (an own
// property of the error), or "no error".
std::string PrintCaughtMessage(const std::string& tag, const std::string& body) {
    return "push.i -1\nconv.i.v\npush.i @" + tag + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + body +
           "call.i @@try_unhook@@ 0\npopz.v\npush.s \"no error\"\nconv.s.v\nb " + tag + "_print\n" + tag +
           ":\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.v -9.message\n" + tag +
           "_print:\n" + kPrint;
}

// A plain value (a number) written to a global by id, which the plain loop
// writes in the global's slot itself, is refused for an internal name as
// any value is. The runtime keeps a Boolean in the slot of "[[Extensible]]".
TEST(ScriptObjectRun, APlainValueWrittenToAnInternalGlobalIsRefused) {
    // The first instance variable (whose slot an error object fills) is none read here.
    const std::string creation =
        "call.i @@NewObject@@ 0\npush.v -9.first\npopz.v\n" +
        PrintCaughtMessage("internal", "push.i 5\nconv.i.v\npop.v.v global.[[Extensible]]\n") +
        PrintCaughtMessage("plain", "push.i 5\nconv.i.v\npop.v.v global.count\n") +
        "push.i 6\nconv.i.v\npop.v.v global.count\npush.v global.count\n" + kPrint;
    const RunResult r = RunGame(creation);
    ASSERT_EQ(r.exitCode, 0) << r.printed;
    EXPECT_NE(r.printed.find("Cannot write the internal property [[Extensible]]\nno error\n6\n"), std::string::npos)
        << r.printed;
}

// Internal property names (longer than two characters, beginning with
// "[[") are the runtime's own: every way script code writes a property
// name refuses them with a TypeError and leaves the object as it was. Each
// route writes ptr(0x1234), which "[[Call_Cpp]]" and the other internal
// methods would call as an address. The named and global-scope routes name
// a variable of the game by the name, so each of their names runs in a game
// of its own (a variable of an internal name changes where the runtime's
// own set-up stores it).
TEST(ScriptObjectRun, ScriptCodeCannotWriteInternalProperties) {
    const char* const value = "push.i 4660\nconv.i.v\ncall.i ptr 1\n";
    // What script code sees of the internal properties of the object
    // written (local 4) or the global object, which it reads by no name:
    // the object's type and the type of a member it inherits (read through
    // "[[GetOwnProperty]]" and "[[Prototype]]"). No call: a game with a
    // variable of an internal name keeps the function objects' own in slots.
    const auto typeOf = [](const std::string&, bool onGlobal) {
        const std::string object = onGlobal ? "call.i @@GlobalScope@@ 0\n" : "push.l.v #100004\n";
        return object + "call.i @@typeof@@ 1\n" + object + "push.v -9.toString\ncall.i @@typeof@@ 1\nadd.v.v\n";
    };
    // Runs the write in a try, printing its message, then prints "same"
    // when what script code sees is what it was before, else "changed".
    const auto unchanged = [&typeOf](const std::string& tag, const std::string& name, bool onGlobal,
                                     const std::string& write) {
        return typeOf(name, onGlobal) + "pop.v.v local.#100006\n" + PrintCaughtMessage(tag, write) +
               typeOf(name, onGlobal) + "push.l.v #100006\nset.v.v 768\nbf " + tag + "_changed\npush.s \"same\"\nb " +
               tag + "_shown\n" + tag + "_changed:\npush.s \"changed\"\n" + tag + "_shown:\nconv.s.v\n" + kPrint;
    };
    struct Route {
        const char* name;
        std::string (*write)(const std::string& name, const std::string& value);
        bool namesVariable;  // the name is a variable's: a game for each name
        bool onGlobal;       // read back on the global object, not local 4
        bool readBack;       // the name's property read back afterwards
        bool control;        // also writes the name "[[", which is no internal name
        // Script 1 of the name's game, when the route needs one.
        std::string (*script)(const std::string& name, const std::string& value) = nullptr;
    };
    const Route routes[] = {
        {"keyed", [](const std::string& n, const std::string& v) {
             return v + "push.s \"" + n + "\"\nconv.s.v\npush.l.v #100004\npop.v.v -10.#0\n";
         }, false, false, true, true},
        {"named", [](const std::string& n, const std::string& v) { return v + "push.l.v #100004\npop.v.v -9." + n + "\n"; },
         true, false, true, true},
        {"global scope", [](const std::string& n, const std::string& v) { return v + "pop.v.v -11." + n + "\n"; }, true,
         true, true, true},
        {"global variable", [](const std::string& n, const std::string& v) { return v + "pop.v.v global." + n + "\n"; },
         true, true, true, true},
        // Script 1 writes its self's variable of the name, called as a method of local 4.
        {"self", [](const std::string&, const std::string&) {
             return std::string("push.l.v #100004\npush.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\npopz.v\n");
         }, true, false, true, false, [](const std::string& n, const std::string& v) {
             return v + "pop.v.v self." + n + "\npush.i 0\nconv.i.v\nret.v\n";
         }},
        {"literal", [](const std::string& n, const std::string& v) {
             return v + "push.s \"" + n + "\"\nconv.s.v\ncall.i @@NewObject@@ 2\npopz.v\n";
         }, false, false, false, true},
        {"defineProperty", [](const std::string& n, const std::string& v) {
             return v + "push.s \"value\"\nconv.s.v\ncall.i @@NewObject@@ 2\npush.s \"" + n +
                    "\"\nconv.s.v\npush.l.v #100004\npush.v -11.Object\ndup.v 0\npush.v -9.defineProperty\ncallv 3\n"
                    "popz.v\n";
         }, false, false, true, true},
        {"variable_global_set", [](const std::string& n, const std::string& v) {
             return v + "push.s \"" + n + "\"\nconv.s.v\ncall.i variable_global_set 2\npopz.v\n";
         }, false, true, false, false},
        // Script 0 sets argument 0 to argument 1 with variable_local_set on
        // its this, the object.
        {"variable_local_set", [](const std::string& n, const std::string& v) {
             return v + "push.s \"" + n + "\"\nconv.s.v\npush.l.v #100004\npush.l.v #100005\ncallv 2\npopz.v\n";
         }, false, false, false, false},
    };
    const std::string names[] = {"[[Call_Cpp]]", "[[Call_Script]]", "[[GetOwnProperty]]", "[[Construct]]",
                                 "[[Prototype]]", "[[x"};
    // The first instance variable (whose slot an error object fills) is none of those read.
    const std::string start = R"(
        call.i @@NewObject@@ 0
        push.v -9.first
        popz.v
        call.i @@NewObject@@ 0
        pop.v.v local.#100004
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v local.#100005
    )";
    const std::vector<std::string> scripts = {"push.b.v builtin.argument1\npush.b.v builtin.argument0\n"
                                              "call.i variable_local_set 2\npopz.v\npush.i 0\nconv.i.v\nret.v\n"};
    // Each game's code, the lines it must print and its script 1.
    struct Game {
        std::string creation, expected, script = "push.i 0\nconv.i.v\nret.v\n";
    };
    std::vector<Game> games(1, {start, ""});
    int tag = 0;
    for (const Route& route : routes) {
        for (const std::string& name : names) {
            // A game with a variable of that name keeps its script functions'
            // own in a slot, where no call finds it: no method runs there.
            if (route.script && name == "[[Call_Script]]") continue;
            if (route.namesVariable) games.push_back({start, ""});
            if (route.script) games.back().script = route.script(name, value);
            auto& [creation, expected, script] = route.namesVariable ? games.back() : games.front();
            const std::string message = "Cannot write the internal property " + name + "\n";
            const std::string at = "case" + std::to_string(tag++);
            if (route.readBack) {
                creation += unchanged(at, name, route.onGlobal, route.write(name, value));
                expected += message + "same\n";
            } else {
                creation += PrintCaughtMessage(at, route.write(name, value));
                expected += message;
            }
            if (route.control && (route.namesVariable || name == names[0])) {
                creation += PrintCaughtMessage("case" + std::to_string(tag++), route.write("[[", "push.i 5\nconv.i.v\n"));
                expected += "no error\n";
            }
        }
    }
    // Called as a function, the object is still no function.
    games.front().creation += PrintCaughtMessage("call", "call.i @@GlobalScope@@ 0\npush.l.v #100004\ncallv 0\npopz.v\n");
    games.front().expected += "Invalid callv target #1\n";
    for (const auto& [creation, expected, script] : games) {
        std::vector<std::string> both = scripts;
        both.push_back(script);
        const RunResult r = RunGame(creation, both);
        ASSERT_EQ(r.exitCode, 0) << r.printed;
        EXPECT_NE(r.printed.find(expected), std::string::npos) << r.printed << "\nexpected:\n" << expected;
    }
}

// A string value of the text (no quotes inside), and JSON.parse of one.
std::string Str(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
std::string Parsed(const std::string& json) {
    return Str(json) + "push.v -11.JSON\ndup.v 0\npush.v -9.parse\ncallv 1\n";
}

// Script code reads no internal property name (one beginning with "[[")
// either: every route by which it reads, tests or deletes a property answers
// for such a name as for an absent one (the name "[[", which is none, is the
// absent one each row is run with too), and JSON.parse leaves members of
// such names out at every depth. Each row answers otherwise without its
// guard. The variable rows name a variable of the game by the name, which
// changes where the runtime's own set-up stores it: they run in a game of
// their own, where scripts 0 and 1 answer their self's variable of the
// name and of "[[", and scripts 2 and 3 variable_local_get and
// variable_local_exists of argument 0 on their self.
TEST(ScriptObjectRun, ScriptCodeReadsNoInternalProperties) {
    struct Row {
        const char* route;
        // Pushes the route's answer for the name; local 4 is a plain object.
        std::string (*code)(const std::string& name);
        const char* name;      // the internal name
        bool typeOf;           // the answer shown is its type
        const char* expected;  // the answer shown for it and for "[["
        bool namesVariable = false;
    };
    const Row rows[] = {
        {"keyed read of a function", [](const std::string& n) {
             return Str(n) + "push.v -11.Math\npush.v -9.abs\npush.v -10.#0\n";
         }, "[[Call_Cpp]]", true, "undefined"},
        {"keyed read of a string", [](const std::string& n) { return Str(n) + Str("abc") + "push.v -10.#0\n"; },
         "[[PrimitiveValue]]", true, "undefined"},
        {"keyed read by an array key", [](const std::string& n) {
             return Str(n) + "call.i @@NewArray@@ 1\npush.l.v #100004\npush.v -10.#0\n";
         }, "[[Class]]", true, "undefined"},
        {"getOwnPropertyDescriptor", [](const std::string& n) {
             return Str(n) + "push.l.v #100004\npush.v -11.Object\ndup.v 0\npush.v -9.getOwnPropertyDescriptor\n"
                             "callv 2\n";
         }, "[[Class]]", true, "undefined"},
        {"in", [](const std::string& n) { return Str(n) + "push.l.v #100004\nset.v.v 2816\nconv.b.v\n"; },
         "[[Prototype]]", false, "0"},
        {"hasOwnProperty", [](const std::string& n) {
             return Str(n) + "push.l.v #100004\ndup.v 0\npush.v -9.hasOwnProperty\ncallv 1\n";
         }, "[[Extensible]]", false, "0"},
        {"delete by key", [](const std::string& n) { return Str(n) + "push.l.v #100004\npop.v.del -10.#0\n"; },
         "[[Class]]", false, "1"},
        // JSON.parse of a member of the name: the parsed object's prototype,
        // type, call, extensibility, and a member two levels in.
        {"JSON.parse prototype", [](const std::string& n) {
             return Parsed("{\"" + n + "\": {\"x\": 5}}") + "push.v -9.x\n";
         }, "[[Prototype]]", true, "undefined"},
        {"JSON.parse call", [](const std::string& n) { return Parsed("{\"" + n + "\": 1}"); }, "[[Call_Script]]",
         true, "object"},
        {"JSON.parse comparator", [](const std::string& n) {
             const std::string tag = "sort" + std::to_string(n.size());
             return "push.i -1\nconv.i.v\npush.i @" + tag + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" +
                    Parsed("{\"" + n + "\": 1}") +
                    "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.i @@NewArray@@ 2\ndup.v 0\npush.v -9.sort\ncallv 1\n"
                    "popz.v\ncall.i @@try_unhook@@ 0\npopz.v\n" + Str("sorted") + "b " + tag + "_end\n" + tag +
                    ":\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.v -9.message\n" + tag +
                    "_end:\n";
         }, "[[Call_Script]]", false, "Could not call comparison function from Array.prototype.sort"},
        {"JSON.parse extensible", [](const std::string& n) {
             return Parsed("{\"" + n + "\": 0}") + "pop.v.v local.#100006\npush.d 2\nconv.d.v\npush.l.v #100006\n"
                    "pop.v.v -9.b\npush.l.v #100006\npush.v -9.b\n";
         }, "[[Extensible]]", true, "number"},
        {"JSON.parse two levels in", [](const std::string& n) {
             return Parsed("{\"a\": {\"b\": {\"" + n + "\": 1}}}") + "push.v -9.a\npush.v -9.b\n";
         }, "[[Call_Script]]", true, "object"},
        // Variables of the name.
        {"named read", [](const std::string& n) { return "push.l.v #100004\npush.v -9." + n + "\n"; }, "[[Class]]",
         true, "undefined", true},
        {"global variable", [](const std::string& n) { return "push.v global." + n + "\n"; }, "[[Class]]", true,
         "undefined", true},
        // The runtime keeps a Boolean there: a plain value, read by the plain loop's own op.
        {"global variable of a plain value", [](const std::string& n) { return "push.v global." + n + "\n"; },
         "[[Extensible]]", true, "undefined", true},
        {"variable_global_get", [](const std::string& n) { return Str(n) + "call.i variable_global_get 1\n"; },
         "[[Class]]", true, "undefined", true},
        {"variable_global_exists", [](const std::string& n) { return Str(n) + "call.i variable_global_exists 1\n"; },
         "[[Class]]", false, "0", true},
        {"delete by name", [](const std::string& n) { return "push.l.v #100004\npop.v.del -9." + n + "\n"; },
         "[[Class]]", false, "1", true},
        {"global scope delete", [](const std::string& n) { return "pop.v.del -11." + n + "\nconv.i.v\n"; },
         "[[Class]]", false, "1", true},
        {"self read", [](const std::string& n) {
             return "push.l.v #100004\npush.i " + std::string(n == "[[" ? "100001" : "100000") +
                    "\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\n";
         }, "[[Class]]", true, "undefined", true},
        {"variable_local_get", [](const std::string& n) {
             return Str(n) + "push.l.v #100004\npush.i 100002\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 1\n";
         }, "[[Class]]", true, "undefined", true},
        {"variable_local_exists", [](const std::string& n) {
             return Str(n) + "push.l.v #100004\npush.i 100003\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 1\n";
         }, "[[Class]]", false, "0", true},
    };
    const std::vector<std::string> scripts = {
        "push.v self.[[Class]]\nret.v\n", "push.v self.[[\nret.v\n",
        "push.b.v builtin.argument0\ncall.i variable_local_get 1\nret.v\n",
        "push.b.v builtin.argument0\ncall.i variable_local_exists 1\nret.v\n"};
    const std::string start = "call.i @@NewObject@@ 0\npop.v.v local.#100004\n";
    for (const bool variables : {false, true}) {
        std::string creation = start, expected;
        for (const Row& row : rows) {
            if (row.namesVariable != variables) continue;
            for (const std::string& name : {std::string(row.name), std::string("[[")}) {
                creation += Str(std::string(row.route) + " " + name) + kPrint + row.code(name) +
                            (row.typeOf ? "call.i @@typeof@@ 1\n" : "") + kPrint;
                expected += std::string(row.route) + " " + name + "\n" + row.expected + "\n";
            }
        }
        const RunResult r = RunGame(creation, variables ? scripts : std::vector<std::string>());
        ASSERT_EQ(r.exitCode, 0) << r.printed;
        EXPECT_NE(r.printed.find(expected), std::string::npos) << r.printed << "\nexpected:\n" << expected;
    }
    // A global scope read of a variable nothing holds ends the run: so does
    // one of the name, in a game of its own each.
    for (const std::string name : {"[[Class]]", "[["}) {
        const RunResult r =
            RunGame("push.v -11." + name + "\ncall.i @@typeof@@ 1\n" + kPrint + Str("after the read") + kPrint);
        EXPECT_EQ(r.exitCode, 255) << name << r.printed;
        EXPECT_EQ(r.printed.find("after the read"), std::string::npos) << name << r.printed;
    }
}

}  // namespace

namespace {

// o = {x: i} `count` times in one frame; prints the last one's x.
RunResult Literals(int count, long capKb) {
    const std::string creation = Loop("literals", count, R"(
        push.l.v #100000
        push.s "x"
        conv.s.v
        call.i @@NewObject@@ 2
        pop.v.v local.#100001
    )") + "push.l.v #100001\npush.v -9.x\n" + kPrint;
    return RunGame(creation, {}, false, capKb);
}

// A safe point: the branch, where a stressed run collects.
const char* const kSafePoint = "b safe\nsafe:\n";
// {x: 5} on the stack.
const char* const kMakeX5 = "push.i 5\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\n";
// The function object of script n on the stack.
std::string FunctionOf(int n) {
    return "push.i " + std::to_string(100000 + n) + "\nconv.i.v\ncall.i @@script_ref@@ 1\n";
}

// Calls member `member` of the Object constructor with the arguments the
// code in `args` pushes (the last first); leaves its answer.
std::string ObjectCall(const std::string& member, const std::string& args, int argc) {
    return args + "push.v -11.Object\ndup.v 0\npush.v -9." + member + "\ncallv " + std::to_string(argc) + "\n";
}

// Defines an accessor `name` on the object `object` pushes whose getter
// (half "get") or setter ("set") is script n.
std::string Accessor(const std::string& object, const std::string& name, const char* half, int n) {
    return ObjectCall("defineProperty", FunctionOf(n) + "push.s \"" + half + "\"\nconv.s.v\ncall.i @@NewObject@@ 2\n" +
                      "push.s \"" + name + "\"\nconv.s.v\n" + object, 3) + "popz.v\n";
}

// An object literal of the (name, code pushing the value) pairs.
std::string Literal(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string code;
    for (auto m = members.rbegin(); m != members.rend(); ++m) code += m->second + "push.s \"" + m->first + "\"\nconv.s.v\n";
    return code + "call.i @@NewObject@@ " + std::to_string(2 * members.size()) + "\n";
}

// Defines `name` on the object `object` pushes by the descriptor `descriptor` pushes.
std::string Define(const std::string& object, const std::string& name, const std::string& descriptor) {
    return ObjectCall("defineProperty", descriptor + "push.s \"" + name + "\"\nconv.s.v\n" + object, 3) + "popz.v\n";
}

// Array.prototype[member].call(this, ...): `args` pushes the arguments
// after this, the last first.
std::string ArrayMemberCall(const std::string& member, const std::string& self, const std::string& args, int argc) {
    return args + self + "call.i @@NewArray@@ 0\npush.v -9." + member + "\ndup.v 0\npush.v -9.call\ncallv " +
           std::to_string(argc + 1) + "\n";
}

const char* const kInt5 = "push.i 5\nconv.i.v\n";

// An array's slots 0 and 1 (its prototype and element store) are the
// first two instance variables: names read before any other take them.
const char* const kFirstNames =
    "call.i @@NewObject@@ 0\npush.v -9.first\npopz.v\ncall.i @@NewObject@@ 0\npush.v -9.second\npopz.v\n";

struct RootRow {
    const char* holder;
    std::string creation;
    std::vector<std::string> scripts;
    const char* expected = "\n5\n";
};

}  // namespace

// Past the bound of objects made since the last collection, the running code
// collects at its next safe point: ten million literals in one frame stay
// small (each one made and dropped, some 850 bytes, would need 8.5 GB).
TEST(ScriptObjectRun, TenMillionObjectLiteralsInOneFrameStaySmall) {
    const RunResult one = Literals(1, 0);
    ASSERT_EQ(one.exitCode, 0) << one.printed;
    EXPECT_NE(one.printed.find("\n0\n"), std::string::npos) << one.printed;
    const RunResult many = Literals(10000000, one.peakResidentKb + 512 * 1024);
    ASSERT_EQ(many.exitCode, 0) << many.printed << " (peak " << many.peakResidentKb << " KB)";
    EXPECT_NE(many.printed.find("\n9999999\n"), std::string::npos) << many.printed;
    EXPECT_LT(many.peakResidentKb - one.peakResidentKb, 128 * 1024)
        << "peak " << many.peakResidentKb << " KB against " << one.peakResidentKb << " KB for one";
}

// A collection at a safe point inside a frame keeps every object the running
// code can still reach, whatever holds it: each row's {x: 5} is held by one
// kind of holder alone while a stressed run collects at a branch, then read.
TEST(ScriptObjectRun, ACollectionInsideAFrameKeepsWhatEachHolderHolds) {
    const std::string print = std::string("push.v -9.x\n") + kPrint;
    const std::string spinThenZero = std::string(kSafePoint) + "push.i 0\nconv.i.v\nret.v\n";
    const std::string spinThenOne = std::string(kSafePoint) + "push.i 1\nconv.i.v\nret.v\n";
    const std::string makeX5 = std::string(kMakeX5) + "ret.v\n";
    // Local 2: an object whose "0" a getter reads from global held and a
    // setter clears before it collects (scripts 0, 1, 2), "1" is 7, and
    // whose length a getter answers as 2 (script 3).
    const std::string heldFirst =
        std::string(kMakeX5) + "pop.v.v global.held\ncall.i @@NewObject@@ 0\npop.v.v local.#100002\n" +
        Define("push.l.v #100002\n", "0",
               Literal({{"get", FunctionOf(0)}, {"set", FunctionOf(1)}, {"configurable", "push.i 1\nconv.i.v\n"}})) +
        Define("push.l.v #100002\n", "1",
        Literal({{"value", "push.i 7\nconv.i.v\n"}, {"enumerable", "push.i 1\nconv.i.v\n"},
                 {"configurable", "push.i 1\nconv.i.v\n"}, {"writable", "push.i 1\nconv.i.v\n"}})) +
        Define("push.l.v #100002\n", "length", Literal({{"get", FunctionOf(3)}}));
    // Local 2: an object whose "1" a getter reads from global held (script
    // 0) and whose length a getter answers as 2 (script 3) and a setter
    // clears global held before it collects (script 1).
    const std::string heldLast =
        std::string(kMakeX5) + "pop.v.v global.held\ncall.i @@NewObject@@ 0\npop.v.v local.#100002\n" +
        Define("push.l.v #100002\n", "1", Literal({{"get", FunctionOf(0)}, {"configurable", "push.i 1\nconv.i.v\n"}})) +
        Define("push.l.v #100002\n", "length", Literal({{"get", FunctionOf(3)}, {"set", FunctionOf(1)}}));
    const std::vector<std::string> heldFirstScripts = {
        "push.v global.held\nret.v\n", "push.i 0\nconv.i.v\npop.v.v global.held\n" + spinThenZero,
        "push.i 0\nconv.i.v\nret.v\n", "push.i 2\nconv.i.v\nret.v\n"};
    // Local 2: {length: 2, 0: {x: 5} by a getter (script 0), 1: 0 by a
    // getter that collects first (script 1)}.
    const std::string madeThenSpin =
        "call.i @@NewObject@@ 0\npop.v.v local.#100002\npush.i 2\nconv.i.v\npush.l.v #100002\npop.v.v -9.length\n" +
        Define("push.l.v #100002\n", "0", Literal({{"get", FunctionOf(0)}, {"configurable", "push.i 1\nconv.i.v\n"}})) +
        Define("push.l.v #100002\n", "1", Literal({{"get", FunctionOf(1)}, {"configurable", "push.i 1\nconv.i.v\n"}}));
    // Local 2: a descriptor whose value a getter makes (script 0) and whose
    // enumerable getter collects (script 1).
    const std::string spinningDescriptor = "call.i @@NewObject@@ 0\npop.v.v local.#100002\n" +
                                           Accessor("push.l.v #100002\n", "value", "get", 0) +
                                           Accessor("push.l.v #100002\n", "enumerable", "get", 1);
    const RootRow rows[] = {
        {"a temporary of a level waiting at a call", std::string(kMakeX5) + "call.i scr_0 0\npopz.v\n" + print,
         {spinThenZero}},
        {"a call's arguments", std::string(kMakeX5) + "call.i scr_0 1\n" + kPrint,
         {std::string(kSafePoint) + "push.v builtin.argument0\npush.v -9.x\nret.v\n"}},
        {"a level's locals", std::string(kMakeX5) + "pop.v.v local.#100001\n" + kSafePoint + "push.l.v #100001\n" + print,
         {}},
        {"a method's this, the object a temporary",
         FunctionOf(0) + "push.s \"m\"\nconv.s.v\npush.i 5\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 4\n"
                         "dup.v 0\npush.v -9.m\ncallv 0\n" + kPrint,
         {std::string(kSafePoint) + "call.i @@This@@ 0\npush.v -9.x\nret.v\n"}},
        // The closure is called as it is made, so that only the chain
        // from its call's locals reaches the locals of the call that made it.
        {"a closure's outer scope",
         "call.i @@GlobalScope@@ 0\ncall.i @@GlobalScope@@ 0\n" + FunctionOf(1) + "callv 0\ncallv 0\n" + kPrint,
         {std::string(kSafePoint) + "push.v -12.#100001\npush.v -9.x\nret.v\n",
          std::string(kMakeX5) + "pop.v.v local.#100001\n" + FunctionOf(0) + "ret.v\n"}},
        // Three values: each comparison hands the comparator two, the copy
        // alone holds the third. The sum of their x is read back.
        {"the copy a sort holds, the comparator emptying the array",
         "call.i @@NewArray@@ 0\npop.v.v global.held\n" + std::string(kMakeX5) +
             "push.d 0\nconv.d.v\npush.v global.held\npop.v.v -10.#0\n" + kMakeX5 +
             "push.d 1\nconv.d.v\npush.v global.held\npop.v.v -10.#0\n" + kMakeX5 +
             "push.d 2\nconv.d.v\npush.v global.held\npop.v.v -10.#0\n" + FunctionOf(0) +
             "push.v global.held\ndup.v 0\npush.v -9.sort\ncallv 1\npopz.v\n"
             "push.d 0\nconv.d.v\npush.v global.held\npush.v -10.#0\npush.v -9.x\n"
             "push.d 1\nconv.d.v\npush.v global.held\npush.v -10.#0\npush.v -9.x\nadd.v.v\n"
             "push.d 2\nconv.d.v\npush.v global.held\npush.v -10.#0\npush.v -9.x\nadd.v.v\n" + kPrint,
         {"push.d 0\nconv.d.v\npush.v global.held\npop.v.v -9.length\n" + std::string(kSafePoint) +
          "push.i 0\nconv.i.v\nret.v\n"}, "\n15\n"},
        {"the array map builds",
         "call.i @@NewArray@@ 0\npop.v.v global.held\npush.d 1\nconv.d.v\npush.d 0\nconv.d.v\npush.v global.held\n"
         "pop.v.v -10.#0\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\npush.v global.held\npop.v.v -10.#0\n" +
             FunctionOf(0) + "push.v global.held\ndup.v 0\npush.v -9.map\ncallv 1\npop.v.v local.#100001\n"
             "push.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + print,
         {std::string(kSafePoint) + kMakeX5 + "ret.v\n"}},
        // The callback takes each element out of the array before it answers true.
        {"the array filter builds",
         "call.i @@NewArray@@ 0\npop.v.v global.held\n" + std::string(kMakeX5) +
             "push.d 0\nconv.d.v\npush.v global.held\npop.v.v -10.#0\npush.d 7\nconv.d.v\n"
             "push.d 1\nconv.d.v\npush.v global.held\npop.v.v -10.#0\n" +
             FunctionOf(0) + "push.v global.held\ndup.v 0\npush.v -9.filter\ncallv 1\npop.v.v local.#100001\n"
             "push.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + print,
         {"push.d 0\nconv.d.v\npush.b.v builtin.argument1\npush.v global.held\npop.v.v -10.#0\n" +
          std::string(kSafePoint) + "push.i 1\nconv.i.v\nret.v\n"}},
        // A finally that drops the value it lands with: the try state alone
        // holds the throw, which the outer catch reads.
        {"the value being thrown",
         "push.i -1\nconv.i.v\npush.i @outer\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
         "push.i @fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + std::string(kMakeX5) +
             "call.i @@throw@@ 1\npopz.v\npush.i 0\nconv.i.v\nb fin\n"
             "fin:\ncall.i @@try_unhook@@ 0\npopz.v\npopz.v\n" + kSafePoint +
             "call.i @@finish_finally@@ 0\npopz.v\nb end\n"
             "outer:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" + print + "end:\n",
         {}},
        // A finally block whose own try catches {x: 7}: the block alone
        // keeps its {x: 5}, which its finish throws again to the outer catch.
        {"the throw a finally block keeps",
         "push.i -1\nconv.i.v\npush.i @outer\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
         "push.i @fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + std::string(kMakeX5) +
             "call.i @@throw@@ 1\npopz.v\npush.i 0\nconv.i.v\nb fin\n"
             "fin:\ncall.i @@try_unhook@@ 0\npopz.v\npopz.v\n"
             "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
             "push.i 7\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\ncall.i @@throw@@ 1\npopz.v\n"
             "call.i @@try_unhook@@ 0\npopz.v\nb done\n"
             "caught:\ncall.i @@try_unhook@@ 0\npopz.v\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\ndone:\n" +
             kSafePoint + "call.i @@finish_finally@@ 0\npopz.v\nb end\n"
             "outer:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" + print + "end:\n",
         {}},
        // A descriptor whose value a getter makes and whose enumerable
        // getter collects: the value is held by the descriptor being read.
        {"a descriptor read through getters",
         "call.i @@NewObject@@ 0\npop.v.v local.#100002\n" + Accessor("push.l.v #100002\n", "value", "get", 0) +
             Accessor("push.l.v #100002\n", "enumerable", "get", 1) + "call.i @@NewObject@@ 0\npop.v.v local.#100001\n" +
             ObjectCall("defineProperty", "push.l.v #100002\npush.s \"p\"\nconv.s.v\npush.l.v #100001\n", 3) +
             "popz.v\npush.l.v #100001\npush.v -9.p\n" + print,
         {std::string(kMakeX5) + "ret.v\n", std::string(kSafePoint) + "push.i 1\nconv.i.v\nret.v\n"}},
        // Its prototype {x: 5} is read back: the object made goes with it.
        {"the object Object.create makes",
         spinningDescriptor + ObjectCall("create", Literal({{"p", "push.l.v #100002\n"}}) + kMakeX5, 2) + print,
         {makeX5, spinThenOne}},
        {"the descriptors defineProperties made before the first definition",
         spinningDescriptor + "call.i @@NewObject@@ 0\npop.v.v local.#100001\n" +
             ObjectCall("defineProperties",
                        Literal({{"a", "push.l.v #100002\n"}, {"b", "push.l.v #100002\n"}}) + "push.l.v #100001\n", 2) +
             "popz.v\npush.l.v #100001\npush.v -9.a\npush.v -9.x\npush.l.v #100001\npush.v -9.b\npush.v -9.x\n"
             "add.v.v\n" + kPrint,
         {makeX5, spinThenOne}, "\n10\n"},
        {"the argument block apply reads",
         madeThenSpin + "push.l.v #100002\ncall.i @@GlobalScope@@ 0\n" + FunctionOf(2) +
             "dup.v 0\npush.v -9.apply\ncallv 2\n" + kPrint,
         {makeX5, spinThenZero, "push.v builtin.argument0\npush.v -9.x\nret.v\n"}},
        {"the array slice builds", madeThenSpin + ArrayMemberCall("slice", "push.l.v #100002\n", "", 0) +
                                       "pop.v.v local.#100001\npush.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + print,
         {makeX5, spinThenZero}},
        {"the array splice removes", madeThenSpin +
                                         ArrayMemberCall("splice", "push.l.v #100002\n",
                                                         "push.i 2\nconv.i.v\npush.i 0\nconv.i.v\n", 2) +
                                         "pop.v.v local.#100001\npush.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" +
                                         print,
         {makeX5, spinThenZero}},
        {"the element pop takes out", heldLast + ArrayMemberCall("pop", "push.l.v #100002\n", "", 0) + print,
         heldFirstScripts},
        {"the element shift takes out", heldFirst + ArrayMemberCall("shift", "push.l.v #100002\n", "", 0) + print,
         heldFirstScripts},
        {"the element reverse moves", heldFirst + ArrayMemberCall("reverse", "push.l.v #100002\n", "", 0) +
                                          "popz.v\npush.d 1\nconv.d.v\npush.l.v #100002\npush.v -10.#0\n" + print,
         heldFirstScripts},
        // [{x: 5}].concat(o), o's toString collecting.
        {"the array concat builds",
         "call.i @@NewObject@@ 0\npop.v.v local.#100002\n" + FunctionOf(0) + "push.l.v #100002\npop.v.v -9.toString\n" +
             "push.l.v #100002\n" + kMakeX5 + "call.i @@NewArray@@ 1\ndup.v 0\npush.v -9.concat\ncallv 1\n"
             "pop.v.v local.#100001\npush.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + print,
         {std::string(kSafePoint) + "push.s \"s\"\nconv.s.v\nret.v\n"}},
        // "5,6".split(",", o), o's valueOf collecting.
        {"the array split makes",
         "call.i @@NewObject@@ 0\npop.v.v local.#100002\n" + FunctionOf(0) + "push.l.v #100002\npop.v.v -9.valueOf\n" +
             "push.l.v #100002\npush.s \",\"\nconv.s.v\npush.s \"5,6\"\nconv.s.v\ndup.v 0\npush.v -9.split\n"
             "callv 2\npop.v.v local.#100001\npush.d 0\nconv.d.v\npush.l.v #100001\npush.v -10.#0\n" + kPrint,
         {std::string(kSafePoint) + "push.i 5\nconv.i.v\nret.v\n"}},
        // {x: 5, [o]: 6}, o's toString collecting.
        {"an object literal whose key converts",
         "call.i @@NewObject@@ 0\npop.v.v local.#100002\n" + FunctionOf(0) + "push.l.v #100002\npop.v.v -9.toString\n" +
             "push.i 6\nconv.i.v\npush.l.v #100002\n" + kInt5 + "push.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 4\n" + print,
         {std::string(kSafePoint) + "push.s \"y\"\nconv.s.v\nret.v\n"}},
        // [t, p].reduce(Object.defineProperties), t = {x: 5}: p's descriptor
        // empties the array and collects while reduce alone holds t.
        {"the value reduce accumulates for a native callback",
         std::string(kMakeX5) + "pop.v.v local.#100001\ncall.i @@NewObject@@ 0\npop.v.v local.#100002\n" +
             Accessor("push.l.v #100002\n", "enumerable", "get", 0) +
             Literal({{"p", "push.l.v #100002\n"}}) + "pop.v.v global.props\npush.v global.props\npush.l.v #100001\n"
             "call.i @@NewArray@@ 2\npop.v.v global.held\npush.i 0\nconv.i.v\npop.v.v local.#100001\n"
             "push.v -11.Object\npush.v -9.defineProperties\npush.v global.held\ndup.v 0\npush.v -9.reduce\ncallv 1\n" +
             print,
         {"push.i 0\nconv.i.v\npush.v global.held\npop.v.v -9.length\n" + spinThenOne}},
    };
    for (RootRow row : rows) {
        std::string& first = row.scripts.empty() ? row.creation : row.scripts[0];
        first = kFirstNames + first;
        const RunResult plain = RunGame(row.creation, row.scripts, false, 0, false, 4);
        EXPECT_NE(plain.printed.find(row.expected), std::string::npos) << row.holder << ": " << plain.printed;
        const RunResult r = RunGame(row.creation, row.scripts, false, 0, true, 4);
        EXPECT_EQ(r.exitCode, 0) << row.holder << ": " << r.printed;
        EXPECT_NE(r.printed.find(row.expected), std::string::npos) << row.holder << ": " << r.printed;
    }
}

namespace {

// Script code a level waits for: makes `count` objects {x: 7} (a collection
// falls among them when there are many, or at their loop's branch in a
// stressed run), then answers `answer`.
std::string Spinning(int count, const std::string& answer) {
    return Loop("spin", count, "push.i 7\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\npopz.v\n") + answer +
           "ret.v\n";
}

// Element 0 of the engine array on top, into local n.
std::string FirstElement(int n) {
    const std::string local = "local.#" + std::to_string(100000 + n);
    return "pop.v.v " + local + "\npush.i 0\npush.v " + local + "[]\n";
}

struct WaitingRow {
    const char* waits;
    std::string code;  // leaves one value
    const char* expected = "\n5\n5\n";
};

// The scripts of the waiting rows, whose waiting code makes `count` objects.
std::vector<std::string> WaitingScripts(int count) {
    return {
        // 0: an engine array holding {x: 5}, as a script makes and returns it.
        std::string(kMakeX5) + "call.i @@NewQBLArray@@ 1\nret.v\n",
        // 1: getter, setter, toString and valueOf: "p" after the objects.
        Spinning(count, Str("p")),
        // 2: valueOf answering this.x.
        "call.i @@This@@ 0\npush.v -9.x\nret.v\n",
        // 3: an engine array holding an engine array holding {x: 5}.
        std::string(kMakeX5) + "call.i @@NewQBLArray@@ 1\ncall.i @@NewQBLArray@@ 1\nret.v\n",
        // 4: valueOf answering 1 after the objects.
        Spinning(count, "push.i 1\nconv.i.v\n"),
    };
}

// The creation code of a waiting row: local 1 an object with a getter g, a
// setter s (script 1 each) and p = 1; local 2 a key whose toString and
// valueOf are script 1; local 3 one whose valueOf is script 4; the global
// object's getter gg (script 1). Then, unless `popped`, an engine array of
// {x: 5} and an object holding an engine array of an engine array of
// {x: 5} below the waiting code; read back after it and printed.
std::string WaitingCreation(const WaitingRow& row, bool popped) {
    std::string code = "call.i @@NewObject@@ 0\npop.v.v local.#100001\n" +
                       Accessor("push.l.v #100001\n", "g", "get", 1) + Accessor("push.l.v #100001\n", "s", "set", 1) +
                       "push.i 1\nconv.i.v\npush.l.v #100001\npop.v.v -9.p\n" +
                       Literal({{"toString", FunctionOf(1)}, {"valueOf", FunctionOf(1)}}) + "pop.v.v local.#100002\n" +
                       Literal({{"valueOf", FunctionOf(4)}}) + "pop.v.v local.#100003\n" +
                       Accessor("call.i @@GlobalScope@@ 0\n", "gg", "get", 1);
    if (popped) return code + row.code + kPrint;
    code += "call.i scr_0 0\n" + Literal({{"q", "call.i scr_3 0\n"}}) + row.code + "popz.v\n";
    code += "push.v -9.q\n" + FirstElement(5) + FirstElement(6) + "push.v -9.x\n" + kPrint;
    return code + FirstElement(7) + "push.v -9.x\n" + kPrint;
}

}  // namespace

// A level that waits while script code runs (a getter, a setter, a
// conversion an operator or a keyed access asks for) keeps, through a
// collection there, everything it will read again: what its stack holds
// below the waiting instruction's operands (an engine array of an object,
// an object holding arrays of arrays) and the operands its handler took off
// the stack. Each row's script code makes 40,000 objects, so that the run
// collects inside it, and again once with a collection at every safe point.
TEST(ScriptObjectRun, ALevelWaitingForScriptCodeKeepsWhatItHolds) {
    const std::string one = "push.i 1\nconv.i.v\n";
    const std::string pushed0 = "push.i 0\nconv.i.v\n";
    const std::string returnsX = Literal({{"x", kInt5}, {"valueOf", FunctionOf(2)}});
    const WaitingRow below[] = {
        {"a named read that runs a getter", "push.l.v #100001\npush.v -9.g\n"},
        {"a keyed read that runs a getter", Str("g") + "push.l.v #100001\npush.v -10.#0\n"},
        {"a keyed read whose key converts", "push.l.v #100002\npush.l.v #100001\npush.v -10.#0\n"},
        {"a global scope read that runs a getter", "push.v -11.gg\n"},
        {"a named write that runs a setter", one + "push.l.v #100001\npop.v.v -9.s\n" + pushed0},
        {"a keyed write that runs a setter", one + Str("s") + "push.l.v #100001\npop.v.v -10.#0\n" + pushed0},
        {"a keyed write whose key converts", one + "push.l.v #100002\npush.l.v #100001\npop.v.v -10.#0\n" + pushed0},
        {"a keyed delete whose key converts", "push.l.v #100002\npush.l.v #100001\npop.v.del -10.#0\n"},
        {"an arithmetic operator's conversion", "push.l.v #100002\n" + one + "sub.v.v 256\n"},
        {"a concatenation's conversion", Str("a") + "push.l.v #100002\nadd.v.v 256\n"},
        {"a unary operator's conversion", "push.l.v #100002\nneg.v 256\n"},
        {"a relational comparison's conversion", "push.l.v #100002\n" + one + "set.v.v 1792\nconv.b.v\n"},
        {"an equality comparison's conversion", one + "push.l.v #100002\nset.v.v 3072\nconv.b.v\n"},
        {"the in operator's key conversion", "push.l.v #100002\npush.l.v #100001\nset.v.v 2816\nconv.b.v\n"},
    };
    const WaitingRow popped[] = {
        {"the right operand of + while the left converts", "push.l.v #100003\n" + returnsX + "add.v.v 256\n", "\n6\n"},
        {"the right operand of - while the left converts", "push.l.v #100003\n" + returnsX + "sub.v.v 256\n", "\n-4\n"},
        {"the right operand of < while the left converts",
         "push.l.v #100003\n" + returnsX + "set.v.v 1792\nconv.b.v\n", "\n1\n"},
        {"the object of a keyed read while its key converts",
         "push.l.v #100002\n" + Literal({{"p", "call.i scr_0 0\n"}}) + "push.v -10.#0\n" + FirstElement(5) + "push.v -9.x\n",
         "\n5\n"},
        {"the value of a keyed write while its key converts",
         "call.i scr_0 0\npush.l.v #100002\npush.l.v #100001\npop.v.v -10.#0\npush.l.v #100001\npush.v -9.p\n" +
             FirstElement(5) + "push.v -9.x\n",
         "\n5\n"},
        {"the object of the in operator while its key converts",
         "push.l.v #100002\n" + Literal({{"p", kInt5}}) + "set.v.v 2816\nconv.b.v\n", "\n1\n"},
        {"the object of a keyed write while its key converts",
         one + "push.l.v #100002\n" + Literal({{"p", kInt5}}) + "pop.v.v -10.#0\n" + one, "\n1\n"},
        {"the object of a keyed delete while its key converts",
         "push.l.v #100002\n" + Literal({{"p", kInt5}}) + "pop.v.del -10.#0\n", "\n1\n"},
    };
    for (const bool stressed : {false, true}) {
        const std::vector<std::string> scripts = WaitingScripts(stressed ? 1 : 40000);
        for (const bool isPopped : {false, true}) {
            for (const WaitingRow& row : isPopped ? std::span<const WaitingRow>(popped) : std::span<const WaitingRow>(below)) {
                std::vector<std::string> s = scripts;
                s[0] = kFirstNames + s[0];
                const RunResult r = RunGame(WaitingCreation(row, isPopped), s, false, 0, stressed, 4);
                EXPECT_EQ(r.exitCode, 0) << row.waits << (stressed ? " (stressed)" : "") << ": " << r.printed;
                EXPECT_NE(r.printed.find(row.expected), std::string::npos)
                    << row.waits << (stressed ? " (stressed)" : "") << ": " << r.printed;
            }
        }
    }
}

// An operand only the waiting level holds: an object made on the stack,
// {0: {toString: script 0}, 1: 7, length: 2} whose valueOf and toString are
// Array.prototype.join, so that its conversion gives "5,7". The join reads
// element 1 after element 0's toString has run script code (with element 0
// as its this), where a collection falls. Every unary, binary, comparison
// and keyed form that converts an operand takes it off the stack and must
// hold it through the conversion: else the collection frees it under the
// join, which a stressed run under AddressSanitizer reports (and an
// unstressed one, whose script makes 40,000 objects, may read garbage).
TEST(ScriptObjectRun, AnOperandOnlyTheWaitingLevelHoldsStaysThroughItsConversion) {
    const std::string join = "call.i @@NewArray@@ 0\npush.v -9.join\n";
    const auto number = [](int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    const std::string made = Literal({{"0", Literal({{"toString", FunctionOf(0)}})},
                                      {"1", number(7)},
                                      {"length", number(2)},
                                      {"valueOf", join},
                                      {"toString", join}});
    // Local 1 is {"5,7": 5}, the object of the keyed forms and of in.
    const std::string object = "push.l.v #100001\n";
    const auto compare = [&](int kind, const std::string& with) {
        return made + with + "set.v.v " + std::to_string(kind << 8) + "\nconv.b.v\n";
    };
    const struct {
        const char* form;
        std::string code;  // leaves the value printed
        const char* expected;
    } rows[] = {
        {"neg", made + "neg.v 256\n", "NaN"},
        {"unary plus", made + "neg.v 512\n", "NaN"},
        {"~", made + "not.v 512\n", "-1"},
        {"conv to a number", made + "conv.v.v 512\n", "NaN"},
        {"+ of texts, the left", made + Str("q") + "add.v.v 256\n", "5,7q"},
        {"+ of texts, the right", Str("q") + made + "add.v.v 256\n", "q5,7"},
        {"+ of numbers", made + number(1) + "add.v.v 512\n", "NaN"},
        {"-, the left", made + number(1) + "sub.v.v 256\n", "NaN"},
        {"-, the right", number(10) + made + "sub.v.v 256\n", "NaN"},
        {"*", made + number(2) + "mul.v.v 256\n", "NaN"},
        {"/", made + number(2) + "div.v.v 256\n", "NaN"},
        {"%", made + number(4) + "mod.v.v 256\n", "NaN"},
        {"&", made + number(3) + "and.v.v 256\n", "0"},
        {"|", made + number(8) + "or.v.v 256\n", "8"},
        {"^", made + number(1) + "xor.v.v 256\n", "1"},
        {"<<", made + number(1) + "shl.v.v 256\n", "0"},
        {">>", made + number(1) + "shr.v.v 256\n", "0"},
        {">>>", made + number(1) + "shr.v.v 33024\n", "0"},
        {"comparison kind 7", compare(7, Str("6")), "1"},
        {"comparison kind 8", compare(8, Str("6")), "0"},
        {"comparison kind 9", compare(9, Str("6")), "1"},
        {"comparison kind 10", compare(10, Str("6")), "0"},
        {"==", compare(12, Str("5,7")), "1"},
        {"!=", compare(13, Str("5,7")), "0"},
        {"in", made + object + "set.v.v 2816\nconv.b.v\n", "1"},
        {"keyed read", made + object + "push.v -10.#0\n", "5"},
        {"keyed write", number(9) + made + object + "pop.v.v -10.#0\n" + Str("5,7") + object + "push.v -10.#0\n",
         "9"},
        {"keyed delete", made + object + "pop.v.del -10.#0\n", "1"},
    };
    for (const bool stressed : {false, true}) {
        const std::vector<std::string> scripts = {kFirstNames + Spinning(stressed ? 1 : 40000, Str("5"))};
        for (const auto& row : rows) {
            const std::string creation = Literal({{"5,7", kInt5}}) + "pop.v.v local.#100001\n" + row.code + kPrint;
            const RunResult r = RunGame(creation, scripts, false, 0, stressed, 4);
            const std::string where = std::string(row.form) + (stressed ? " (stressed)" : "") + ": " + r.printed;
            EXPECT_EQ(r.exitCode, 0) << where;
            EXPECT_NE(r.printed.find("\n" + std::string(row.expected) + "\n"), std::string::npos) << where;
        }
    }
}

namespace {

// The data value of own property `index` of the object in local n, read
// through its descriptor (undefined for an accessor: no getter runs).
std::string OwnValue(int n, int index) {
    return ObjectCall("getOwnPropertyDescriptor",
                      Str(std::to_string(index)) + "push.l.v #" + std::to_string(100000 + n) + "\n", 2) +
           "push.v -9.value\n";
}

}  // namespace

// An element that holds an accessor reaches script code as its getter's
// value (the array as its this), by every route that hands an element on,
// and a write through a setter runs the setter; getOwnPropertyDescriptor
// still sees the accessor. Local 1 is [1, 2, 3] with element `at` an
// accessor whose getter answers this.length + 17 (20) and whose setter
// writes global written.
TEST(ScriptObjectRun, ArrayElementsHoldingAccessorsGiveTheirGettersValues) {
    const std::string one = "push.i 1\nconv.i.v\n";
    const std::vector<std::string> scripts = {
        // 0: the getter; 1: the setter.
        Str("length") + "call.i @@This@@ 0\npush.v -10.#0\npush.i 17\nconv.i.v\nadd.v.v 256\nret.v\n",
        "push.b.v builtin.argument0\npop.v.v global.written\npush.i 0\nconv.i.v\nret.v\n",
        // 2: (a, b) -> a + b (the first two of apply's arguments too); 3: (x)
        // -> x; 4: (x) -> x < 25; 5: (x) -> x == 20.
        "push.b.v builtin.argument0\npush.b.v builtin.argument1\nadd.v.v 256\nret.v\n",
        "push.b.v builtin.argument0\nret.v\n",
        "push.b.v builtin.argument0\npush.i 25\nconv.i.v\nset.v.v 1792\nconv.b.v\nret.v\n",
        "push.b.v builtin.argument0\npush.i 20\nconv.i.v\nset.v.v 3072\nconv.b.v\nret.v\n",
        // 6: (x) -> sum += x, in global sum.
        "push.v global.sum\npush.b.v builtin.argument0\nadd.v.v 256\npop.v.v global.sum\npush.i 0\nconv.i.v\nret.v\n",
    };
    const struct {
        const char* route;
        int at;
        std::string code;  // leaves the value printed
        const char* expected;
    } rows[] = {
        {"keyed read", 1, "push.i 1\nconv.i.v\npush.l.v #100001\npush.v -10.#0\n", "20"},
        {"reduce", 1, ArrayMemberCall("reduce", "push.l.v #100001\n", FunctionOf(2), 1), "24"},
        {"reduce's first value", 0, ArrayMemberCall("reduce", "push.l.v #100001\n", FunctionOf(2), 1), "25"},
        {"reduceRight", 1, ArrayMemberCall("reduceRight", "push.l.v #100001\n", FunctionOf(2), 1), "24"},
        {"reduceRight's first value", 2, ArrayMemberCall("reduceRight", "push.l.v #100001\n", FunctionOf(2), 1), "23"},
        {"concat", 1, ArrayMemberCall("concat", "push.l.v #100001\n", "", 0) + "pop.v.v local.#100002\n" + OwnValue(2, 1),
         "20"},
        {"indexOf", 1, ArrayMemberCall("indexOf", "push.l.v #100001\n", "push.i 20\nconv.i.v\n", 1), "1"},
        {"lastIndexOf", 1, ArrayMemberCall("lastIndexOf", "push.l.v #100001\n", "push.i 20\nconv.i.v\n", 1), "1"},
        {"map", 1, ArrayMemberCall("map", "push.l.v #100001\n", FunctionOf(3), 1) + "pop.v.v local.#100002\n" +
                       OwnValue(2, 1), "20"},
        {"filter", 1, ArrayMemberCall("filter", "push.l.v #100001\n", FunctionOf(3), 1) + "pop.v.v local.#100002\n" +
                          OwnValue(2, 1), "20"},
        {"forEach", 1, "push.i 0\nconv.i.v\npop.v.v global.sum\n" +
                           ArrayMemberCall("forEach", "push.l.v #100001\n", FunctionOf(6), 1) +
                           "popz.v\npush.v global.sum\n", "24"},
        {"every", 1, ArrayMemberCall("every", "push.l.v #100001\n", FunctionOf(4), 1), "1"},
        {"some", 1, ArrayMemberCall("some", "push.l.v #100001\n", FunctionOf(5), 1), "1"},
        {"pop", 2, ArrayMemberCall("pop", "push.l.v #100001\n", "", 0), "20"},
        {"shift", 0, ArrayMemberCall("shift", "push.l.v #100001\n", "", 0), "20"},
        {"splice's result", 1, ArrayMemberCall("splice", "push.l.v #100001\n", one + one, 2) +
                                   "pop.v.v local.#100002\n" + OwnValue(2, 0), "20"},
        // The setter takes 3 where the getter stood; element 2 is the getter's 20.
        {"reverse", 0, ArrayMemberCall("reverse", "push.l.v #100001\n", "", 0) + "popz.v\n" + OwnValue(1, 2) +
                           "push.v global.written\nadd.v.v 256\n", "23"},
        // The copy is 20, 2, 3 in text order 2, 20, 3: the setter takes 2.
        {"sort's copy", 0, ArrayMemberCall("sort", "push.l.v #100001\n", "", 0) + "popz.v\n" + OwnValue(1, 1) +
                               "push.v global.written\nadd.v.v 256\n", "22"},
        {"apply with an array", 1, "push.l.v #100001\ncall.i @@GlobalScope@@ 0\n" + FunctionOf(2) +
                                       "dup.v 0\npush.v -9.apply\ncallv 2\n", "21"},
        {"JSON.stringify", 1, "push.l.v #100001\npush.v -11.JSON\ndup.v 0\npush.v -9.stringify\ncallv 1\n",
         "{ \"0\": 1.000000, \"1\": 20.000000, \"2\": 3.000000 }"},
        {"slice", 1, ArrayMemberCall("slice", "push.l.v #100001\n", "push.i 2\nconv.i.v\n" + one, 2) +
                         "pop.v.v local.#100002\n" + OwnValue(2, 0), "20"},
        {"join", 1, ArrayMemberCall("join", "push.l.v #100001\n", "", 0), "1,20,3"},
        // The setter takes 5; the element stays the accessor.
        {"keyed write", 1, "push.i 5\nconv.i.v\npush.i 1\nconv.i.v\npush.l.v #100001\npop.v.v -10.#0\n"
                           "push.i 1\nconv.i.v\npush.l.v #100001\npush.v -10.#0\npush.v global.written\nadd.v.v 256\n",
         "25"},
        {"getOwnPropertyDescriptor", 1, ObjectCall("getOwnPropertyDescriptor", Str("1") + "push.l.v #100001\n", 2) +
                                            "push.v -9.get\ncall.i @@typeof@@ 1\n", "function"},
    };
    std::vector<std::string> s = scripts;
    s[0] = kFirstNames + s[0];
    for (const auto& row : rows) {
        const std::string creation =
            "push.i 0\nconv.i.v\npop.v.v global.written\npush.i 3\nconv.i.v\npush.i 2\nconv.i.v\n" + one +
            "call.i @@NewArray@@ 3\npop.v.v local.#100001\n" +
            Define("push.l.v #100001\n", std::to_string(row.at),
                   Literal({{"get", FunctionOf(0)}, {"set", FunctionOf(1)}, {"enumerable", one}, {"configurable", one}})) +
            row.code + kPrint;
        const RunResult r = RunGame(creation, s, false, 0, false, 4);
        EXPECT_EQ(r.exitCode, 0) << row.route << ": " << r.printed;
        EXPECT_NE(r.printed.find("\n" + std::string(row.expected) + "\n"), std::string::npos)
            << row.route << ": " << r.printed;
    }
}

// An accessor defined on an element of a call's arguments object goes into
// the element: reading the argument, by its place or by its key, runs the
// getter (script 1, answering 42) with the arguments object as this, and
// writing it runs the setter (script 2, writing global written). Frozen,
// an argument keeps its value whichever way it is written. Script 0 is
// called with 7 and 8 and prints what it reads.
TEST(ScriptObjectRun, AnArgumentDefinedAsAnAccessorRunsItsGetterAndSetter) {
    const std::string one = "push.i 1\nconv.i.v\n";
    const std::string arguments = "push.l.v #100000\n";
    const std::string function =
        Define(arguments, "0", Literal({{"get", FunctionOf(1)}, {"set", FunctionOf(2)}, {"configurable", one}})) +
        "push.v -13.#0\n" + kPrint +  // 42
        "push.i 0\nconv.i.v\n" + arguments + "push.v -10.#0\n" + kPrint +  // 42
        "push.i 5\nconv.i.v\npop.v.v -13.#0\npush.v global.written\n" + kPrint +  // 5
        "push.i 6\nconv.i.v\npush.i 0\nconv.i.v\n" + arguments + "pop.v.v -10.#0\npush.v global.written\n" +
        kPrint +  // 6
        ObjectCall("freeze", arguments, 1) + "popz.v\n"
        "push.i 9\nconv.i.v\npop.v.v -13.#1\npush.i 9\nconv.i.v\npush.i 1\nconv.i.v\n" + arguments +
        "pop.v.v -10.#0\npush.v -13.#1\n" + kPrint +  // 8
        "push.i 0\nconv.i.v\nret.v\n";
    const std::vector<std::string> scripts = {
        kFirstNames + function,
        "push.i 42\nconv.i.v\nret.v\n",
        "push.b.v builtin.argument0\npop.v.v global.written\npush.i 0\nconv.i.v\nret.v\n",
    };
    const std::string creation = "push.i 0\nconv.i.v\npop.v.v global.written\npush.i 8\nconv.i.v\npush.i 7\nconv.i.v\n"
                                 "call.i @@GlobalScope@@ 0\n" + FunctionOf(0) + "callv 2\npopz.v\n";
    const RunResult r = RunGame(creation, scripts, false, 0, false, 4);
    EXPECT_EQ(r.exitCode, 0) << r.printed;
    EXPECT_NE(r.printed.find("\n42\n42\n5\n6\n8\n"), std::string::npos) << r.printed;
}
