// The pause event reaches the frame: losing the foreground makes os_is_paused
// read 1 during exactly the next frame's events.
#include <gtest/gtest.h>

#include <vector>

#include "room_run_fixture.h"
#include "runner/graphics/window.h"
#include "runner/run/window_input.h"
#include "runner/services/platform_events.h"

namespace roomtest {
namespace {

TEST(PauseEvent, DeactivationPausesTheNextFrameOnly) {
    FakeTime time;
    Game game;
    ASSERT_TRUE(game.loaded);
    Zolt_ResetEvents();
    Run_InstallWindowInput();
    std::vector<int> seen;
    game.hooks[{kPlain, 3, 0}] = [&](CInstance*) { seen.push_back(Zolt_IsPaused() ? 1 : 0); };
    StartFirstRoom();
    Run_Frame();
    ASSERT_NE(GR_Window_GetInputHandlers().onDeactivate, nullptr);
    GR_Window_GetInputHandlers().onDeactivate();
    Run_Frame();
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 0}));
    GR_Window_SetInputHandlers(GR_InputHandlers());
}

}  // namespace
}  // namespace roomtest
