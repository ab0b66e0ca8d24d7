// Sprites drawn on the recording device, read as the vertices they put into
// the batch: placement, culling, frame choice and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "graphics/texture_fixture.h"
#include "object/instance_fixture.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/profile_markers.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_draw.h"
#include "runner/room/action_builtins.h"
#include "runner/room/layer_model.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"
#include "tools/vector_writer.h"

namespace {

class SpriteDraw : public qbtest::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        GR_Sprite_RegisterBuiltins();
        GR_Batch_SetMethod(2);
        // An opaque white 64 x 64 page that all six frames share; the tests look at vertices, not
        // at pixels.
        const auto px = std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu);
        m_page = GR_Texture_CreateFromPixels(64, 64, px.data(), 64 * 64 * 4);
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.header.major = 2;
        // Six 32 x 32 frames; frame i sits i pixels into its untrimmed frame.
        for (int i = 0; i < 6; ++i) {
            // The shift tgtX = i moves the left edge of frame i by i pixels, which lets a test
            // tell from the smallest x which frame was drawn.
            g.pageEntries.push_back({.srcW = 32, .srcH = 32, .tgtX = int16_t(i), .tgtW = 32, .tgtH = 32, .width = 40, .height = 32});
        }
        g.sprites.push_back({.name = "spr_six", .width = 40, .height = 32, .xOrigin = 16, .yOrigin = 16,
                             .frames = {0, 1, 2, 3, 4, 5}});
        // Sprites 1 and 2 are placed so that their index equals their kind, which the refusal test
        // relies on when it uses one number for both.
        g.sprites.push_back({.name = "spr_vector", .extended = true, .kind = 1, .payload = qbw::WriteVectorData({})});
        g.sprites.push_back(
            {.name = "spr_skeleton", .extended = true, .kind = 2, .payload = std::vector<uint8_t>(20, 0)});
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        // The page was made by this fixture and not by the file, so its number can be put into the
        // entries only once the load has created them.
        for (int i = 0; i < 6; ++i) Sprite_Data(0)->PageEntry(i)->texture = int16_t(m_page);
        // The culling tests count on the left edge being 0: a sprite at x = -40 with a reach of 36
        // ends at -4 and lies outside.
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = 640, g_View.cullBottom = 480;
        g_View.cullStale = false;
    }
    // Cameras, the profiler and the 3D state are globals that outlive a test, so they are reset
    // here even when an assertion ended the test early. Tests that change g_View.noCulling or
    // g_Header.version2 put those back themselves.
    void TearDown() override {
        g_CameraManager.Clear();
        g_ProfilerActive = false;
        g_Profiler.Reset();
        g_3D = GR_3DState();
        Runner_FreeGameData();
        TextureTest::TearDown();
    }
    // Copies the batched vertices and then sets the count to 0, so each call returns only what was
    // added since the one before. A test that skips a call would find the vertices of two draws
    // together.
    static std::vector<BatchVertex> Taken() {
        const auto* v = reinterpret_cast<const BatchVertex*>(g_Batch.client);
        std::vector<BatchVertex> out(v, v + g_Batch.clientCount);
        g_Batch.clientCount = 0;
        return out;
    }
    static float MinX(const std::vector<BatchVertex>& v) {
        // at(0) throws on an empty list instead of reading past it, so a draw that was wrongly
        // culled fails the test at this point.
        float m = v.at(0).x;
        for (const BatchVertex& p : v) m = std::min(m, p.x);
        return m;
    }
    // Calls a builtin with self.
    void CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
        int index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        RValue result{};
        // The same instance is passed as self and as other, and the result is dropped. The builtin
        // gets a pointer to the values in args, which is why args is taken by value.
        Function_Record(index)->function(&result, self, self, int(args.size()), args.data());
    }
    int m_page = -1;
    std::vector<uint8_t> bytes;
};

// Position, origin and scale together: the origin is scaled too and then taken off the position,
// before the quad is spread from there.
TEST_F(SpriteDraw, ExtLandsAtItsPositionAndScale) {
    Call("draw_sprite_ext", {Real(0), Real(0), Real(100), Real(50), Real(2), Real(2), Real(0), Real(0xFFFFFF), Real(1)});
    const std::vector<BatchVertex> v = Taken();
    ASSERT_EQ(v.size(), 6u);
    float minY = v[0].y, maxX = v[0].x, maxY = v[0].y;
    for (const BatchVertex& p : v) minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    EXPECT_EQ(MinX(v), 68.0f);  // 100 - 16 * 2
    // 50 - 16 * 2 is 18. The 32 source pixels doubled add 64 to each start, giving 132 and 82; the
    // untrimmed width of 40 plays no part.
    EXPECT_EQ(minY, 18.0f);
    EXPECT_EQ(maxX, 132.0f);
    EXPECT_EQ(maxY, 82.0f);
}

TEST_F(SpriteDraw, CullRadiusDecides) {
    // Set by hand so that the distances below are round numbers, whatever radius the load worked
    // out.
    Sprite_Data(0)->m_cullRadius = 36;
    auto ext = [&](double x) {
        Call("draw_sprite_ext", {Real(0), Real(0), Real(x), Real(100), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
        return Taken().size();
    };
    auto plain = [&](double x) {
        Call("draw_sprite", {Real(0), Real(0), Real(x), Real(100)});
        return Taken().size();
    };
    EXPECT_EQ(ext(-40), 0u);
    // -36 + 36 is exactly 0, the left edge: a sprite that just touches the rectangle is still
    // drawn.
    EXPECT_EQ(ext(-36), 6u);
    EXPECT_EQ(plain(-40), 0u);
    g_3D.mode = true;
    EXPECT_EQ(ext(-40), 6u) << "3D mode: the ext form does not cull";
    EXPECT_EQ(plain(-40), 0u) << "3D mode: the simple form still culls";
    g_View.noCulling = true;
    EXPECT_EQ(plain(-40), 6u);
    // Neither SetUp nor TearDown of this fixture touches this flag, so it is cleared here for the
    // tests that follow.
    g_View.noCulling = false;
}

// A negative sub-image stands for the image_index of the instance. The builtin rounds it down
// while the typed call cuts off the fraction, and the two differ only below zero.
TEST_F(SpriteDraw, FrameChoice) {
    insttest::World world;
    world.AddObject(0);
    CInstance* self = world.Create(0, 0, 0);
    auto drawnFrame = [&](float x) {
        const std::vector<BatchVertex> v = Taken();
        // At scale 1 the left edge is x - 16 + frame, so taking off x - 16 leaves the frame
        // number. -100 means nothing was drawn and cannot be mistaken for a frame.
        return v.empty() ? -100 : int(MinX(v) - (x - 16));
    };
    self->image_index = 2.7f;
    CallAs(self, "draw_sprite", {Real(0), Real(-1), Real(100), Real(100)});
    EXPECT_EQ(drawnFrame(100), 2);
    self->image_index = -0.5f;
    CallAs(self, "draw_sprite", {Real(0), Real(-1), Real(100), Real(100)});
    EXPECT_EQ(drawnFrame(100), 5) << "floor(-0.5) is -1, the last frame";
    GR_Draw_Sprite(self, 0, -1, 100, 100);
    EXPECT_EQ(drawnFrame(100), 0) << "compiled code truncates";
    // A sub-image that is not negative ignores image_index and wraps over the six frames: 7
    // becomes 1.
    GR_Draw_Sprite(self, 0, 7, 100, 100);
    EXPECT_EQ(drawnFrame(100), 1);
    self->sprite_index = 0;
    self->image_index = 3.9f;
    self->x = 200;
    self->y = 100;
    GR_Draw_Self(self);
    EXPECT_EQ(drawnFrame(200), 3);
    Instance_DeleteAll();
}

// An image_index far past the int range names the frame it is modulo the
// frame count, on every route that takes a negative sub-image from it: it is
// brought into range before it becomes an integer (no undefined conversion).
TEST_F(SpriteDraw, AHugeImageIndexIsWrappedBeforeItBecomesAnInteger) {
    insttest::World world;
    world.AddObject(0);
    CInstance* self = world.Create(0, 0, 0);
    self->sprite_index = 0;
    self->x = 100, self->y = 100;
    // The tiled routes fill the view rectangle, so it needs a known size here.
    g_View.viewLeft = 0, g_View.viewTop = 0, g_View.viewRight = 640, g_View.viewBottom = 480;
    // Frame i starts 8 * i texels into the page, untrimmed: the smallest u tells the frame.
    for (int i = 0; i < 6; ++i) {
        TPageEntry* e = Sprite_Data(0)->PageEntry(i);
        e->sourceX = int16_t(8 * i);
        e->targetX = 0;
    }
    // The smallest u is used because x would not do: these routes scale, stretch and tile. The
    // page is 64 texels wide, so frame 5 starts at u = 40 / 64, and 0.625 * 64 / 8 gives 5 again.
    auto drawnFrame = [&]() {
        const std::vector<BatchVertex> v = Taken();
        if (v.empty()) return -100;
        float u = v[0].u;
        for (const BatchVertex& p : v) u = std::min(u, p.u);
        return int(std::lround(u * 64 / 8));
    };
    const RValue m1 = Real(-1), white = Real(0xFFFFFF), one = Real(1);
    const auto R = [](double d) { return Real(d); };
    struct Route {
        const char* what;
        std::function<void()> draw;
    };
    // Each route draws sprite 0 with a frame taken from self->image_index. The lambdas capture by
    // reference, so they see the value the loop below has just set.
    const Route routes[] = {
        {"draw_sprite", [&] { CallAs(self, "draw_sprite", {R(0), m1, R(100), R(100)}); }},
        {"draw_sprite_ext", [&] { CallAs(self, "draw_sprite_ext", {R(0), m1, R(100), R(100), one, one, R(0), white, one}); }},
        {"draw_sprite_part", [&] { CallAs(self, "draw_sprite_part", {R(0), m1, R(0), R(0), R(32), R(32), R(100), R(100)}); }},
        {"draw_sprite_part_ext", [&] {
             CallAs(self, "draw_sprite_part_ext",
                    {R(0), m1, R(0), R(0), R(32), R(32), R(100), R(100), one, one, white, one});
         }},
        {"draw_sprite_general", [&] {
             CallAs(self, "draw_sprite_general", {R(0), m1, R(0), R(0), R(32), R(32), R(100), R(100), one, one, R(0), white,
                                                  white, white, white, one});
         }},
        {"draw_sprite_stretched", [&] { CallAs(self, "draw_sprite_stretched", {R(0), m1, R(100), R(100), R(40), R(32)}); }},
        {"draw_sprite_stretched_ext",
         [&] { CallAs(self, "draw_sprite_stretched_ext", {R(0), m1, R(100), R(100), R(40), R(32), white, one}); }},
        {"draw_sprite_tiled", [&] { CallAs(self, "draw_sprite_tiled", {R(0), m1, R(100), R(100)}); }},
        {"draw_sprite_tiled_ext", [&] { CallAs(self, "draw_sprite_tiled_ext", {R(0), m1, R(100), R(100), one, one, white, one}); }},
        {"draw_self", [&] { CallAs(self, "draw_self", {}); }},
        {"ext from reals", [&] {
             int index = -1;
             // ASSERT in a lambda returns only from that lambda. If the name were not found,
             // nothing would be drawn and the frame check would fail as well.
             ASSERT_TRUE(Function_Find("draw_sprite_ext", &index));
             GR_Draw_SpriteExtReals(index, self, 0, -1, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
         }},
        {"typed sprite", [&] { GR_Draw_Sprite(self, 0, -1, 100, 100); }},
        {"typed ext", [&] { GR_Draw_SpriteExt(self, 0, -1, 100, 100, 1, 1, 0, 0xFFFFFF, 1); }},
        {"typed part", [&] { GR_Draw_SpritePart(self, 0, -1, 0, 0, 32, 32, 100, 100); }},
        {"action_draw_sprite", [&] {
             int count = 0;
             const ActionRow* rows = Action_DrawRows(&count);
             // The action is looked up by name in the table of draw actions, so the test does not
             // depend on its position there.
             const ActionRow* row = std::find_if(rows, rows + count, [](const ActionRow& r) {
                 return std::string(r.name) == "action_draw_sprite";
             });
             ASSERT_NE(row, rows + count);
             // The order differs from the builtins: sprite, x, y and then the sub-image, so the -1
             // stands last.
             RValue args[4] = {R(0), R(100), R(100), m1}, result{};
             row->function(&result, self, self, 4, args);
         }},
        {"default draw", [&] {
             CLayerInstanceElement e;
             e.instance = self;
             GR_Room_DrawInstance(RectI{0, 0, 640, 480}, nullptr, &e);
         }},
        {"default draw, scaled", [&] {
             CLayerInstanceElement e;
             e.instance = self;
             self->image_xscale = 2;
             GR_Room_DrawInstance(RectI{0, 0, 640, 480}, nullptr, &e);
             // Back to 1, because the same instance serves every route and every index after this
             // one.
             self->image_xscale = 1;
         }},
        {"layer sprite", [&] {
             CLayer layer;
             CLayerSpriteElement e;
             // Layer elements have an image index of their own and no -1 to stand for the
             // instance's, so the value is handed over directly.
             e.sprite = 0, e.imageIndex = self->image_index, e.x = 100, e.y = 100;
             GR_Layer_DrawSpriteElement(RectI{0, 0, 640, 480}, &layer, &e);
         }},
        {"layer background", [&] {
             CLayer layer;
             CLayerBackground b;
             b.visible = true, b.sprite = 0, b.imageIndex = self->image_index;
             CLayerBackgroundElement e;
             e.background = &b;
             GR_Layer_DrawBackgroundElement(RectI{0, 0, 640, 480}, &layer, &e);
             // Both objects live on the stack of this lambda, so the element lets go of the
             // background before either is destroyed.
             e.background = nullptr;
         }},
    };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Index {
        float imageIndex;
        int frame;  // the whole index modulo 6
    };
    // The frame follows from the value the float really holds. 2147483648 is 6 * 357913941 + 2, so
    // frame 2. -3000000256 leaves -4, which wraps to 2. Infinities and NaN have no remainder and
    // give frame 0.
    const Index indices[] = {
        {1e30f, 0},         // 1000000015047466219876688855040
        {-1e30f, 0},
        {1e20f, 2},         // 100000002004087734272
        {2147483648.0f, 2},  // just past the int range
        {-3000000256.0f, 2},
        {kInf, 0},
        {-kInf, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {9.0f, 3},  // inside the range: as before
    };
    for (const Route& r : routes) {
        for (const Index& i : indices) {
            // Has to be set before the draw, since the routes read it from the instance or copy it
            // into an element at that moment.
            self->image_index = i.imageIndex;
            r.draw();
            EXPECT_EQ(drawnFrame(), i.frame) << r.what << " at image_index " << i.imageIndex;
        }
    }
    Instance_DeleteAll();
}

// draw_sprite_ext from reals draws what the builtin draws from the same reals
// boxed (byte for byte), and makes the same report with the same builtin
// running: every conversion of sprite, sub-image, colour and the floats.
TEST_F(SpriteDraw, ExtFromRealsDrawsAndReportsExactlyAsTheBuiltin) {
    insttest::World world;
    world.AddObject(0);
    CInstance* inst = world.Create(0, 0, 0);
    int index = -1;
    ASSERT_TRUE(Function_Find("draw_sprite_ext", &index));
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    // The case chooses the instance too: imageIndex matters only where the sub-image is negative,
    // and self = false passes a null instance, so there is no image_index to take.
    struct Case {
        const char* what;
        double args[9];  // sprite, sub-image, x, y, xscale, yscale, rot, colour, alpha
        float imageIndex = 0;
        bool self = true;
    };
    const Case cases[] = {
        {"normal", {0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"fractional sub-image", {0, 2.7, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"a sub-image above -1 is frame 0", {0, -0.5, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 3.9f},
        {"negative sub-image: the floored image_index", {0, -1, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 3.9f},
        {"negative sub-image, image_index -0.5 floors to -1", {0, -1, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, -0.5f},
        {"negative sub-image without an instance", {0, -3, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 0, false},
        {"sub-image past the frame count", {0, 7, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"huge sub-image", {0, 1e12, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 4.2f},
        {"sub-image past 32 bits", {0, 4294967297.0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 4.2f},
        {"NaN sub-image", {0, kNaN, 100, 50, 1, 1, 0, 0xFFFFFF, 1}, 4.2f},
        {"missing sprite", {7, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"negative sprite", {-1, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"huge sprite", {3e9, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"sprite past 32 bits", {4294967296.0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"NaN sprite", {kNaN, 1, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"infinite sprite", {-kInf, 1, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"fractional sprite", {0.9, 1, 100, 50, 1, 1, 0, 0xFFFFFF, 1}},
        {"scaled and turned", {0, 3, 100.25, 50.5, 2.5, -1.5, 30, 0xFFFFFF, 1}},
        {"coloured, half alpha", {0, 1, 100, 50, 1, 1, 0, 0x4080FF, 0.5}},
        {"fractional colour", {0, 1, 100, 50, 1, 1, 0, 1234.9, 1}},
        {"negative colour", {0, 1, 100, 50, 1, 1, 0, -1, 1}},
        {"colour past 32 bits", {0, 1, 100, 50, 1, 1, 0, 4294967295.0, 1}},
        {"huge colour", {0, 1, 100, 50, 1, 1, 0, 1e10, 1}},
        {"colour 2^32 above a colour", {0, 1, 100, 50, 1, 1, 0, 4294967296.0 + 0x123456, 1}},
        {"NaN colour", {0, 1, 100, 50, 1, 1, 0, kNaN, 1}},
        {"NaN and infinite floats", {0, 1, kNaN, 50, kInf, 1, -kInf, 0xFFFFFF, kNaN}},
        {"floats past a float's range", {0, 1, 100, 50, 1e300, 1, 0, 0xFFFFFF, 1}},
    };
    // The builtin running when a report is made.
    static std::string s_running;
    const ErrorReportHooks saved = ErrorReport_Hooks();
    // The hook runs while a report is being made, the only time the name of the running builtin
    // can be seen from here. s_running is static so that the lambda can reach it without a
    // capture.
    ErrorReport_Hooks().clearInput = [] { s_running = Function_RunningName(); };
    struct Seen {
        std::vector<BatchVertex> vertices;
        std::string error, running;
    };
    // Gathers everything one draw left behind and clears it: Taken empties the batch, and the
    // error text and the recorded name are reset. Without that, the second draw of a pair could
    // match merely by finding what the first one left.
    auto seen = [&] {
        Seen out{Taken(), "", s_running};
        if (RefCountedString* s = ErrorReport_LastError()) out.error = s->m_thing ? s->m_thing : "";
        ErrorReport_SetLastError("");
        s_running.clear();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inst->image_index = c.imageIndex;
        CInstance* self = c.self ? inst : nullptr;
        // As compiled game code calls the builtin: the reals boxed into a block.
        RValue block[9];
        for (int i = 0; i < 9; ++i) block[i] = Real(c.args[i]);
        RValue result{};
        // The boxed call goes first and serves as the measure; the typed call then gets the same
        // nine doubles and the same instance.
        Function_CallByIndexBlock(self, self, &result, 9, index, block);
        const Seen builtin = seen();
        const double* a = c.args;
        // True means the call was dealt with, and that includes the cases that only report an
        // error, such as a missing sprite. False is kept for builtins it leaves to the caller.
        EXPECT_TRUE(GR_Draw_SpriteExtReals(index, self, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
        const Seen typed = seen();
        // The sizes must agree before memcmp, which reads as many bytes from both lists as the
        // builtin's has.
        ASSERT_EQ(typed.vertices.size(), builtin.vertices.size());
        // Bit for bit: a NaN must come out as the same NaN.
        EXPECT_TRUE(builtin.vertices.empty() || std::memcmp(typed.vertices.data(), builtin.vertices.data(),
                                                            builtin.vertices.size() * sizeof(BatchVertex)) == 0);
        EXPECT_EQ(typed.error, builtin.error);
        EXPECT_EQ(typed.running, builtin.running);
        // Both ways have to clear the running builtin when they are done, also after a report.
        EXPECT_EQ(g_RunningBuiltin, nullptr);
    }
    // The hooks are global, so the saved copy goes back before the checks below, which mostly do
    // not need them.
    ErrorReport_Hooks() = saved;
    // The table reaches what it is for: draws, reports naming the builtin, wrapped and floored frames.
    const auto drawn = [&](const double (&a)[9]) {
        GR_Draw_SpriteExtReals(index, inst, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        return seen();
    };
    // drawn passes on only the nine reals and not the imageIndex of the case, so the value for
    // case 4 is set by hand.
    inst->image_index = -0.5f;
    // Cases are picked by their place in the table, so a row added above them shifts these
    // numbers. Case 4 floors -0.5 to -1 and draws frame 5, case 6 asks for 7 and draws frame 1,
    // and case 10 is the missing sprite.
    EXPECT_EQ(int(MinX(drawn(cases[4].args).vertices) - (100 - 16)), 5);
    EXPECT_EQ(int(MinX(drawn(cases[6].args).vertices) - (100 - 16)), 1);
    // Set once more for this single draw, because the saved hooks were already put back and the
    // name can be recorded only during the report.
    ErrorReport_Hooks().clearInput = [] { s_running = Function_RunningName(); };
    const Seen missing = drawn(cases[10].args);
    ErrorReport_Hooks() = saved;
    EXPECT_TRUE(missing.vertices.empty());
    EXPECT_NE(missing.error.find("\nTrying to draw non-existing sprite.\n"), std::string::npos) << missing.error;
    EXPECT_EQ(missing.running, "draw_sprite_ext");
    Instance_DeleteAll();
}

// A replaced builtin (a recorder, a hook) or a name bound to something else
// is called, not drawn around.
TEST_F(SpriteDraw, ExtFromRealsLeavesAReplacedOrOtherBuiltinToTheCall) {
    int ext = -1, plain = -1;
    ASSERT_TRUE(Function_Find("draw_sprite_ext", &ext));
    ASSERT_TRUE(Function_Find("draw_sprite", &plain));
    auto typed = [](int index) { return GR_Draw_SpriteExtReals(index, nullptr, 0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1); };
    EXPECT_TRUE(typed(ext));
    // Taking the vertices here empties the batch, so the check at the end of the test covers all
    // the refused calls at once.
    EXPECT_EQ(Taken().size(), 6u);
    // The function compares the index with what it knows how to draw: another builtin, a negative
    // index and the first script index are each turned down with false and without drawing.
    EXPECT_FALSE(typed(plain));
    EXPECT_FALSE(typed(-1));
    EXPECT_FALSE(typed(kScriptIndexBase));
    const BuiltinFunctionRecord* record = Function_Record(ext);
    // The pointer is copied out before the replacement, so that the real function can be put back
    // whatever happens to the record.
    const BuiltinFunction original = record->function;
    Function_Replace("draw_sprite_ext", [](RValue*, CInstance*, CInstance*, int, RValue*) {});
    // The index and the name are unchanged, only the function behind them is new. That alone must
    // be enough to refuse, or a hook would be passed by without notice.
    EXPECT_FALSE(typed(ext));
    Function_Replace("draw_sprite_ext", original);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(SpriteDraw, StretchedAndRefusals) {
    // A stretched width of 0 leaves no area, so no vertices are added at all, not even a flat
    // quad.
    Call("draw_sprite_stretched", {Real(0), Real(0), Real(10), Real(10), Real(0), Real(20)});
    EXPECT_TRUE(Taken().empty());
    Call("draw_sprite_stretched", {Real(0), Real(0), Real(10), Real(10), Real(80), Real(20)});
    EXPECT_EQ(Taken().size(), 6u);
    // The file holds sprites 0 to 2, so 7 names none.
    Call("draw_sprite", {Real(7), Real(0), Real(10), Real(10)});
    EXPECT_TRUE(Reported("Trying to draw non-existing sprite.")) << error;
    struct Case {
        const char* builtin;
        int argc;
    };
    // The argument counts are the full ones of each builtin, so that a refusal comes from the kind
    // of sprite and not from a missing argument.
    for (const Case& c : {Case{"draw_sprite_part", 8}, Case{"draw_sprite_part_ext", 12}, Case{"draw_sprite_general", 16},
                          Case{"draw_sprite_pos", 11}}) {
        for (int kind : {1, 2}) {
            std::vector<RValue> args(size_t(c.argc), Real(1));
            // The number is used twice: sprite 1 of the fixture is the vector sprite and sprite 2
            // the skeleton.
            args[0] = Real(kind);
            Call(c.builtin, args);
            // The newlines at both ends make the search match a whole line of the report, not just
            // part of a longer one.
            const std::string line = std::string("\n") + c.builtin + ": not supported for " +
                                     (kind == 1 ? "vector sprites" : "skeleton based sprites") + "\n";
            EXPECT_TRUE(Reported(line)) << error;
            EXPECT_TRUE(Taken().empty());
        }
    }
}

TEST_F(SpriteDraw, ANon2DCameraOfTheVersion2ModelDrawsWhatTheCullRectangleLeavesOut) {
    Sprite_Data(0)->m_cullRadius = 36;
    // The two cameras differ only in the view they are given, perspective or 2-D, so the kind of
    // view is what decides between the cases.
    CCamera* deep = g_CameraManager.CreateCamera();
    deep->viewWidth = 640, deep->viewHeight = 480;
    deep->BuildPerspectiveView(320, 240);
    CCamera* flat = g_CameraManager.CreateCamera();
    flat->viewWidth = 640, flat->viewHeight = 480;
    flat->Build2DView(320, 240);
    // x = -40 is outside the rectangle for a reach of 36.
    const RValue white = Real(0xFFFFFF);
    const std::vector<std::pair<const char*, std::vector<RValue>>> draws = {
        {"draw_sprite_ext", {Real(0), Real(0), Real(-40), Real(100), Real(1), Real(1), Real(0), white, Real(1)}},
        {"draw_sprite", {Real(0), Real(0), Real(-40), Real(100)}},
        {"draw_sprite_general", {Real(0), Real(0), Real(0), Real(0), Real(32), Real(32), Real(-40), Real(100), Real(1),
                                 Real(1), Real(0), white, white, white, white, Real(1)}},
    };
    struct Case {
        const char* what;
        bool version2;
        int camera;  // -1 none
        bool drawn;
    };
    const Case cases[] = {
        {"perspective camera, version 2", true, deep->GetID(), true},
        {"2-D camera", true, flat->GetID(), false},
        {"no camera", true, -1, false},
        {"version 1", false, deep->GetID(), false},
    };
    for (const Case& c : cases) {
        // Both conditions are set anew for each case. Only the version 2 model together with an
        // active perspective camera skips the cull; with either one missing, the sprite at -40
        // stays out.
        g_Header.version2 = c.version2;
        g_CameraManager.SetActive(c.camera);
        for (const auto& [name, args] : draws) {
            Call(name, args);
            EXPECT_EQ(Taken().size(), c.drawn ? 6u : 0u) << c.what << ": " << name;
        }
    }
    // Matches the version 2 file that SetUp loaded, after the last case left it false.
    g_Header.version2 = true;
}

// With a 2-D view the tiles can be counted out to cover the view rectangle. Through a perspective
// view only a single quad is expected, the 6 vertices of two triangles.
TEST_F(SpriteDraw, TiledDrawThroughANon2DCameraIsOneQuad) {
    g_View.viewLeft = 0, g_View.viewTop = 0, g_View.viewRight = 640, g_View.viewBottom = 480;
    CCamera* deep = g_CameraManager.CreateCamera();
    deep->viewWidth = 640, deep->viewHeight = 480;
    deep->BuildPerspectiveView(320, 240);
    auto tiled = [&] {
        Call("draw_sprite_tiled", {Real(0), Real(0), Real(100), Real(100)});
        return Taken().size();
    };
    // The perspective camera exists by now but is not active: creating one does not select it, so
    // this still counts as no camera.
    EXPECT_GT(tiled(), 6u) << "no camera: the view is covered";
    g_CameraManager.SetActive(deep->GetID());
    EXPECT_EQ(tiled(), 6u);
    CCamera* flat = g_CameraManager.CreateCamera();
    flat->Build2DView(320, 240);
    g_CameraManager.SetActive(flat->GetID());
    EXPECT_GT(tiled(), 6u) << "a 2-D camera tiles";
}

TEST_F(SpriteDraw, ProfilerMarkersBracketEachDraw) {
    Sprite_Data(0)->m_cullRadius = 36;
    // The vertices are thrown away after each draw; only the marker counts matter in this test.
    auto ext = [&](double x) {
        Call("draw_sprite_ext", {Real(0), Real(0), Real(x), Real(100), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
        Taken();
    };
    auto plain = [&](double x) {
        Call("draw_sprite", {Real(0), Real(0), Real(x), Real(100)});
        Taken();
    };
    ext(100);
    plain(100);
    // Under group 6, marker 15 counts draws of the ext form and marker 16 those of the simple
    // form. While the profiler is off neither may move.
    EXPECT_EQ(g_Profiler.CallCount(6, 15), 0u) << "the profiler is off";
    EXPECT_EQ(g_Profiler.CallCount(6, 16), 0u);
    g_ProfilerActive = true;
    g_Profiler.Push(6, 12);  // an enclosing marker must be left open, and only it
    ext(100);
    ext(-40);  // culled: still one marker
    plain(100);
    plain(-40);
    // Sprite 7 does not exist, and the refusal adds no marker: the ext count below stays at 2, one
    // for the visible draw and one for the culled one.
    Call("draw_sprite_ext", {Real(7), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(1)});
    EXPECT_EQ(g_Profiler.CallCount(6, 15), 2u);
    EXPECT_EQ(g_Profiler.CallCount(6, 16), 2u);
    // Each draw has to close the marker it opened, also when it leaves early because of culling.
    // One pop too few would leave more than one open, one too many would remove the enclosing 12.
    ASSERT_EQ(g_Profiler.OpenMarkers().size(), 1u);
    EXPECT_EQ(g_Profiler.OpenMarkers()[0].id, 12u);
}

}  // namespace
