// The render-state cache and the gpu_ builtins: what becomes pending, what
// reaches the device and in which order and translation, the state stack,
// the builtins' readings and their misuse texts.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/draw_fixture.h"
#include "graphics/graphics_fixture.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"

namespace qbtest {
namespace {

using GpuStateTest = RecordingTest;

// Reads what the device holds, while g_GPUState.GetRenderState gives the value wanted of it. The
// two may differ until GraphicsFlush sends the pending states, and for good where a value is
// translated or held back.
uint32_t DeviceState(uint32_t state) { return g_D3D.device->GetRenderState(state); }

// The states are set in an order other than that of their ids, so the order of the records shows
// the sorting: set as cull, source blend, depth function, fill, they arrive as fill, source blend,
// cull, depth function.
TEST_F(GpuStateTest, ApplySendsOnlyDirtyStatesInIdOrderWithTheirTranslation) {
    g_GPUState.SetRenderState(kStCullMode, 1);
    g_GPUState.SetRenderState(kStSrcBlend, 1);     // bm_zero
    g_GPUState.SetRenderState(kStZFunc, 0);        // not a comparison
    g_GPUState.SetRenderState(kStFillMode, 2);
    g_GPUState.SetRenderState(kStSepAlphaEnable, 1);  // held, never sent
    // Stage 3, sampler state 0, value 1: it must arrive as the magnifying filter set to point.
    g_GPUState.SetSamplerState(3, 0, 1);
    EXPECT_EQ(Count(GpuOp::RenderState), 0);  // nothing before the flush
    GraphicsFlush();
    const std::vector<GpuRecord> sent = Of(GpuOp::RenderState);
    // Five render states were set but four are sent, as the separate alpha switch stays in the
    // cache.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].a, uint32_t(kGpuRsFillMode));
    EXPECT_EQ(sent[0].b, uint32_t(kGpuFillWireframe));
    EXPECT_EQ(sent[1].a, uint32_t(kGpuRsSrcBlend));
    EXPECT_EQ(sent[1].b, uint32_t(kGpuBlendZero));
    EXPECT_EQ(sent[2].a, uint32_t(kGpuRsCullMode));
    EXPECT_EQ(sent[2].b, uint32_t(kGpuCullCW));
    EXPECT_EQ(sent[3].a, uint32_t(kGpuRsZFunc));
    EXPECT_EQ(sent[3].b, uint32_t(kGpuCmpAlways));
    const std::vector<GpuRecord> samplers = Of(GpuOp::SamplerState);
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0].a, 3u);
    EXPECT_EQ(samplers[0].b, uint32_t(kGpuSampMagFilter));
    EXPECT_EQ(samplers[0].c, uint32_t(kGpuTexfPoint));
    EXPECT_EQ(g_GPUState.PendingMask(), 0u);
    // With the records emptied, a second flush must send no render state: the first one left
    // nothing dirty.
    Device()->ClearRecords();
    GraphicsFlush();
    EXPECT_EQ(Count(GpuOp::RenderState), 0);
    // Translations of the other kinds of value.
    struct Case {
        // The cache id and the value set, then the device state to read and the value it must
        // hold.
        uint32_t id, value, state, sent;
    };
    // Values outside a state's range fall back to a fixed one: a destination blend of 17 passes as
    // it is, 18 becomes zero, and a cull mode of 7 becomes none. The colour write mask 0x1F3 loses
    // its bits 4 to 8 and leaves 3.
    const Case cases[] = {
        {kStCullMode, 2, kGpuRsCullMode, kGpuCullCCW}, {kStCullMode, 7, kGpuRsCullMode, kGpuCullNone},
        {kStDestBlend, 17, kGpuRsDestBlend, 17},      {kStDestBlend, 18, kGpuRsDestBlend, kGpuBlendZero},
        {26, 9, kGpuRsStencilFail, kGpuStencilOpKeep}, {27, 3, kGpuRsStencilZFail, kGpuStencilOpReplace},
        {kStFogTableMode, 7, kGpuRsFogTableMode, kGpuFogLinear}, {kStColourWrite, 0x1F3, kGpuRsColorWriteEnable, 3},
    };
    // Rows with the same id follow each other and expect different results, so a value left over
    // from the row before would be noticed.
    for (const Case& c : cases) {
        g_GPUState.SetRenderState(c.id, c.value);
        GraphicsFlush();
        EXPECT_EQ(DeviceState(c.state), c.sent) << "id " << c.id << " = " << c.value;
    }
}

TEST_F(GpuStateTest, PushingPastThirtyTwoLogsAndPopsRestoreInOrder) {
    // Entry i of the stack holds the alpha reference i, so the number read back later tells which
    // entry a pop restored.
    for (uint32_t i = 0; i < 32; ++i) {
        g_GPUState.SetRenderState(kStAlphaRef, i);
        g_GPUState.Push();
    }
    // SetUp made the console headless; the log has to reach the standard output to be captured.
    // TearDown sets the same value, so nothing is put back here.
    Console_SetHeadless(false);
    testing::internal::CaptureStdout();
    // 99 marks the state that finds no room. The refused push leaves the depth at 32, and the
    // first pop below must bring back 31, not 99.
    g_GPUState.SetRenderState(kStAlphaRef, 99);
    Call("gpu_push_state");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("GPU state stack has run out of space\n"), std::string::npos) << log;
    EXPECT_EQ(g_GPUState.StackDepth(), 32);
    for (int i = 31; i >= 0; --i) {
        Call("gpu_pop_state");
        EXPECT_EQ(g_GPUState.GetRenderState(kStAlphaRef), uint32_t(i));
    }
    // Below the bottom: the text, and entry 0 again.
    g_GPUState.SetRenderState(kStAlphaRef, 55);
    testing::internal::CaptureStdout();
    Call("gpu_pop_state");
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos) << log;
    // Entry 0 still holds the 0 of the first push, and that replaces the 55 even though the stack
    // is empty.
    EXPECT_EQ(g_GPUState.GetRenderState(kStAlphaRef), 0u);
    EXPECT_EQ(g_GPUState.StackDepth(), 0);
}

// A blend mode is read back from its factors: 2 and 4 with 5 and 6 are no named mode and give -1,
// while 1, 4, 1, 4 gives 3. The setter takes its factors as four numbers or as one array.
TEST_F(GpuStateTest, BlendModesAndSeparateAlphaReadBack) {
    Call("gpu_set_blendmode_ext_sepalpha", {Real(2), Real(4), Real(5), Real(6)});
    EXPECT_EQ(Values(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{2, 4, 5, 6}));
    EXPECT_EQ(Call("gpu_get_blendmode").val, -1.0);
    EXPECT_EQ(g_GPUState.GetRenderState(kStSepAlphaEnable), 1u);
    Call("gpu_set_blendmode_ext_sepalpha", {Array({1, 4, 1, 4})});
    EXPECT_EQ(Call("gpu_get_blendmode").val, 3.0);  // subtract
    GraphicsFlush();
    // Only the first pair reaches the device; the alpha pair is held for scripts.
    EXPECT_EQ(DeviceState(kGpuRsSrcBlend), uint32_t(kGpuBlendZero));
    EXPECT_EQ(DeviceState(kGpuRsSeparateAlphaBlendEnable), 0u);
    for (int mode = 0; mode < 4; ++mode) {
        Call("gpu_set_blendmode", {Real(mode)});
        // A named mode also leaves separate alpha off, whatever the calls before it did.
        EXPECT_EQ(Call("gpu_get_blendmode").val, double(mode));
        EXPECT_EQ(g_GPUState.GetRenderState(kStSepAlphaEnable), 0u);
    }
    Call("gpu_set_blendmode_ext", {Real(7), Real(8)});
    EXPECT_EQ(Values(Call("gpu_get_blendmode_ext")), (std::vector<double>{7, 8}));
    // The setter with two factors fills the alpha pair as well, so the alpha getters return the
    // same 7 and 8.
    EXPECT_EQ(Call("gpu_get_blendmode_srcalpha").val, 7.0);
    EXPECT_EQ(Call("gpu_get_blendmode_destalpha").val, 8.0);
}

TEST_F(GpuStateTest, SettersAndGettersOfSingleStatesAndSamplers) {
    Call("gpu_set_zfunc", {Real(3)});
    EXPECT_EQ(Call("gpu_get_zfunc").val, 3.0);
    Call("gpu_set_zwriteenable", {Real(0)});
    EXPECT_EQ(Call("gpu_get_zwriteenable").val, 0.0);
    Call("gpu_set_alphatestref", {Real(200)});
    EXPECT_EQ(Call("gpu_get_alphatestref").val, 200.0);
    Call("gpu_set_colorwriteenable", {Real(1), Real(0), Real(1), Real(0)});
    EXPECT_EQ(Values(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
    Call("gpu_set_texfilter", {Real(0)});
    EXPECT_EQ(Call("gpu_get_texfilter").val, 0.0);
    // Filtering off is stored as 1, which the device gets as point sampling. The setter without a
    // stage reaches the last one, 7, too.
    EXPECT_EQ(g_GPUState.GetSamplerState(7, 1), 1u);
    EXPECT_TRUE(g_StateSettings.filter[0]);  // the builtin leaves the filter flags alone
    Call("gpu_set_texrepeat_ext", {Real(3), Real(0)});
    // Stage 3 alone has changed; stage 2 still repeats.
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {Real(3)}).val, 0.0);
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {Real(2)}).val, 1.0);
    Call("gpu_set_texrepeat_ext", {Real(9), Real(0)});  // no such stage
    // A stage outside 0 to 7 reads as 0.
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {Real(9)}).val, 0.0);
    Call("gpu_set_fog", {Array({1, 0x0000FF, 10, 200})});
    // The getter returns the colour as it is stored, opaque ARGB, and not the script colour passed
    // in: 0x0000FF, red in the low byte, comes back as 0xFFFF0000.
    EXPECT_EQ(Values(Call("gpu_get_fog")), (std::vector<double>{1, double(0xFFFF0000u), 10, 200}));
}

TEST_F(GpuStateTest, MisuseIsReportedAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string text;
    };
    // The expected text holds a form feed between "true" and "alse". The literal is split there
    // because a hex escape takes every hex digit that follows it: unsplit, the "a" would become
    // part of the escape.
    const std::string formFeed = "gpu_set_ztestenable() - wrong number of parameters (takes a single true\x0c" "alse parameter)";
    // The texts are matched as the builtins report them, so some name a function spelled otherwise
    // than the one called, such as gpu_get_colorwriteenable_r.
    const Case cases[] = {
        {"gpu_set_ztestenable", {}, formFeed},
        {"gpu_set_zfunc", {Real(1), Real(2)}, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_fog", {Real(1)}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_fog", {Array({1, 2, 3})}, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext", {Array({5})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_colorwriteenable", {Real(1)}, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_texfilter_ext", {Real(1)}, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_get_cullmode", {Real(1)}, "gpu_get_cullmode() - shouldn't take any arguments"},
        {"gpu_get_colorwriteenable", {Real(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", {Real(12345)}, "gpu_set_state() - ds_map index is invalid"},
    };
    for (const Case& c : cases) {
        const RValue r = Call(c.name, c.args);
        EXPECT_TRUE(Reported(c.text)) << c.name << ": " << error;
        // SetUp has applied the cache, so the mask starts at 0 and a render state changed by a
        // refused call would show here as pending.
        EXPECT_EQ(g_GPUState.PendingMask(), 0u) << c.name;
        if (std::strncmp(c.name, "gpu_set", 7) == 0) {
            EXPECT_EQ(r.val, -1.0) << c.name;
        }
    }
    // Refused getters have no common result: the blend mode gives -1, the depth test 0.
    EXPECT_EQ(Call("gpu_get_blendmode", {Real(1)}).val, -1.0);
    EXPECT_EQ(Call("gpu_get_ztestenable", {Real(1)}).val, 0.0);
}

TEST_F(GpuStateTest, StateMapsCarryEveryNamedStateBothWays) {
    Call("gpu_set_blendmode", {Real(1)});
    Call("gpu_set_fog", {Real(1), Real(0xFF), Real(5), Real(250)});
    const int id = int(Call("gpu_get_state").val);
    CDS_Map* map = DS_Maps().Get(id);
    ASSERT_NE(map, nullptr);
    // 18 states without a stage, and 32 sampler entries: four names for each of the eight stages.
    EXPECT_EQ(map->Size(), 18 + 32);
    // Looks a key up through a temporary string, freed before returning. The result -12345 stands
    // for a missing key, so it cannot pass for one of the values expected below.
    auto read = [&](const char* key) {
        RValue k{};
        RValue_SetString(&k, key);
        const MapElement* e = map->Find(&k);
        RValue_Free(&k);
        return e ? e->value.val : -12345.0;
    };
    EXPECT_EQ(read("destblend"), 2.0);
    EXPECT_EQ(read("destblendalpha"), 2.0);
    EXPECT_EQ(read("fogend"), 250.0);
    EXPECT_EQ(read("fogcolor"), double(0xFFFF0000u));
    EXPECT_EQ(read("addressv7"), 0.0);
    // Replaces or adds a value under a string key. The key and what is left in old are freed here;
    // the value is a plain number and holds nothing to free.
    auto write = [&](const char* key, double value) {
        RValue k{}, v{};
        RValue_SetString(&k, key);
        RValue_SetReal(&v, value);
        RValue old{};
        old.kind = VALUE_UNDEFINED;
        map->Set(&k, &v, &old);
        RValue_Free(&k);
        RValue_Free(&old);
    };
    write("magfilter3", 1);
    write("addressv9", 1);   // no stage 9: ignored
    write("minfilter", 1);   // no stage: ignored
    write("fogstart", 0.25);
    write("zfunc", 7);
    write("unknownkey", 3);
    RValue numberKey{}, numberValue{};
    RValue_SetReal(&numberKey, 4);
    RValue_SetReal(&numberValue, 1);
    map->Add(&numberKey, &numberValue);  // keys that are no strings are ignored
    // Moves the blend mode away from the map's 1, so that reading 1 afterwards proves the map was
    // applied.
    Call("gpu_set_blendmode", {Real(0)});
    Call("gpu_set_state", {Real(id)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_GPUState.GetSamplerState(3, 0), 1u);
    // The key "minfilter" without a stage must not have landed on stage 3, the one "magfilter3"
    // named.
    EXPECT_EQ(g_GPUState.GetSamplerState(3, 1), 0u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStZFunc), 7u);
    EXPECT_EQ(Call("gpu_get_blendmode").val, 1.0);  // back to what the map holds
    EXPECT_EQ(Values(Call("gpu_get_fog")), (std::vector<double>{1, double(0xFFFF0000u), 0.25, 250}));

    // The stage after a sampler name is read as a decimal number, leading
    // zeros and all; a number past 7, or what is no number, names nothing.
    map = new CDS_Map();
    // The lambda write captured map by reference, so from here on it fills this new map and not
    // the one from gpu_get_state.
    const int stages = DS_Maps().Add(map);
    write("magfilter05", 1);
    write("addressu00000000000000000000006", 1);
    write("addressu012", 1);
    // Twenty nines do not fit in 64 bits, so this tries a number that overflows while it is read.
    write("addressu99999999999999999999", 1);
    write("minfilter04x", 1);
    Call("gpu_set_state", {Real(stages)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_GPUState.GetSamplerState(5, 0), 1u);
    EXPECT_EQ(g_GPUState.GetSamplerState(6, 2), 1u);
    // Reading just a part of 012 would hit stage 0, 1 or 2, and clamping a number that is too
    // large would hit 7.
    for (uint32_t stage : {0u, 1u, 2u, 7u}) EXPECT_EQ(g_GPUState.GetSamplerState(stage, 2), 0u) << stage;
    // The trailing x spoils the whole number: "04x" must count neither as stage 4 nor, on the next
    // line, as stage 0.
    EXPECT_EQ(g_GPUState.GetSamplerState(4, 1), 0u);
    EXPECT_EQ(g_GPUState.GetSamplerState(0, 1), 0u);
    // TearDown does not free data structures, so the maps made here are released by the test.
    DS_FreeAll();
}

TEST_F(GpuStateTest, TheDebuggerReadsTheWantedValuesOfIdsOneToThirtyFive) {
    g_GPUState.SetRenderState(1, 0x11223344u);
    g_GPUState.SetRenderState(35, 9);
    // Four bytes for each of 35 ids: id n starts at (n - 1) * 4, low byte first. Id 1 fills bytes
    // 0 to 3 with 44 33 22 11, and id 35 starts at byte 136.
    uint8_t out[140] = {};
    EXPECT_EQ(g_GPUState.WriteRenderStates(out), 35);
    EXPECT_EQ(out[0], 0x44);
    EXPECT_EQ(out[3], 0x11);
    EXPECT_EQ(out[(18 - 1) * 4 + 3], 0x3F);  // fog end 1.0f, high byte
    EXPECT_EQ(out[34 * 4], 9);
}

TEST_F(GpuStateTest, ModelOneHasTheAlphaBlendSwitchInsteadOfTheGpuBuiltins) {
    // SetUp registered the builtins for version2, so the table is emptied and filled again after
    // the header changes.
    Function_Free();
    g_Header.version2 = false;
    GR_RegisterBuiltins();
    int index = -1;
    EXPECT_FALSE(Function_Find("gpu_set_blendenable", &index));
    EXPECT_TRUE(Function_Find("draw_flush", &index));
    Call("Zolt_EnableAlphaBlend", {Real(0)});
    EXPECT_EQ(g_GPUState.GetRenderState(kStBlendEnable), 0u);
}

TEST_F(GpuStateTest, NamedSettersKeepTheirSettings) {
    // Unlike the builtin gpu_set_texfilter, this setter also records the choice in
    // g_StateSettings.
    GR_State_SetTexFilterExt(2, false);
    EXPECT_FALSE(g_StateSettings.filter[2]);
    EXPECT_EQ(g_GPUState.GetSamplerState(2, 0), 1u);
    GR_State_SetHidden(true);
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 0u);  // only in 3D mode
    g_StateSettings.mode3D = true;
    GR_State_SetHidden(true);
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 1u);
    // Fog in an orthographic projection: the range is rescaled to the 0..1 depth range.
    GR_State_SetFog(true, 0x00FF00, 3200, 32000);
    float start = 0, end = 0;
    // The cache keeps fog distances as the bits of a float in a uint32_t, so they are copied back
    // bytewise; a cast would convert the number instead.
    const uint32_t s = g_GPUState.GetRenderState(kStFogStart), e = g_GPUState.GetRenderState(kStFogEnd);
    std::memcpy(&start, &s, 4);
    std::memcpy(&end, &e, 4);
    // The rescaling is (distance - near) / (far - near): 3200 gives 3199 / 31999, about 0.1, and
    // 32000 gives exactly 1.
    EXPECT_FLOAT_EQ(start, float((3200.0 - 1.0) / 31999.0));  // near 1, far 32000
    EXPECT_FLOAT_EQ(end, 1.0f);
    EXPECT_EQ(g_GPUState.GetRenderState(kStFogColour), 0xFF00FF00u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStFogTableMode), 3u);
}

// On the real device: a reset sends every cached state again and the fog keeps its colour.
using GpuStateResetTest = GraphicsTest;

TEST_F(GpuStateResetTest, FogColourAndStatesSurviveADeviceReset) {
    Start(64, 48);
    GR_State_SetFog(true, 0x336699, 0, 100);
    GraphicsFlush();
    // The script colour 0x336699 has blue in its high byte and red in its low one; as opaque ARGB
    // the outer bytes change places.
    const uint32_t argb = 0xFF996633u;
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsFogColor), argb);
    // These writes go past the cache, which still wants the fog, so an ordinary flush would see
    // nothing pending. Only sending the states again at the reset brings them back.
    g_D3D.device->SetRenderState(kGpuRsFogColor, 0);  // as a reset of the real device would leave it
    g_D3D.device->SetRenderState(kGpuRsFogEnable, 0);
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(g_GPUState.GetRenderState(kStFogColour), argb);
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsFogColor), argb);
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsFogEnable), 1u);
    // The test never sets blending itself; it must still be on at the device after the reset.
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsAlphaBlendEnable), 1u);
}

}  // namespace
}  // namespace qbtest
