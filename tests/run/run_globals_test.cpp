// The run's globals between chained runs, and the checks flag of release mode.
#include <gtest/gtest.h>

#include <cstring>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/run_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/object/object_base.h"
#include "runner/room/saved_game.h"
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

// A game load queued in the run's last frame is forgotten with the run: the
// next game (a chained one) neither loads it nor finds the queue taken.
TEST(RunGlobals, ALoadQueuedAsTheRunEndsDoesNotReachTheNextRun) {
    qbtest::TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.log").c_str());
    Run_InitGlobals();
    const int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
    ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
    Run_FreeGlobals();
    EXPECT_FALSE(Game_RunQueuedLoad());
    Console_SetDebugOutputFile(nullptr);
    EXPECT_EQ(qbtest::ReadFile(dir.file("debug.log")).find("Game load failed"), std::string::npos)
        << "nothing was left to load";
    Buffer_Delete(buffer);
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
