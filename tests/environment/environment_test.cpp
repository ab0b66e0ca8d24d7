// What ctest hands every test program: a home in the build tree with its XDG
// folders there too (with no XDG_CACHE_HOME the GL driver caches its shaders
// in the home the password database names, the user's real one), no Python
// byte-code, the headless video and audio drivers, and under the thread
// sanitizer its options with our suppressions. Run it through ctest: started
// by hand it sees only what the shell gave it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Get(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(TestEnvironment, EveryVariableReachesTheProgram) {
    const std::string home = QB_TEST_HOME;
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"PYTHONDONTWRITEBYTECODE", "1"},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"ALSOFT_DRIVERS", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.name), c.value) << c.name;
}

#ifdef QB_TSAN_SUPPRESSIONS
TEST(TestEnvironment, TheThreadSanitizerGetsItsOptions) {
    const std::string options = Get("TSAN_OPTIONS");
    EXPECT_NE(options.find("halt_on_error=1"), std::string::npos) << options;
    EXPECT_NE(options.find("suppressions=" QB_TSAN_SUPPRESSIONS), std::string::npos) << options;
    EXPECT_TRUE(std::ifstream(QB_TSAN_SUPPRESSIONS).good()) << QB_TSAN_SUPPRESSIONS;
}
#endif

}  // namespace
