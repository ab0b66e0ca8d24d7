/*
 * Puts the interpreter into a known state around each test and supplies what the test programs
 * call. Builtins leave their observations in globals, and hooks serve strings and scripts out of
 * the running test, which they reach through g_test because plain function pointers cannot carry
 * it. SetUp therefore sets g_test before anything else and TearDown clears it last. Code turns
 * assembly text into a code object that the fixture owns, and Run executes it and hands the result
 * to the caller to free. Reports outlive a run, so a test with several runs has to clear them in
 * between.
 */
#include "vm/vm_fixture.h"

#include <cstdio>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/array.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/room/builtin_variables.h"
#include "runner/run/entry.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace vmtest {

// Entry k here and entry k of g_visitedOthers come from the same call, so the two are to be
// cleared together between runs.
std::vector<CInstance*> g_visitedSelves;
std::vector<CInstance*> g_visitedOthers;
// The number of calls that still answer 0: with 2, Countdown gives 0, 0 and then 1 from there on.
int g_countdown = 0;
int g_maxStackSize = 0;
CCode* g_nestedCode = nullptr;
void* g_withArray = nullptr;
bool g_withArrayLive = false;

namespace {

VMTest* g_test = nullptr;

// Adds up however many arguments come in, but only the reals. An int32 among them counts as
// nothing.
void Sum3(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double sum = 0;
    for (int i = 0; i < argc; ++i) {
        if (RValue_Kind(&args[i]) == VALUE_REAL) sum += args[i].val;
    }
    RValue_SetReal(result, sum);
}

// Leaves the result untouched, so a test can see what a call yields when the builtin sets nothing.
void NoResult(RValue*, CInstance*, CInstance*, int, RValue*) {}

void Visit(RValue*, CInstance* self, CInstance* other, int, RValue*) {
    g_visitedSelves.push_back(self);
    g_visitedOthers.push_back(other);
}

// The same for a builtin that takes only instances (a function of its own).
void VisitInstance(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Visit(result, self, other, argc, args);
}

void Countdown(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // Keeps the largest stack size seen over all calls, which lets a test tell whether a loop lets
    // the stack grow.
    if (VM_CurrentFrame && VM_CurrentFrame->stackSize > g_maxStackSize) g_maxStackSize = VM_CurrentFrame->stackSize;
    RValue_SetReal(result, g_countdown-- > 0 ? 0 : 1);
}

void Argument0(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // Reads the interpreter's current arguments and not those of this call. With none, the result
    // stays as it came.
    if (VM_ArgCount > 0) RValue_Assign(result, &VM_Args[0]);
}

void RunNested(RValue* result, CInstance* self, CInstance* other, int, RValue*) {
    // Starts a second execution inside the running one, with the same self and other and no
    // arguments. The test must set g_nestedCode beforehand.
    VM_Execute(g_nestedCode, self, other, result, nullptr, 0, nullptr, 0, nullptr);
}

// With no arguments, `args` is the stack pointer: the with record's third word is its list.
void WithArray(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // Offset 16 is the third word of 8 bytes. It is the list only if the record is on top of the
    // stack, so the program must call this inside the block with nothing else pushed.
    std::memcpy(&g_withArray, reinterpret_cast<const uint8_t*>(args) + 16, sizeof g_withArray);
    g_withArrayLive = MemoryManager::IsAllocated(g_withArray);
}

TestBuiltins MakeBuiltins() {
    TestBuiltins b;
    auto add = [](const char* name, BuiltinFunction f) {
        Function_Add(name, f, -1, false);
        // A new function goes to the end of the table, so its index is the count less one.
        return Function_Count() - 1;
    };
    b.sum3 = add("vmtest_sum3", Sum3);
    b.noResult = add("vmtest_no_result", NoResult);
    b.visit = add("vmtest_visit", Visit);
    b.countdown = add("vmtest_countdown", Countdown);
    b.argument0 = add("vmtest_argument0", Argument0);
    b.runNested = add("vmtest_run_nested", RunNested);
    b.withArray = add("vmtest_with_array", WithArray);
    b.visitInstance = add("vmtest_visit_instance", VisitInstance);
    // These note or hand on self and other as they are, script objects too.
    Function_TakesObjects(Visit);
    Function_TakesObjects(RunNested);
    return b;
}

int StringCount() { return g_test ? int(g_test->strings.size()) : 0; }
const char* StringText(int i) {
    return g_test && i >= 0 && size_t(i) < g_test->strings.size() ? g_test->strings[size_t(i)].c_str() : nullptr;
}

}  // namespace

const TestBuiltins& Builtins() {
    // The static makes the registration happen once per process; the indices then hold for all
    // tests.
    static const TestBuiltins b = MakeBuiltins();
    return b;
}

// Expects one %d in the format. An int needs at most 11 characters, as in -2147483648, so 16 spare
// bytes also cover the terminator, and the resize cuts off what is left.
std::string Op(const char* format, int value) {
    std::string text(std::strlen(format) + 16, '\0');
    text.resize(size_t(std::snprintf(text.data(), text.size(), format, value)));
    return text;
}

// Takes 1 from global 9, compares the new value with 0 and branches to the label when the
// comparison is false. The test has to set global 9 first.
std::string CountDownGlobal9(const char* label) {
    return "push.v global.#100009\npush.i 1\nsub.i.v\npop.v.v global.#100009\n"
           "push.v global.#100009\npush.i 0\nset.i.v 1536\nbf " + std::string(label) + "\n";
}

void WithSelf::SetUp() {
    Arithmetic::SetUp();
    Variable_BuiltIn_Init();
    world.AddObject(0);
    self = world.Create(0, 3, 4);
}

void VMTest::SetUp() {
    g_test = this;
    Builtins();
    // The order counts: defaults first, then the runner's own hooks, and further down the string
    // and script hooks of the test, which must come last to stay in force.
    VM_Hooks() = VMHooks();
    Runner_InstallHooks();
    Console_SetHeadless(true);
    g_Launch = LaunchSettings();
    g_Launch.headless = true;
    g_Launch.errorDialogs = false;
    g_Chain.chained = true;
    g_RoomRequest = -1;
    ErrorReport_SetSuppressed(false);
    ErrorReport_ClearPending();
    ErrorReport_ClearAbortReported();
    ErrorReport_SetLastError("");
    VMHooks& h = VM_Hooks();
    h.stringCount = StringCount;
    h.stringText = StringText;
    h.scriptCode = [](int32_t i) -> CCode* {
        return g_test && i >= 0 && size_t(i) < g_test->scripts.size() ? g_test->scripts[size_t(i)] : nullptr;
    };
    h.scriptExists = [](int32_t i) { return g_test && i >= 0 && size_t(i) < g_test->scripts.size(); };
    h.scriptName = [](int32_t i) -> const char* {
        return g_test && i >= 0 && size_t(i) < g_test->scripts.size() ? g_test->scriptNames[size_t(i)].c_str() : nullptr;
    };
    // Covers a global object left by something other than this fixture, whose TearDown sets the
    // pointer to null.
    if (g_pGlobal) ZZObjectBase::Free(g_pGlobal);
    g_pGlobal = Object_NewWithSlots(16);
    g_visitedSelves.clear();
    g_visitedOthers.clear();
    g_countdown = 0;
    g_maxStackSize = 0;
    // Comes after the hooks and the global object have been put in place.
    VM_Init();
}

void VMTest::TearDown() {
    ZZObjectBase::Free(g_pGlobal);
    g_pGlobal = nullptr;
    g_Chain.chained = false;
    g_RoomRequest = -1;
    ErrorReport_ClearAbortReported();
    g_Launch = LaunchSettings();
    Console_SetHeadless(false);
    codes.clear();
    VM_Hooks() = VMHooks();
    Runner_InstallHooks();
    g_test = nullptr;
}

CCode* VMTest::Code(const std::string& text, const char* name) {
    const qbw::AssembledCode a = qbw::Assemble(text, &strings);
    // An expectation and not an assert, since an assert cannot be used in a function that returns
    // a value. The code object is thus built even from a faulty program.
    EXPECT_TRUE(a.ok) << a.error;
    words.push_back(a.words);
    auto* code = new CCode(-1, 0);
    auto* buffer = new VMBuffer();
    buffer->m_size = int32_t(words.back().size() * 4);
    // The buffer points into the words kept by the fixture, so that entry must stay unchanged for
    // as long as the code may run. The size above is in bytes: 3 words make 12.
    buffer->m_words = words.back().data();
    buffer->m_locals = 4;
    code->m_code = buffer;
    code->m_ownsBuffers = true;
    code->m_locals = 4;
    code->m_name = name;
    codes.emplace_back(code);
    return code;
}

// Names and codes grow in step, because the hooks check an index against scripts and then use it
// on scriptNames. The index returned is the one a program calls the script by.
int VMTest::Script(const std::string& text, const char* name) {
    scriptNames.push_back(name);
    scripts.push_back(Code(text, name));
    return int(scripts.size()) - 1;
}

RValue VMTest::Run(CCode* code, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue result{};
    // A program that returns nothing is thereby seen as undefined.
    result.kind = VALUE_UNDEFINED;
    VM_Execute(code, self, other, &result, nullptr, argc, args, 0, nullptr);
    return result;
}

std::string VMTest::LastError() {
    RefCountedString* s = ErrorReport_LastError();
    return s && s->m_thing ? s->m_thing : "";
}

bool VMTest::Reported() const { return g_RoomRequest == -100; }

// Gives globals 1 to 8 one operand kind each, so that tests can pair kinds by slot number. The
// wide field is cleared before the int32 is set, which leaves no stale upper half, and the indexed
// store turns global 7 into an array holding a single 1.
void VMTest::SetOperandGlobals() {
    Global(1).v64 = 0, Global(1).v32 = 5, Global(1).kind = VALUE_INT32;
    Global(2).val = 1, Global(2).kind = VALUE_BOOL;
    RValue_SetString(&Global(3), "ab");
    Global(4).kind = VALUE_UNDEFINED;
    Global(5).ptr = &Global(5), Global(5).flags = 0, Global(5).kind = VALUE_PTR;
    Global(6).v64 = -9, Global(6).kind = VALUE_INT64;
    RValue one;
    one.val = 1, one.flags = 0, one.kind = VALUE_REAL;
    RValue_SetIndexed(&Global(7), &one, 0);
    Global(8).v64 = 0, Global(8).kind = VALUE_VEC3;
}

void VMTest::FreeOperandGlobals() {
    // The range must match the slots filled by SetOperandGlobals; global 0 is left alone.
    for (int g = 1; g <= 8; ++g) {
        RValue_Free(&Global(g));
        Global(g).kind = VALUE_UNDEFINED;
    }
}

void VMTest::ForgetReport() {
    g_RoomRequest = -1;
    ErrorReport_ClearAbortReported();
    ErrorReport_SetLastError("");
}

void VMTest::ExpectResult(const char* code, uint32_t kind, double number, const char* text) {
    RValue r = Run(Code(code));
    EXPECT_EQ(LastError(), "") << code;
    EXPECT_EQ(RValue_Kind(&r), kind) << code;
    if (text) {
        EXPECT_STREQ(r.pRefString && r.pRefString->m_thing ? r.pRefString->m_thing : "", text) << code;
    } else {
        const uint32_t k = RValue_Kind(&r);
        // Integers are widened to double for the comparison, which is exact for an int64 only up
        // to 2 to the power of 53.
        EXPECT_EQ(k == VALUE_INT32 ? double(r.v32) : k == VALUE_INT64 ? double(r.v64) : r.val, number) << code;
    }
    RValue_Free(&r);
}

RValue& VMTest::Global(int slot) { return g_pGlobal->GetSlotRef(slot); }

std::string VMTest::WithArgument0(std::string text) {
    Variable_BuiltIn_Init();
    const std::string id = "builtin.#" + std::to_string(Variable_BuiltIn_Find("argument0"));
    // 17 is the length of the text searched for. The loop ends because the replacement, a # and a
    // number, does not contain that text again.
    for (size_t at; (at = text.find("builtin.argument0")) != std::string::npos;) text.replace(at, 17, id);
    return text;
}

// The count returned includes both text and global 0. The caller must free text.
int VMTest::HoldInGlobal0(RValue* text, const char* s) {
    RValue_SetString(text, s);
    RValue_Assign(&Global(0), text);
    return text->pRefString->m_refCount;
}

}  // namespace vmtest
