// Every registered builtin called with hostile values, as a new user's game
// would call them: a game written with our writer is loaded with its window
// and device, and each builtin runs as a debugger watch runs code. A call
// that ends the process, hangs, or gives a sanitizer report fails the test
// that made it, naming the builtin and its values.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"
#include "tools/builtin_sweep.h"

// A call that asks for more memory than a test may have is a finding, not a
// machine out of memory (used only when the sanitizer is linked in). The
// leak check runs at the end of each test, while the runner's tables still
// hold what the calls made; at exit they have gone with the static objects.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=6144:max_allocation_size_mb=4096:leak_check_at_exit=0";
}
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// One process runs one test (ctest runs each alone): one game for it.
qbw::BuiltinSweep& Sweep() {
    static qbtest::TempDir folder;
    static qbw::BuiltinSweep* sweep = [] {
        auto* s = new qbw::BuiltinSweep();
        std::string error;
        // What the start itself keeps is no call's: the leak check looks at the calls only.
        if (__lsan_disable) __lsan_disable();
        if (!s->Start(folder.path(), &error)) ADD_FAILURE() << "the sweep's game did not start: " << error;
        if (__lsan_enable) __lsan_enable();
        return s;
    }();
    return *sweep;
}
std::string SaveFolder() {
    Sweep();
    return LoadSave_SaveArea();
}

// An argument of a row: a real or a text.
struct Arg {
    Arg(double d) : real(d) {}
    Arg(int i) : real(i) {}
    Arg(const char* s) : text(s) {}
    double real = 0;
    const char* text = nullptr;
};

// Calls a builtin by name as the sweep does; the result (a real, or the
// array's reals), and whether the call marked an error.
struct Called {
    double real = 0;
    std::vector<double> reals;
    bool error = false;
};
Called Call(const char* name, std::vector<Arg> args) {
    const qbw::SweepBuiltin* b = Sweep().Find(name);
    EXPECT_NE(b, nullptr) << name;
    Called c;
    if (!b) return c;
    std::vector<RValue> block(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].text) {
            RValue_InitString(&block[i], args[i].text);
        } else {
            block[i].kind = VALUE_REAL;
            block[i].val = args[i].real;
        }
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    c.error = Sweep().CallWith(*b, std::move(block), &result);
    if (RValue_Kind(&result) == VALUE_REAL) c.real = result.val;
    if (RValue_Kind(&result) == VALUE_ARRAY && result.pRefArray && result.pRefArray->rowCount > 0) {
        const RefCountedArrayRow& row = result.pRefArray->rows[0];
        for (int32_t i = 0; i < row.length; ++i) c.reals.push_back(row.elements[i].val);
    }
    RValue_Free(&result);
    return c;
}

// ---- the sweep ----

// The builtins go in shards, each a test of its own, so that ctest runs
// them side by side and a finding names its shard's builtins only.
constexpr int kShards = 24;

// The values every builtin gets in every place, and those it gets in one
// place at a time among live ids: a sample of the table, so that the run
// stays short under the sanitizers. The fuzz target draws from all of it.
const std::vector<uint8_t> kEveryPlace = {
    qbw::kSweepNaN,        qbw::kSweepInfinity,      qbw::kSweepMinusInfinity, qbw::kSweepZero,
    qbw::kSweepMinusZero,  qbw::kSweepBig,           qbw::kSweepMinusBig,      qbw::kSweepHuge,
    qbw::kSweepMinusHuge,  qbw::kSweepInt32Max,      qbw::kSweepInt32Min,      qbw::kSweepTwo31,
    qbw::kSweepTwo53,      qbw::kSweepMinusOne,      qbw::kSweepHalf,          qbw::kSweepDenormal,
    qbw::kSweepEmptyText,  qbw::kSweepLongText,      qbw::kSweepNumberText,    qbw::kSweepUndefined,
    qbw::kSweepBool,       qbw::kSweepInt32Top,      qbw::kSweepInt32Bottom,   qbw::kSweepInt64Top,
    qbw::kSweepInt64Bottom, qbw::kSweepEmptyArray,   qbw::kSweepArrayOfArrays, qbw::kSweepPointer,
    qbw::kSweepScriptObject, qbw::kSweepFreedInstance, qbw::kSweepFreedList,   qbw::kSweepFreedBuffer,
    qbw::kSweepFreedSurface, qbw::kSweepFreedSprite, qbw::kSweepHugeId};
const std::vector<uint8_t> kOnePlace = {qbw::kSweepNaN,       qbw::kSweepMinusInfinity, qbw::kSweepBig,
                                        qbw::kSweepMinusHuge, qbw::kSweepInt32Max,      qbw::kSweepInt32Min,
                                        qbw::kSweepMinusOne,  qbw::kSweepLongText,      qbw::kSweepArrayOfArrays,
                                        qbw::kSweepHugeId};

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// One builtin's calls, then a frame that uses what they left; the calls made.
size_t SweepBuiltin(qbw::BuiltinSweep& sweep, const qbw::SweepBuiltin& b, size_t position) {
    size_t calls = 0;
    for (int count : qbw::SweepArgumentCounts(b.record)) {
        std::vector<std::vector<uint8_t>> lists = qbw::SweepArgumentLists(count, kEveryPlace, 0, 0);
        // A long list of a builtin that takes any number gets each value in
        // every place only; so does every builtin under the thread sanitizer,
        // whose run looks for races, not for values.
        const bool many = kUnderThreadSanitizer || (b.record.argumentCount < 0 && count > 4);
        if (!many && count > 1) {
            // The sample's values in one place at a time, four mixed lists, and every value in every place.
            lists = qbw::SweepArgumentLists(count, kOnePlace, 4, position * 131 + size_t(count));
            for (uint8_t v : kEveryPlace) {
                if (std::find(kOnePlace.begin(), kOnePlace.end(), v) == kOnePlace.end()) {
                    lists.push_back(std::vector<uint8_t>(size_t(count), v));
                }
            }
        }
        for (const std::vector<uint8_t>& list : lists) {
            sweep.Call(b, list);
            ++calls;
        }
    }
    sweep.Frame();
    return calls;
}

// Shard n of the builtins: each takes hostile values, and the game goes on.
// (Tests of the BuiltinSweep suite: its calls start threads, and the suite is
// in tests/threaded_tests.txt.)
class SweepShard : public ::testing::Test {
public:
    explicit SweepShard(int shard) : m_shard(shard) {}
    void TestBody() override;

private:
    int m_shard;
};

void SweepShard::TestBody() {
    qbw::BuiltinSweep& sweep = Sweep();
    const std::vector<qbw::SweepBuiltin>& builtins = sweep.Builtins();
    // QB_SWEEP_EACH_IN_CHILD=1 (by hand, to list every finding of a shard in
    // one run): each builtin's calls run in a child of their own, on the
    // state the shard had before it; the failing ones are named.
    // QB_SWEEP_ONLY=name (by hand, to look at one finding): that builtin alone.
    const bool children = std::getenv("QB_SWEEP_EACH_IN_CHILD") != nullptr;
    const char* only = std::getenv("QB_SWEEP_ONLY");
    size_t calls = 0, called = 0;
    for (size_t i = size_t(m_shard); i < builtins.size(); i += kShards) {
        if (only && std::strcmp(only, builtins[i].record.name) != 0) continue;
        ++called;
        if (!children) {
            calls += SweepBuiltin(sweep, builtins[i], i);
            // QB_SWEEP_LEAKS=1 (by hand): the leak check after each builtin, naming the one that leaked.
            if (std::getenv("QB_SWEEP_LEAKS") && __lsan_do_recoverable_leak_check) {
                EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaked: " << builtins[i].record.name;
            }
            continue;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            SweepBuiltin(sweep, builtins[i], i);
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "finding: " << builtins[i].record.name;
    }
    EXPECT_TRUE(called > 0 || only);
    if (__lsan_do_recoverable_leak_check) {
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the calls leaked";
    }
    std::printf("shard %d: %zu builtins, %zu calls\n", m_shard, called, calls);
}

const bool g_shardsRegistered = [] {
    for (int n = 0; n < kShards; ++n) {
        ::testing::RegisterTest("BuiltinSweep", ("EveryBuiltinTakesHostileValuesShard" + std::to_string(n)).c_str(), nullptr,
                                nullptr, __FILE__, __LINE__, [n]() -> ::testing::Test* { return new SweepShard(n); });
    }
    return true;
}();

TEST(BuiltinSweep, CallsEveryBuiltinOfTheLoadAndOfStartUpWithBothVariantsOfEachFamily) {
    const std::vector<qbw::SweepBuiltin>& builtins = Sweep().Builtins();
    std::set<std::string> swept;
    std::set<std::pair<std::string, int>> variants;
    for (const qbw::SweepBuiltin& b : builtins) {
        swept.insert(b.record.name);
        variants.insert({b.record.name, b.variant});
    }
    // Every name of the registry after the load is called or skipped with a reason.
    for (int i = 0; i < Function_Count(); ++i) {
        const char* name = Function_Record(i)->name;
        EXPECT_TRUE(swept.count(name) || qbw::SweepSkipReason(name)) << name;
    }
    // Start-up's own (the cameras), whether or not the load kept them.
    for (const char* name : {"camera_create", "camera_destroy", "view_get_camera", "camera_set_view_pos"}) {
        EXPECT_TRUE(swept.count(name)) << name;
    }
    // Both variants of the two families that swap their functions.
    for (const char* name : {"ds_grid_set", "ds_grid_get", "vertex_position", "vertex_colour", "vertex_submit",
                             "vertex_freeze"}) {
        EXPECT_TRUE(variants.count({name, 0}) && variants.count({name, 1})) << name;
    }
    // Each skip names a builtin there is, so the list never hides a stale name.
    for (const qbw::SweepSkip& s : qbw::SweepSkips()) {
        int index = -1;
        EXPECT_TRUE(Function_Find(s.name, &index) && index >= 0 && index < Function_Count()) << s.name;
        EXPECT_FALSE(swept.count(s.name)) << s.name;
    }
}

// ---- the shapes found before the sweep, each a row ----

// The gpu setters read integers as the getters do: 0 for NaN, infinities and
// a value past 64 bits, otherwise the low 32 bits of the truncation.
struct GpuRow {
    const char* setter;
    std::vector<Arg> args;
    const char* getter;
    std::vector<double> expected;
};

void PrintTo(const GpuRow& row, std::ostream* out) { *out << row.setter; }

class GpuIntegerRows : public ::testing::TestWithParam<GpuRow> {};

TEST_P(GpuIntegerRows, TakeTheGettersConversion) {
    const GpuRow& row = GetParam();
    Call(row.setter, row.args);
    EXPECT_EQ(Call(row.getter, {}).reals, row.expected);
}

const double kTwo32 = 4294967296.0;
INSTANTIATE_TEST_SUITE_P(
    Rows, GpuIntegerRows,
    ::testing::Values(
        // Colour 0 is opaque black; colour 255 (red) opaque red, as ARGB.
        GpuRow{"gpu_set_fog", {1, 1e30, 0, 10}, "gpu_get_fog", {1, 4278190080.0, 0, 10}},
        GpuRow{"gpu_set_fog", {1, std::nan(""), 0, 10}, "gpu_get_fog", {1, 4278190080.0, 0, 10}},
        GpuRow{"gpu_set_fog", {1, kTwo32 + 255, 0, 10}, "gpu_get_fog", {1, 4294901760.0, 0, 10}},
        GpuRow{"gpu_set_blendmode_ext", {1e30, -HUGE_VAL}, "gpu_get_blendmode_ext", {0, 0}},
        GpuRow{"gpu_set_blendmode_ext", {kTwo32 + 5, -1}, "gpu_get_blendmode_ext", {5, 4294967295.0}},
        GpuRow{"gpu_set_blendmode_ext_sepalpha", {-1e30, std::nan(""), kTwo32 + 2, -1}, "gpu_get_blendmode_ext_sepalpha",
               {0, 0, 2, 4294967295.0}}));

TEST(GpuSetState, MapValuesTakeTheGettersConversion) {
    const double map = Call("ds_map_create", {}).real;
    Call("ds_map_add", {map, "srcblend", 1e30});
    Call("ds_map_add", {map, "destblend", kTwo32 + 3});
    Call("ds_map_add", {map, "minfilter0", std::nan("")});
    Call("ds_map_add", {map, "addressu1", -HUGE_VAL});
    Call("gpu_set_state", {map});
    const double got = Call("gpu_get_state", {}).real;
    EXPECT_EQ(Call("ds_map_find_value", {got, "srcblend"}).real, 0);
    EXPECT_EQ(Call("ds_map_find_value", {got, "destblend"}).real, 3);
    EXPECT_EQ(Call("ds_map_find_value", {got, "minfilter0"}).real, 0);
    EXPECT_EQ(Call("ds_map_find_value", {got, "addressu1"}).real, 0);
}

// A negative x shrinks the width by -x: -2^31 and a width of -10 leave nothing to save.
TEST(ScreenSavePart, TheLowestXWithANegativeWidthSavesNothing) {
    const std::string file = SaveFolder() + "shot.png";
    Call("screen_save_part", {"shot.png", -2147483648.0, 0, -10, 10});
    EXPECT_FALSE(qbtest::FileExists(file));
    Call("screen_save_part", {"shot.png", 0, -2147483648.0, 10, -10});
    EXPECT_FALSE(qbtest::FileExists(file));
}

// The largest count is the wrong number for five arguments, not a sum that wraps.
TEST(ExternalDefine, TheLargestCountIsTheWrongNumberOfArguments) {
    const Called c = Call("external_define", {"missing.so", "f", 0, 0, 2147483647.0});
    EXPECT_EQ(c.real, -1);
    EXPECT_TRUE(c.error);
}

// A layer whose offset became NaN (infinity, then the opposite speed) puts
// its tile map nowhere: nothing of it is drawn, frame after frame, and the
// game goes on.
TEST(TilemapLayer, ANaNOffsetDrawsNothingAndTheGameGoesOn) {
    Call("layer_x", {"Tiles", 1e300});
    Call("layer_hspeed", {"Tiles", -1e300});
    Sweep().Frame();
    Sweep().Frame();
    EXPECT_TRUE(std::isnan(Call("layer_get_x", {"Tiles"}).real));
}

// The fade's rate from a game-speed clock of any speed: 1e30 (a rate of a
// thousand or more gives the 1 ms frame), NaN, below 1.
class FadeRateRows : public ::testing::TestWithParam<double> {};

TEST_P(FadeRateRows, AGainFadeTakesAnyGameSpeed) {
    Call("game_set_speed", {GetParam(), 0});
    const double voice = Call("audio_play_sound", {0, 0, 0}).real;
    Call("audio_sound_gain", {voice, 0.5, 1000});
    Call("audio_sound_gain", {0, 0.25, 1000});
    Sweep().Frame();
    Call("audio_stop_all", {});
    Call("game_set_speed", {60, 0});
}

INSTANTIATE_TEST_SUITE_P(Rows, FadeRateRows, ::testing::Values(1e30, std::nan(""), 0.5, -1e30));

// A particle index at the top of the range writes nothing.
TEST(PhysicsParticleData, TheLargestIndexWritesNothing) {
    const double buffer = Call("buffer_create", {64, 1, 1}).real;
    Call("physics_particle_get_data_particle", {2147483647.0, buffer, 1});
    EXPECT_EQ(Call("buffer_tell", {buffer}).real, 0);
    EXPECT_EQ(Call("buffer_peek", {buffer, 0, 5}).real, 0);  // the first u32, untouched
    Call("buffer_delete", {buffer});
}

}  // namespace

// ---- what the sweep found, each a row: the call, then a frame, and the game goes on ----

struct FoundRow {
    const char* builtin;
    std::vector<Arg> args;
};

void PrintTo(const FoundRow& row, std::ostream* out) { *out << row.builtin; }

class FoundBySweepRows : public ::testing::TestWithParam<FoundRow> {};

TEST_P(FoundBySweepRows, TheCallAndTheFrameAfterItGoOn) {
    const FoundRow& row = GetParam();
    Call(row.builtin, row.args);
    Sweep().Frame();
    EXPECT_FALSE(::testing::Test::HasFailure());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FoundBySweepRows,
    ::testing::Values(FoundRow{"virtual_key_hide", {-2147483648.0}}, FoundRow{"virtual_key_show", {-2147483648.0}},
                      FoundRow{"virtual_key_delete", {-2147483648.0}},
                      FoundRow{"draw_highscore", {-2147483648.0, -2147483648.0, 2147483647.0, 2147483647.0}},
                      FoundRow{"event_user", {2147483647.0}}, FoundRow{"audio_free_buffer_sound", {-2147483648.0}},
                      FoundRow{"audio_free_play_queue", {-2147483648.0}},
                      FoundRow{"font_add_sprite", {0, 2147483647.0, 1, 2147483647.0}},
                      FoundRow{"font_add_sprite_ext", {0, "ab", 1, 2147483647.0}},
                      FoundRow{"font_replace_sprite", {0, 0, 2147483647.0, 0, 0}}));

// A deleted object's instances stay and are drawn: the object leaves the
// table, not the memory they read.
TEST(ObjectDelete, ItsInstancesAreStillDrawnAndStepped) {
    EXPECT_EQ(Call("object_delete", {1}).real, 1);
    EXPECT_EQ(Call("object_exists", {1}).real, 0);
    Sweep().Frame();
    Sweep().Frame();
    EXPECT_EQ(Call("instance_exists", {100002}).real, 1);
}

// A surface copied onto itself where the rectangles meet moves its pixels as
// a copy from elsewhere would.
TEST(SurfaceCopy, OntoItselfShiftedByOnePixel) {
    const double surface = Call("surface_create", {4, 1}).real;
    const double buffer = Call("buffer_create", {16, 0, 1}).real;
    const double pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
    for (int i = 0; i < 4; ++i) Call("buffer_poke", {buffer, 4 * i, 5, pixels[i]});
    Call("buffer_set_surface", {buffer, surface, 0, 0, 0});
    std::vector<double> before;
    for (int x = 0; x < 4; ++x) before.push_back(Call("surface_getpixel_ext", {surface, x, 0}).real);
    ASSERT_NE(before[0], before[1]);
    Call("surface_copy", {surface, 1, 0, surface});
    std::vector<double> after;
    for (int x = 0; x < 4; ++x) after.push_back(Call("surface_getpixel_ext", {surface, x, 0}).real);
    EXPECT_EQ(after, (std::vector<double>{before[0], before[0], before[1], before[2]}));
    Call("surface_copy", {surface, -1, 0, surface});
    std::vector<double> back;
    for (int x = 0; x < 4; ++x) back.push_back(Call("surface_getpixel_ext", {surface, x, 0}).real);
    EXPECT_EQ(back, (std::vector<double>{before[0], before[1], before[2], before[2]}));
    Call("surface_free", {surface});
    Call("buffer_delete", {buffer});
}

// A path appended to itself doubles with each call: under a watch's budget
// the doubling stops, long before its count would pass the int range.
TEST(PathAppend, APathAppendedToItselfStopsAtTheBudget) {
    const double path = Call("path_add", {}).real;
    for (int i = 0; i < 3; ++i) Call("path_add_point", {path, 10 * i, 5 * i, 100});
    for (int i = 0; i < 40; ++i) Call("path_append", {path, path});
    const double points = Call("path_get_number", {path}).real;
    EXPECT_GT(points, 3 * 1024);
    EXPECT_LT(points, double(1 << 24));
    Sweep().Frame();
}
