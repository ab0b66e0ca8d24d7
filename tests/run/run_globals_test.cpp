// The run's globals between chained runs, and the checks flag of release mode.
#include <gtest/gtest.h>

#include <cstring>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/run_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/object/object_base.h"
#include "runner/run/startup.h"
#include "support/test_support.h"

namespace {

// Nothing of one game's identity or global variables reaches the next run.
TEST(RunGlobals, FreeingForgetsTheGamesIdentityAndItsGlobals) {
    Run_InitGlobals();
    g_Header.gameId = 1234;
    std::memset(g_Header.identifier, 0xAB, sizeof g_Header.identifier);
    g_Run.gameId = 99;
    g_pGlobal = Object_NewWithSlots(4);
    Run_FreeGlobals();
    EXPECT_EQ(g_Header.gameId, 0);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(g_Header.identifier, zero, sizeof zero), 0);
    EXPECT_EQ(g_Run.gameId, 0);
    EXPECT_EQ(g_pGlobal, nullptr);
    EXPECT_EQ(g_Run.running, 0);
}

// Release mode hands the flag to both families with checked and unchecked variants.
TEST(RunGlobals, ReleaseModeSwitchesTheChecksAndTellsTheVertexWriters) {
    Function_Free();
    Vertex_RegisterFunctions();
    auto writer = [] {
        int index = -1;
        EXPECT_TRUE(Function_Find("vertex_position", &index));
        return Function_Record(index)->function;
    };
    const BuiltinFunction checked = writer();
    Run_SetReleaseMode(false);
    EXPECT_FALSE(Run_ChecksEnabled());
    const BuiltinFunction unchecked = writer();
    EXPECT_NE(unchecked, checked);
    Run_SetReleaseMode(true);
    EXPECT_TRUE(Run_ChecksEnabled());
    EXPECT_EQ(writer(), checked);
    Function_Free();
}

}  // namespace
