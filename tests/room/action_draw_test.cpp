// The drawing actions on the offscreen device, read back: shapes land where
// their (relative) corners put them, in the colours the actions choose.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "runner/core/run_state.h"
#include "runner/object/object.h"
#include "runner/room/action_builtins.h"

namespace qbtest {
namespace {

using valuetest::Real;

constexpr uint32_t kBlack = 0xFF000000;

class ActionDraw : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        saved = g_Launch;
        g_Launch.headless = true;
        Start(64, 48);
        room.emplace();
        self = room->Put(0, 10, 8);
        Function_Free();
        Action_RegisterFunctions();
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);
    }
    void TearDown() override {
        g_ArgumentRelative = 0;
        room.reset();
        Function_Free();
        // A headless launch ends the process after a room's creation code.
        g_Launch = saved;
        GraphicsTest::TearDown();
    }
    LaunchSettings saved;
    void Act(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Real(d));
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        int index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        libtest::Held out;
        Function_CallByIndex(self, nullptr, &out.v, int(args.size()), index, pointers.data());
    }
    void ReadBack() {
        GraphicsFlush();
        px = BackBufferPixels();
    }
    uint32_t At(int x, int y) const { return px.at(size_t(y) * 64 + size_t(x)) | 0xFF000000u; }
    static int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
    static int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
    static int Blue(uint32_t c) { return int(c & 0xFF); }

    std::optional<gametest::Room> room;
    CInstance* self = nullptr;
    std::vector<uint32_t> px;
};

TEST_F(ActionDraw, ShapesLandAtTheirRelativeCornersInTheChosenColours) {
    // Script colours are 0xBBGGRR: 0x0000FF is red.
    Act("action_color", {0x0000FF});
    Act("action_set_relative", {1});
    Act("action_draw_rectangle", {0, 0, 3, 3, 0});  // (10, 8) to (13, 11)
    // Green at the top, blue at the bottom: (30, 28) to (39, 37).
    Act("action_draw_gradient_vert", {20, 20, 29, 29, 0x00FF00, 0xFF0000});
    Act("action_set_relative", {0});
    Act("action_draw_gradient_hor", {44, 0, 63, 5, 0x0000FF, 0xFF0000});  // red at the left, blue at the right
    ReadBack();
    EXPECT_EQ(At(10, 8), 0xFFFF0000u);
    EXPECT_EQ(At(13, 11), 0xFFFF0000u);
    EXPECT_EQ(At(14, 11), kBlack);
    EXPECT_EQ(At(13, 12), kBlack);
    EXPECT_EQ(At(9, 8), kBlack);
    EXPECT_EQ(At(0, 0), kBlack) << "not drawn at the absolute corner";

    const uint32_t top = At(35, 28), bottom = At(35, 37);
    EXPECT_GT(Green(top), 0xC0) << std::hex << top;
    EXPECT_LT(Blue(top), 0x40) << std::hex << top;
    EXPECT_GT(Blue(bottom), 0xC0) << std::hex << bottom;
    EXPECT_LT(Green(bottom), 0x40) << std::hex << bottom;
    EXPECT_EQ(At(35, 27), kBlack);
    EXPECT_EQ(At(40, 30), kBlack);

    const uint32_t left = At(44, 2), right = At(63, 2);
    EXPECT_GT(Red(left), 0xC0) << std::hex << left;
    EXPECT_LT(Blue(left), 0x40) << std::hex << left;
    EXPECT_GT(Blue(right), 0xC0) << std::hex << right;
    EXPECT_LT(Red(right), 0x40) << std::hex << right;
}

// Index 5 of the table: a back of 0x000080 (dark red) and a white bar; half
// the health fills the left half.
TEST_F(ActionDraw, HealthBarTakesItsColoursFromTheTable) {
    const RunState saved = g_Run;
    g_Run.health = 50;
    Act("action_draw_health", {0, 20, 40, 30, 5, 5});
    // Index 0 shows no back; the bar is green at full health.
    g_Run.health = 100;
    Act("action_draw_health", {0, 36, 40, 46, 0, 0});
    g_Run = saved;
    ReadBack();
    EXPECT_EQ(At(10, 25), 0xFFFFFFFFu);
    EXPECT_EQ(At(30, 25), 0xFF800000u);
    EXPECT_EQ(At(20, 41), 0xFF00FF00u);
}

}  // namespace
}  // namespace qbtest
