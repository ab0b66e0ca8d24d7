// Shaders of a data file on the offscreen device: the table the SHDR chunk
// fills, selection and its errors, the uniform setters and lookups, the
// reserved uniforms the runner uploads, and the pixels the shaders give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "graphics/draw_fixture.h"
#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "support/test_support.h"
#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "runner/sprite/sprite_table.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {
namespace {

// The fragment shaders below declare the same two varyings, so this one vertex text links with
// them. Position goes through qb_Matrices[4] alone; a matrix change that fails to reach that
// element leaves the drawing where it was.
const char* const kVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform mat4 qb_Matrices[5];
void main() {
    gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";

// The first line, with its newline, is 13 characters long, and PassText skips it by that number. A
// change to the version line has to change the 13 as well.
const char* const kHead = "#version 120\nvarying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\nuniform sampler2D qb_BaseTexture;\n";

// The game's shadow shader as its description holds it: texels below 0.9
// alpha go, the rest take one colour.
std::string ShadowText() {
    return "#version 120\n" + qbtest::ReadFile(std::string(QB_GAME_ASSETS) + "/shaders/shShadows.fsh");
}

// An unsupported extension asked with "warn" and a variable read before it
// is set: the compiler warns and goes on. The text differs from run to run,
// or the driver's cache of compiled shaders would give it without its log.
std::string PassText() {
    // GLSL wants #version ahead of everything else and #extension ahead of the declarations, so
    // the extension line is slipped in between the version and the rest of kHead.
    return std::string("#version 120\n#extension GL_QB_not_an_extension : warn\n") + (kHead + 13) + "// run " +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + R"(
void main() {
    float unset;
    gl_FragColor = v_vColour * texture2D(qb_BaseTexture, v_vTexcoord) + vec4(unset * 0.0);
}
)";
}

// u_mode picks which uniform becomes the colour, so a test can read back a stored value as a
// pixel. The last line multiplies the base texture by zero: the sampler stays in use in the text
// without changing the colour.
const std::string kUniforms = std::string(kHead) + R"(
uniform int u_mode;
uniform float u_level;
uniform vec3 _u_colour;
uniform vec4 u_vec[2];
uniform mat4 u_mats[2];
uniform ivec2 u_ints;
void main() {
    vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
    if (u_mode == 0) c = vec4(u_level, 0.0, 0.0, 1.0);
    if (u_mode == 1) c = vec4(_u_colour / 255.0, 1.0);
    if (u_mode == 2) c = vec4(u_vec[0].w, u_vec[1].x, u_vec[1].y + u_vec[1].w, 1.0);
    if (u_mode == 3) c = u_mats[0] * vec4(0.0, 0.0, 0.0, 1.0);
    if (u_mode == 4) c = vec4((u_mats[1] * vec4(1.0)).xyz, 1.0);
    if (u_mode == 5) c = vec4(float(u_ints.x) / 255.0, float(u_ints.y) / 255.0, 0.0, 1.0);
    gl_FragColor = c + 0.0 * texture2D(qb_BaseTexture, v_vTexcoord);
}
)";

// Works like kUniforms, for the reserved light uniforms: u_mode picks what is shown, and 0 or an
// unlisted mode shows the base texture. Directions are negated and positions divided by 100 to
// bring the tests' values into the 0 to 1 that a pixel can hold.
const std::string kLights = std::string(kHead) + R"(
uniform int u_mode;
uniform sampler2D u_second;
uniform vec4 qb_Lights_Colour[8];
uniform vec4 qb_Lights_Direction[8];
uniform vec4 qb_Lights_PosRange[8];
uniform vec4 qb_AmbientColour;
uniform bool qb_LightingEnabled;
void main() {
    vec4 c = texture2D(qb_BaseTexture, v_vTexcoord);
    if (u_mode == 1) c = vec4(qb_Lights_Colour[0].rgb + qb_Lights_Colour[1].rgb, 1.0);
    if (u_mode == 2) c = vec4(qb_AmbientColour.rg, qb_LightingEnabled ? 1.0 : 0.0, 1.0);
    if (u_mode == 3) c = vec4(-qb_Lights_Direction[0].xyz, 1.0);
    if (u_mode == 4) c = vec4(qb_Lights_PosRange[1].xyz / 100.0, 1.0);
    if (u_mode == 5) c = texture2D(u_second, v_vTexcoord);
    gl_FragColor = c;
}
)";

// The vertex and fragment texts go in the third and fourth of the six slots; the others stay
// empty.
qbw::Shader GlslShader(const std::string& name, const std::string& vertex, const std::string& fragment) {
    return qbw::Shader{.name = name, .texts = {"", "", vertex, fragment, "", ""}, .extended = true};
}

// The values are table indices and so the handles scripts pass. They must follow the order of
// g.shaders in SetUp; a shader inserted in one place and not the other makes the tests select the
// wrong one.
enum : int { kShPass, kShDiscard, kShEmpty, kShBroken, kShUniforms, kShLights };

// Pixels are 0xAARRGGBB, while the colours given to lights have red in the lowest byte: red is
// 0xFFFF0000 here and 0x0000FF there.
constexpr uint32_t kRed = 0xFFFF0000u, kBlack = 0xFF000000u;

// Gives each test a started frame on a 64 x 48 target, one sprite and the six shaders, loaded from
// a data file built in memory. Tests call script functions through Call, look at error or Reported
// for what was raised, and read the result back with Pixel or Fill. Much of the state is global,
// so whatever a test changes has to be undone by TearDown or by the test itself.
class ShaderTest : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        g_Launch.headless = true;
        g_Chain.chained = true;
        Console_SetHeadless(true);
        Start(64, 48);
        // A 16 x 8 page: opaque red on the left half, half-transparent red on the right.
        m_png = MakeRgbaPng(16, 8, [](int x, int) { return x < 8 ? kRed : 0x80FF0000u; });
        m_page = GR_Texture_LoadPage(m_png.data(), uint32_t(m_png.size()), 0, 0);
        GR_State_SetTexFilter(false);
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        // One entry covering the whole 16 x 8 page, so sprite pixels and page texels match one to
        // one.
        g.pageEntries.push_back({.srcW = 16, .srcH = 8, .tgtW = 16, .tgtH = 8, .width = 16, .height = 8});
        g.sprites.push_back({.name = "spr", .width = 16, .height = 8, .frames = {0}});
        g.shaders = {GlslShader("sh_pass", kVertex, PassText()), GlslShader("sh_discard", kVertex, ShadowText()),
                     GlslShader("sh_empty", "", ""),
                     GlslShader("sh_broken", kVertex, std::string(kHead) + "void main() { gl_FragColor = nope; }\n"),
                     GlslShader("sh_uniforms", kVertex, kUniforms), GlslShader("sh_lights", kVertex, kLights)};
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
        // The page was made by hand and not read from the data file, so the sprite's entry is
        // pointed at it here. That can only follow the load, which creates the sprite.
        Sprite_Data(0)->PageEntry(0)->texture = int16_t(m_page);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
        // The cull rectangle is set by hand to the whole target and marked as not stale, so that
        // the sprites drawn at the tests' positions lie inside it.
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = 64, g_View.cullBottom = 48;
        g_View.cullStale = false;
    }
    // Puts back the globals the tests write: lights, draw colour, game data, render targets,
    // textures and the error flags, since some tests raise fatal errors on purpose. The base class
    // goes last because SetUp called it first.
    void TearDown() override {
        g_Lights = GR_LightState();
        g_DrawColour = GR_DrawColourState();
        Runner_FreeGameData();
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        Console_SetHeadless(false);
        g_Chain.chained = false;
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        GraphicsTest::TearDown();
    }
    // Flushes before reading, as a draw may still be queued and its pixel would show the old
    // contents. Alpha is forced to 0xFF, so comparisons concern red, green and blue, and a target
    // cleared to 0 reads as kBlack.
    static uint32_t Pixel(int x, int y) {
        GraphicsFlush();
        uint32_t c = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), x, y, 1, 1, &c);
        return c | kBlack;
    }
    // A filled white rectangle over (0, 0)-(15, 15), read at its middle.
    static uint32_t Fill() {
        // Nothing is cleared first: a fill covers the one before it, so a test can change a
        // uniform and fill again.
        GR_Draw_SetColor(0xFFFFFF);
        GR_Draw_Rectangle(0, 0, 15, 15, false);
        return Pixel(8, 8);
    }
    double Handle(int shader, const char* name) {
        return Call("shader_get_uniform", {Real(shader), Text(name)}).val;
    }
    // Compares the four bytes one by one, because a fraction may round either way: 0.5 * 255 is
    // 127.5, which can come out as 0x7F or 0x80. Tests that expect exact bytes pass a tolerance of
    // 0.
    static void ExpectArgb(uint32_t got, uint32_t want, int tolerance = 1) {
        for (int s = 0; s < 32; s += 8) {
            EXPECT_NEAR(double((got >> s) & 0xFF), double((want >> s) & 0xFF), tolerance) << std::hex << got << " for " << want;
        }
    }
    std::vector<uint8_t> m_png, m_bytes;
    int m_page = -1;
};

TEST_F(ShaderTest, SixEntriesLoadAndTheirHandlesAreChecked) {
    ASSERT_EQ(g_Shaders.table.size(), 6u);
    EXPECT_EQ(GR_Shader_FindByName("sh_lights"), kShLights);
    struct Case {
        int shader;
        double compiled;
    };
    for (const Case& c : {Case{kShPass, 1}, Case{kShDiscard, 1}, Case{kShEmpty, 0}, Case{kShBroken, 0}, Case{kShUniforms, 1},
                          Case{kShLights, 1}}) {
        EXPECT_EQ(Call("shader_is_compiled", {Real(c.shader)}).val, c.compiled) << c.shader;
    }
    // 6 is the first handle past the table, whose last is kShLights, 5.
    Call("shader_set", {Real(6)});
    EXPECT_TRUE(Reported("Illegal shader handle")) << error;
    EXPECT_EQ(g_Shaders.pending, nullptr);
    EXPECT_EQ(Call("shader_is_compiled", {Real(-1)}).val, 0);
    EXPECT_TRUE(Reported("Illegal shader handle"));
    EXPECT_EQ(Call("shader_get_uniform", {Real(9), Text("u_level")}).val, -1);
    EXPECT_TRUE(Reported("Illegal shader handle"));
    Call("shader_set", {Real(kShPass)});
    // One argument too many. The message carries shader_set's name although shader_reset was
    // called.
    Call("shader_reset", {Real(0)});
    EXPECT_TRUE(Reported("shader_set: Illegal argument count")) << error;
    EXPECT_EQ(g_Shaders.current, GR_Shader_Get(kShPass)) << "a refused reset changes nothing";
    Call("shader_reset");
    // Errors were reported above, so this holds only if a call starts with the error text empty.
    EXPECT_EQ(error, "");
    // The runner's record and the device's binding are checked apart: dropping one and keeping the
    // other would leave later draws on the old program.
    EXPECT_EQ(g_Shaders.current, nullptr);
    EXPECT_EQ(g_D3D.device->GetShader(), nullptr);
}

// The game's own data file: its six shaders (three of ours, three plain) compile.
TEST_F(ShaderTest, TheGamesShadersAllCompile) {
    const std::string file = qbtest::ReadFile(QB_GAME_DATA_FILE);
    ASSERT_GT(file.size(), 8u);
    const auto* base = reinterpret_cast<const uint8_t*>(file.data());
    // Skips the 8-byte file header, then steps from chunk to chunk: a four-letter tag, a 32-bit
    // size and that many bytes. The loop condition makes sure that both header words lie inside
    // the file before they are read.
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, base + at + 4, 4);
        if (std::memcmp(base + at, "SHDR", 4) == 0) {
            // The loader gets the whole file besides the chunk, because the offsets in the chunk
            // count from the start of the file.
            GR_Shader_Load(base + at + 8, size, base, file.size());
            break;
        }
        at += 8 + size;
    }
    ASSERT_EQ(g_Shaders.table.size(), 6u);
    for (const auto& r : g_Shaders.table) EXPECT_FALSE(r->failed) << r->name << ": " << r->errorText;
    // The fixture's own table also has six shaders, so the count above can't tell the two apart;
    // this name can.
    EXPECT_EQ(GR_Shader_FindByName("shGameBoy"), 1);
    EXPECT_GE(GR_D3D_FindUniform(GR_Shader_Get(1), "u_color4"), 0);
    // Freed while the file's bytes still exist, so no record outlives the data it was read from.
    GR_Shader_FreeAll();
}

TEST_F(ShaderTest, SelectingAShaderThatFailedIsFatalAndNamesItAndItsStage) {
    struct Case {
        int shader;
        const char* heading;
        const char* text;
    };
    // sh_empty fails at its vertex stage. sh_broken has a good vertex text and fails one stage
    // later, on a name that was never declared, which the compiler's log must quote.
    const Case cases[] = {
        {kShEmpty, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_empty", "Invalid shader"},
        {kShBroken, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken", "nope"},
    };
    for (const Case& c : cases) {
        Call("shader_reset");
        // The previous case ended in a fatal error; its flag is cleared so that the next one is
        // reported in its own right.
        ErrorReport_ClearAbortReported();
        Call("shader_set", {Real(c.shader)});
        EXPECT_TRUE(Reported(c.heading)) << error;
        EXPECT_TRUE(Reported(c.text)) << error;
        EXPECT_EQ(g_D3D.device->GetShader(), nullptr) << "not bound";
        EXPECT_EQ(g_Shaders.baseStage, 0);
    }
    EXPECT_EQ(GR_Shader_Get(kShEmpty)->errorText, "Invalid shader");
}

TEST_F(ShaderTest, ACompilerLogOfWarningsAloneLeavesTheShaderUsable) {
    const ShaderRecord* r = GR_Shader_Get(kShPass);
    EXPECT_FALSE(r->failed) << r->errorText;
    Call("shader_set", {Real(kShPass)});
    EXPECT_EQ(error, "");
    // Texture times vertex colour: the sprite as it is.
    Sprite_Data(0)->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    // The sprite's opaque half covers x 10 to 17, so (12, 12) is plain red.
    EXPECT_EQ(Pixel(12, 12), kRed);
}

TEST_F(ShaderTest, TheDiscardShaderGivesItsColourWhereTheSpriteIsOpaqueAndNothingElsewhere) {
    Call("shader_set", {Real(kShDiscard)});
    // At twice its size the sprite's opaque half covers x 10 to 25 and the other half x 26 to 41.
    // The points read below sit on both sides of these edges, so a shift by one pixel shows up.
    Sprite_Data(0)->Draw(0, 10, 20, 2, 2, 0, 0xFFFFFF, 1);  // covers (10, 20)-(42, 36)
    const uint32_t shadow = 0xFF070515u;
    EXPECT_EQ(Pixel(10, 20), shadow);
    EXPECT_EQ(Pixel(25, 35), shadow);
    EXPECT_EQ(Pixel(26, 20), kBlack) << "alpha 0.5: discarded";
    EXPECT_EQ(Pixel(41, 35), kBlack);
    EXPECT_EQ(Pixel(9, 20), kBlack);
    EXPECT_EQ(Pixel(10, 36), kBlack);
    // Without the shader the same draw is the sprite's own red.
    Call("shader_reset");
    // The shadow pixels are still on the target; clearing them makes sure that the red comes from
    // the new draw.
    GR_D3D_Clear(0, 1.0f, 0, 1);
    Sprite_Data(0)->Draw(0, 10, 20, 2, 2, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(10, 20), kRed);
}

TEST_F(ShaderTest, StoredMatricesReachTheShaderWhenSetAndWhenChanged) {
    Call("shader_set", {Real(kShPass)});
    Sprite_Data(0)->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(10, 10), kRed);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    float world[16];
    GR_Matrix_Identity(world);
    world[12] = 20;  // 20 to the right
    // The shader stays selected while the matrix changes, so the new matrix must reach it without
    // another shader_set. Element 12 is the x translation: a sprite drawn at 10 lands at 30.
    GR_Matrix_Set(kMatrixWorld, world);
    Sprite_Data(0)->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(10, 10), kBlack);
    EXPECT_EQ(Pixel(30, 10), kRed);
    // The world matrix is global and TearDown doesn't reset it, so it goes back to identity here.
    GR_Matrix_SetWorldIdentity();
}

TEST_F(ShaderTest, ScalarSettersFillOneRegisterByTheUniformsOwnSize) {
    Call("shader_set", {Real(kShUniforms)});
    const double mode = Handle(kShUniforms, "u_mode");
    ASSERT_GE(mode, 0);
    Call("shader_set_uniform_i", {Real(mode), Real(0)});
    Call("shader_set_uniform_f", {Real(Handle(kShUniforms, "u_level")), Real(0.5)});
    ExpectArgb(Fill(), 0xFF800000u);
    Call("shader_set_uniform_f", {Real(Handle(kShUniforms, "u_level")), Real(1)});
    ExpectArgb(Fill(), 0xFFFF0000u);
    // "_u_colour" is found by its name without the underscore; a vec3 takes three values.
    const double colour = Handle(kShUniforms, "u_colour");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(colour, Handle(kShUniforms, "_u_colour"));
    Call("shader_set_uniform_i", {Real(mode), Real(1)});
    // The shader divides by 255, so 10, 20 and 30 come back as the bytes 0x0A, 0x14 and 0x1E. One
    // value written instead of three would leave green and blue unset.
    Call("shader_set_uniform_f", {Real(colour), Real(10), Real(20), Real(30)});
    ExpectArgb(Fill(), 0xFF0A141Eu);
    // Integers truncated toward zero.
    Call("shader_set_uniform_i", {Real(mode), Real(5)});
    // 100 and 50 are 0x64 and 0x32 in the pixel; rounding 100.7 up would give 0x65.
    Call("shader_set_uniform_i", {Real(Handle(kShUniforms, "u_ints")), Real(100.7), Real(50.2)});
    ExpectArgb(Fill(), 0xFF643200u);
    // Handles that name nothing do nothing.
    Call("shader_set_uniform_f", {Real(-1), Real(1)});
    Call("shader_set_uniform_f", {Real(999), Real(1)});
    // A call with no arguments at all, not even a handle, is ignored as well.
    Call("shader_set_uniform_f");
    EXPECT_EQ(error, "");
    EXPECT_EQ(Handle(kShUniforms, "u_missing"), -1);
    EXPECT_EQ(Handle(kShUniforms, std::string(1023, 'u').c_str()), -1);
}

// A script shader draws through one program while the alpha test is off and
// another while it is on: the test holds only while on, and a uniform set
// under either reaches both.
TEST_F(ShaderTest, TheAlphaTestHoldsOnlyWhileOnAndUniformsReachTheDrawEitherWay) {
    Call("shader_set", {Real(kShPass)});
    const uint32_t ref = GR_State_GetAlphaRef();
    GR_D3D_SetRenderStateById(kStAlphaFunc, 5);  // greater
    // 200 lies between the sprite's two alphas, 128 and 255, so the test separates its halves.
    GR_State_SetAlphaRef(200);
    // Ends on off again, to show that the draw goes back to the untested program and does not stay
    // on the other.
    for (const bool on : {false, true, false}) {
        GR_State_SetAlphaTest(on);
        GR_D3D_Clear(0, 1.0f, 0, 1);
        Sprite_Data(0)->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Pixel(10, 20), kRed) << on;
        // Alpha 0x80 is not above 200: only the test drops it.
        ExpectArgb(Pixel(20, 20), on ? kBlack : 0xFF800000u);
    }
    // An "always" test drops nothing, as no test.
    GR_D3D_SetRenderStateById(kStAlphaFunc, 8);
    GR_State_SetAlphaTest(true);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    Sprite_Data(0)->Draw(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
    ExpectArgb(Pixel(20, 20), 0xFF800000u);
    // Back to "greater". The fills below have alpha 255, which is above 200, so switching the test
    // changes the program in use but not whether the pixel is drawn.
    GR_D3D_SetRenderStateById(kStAlphaFunc, 5);
    Call("shader_set", {Real(kShUniforms)});
    Call("shader_set_uniform_i", {Real(Handle(kShUniforms, "u_mode")), Real(0)});
    const double level = Handle(kShUniforms, "u_level");
    GR_State_SetAlphaTest(false);
    Call("shader_set_uniform_f", {Real(level), Real(0.5)});
    ExpectArgb(Fill(), 0xFF800000u);
    GR_State_SetAlphaTest(true);
    // The level was set while the test was off and is read with it on; the next pair does it the
    // other way round. A value stored for one program alone would show the old red here.
    ExpectArgb(Fill(), 0xFF800000u);
    Call("shader_set_uniform_f", {Real(level), Real(1)});
    ExpectArgb(Fill(), 0xFFFF0000u);
    GR_State_SetAlphaTest(false);
    ExpectArgb(Fill(), 0xFFFF0000u);
    // The reference is put back to what it was before the test, as TearDown leaves it alone.
    GR_State_SetAlphaRef(ref);
    EXPECT_EQ(error, "");
}

TEST_F(ShaderTest, ArraySettersSpreadValuesByShapeAndStopAtTheUniformsEnd) {
    Call("shader_set", {Real(kShUniforms)});
    const double mode = Handle(kShUniforms, "u_mode");
    const double vec = Handle(kShUniforms, "u_vec");
    const double mats = Handle(kShUniforms, "u_mats");
    ASSERT_GE(vec, 0);
    ASSERT_GE(mats, 0);
    // Five values on vec4[2]: four in the first register, one and three zeros in the second.
    Call("shader_set_uniform_i", {Real(mode), Real(2)});
    // Mode 2 shows the first register's last value, 0.4 or 0x66, then the second's first, 0.5 or
    // 0x80, then the sum of two of its zeros. Values spread with the wrong stride would move
    // these.
    Call("shader_set_uniform_f_array", {Real(vec), Array({0.1, 0.2, 0.3, 0.4, 0.5})});
    ExpectArgb(Fill(), 0xFF668000u);
    // A far longer array writes no further than the uniform's two registers.
    std::vector<double> many(4000, 0.25);
    Call("shader_set_uniform_f_array", {Real(vec), Array(many)});
    // 0.25 is 0x40; blue adds two of them and gives 0x80.
    ExpectArgb(Fill(), 0xFF404080u);
    // A script matrix applies to a vector in GLSL as `m * v`: its last row is the translation.
    Call("shader_set_uniform_i", {Real(mode), Real(3)});
    // Multiplying by (0, 0, 0, 1) picks values 13 to 16, so 0.25, 0.5 and 0.75 become 0x40, 0x80
    // and 0xBF. A transposed upload would give black. The four nines are no full matrix and must
    // be dropped.
    std::vector<double> twenty = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, 0.5, 0.75, 1, 9, 9, 9, 9};
    Call("shader_set_uniform_matrix_array", {Real(mats), Array(twenty)});
    EXPECT_EQ(error, "");
    ExpectArgb(Fill(), 0xFF4080BFu);
    // 20 values are one matrix: the second stays zero.
    Call("shader_set_uniform_i", {Real(mode), Real(4)});
    ExpectArgb(Fill(), kBlack);
    // 300 matrices for a uniform that holds two. With ones throughout, each component sums to 4
    // and is clamped to 1, which is white.
    std::vector<double> thousands(16 * 300, 1.0);
    Call("shader_set_uniform_matrix_array", {Real(mats), Array(thousands)});
    ExpectArgb(Fill(), 0xFFFFFFFFu);
    // The Part's reports.
    Call("shader_set_uniform_f_array", {Real(vec), Real(5)});
    EXPECT_TRUE(Reported("Illegal argument type")) << error;
    Call("shader_set_uniform_i_array", {Real(vec), Array({})});
    EXPECT_TRUE(Reported("Illegal array count")) << error;
    // One value short of a single matrix, which is refused; the 20 values above were accepted with
    // a remainder.
    Call("shader_set_uniform_matrix_array", {Real(mats), Array(std::vector<double>(15, 1.0))});
    EXPECT_TRUE(Reported("Illegal array count")) << error;
    Call("shader_set_uniform_matrix_array", {Real(mats), Text("m")});
    EXPECT_TRUE(Reported("Illegal argument type")) << error;
}

TEST_F(ShaderTest, TheReservedLightUniformsCarryColourTimesEnabled) {
    Call("shader_set", {Real(kShLights)});
    const double mode = Handle(kShLights, "u_mode");
    Call("shader_set_uniform_i", {Real(mode), Real(1)});
    GR_Light_DefineDirection(0, 0, 0, 2, 0x0000FF);   // red
    GR_Light_DefineDirection(1, 1, 0, 0, 0x00FF00);   // green, never enabled
    // The second light is defined but stays off, so its green must be missing from the sum until
    // it is switched on below.
    g_Lights.enabled[0] = 1;
    // The tables reach the shader when it takes effect.
    Call("shader_reset");
    Call("shader_set", {Real(kShLights)});
    // The mode set before the reset still applies: a uniform keeps its value when its shader is
    // deselected and selected again.
    ExpectArgb(Fill(), 0xFFFF0000u, 0);
    g_Lights.enabled[1] = 1;
    Call("shader_reset");
    Call("shader_set", {Real(kShLights)});
    ExpectArgb(Fill(), 0xFFFFFF00u, 0);
    // The negated unit direction, the ambient colour's bytes and the switch.
    Call("shader_set_uniform_i", {Real(mode), Real(3)});
    // The direction (0, 0, 2) is uploaded as (0, 0, -1), and the shader's minus turns it into full
    // blue. Without the negation blue would clamp to 0.
    ExpectArgb(Fill(), 0xFF0000FFu, 0);
    g_Lights.ambient = 0xFF336699u;  // bytes 0x99, 0x66 from the lowest up
    g_Lights.lighting = true;
    Call("shader_reset");
    Call("shader_set", {Real(kShLights)});
    Call("shader_set_uniform_i", {Real(mode), Real(2)});
    // Red and green are the ambient's two lowest bytes, and blue is full because lighting is on.
    ExpectArgb(Fill(), 0xFF9966FFu, 0);
    GR_Light_DefinePoint(1, 50, 25, 100, 10, 0xFFFFFF);
    Call("shader_reset");
    Call("shader_set", {Real(kShLights)});
    Call("shader_set_uniform_i", {Real(mode), Real(4)});
    // The position (50, 25, 100) divided by 100 gives 0.5, 0.25 and 1, or 0x80, 0x40 and 0xFF.
    // Slot 1 held a direction before and now holds a point.
    ExpectArgb(Fill(), 0xFF8040FFu);
}

TEST_F(ShaderTest, TextureStagesBindSecondSamplersAndRefuseStagesOutsideTheDevice) {
    Call("shader_set", {Real(kShLights)});
    const double stage = Call("shader_get_sampler_index", {Real(kShLights), Text("u_second")}).val;
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(Call("shader_get_sampler_index", {Real(kShLights), Text("qb_BaseTexture")}).val, 0);
    // The name exists but is an int, and only samplers have a stage.
    EXPECT_EQ(Call("shader_get_sampler_index", {Real(kShLights), Text("u_mode")}).val, -1);
    EXPECT_EQ(g_Shaders.baseStage, 0);
    const std::vector<uint32_t> green(256 * 4, 0xFF00FF00u);
    const int texture = GR_Texture_CreateFromPixels(256, 4, green.data(), uint32_t(green.size() * 4));
    // One texel is 1/256 of the width and 1/4 of the height. Both are exact in binary, so they can
    // be compared without a tolerance; an unknown texture gives 1.
    EXPECT_EQ(Call("texture_get_texel_width", {Real(texture)}).val, 0.00390625);
    EXPECT_EQ(Call("texture_get_texel_height", {Real(texture)}).val, 0.25);
    EXPECT_EQ(Call("texture_get_texel_width", {Real(-1)}).val, 1);
    Call("texture_set_stage", {Real(stage), Real(texture)});
    Call("shader_set_uniform_i", {Real(Handle(kShLights, "u_mode")), Real(5)});
    ExpectArgb(Fill(), 0xFF00FF00u, 0);
    for (double bad : {-1.0, 8.0, 9.0}) {
        Call("texture_set_stage", {Real(bad), Real(texture)});
        EXPECT_EQ(error, "");
    }
    // A refused stage number must not end up on another stage, so those from 2 up have to be still
    // empty.
    for (uint32_t s = 2; s < kGpuSamplerStages; ++s) EXPECT_EQ(g_D3D.device->GetTexture(s), nullptr);
    // A texture of -1 empties the stage, which also unbinds the texture before it is freed below.
    Call("texture_set_stage", {Real(stage), Real(-1)});
    EXPECT_EQ(g_D3D.device->GetTexture(1), nullptr);
    EXPECT_EQ(Call("shaders_are_supported").val, 1);
    GR_Texture_Free(texture);
}

}  // namespace
}  // namespace qbtest
