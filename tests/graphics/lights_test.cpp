// The light builtins on a recording device: the tables draw_light_get reads
// back, the device's lights and material, and the index reports.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/draw_fixture.h"
#include "runner/graphics/lights.h"

namespace qbtest {
namespace {

// Drives the light builtins by name on a recording device and checks each result from two sides:
// the seven values draw_light_get returns, and the light, material or render state the device
// holds. A define call fills both at once, with the direction negated in the table but not on the
// device. The lights live in the global g_Lights, which outlasts a test, so TearDown resets it
// before the base fixture goes. The check that untouched lights read as zeros depends on that
// reset.
class LightsTest : public RecordingTest {
protected:
    void TearDown() override {
        g_Lights = GR_LightState();
        RecordingTest::TearDown();
    }
    // Yields seven numbers: the enabled flag, 0 for directional or 1 for point, four direction or
    // position values, and the colour.
    std::vector<double> Get(int index) { return Values(Call("draw_light_get", {Real(index)})); }
};

TEST_F(LightsTest, ADirectionalLightReadsBackItsNegatedUnitDirectionAndWhiteWithFullAlpha) {
    Call("d3d_light_define_direction", {Real(0), Real(0), Real(0), Real(2), Real(0xFFFFFF)});
    const std::vector<double> v = Get(0);
    // Direction (0, 0, 2) has length 2, so it becomes (0, 0, 1) and is stored negated. Colour
    // 0xFFFFFF gains alpha 0xFF and reads back as 0xFFFFFFFF, 4294967295.
    ASSERT_EQ(v, (std::vector<double>{0, 0, -0.0, -0.0, -1, 1, 4294967295.0}));
    // The comparison above treats -0.0 and 0.0 as equal, so the signs need a check of their own.
    EXPECT_TRUE(std::signbit(v[2]) && std::signbit(v[3]));
    GpuLight light;
    ASSERT_EQ(Device()->GetLight(0, &light), GpuResult::Ok);
    EXPECT_EQ(light.type, kGpuLightDirectional);
    EXPECT_EQ(light.direction[2], 1.0f);
    EXPECT_EQ(light.diffuse[0], 1.0f);
    // The full alpha is in the table only; the device's diffuse alpha stays 0.
    EXPECT_EQ(light.diffuse[3], 0.0f);
    Call("d3d_light_enable", {Real(0), Real(1)});
    EXPECT_EQ(Get(0)[0], 1);
    EXPECT_TRUE(Device()->GetLightEnable(0));
    Call("draw_light_enable", {Real(0), Real(0)});
    EXPECT_EQ(Get(0)[0], 0);
    EXPECT_EQ(Get(0)[4], -1) << "a disabled light keeps its tables";
}

TEST_F(LightsTest, APointLightReadsBackPositionAndRangeAndAttenuatesByItsRange) {
    Call("d3d_light_define_point", {Real(1), Real(10), Real(20), Real(30), Real(100), Real(0x0000FF)});
    EXPECT_EQ(Get(1), (std::vector<double>{0, 1, 10, 20, 30, 100, 4278190335.0}));
    GpuLight light;
    Device()->GetLight(1, &light);
    EXPECT_EQ(light.type, kGpuLightPoint);
    EXPECT_EQ(light.attenuation0, 1.0f);
    // The linear term is 1 / range, here 1 / 100.
    EXPECT_FLOAT_EQ(light.attenuation1, 0.01f);
    EXPECT_EQ(light.position[1], 20.0f);
    // Range 0 must give a linear term of 0, not an infinite 1 / 0.
    Call("draw_light_define_point", {Real(2), Real(0), Real(0), Real(0), Real(0), Real(0)});
    Device()->GetLight(2, &light);
    EXPECT_EQ(light.attenuation1, 0.0f);
    // A point light redefined as a directional one loses its position.
    Call("draw_light_define_direction", {Real(1), Real(3), Real(0), Real(4), Real(0)});
    // (3, 0, 4) has length 5, giving -0.6 and -0.8 as floats widened to double, hence the long
    // digits.
    EXPECT_EQ(Get(1), (std::vector<double>{0, 0, -0.6000000238418579, -0.0, -0.800000011920929, 1, 4278190080.0}));
    EXPECT_EQ(g_Lights.posRange[1][3], 0.0f);
}

// A zero-length direction has no unit direction: the table keeps
// (-0, -0, -0, 1) and the device light (0, 0, 0), never NaN.
TEST_F(LightsTest, AZeroDirectionStaysZeroWithoutNaN) {
    Call("d3d_light_define_direction", {Real(3), Real(0), Real(0), Real(0), Real(0xFFFFFF)});
    const std::vector<double> v = Get(3);
    ASSERT_EQ(v.size(), 7u);
    for (double x : v) EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(v, (std::vector<double>{0, 0, -0.0, -0.0, -0.0, 1, 4294967295.0}));
    GpuLight light;
    Device()->GetLight(3, &light);
    for (float d : light.direction) EXPECT_EQ(d, 0.0f);
}

TEST_F(LightsTest, IndicesOutsideZeroToSevenAreReportedAndChangeNothing) {
    const char* const kText = "Light index out of range - must be between 0 and 7 (inclusive)";
    for (double index : {8.0, -1.0}) {
        Call("d3d_light_define_direction", {Real(index), Real(1), Real(0), Real(0), Real(0xFFFFFF)});
        EXPECT_TRUE(Reported(kText)) << index << ": " << error;
        Call("draw_light_define_point", {Real(index), Real(1), Real(2), Real(3), Real(4), Real(0xFFFFFF)});
        EXPECT_TRUE(Reported(kText)) << index;
        Call("draw_light_enable", {Real(index), Real(1)});
        EXPECT_TRUE(Reported(kText)) << index;
    }
    // A refused index must stop before the device, not merely be reported.
    EXPECT_EQ(Count(GpuOp::Light), 0);
    EXPECT_EQ(Count(GpuOp::LightEnable), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Get(i), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    Call("draw_light_get", {Real(8)});
    EXPECT_TRUE(Reported("draw_light_get() - light index out of range")) << error;
    const RValue none = Call("draw_light_get", {Real(0), Real(1)});
    EXPECT_TRUE(Reported("draw_light_get() - wrong number of arguments - should take light index")) << error;
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
}

TEST_F(LightsTest, AmbientColourAndTheLightingSwitch) {
    EXPECT_EQ(Call("draw_light_get_ambient").val, 4294967295.0);
    EXPECT_EQ(Call("draw_get_lighting").val, 0);
    Call("d3d_light_define_ambient", {Real(0x336699)});
    // The builtin returns the colour as it was given, without the alpha that light colours gain.
    EXPECT_EQ(Call("draw_light_get_ambient").val, double(0x336699));
    // The device's ambient is ARGB: red and blue change places.
    EXPECT_EQ(Device()->GetRenderState(kGpuRsAmbient), 0x996633u);
    EXPECT_EQ(Device()->GetMaterial().ambient[0], 1.0f);
    EXPECT_EQ(Device()->GetMaterial().emissive[0], 0.0f);
    Call("d3d_set_lighting", {Real(1)});
    EXPECT_EQ(Call("draw_get_lighting").val, 1);
    // The switch must reach the cached GPU state as well as the getter.
    EXPECT_EQ(g_GPUState.GetRenderState(kStLighting), 1u);
}

}  // namespace
}  // namespace qbtest
