// The code chunks and the binding of the compiled game: VARI and FUNC names
// become ids and indices patched into every occurrence, old-format bytecode
// is renumbered, the compiled game's records are bound, and unknown names end
// the load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/asset_lookup.h"
#include "runner/core/console.h"
#include "runner/core/constants.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/data_file/code_chunks.h"
#include "runner/data_file/data_file.h"
#include "runner/data_file/game_binding.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/object/variable_access.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

bool GetNothing(CInstance*, int32_t, RValue*) { return false; }

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    return out;
}

// A game with two code entries whose references cross between them (the
// chain of "hp" runs backwards), a script, a room and a constant.
qbw::GameData CodeGame(int version) {
    qbw::GameData g;
    g.header.bytecodeVersion = static_cast<uint8_t>(version);
    g.AddScript("scr_setup");
    g.AddRoom("room_a");
    g.options.constants = {{"MY_CONST", "5"}};
    g.code.push_back({"qbl_Script_scr_setup", qbw::ReferenceInstructions(4), 1, 0});
    g.code.push_back({"qbl_Object_obj_Create_0", qbw::ReferenceInstructions(2), 0, 0});
    g.globalCount = 1;
    g.instanceCount = 2;
    g.localCount = 1;
    g.variables.push_back({"score", -5, 0, {{0, 0}, {1, 8}}});
    g.variables.push_back({"hp", -1, 1, {{1, 0}, {0, 8}}});
    g.variables.push_back({"depth_test", -1, -6, {}});
    g.functions.push_back({"show_debug_message", {{0, 16}, {0, 24}}});
    g.functions.push_back({"scr_setup", {}});
    g.codeLocals.push_back({"qbl_Script_scr_setup", {"tmp"}});
    return g;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// Where code entry c's bytecode lies in the file (as the writer lays it out).
size_t BytecodeAt(const qbw::GameData& g, const std::vector<uint8_t>& bytes, size_t c) {
    const bool newLayout = g.header.bytecodeVersion > 14;
    size_t at = qbtest::ChunkDataOffset(bytes, "CODE") + 4 + 4 * g.code.size();
    for (size_t i = 0;; ++i) {
        if (!newLayout) at += 8;
        if (i == c) return at;
        at += (g.code[i].bytecode.size() + 3) & ~size_t(3);
    }
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        Console_SetHeadless(true);
        g_Launch = LaunchSettings();
        g_Launch.headless = true;
        Variable_BuiltIn_Free();
        Variable_ResetNames();
        Variable_BuiltIn_Add("depth_test", GetNothing, nullptr);
        qbw::RegisterSampleBuiltins();
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        Variable_ResetNames();
        g_Launch = LaunchSettings();
        ErrorReport_SetAbortOnEveryError(false);
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;
    }
    bool Load(const qbw::GameData& g) {
        bytes = qbw::WriteGameData(g);
        error = DataFileError();
        return DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error);
    }
    std::vector<uint8_t> bytes;
    DataFileError error;
};

// asset_get_index knows the sprites, backgrounds and time lines; a name in
// two tables gives the index of the table asked first (sprites before backgrounds).
TEST_F(Binding, TheAssetSearchFindsSpritesBackgroundsAndTimeLines) {
    qbw::GameData g;
    g.pageEntries.push_back(qbw::PageEntry{});
    for (const char* n : {"spr_a", "spr_b"}) g.sprites.push_back({.name = n, .frames = {0}});
    for (const char* n : {"bg_a", "bg_b", "spr_b"}) g.backgrounds.push_back({.name = n});
    for (const char* n : {"tl_a", "tl_b"}) g.timeLines.push_back({.name = n});
    ASSERT_TRUE(Load(g)) << error.Message();
    const struct {
        const char* name;
        double index;
    } cases[] = {{"spr_b", 1}, {"bg_b", 1}, {"tl_b", 1}, {"tl_a", 0}};
    for (const auto& c : cases) {
        RValue found{};
        EXPECT_TRUE(Asset_FindIndexByName(c.name, &found)) << c.name;
        EXPECT_EQ(found.val, c.index) << c.name;
    }
}

TEST_F(Binding, OccurrencesArePatchedWithIdsAndIndicesInBothLayouts) {
    for (int version : {15, 14}) {
        SCOPED_TRACE(version);
        Variable_ResetNames();
        const qbw::GameData g = CodeGame(version);
        ASSERT_TRUE(Load(g)) << error.Message();
        int show = -1;
        ASSERT_TRUE(Function_Find("show_debug_message", &show));
        // New layout: the chunk's slots; old layout: the table of all names, in order met.
        const uint32_t score = 100000, hp = version > 14 ? 100001 : uint32_t(Variable_FindName("hp"));
        if (version <= 14) {
            EXPECT_EQ(Variable_FindName("score"), 100000);
        }
        const size_t c0 = BytecodeAt(g, bytes, 0), c1 = BytecodeAt(g, bytes, 1);
        // A variable's id goes under the word's top bits; bit 28 may keep the
        // sign of an old-layout backwards distance (the id has 28 bits).
        struct Case {
            size_t at;
            uint32_t id;
        } variables[] = {{c0 + 4, score}, {c1 + 12, score}, {c1 + 4, hp}, {c0 + 12, hp}};
        for (const Case& c : variables) {
            EXPECT_EQ(WordAt(bytes, c.at) & 0x0FFFFFFFu, c.id) << c.at;
            EXPECT_EQ(WordAt(bytes, c.at) & 0xE0000000u, 0xA0000000u) << c.at;
        }
        EXPECT_EQ(WordAt(bytes, c0 + 20), uint32_t(show)) << "a function's index takes the whole word";
        EXPECT_EQ(WordAt(bytes, c0 + 28), uint32_t(show));
        EXPECT_EQ(WordAt(bytes, c0), 0xC0550000u) << "instruction words keep their opcode";
    }
    // The new layout's counts and code-locals list.
    EXPECT_EQ(VARI_GlobalCount(), 0) << "the old layout has no counts";
    Variable_ResetNames();
    qbw::GameData g = CodeGame(15);
    g.instanceCount = 0;
    ASSERT_TRUE(Load(g)) << error.Message();
    EXPECT_EQ(VARI_GlobalCount(), 1);
    EXPECT_EQ(VARI_InstanceCount(), 2) << "an instance count of 0 gives 2";
    EXPECT_EQ(VARI_LocalCount(), 1);
    ASSERT_EQ(Variable_CodeLocals().size(), 1u);
    EXPECT_STREQ(Variable_SlotName("qbl_Script_scr_setup", -7, 100000), "tmp");
    EXPECT_STREQ(Variable_SlotName("qbl_Script_scr_setup", -5, 100000), "score");
    EXPECT_STREQ(Variable_SlotName("x", -1, 100001), "hp");
}

TEST_F(Binding, OldBytecodeIsRenumberedSteppingOverOperands) {
    qbw::GameData g = CodeGame(14);
    g.variables.clear();
    g.functions.clear();
    g.globalCount = g.instanceCount = g.localCount = 0;  // no more slots than entries
    // inc, a compare of kind 5, a push of a double whose operand looks like opcodes, inc.
    g.code[1].bytecode = Words({0x01000000, 0x15220000, 0x40000000, 0x01000000, 0x01000000, 0x01000000});
    ASSERT_TRUE(Load(g)) << error.Message();
    const size_t c1 = BytecodeAt(g, bytes, 1);
    const uint32_t expected[] = {0x05000000, 0x15220500, 0x40000000, 0x01000000, 0x01000000, 0x05000000};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(WordAt(bytes, c1 + 4 * i), expected[i]) << i;

    // The new layout leaves bytecode as it is.
    g.header.bytecodeVersion = 15;
    ASSERT_TRUE(Load(g)) << error.Message();
    EXPECT_EQ(WordAt(bytes, BytecodeAt(g, bytes, 1)), 0x01000000u);
}

TEST_F(Binding, UnknownNamesFailTheLoad) {
    struct Case {
        const char* what;
        void (*change)(qbw::GameData&);
        const char* chunk;
        const char* message;
    } cases[] = {
        {"builtin variable", [](qbw::GameData& g) { g.variables.push_back({"no_such_builtin", -6, -6, {}}); }, "VARI",
         "Unable to find variable no_such_builtin"},
        {"function without occurrences", [](qbw::GameData& g) { g.functions.push_back({"no_such_function", {}}); },
         "FUNC", "Unable to find function no_such_function"},
    };
    for (const Case& c : cases) {
        qbw::GameData g = CodeGame(15);
        c.change(g);
        EXPECT_FALSE(Load(g)) << c.what;
        EXPECT_EQ(error.chunk, c.chunk) << c.what;
        EXPECT_EQ(error.what, c.message) << c.what;
    }
}

TEST_F(Binding, UnknownNameEndsTheRunWithExitCodeOne) {
    qbtest::TempDir dir;
    qbw::GameData g;
    g.functions.push_back({"no_such_function", {}});
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult r = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-debugoutput", "debug.log", "-game", dir.file("game.win")}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_NE(log.find("ERROR!!! :: Error on load\nUnable to find function no_such_function\n"), std::string::npos) << log;
    // No dialog when headless: the fatal error still reaches standard error.
    EXPECT_NE(r.err.find("Unable to find function no_such_function"), std::string::npos) << r.err;
}

TEST_F(Binding, CompiledRecordsGetIdsAndIndices) {
    qbw::GameData g = CodeGame(15);
    g.header.windowFlags = 0x1000;
    g.options.bits |= qbw::kOptAbortOnError;
    ASSERT_TRUE(Load(g)) << error.Message();

    CompiledVariableRef depth{"depth_test", -1}, score{"score", -1}, fresh{"brand_new", -1};
    CompiledFunctionRef show{"show_debug_message", -1}, script{"scr_setup", -1};
    CompiledVariableRef* variables[] = {&depth, &score, &fresh, nullptr};
    CompiledFunctionRef* functions[] = {&show, &script, nullptr};
    CompiledGameDescriptor d;
    d.variables = variables;
    d.functions = functions;
    const int namesBefore = Variable_NameCount();
    Binding_BindGame(d);
    EXPECT_EQ(depth.id, 0) << "a builtin variable's registry index";
    EXPECT_EQ(score.id, 100000 + namesBefore);
    EXPECT_EQ(fresh.id, 100000 + namesBefore + 1);
    EXPECT_EQ(Variable_FindName("brand_new"), fresh.id);
    int index = -1;
    Function_Find("show_debug_message", &index);
    EXPECT_EQ(show.index, index);
    EXPECT_EQ(script.index, 100000 + Script_Find("scr_setup"));

    // What the binding hands on: name sources, slot counts, options, constants.
    RValue room{};
    EXPECT_TRUE(Asset_FindIndexByName("room_a", &room));
    EXPECT_EQ(room.val, 0);
    ASSERT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_pGlobal->m_numSlots, 2) << "the larger of the global and instance counts";
    EXPECT_EQ(Variable_GlobalCount(), 1);
    EXPECT_EQ(Instance_SlotCount(), 2);
    EXPECT_TRUE(g_Launch.noExternalBuiltins) << "header window flag 0x1000";
    ASSERT_TRUE(Code_Constant_Prepare());
    EXPECT_NE(Code_Constant_FindExact("MY_CONST"), nullptr);
    Error_Report("a warning", false);
    EXPECT_TRUE(ErrorReport_AbortReported()) << "option bit 21: every report aborts";

    // The descriptor's counts win when positive.
    d.globalSlots = 63;
    d.instanceSlots = 597;
    Binding_CreateGlobals(d);
    EXPECT_EQ(g_pGlobal->m_numSlots, 597);
    EXPECT_EQ(Variable_GlobalCount(), 63);
    EXPECT_EQ(Instance_SlotCount(), 597);
}

// Unknown names of the compiled game's records are not reported: the record
// stays -1 and the load goes on.
TEST_F(Binding, UnknownFunctionRecordStaysUnboundAndTheLoadGoesOn) {
    ASSERT_TRUE(Load(CodeGame(15))) << error.Message();
    CompiledFunctionRef missing{"no_such_function", 3};
    CompiledFunctionRef known{"show_debug_message", -1};
    CompiledFunctionRef* functions[] = {&missing, &known, nullptr};
    CompiledGameDescriptor d;
    d.functions = functions;
    Binding_BindGame(d);
    EXPECT_EQ(missing.index, -1);
    EXPECT_GE(known.index, 0) << "records after the unknown one are still bound";
}

}  // namespace
