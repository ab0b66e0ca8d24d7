// Secure maps: 80 characters of a key built from the machine identifier,
// then the Base64 of the map's JSON, in a file or a buffer.
#include <gtest/gtest.h>

#include <string>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "platform/os/system_info.h"
#include "runner/core/function_registry.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_secure_map.h"
#include "runner/library/ds_table.h"
#include "support/test_support.h"

using libtest::Call;
using libtest::g_save;
using libtest::Number;
using libtest::Real;
using libtest::Str;
using libtest::Text;

namespace {

// Machine reads this at each call, so assigning it in the middle of a test acts as a move to
// another computer for the next key that is built. SetUp puts it back to machine-A.
std::string g_machine = "machine-A";
std::string Machine() { return g_machine; }

// {"a": 1} as this runner prints it, in Base64.
constexpr char kJsonA1Base64[] = "eyAiYSI6IDEuMDAwMDAwIH0=";
// "{ }" in Base64.
constexpr char kEmptyBase64[] = "eyB9";

// Runs the secure map built-ins inside the sandbox with a machine identifier that the tests
// choose. SetUp installs Machine as the identifier source, and TearDown takes it out again before
// the sandbox itself is torn down. Tables and buffers are emptied around each test, so an index
// left by one test is not found by the next.
class SecureMap : public libtest::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        int index = -1;
        // The built-ins are registered only if the lookup fails, so a later test in the same
        // process does not register them a second time.
        if (!Function_Find("ds_map_secure_save", &index)) DS_RegisterFunctions();
        // Maps and lists left over from earlier tests are dropped before this one creates its own.
        DS_FreeAll();
        g_machine = "machine-A";
        SecureMap_SetMachineIdSource(Machine);
    }
    void TearDown() override {
        SecureMap_SetMachineIdSource(nullptr);
        Buffer_DeleteAll();
        DS_FreeAll();
        Sandbox::TearDown();
    }
    // The map is not destroyed by its callers; DS_FreeAll in TearDown disposes of it.
    double MapA1() {
        const double map = Number("ds_map_create", {});
        Call("ds_map_add", {Real(map), Str("a"), Real(1)});
        return map;
    }
    double Size(double map) { return Number("ds_map_size", {Real(map)}); }
};

// Empty text passes, so the tests check the length of 80 separately.
bool LowerHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

TEST_F(SecureMap, TheFileIsTheKeyThenTheBase64OfTheJson) {
    EXPECT_EQ(Number("ds_map_secure_save", {Real(MapA1()), Str("sec/a.dat")}), 0);
    const std::string file = qbtest::ReadFile(g_save + "sec/a.dat");
    // The JSON has 17 bytes, which Base64 turns into 24 characters, so the file holds 80 + 24 =
    // 104. This is an ASSERT because substr(80) below throws on a file shorter than the key.
    ASSERT_EQ(file.size(), 80 + std::string(kJsonA1Base64).size());
    EXPECT_TRUE(LowerHex(file.substr(0, 80))) << file;
    EXPECT_EQ(file.substr(0, 80), SecureMap_BuildKey());
    EXPECT_EQ(file.substr(80), kJsonA1Base64);

    // Index 57 names no map here. The save still writes a key and an empty object, so the load
    // that follows gives a new map of size 0 rather than -1.
    Number("ds_map_secure_save", {Real(57), Str("none.dat")});
    EXPECT_EQ(qbtest::ReadFile(g_save + "none.dat").substr(80), kEmptyBase64) << "no map is saved as { }";
    const double empty = Number("ds_map_secure_load", {Str("none.dat")});
    ASSERT_GE(empty, 0);
    EXPECT_EQ(Size(empty), 0);
}

TEST_F(SecureMap, RoundTripsOnOneMachine) {
    const double map = Number("ds_map_create", {});
    Call("ds_map_add", {Real(map), Str("name"), Str("plom")});
    Call("ds_map_add", {Real(map), Str("score"), Real(12.5)});
    const double list = Number("ds_list_create", {});
    // One call adds both values, so the list has size 2 and "two" stands at index 1.
    Call("ds_list_add", {Real(list), Real(1), Str("two")});
    // Adding the list through ds_map_add_list, not as a plain number, is what makes its contents
    // part of the saved JSON.
    Call("ds_map_add_list", {Real(map), Str("items"), Real(list)});
    Number("ds_map_secure_save", {Real(map), Str("save.dat")});

    const double back = Number("ds_map_secure_load", {Str("save.dat")});
    ASSERT_GE(back, 0);
    // The saved map is still alive, so the loaded one has to take a different index.
    EXPECT_NE(back, map);
    EXPECT_EQ(Size(back), 3);
    EXPECT_EQ(Text("ds_map_find_value", {Real(back), Str("name")}), "plom");
    EXPECT_EQ(Number("ds_map_find_value", {Real(back), Str("score")}), 12.5);
    const double items = Number("ds_map_find_value", {Real(back), Str("items")});
    EXPECT_NE(items, list) << "a nested list comes back as a new list";
    EXPECT_EQ(Number("ds_list_size", {Real(items)}), 2);
    EXPECT_EQ(Text("ds_list_find_value", {Real(items), Real(1)}), "two");
}

TEST_F(SecureMap, AChangedKeyAnotherMachineOrAShortFileLoadsAsMinusOne) {
    Number("ds_map_secure_save", {Real(MapA1()), Str("a.dat")});
    const std::string good = qbtest::ReadFile(g_save + "a.dat");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string first = good, last = good;
    // The replacement is another hex digit, so the key keeps its length and its alphabet and
    // differs in one place. Changing index 0 in one copy and index 79 in the other shows that the
    // comparison covers both ends of the key.
    first[0] = first[0] == '0' ? '1' : '0';
    last[79] = last[79] == '0' ? '1' : '0';
    // In the last case the key is whole and the 8 remaining characters are valid Base64 for the
    // six bytes { "a": so the load has to fail in the JSON, after the key has matched.
    const Case cases[] = {
        {"first byte changed", first},
        {"80th byte changed", last},
        {"shorter than the key", good.substr(0, 50)},
        {"JSON cut short", good.substr(0, 80 + 8)},
    };
    for (const Case& c : cases) {
        qbtest::WriteFile(g_save + "bad.dat", c.bytes);
        EXPECT_EQ(Number("ds_map_secure_load", {Str("bad.dat")}), -1) << c.what;
    }
    EXPECT_EQ(Number("ds_map_secure_load", {Str("missing.dat")}), -1);

    const std::string keyA = SecureMap_BuildKey();
    // From here the key is built from another identifier, while a.dat still begins with the key of
    // machine-A.
    g_machine = "machine-B";
    EXPECT_NE(SecureMap_BuildKey(), keyA);
    EXPECT_EQ(SecureMap_BuildKey().size(), 80u);
    EXPECT_EQ(Number("ds_map_secure_load", {Str("a.dat")}), -1) << "written on another machine";
    g_machine = "machine-A";
    // The same untouched file loads again under its own identifier, so the -1 above came from the
    // machine and not from the file.
    EXPECT_GE(Number("ds_map_secure_load", {Str("a.dat")}), 0);
}

// Keys worked out by hand from the steps, with this runner's pick index 5 and
// mixes 0x5C (odd positions) and 0x36 (even); the digests by a SHA-1 of
// another tool. Each row shows the position, the digits and the mixed text.
TEST_F(SecureMap, TheKeyIsTheInterleavedDigestsOfTheMixedTextAndItsDigits) {
    // The mixed number is put in before the picked character, which stays in the text. It is
    // padded to three digits, so 85 becomes 085 and 17 becomes 017, while -75 already fills three
    // places with its sign. Two SHA-1 digests of 40 hex digits each make up the 80 characters. The
    // steps column is only printed when a row fails.
    const struct {
        const char* id;
        const char* steps;
        const char* key;
    } rows[] = {
        {"machine-A", "'n' (110) % 9 = 2, even: 'c' (99) ^ 0x36 = 85; \"ma085chine-A\"",
         "8a041945e50cd90ff1aea517fb7d7cde5970d3e13c58a2cfb2bb28fc95271ef8f70cdbab0bfc5899"},
        {"PLOMWICK-7", "'I' (73) % 10 = 3, odd: 'M' (77) ^ 0x5C = 17; \"PLO017MWICK-7\"",
         "d0450ab1e713104edd809b190ad84ec2a9313f94b35e9a8ebc654e4dbeff262e3e23ea81312b735b"},
        {"NOT SUPPORTED", "'U' (85) % 13 = 7, odd: 'P' (80) ^ 0x5C = 12; \"NOT SUP012PORTED\"",
         "b56c820a9ef3348a0c87ce8ed77f311f7f66e0e2c0cc3a650820fc5f860453ca172e04b8b5aa117c"},
        {"\xe9\xe9\xe9\xe9\xe9\xe9\xe9", "-23 % 7 = -2, so 5, odd: -23 ^ 0x5C = -75; five 0xE9, \"-75\", two 0xE9",
         "1fc51e80717aec1869dc4bb27a5c87b83e5e0a89a529a31ed88039a07f4534e36e6d274430f7ac35"},
    };
    for (const auto& row : rows) {
        g_machine = row.id;
        EXPECT_EQ(SecureMap_BuildKey(), row.key) << row.steps;
    }
}

// Bytes above 127 read as negative signed bytes: the position they give must
// still fall inside the identifier.
TEST_F(SecureMap, AnIdentifierOfHighBytesStillMakesAKey) {
    // The identifier "\xff" is one byte long, shorter than the pick index 5, and the one position
    // inside it is 0.
    for (const char* id : {"\xe9\xe9\xe9\xe9\xe9\xe9\xe9", "\xff", "NOT SUPPORTED"}) {
        g_machine = id;
        const std::string key = SecureMap_BuildKey();
        EXPECT_EQ(key.size(), 80u);
        EXPECT_TRUE(LowerHex(key)) << key;
        // Saving and loading build the key separately, so success here also shows that such an
        // identifier gives the same key twice.
        Number("ds_map_secure_save", {Real(MapA1()), Str("high.dat")});
        EXPECT_GE(Number("ds_map_secure_load", {Str("high.dat")}), 0);
    }
}

TEST_F(SecureMap, BuffersHoldTheSameFormAtTheirPosition) {
    const double map = MapA1();
    // The buffer built-ins are expected to produce the same 104 characters as the file ones, with
    // no terminator.
    const std::string form = SecureMap_BuildKey() + kJsonA1Base64;
    // A fixed buffer of exactly three bytes and the form: the load must stop at its end.
    const int32_t buffer = Buffer_Create(int32_t(3 + form.size()), 0, 1);
    ASSERT_GE(buffer, 0);
    // Starting at 3 instead of 0 shows that the save writes at the buffer's position and not at
    // its beginning.
    Buffer_Get(buffer)->m_position = 3;
    EXPECT_EQ(Number("ds_map_secure_save_buffer", {Real(map), Real(buffer)}), 0);
    IBuffer* b = Buffer_Get(buffer);
    // 3 + 104 = 107 is the whole buffer, so the position ends exactly at its size.
    EXPECT_EQ(b->m_position, b->m_size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData) + 3, form.size()), form);
    // The load also starts at the current position, which the save left at the end, so it has to
    // be moved back first.
    b->m_position = 3;
    const double back = Number("ds_map_secure_load_buffer", {Real(buffer)});
    ASSERT_GE(back, 0);
    EXPECT_EQ(Number("ds_map_find_value", {Real(back), Str("a")}), 1);

    b->m_position = 4;  // the key is read from the wrong place
    EXPECT_EQ(Number("ds_map_secure_load_buffer", {Real(buffer)}), -1);
    EXPECT_EQ(Number("ds_map_secure_load_buffer", {Real(99)}), -1);
    // An unknown buffer gives -1 for both built-ins; for the save, the reported message is checked
    // as well.
    const libtest::Reported r = libtest::ReportOf([&] { EXPECT_EQ(Number("ds_map_secure_save_buffer", {Real(map), Real(99)}), -1); });
    InstallFolders();
    EXPECT_NE(r.message.find("Illegal Buffer Index"), std::string::npos) << r.message;
}

TEST(MachineId, TheFirstLineOfTheFileElseNotSupported) {
    qbtest::TempDir dir;
    // The newline ends the identifier and is not part of it; otherwise it would enter the key. An
    // empty or unreadable file gives the fallback text, whose key is worked out in the table
    // above.
    qbtest::WriteFile(dir.file("id"), "0123abcd\n");
    qbtest::WriteFile(dir.file("empty"), "");
    EXPECT_EQ(Platform_MachineId(dir.file("id").c_str()), "0123abcd");
    EXPECT_EQ(Platform_MachineId(dir.file("empty").c_str()), "NOT SUPPORTED");
    EXPECT_EQ(Platform_MachineId(dir.file("missing").c_str()), "NOT SUPPORTED");
}
