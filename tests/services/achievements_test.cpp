// The achievement cache file round-trips byte for byte, short records end the
// read, a fake back end drives the service's states, and the achievement and
// cloud builtins answer as an empty back end does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "runner/services/achievements.h"
#include "runner/services/platform_services.h"
#include "runner/library/async_requests.h"
#include "support/fake_maps.h"
#include "support/test_support.h"

namespace {

// Kept outside the fixture because the saveArea hook captures nothing and returns a reference, so
// the string has to outlast the calls made through it.
std::string g_area;

// Launch settings and folder hooks are process-wide. The member initialisers copy both when the
// fixture is built, before SetUp alters them, and TearDown puts the copies back.
struct Cache : testing::Test {
    qbtest::TempDir dir;
    LoadSaveFolderHooks saved = LoadSave_FolderHooks();
    LaunchSettings savedLaunch = g_Launch;
    void SetUp() override {
        g_Launch.headless = true;
        g_area = dir.path() + "/save/";
        std::filesystem::create_directories(g_area);
        LoadSave_FolderHooks().saveArea = []() -> const std::string& { return g_area; };
        Achievement_ResetCache();
        ErrorReport_SetOccurred(false);
    }
    void TearDown() override {
        Achievement_ResetCache();
        // The back end is handed over by address, so the service is left with none once a test has
        // finished with its table.
        Achievement_SetBackend(nullptr);
        LoadSave_FolderHooks() = saved;
        Function_Free();
        g_Launch = savedLaunch;
        ErrorReport_SetOccurred(false);
    }
    std::string File() const { return g_area + "playerachievementcache.dat"; }
};

// Builds one record as the file holds it: four bytes of kind, lowest first, the name, its zero
// byte and the value bytes as given. Kind 2 with the name "ach" starts 02 00 00 00 61 63 68 00 and
// is 12 bytes long with its value. The length of value4 is not checked, which lets a test build a
// record that is cut short.
std::string Record(uint32_t kind, const std::string& name, const std::string& value4) {
    std::string r;
    for (int i = 0; i < 4; ++i) r += char((kind >> (8 * i)) & 0xFF);
    r += name;
    r += '\0';
    return r + value4;
}

TEST_F(Cache, ThreeRecordsLoadInOrderAndAreWrittenBackByteForByte) {
    // The explicit lengths are needed because a plain literal would end at its first zero byte.
    // Lowest byte first, 39 30 00 00 is 57 + 48 * 256 = 12345.
    const std::string bytes = Record(1, "high_score", std::string("\x39\x30\x00\x00", 4)) +  // 12345
                              Record(2, "", std::string("\x00\x00\xC8\x42", 4)) +          // 100.0f
                              Record(3, "ach_bunny", std::string("\x00\x00\x80\x3F", 4));   // 1.0f
    EXPECT_EQ(Record(2, "", "abcd").size(), 9u) << "an empty name takes 9 bytes";
    qbtest::WriteFile(File(), bytes);
    Function_Free();
    // Registering the builtins is what reads the cache here, so the file has to be written before
    // this call.
    Zolt_RegisterFunctions();
    const std::vector<AchievementRecord> r = Achievement_CacheRecords();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, 1u);
    EXPECT_EQ(r[0].name, "high_score");
    EXPECT_EQ(r[1].name, "");
    EXPECT_EQ(r[2].name, "ach_bunny");
    // With the loaded file gone, the bytes compared below can come only from the write that
    // Zolt_Shutdown makes.
    std::filesystem::remove(File());
    Zolt_Shutdown();
    EXPECT_EQ(qbtest::ReadFile(File()), bytes);
}

TEST_F(Cache, ARecordCutShortEndsTheRead) {
    const std::string whole = Record(1, "one", std::string("\x01\x00\x00\x00", 4));
    // Each tail follows a whole record of 12 bytes. The first is four bytes of kind and nine of
    // name, 13 in all, which leaves out the literal's closing zero; the second has two of the
    // value's four bytes.
    const struct {
        std::string tail;
        const char* what;
    } cases[] = {
        {std::string("\x02\x00\x00\x00" "runs_past", 13), "a name without its zero byte"},
        {Record(2, "two", "").append("\x01\x02", 2), "a value of two bytes"},
        {std::string("\x02\x00", 2), "a kind of two bytes"},
    };
    for (const auto& c : cases) {
        Achievement_ResetCache();
        qbtest::WriteFile(File(), whole + c.tail);
        Achievement_LoadCache();
        EXPECT_EQ(Achievement_CacheRecords().size(), 1u) << c.what;
        // The loop calls no write, so the load itself trims the file: with the first tail it
        // shrinks from 25 bytes to 12.
        EXPECT_EQ(qbtest::ReadFile(File()), whole) << "written once after the read: " << c.what;
    }
    Achievement_ResetCache();
    std::filesystem::remove(File());
    Achievement_LoadCache();
    EXPECT_TRUE(Achievement_CacheRecords().empty()) << "no file, no records";
    Achievement_WriteCache();
    EXPECT_FALSE(qbtest::FileExists(File())) << "an empty cache writes nothing";
}

std::vector<std::string> g_posts;
bool PostScore(uint32_t kind, const char* name, int32_t value) {
    g_posts.push_back(std::to_string(kind) + " " + name + " " + std::to_string(value));
    return true;
}
// The value is cut to a whole number for the log, so 10.0f of kind 2 reads "2 ach 10".
bool PostAchievement(uint32_t kind, const char* name, float value) {
    g_posts.push_back(std::to_string(kind) + " " + name + " " + std::to_string(int(value)));
    return true;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const AchievementRecord& r : Achievement_CacheRecords()) names.push_back(r.name);
    return names;
}

// Steps the cache through its states, one Achievement_ServiceCache call at a time, and sets by
// hand the states a back end would report. Each expectation starts from the state the call before
// it left, so the order matters.
TEST_F(Cache, AFakeBackEndDrivesTheServiceStates) {
    qbtest::WriteFile(File(), Record(1, "score", std::string("\x07\x00\x00\x00", 4)) +
                                  Record(9, "odd", std::string("\x00\x00\x00\x00", 4)) +
                                  Record(2, "ach", std::string("\x00\x00\x20\x41", 4)));  // 10.0f
    Achievement_LoadCache();
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCacheIdle) << "nothing while achievements are unavailable";

    // Static because the service holds its address, and TearDown still runs with it installed
    // after the body's locals are gone.
    static const AchievementBackend fake{true, PostScore, PostAchievement};
    Achievement_SetBackend(&fake);
    g_posts.clear();
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCachePosting);
    EXPECT_EQ(g_posts, (std::vector<std::string>{"1 score 7"}));
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCachePosting) << "waits for the back end";
    // Plays the back end's part: without this report the state stays kCachePosting. The next call
    // then takes "score" off the front.
    Achievement_SetCacheState(kCachePosted);
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCacheIdle);
    EXPECT_EQ(Names(), (std::vector<std::string>{"odd", "ach"}));
    Achievement_ServiceCache();  // an unknown kind is dropped, then a wait
    EXPECT_EQ(Achievement_CacheState(), kCacheWaiting);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ach"}));
    // These 600 calls leave the state at kCacheWaiting, the 601st returns it to idle, and one more
    // is needed to post "ach".
    for (int i = 0; i < 600; ++i) Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCacheWaiting) << "600 frames of waiting";
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCacheIdle);
    Achievement_ServiceCache();
    EXPECT_EQ(g_posts.back(), "2 ach 10");
    Achievement_SetCacheState(kCacheRefused);
    // Emptied first, so the bytes read back below must come from the service call in between.
    qbtest::WriteFile(File(), "");
    Achievement_ServiceCache();
    EXPECT_EQ(Achievement_CacheState(), kCacheWaiting);
    EXPECT_EQ(qbtest::ReadFile(File()), Record(2, "ach", std::string("\x00\x00\x20\x41", 4))) << "written after the move";
}

// A builtin of the registry called by name with the arguments, which it takes.
RValue Call(const char* name, std::vector<RValue> args) {
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    if (const BuiltinFunctionRecord* r = Function_Record(index)) r->function(&out, nullptr, nullptr, int(args.size()), args.data());
    // Released after the builtin has used them, so a caller passes fresh values and does not free
    // them itself.
    for (RValue& a : args) RValue_Free(&a);
    return out;
}
RValue Text(const char* t) {
    RValue v{};
    RValue_InitString(&v, t);
    return v;
}
RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

TEST_F(Cache, AchievementAndCloudBuiltinsAnswerAsAnEmptyBackEnd) {
    Function_Free();
    Zolt_RegisterFunctions();
    // The flag is asked first, so after SetOccurred(false) the answer is "" whatever message the
    // report still holds.
    auto lastError = [] { return ErrorReport_Occurred() && ErrorReport_LastError() ? std::string(ErrorReport_LastError()->m_thing) : ""; };

    RValue out = Call("achievement_post", {Text("a")});
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(lastError(), "Illegal argument count");
    ErrorReport_SetOccurred(false);
    out = Call("achievement_post", {Real(1), Real(2)});
    EXPECT_EQ(lastError(), "Illegal argument type");
    ErrorReport_SetOccurred(false);
    out = Call("achievement_post_score", {Text("board"), Real(10)});
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(Call("achievement_available", {}).val, 0);
    const RValue first = Call("cloud_string_save", {Text("data"), Text("desc")});
    const RValue second = Call("cloud_string_save", {Text("data"), Text("desc")});
    EXPECT_EQ(first.val, second.val) << "the id is read, not taken";
}

std::vector<std::string> g_backendCalls;
// Kept instead of called at once, so the test can complete a request after the builtin has
// answered its id.
CloudCompletion g_completion = nullptr;

TEST_F(Cache, WithABackEndPostsAndCloudRequestsReachItAndItsCompletionIsACloudEvent) {
    qbtest::FakeMaps maps;
    Function_Free();
    Zolt_RegisterFunctions();
    static const AchievementBackend backend{
        true,
        nullptr,
        nullptr,
        [](const char* name, float percent) { g_backendCalls.push_back("post " + std::string(name) + " " + std::to_string(percent)); },
        [](const char* name, float value) { g_backendCalls.push_back("increment " + std::string(name) + " " + std::to_string(value)); },
        [](const char* name, int32_t score) { g_backendCalls.push_back("score " + std::string(name) + " " + std::to_string(score)); },
        [](const char* data, const char* description, CloudCompletion done) {
            g_backendCalls.push_back("save " + std::string(data) + " / " + description);
            g_completion = done;
        },
        [](CloudCompletion done) {
            g_backendCalls.push_back("synchronise");
            g_completion = done;
        },
    };
    // Unavailable, nothing reaches the back end; available, each post does.
    AchievementBackend off = backend;
    // The copy differs in this flag alone, so the empty log below is due to the flag and not to a
    // null callback.
    off.available = false;
    Achievement_SetBackend(&off);
    g_backendCalls.clear();
    Call("achievement_post", {Text("a"), Real(50)});
    EXPECT_TRUE(g_backendCalls.empty());
    Achievement_SetBackend(&backend);
    EXPECT_EQ(Call("achievement_post", {Text("a"), Real(50)}).val, 0);
    Call("achievement_increment", {Text("b"), Real(2.5)});
    // The score is cut, not rounded: 7.9 arrives as 7.
    Call("achievement_post_score", {Text("board"), Real(7.9)});
    Call("achievement_post_score", {Text("board"), Text("7")});  // refused: not a number
    EXPECT_EQ(g_backendCalls, (std::vector<std::string>{"post a 50.000000", "increment b 2.500000", "score board 7"}));

    // Each completion is one "Cloud" event whose id is the one the builtin answered.
    struct Case {
        int32_t status;
        std::string text;  // as the back end hands it over
        std::map<std::string, qbtest::FakeMaps::Value> keys;
    };
    // With status 0 the text is two strings back to back, and its length of 14 is 7 + 1 + 6, since
    // a plain literal would stop at the inner zero.
    const Case cases[] = {
        {-2, "no network", {{"errorString", "no network"}}},
        {0, std::string("my save\0stored", 14), {{"description", "my save"}, {"resultString", "stored"}}},
        {1, "synced", {{"resultString", "synced"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        g_backendCalls.clear();
        // A completion left from the case before would satisfy the null check below.
        g_completion = nullptr;
        const RValue id = c.status == 1 ? Call("cloud_synchronise", {}) : Call("cloud_string_save", {Text("data"), Text("desc")});
        EXPECT_EQ(g_backendCalls, std::vector<std::string>{c.status == 1 ? "synchronise" : "save data / desc"});
        ASSERT_NE(g_completion, nullptr);
        // The pointer carries no length: for status 0 the second string starts past the first
        // one's zero, at offset 8, and ends at the zero c_str adds.
        g_completion(c.status, c.text.c_str());
        HTTP_REQ_CONTEXT* record = Async_FindRecord(int32_t(id.val));
        ASSERT_NE(record, nullptr) << "a request with the id the builtin answered";
        int32_t map = -1;
        // Runs the record's handler by hand; it answers the kind of event and sets map to the map
        // it filled.
        EXPECT_EQ(record->m_process(record, record->m_userData, &map), kCloudEvent);
        std::map<std::string, qbtest::FakeMaps::Value> expected = c.keys;
        expected["id"] = id.val;
        expected["status"] = double(c.status);
        EXPECT_EQ(maps.Get(map), expected);
    }
    // The loop does not remove its requests, so they are dropped here and a later test does not
    // meet them.
    Async_ForgetAll();
}

}  // namespace
