// The skeleton kit against its written formats and maths: atlases, skeleton
// JSON and what the reader refuses, world transforms, timelines and mixes,
// and the bounds' point and segment tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/skeleton/skeleton_kit.h"

namespace qbtest {
namespace {

// Feeds small hand-written atlas and skeleton texts to the kit and checks the numbers and error
// messages that come out. Load reads the atlas first, then the skeleton JSON against it, and the
// tests pose a Skeleton built on that data, step its animations or measure its bounds. The y
// direction and the host callbacks are set through calls that take no skeleton or atlas, so a test
// that changes them also sets them again before it ends.
const char kAtlas[] = "page: hero.png\nsize: 64,32\nregion: body\nxy: 16,0\nsize: 32,32\n";

// extraSkin lands straight after the box inside the "hit" slot's attachments, so it has to begin
// with a comma. animations replaces the whole array, brackets included.
std::string Skeleton(const std::string& extraSkin = "", const std::string& animations = "[]") {
    return R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10,"y":0}],
      "slots":[{"name":"body","bone":"root","attachment":"body"},{"name":"hit","bone":"arm","attachment":"box"}],
      "skins":[{"name":"default","attachments":{
        "body":{"body":{"width":32,"height":32}},
        "hit":{"box":{"type":"boundingbox","vertices":[0,-2,4,-2,4,2,0,2]})" + extraSkin + R"(}}}],
      "animations":)" + animations + "}";
}

// Attachments point at regions the atlas owns, so both are kept together. Members are destroyed in
// reverse order, which lets the data go before its atlas.
struct Loaded {
    std::unique_ptr<sk::Atlas> atlas;
    std::unique_ptr<sk::SkeletonData> data;
    std::string error;
};

// The JSON is read only once the atlas has parsed, so error tells of the first step that failed
// and data stays null after either failure.
Loaded Load(const std::string& json, const std::string& atlas = kAtlas) {
    Loaded l;
    l.atlas = sk::Atlas_ReadText(atlas.data(), atlas.size(), "", &l.error);
    if (l.atlas) l.data = sk::SkeletonData_ReadJson(json.data(), json.size(), l.atlas.get(), &l.error);
    return l;
}

TEST(SkeletonKit, AtlasRegionsMapOntoTheirPage) {
    std::string error;
    // The reader takes a length, so the array's terminating zero is left out of it.
    auto atlas = sk::Atlas_ReadText(kAtlas, sizeof kAtlas - 1, "", &error);
    ASSERT_TRUE(atlas) << error;
    const sk::AtlasRegion* r = atlas->FindRegion("body");
    ASSERT_NE(r, nullptr);
    // The region starts at x 16 of a page 64 wide and is 32 wide: 16/64 = 0.25 and 48/64 = 0.75.
    // Its full height of 32 gives v2 = 1.
    EXPECT_FLOAT_EQ(r->u, 0.25f);
    EXPECT_FLOAT_EQ(r->u2, 0.75f);
    EXPECT_FLOAT_EQ(r->v2, 1.0f);
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"", "no page"},
        {"size: 4,4\n", "before any page"},
        {"page: a.png\nsize: x\n", "not understood"},
        {"page: a.png\nwhat\n", "no key"},
        {"page: a.png\nsize: -4,4\n", "not understood"},
    };
    // One error string serves all rows, and neighbouring rows expect different messages, so text
    // left over from the row before does not pass for the new one.
    for (const auto& b : bad) {
        EXPECT_FALSE(sk::Atlas_ReadText(b.text, std::strlen(b.text), "", &error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.text << ": " << error;
    }
}

TEST(SkeletonKit, ReaderRefusesWhatDoesNotHoldTogether) {
    // The plain skeleton must load first. Otherwise the rows built from it could be refused for a
    // fault of the base text and not for the piece they add.
    Loaded ok = Load(Skeleton());
    ASSERT_TRUE(ok.data) << ok.error;
    EXPECT_EQ(ok.data->defaultSkin->name, "default");
    // Each row breaks one rule. The first mesh has vertices 0 to 2 but a triangle naming 3; the
    // second has four coordinates against six uvs. A skinned vertex is a bone count, then bone, x,
    // y and weight for each: [1,7,0,0,1] names bone 7 of two, and [3,0,0,0,1] promises three bones
    // but holds one.
    const struct {
        std::string json;
        const char* message;
    } bad[] = {
        {"[1,2", "not JSON"},
        {"{\"bones\":[]}", "no bones"},
        {R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "not an earlier bone"},
        {R"({"bones":[{"name":"a"},{"name":"b"}]})", "only the first bone"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"x"}]})", "names no bone"},
        {Skeleton(R"(,"m":{"type":"mesh","path":"body","vertices":[0,0,1,0,0,1],"uvs":[0,0,1,0,0,1],"triangles":[0,1,3]})"),
         "names no vertex"},
        {Skeleton(R"(,"m":{"type":"mesh","path":"body","vertices":[0,0,1,0],"uvs":[0,0,1,0,0,1],"triangles":[0,1,2]})"), "differ"},
        {Skeleton(R"(,"m":{"type":"skinnedmesh","path":"body","vertices":[1,7,0,0,1],"uvs":[0,0],"triangles":[]})"), "names no bone"},
        {Skeleton(R"(,"m":{"type":"skinnedmesh","path":"body","vertices":[3,0,0,0,1],"uvs":[0,0],"triangles":[]})"), "malformed"},
        {Skeleton(R"(,"b":{"type":"boundingbox","vertices":[0,0,1]})"), "not a polygon"},
        {Skeleton(R"(,"r":{"path":"nowhere"})"), "no region"},
        {Skeleton(R"(,"r":{"type":"sphere"})"), "unknown type"},
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":1},{"time":0.5}]}}}])"), "do not ascend"},
        {Skeleton("", R"([{"name":"a","bones":{"leg":{"rotate":[{"time":1}]}}}])"), "names no bone"},
        // json-c reads these words as numbers; 1e39 has no single-precision value.
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":0},{"time":Infinity}]}}}])"), "not a finite number"},
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"scale":[{"time":-Infinity}]}}}])"), "not a finite number"},
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":NaN}]}}}])"), "not a finite number"},
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":1e39}]}}}])"), "not a finite number"},
        {Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":-1}]}}}])"), "do not ascend"},
    };
    for (const auto& b : bad) {
        Loaded l = Load(b.json);
        EXPECT_FALSE(l.data) << b.json;
        EXPECT_NE(l.error.find(b.message), std::string::npos) << b.json << ": " << l.error;
    }
}

// A finite key time holds however large: the runner's frame counts must cope.
TEST(SkeletonKit, LargeFiniteKeyTimesAreKept) {
    Loaded l = Load(Skeleton("", R"([{"name":"a","bones":{"arm":{"rotate":[{"time":0},{"time":1e30}]}}}])"));
    ASSERT_TRUE(l.data) << l.error;
    // The duration is the last key's time, and 1e30 still fits a float, whose largest value is
    // about 3.4e38.
    EXPECT_FLOAT_EQ(l.data->animations[0]->duration, 1e30f);
}

// Names are found through maps while reading; a repeated name still finds
// its first bearer, as a search in order did.
TEST(SkeletonKit, RepeatedNamesFindTheirFirstBearer) {
    // This adds a second "body" region to the same page, after the one at 16,0.
    const std::string atlas = kAtlas + std::string("region: body\nxy: 0,0\nsize: 8,8\n");
    const std::string json = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":1},
        {"name":"arm","parent":"root","x":2},{"name":"hand","parent":"arm"}],
      "slots":[{"name":"s","bone":"arm","attachment":"body"},{"name":"s","bone":"hand"}],
      "skins":[{"name":"default","attachments":{"s":{"body":{"width":4,"height":4}}}}],
      "animations":[{"name":"a","bones":{"arm":{"rotate":[{"time":1,"angle":5}]}}}]})";
    Loaded l = Load(json, atlas);
    ASSERT_TRUE(l.data) << l.error;
    // Bones 1 and 2 are both called "arm"; the hand must hang from 1.
    EXPECT_EQ(l.data->bones[3].parent, 1);
    EXPECT_EQ(l.data->slots[0].bone, 1);
    const sk::Attachment* body = l.data->skins[0]->Get(0, "body");
    ASSERT_NE(body, nullptr);
    // Both regions carry the same name, so only comparing addresses tells which one was taken.
    EXPECT_EQ(body->region, l.atlas->regions[0].get());
    // The skin's entry for "s" goes to slot 0 alone; the second slot of that name gets no
    // attachment.
    EXPECT_EQ(l.data->skins[0]->Get(1, "body"), nullptr);
    EXPECT_EQ(l.data->animations[0]->timelines[0].bone, 1);
}

TEST(SkeletonKit, WorldTransformsFollowParentsFlipsAndYDown) {
    Loaded l = Load(Skeleton());
    ASSERT_TRUE(l.data) << l.error;
    sk::Bone_SetYDown(true);
    // The skeleton is built on a raw pointer to the data, so l has to outlive it.
    sk::Skeleton s(l.data.get());
    s.x = 100, s.y = 50;
    s.bones[0].rotation = 90;
    s.UpdateWorldTransform();
    // The arm sits 10 along the root's x axis, turned 90 degrees: straight down.
    EXPECT_NEAR(s.bones[1].worldX, 100, 1e-4);
    EXPECT_NEAR(s.bones[1].worldY, 60, 1e-4);
    EXPECT_NEAR(s.bones[1].WorldRotation(), 90, 1e-3);
    // Changed bone and skeleton fields show in world values only after the next
    // UpdateWorldTransform.
    s.bones[0].rotation = 0;
    s.bones[0].scaleX = 2;
    s.flipX = true;
    s.UpdateWorldTransform();
    // Scale 2 puts the arm 20 from the root, and the flip mirrors that to the left: 100 - 20 = 80.
    // The world scale stays a positive 2, since the flip is kept apart from it.
    EXPECT_NEAR(s.bones[1].worldX, 80, 1e-4);
    EXPECT_NEAR(s.bones[1].WorldScaleX(), 2, 1e-4);
    sk::Bone_SetYDown(false);
    s.flipX = false;
    s.bones[1].y = 5;
    s.UpdateWorldTransform();
    EXPECT_NEAR(s.bones[1].worldY, 45, 1e-4);  // y up mirrors
    // Puts the y direction back to down, so the upward setting does not reach tests that run later
    // in this process.
    sk::Bone_SetYDown(true);
}

TEST(SkeletonKit, TimelinesBlendAndMixesCrossFade) {
    const std::string anims = R"([
      {"name":"turn","bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90}],
                                    "translate":[{"time":0.5,"x":2,"y":4}]}}},
      {"name":"rest","bones":{"arm":{"rotate":[{"time":0,"angle":-90}]}}}])";
    Loaded l = Load(Skeleton("", anims));
    ASSERT_TRUE(l.data) << l.error;
    sk::Skeleton s(l.data.get());
    sk::Animation* turn = l.data->FindAnimation("turn");
    ASSERT_TRUE(turn);
    // The longest timeline decides: rotate ends at 1, translate already at 0.5.
    EXPECT_FLOAT_EQ(turn->duration, 1);
    turn->Apply(&s, 0.25f, false, 1);
    EXPECT_FLOAT_EQ(s.bones[1].rotation, 22.5f);
    EXPECT_FLOAT_EQ(s.bones[1].x, 12);  // setup 10 + the only key's 2, before it
    turn->Apply(&s, 1.25f, true, 1);     // looping wraps to 0.25
    EXPECT_FLOAT_EQ(s.bones[1].rotation, 22.5f);
    // Without looping, a time past the end holds the last key.
    turn->Apply(&s, 5, false, 1);
    EXPECT_FLOAT_EQ(s.bones[1].rotation, 90);

    sk::AnimationStateData mixes(l.data.get());
    mixes.SetMixByName("turn", "rest", 0.5f);
    // A name that finds no animation adds no mix and is passed over, so the count below stays at
    // 1.
    mixes.SetMixByName("turn", "nothing", 1);
    EXPECT_EQ(mixes.mixes.size(), 1u);
    sk::AnimationState state(&mixes);
    state.SetAnimation(0, turn, true);
    state.Update(1.0f);  // turn at its end: 90
    // Replacing a playing animation starts the 0.5 second mix. The old one keeps running
    // underneath: its time goes from 1.0 to 1.25 with the next update and wraps to 0.25.
    state.SetAnimation(0, l.data->FindAnimation("rest"), true);
    state.Update(0.25f);
    state.Apply(&s);
    // Half way through the mix: from turn at 0.25 (22.5) half way to -90.
    EXPECT_FLOAT_EQ(s.bones[1].rotation, 22.5f + (-90 - 22.5f) * 0.5f);
    // Now 0.75 seconds have passed since the change, more than the mix lasts, so "rest" alone
    // decides. Its only key is at 0, so it has no length, yet looping it still yields -90.
    state.Update(0.5f);
    state.Apply(&s);
    EXPECT_FLOAT_EQ(s.bones[1].rotation, -90);
    // Clearing empties a track without removing its place, and an index past the end neither fails
    // nor adds tracks.
    state.ClearTrack(0);
    state.ClearTrack(7);
    EXPECT_EQ(state.TrackCount(), 1);
}

TEST(SkeletonKit, BoundsTestPointsAndSegments) {
    Loaded l = Load(Skeleton());
    ASSERT_TRUE(l.data) << l.error;
    sk::Bone_SetYDown(true);
    sk::Skeleton s(l.data.get());
    s.skin = l.data->defaultSkin;
    s.SetSlotsToSetupPose();
    s.UpdateWorldTransform();
    sk::Bounds b;
    b.Update(s, true);
    // Only the bounding box gives a polygon; the region in the "body" slot does not count.
    ASSERT_EQ(b.polygons.size(), 1u);
    // Box vertices are relative to their bone: x 0 to 4 on an arm at 10 becomes 10 to 14.
    EXPECT_FLOAT_EQ(b.minX, 10);
    EXPECT_FLOAT_EQ(b.maxX, 14);
    EXPECT_FLOAT_EQ(b.minY, -2);
    EXPECT_TRUE(b.ContainsPoint(12, 0));
    EXPECT_FALSE(b.ContainsPoint(15, 0));
    // The result is the index of the polygon hit, or -1 for none, so 0 is a hit and the value must
    // not be read as a truth value.
    EXPECT_EQ(b.IntersectsSegment(0, 0, 20, 0), 0);
    EXPECT_EQ(b.IntersectsSegment(11, -1, 13, 1), -1);  // wholly inside touches no edge
    EXPECT_EQ(b.IntersectsSegment(14, -5, 14, 5), 0);   // along an edge
    // Region corners: c2 is the top left, uvs from the region.
    const sk::Attachment* body = s.slots[0].attachment;
    ASSERT_TRUE(body);
    float c[8];
    sk::RegionAttachment_ComputeWorldVertices(*body, s.bones[0], c);
    // The corners are x, y pairs, so c2 sits at indices 2 and 3. A 32 by 32 region centred on a
    // root at 0,0 reaches -16, and with y down that is the top.
    EXPECT_FLOAT_EQ(c[2], -16);
    EXPECT_FLOAT_EQ(c[3], -16);
    EXPECT_FLOAT_EQ(body->uvs[2], 0.25f);
    EXPECT_FLOAT_EQ(body->uvs[4], 0.75f);
}

// Pages that show one image share its texture id; the atlas disposes each id
// once, so a shared one is never freed again after another took its slot.
TEST(SkeletonKit, AtlasesDisposeASharedTextureOnce) {
    // Static, so the lambda below can reach it without a capture. It outlives the test, hence the
    // clear before use.
    static std::vector<int> disposed;
    disposed.clear();
    sk::Host h;
    h.createTexture = [](sk::AtlasPage* page, const char*) { page->rendererObject = page->name == "a.png" ? 7 : 9; };
    h.disposeTexture = [](sk::AtlasPage* page) { disposed.push_back(page->rendererObject); };
    // The host must be in place before the atlas is read, because reading creates the textures,
    // and must stay until the atlas is gone.
    sk::SetHost(h);
    const char text[] = "page: a.png\npage: b.png\npage: a.png\npage: a.png\n";
    std::string error;
    auto atlas = sk::Atlas_ReadText(text, sizeof text - 1, "", &error);
    ASSERT_TRUE(atlas) << error;
    // Destroyed by hand so that the disposals happen before the check and while this host is still
    // set.
    atlas.reset();
    // The four pages hold ids 7, 9, 7 and 7; each id appears once, in the order first met.
    EXPECT_EQ(disposed, (std::vector<int>{7, 9}));
    sk::SetHost(sk::Host());
}

}  // namespace
}  // namespace qbtest
