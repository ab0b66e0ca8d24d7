// Extension packages read from a writer-made EXTN chunk: the package table,
// the call tables by id, and the init functions at the first room.
#include <gtest/gtest.h>

#include <string>

#include "run/room_run_fixture.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/random.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "runner/room/live_rooms.h"
#include "runner/services/extensions.h"

namespace roomtest {
namespace {

// "Tools": a library file (ids 1 and 2) and a group of script functions with
// ids 7 and 3, written out of order; the dropped package brings id 20.
qbw::GameData WithExtensions(const std::string& init, const std::string& final = std::string()) {
    // Starts from the plain game of the fixture, so the packages are all that differs. The order
    // of `g.extensions` is the order in which the tests index them: "Tools" is package 0 and
    // "ZoltWorks" is package 1.
    qbw::GameData g = Game::Make();
    // The aggregate takes the final function before the init function, the reverse of this
    // helper's parameters. The 1 after them is the file kind of a library. Each function lists its
    // name, id, calling kind, return kind, external name and argument kinds.
    qbw::ExtensionFile library{"tools.so", final, init, 1, {{"lib_add", 1, 12, 2, "add", {2, 2}}, {"lib_name", 2, 0, 1, "name", {1}}}};
    // Kind 4 marks script functions. One external name is filled and the other empty, so a test
    // can see preparation clear the filled one.
    qbw::ExtensionFile scripts{"helpers", "", "", 4, {{"helper_a", 7, 12, 2, "helper_a_ext", {}}, {"helper_b", 3, 12, 2, "", {}}}};
    g.extensions.push_back({"Tools", "tools text", "", {library, scripts}});
    // Id 20 is above every id in "Tools", so a call table that still counted this package would
    // come out larger than 8.
    g.extensions.push_back({"ZoltWorks", "", "", {{"zolt", "", "", 4, {{"zolt_fn", 20, 12, 2, "", {}}}}}});
    return g;
}

// Folds both a missing error object and an object without text into "", so tests can compare
// against an empty string without checking for null.
std::string LastError() {
    RefCountedString* s = ErrorReport_LastError();
    return s && s->m_thing ? s->m_thing : "";
}

// Gives only whether the call was accepted, not what it returned. An id inside the table is
// accepted even with nothing bound to it; an id outside it is not.
bool Calls(int id) {
    RValue result{};
    RValue_SetReal(&result, 0);
    return Extension_Call(id, 0, nullptr, &result);
}

// The extension tables and the last error outlive a single test, so the fixture clears the error
// on both sides and frees the tables afterwards. TearDown runs after the test body, when a `Game`
// local to it is already destroyed.
class Extensions : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorReport_SetLastError("");
    }
    void TearDown() override {
        Extension_Free();
        ErrorReport_SetLastError("");
    }
    FakeTime time;
};

TEST_F(Extensions, TheChunkLoadsAndPreparationDropsOnePackageAndKeepsTheIdsAsWritten) {
    Game game(WithExtensions(""));
    ASSERT_TRUE(game.loaded);
    // Loading alone keeps both packages; the drop happens only in Extension_Prepare below.
    ASSERT_EQ(Extension_PackageCount(), 2);
    const CExtensionPackage* tools = Extension_Package(0);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->name, "Tools");
    EXPECT_EQ(tools->secondText, "tools text");
    ASSERT_EQ(tools->files.size(), 2u);
    const CExtensionFunction& name = tools->files[0].functions[1];
    EXPECT_EQ(name.externalName, "name");
    EXPECT_EQ(name.returnKind, 1u);
    EXPECT_EQ(name.argumentCount, 1);
    EXPECT_EQ(name.argumentKinds[0], 1u);
    EXPECT_EQ(tools->files[0].functions[0].callingKind, 12u);

    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Package(1), nullptr) << "the package of that name is dropped";
    EXPECT_EQ(Extension_FindFunction("zolt_fn"), -1);
    EXPECT_EQ(Extension_FindFunction("helper_a"), 7);
    EXPECT_EQ(Extension_FindFunction("helper_b"), 3);
    EXPECT_EQ(Extension_FindFunction("nothing"), -1);
    int index = -1;
    EXPECT_TRUE(Function_Find("helper_a", &index));
    // The function index is 500000 plus the id, so id 7 gives 500007. The id as written in the
    // file therefore decides the index, not the position in the list.
    EXPECT_EQ(index, 500007);

    // Sized by the largest kept id, 7; an id between is a call that binds nothing (real 0).
    EXPECT_EQ(Extension_CallTableSize(), 8);
    struct Case {
        int id;
        int32_t kind;
        bool calls;
    };
    // Ids 0 and 5 are gaps below the largest id: they report the library kind and accept calls. Id
    // 8 is the first past the end, 20 belonged to the dropped package and -1 is below the range,
    // so these three have kind -1 and refuse the call.
    const Case cases[] = {
        {7, EXTENSION_CALL_SCRIPT, true},   {3, EXTENSION_CALL_SCRIPT, true},
        // "tools.so" is missing: the functions stay unbound and give real 0.
        {1, EXTENSION_CALL_LIBRARY, true},
        {2, EXTENSION_CALL_LIBRARY, true}, {0, EXTENSION_CALL_LIBRARY, true}, {5, EXTENSION_CALL_LIBRARY, true},
        {8, -1, false}, {20, -1, false},
        {-1, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Extension_CallKind(c.id), c.kind) << c.id;
        EXPECT_EQ(Calls(c.id), c.calls) << c.id;
    }
    EXPECT_EQ(Extension_Package(0)->files[1].functions[0].externalName, "") << "cleared for script functions";
}

// A library file of our own in the game folder: its functions are defined at
// preparation and called by id, id 0 included, through the builtin-id path.
TEST_F(Extensions, LibraryFilesAreBoundAndTheirFunctionsCalledById) {
    // Static because the hook below is a lambda without captures that returns a reference: the
    // string has to be reachable without a capture and stay alive after the lambda returns.
    static std::string folder;
    const std::string library = QB_TEST_EXTERNAL_LIBRARY;
    // Keeps the trailing slash, so "/a/b/x.so" splits into the folder "/a/b/" and, at the `substr`
    // below, the file name "x.so".
    folder = library.substr(0, library.rfind('/') + 1);
    const LoadSaveFolderHooks saved = LoadSave_FolderHooks();
    LoadSave_FolderHooks().gameFolder = [] () -> const std::string& { return folder; };
    qbw::GameData g = Game::Make();
    const std::string longName(1100, 'n');
    // Ids run from 0 to 3, and the second file continues with 4. The third function names an
    // export that does not exist, to show that one failed binding leaves its neighbours callable.
    qbw::ExtensionFile file{library.substr(folder.size()), "", "", 1,
                            {{"ext_weigh", 0, 12, 2, "v2_2", {2, 1}},
                             {"ext_echo", 1, 0, 1, "echo", {1}},
                             {"ext_missing", 2, 0, 2, "no_such_export", {}},
                             {"ext_sum", 3, 12, 1, "text5", {2, 2, 2, 2, 2}}}};
    qbw::ExtensionFile tooLong{longName, "", "", 1, {{"ext_long", 4, 12, 2, "v0", {}}}};
    g.extensions.push_back({"Native", "", "", {file, tooLong}});
    Game game(g);
    ASSERT_TRUE(game.loaded);
    static std::string printed;
    // The static string would keep its text if the test were run again in the same process.
    printed.clear();
    g_ConsoleCaptureHook = [](const char* text) { printed += text; };
    ASSERT_TRUE(Extension_Prepare());
    // Unhooked before the checks, so only what preparation printed is captured.
    g_ConsoleCaptureHook = nullptr;
    EXPECT_NE(printed.find("extension library path longer than 1023 bytes"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("LoadLibraryA failed"), std::string::npos) << "the long path was not cut and tried";

    RValue args[5] = {};
    RValue_SetReal(&args[0], 2);
    RValue_InitString(&args[1], "abc");
    RValue result{};
    int index = -1;
    ASSERT_TRUE(Function_Find("ext_weigh", &index));
    EXPECT_EQ(index, 500000);
    // Function_CallByIndex takes an array of pointers to values, while Extension_Call further down
    // takes the values themselves in one contiguous array.
    RValue* pointers[2] = {&args[0], &args[1]};
    Function_CallByIndex(nullptr, nullptr, &result, 2, index, pointers);
    EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 2 + 2 * 3000) << "real then string, as the file declared them";

    // Passing the address of `args[1]` with a count of 1 makes the string the first and only
    // argument.
    EXPECT_TRUE(Extension_Call(1, 1, &args[1], &result));
    EXPECT_STREQ(RValue_GetStringText(&result), "abc");
    EXPECT_TRUE(Extension_Call(2, 0, nullptr, &result));
    EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 0) << "an export the library lacks leaves the function unbound";
    for (int i = 0; i < 5; ++i) RValue_SetReal(&args[i], 1);
    EXPECT_TRUE(Extension_Call(3, 5, args, &result));
    EXPECT_STREQ(RValue_GetStringText(&result), "15");
    EXPECT_TRUE(Extension_Call(4, 0, nullptr, &result));
    EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 0) << "a library path past the buffer is refused, not cut";
    for (RValue& a : args) RValue_Free(&a);
    RValue_Free(&result);
    LoadSave_FolderHooks() = saved;
}

// A file of a kind that is neither a library nor script functions: its
// functions are called by name and give real 0, no error.
TEST_F(Extensions, FunctionsOfAFileOfAnotherKindGiveRealZero) {
    qbw::GameData g = Game::Make();
    // Kind 2 is neither the 1 of a library nor the 4 of script functions.
    qbw::ExtensionFile other{"notes.txt", "", "", 2, {{"ext_other", 1, 12, 2, "other", {}}}};
    g.extensions.push_back({"Other", "", "", {other}});
    Game game(g);
    ASSERT_TRUE(game.loaded);
    ASSERT_TRUE(Extension_Prepare());
    int index = -1;
    ASSERT_TRUE(Function_Find("ext_other", &index));
    EXPECT_EQ(index, 500001);
    RValue result{};
    // The result starts as a string, so the real 0 checked below must have been written by the
    // call and cannot be a leftover.
    RValue_SetString(&result, "left");
    Function_CallByIndex(nullptr, nullptr, &result, 0, index, nullptr);
    EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 0);
    EXPECT_EQ(LastError(), "") << "no error";
    RValue_Free(&result);
}

// The name of a new package is drawn from the scripts' generator.
TEST(ExtensionClasses, ANewPackageDrawsItsNameFromTheScriptRandomGenerator) {
    Random_SetSeed(1234);
    uint32_t draws[3];
    // Records the three draws that the seed gives. Seeding again replays them: the constructor
    // uses the first, the check below takes the second and Reset uses the third.
    for (uint32_t& d : draws) d = Random_Int(999);
    Random_SetSeed(1234);
    CExtensionPackage package;
    EXPECT_EQ(package.name, "temp" + std::to_string(draws[0]));
    EXPECT_EQ(Random_Int(999), draws[1]) << "the draw advanced the generator";
    package.name = "Named";
    package.secondText = "kept";
    package.SetFileCount(2);
    package.Reset();
    EXPECT_EQ(package.name, "temp" + std::to_string(draws[2]));
    EXPECT_EQ(package.secondText, "");
    EXPECT_EQ(package.files.size(), 0u);
}

TEST(ExtensionClasses, CountsAccessorsAndFindingFollowTheirBounds) {
    CExtensionFile file;
    file.SetFunctionCount(5);
    for (int i = 0; i < 5; ++i) file.GetFunction(i)->name = "f" + std::to_string(i);
    // Shrinking from 5 to 2 keeps the leading entries with their contents, so "f1" survives and
    // index 2 is out of range.
    file.SetFunctionCount(2);
    ASSERT_EQ(file.functions.size(), 2u);
    EXPECT_EQ(file.GetFunction(1)->name, "f1");
    EXPECT_EQ(file.GetFunction(2), nullptr);
    EXPECT_EQ(file.GetFunction(-1), nullptr);
    // A negative count is treated as zero.
    file.SetFunctionCount(-3);
    EXPECT_EQ(file.functions.size(), 0u);
    file.SetFunctionCount(1);
    const CExtensionFunction& fresh = *file.GetFunction(0);
    // A new function has an argument count of -1, which differs from a declared count of 0, and
    // its kinds start as real.
    EXPECT_EQ(fresh.argumentCount, -1);
    EXPECT_EQ(fresh.returnKind, uint32_t(EXTENSION_KIND_REAL));
    EXPECT_EQ(fresh.GetArgKind(0), uint32_t(EXTENSION_KIND_REAL));
    file.SetConstantCount(3);
    EXPECT_NE(file.GetConstant(2), nullptr);
    EXPECT_EQ(file.GetConstant(3), nullptr);

    CExtensionFunction fn;
    fn.SetArgKind(15, EXTENSION_KIND_STRING);
    // Index 15 is the last kind kept. Setting 16 has to be ignored, and reading it back gives the
    // real default.
    fn.SetArgKind(16, EXTENSION_KIND_STRING);
    EXPECT_EQ(fn.GetArgKind(15), uint32_t(EXTENSION_KIND_STRING));
    EXPECT_EQ(fn.GetArgKind(16), uint32_t(EXTENSION_KIND_REAL)) << "past the kept kinds";

    // Two files of one package name the same function: the earlier file's; no name never matches.
    CExtensionPackage package;
    package.SetFileCount(2);
    for (int f = 0; f < 2; ++f) {
        CExtensionFile* one = package.GetFile(f);
        one->SetFunctionCount(2);
        // Function 0 of each file stays unnamed, so the search for "" at the end has entries it
        // could wrongly match.
        one->GetFunction(0)->id = 10 + f;
        one->GetFunction(1)->name = "same";
        one->GetFunction(1)->id = 20 + f;
    }
    EXPECT_EQ(package.GetFile(2), nullptr);
    ASSERT_NE(package.FindFunction("same"), nullptr);
    // The ids are 20 in the first file and 21 in the second, so 20 shows that the first file wins.
    EXPECT_EQ(package.FindFunction("same")->id, 20);
    EXPECT_EQ(package.FindFunction("Same"), nullptr) << "the case matters";
    EXPECT_EQ(package.FindFunction(""), nullptr);
}

TEST_F(Extensions, AMissingInitFunctionIsFatalAndTheFirstRoomDoesNotStart) {
    Game game(WithExtensions("no_such_init"));
    ASSERT_TRUE(game.loaded);
    Extension_Prepare();
    StartFirstRoom();
    EXPECT_EQ(LastError(), "Could not locate initialization function no_such_init");
    EXPECT_EQ(g_RoomRequest, -400);
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_TRUE(game.Take().empty()) << "no instance was created";
}

TEST_F(Extensions, AnInitFunctionOfThePackageRunsAndTheRoomStarts) {
    // The init name is declared on the library file, but "helper_b" sits in the second file, so
    // the lookup is not limited to the file that declares the name.
    Game game(WithExtensions("helper_b"));
    ASSERT_TRUE(game.loaded);
    Extension_Prepare();
    StartFirstRoom();
    EXPECT_EQ(LastError(), "");
    EXPECT_NE(Room_Current(), nullptr);
    EXPECT_FALSE(game.Take().empty());
}

// At game end the final functions are looked up as the init functions are at
// the start: a missing one is fatal and named.
TEST_F(Extensions, AMissingFinalFunctionIsFatalAtGameEnd) {
    // The missing name runs first and leaves an error behind, so the second pass also shows that
    // the clean-up at the end of the loop is enough for a new game.
    for (const char* final : {"no_such_final", "helper_b"}) {
        SCOPED_TRACE(final);
        Game game(WithExtensions("", final));
        ASSERT_TRUE(game.loaded);
        Extension_Prepare();
        StartFirstRoom();
        ASSERT_NE(Room_Current(), nullptr);
        // A missing final function goes unreported at the start; the error appears only once
        // Run_GameEnd has run.
        EXPECT_EQ(LastError(), "");
        Run_GameEnd();
        EXPECT_EQ(LastError(), std::string(final) == "helper_b" ? "" : "Could not locate finalization function no_such_final");
        // TearDown runs once, after the whole loop, so each pass has to clear the error, the abort
        // mark and the extension tables itself.
        ErrorReport_SetLastError("");
        ErrorReport_ClearAbortReported();
        Extension_Free();
    }
}

TEST_F(Extensions, AnEmptyChunkLeavesEmptyTables) {
    Game game;
    ASSERT_TRUE(game.loaded);
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_CallTableSize(), 0);
    // With a table of size 0 even id 0 is out of range, unlike the gap at id 0 in a filled table,
    // which accepts the call.
    EXPECT_FALSE(Calls(0));
    // Having nothing to run counts as success for both the init and the final functions.
    EXPECT_TRUE(Extension_RunInitFunctions());
    EXPECT_TRUE(Extension_RunFinalFunctions());
}

TEST_F(Extensions, AnIdAboveTheBoundEndsTheLoad) {
    qbw::GameData g = WithExtensions("");
    g.extensions[0].files[1].functions[0].id = 4294967295u;  // would ask for tables of 2^32 entries
    {
        // The inner block destroys the refused game before the second one is made.
        Game game(g);
        EXPECT_FALSE(game.loaded);
    }
    // The bound itself is still allowed: an id equal to it loads. Preparation is not run here, so
    // this covers loading only.
    g.extensions[0].files[1].functions[0].id = kExtensionIdMax;
    Game largest(g);
    EXPECT_TRUE(largest.loaded);
}

}  // namespace
}  // namespace roomtest
