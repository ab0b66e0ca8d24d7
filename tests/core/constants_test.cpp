/*
 * Checks the global table of named constants and the asset lookup that falls back on it. Built-in
 * constants are registered in one call, further ones are added singly or prepared from a list of
 * user names, and all are then found by name or walked by index. Asset_FindIndexByName asks the
 * installed finder functions first and the constants last. The table outlives a test, so the
 * fixture empties it on both sides, and each test registers what it needs before looking anything
 * up.
 */
#include "runner/core/constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/value_fixtures.h"
#include "runner/core/asset_lookup.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"

namespace {

using valuetest::Real;
using valuetest::Str;
using valuetest::Undefined;

// The finders answer -1 for a name they do not know. "rm_start" is known both as room 0 and as
// script 9, so the number that comes back tells which finder was asked first.
int FakeSprites(const char* name) { return std::strcmp(name, "c_red") == 0 ? 3 : -1; }
int FakeRooms(const char* name) { return std::strcmp(name, "rm_start") == 0 ? 0 : -1; }
int FakeScripts(const char* name) { return std::strcmp(name, "rm_start") == 0 ? 9 : -1; }

// Table, user names, asset finders and g_Launch are all global. A finder or user name left behind
// would change the lookups of a later test, so TearDown removes them as well as the table's
// entries.
class Constants : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Constant_Free();
        g_Launch = LaunchSettings();
        g_Launch.headless = true;  // refusals go to standard error
    }
    void TearDown() override {
        Code_Constant_Free();
        Code_Constant_SetUserNames({});
        for (int t = 0; t < static_cast<int>(AssetKind::Count); ++t)
            Asset_SetNameFinder(static_cast<AssetKind>(t), nullptr);
        g_Launch = LaunchSettings();
    }
    // Looks a constant up for a comparison. A missing name records a failure and yields -12345, so
    // the test goes on to its other cases instead of reading through a null pointer.
    static double RealOf(const char* name) {
        const RValue* v = Code_Constant_Find(name);
        EXPECT_NE(v, nullptr) << name;
        return v ? v->val : -12345.0;
    }
};

TEST_F(Constants, BuiltinTableHoldsEveryFamilyOnce) {
    Code_Constant_RegisterBuiltins();
    EXPECT_EQ(Code_Constant_Count(), 414);
    // A set drops repeats, so its size equals the table's count only if every name differs.
    std::set<std::string> names;
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        names.insert(Code_Constant_Name(i));
        EXPECT_EQ(RValue_Kind(Code_Constant_Value(i)), VALUE_REAL) << Code_Constant_Name(i);
    }
    EXPECT_EQ(names.size(), 414u) << "no name appears twice";
    EXPECT_STREQ(Code_Constant_Name(0), "self");
    EXPECT_STREQ(Code_Constant_Name(413), "timezone_utc");

    struct Case {
        const char* name;
        double value;
    };
    // Colours keep red in the lowest byte: c_red is 255, and c_orange, 0x40A0FF, is red 255, green
    // 160 and blue 64.
    const Case cases[] = {
        {"self", -1},          {"local", -7},          {"c_red", 255},          {"c_orange", 0x40A0FF},
        {"vk_f5", 116},        {"vk_f12", 123},        {"vk_numpad9", 105},     {"vk_ralt", 165},
        {"gp_face1", 32769},   {"gp_axisrv", 32788},   {"ev_user15", 25},       {"ev_joystick2_button8", 43},
        {"cr_size_all", -22},  {"pt_shape_snow", 13},  {"ef_snow", 11},         {"bm_inv_dest_colour", 10},
        {"dll_stdcall", 1},    {"ugc_match_ControllerBindings", 11},            {"timezone_utc", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(RealOf(c.name), c.value) << c.name;
    // pi is the single-precision value, widened.
    EXPECT_EQ(RealOf("pi"), 3.1415927410125732);
    EXPECT_EQ(RealOf("pi"), static_cast<double>(3.14159265358979323846f));
    EXPECT_NE(RealOf("pi"), 3.141592653589793);
    // The cursors run from 0 down to -22 and skip -5: 22 of them.
    int cursors = 0;
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        if (std::strncmp(Code_Constant_Name(i), "cr_", 3) != 0) continue;
        ++cursors;
        const double value = Code_Constant_Value(i)->val;
        EXPECT_NE(value, -5.0) << Code_Constant_Name(i);
        EXPECT_TRUE(value <= 0 && value >= -22) << Code_Constant_Name(i);
    }
    EXPECT_EQ(cursors, 22);
}

TEST_F(Constants, ExternalCallConstantsOnlyWhileTheirBuiltinsAreOn) {
    // Set before registering, which then leaves two entries out: 414 - 2 = 412. The fa_readonly
    // check shows that other families stay.
    g_Launch.noExternalBuiltins = true;
    Code_Constant_RegisterBuiltins();
    EXPECT_EQ(Code_Constant_Count(), 412);
    EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr);
    EXPECT_NE(Code_Constant_Find("fa_readonly"), nullptr);
}

TEST_F(Constants, FindIsCaseInsensitiveAndPrefersTheNewest) {
    Code_Constant_RegisterBuiltins();
    EXPECT_EQ(RealOf("C_RED"), 255);
    EXPECT_EQ(RealOf("fa_center"), 1);
    Code_Constant_AddReal("c_red", 7);
    EXPECT_EQ(RealOf("c_red"), 7) << "the newer of two equal names";
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);
    EXPECT_EQ(Code_Constant_Find("no_such_constant"), nullptr);

    RValue s = Str("hi");
    Code_Constant_Add("greeting", &s);
    // One reference belongs to s and one to the table's entry. RValue_Free below gives up only the
    // local one.
    EXPECT_EQ(s.pRefString->m_refCount, 2) << "a string value is shared, not copied";
    RValue_Free(&s);
}

TEST_F(Constants, ShutDownAndSecondStartHoldEachOnce) {
    Code_Constant_RegisterBuiltins();
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_EQ(Code_Constant_Find("self"), nullptr);
    Code_Constant_RegisterBuiltins();
    // Without the Free in between having emptied the table, a second registration would add to the
    // first and the count would pass 414.
    EXPECT_EQ(Code_Constant_Count(), 414);
}

TEST_F(Constants, AssetIndexTablesFirstThenExactConstants) {
    Code_Constant_RegisterBuiltins();
    RValue v = Undefined();
    struct Case {
        const char* name;
        bool found;
        double value;
    };
    // "C_RED" fails here although Code_Constant_Find accepts it, because this lookup compares
    // constant names exactly. A failed lookup, even of a null name, still writes a real -1 to the
    // output value.
    const Case withoutAssets[] = {
        {"c_red", true, 255}, {"vk_f5", true, 116}, {"C_RED", false, -1}, {"nothing", false, -1}, {nullptr, false, -1},
    };
    for (const Case& c : withoutAssets) {
        EXPECT_EQ(Asset_FindIndexByName(c.name, &v), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
        EXPECT_EQ(v.val, c.value) << (c.name ? c.name : "(null)");
    }
    Asset_SetNameFinder(AssetKind::Sprite, FakeSprites);
    Asset_SetNameFinder(AssetKind::Room, FakeRooms);
    Asset_SetNameFinder(AssetKind::Script, FakeScripts);
    EXPECT_TRUE(Asset_FindIndexByName("c_red", &v));
    EXPECT_EQ(v.val, 3) << "a sprite of that name wins over the constant";
    EXPECT_TRUE(Asset_FindIndexByName("rm_start", &v));
    EXPECT_EQ(v.val, 9) << "scripts are asked before rooms";
    EXPECT_FALSE(Asset_FindIndexByName("nothing", &v));
    EXPECT_EQ(v.val, -1);
}

TEST_F(Constants, UserConstantNames) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The last case is "été" in UTF-8: letters outside ASCII are refused. A digit may follow the
    // first character but not be it, as "_x9" and "9lives" show.
    const Case cases[] = {
        {"MAX_LIVES", true}, {"_x9", true}, {"a", true}, {"", false}, {"9lives", false},
        {"max-lives", false}, {"with space", false}, {nullptr, false}, {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.text), c.valid) << (c.text ? c.text : "(null)");

    char* trimmed = nullptr;
    // Control bytes such as 0x01 and the byte 0xA0 are trimmed along with ordinary blanks. The
    // same pointer is passed to each call and takes the new result: all blanks give an empty
    // string, a null source gives null.
    String_TrimDuplicate(&trimmed, " \t\x01 SPEED \r\n\xA0");
    EXPECT_STREQ(trimmed, "SPEED");
    String_TrimDuplicate(&trimmed, " \t ");
    EXPECT_STREQ(trimmed, "");
    String_TrimDuplicate(&trimmed, nullptr);
    EXPECT_EQ(trimmed, nullptr);

    // Setting the names only stores the list; Prepare trims each one, checks it and adds it with
    // the value 0.
    Code_Constant_SetUserNames({"  GRAVITY ", "MAX_SPEED"});
    EXPECT_TRUE(Code_Constant_Prepare());
    EXPECT_EQ(Code_Constant_Count(), 2);
    EXPECT_STREQ(Code_Constant_Name(0), "GRAVITY");
    EXPECT_EQ(Code_Constant_Value(0)->val, 0.0);

    Code_Constant_SetUserNames({"OK_ONE", "2BAD", "NEVER_REACHED"});
    // The fixture's headless setting sends the refusal to standard error, where it can be
    // captured.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Prepare());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Constant name 2BAD  is not valid.\n");
    // Prepare adds to what is there: GRAVITY and MAX_SPEED from the first list plus OK_ONE make 3.
    EXPECT_EQ(Code_Constant_Count(), 3) << "stops at the first refusal";
    EXPECT_EQ(Code_Constant_FindExact("NEVER_REACHED"), nullptr);

    Code_Constant_SetUserNames({});
    EXPECT_TRUE(Code_Constant_Prepare());
}

}  // namespace
