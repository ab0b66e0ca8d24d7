// A run that ends on an error lets go of everything its levels held: the
// failing level's entries, its operands, what each waiting caller holds
// below its call, with lists, whichever loop runs the code and whether the
// error is reported or suppressed.
#include <gmock/gmock.h>

#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Strings on the stack: the held text (global 0) as a value and a string
// table entry as a String entry.
const char* const kHolds = "push.v global.#100000\npush.s \"pushed\"\npush.v global.#100000\n";

enum class Mode { kOps, kHandlers, kSuppressed };

struct ErrorCase {
    const char* code;   // what fails, after kHolds; had it not failed, it would leave the stack as it found it
    const char* error;  // the report's text
    bool withoutScriptObjects = false;  // the object targets' hooks left empty
};

// Errors of every kind of handler, most with operands that hold the text
// too: the handler lets those go.
const ErrorCase kErrors[] = {
    {"push.d 1\npush.v global.#100000\nsub.v.d\npopz.v", "DoSub :: Execution Engine - Cannot operate on string type"},
    {"push.s \"pushed\"\npush.d 1\nand.d.s\npopz.s", "DoAnd :: Execution Engine - Cannot operate on string type"},
    {"push.v global.#100000\nneg.v\npopz.v", "DoNeg :1: Execution Engine - Cannot operate on string type"},
    {"push.v global.#100000\npush.v global.#100008\nset.v.v 768\npopz.b", "DoSet :1: Malformed variable"},
    {"push.v global.#100000\nconv.v.ds", "DoConv :: Execution Error"},
    {"push.s \"pushed\"\npop.v.s all.#100001", "Pop :: Execution Error - Variable references invalid object (-3)"},
    {"push.v global.#100000\npush.v global.#100000\npush.v -9.#100001\npopz.v\npopz.v",
     "Push :: Execution Error - target -9 needs script objects", true},
    {"push.v global.#100000\npush.v global.#100000\npop.v.v -9.#100001",
     "Pop :: Execution Error - target -9 needs script objects", true},
    {"push.v global.#100000\npushenv end value\nbody:\nend:\npopenv body", "FOo"},
    {"push.v global.#100000\npush.v global.#100000\ncall.i #100007 2\npopz.v", "call to non-existent script"},
    {"push.v global.#100000\npush.d 7\nconv.d.v\ncall.i #499999 2\npopz.v", "call to non-existent script"},
    {"push.v global.#100000\ncall.i #100001 1\npopz.v", "Bad bytecode in qbl_Script_bad"},
    {"push.i -1\nbreak 65535\npopz.i", "Array index must be +'ve"},
    {"push.l.v #100002\npopz.v", "local variable"},
};

class ErrorRelease : public VMTest {
protected:
    // The text held by global 0 and by the stack; its references and the
    // live string handles before the run.
    void Hold() {
        references_ = HoldInGlobal0(&text_, "held");
        handles_ = VM_StringHandlesLive();
    }
    void ExpectAllReleased(const std::string& what) {
        EXPECT_EQ(text_.pRefString->m_refCount, references_) << what;
        EXPECT_EQ(VM_StringHandlesLive(), handles_) << what;
        RValue_Free(&Global(0));
        RValue_Free(&text_);
    }
    static void SetMode(Mode mode) {
        VM_Hooks().debuggerConnected = nullptr;
        if (mode == Mode::kHandlers) VM_Hooks().debuggerConnected = [] { return true; };
        ErrorReport_SetSuppressed(mode == Mode::kSuppressed);
    }
    static const char* ModeName(Mode mode) {
        return mode == Mode::kOps ? " (ops)" : mode == Mode::kHandlers ? " (handlers)" : " (suppressed)";
    }
    static void ExpectFailed(Mode mode, const char* error, const std::string& what) {
        if (mode == Mode::kSuppressed) {
            EXPECT_TRUE(ErrorReport_Pending()) << what;
            ErrorReport_ClearPending();
            return;
        }
        EXPECT_THAT(LastError(), ::testing::HasSubstr(error)) << what;
        ForgetReport();
    }

private:
    RValue text_{};
    int references_ = 0;
    int handles_ = 0;
};

TEST_F(ErrorRelease, TheFailingLevelAndItsOperandsLetGo) {
    strings = {"pushed"};
    SetOperandGlobals();
    Script("push.d 1\nret.d");                      // script 0
    Script("push.v global.#100000\nb 100", "qbl_Script_bad");  // script 1: refused by the check
    for (Mode mode : {Mode::kOps, Mode::kHandlers, Mode::kSuppressed}) {
        SetMode(mode);
        for (const ErrorCase& c : kErrors) {
            const std::string what = std::string(c.code) + ModeName(mode);
            Hold();
            const VMHooks hooks = VM_Hooks();
            if (c.withoutScriptObjects) VM_Hooks().objectRead = nullptr, VM_Hooks().objectWrite = nullptr;
            RValue r = Run(Code(std::string(kHolds) + c.code + "\npopz.v\npopz.s\npopz.v"));
            VM_Hooks() = hooks;
            RValue_Free(&r);
            ExpectFailed(mode, c.error, what);
            ExpectAllReleased(what);
        }
    }
    SetMode(Mode::kOps);
    FreeOperandGlobals();
}

TEST_F(ErrorRelease, WaitingCallersAndWithListsLetGo) {
    strings = {"pushed"};
    world.AddObject(0);
    CInstance* self = world.Create(0);
    // Enough instances that the with list is a large block, which the
    // memory manager can say is freed.
    for (int i = 0; i < 20; ++i) world.Create(0);
    // Script 0 fails two levels down, inside a with over the instances;
    // every level holds the text below its call.
    Script(std::string(kHolds) +
           Op("push.i 0\npushenv end\nbody:\ncall.i #%d 0\npopz.v\npush.d 1\npush.s \"pushed\"\nsub.s.d\npopz.d\nend:\n"
              "popenv body\npopz.v\npopz.s\npopz.v",
              Builtins().withArray));
    Script(std::string(kHolds) + "push.v global.#100000\ncall.i #100000 1\npopz.v\npopz.v\npopz.s\npopz.v");
    Script(std::string(kHolds) + "push.s \"pushed\"\nconv.s.v\ncall.i #100001 1\npopz.v\npopz.v\npopz.s\npopz.v");
    for (Mode mode : {Mode::kOps, Mode::kHandlers, Mode::kSuppressed}) {
        SetMode(mode);
        // Straight from the outermost level, and from a run nested in a builtin.
        for (bool nested : {false, true}) {
            const std::string what = std::string(nested ? "nested run" : "outermost") + ModeName(mode);
            Hold();
            g_withArray = nullptr;
            g_withArrayLive = false;
            CCode* failing = Code(std::string(kHolds) + "call.i #100002 0\npopz.v\npopz.v\npopz.s\npopz.v");
            g_nestedCode = failing;
            RValue r = nested ? Run(Code(std::string(kHolds) + Op("call.i #%d 0\npopz.v\npopz.v\npopz.s\npopz.v",
                                                                  Builtins().runNested)),
                                    self, self)
                              : Run(failing, self, self);
            RValue_Free(&r);
            ExpectFailed(mode, "DoSub :: Execution Engine - Cannot operate on string type", what);
            ASSERT_TRUE(g_withArrayLive) << what;
            EXPECT_FALSE(MemoryManager::IsAllocated(g_withArray)) << what << ": the with list";
            EXPECT_EQ(VM_CurrentFrame, nullptr) << what;
            ExpectAllReleased(what);
        }
    }
    SetMode(Mode::kOps);
}

TEST_F(ErrorRelease, AnInstanceTargetBelowItsBaseTakesNoObject) {
    // push.v with the word's target -9 and operand bit 30: the target is the
    // instance id -9 + 100000, not the object target, so the value below
    // stays on the stack for the failed run to let go.
    world.AddObject(0);
    CCode* code = Code("push.v global.#100000\npush.v self.#100001\npopz.v\npopz.v");
    uint32_t* push = const_cast<uint32_t*>(code->m_code->m_words) + 2;
    push[0] = (push[0] & 0xFFFF0000u) | 0xFFF7u;
    push[1] |= 0x40000000u;
    Hold();
    Run(code);
    EXPECT_THAT(LastError(), ::testing::HasSubstr("Unable to find any instance for object index '99991'"));
    ExpectAllReleased("push.v of target -9 + 100000");
}

int g_pumps = 0;

TEST_F(ErrorRelease, ARunEndedByThePumpLetsGo) {
    // The pump ends the running frame (as the fuzz target's branch budget
    // does) on the 4,096th branch, taken one level down.
    strings = {"pushed"};
    VM_Hooks().processMessages = [] {
        ++g_pumps;
        if (VM_CurrentFrame) VM_AbandonFrame(VM_CurrentFrame);
    };
    Script(std::string(kHolds) + "loop:\npush.b true\nbt loop");
    for (Mode mode : {Mode::kOps, Mode::kHandlers}) {
        SetMode(mode);
        Hold();
        g_pumps = 0;
        VM_BranchCount = 0;
        Run(Code(std::string(kHolds) + "call.i #100000 0\npopz.v\npopz.v\npopz.s\npopz.v"));
        EXPECT_EQ(g_pumps, 1);
        EXPECT_EQ(LastError(), "");
        ExpectAllReleased(ModeName(mode));
    }
    SetMode(Mode::kOps);
}

}  // namespace
}  // namespace vmtest
