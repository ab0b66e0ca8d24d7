// Skeleton sprites through the runner: records written by the data-file
// writer, frames and posing, boxes and collisions, copies, the instance's
// state, the builtins, and a drawn region read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/timing.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"
#include "tools/vector_writer.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;

const char kAtlas[] = "page: hero.png\nsize: 64,32\nregion: body\nxy: 16,0\nsize: 32,32\n";

// A root with a 32 x 32 region, an arm with a 4 x 4 box 10 to its right;
// "walk" lasts a second, "still" none at all.
const char kJson[] = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10}],
  "slots":[{"name":"body","bone":"root","attachment":"body"},{"name":"hit","bone":"arm","attachment":"box"}],
  "skins":[{"name":"default","attachments":{"body":{"body":{"width":32,"height":32}},
     "hit":{"box":{"type":"boundingbox","vertices":[0,-2,4,-2,4,2,0,2]}}}},
     {"name":"other","attachments":{"body":{"alt":{"path":"body","width":8,"height":8}}}}],
  "animations":[{"name":"walk","bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":360}]}}},
                {"name":"still","bones":{}}]})";

class SkeletonSprites : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(96, 64);
        m_hook = g_SkeletonRoomSpeedHook;
        g_SkeletonRoomSpeedHook = [] { return 30; };
        m_png = MakeRgbaPng(64, 32, [](int x, int) { return x < 32 ? kRed : kGreen; });
        m_payload = qbw::WriteSkeletonPayload(kJson, kAtlas, m_png, 64, 32);
        ASSERT_TRUE(m_sprite.LoadFromMemory(m_payload.data(), m_payload.size()));
    }
    void TearDown() override {
        m_sprite.Free();
        Runner_FreeGameData();
        g_SkeletonRoomSpeedHook = m_hook;
        g_Header = GameHeader();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    CSkeletonInstance Fresh() { return CSkeletonInstance(m_sprite.m_data); }
    // A record of other skeleton text over the same atlas and page.
    std::unique_ptr<CSkeletonSprite> Record(const std::string& json, const std::string& atlas = kAtlas) {
        auto k = std::make_unique<CSkeletonSprite>();
        const std::vector<uint8_t> payload = qbw::WriteSkeletonPayload(json, atlas, m_png, 64, 32);
        EXPECT_TRUE(k->LoadFromMemory(payload.data(), payload.size()));
        return k;
    }
    // A data file with the skeleton sprite (0) and a bitmap sprite (1).
    void LoadGame() {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        qbw::Sprite sp{.name = "hero", .precise = true};
        sp.extended = true;
        sp.kind = 2;
        sp.payload = m_payload;
        g.sprites.push_back(sp);
        g.sprites.push_back({.name = "plain", .precise = true});
        // A precise 1 x 1 bitmap sprite whose one pixel is set.
        g.pageEntries.push_back({.srcW = 1, .srcH = 1, .tgtW = 1, .tgtH = 1, .width = 1, .height = 1});
        g.sprites.push_back({.name = "dot", .width = 1, .height = 1, .bboxRight = 0, .bboxBottom = 0, .precise = true,
                             .frames = {0}, .masks = {{1}}});
        g.AddObject("obj_hero");
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
    }
    int (*m_hook)() = nullptr;
    std::vector<uint8_t> m_png, m_payload, m_bytes;
    CSkeletonSprite m_sprite;
};

std::vector<std::string>* g_lines = nullptr;

// Files: name.json beside name.atlas and its page; a damaged or missing
// file leaves the skeleton invalid, so the image loaders are tried.
TEST_F(SkeletonSprites, FilesLoadBesideTheirAtlas) {
    TempDir dir;
    // Page images are found through the sandbox; here every name is its own path.
    Asset_SetFileFinder([](const char* name, std::string* path) {
        *path = name;
        return true;
    });
    WriteFile(dir.file("hero.json"), kJson);
    WriteFile(dir.file("hero.atlas"), kAtlas);
    WriteFile(dir.file("hero.png"), std::string(m_png.begin(), m_png.end()));
    CSkeletonSprite k((dir.path() + "/hero.json").c_str());
    ASSERT_TRUE(k.IsValid());
    EXPECT_EQ(k.m_atlas->pages[0]->width, 64);
    EXPECT_NE(k.m_atlas->pages[0]->rendererObject, 0);
    EXPECT_EQ(k.m_data->animations.size(), 2u);
    CSprite s;
    ASSERT_TRUE(s.LoadFromFile((dir.path() + "/hero.json").c_str(), SpriteLoadSettings()));
    EXPECT_EQ(s.m_kind, 2);
    EXPECT_EQ(s.m_frameCount, 0x7FFFFFFF);
    // A name whose extension is in capitals is tried as a skeleton too: its
    // texts are read beside it under the base name.
    WriteFile(dir.file("CAPS.json"), kJson);
    WriteFile(dir.file("CAPS.atlas"), kAtlas);
    CSprite caps;
    ASSERT_TRUE(caps.LoadFromFile((dir.path() + "/CAPS.JSON").c_str(), SpriteLoadSettings()));
    EXPECT_EQ(caps.m_kind, 2);
    // One image named on two pages is decoded once, for both; a missing one gives no texture.
    WriteFile(dir.file("two.json"), kJson);
    WriteFile(dir.file("two.atlas"), std::string(kAtlas) + "page: gone.png\npage: hero.png\n");
    CSkeletonSprite two((dir.path() + "/two.json").c_str());
    ASSERT_TRUE(two.IsValid());
    ASSERT_EQ(two.m_atlas->pages.size(), 3u);
    EXPECT_TRUE(GR_Texture_Exists(two.m_atlas->pages[0]->rendererObject));
    EXPECT_EQ(two.m_atlas->pages[2]->rendererObject, two.m_atlas->pages[0]->rendererObject);
    EXPECT_EQ(two.m_atlas->pages[2]->width, 64);
    EXPECT_EQ(two.m_atlas->pages[1]->rendererObject, 0);
    EXPECT_NE(two.m_atlas->pages[0]->rendererObject, k.m_atlas->pages[0]->rendererObject);
    WriteFile(dir.file("bad.json"), "{\"bones\":[]}");
    WriteFile(dir.file("bad.atlas"), kAtlas);
    EXPECT_FALSE(CSkeletonSprite((dir.path() + "/bad.json").c_str()).IsValid());
    WriteFile(dir.file("pageless.json"), kJson);
    WriteFile(dir.file("pageless.atlas"), "");
    EXPECT_FALSE(CSkeletonSprite((dir.path() + "/pageless.json").c_str()).IsValid());
    EXPECT_FALSE(CSkeletonSprite("noseparator.json").IsValid());
    EXPECT_FALSE(CSkeletonSprite("").IsValid());
    // A record whose texts do not parse has no skeleton, says nothing and
    // keeps the atlas it read with its page; one whose lengths run past it
    // has nothing.
    std::vector<std::string> lines;
    g_lines = &lines;
    void (*was)(const char*) = g_ConsoleCaptureHook;
    g_ConsoleCaptureHook = [](const char* text) { g_lines->emplace_back(text); };
    const std::vector<uint8_t> broken = qbw::WriteSkeletonPayload("{", kAtlas, m_png, 64, 32);
    CSkeletonSprite empty;
    EXPECT_FALSE(empty.LoadFromMemory(broken.data(), broken.size()));
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.m_data, nullptr);
    ASSERT_NE(empty.m_atlas, nullptr);
    ASSERT_EQ(empty.m_atlas->pages.size(), 1u);
    EXPECT_TRUE(GR_Texture_Exists(empty.m_atlas->pages[0]->rendererObject));
    std::vector<uint8_t> cut = broken;
    cut.resize(cut.size() - 1);
    CSkeletonSprite shorter;
    EXPECT_FALSE(shorter.LoadFromMemory(cut.data(), cut.size()));
    EXPECT_EQ(shorter.m_atlas, nullptr);
    g_ConsoleCaptureHook = was;
    g_lines = nullptr;
    EXPECT_EQ(lines, std::vector<std::string>{});
    Asset_SetFileFinder(nullptr);
}

TEST_F(SkeletonSprites, PosingMovesTheAnimationForwardOnly) {
    const struct {
        int from, to;
        int frames;
    } cases[] = {{29, 31, 2}, {5, 4, 29}, {5, 35, 0}, {0, -1, 29}};
    for (const auto& c : cases) {
        CSkeletonInstance k = Fresh();
        ASSERT_EQ(k.GetFrameCount(), 30);
        k.Pose(c.from, 0, 0, 1, 1, 0, nullptr);
        const float before = k.m_state->tracks[0]->time;
        k.Pose(c.to, 1, 0, 1, 1, 0, nullptr);  // moved, so the pose counts as changed
        EXPECT_NEAR(k.m_state->tracks[0]->time - before, c.frames / 30.0f, 1e-5) << c.from << " -> " << c.to;
        EXPECT_EQ(k.m_lastFrame, c.to);
    }
    // An animation of no length has no frames and never moves on.
    CSkeletonInstance still = Fresh();
    still.SetAnimationByName("still");
    EXPECT_EQ(still.GetFrameCount(), 0);
    still.Pose(7, 0, 0, 1, 1, 0, nullptr);
    EXPECT_FLOAT_EQ(still.m_state->tracks[0]->time, 0);
}

TEST_F(SkeletonSprites, FrameCountsFollowTheRate) {
    g_SkeletonRoomSpeedHook = [] { return 60; };
    EXPECT_EQ(Skeleton_FramesOf(1.5f), 90);
    g_Header.version2 = true;
    const double saved = g_GameSpeedClock.target;
    g_GameSpeedClock.SetFPS(59.94);
    EXPECT_EQ(Skeleton_FramesOf(1.5f), 89);  // trunc(1.5 x 59 + 0.5)
    g_GameSpeedClock.SetFPS(saved);
}

// "walk" of kJson with its last key at the given time.
std::string WalkLasting(const std::string& seconds) {
    std::string json = kJson;
    const std::string key = R"({"time":1,"angle":360})";
    json.replace(json.find(key), key.size(), R"({"time":)" + seconds + R"(,"angle":360})");
    return json;
}

// Frame counts past the int range take what the processor's conversion
// gives (the most negative int), and the frame arithmetic of a pose near it
// does not overflow.
TEST_F(SkeletonSprites, FramesStayDefinedPastTheIntRange) {
    g_SkeletonRoomSpeedHook = [] { return INT32_MIN; };  // room_speed = 1e15
    EXPECT_EQ(Skeleton_FramesOf(2.0f), INT32_MIN);
    g_Header.version2 = true;
    const double saved = g_GameSpeedClock.target;
    g_GameSpeedClock.SetFPS(1e300);                    // game_set_speed(1e-300, 1)
    EXPECT_EQ(Skeleton_FramesOf(1.0f), -2147483647);  // trunc(1 x -2^31 + 0.5)
    g_GameSpeedClock.SetFPS(saved);
    g_Header.version2 = false;
    g_SkeletonRoomSpeedHook = [] { return 30; };
    // A last key at 1e30 s: no count of frames, so posing never moves the animation.
    const auto huge = Record(WalkLasting("1e30"));
    CSkeletonInstance h(huge->m_data);
    EXPECT_EQ(h.GetFrameCount(), INT32_MIN);
    h.Pose(5, 1, 0, 1, 1, 0, nullptr);
    EXPECT_FLOAT_EQ(h.m_state->tracks[0]->time, 0);
    // 7e7 s at 30 a second: 2.1e9 frames. One frame back from the last one
    // goes on through the loop's end, n - 1 frames: nearly the whole animation.
    const auto near = Record(WalkLasting("7e7"));
    CSkeletonInstance k(near->m_data);
    ASSERT_EQ(k.GetFrameCount(), 2100000000);
    k.Pose(2099999999, 0, 0, 1, 1, 0, nullptr);
    const double before = k.m_state->tracks[0]->time;
    k.Pose(2099999998, 1, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR((k.m_state->tracks[0]->time - before) / 7e7, 1.0, 1e-6);
}

// Boxes and scan areas of far places and far vertices: a side past the int
// range takes the most negative int, as the processor's conversion gives it.
TEST_F(SkeletonSprites, BoxesAndScansStayDefinedForFarPlacesAndVertices) {
    CSkeletonInstance k = Fresh();
    k.Pose(0, 50, 20, 1, 1, 0, nullptr);
    RectI box{};
    ASSERT_TRUE(k.GetBoundingBox(&box, 0, 3e9f, 20, 1, 1, 0));
    EXPECT_EQ(box.left, INT32_MIN);
    EXPECT_EQ(box.right, INT32_MIN);
    EXPECT_EQ(box.top, 18);
    EXPECT_EQ(box.bottom, 22);
    // At x = 2^31 the box and a rectangle reaching the int range's end meet at 2^31, which no int holds.
    EXPECT_FALSE(k.CollidesWithEllipse(0, 2147483648.0f, 20, 1, 1, 0, RectI{0, 0, INT32_MAX, 100}));
    // A box vertex at -1e30: the box's left side is out of range, and the
    // ellipse test's place in a box 1e30 wide rounds to its width, so no point counts.
    const auto far = Record(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10}],
      "slots":[{"name":"hit","bone":"arm","attachment":"box"}],
      "skins":[{"name":"default","attachments":{"hit":{"box":{"type":"boundingbox","vertices":[-1e30,-2,4,-2,4,2,-1e30,2]}}}}]})");
    CSkeletonInstance f(far->m_data);
    f.Pose(0, 50, 20, 1, 1, 0, nullptr);
    ASSERT_TRUE(f.GetBoundingBox(&box, 0, 50, 20, 1, 1, 0));
    EXPECT_EQ(box.left, INT32_MIN);
    EXPECT_EQ(box.right, 64);
    EXPECT_TRUE(f.ContainsPoint(0, 50, 20, 1, 1, 0, 50, 20));
    EXPECT_FALSE(f.CollidesWithEllipse(0, 50, 20, 1, 1, 0, RectI{40, 15, 70, 25}));
}

// Each product of the device colour is cut to its low byte: products in
// range wrap (they are not clamped), and one past the int64 range or no
// number at all gives 0.
TEST_F(SkeletonSprites, DeviceColoursKeepTheLowByteOfEachProduct) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float r, g, b, a;  // the body slot's colour
        uint32_t colour;
        float alpha;
        uint32_t device;
    } cases[] = {
        {1, 1, 1, 1, 0xFFFFFF, 1, 0xFFFFFFFF},    {1, 1, 1, 1, 0x0000FF, 0.5f, 0x7FFF0000},
        {2, 1, 1, 1, 0xFFFFFF, 1, 0xFFFEFFFF},    {-1, 1, 1, 1, 0xFFFFFF, 1, 0xFF01FFFF},
        {1, 1, 1000, 1, 0xFFFFFF, 1, 0xFFFFFF18}, {1e30f, 1, 1, 1, 0xFFFFFF, 1, 0xFF00FFFF},
        {1, nan, 1, 1, 0xFFFFFF, 1, 0xFFFF00FF},  {1, 1, 1, 1, 0xFFFFFF, 1e30f, 0x00FFFFFF},
        {1, 1, 1, inf, 0xFFFFFF, 1, 0x00FFFFFF},
    };
    CSkeletonInstance k = Fresh();
    k.Pose(0, 40, 32, 1, 1, 0, nullptr);
    sk::Slot& body = k.m_skeleton->slots[0];
    ASSERT_TRUE(Start_Frame());
    GR_Batch_SetMethod(2);  // the vertices stay in client memory until drawn
    for (const auto& c : cases) {
        body.r = c.r, body.g = c.g, body.b = c.b, body.a = c.a;
        CSkeletonSprite::DrawSkeleton(*k.m_skeleton, c.colour, c.alpha);
        ASSERT_EQ(g_Batch.clientCount, 4u);
        const auto* v = reinterpret_cast<const BatchVertex*>(g_Batch.client);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].colour, c.device) << c.r << " " << c.g << " " << c.b << " " << c.a << " " << c.alpha;
        GR_Batch_Unalloc(g_Batch.clientCount);
    }
    GraphicsFlush();
}

int LiveTextures() {
    int n = 0;
    for (int i = 0; i < GR_Texture_Count(); ++i) n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
}

// A record's pages all show its one image: one load decodes it once and
// gives every page the same texture, which the sprite frees once.
TEST_F(SkeletonSprites, ARecordsPagesShareOneTexturePerLoad) {
    const std::string pages = "page: a.png\nsize: 64,32\npage: b.png\nsize: 64,32\npage: a.png\nsize: 64,32\n"
                              "region: body\nxy: 16,0\nsize: 32,32\n";
    const int before = LiveTextures();
    auto first = Record(kJson, pages), second = Record(kJson, pages);
    const int id = first->m_atlas->pages[0]->rendererObject, other = second->m_atlas->pages[0]->rendererObject;
    ASSERT_EQ(first->m_atlas->pages.size(), 3u);
    for (const auto& p : first->m_atlas->pages) {
        EXPECT_EQ(p->rendererObject, id);
        EXPECT_EQ(p->width, 64);
    }
    EXPECT_TRUE(GR_Texture_Exists(id));
    EXPECT_NE(other, id);  // each load makes its own
    EXPECT_EQ(LiveTextures(), before + 2);
    first.reset();
    EXPECT_FALSE(GR_Texture_Exists(id));
    EXPECT_TRUE(GR_Texture_Exists(other));
    second.reset();
    EXPECT_EQ(LiveTextures(), before);
}

TEST_F(SkeletonSprites, NegativeScalesFlipAndBoxesWaitForAPose) {
    CSkeletonInstance k = Fresh();
    RectI box{};
    EXPECT_FALSE(k.GetBoundingBox(&box, 0, 50, 20, 1, 1, 0));  // never posed
    k.Pose(0, 50, 20, -2, 1, 0, nullptr);
    EXPECT_TRUE(k.m_skeleton->flipX);
    EXPECT_FALSE(k.m_skeleton->flipY);
    EXPECT_FLOAT_EQ(k.m_skeleton->Root()->scaleX, 2);
    ASSERT_TRUE(k.GetBoundingBox(&box, 0, 50, 20, 1, 1, 0));
    EXPECT_EQ(box.left, 60);
    EXPECT_EQ(box.right, 64);
    EXPECT_EQ(box.top, 18);
    EXPECT_EQ(box.bottom, 22);
}

// The box sits at x 60..64, y 18..22 for a skeleton at (50, 20).
TEST_F(SkeletonSprites, CollisionTestsUseThePosedPolygons) {
    CSkeletonInstance k = Fresh();
    EXPECT_TRUE(k.ContainsPoint(0, 50, 20, 1, 1, 0, 62, 20));
    EXPECT_FALSE(k.ContainsPoint(0, 50, 20, 1, 1, 0, 66, 20));
    EXPECT_TRUE(k.CollidesWithLine(0, 50, 20, 1, 1, 0, 55, 20, 70, 20));
    EXPECT_FALSE(k.CollidesWithLine(0, 50, 20, 1, 1, 0, 61, 19, 63, 21));
    // Inside the rectangle, clear of its diagonal: no collision.
    EXPECT_FALSE(k.CollidesWithRectangle(0, 50, 20, 1, 1, 0, 0, 0, 100, 10 + 2.0f));
    EXPECT_FALSE(k.CollidesWithRectangle(0, 50, 20, 1, 1, 0, 0, 10, 200, 30));
    EXPECT_TRUE(k.CollidesWithRectangle(0, 50, 20, 1, 1, 0, 62, 10, 80, 30));  // its left side crosses
    EXPECT_TRUE(k.CollidesWithRectangle(0, 50, 20, 1, 1, 0, 56, 13, 68, 27));  // only its diagonal crosses
    EXPECT_TRUE(k.CollidesWithEllipse(0, 50, 20, 1, 1, 0, RectI{55, 15, 70, 25}));
    EXPECT_FALSE(k.CollidesWithEllipse(0, 50, 20, 1, 1, 0, RectI{70, 15, 80, 25}));
    CSkeletonInstance other = Fresh();
    EXPECT_TRUE(k.CollidesWithSkeleton(0, 50, 20, 1, 1, 0, &other, 0, 52, 21, 1, 1, 0));
    EXPECT_FALSE(k.CollidesWithSkeleton(0, 50, 20, 1, 1, 0, &other, 0, 50, 40, 1, 1, 0));
}

TEST_F(SkeletonSprites, CopiesTakeAnimationsSkinAttachmentsMixesAndPose) {
    CSkeletonInstance k = Fresh();
    k.SetAnimation("still", 1);
    k.SetMix("walk", "still", 0.25f);
    k.SetSkin("other");
    k.SetAttachment("body", "alt");
    k.CreateRegionAttachment("extra", "page", 3, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    k.m_drawCollision = true;
    k.Pose(12, 30, 40, 1, 1, 0, nullptr);
    CSkeletonInstance copy(nullptr);
    copy.CopyFrom(k);
    EXPECT_EQ(copy.GetAnimationName(0), "walk");
    EXPECT_EQ(copy.GetAnimationName(1), "still");
    EXPECT_EQ(copy.GetSkinName(), "other");
    EXPECT_EQ(copy.GetAttachmentName("body"), "alt");
    ASSERT_EQ(copy.m_extraAttachments.size(), 1u);
    EXPECT_EQ(copy.m_extraAttachments[0]->region->page->rendererObject, 3);
    ASSERT_EQ(copy.m_stateData->mixes.size(), 1u);
    EXPECT_TRUE(copy.m_drawCollision);
    EXPECT_EQ(copy.m_lastFrame, 12);
    EXPECT_FLOAT_EQ(copy.m_skeleton->x, 30);
    // The extra attachment shows by name, whatever slot it was made for.
    copy.SetAttachment("hit", "extra");
    EXPECT_EQ(copy.GetAttachmentName("hit"), "extra");
    copy.SetAttachment("hit", nullptr);
    EXPECT_EQ(copy.GetAttachmentName("hit"), "");
}

// A state outlives the sprite it came from: its data, atlas and page stay
// until the state goes (the sanitizer run sees no use after free).
TEST_F(SkeletonSprites, StatesKeepTheirDataAfterTheSpriteIsFreed) {
    auto sprite = std::make_unique<CSkeletonSprite>();
    ASSERT_TRUE(sprite->LoadFromMemory(m_payload.data(), m_payload.size()));
    CSkeletonInstance k(sprite->m_data);
    sprite.reset();
    ASSERT_TRUE(Start_Frame());
    k.Pose(3, 40, 32, 1, 1, 0, nullptr);
    CSkeletonSprite::DrawSkeleton(*k.m_skeleton, 0xFFFFFF, 1);
    GraphicsFlush();
    EXPECT_EQ(k.GetAttachmentName("body"), "body");
    EXPECT_TRUE(k.ContainsPoint(3, 40, 32, 1, 1, 0, 52, 32));
}

TEST_F(SkeletonSprites, DrawnRegionsSampleTheirPageRegion) {
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    m_sprite.Draw(nullptr, nullptr, 0, 40, 32, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    GraphicsFlush();
    const auto px = BackBufferPixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 96 + size_t(x)] | 0xFF000000u; };
    // The region spans u 0.25..0.75: red on its left half, green on its right.
    EXPECT_EQ(at(28, 32), kRed);
    EXPECT_EQ(at(50, 32), kGreen);
    EXPECT_EQ(at(22, 32), kBlack);
    EXPECT_EQ(at(58, 32), kBlack);
}

// draw_sprite of a skeleton sprite draws it in white at alpha 1, whatever
// the draw alpha; draw_sprite_ext takes the alpha it is given.
TEST_F(SkeletonSprites, TheSimpleDrawIgnoresTheDrawAlpha) {
    LoadGame();
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    GR_Draw_SetAlpha(0.25f);
    Sprite_Data(0)->DrawSimple(0, 40, 16);
    Sprite_Data(0)->Draw(0, 40, 48, 1, 1, 0, 0xFFFFFF, 0.25f);
    GR_Draw_SetAlpha(1);
    GraphicsFlush();
    const auto px = BackBufferPixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 96 + size_t(x)] | 0xFF000000u; };
    EXPECT_EQ(at(28, 16), kRed);
    EXPECT_LT(at(28, 48) & 0xFF0000u, 0x500000u) << "the ext form at a quarter";
    EXPECT_GT(at(28, 48) & 0xFF0000u, 0x300000u);
}

// Regions go to the batch as quads drawn through a shared index list: every
// vertex-buffer method lights exactly the pixels of the triangle list the
// quads stand for (c2 c3 c4, c4 c1 c2), for turned, scaled, flipped, tinted
// and half-clipped skeletons, and for a run longer than the index list.
TEST_F(SkeletonSprites, QuadBatchesLightTheSamePixelsAsTheirTriangles) {
    struct Pose {
        float x, y, xs, ys, angle;
        uint32_t colour;
        float alpha;
    };
    const Pose poses[] = {{40, 32, 1, 1, 0, 0xFFFFFF, 1},       {20, 20, 1.5f, -0.75f, 30, 0x3080FF, 0.6f},
                          {90, 60, 0.7f, 1.3f, -75, 0xFFFFFF, 1}, {50, 10, -1, 1, 200, 0x00FF40, 0.35f}};
    CSkeletonInstance k = Fresh();
    const TextureRecord* texture = GR_Texture_Get(k.m_skeleton->drawOrder[0]->attachment->region->page->rendererObject);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(Start_Frame());
    // The quads the skeleton writes, taken from client memory before a draw.
    GR_Batch_SetMethod(2);
    std::vector<BatchVertex> quads;
    for (const Pose& p : poses) {
        k.Pose(0, p.x, p.y, p.xs, p.ys, p.angle, nullptr);
        CSkeletonSprite::DrawSkeleton(*k.m_skeleton, p.colour, p.alpha);
        ASSERT_EQ(g_Batch.kind, kBatchQuadList);
        const auto* v = reinterpret_cast<const BatchVertex*>(g_Batch.client);
        quads.insert(quads.end(), v, v + g_Batch.clientCount);
        GR_Batch_Unalloc(g_Batch.clientCount);
    }
    GraphicsFlush();
    ASSERT_EQ(quads.size(), std::size(poses) * 4);
    // A long run: 20,000 small tinted quads in rows over the whole target.
    std::vector<BatchVertex> many;
    for (int i = 0; i < 20000; ++i) {
        const float x = float(i % 97) - 1.5f, y = float(i / 97 % 67) - 1.25f, u = float(i % 7) / 8;
        const uint32_t c = 0x40000000u | uint32_t(i * 2654435761u & 0xFFFFFF);
        const BatchVertex q[4] = {{x, y, 0, c, u, 0}, {x + 2.5f, y + 0.5f, 0, c, u + 0.1f, 0},
                                  {x + 2, y + 3, 0, c, u + 0.1f, 0.9f}, {x - 0.5f, y + 2.5f, 0, c, u, 0.9f}};
        many.insert(many.end(), q, q + 4);
    }
    auto draw = [&](const std::vector<BatchVertex>& q, bool asQuads) {
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        const size_t n = q.size() / 4;
        if (asQuads) {
            auto* out = static_cast<BatchVertex*>(GR_Batch_Alloc(kBatchQuadList, texture, 24, uint32_t(n * 4)));
            std::copy(q.begin(), q.end(), out);
        } else {
            auto* out = static_cast<BatchVertex*>(GR_Batch_Alloc(4, texture, 24, uint32_t(n * 6)));
            for (size_t i = 0; i < n; ++i) {
                for (int c : {0, 1, 2, 2, 3, 0}) *out++ = q[i * 4 + size_t(c)];
            }
        }
        GraphicsFlush();
        return BackBufferPixels();
    };
    for (const std::vector<BatchVertex>* q : {&quads, &many}) {
        GR_Batch_SetMethod(0);
        const std::vector<uint32_t> triangles = draw(*q, false);
        EXPECT_GT(std::count_if(triangles.begin(), triangles.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }), 500);
        for (int method : {0, 1, 2}) {
            GR_Batch_SetMethod(method);
            EXPECT_TRUE(draw(*q, true) == triangles) << "method " << method << ", " << q->size() / 4 << " quads";
        }
    }
    // And the skeleton's own draws, through the ring buffer the runner starts with.
    GR_Batch_SetMethod(0);
    const std::vector<uint32_t> triangles = draw(quads, false);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    for (const Pose& p : poses) {
        k.Pose(0, p.x, p.y, p.xs, p.ys, p.angle, nullptr);
        CSkeletonSprite::DrawSkeleton(*k.m_skeleton, p.colour, p.alpha);
    }
    GraphicsFlush();
    EXPECT_TRUE(BackBufferPixels() == triangles);
}

// Regions wholly beyond one edge of the viewport are left out of the batch,
// and the pixels stay those of every region drawn (the quads emitted here
// without a test): under the plain view, a turned and zoomed view and a
// smaller viewport. A perspective transform or a script shader decides
// where vertices land, so then nothing is left out.
TEST_F(SkeletonSprites, RegionsBeyondTheViewportAreLeftOutWithTheSamePixels) {
    struct Pose {
        float x, y, angle;
        bool outside;  // under the plain view
    };
    // The 32 x 32 body about (x, y), turned by angle.
    const Pose poses[] = {{-17.5f, 30, 0, true},  {114, 30, 0, true},   {40, -17.5f, 0, true}, {40, 82, 0, true},
                          {-14, 30, 0, false},    {110, 30, 0, false},  {40, -14, 0, false},   {40, 78, 0, false},
                          {-14, -14, 45, false},  {-40, 30, 90, true},  {48, 32, 0, false}};
    CSkeletonInstance k = Fresh();
    const TextureRecord* texture = GR_Texture_Get(k.m_skeleton->drawOrder[0]->attachment->region->page->rendererObject);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(Start_Frame());
    // Every region as a quad, as drawn before any was left out.
    auto drawAll = [&](const Pose& p) {
        k.Pose(0, p.x, p.y, 1, 1, p.angle, nullptr);
        for (const sk::Slot* slot : k.m_skeleton->drawOrder) {
            const sk::Attachment* a = slot->attachment;
            if (!a || a->kind != sk::kRegion) continue;
            float c[8];
            sk::RegionAttachment_ComputeWorldVertices(*a, *slot->bone, c);
            auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(kBatchQuadList, texture, 24, 4));
            for (int i = 0; i < 4; ++i) {
                const int n = (i + 1) % 4;
                v[i] = {c[2 * n], c[2 * n + 1], GR_Draw_GetDepth(), 0xFFFFFFFFu, a->uvs[2 * n], a->uvs[2 * n + 1]};
            }
        }
    };
    // The quads the skeleton hands the batch for one pose.
    auto quadsOf = [&](const Pose& p) {
        GR_Batch_SetMethod(2);
        k.Pose(0, p.x, p.y, 1, 1, p.angle, nullptr);
        CSkeletonSprite::DrawSkeleton(*k.m_skeleton, 0xFFFFFF, 1);
        const uint32_t n = g_Batch.kind == kBatchQuadList ? g_Batch.clientCount / 4 : 0;
        if (n) GR_Batch_Unalloc(g_Batch.clientCount);
        GraphicsFlush();
        GR_Batch_SetMethod(0);
        return n;
    };
    auto pixels = [&](bool all) {
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        for (const Pose& p : poses) {
            if (all) drawAll(p);
            else {
                k.Pose(0, p.x, p.y, 1, 1, p.angle, nullptr);
                CSkeletonSprite::DrawSkeleton(*k.m_skeleton, 0xFFFFFF, 1);
            }
        }
        GraphicsFlush();
        return BackBufferPixels();
    };
    for (const Pose& p : poses) EXPECT_EQ(quadsOf(p), p.outside ? 0u : 1u) << p.x << ", " << p.y;
    const struct {
        int vx, vy, vw, vh;
        float x, y, w, h, angle;
    } views[] = {{0, 0, 96, 64, 0, 0, 96, 64, 0}, {0, 0, 96, 64, 10, -6, 70, 50, 25}, {16, 8, 48, 32, 8, 4, 80, 56, 0}};
    int left = 0;
    for (const auto& v : views) {
        GR_D3D_SetViewport(v.vx, v.vy, v.vw, v.vh);
        GR_SetViewProjection(v.x, v.y, v.w, v.h, v.angle);
        for (const Pose& p : poses) left += quadsOf(p) == 0;
        const std::vector<uint32_t> expected = pixels(true);
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }), 500);
        EXPECT_TRUE(pixels(false) == expected) << "view " << v.x << ", " << v.y << " turned " << v.angle;
    }
    EXPECT_GT(left, 10);
    // Under a perspective projection and a script shader every region is handed on.
    GR_D3D_SetViewport(0, 0, 96, 64);
    GR_SetViewProjection(0, 0, 96, 64, 0);
    ShaderRecord shader;
    g_Shaders.pending = &shader;
    EXPECT_EQ(quadsOf(poses[0]), 1u);
    g_Shaders.pending = nullptr;
    float stored[16], perspective[16];
    GR_Matrix_Get(kMatrixProjection, stored);
    GR_Matrix_BuildPerspective(perspective, 96, 64, 1, 1000);
    GR_Matrix_Set(kMatrixProjection, perspective);
    EXPECT_EQ(quadsOf(poses[0]), 1u);
    GR_Matrix_Set(kMatrixProjection, stored);
    EXPECT_EQ(quadsOf(poses[0]), 0u);
}

// Many regions go to the batch in runs: the pixels are those of every region
// handed on one quad at a time, with a run longer than one allocation, slot
// tints that change and repeat, a mesh between regions, regions on a second
// page in the middle, regions out of view, under every vertex-buffer method.
TEST_F(SkeletonSprites, RegionRunsLightThePixelsOfOneQuadAtATime) {
    constexpr int kSlots = 150, kMesh = 70;
    std::string bones = R"({"name":"b0"})", slots, skin;
    for (int i = 0; i < kSlots; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) bones += R"(,{"name":"b)" + n + R"(","parent":"b)" + std::to_string(i - 1) + R"(","x":3,"rotation":7})";
        const std::string tint = i % 5 == 0 ? R"(,"color":[1,0.5,0.25,0.8])" : i % 7 == 0 ? R"(,"color":[0.2,1,0.6,1])" : "";
        slots += std::string(i ? "," : "") + R"({"name":"s)" + n + R"(","bone":"b)" + n + R"(","attachment":"body")" + tint + "}";
        const std::string a = i == kMesh ? R"({"type":"mesh","uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[0,0,6,0,6,6]})"
                                         : R"({"width":4,"height":3})";
        skin += std::string(i ? "," : "") + R"("s)" + n + R"(":{"body":)" + a + "}";
    }
    const std::string json = R"({"bones":[)" + bones + R"(],"slots":[)" + slots +
                             R"(],"skins":[{"name":"default","attachments":{)" + skin + "}}]}";
    const std::vector<uint8_t> payload = qbw::WriteSkeletonPayload(json, kAtlas, m_png, 64, 32);
    CSkeletonSprite sprite;
    ASSERT_TRUE(sprite.LoadFromMemory(payload.data(), payload.size()));
    CSkeletonInstance k(sprite.m_data);
    ASSERT_TRUE(k.m_skeleton);
    ASSERT_EQ(k.m_skeleton->drawOrder.size(), size_t(kSlots));
    // Slots 100..119 read a second page: the page's colours swapped.
    const std::vector<uint8_t> swapped = MakeRgbaPng(64, 32, [](int x, int) { return x < 32 ? kGreen : kRed; });
    const sk::AtlasRegion* first = k.m_skeleton->drawOrder[0]->attachment->region;
    ASSERT_NE(first, nullptr);
    sk::AtlasPage page2 = *first->page;
    page2.rendererObject = GR_Texture_CreateFromPixels(64, 32, swapped.data(), uint32_t(swapped.size()));
    ASSERT_GE(page2.rendererObject, 0);
    sk::AtlasRegion region2 = *first;
    region2.page = &page2;
    std::vector<sk::Attachment*> moved;
    for (int i = 100; i < 120; ++i) moved.push_back(k.m_skeleton->drawOrder[size_t(i)]->attachment);
    for (sk::Attachment* a : moved) a->region = &region2;
    ASSERT_TRUE(Start_Frame());
    // One quad (or mesh) at a time, each region tested against the view alone.
    auto oneAtATime = [&](uint32_t colour, float alpha) {
        const sk::Skeleton& s = *k.m_skeleton;
        const SkeletonViewCull cull;
        const float rgb[3] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f};
        auto byte = [](double v) { return uint32_t(int64_t(std::trunc(v))) & 0xFF; };
        for (const sk::Slot* slot : s.drawOrder) {
            const sk::Attachment* a = slot->attachment;
            const uint32_t c = byte(double(slot->a) * s.a * alpha * 255) << 24 | byte(double(slot->r) * s.r * rgb[0] * 255) << 16 |
                               byte(double(slot->g) * s.g * rgb[1] * 255) << 8 | byte(double(slot->b) * s.b * rgb[2] * 255);
            const TextureRecord* texture = GR_Texture_Get(a->region->page->rendererObject);
            const float z = GR_Draw_GetDepth();
            if (a->kind == sk::kRegion) {
                float w[8];
                sk::RegionAttachment_ComputeWorldVertices(*a, *slot->bone, w);
                if (cull.Outside(w, 4)) continue;
                auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(kBatchQuadList, texture, 24, 4));
                for (int i = 0; i < 4; ++i) {
                    const int n = (i + 1) % 4;
                    v[i] = {w[2 * n], w[2 * n + 1], z, c, a->uvs[2 * n], a->uvs[2 * n + 1]};
                }
            } else {
                std::vector<float> w(a->VertexCount() * 2);
                sk::MeshAttachment_ComputeWorldVertices(*a, *slot, s, w.data());
                if (cull.Outside(w.data(), int(w.size() / 2))) continue;
                auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, texture, 24, uint32_t(a->triangles.size())));
                for (uint16_t t : a->triangles) *v++ = {w[2 * t], w[2 * t + 1], z, c, a->meshUvs[2 * t], a->meshUvs[2 * t + 1]};
            }
        }
    };
    const struct {
        float x, y, angle;
        uint32_t colour;
        float alpha;
    } poses[] = {{48, 32, 0, 0xFFFFFF, 1}, {4, 30, 40, 0x80C0FF, 0.7f}, {70, 60, -100, 0xFFFFFF, 1}};
    auto pixels = [&](bool runs) {
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        for (const auto& p : poses) {
            k.Pose(0, p.x, p.y, 1, 1, p.angle, nullptr);
            if (runs) CSkeletonSprite::DrawSkeleton(*k.m_skeleton, p.colour, p.alpha);
            else oneAtATime(p.colour, p.alpha);
        }
        GraphicsFlush();
        return BackBufferPixels();
    };
    for (int method : {0, 1, 2}) {
        GR_Batch_SetMethod(method);
        const std::vector<uint32_t> expected = pixels(false);
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }), 300);
        EXPECT_GT(std::count(expected.begin(), expected.end(), kGreen), 20) << "the second page shows";
        EXPECT_TRUE(pixels(true) == expected) << "method " << method;
    }
    GR_Batch_SetMethod(0);
    // The pose near the left edge has regions out of view and in it.
    k.Pose(0, poses[1].x, poses[1].y, 1, 1, poses[1].angle, nullptr);
    const SkeletonViewCull cull;
    int outside = 0;
    for (const sk::Slot* slot : k.m_skeleton->drawOrder) {
        float w[8];
        if (slot->attachment->kind != sk::kRegion) continue;
        sk::RegionAttachment_ComputeWorldVertices(*slot->attachment, *slot->bone, w);
        outside += cull.Outside(w, 4);
    }
    EXPECT_GT(outside, 10);
    EXPECT_LT(outside, kSlots - 10);
    for (sk::Attachment* a : moved) a->region = const_cast<sk::AtlasRegion*>(first);
    sprite.Free();
}

TEST_F(SkeletonSprites, InstancesKeepCopyAndFreeTheirState) {
    LoadGame();
    auto* a = new CInstance(50, 20, 1, -1, false);
    a->sprite_index = 0;
    EXPECT_EQ(a->GetImageNumber(), 30);
    ASSERT_NE(a->skeletonState, nullptr);
    // Boxes and collisions come from the posed polygons, once there is a pose:
    // the first test takes the sprite's box and poses through its polygon test.
    EXPECT_TRUE(a->Collision_Point(62, 20, true));
    EXPECT_TRUE(a->Collision_Point(62, 20, true));
    EXPECT_EQ(a->bbox_left, 60);
    EXPECT_EQ(a->bbox_bottom, 22);
    EXPECT_FALSE(a->Collision_Point(61, 23, true));
    EXPECT_FALSE(a->Collision_Rectangle(0, 0, 100, 12, true));
    EXPECT_TRUE(a->Collision_Rectangle(62, 0, 100, 40, true));
    EXPECT_TRUE(a->Collision_Line(0, 20, 100, 20, true));

    auto* b = new CInstance(0, 0, 2, -1, false);
    Instance_CopyState(b, a);
    ASSERT_NE(b->skeletonState, nullptr);
    EXPECT_NE(b->skeletonState, a->skeletonState);
    b->x = 0, b->y = 100;
    b->bboxDirty = 1;
    EXPECT_FALSE(CInstance::Collision_Instance(a, b, true));
    b->x = 51, b->y = 21;
    b->bboxDirty = 1;
    EXPECT_TRUE(CInstance::Collision_Instance(a, b, true));
    // A change to an existing bitmap sprite frees the state; a missing one keeps it.
    b->SetSpriteIndex(99);
    EXPECT_NE(b->skeletonState, nullptr);
    b->SetSpriteIndex(1);
    EXPECT_EQ(b->skeletonState, nullptr);
    delete b;
    delete a;  // its state goes with it (the sanitizer run sees no leak)
}

// A skeleton (its box polygon over x 60..64, y 18..22) against a precise
// bitmap instance of one pixel: each place of the scan is taken into the
// sprite truncated toward zero, so a place half a pixel left of or above the
// sprite falls in its column or row 0 and counts.
TEST_F(SkeletonSprites, InstancesCollideWithASpriteAtItsTruncatedPlaces) {
    LoadGame();
    auto* a = new CInstance(50, 20, 1, -1, false);
    a->SetSpriteIndex(0);
    ASSERT_NE(a->skeletonState, nullptr);
    auto* b = new CInstance(0, 0, 2, -1, false);
    b->SetSpriteIndex(2);
    ASSERT_EQ(b->skeletonState, nullptr);
    struct Row {
        float x, y;
        bool collides;
    };
    const Row rows[] = {
        // The sprite instance's box rounds half to even: at 62.5 it is 62..62.
        {62.5f, 20, true},    // the scan's one place, 62, lies at -0.5 in the sprite
        {62, 20.5f, true},    // place 20 at -0.5
        {61.25f, 20, true},   // place 61 at -0.25
        {60.5f, 20, true},    // place 60, on the polygon's left edge
        {62, 20, true},       // at 0
        {59.5f, 20, true},    // place 60 at 0.5
        {58.5f, 20, false},   // place 58, left of the polygon
        {66, 20, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        b->x = r.x, b->y = r.y;
        b->bboxDirty = 1;
        a->bboxDirty = 1;
        EXPECT_EQ(CInstance::Collision_Instance(a, b, true), r.collides);
        EXPECT_EQ(CInstance::Collision_Instance(b, a, true), r.collides);
    }
    delete b;
    delete a;
}

// The frame count of a skeleton instance among bitmap ones comes from its
// skeleton, whose state the first ask makes; bitmap instances get none. An
// instance whose new sprite does not exist keeps its state, and its count.
TEST_F(SkeletonSprites, SkeletonInstancesAmongBitmapOnesCountTheirSkeletonsFrames) {
    LoadGame();
    std::vector<CInstance*> row;
    for (int k = 0; k < 5; ++k) {
        row.push_back(new CInstance(float(k), 0, k + 1, -1, false));
        row.back()->sprite_index = k == 2 ? 0 : 1;
    }
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(row[k]->GetImageNumber(), k == 2 ? 30 : Sprite_FrameCount(1)) << k;
        EXPECT_EQ(row[k]->skeletonState != nullptr, k == 2) << k;
    }
    row[2]->SetSpriteIndex(99);
    EXPECT_EQ(row[2]->GetImageNumber(), 30);
    row[2]->SetSpriteIndex(-1);
    EXPECT_EQ(row[2]->GetImageNumber(), 30);
    for (CInstance* i : row) delete i;
}

// Setting the sprite an instance already shows keeps its skeleton state (the
// same one, pose and all); a bitmap sprite never makes one.
TEST_F(SkeletonSprites, SettingTheSameSpriteKeepsTheStateAndBitmapsMakeNone) {
    LoadGame();
    auto* a = new CInstance(50, 20, 1, -1, false);
    a->SetSpriteIndex(0);
    void* const state = a->skeletonState;
    ASSERT_NE(state, nullptr);
    a->image_index = 7;
    a->SetSpriteIndex(0);
    EXPECT_EQ(a->skeletonState, state);
    EXPECT_EQ(a->image_index, 7);
    for (int i = 0; i < 3; ++i) {
        a->SetSpriteIndex(1);
        EXPECT_EQ(a->skeletonState, nullptr) << i;
    }
    // The same sprite again: a frame past its count (it has none) still goes back to 0.
    a->image_index = 3;
    a->SetSpriteIndex(1);
    EXPECT_EQ(a->image_index, 0);
    EXPECT_EQ(a->skeletonState, nullptr);
    a->SetSpriteIndex(0);
    EXPECT_NE(a->skeletonState, nullptr);
    delete a;
}

// The "Animation Update" event of the posed instance; its bone map sets the arm.
int g_updates = 0, g_armMap = -1;
void AnimationUpdate(CInstance* self, CInstance*) {
    ++g_updates;
    static_cast<CSkeletonInstance*>(self->skeletonState)->SetBoneState("arm", g_armMap);
}

// The event runs after the animation is applied and before the world
// transform, so the bone state it sets is what the pose shows; with an
// instance it runs at every pose, changed or not.
TEST_F(SkeletonSprites, AnimationUpdateRunsBeforeTheWorldTransform) {
    LoadGame();
    static const CompiledEntry entry{"skel_test_animation_update", AnimationUpdate, nullptr};
    CCode* code = new CCode(-1, 0);
    code->m_entry = &entry;
    Object_Data(0)->SetEvent(7, 58, code);
    Object_BuildEventLists();
    g_armMap = DsMap_Create();
    DsMap_AddReal(g_armMap, "x", 20);
    auto* a = new CInstance(0, 0, 1, 0, false);
    a->sprite_index = 0;
    CSkeletonInstance* k = Skeleton_InstanceState(a);
    ASSERT_NE(k, nullptr);
    g_updates = 0;
    k->Pose(1, 0, 0, 1, 1, 0, a);
    EXPECT_EQ(g_updates, 1);
    EXPECT_FLOAT_EQ(k->m_skeleton->bones[1].worldX, 20);
    k->Pose(1, 0, 0, 1, 1, 0, a);
    EXPECT_EQ(g_updates, 2);
    k->Pose(1, 0, 0, 1, 1, 0, nullptr);  // unchanged and no instance: nothing at all
    EXPECT_EQ(g_updates, 2);
    delete a;
    DS_FreeAll();
}

TEST_F(SkeletonSprites, BuiltinsWorkOnTheCallersState) {
    LoadGame();
    Function_Free();
    Skeleton_RegisterBuiltins();
    CInstance self(0, 0, 1, -1, false);
    self.sprite_index = 0;
    std::string error;
    auto call = [&](const char* name, std::vector<RValue> args) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        ErrorReport_SetLastError("");
        Function_Record(index)->function(&result, &self, &self, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        RefCountedString* s = ErrorReport_LastError();
        error = s && s->m_thing ? s->m_thing : "";
        return result;
    };
    auto real = [](double d) {
        RValue v{};
        RValue_SetReal(&v, d);
        return v;
    };
    auto text = [](const char* t) {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        RValue_SetString(&v, t);
        return v;
    };
    self.image_index = 5;
    EXPECT_EQ(call("skeleton_animation_set", {text("nothing")}).val, 1);
    EXPECT_EQ(self.image_index, 0);
    EXPECT_EQ(call("skeleton_animation_get_duration", {text("walk")}).val, 1);
    const int list = DsList_Create();
    call("skeleton_slot_data", {real(1), real(list)});
    EXPECT_NE(error.find("skeleton_slot_map: Sprite is not a Skeleton"), std::string::npos) << error;
    call("skeleton_animation_list", {real(0), real(list + 50)});
    EXPECT_NE(error.find("Data structure with index does not exist."), std::string::npos) << error;
    call("skeleton_animation_list", {real(0), real(list)});
    EXPECT_EQ(DS_Lists().Get(list)->Size(), 2);
    const int map = DsMap_Create();
    DsMap_AddReal(map, "x", 123);
    EXPECT_EQ(call("skeleton_bone_state_get", {text("arm"), real(map)}).val, 1);
    EXPECT_EQ(call("skeleton_bone_state_get", {text("leg"), real(map)}).val, 0);
    RValue key = text("x");
    EXPECT_EQ(DS_Maps().Get(map)->Find(&key)->value.val, 123);  // an existing key keeps its value
    const int rootMap = DsMap_Create();
    EXPECT_EQ(call("skeleton_bone_data_get", {text("root"), real(rootMap)}).val, 1);
    RValue parent = text("parent");
    EXPECT_EQ(DS_Maps().Get(rootMap)->Find(&parent), nullptr);
    EXPECT_EQ(DS_Maps().Get(rootMap)->Size(), 6);
    // The bone state set is what the next pose that reaches the world transform shows.
    const int set = DsMap_Create();
    DsMap_AddReal(set, "x", 20);
    EXPECT_EQ(call("skeleton_bone_state_set", {text("arm"), real(set)}).val, 1);
    auto* k = static_cast<CSkeletonInstance*>(self.skeletonState);
    k->Pose(0, 1, 0, 1, 1, 0, &self);
    EXPECT_FLOAT_EQ(k->m_skeleton->bones[1].worldX, 21);
    RValue_Free(&key);
    RValue_Free(&parent);
    DS_FreeAll();
}

}  // namespace
}  // namespace qbtest
