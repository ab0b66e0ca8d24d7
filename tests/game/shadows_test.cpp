// Shadows and the shrine: every caster's inherited set-up, the shadow pass
// drawn onto a target and read back (the dark colour at the caster's frame
// moved right, which casters it skips, the shader's 0.9 cut and the alpha
// test's, the shadow's own rotation), the particles' shadows drawn only
// where their own opaque frames leave them showing, and the shrine with its
// shadow.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/scenery/shadows.h"
#include "game/surface_pixels.h"
#include "runner/graphics/graphics_services.h"
#include "runner/core/error_report.h"
#include "runner/object/object.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/sprite_draw.h"

namespace {

using game_test::GameRoom;
using game_test::SurfacePixels;

// The camera's place: view 0 (321 x 181) is centred on it.
constexpr double kCamX = 320, kCamY = 240;

class Shadows : public game_test::SpriteDrawingRoom {
protected:
    // The renderer's drawing state, a camera for inview and the drawer.
    void Begin() {
        // The particles' frames stand in as squares opaque all over, the case
        // the strips and the walk's plan are for: the game's own particles
        // keep clear pixels round their shapes, so theirs are drawn whole.
        for (const char* sprite : {"sParticles_Sparks", "sParticles_Puff", "sParticles_Fire1", "sParticles_Fire2",
                                   "sParticles_Splash", "sParticles_BigPuff"}) {
            room.SpriteArt(sprite, "pattern");
        }
        room.Place("oRenderer", 0, 0);
        camera = room.Place("oCamera", 0, 0);
        shadows = room.Place("oShadows", 0, 0);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Start();
        room.Set(camera, "x", kCamX);
        room.Set(camera, "y", kCamY);
        room.Set(camera, "view_wview", 321);
        room.Set(camera, "view_hview", 181);
    }
    // The shadow pass onto a clear 700 x 500 target, read back, in the game's
    // drawing state unless `alphaTest` is false.
    SurfacePixels Pass(bool alphaTest = true) {
        return Drawn(camera, 700, 500, [&] {
            room.Run(camera, qbl_Script_draw_use_alpha, {0});
            if (!alphaTest) Call(camera, "draw_set_alpha_test", {0});
            qbl_Object_oShadows_Draw_0(room.Instance(shadows), room.Instance(shadows));
        });
    }
    // A sprite of ARGB pixels with its origin at the top-left.
    double MakeSprite(int width, int height, const std::vector<uint32_t>& argb) {
        const double s = Call(camera, "surface_create", {double(width), double(height)});
        game_test::WritePixels(s, width, height, argb);
        const double sprite = Call(camera, "sprite_create_from_surface", {s, 0, 0, double(width), double(height), 0, 0, 0, 0});
        Call(camera, "surface_free", {s});
        return sprite;
    }
    // The room's picture through the view onto a target of `scale` times its
    // size: ground, the shadow pass with its strips on or off, the wall, then
    // the particles' own draws (an invisible one draws nothing, as the runner
    // runs no draw event for it).
    SurfacePixels Picture(const std::vector<int32_t>& particles, int32_t wall, bool strips, int scale = 1) {
        const double viewX = kCamX - 160, viewY = kCamY - 90;
        shadows::SetStrips(strips);
        const SurfacePixels seen = Drawn(camera, 321 * scale, 181 * scale, [&] {
            GR_SetViewProjection(float(viewX), float(viewY), 321, 181, 0);
            room.Run(camera, qbl_Script_draw_use_alpha, {0});
            Call(camera, "draw_set_colour", {game_test::Rgb(90, 60, 40)});
            Call(camera, "draw_rectangle", {viewX, viewY, viewX + 321, viewY + 181, 0});
            qbl_Object_oShadows_Draw_0(room.Instance(shadows), room.Instance(shadows));
            if (wall >= 0) Call(wall, "draw_self");
            for (int32_t p : particles) {
                if (room.Get(p, "visible") != 0) qbl_Object_oParticlePuff_Draw_0(room.Instance(p), room.Instance(p));
            }
        });
        shadows::SetStrips(true);
        return seen;
    }
    // The room's own draw walk through the view onto a target of twice its
    // size, as the game draws: ground, then every instance's draw in the
    // room's order (the shadow pass at depth 10 first, then the particles).
    // With `between`, the pass runs before the walk, then `between`, and the
    // walk leaves the drawer out. The plan and strips on or off.
    SurfacePixels Walked(bool plan, const std::function<void()>& between = nullptr) {
        const double viewX = kCamX - 160, viewY = kCamY - 90;
        shadows::SetStrips(plan);
        const SurfacePixels seen = Drawn(camera, 642, 362, [&] {
            GR_SetViewProjection(float(viewX), float(viewY), 321, 181, 0);
            room.Run(camera, qbl_Script_draw_use_alpha, {0});
            Call(camera, "draw_set_colour", {game_test::Rgb(90, 60, 40)});
            Call(camera, "draw_rectangle", {viewX, viewY, viewX + 321, viewY + 181, 0});
            if (between) {
                qbl_Object_oShadows_Draw_0(room.Instance(shadows), room.Instance(shadows));
                between();
                room.Set(shadows, "visible", 0);
            }
            GR_Room_DrawInstancesOnly();
            room.Set(shadows, "visible", 1);
        });
        shadows::SetStrips(true);
        return seen;
    }
    // How many pixels of two pictures differ, and how many of `whole` are the dark colour.
    static std::pair<int, int> Compare(const SurfacePixels& strips, const SurfacePixels& whole) {
        int differ = 0, dark = 0;
        for (size_t i = 0; i < whole.argb.size(); ++i) {
            differ += strips.argb[i] != whole.argb[i];
            dark += whole.argb[i] == game_test::kDarkArgb;
        }
        return {differ, dark};
    }
    int32_t camera = -1, shadows = -1;
};

// The shadow casters of the game, by their parent chains (the four parents
// in brackets have no instances).
const char* const kCasters[] = {
    "oWall", "oWall2", "oWall_Grass", "oWall_Library", "oWallCrate", "oWall_Spikes", "oWall_Spikes_Grass", "oWallInvis",
    "oSpiderWeb", "oPlayer", "oControlBlock", "oControlBlockPushOnly", "oControlBlockNoGrav", "oControlBlockSpike",
    "oControlBlockPowered", "oControlBlockLaser", "oTriggerButton", "oTriggerElevatorButton", "oTriggerLockBlock",
    "oLaserMaker", "oLaserCatcher", "oBucket", "oOneWayWall_Up", "oOneWayWall_Down", "oOneWayWall_Left",
    "oOneWayWall_Right", "oOrb", "oRepeater", "oBlockOnlyWall", "oPlayerOnlyWall", "oBunny", "oBunnySign", "oBunnyCatch",
    "oDeadPlayer", "oParticleSparkle", "oParticlePuff", "oParticleFire", "oParticleSplash", "oParticleBigPuff",
};

// Whatever its own create does (written or none), every caster starts with
// length 4 (unless its set-up sets its own) and rotation 0; the shadow pass
// then reads all of them without an error, and the bunny sign, which has no
// code of its own, is drawn as it stands.
TEST_F(Shadows, EveryCasterStartsWithLengthFourAndRotationZeroAndThePassReadsThemAll) {
    std::vector<int32_t> placed;
    for (const char* object : kCasters) placed.push_back(room.Place(object, 300 + 40 * int(placed.size() % 8), 200));
    room.Preset("plyrObject", placed[9]);
    Begin();

    std::set<std::string> listed(std::begin(kCasters), std::end(kCasters));
    const double caster = GameRoom::ObjectIndex("oParShadowCaster");
    for (int o = 0; o < Object_Count(); ++o) {
        const std::string name = Object_Name(o);
        if (name == "oParSolid" || name == "oParWall" || name == "oParUnit" || name == "oParOneWayWall") continue;
        if (Call(camera, "object_is_ancestor", {double(o), caster}) > 0.5) {
            EXPECT_TRUE(listed.count(name)) << name << " casts too";
        }
    }
    // The lock block and the bucket set their own length in their set-up.
    const std::set<std::string> ownLength = {"oTriggerLockBlock", "oBucket"};
    for (size_t n = 0; n < placed.size(); ++n) {
        if (ownLength.count(kCasters[n])) {
            EXPECT_TRUE(room.IsSet(placed[n], "shadowLength")) << kCasters[n];
        } else {
            EXPECT_EQ(room.Get(placed[n], "shadowLength"), 4) << kCasters[n];
        }
        EXPECT_EQ(room.Get(placed[n], "shadowRot"), 0) << kCasters[n];
    }
    ErrorReport_SetOccurred(false);
    const SurfacePixels seen = Pass();
    EXPECT_FALSE(ErrorReport_Occurred());
    EXPECT_TRUE(seen.Dark(304 + 16, 200 + 16)) << "the first wall's shadow";
    const int32_t sign = placed[31];
    ASSERT_STREQ(kCasters[31], "oBunnySign");
    EXPECT_EQ(room.Get(sign, "visible"), 1);
    Drawn(camera, 700, 500, [&] { qbl_Object_oBunnySign_Draw_0(room.Instance(sign), room.Instance(sign)); });
    EXPECT_FALSE(ErrorReport_Occurred());
}

// sBlockOnlyWall is 32 x 32, opaque, origin at its top-left: placed at
// (300, 200) its shadow covers x 304 to 335, y 200 to 231 in the dark colour
// (never moved down); nothing around it is touched. A length of 0 or less,
// or a hidden caster, gives no shadow.
TEST_F(Shadows, ACasterThrowsItsFrameInTheDarkColourItsLengthToTheRight) {
    const int32_t wall = room.Place("oBlockOnlyWall", 300, 200);
    Begin();
    const struct {
        const char* what;
        double length, visible;
        int shift;  // -1: none
    } kRows[] = {
        {"length 4", 4, 1, 4}, {"length 10", 10, 1, 10}, {"length 0", 0, 1, -1}, {"length -3", -3, 1, -1},
        {"length 1e-11 is not above 0", 1e-11, 1, -1}, {"hidden", 4, 0, -1},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        room.Set(wall, "shadowLength", r.length);
        room.Set(wall, "visible", r.visible);
        const SurfacePixels seen = Pass();
        if (r.shift < 0) {
            int touched = 0;
            for (uint32_t p : seen.argb) touched += p != 0;
            EXPECT_EQ(touched, 0);
            continue;
        }
        const int left = 300 + r.shift, right = left + 31;
        for (int y : {200, 215, 231}) {
            EXPECT_TRUE(seen.Dark(left, y)) << y;
            EXPECT_TRUE(seen.Dark(right, y)) << y;
            EXPECT_TRUE(seen.Clear(left - 1, y)) << y;
            EXPECT_TRUE(seen.Clear(right + 1, y)) << y;
        }
        for (int x : {left, right}) {
            EXPECT_TRUE(seen.Clear(x, 199));
            EXPECT_TRUE(seen.Clear(x, 232));
        }
    }
}

// inview(256, 256) with the 321 x 181 view: drawn while the caster is less
// than 288.5 across and 218.5 down from the camera, either way.
TEST_F(Shadows, OnlyCastersWithinTheViewAndA256PixelMarginAreDrawn) {
    const int32_t wall = room.Place("oBlockOnlyWall", 0, 0);
    Begin();
    const struct {
        double dx, dy;
        bool drawn;
    } kRows[] = {
        {288, 0, true}, {288.5, 0, false}, {-288, 0, true}, {-288.5, 0, false},
        {0, 218, true}, {0, 218.5, false}, {0, -218, true}, {0, -218.5, false}, {288, 218, true},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(std::to_string(r.dx) + ", " + std::to_string(r.dy));
        room.Set(wall, "x", kCamX + r.dx);
        room.Set(wall, "y", kCamY + r.dy);
        const SurfacePixels seen = Pass();
        EXPECT_EQ(seen.Dark(int(kCamX + r.dx) + 4 + 16, int(kCamY + r.dy) + 16), r.drawn);
    }
}

// A hand-made 4 x 1 sprite whose columns have alpha 229, 230, 254 and 255:
// the shader drops texels below 0.9 (229.5); in the game's drawing state the
// alpha test (reference 254) drops all but 255. With the test off the
// shader's survivors show, each with its own alpha.
TEST_F(Shadows, TheShaderCutsBelowNineTenthsAndTheAlphaTestAllButOpaque) {
    const int32_t wall = room.Place("oBlockOnlyWall", 300, 200);
    Begin();
    const double sprite = MakeSprite(4, 1, {0xE5FFFFFFu, 0xE6FFFFFFu, 0xFEFFFFFFu, 0xFFFFFFFFu});
    room.Set(wall, "sprite_index", sprite);
    SurfacePixels seen = Pass();
    EXPECT_TRUE(seen.Clear(304, 200));
    EXPECT_TRUE(seen.Clear(305, 200));
    EXPECT_TRUE(seen.Clear(306, 200));
    EXPECT_TRUE(seen.Dark(307, 200));

    seen = Pass(false);
    EXPECT_TRUE(seen.Clear(304, 200)) << "discarded by the shader";
    EXPECT_EQ(seen.At(305, 200), 0xE6070515u);
    EXPECT_EQ(seen.At(306, 200), 0xFE070515u);
    EXPECT_EQ(seen.At(307, 200), game_test::kDarkArgb);
}

// An opaque 8 x 2 sprite at (100, 100) turned by image_angle 90 still casts
// a level shadow (x 104 to 111); with shadowRot 90 the shadow turns
// counter-clockwise about the origin instead (x 104 to 105, y 92 to 99).
// Two casters on one spot give the one colour.
TEST_F(Shadows, TheShadowTurnsByItsOwnRotationNotTheCastersAngle) {
    const int32_t wall = room.Place("oBlockOnlyWall", 100, 100);
    const int32_t twin = room.Place("oBlockOnlyWall", 100, 100);
    Begin();
    const double sprite = MakeSprite(8, 2, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    for (int32_t c : {wall, twin}) {
        room.Set(c, "sprite_index", sprite);
        room.Set(c, "image_angle", 90);
    }
    const int x = 100, y = 100;
    SurfacePixels seen = Pass();
    EXPECT_TRUE(seen.Dark(x + 4, y) && seen.Dark(x + 11, y + 1));
    EXPECT_TRUE(seen.Clear(x + 12, y) && seen.Clear(x + 4, y - 1) && seen.Clear(x + 4, y + 2));

    room.Set(wall, "shadowRot", 90);
    room.Set(twin, "shadowRot", 90);
    seen = Pass();
    EXPECT_TRUE(seen.Dark(x + 4, y - 1) && seen.Dark(x + 5, y - 8));
    EXPECT_TRUE(seen.Clear(x + 6, y - 4) && seen.Clear(x + 4, y - 9) && seen.Clear(x + 8, y));
}

// The shrine placed at (20, 10) with scales 2 is drawn at scale 1 from
// (20, 10) in its own colours, over its shadow 4 pixels to the right: where
// its art is clear, a pixel is dark when the art 4 pixels to its left is
// drawn, and clear otherwise; nothing lies past its 160 x 128 (and 4 more
// columns of shadow).
TEST_F(Shadows, TheShrineDrawsItsShadowFourRightThenItselfAtScaleOne) {
    const int32_t shrine = room.Place("oShrine", 20, 10, 2, 2);
    Begin();
    ASSERT_EQ(room.Get(shrine, "image_xscale"), 2);
    const SurfacePixels art = SpriteArt(camera, "sShrine_Fountain", 160, 128, 0, 0);
    const SurfacePixels seen = Drawn(camera, 400, 300, [&] {
        qbl_Object_oShrine_Draw_0(room.Instance(shrine), room.Instance(shrine));
    });
    int wrong = 0, shadow = 0;
    for (int y = 10; y < 138; ++y) {
        for (int x = 10; x < 190; ++x) {
            if (!art.Clear(x - 20, y - 10)) {
                wrong += seen.At(x, y) != art.At(x - 20, y - 10);
            } else if (!art.Clear(x - 24, y - 10)) {
                wrong += !seen.Dark(x, y);
                ++shadow;
            } else {
                wrong += !seen.Clear(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(shadow, 128) << "a band of shadow at least down its right side";
    for (int x = 10; x < 190; x += 7) {
        EXPECT_TRUE(seen.Clear(x, 9));
        EXPECT_TRUE(seen.Clear(x, 138)) << "not scaled down to row 265";
    }
}

// The five particle kinds' frames, standing in opaque over their whole cells:
// a particle's shadow shows only in the strip right of its frame, which the
// pass draws alone; the room's picture after the particles' own draws is the
// same pixel for pixel as with every shadow drawn whole. Particles of every
// kind and frame on a wall, overlapping one another and a wall's shadow, at
// whole, half and 1/256 positions and at a tenth (drawn whole), through the
// view onto a surface of its size and of twice it, as the game draws.
TEST_F(Shadows, ParticleShadowStripsLeaveTheRoomAsWholeShadowsDo) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleFire", "oParticleSplash", "oParticleBigPuff"};
    const double fractions[] = {0, 0.5, 0.25, 1.0 / 256, 0.1, 0.75};
    std::vector<int32_t> particles;
    for (int n = 0; n < 60; ++n) {
        const double x = 120 + (n * 37) % 160 + fractions[n % 6], y = 100 + (n * 23) % 100 + fractions[(n / 6) % 6];
        particles.push_back(room.Place(kinds[n % 5], x, y));
    }
    const int32_t wall = room.Place("oBlockOnlyWall", 200, 150);
    Begin();
    for (size_t n = 0; n < particles.size(); ++n) {
        const double frames = Call(camera, "sprite_get_number", {room.Get(particles[n], "sprite_index")});
        room.Set(particles[n], "image_index", double(n % size_t(frames)) + 0.5);
    }
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const SurfacePixels strips = Picture(particles, wall, true, scale), whole = Picture(particles, wall, false, scale);
        const auto [differ, dark] = Compare(strips, whole);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(dark, 0);
    }
}

// A strip that another particle's opaque frame holds whole is left out: that
// frame, drawn later, ends over it. A crowd of every kind and frame (some
// part of the way to the next, as a playing particle's are), many strips
// under other particles, at whole and 1/256 positions: the picture is the one
// with every shadow whole.
TEST_F(Shadows, StripsUnderOtherParticlesFramesAreLeftOutAndThePictureStaysTheSame) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleFire", "oParticleSplash", "oParticleBigPuff"};
    std::vector<int32_t> particles;
    for (int n = 0; n < 300; ++n) {
        const double x = 180 + (n * 37) % 80 + (n % 3 == 0 ? 0.5 : 0), y = 200 + (n * 23) % 60 + (n % 7 == 0 ? 1.0 / 256 : 0);
        particles.push_back(room.Place(kinds[n % 5], x, y));
    }
    Begin();
    for (size_t n = 0; n < particles.size(); ++n) {
        const double frames = Call(camera, "sprite_get_number", {room.Get(particles[n], "sprite_index")});
        room.Set(particles[n], "image_index", double(n % size_t(frames)) + 0.25 * double(n % 4));
    }
    const SurfacePixels strips = Picture(particles, -1, true);
    const size_t covered = shadows::CoveredStrips();
    const SurfacePixels whole = Picture(particles, -1, false);
    EXPECT_GT(covered, 50u);
    EXPECT_EQ(shadows::CoveredStrips(), 0u);
    const auto [differ, dark] = Compare(strips, whole);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dark, 0);
}

// A small puff at (200, 150) (cell 197 to 202, strip 203 to 206) under a big
// puff at (208, 150) (cell 200 to 215): the strip is left out only while the
// big puff's frame, as it will be drawn, holds it; otherwise it is drawn,
// and the picture is always the one with every shadow whole.
TEST_F(Shadows, OnlyAFrameThatWillBeDrawnOpaqueOverTheStripLeavesItOut) {
    const int32_t small = room.Place("oParticlePuff", 200, 150);
    const int32_t big = room.Place("oParticleBigPuff", 208, 150);
    Begin();
    const double seeThrough = MakeSprite(16, 16, std::vector<uint32_t>(256, 0x80FFFFFFu));
    Call(camera, "sprite_set_offset", {seeThrough, 8, 8});
    const struct {
        const char* name;
        const char* variable;
        double value;
        size_t covered;
    } kRows[] = {
        {"as made", "x", 208, 1},
        {"to the left, still over it", "x", 206, 1},
        {"to the right, the strip's first column out", "x", 212, 0},
        {"lower, the strip's top row out", "y", 157, 0},
        {"invisible", "visible", 0, 0},
        {"scaled down", "image_xscale", 0.5, 0},
        {"scaled up", "image_yscale", 1.5, 0},
        {"half see-through", "sprite_index", seeThrough, 0},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        const double before = room.Get(big, r.variable);
        room.Set(big, r.variable, r.value);
        const SurfacePixels strips = Picture({small, big}, -1, true);
        EXPECT_EQ(shadows::CoveredStrips(), r.covered);
        const auto [differ, dark] = Compare(strips, Picture({small, big}, -1, false));
        EXPECT_EQ(differ, 0);
        EXPECT_GT(dark, 0);
        room.Set(big, r.variable, before);
    }
}

// The pass finds a frame's cover once for each sprite and frame, and a frame
// part of the way to the next is the frame it shows. sWall_Tiles_1 (32 x 32,
// origin at its top-left) is opaque all over in frames 0 to 15 and not in
// 16. A small puff's strip (x 203 to 206) lies under a particle showing
// frame 16 at (196, 140); another shows frame 15 at 15.6, away from it. The
// frame-16 particle covers nothing, whichever of the two the pass asks first.
TEST_F(Shadows, AFramePartWayToTheNextCoversAsTheFrameItShows) {
    const int32_t small = room.Place("oParticlePuff", 200, 150);
    const int32_t first = room.Place("oParticleBigPuff", 196, 140);
    const int32_t second = room.Place("oParticleBigPuff", 196, 140);
    Begin();
    const double tiles = double(GameRoom::SpriteIndex("sWall_Tiles_1"));
    ASSERT_TRUE(Sprite_FrameOpaque(int(tiles), 15));
    ASSERT_FALSE(Sprite_FrameOpaque(int(tiles), 16));
    for (const bool showingFirst : {true, false}) {
        SCOPED_TRACE(showingFirst ? "frame 16 made first" : "frame 16 made second");
        const int32_t showing = showingFirst ? first : second, away = showingFirst ? second : first;
        room.Set(showing, "x", 196);
        room.Set(away, "x", 280);
        room.Set(away, "y", 200);
        room.Set(showing, "image_index", 16);
        room.Set(away, "image_index", 15.6);
        for (const int32_t p : {first, second}) room.Set(p, "sprite_index", tiles);
        const SurfacePixels strips = Picture({small, first, second}, -1, true);
        EXPECT_EQ(shadows::CoveredStrips(), 0u);
        const auto [differ, dark] = Compare(strips, Picture({small, first, second}, -1, false));
        EXPECT_EQ(differ, 0);
        EXPECT_GT(dark, 0);
    }
}

// Particles spread over a view so wide that the grid of their cells would
// pass its cap: none is filed, every strip is drawn, and the picture stays
// the one with every shadow whole.
TEST_F(Shadows, CellsTooFarApartForTheGridLeaveNoStripOut) {
    const int32_t small = room.Place("oParticlePuff", 200, 150);
    const int32_t big = room.Place("oParticleBigPuff", 208, 150);
    const int32_t far = room.Place("oParticleBigPuff", kCamX + 4800, kCamY + 4800);
    Begin();
    for (const double side : {321.0, 10000.0}) {
        SCOPED_TRACE(side);
        room.Set(camera, "view_wview", side);
        room.Set(camera, "view_hview", side);
        const SurfacePixels strips = Picture({small, big, far}, -1, true);
        EXPECT_EQ(shadows::CoveredStrips(), side > 321 ? 0u : 1u);
        const auto [differ, dark] = Compare(strips, Picture({small, big, far}, -1, false));
        EXPECT_EQ(differ, 0);
        EXPECT_GT(dark, 0);
    }
}

// What the pass itself draws for a 16 x 16 big puff at (200, 150), origin
// (8, 8): the strip x 208 to 211 alone, or the whole shadow from x 196 when
// anything makes the frame's cover unsure: a position off the 1/256 grid, a
// scale or shadow turn, a length of a fraction or past the frame, a frame
// that is not opaque all over, filtered textures, a caster that is no
// particle, or the switch off.
TEST_F(Shadows, OnlyAnUnscaledUnturnedParticleOnAnExactPlaceWithAnOpaqueFrameGetsTheStripAlone) {
    const int32_t puff = room.Place("oParticleBigPuff", 200, 150);
    Begin();
    ASSERT_EQ(room.Get(puff, "sprite_index"), double(GameRoom::SpriteIndex("sParticles_BigPuff")));
    // Opaque, but made at run time: no page of the file holds it.
    const double made = MakeSprite(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
    Call(camera, "sprite_set_offset", {made, 8, 8});
    const struct {
        const char* name;
        const char* variable;
        double value;
        bool whole;
    } kRows[] = {
        {"as made", "x", 200, false},
        {"half a pixel", "x", 200.5, false},
        {"a tenth", "x", 200.1, true},
        {"a tenth down", "y", 150.1, true},
        {"scaled", "image_xscale", 1.5, true},
        {"turned", "shadowRot", 1, true},
        {"a fractional length", "shadowLength", 3.5, true},
        {"a length past the frame", "shadowLength", 16, true},
        {"made at run time", "sprite_index", made, true},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        const double before = room.Get(puff, r.variable);
        room.Set(puff, r.variable, r.value);
        const SurfacePixels seen = Pass();
        const int x = int(room.Get(puff, "x")) - 8, y = int(room.Get(puff, "y")) - 8;
        const int length = int(room.Get(puff, "shadowLength"));
        EXPECT_TRUE(seen.Dark(x + 16 + length - 1, y + 4));
        EXPECT_EQ(seen.Dark(x + length, y + 4), r.whole);
        room.Set(puff, r.variable, before);
    }
    {
        // 32 x 32 from (200, 150), clear in the corners outside a diamond that
        // reaches every edge (so the page keeps the whole cell):
        // the middle texel's shadow falls under the frame.
        SCOPED_TRACE("a frame clear in places");
        room.Set(puff, "sprite_index", double(GameRoom::SpriteIndex("sFadeInDiamond")));
        room.Set(puff, "image_index", 20);
        const SurfacePixels seen = Pass();
        EXPECT_TRUE(seen.Dark(220, 166));
        room.Set(puff, "sprite_index", double(GameRoom::SpriteIndex("sParticles_BigPuff")));
        room.Set(puff, "image_index", 0);
    }
    {
        SCOPED_TRACE("filtered");
        const SurfacePixels seen = Drawn(camera, 700, 500, [&] {
            room.Run(camera, qbl_Script_draw_use_alpha, {0});
            Call(camera, "texture_set_interpolation", {1});
            qbl_Object_oShadows_Draw_0(room.Instance(shadows), room.Instance(shadows));
            Call(camera, "texture_set_interpolation", {0});
        });
        EXPECT_TRUE(seen.Dark(196, 146));
    }
    {
        SCOPED_TRACE("switched off");
        shadows::SetStrips(false);
        const SurfacePixels seen = Pass();
        shadows::SetStrips(true);
        EXPECT_TRUE(seen.Dark(196, 146));
    }
}

// A caster that is not a particle casts its whole shadow, opaque frame or not.
TEST_F(Shadows, ACasterThatIsNoParticleCastsItsWholeShadowOverAnOpaqueFrame) {
    const int32_t wall = room.Place("oBlockOnlyWall", 200, 150);
    Begin();
    room.Set(wall, "sprite_index", double(GameRoom::SpriteIndex("sParticles_BigPuff")));
    const SurfacePixels seen = Pass();
    EXPECT_TRUE(seen.Dark(196, 146) && seen.Dark(211, 157));
}

// Through the room's own draw walk, a particle on a whole pixel whose frame
// the opaque frames of particles drawn after it cover whole is not drawn:
// a crowd of every kind and frame, some half a pixel off and some hidden,
// gives the picture of every particle and shadow drawn whole.
TEST_F(Shadows, ParticlesCoveredByLaterFramesAreLeftOutOfTheWalkAndThePictureStaysTheSame) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleFire", "oParticleSplash", "oParticleBigPuff"};
    std::vector<int32_t> particles;
    for (int n = 0; n < 400; ++n) particles.push_back(room.Place(kinds[n % 5], 180 + (n * 37) % 90, 190 + (n * 23) % 70));
    Begin();
    for (size_t n = 0; n < particles.size(); ++n) {
        const double frames = Call(camera, "sprite_get_number", {room.Get(particles[n], "sprite_index")});
        room.Set(particles[n], "image_index", double(n % size_t(frames)));
        if (n % 11 == 0) room.Set(particles[n], "x", room.Get(particles[n], "x") + 0.5);
        if (n % 13 == 0) room.Set(particles[n], "visible", 0);
    }
    const SurfacePixels planned = Walked(true);
    const size_t hidden = shadows::HiddenParticles(), covered = shadows::CoveredStrips();
    const SurfacePixels whole = Walked(false);
    EXPECT_GT(hidden, 100u);
    EXPECT_GT(covered, 100u);
    EXPECT_EQ(shadows::HiddenParticles(), 0u);
    const auto [differ, dark] = Compare(planned, whole);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dark, 0);
}

// Which particles the plan leaves out does not hang on which of them cast a
// shadow: with every particle, every third or none casting, the same ones are
// left out and the picture is the one drawn whole.
TEST_F(Shadows, TheSameParticlesAreLeftOutWhetherTheyCastAShadowOrNot) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleFire", "oParticleSplash", "oParticleBigPuff"};
    std::vector<int32_t> particles;
    for (int n = 0; n < 300; ++n) particles.push_back(room.Place(kinds[n % 5], 185 + (n * 29) % 80, 195 + (n * 17) % 60));
    Begin();
    for (size_t n = 0; n < particles.size(); ++n) {
        const double frames = Call(camera, "sprite_get_number", {room.Get(particles[n], "sprite_index")});
        room.Set(particles[n], "image_index", double(n % size_t(frames)));
        if (n % 7 == 0) room.Set(particles[n], "y", room.Get(particles[n], "y") + 0.5);
    }
    size_t allCast = 0;
    for (const int every : {1, 3, 0}) {
        SCOPED_TRACE(every);
        for (size_t n = 0; n < particles.size(); ++n) {
            const bool casts = every != 0 && n % size_t(every) == 0;
            room.Set(particles[n], "shadowLength", casts ? 4 : 0);
        }
        const SurfacePixels planned = Walked(true);
        const size_t hidden = shadows::HiddenParticles();
        if (every == 1) allCast = hidden;
        EXPECT_GT(hidden, 50u);
        EXPECT_EQ(hidden, allCast);
        const auto [differ, dark] = Compare(planned, Walked(false));
        EXPECT_EQ(differ, 0);
        if (every != 0) {
            EXPECT_GT(dark, 0);
        }
    }
}

// A small puff under a big puff made before it (so drawn after it): the small
// one is left out only while everything stands as the pass found it. Moved or
// changed itself, drawn out of the room's order, or after a particle's step
// (which here moves the big puff off it), it is drawn; the picture is always
// the one with every particle and shadow drawn whole. The big puff casts no
// shadow, whose strip alone would show where it stood.
TEST_F(Shadows, AParticleIsLeftOutOnlyWhileTheWalkFindsEverythingAsThePassPlanned) {
    const int32_t big = room.Place("oParticleBigPuff", 200, 150);
    const int32_t small = room.Place("oParticlePuff", 202, 151);
    Begin();
    room.Set(big, "shadowLength", 0);
    const auto draw = [&](int32_t p) { qbl_Object_oParticlePuff_Draw_0(room.Instance(p), room.Instance(p)); };
    const struct {
        const char* name;
        std::function<void()> between;
        size_t hidden;
    } kRows[] = {
        {"as the pass found it", [] {}, 1},
        {"the small one moved out", [&] { room.Set(small, "x", 240); }, 0},
        {"the small one's frame changed", [&] { room.Set(small, "image_index", 2); }, 0},
        {"the big one drawn first, out of order", [&] { draw(big); }, 0},
        {"a step moved the big one off",
         [&] {
             room.Set(big, "xSpd", 30);
             room.Set(big, "partSpeed", 0);
             room.Run(big, qbl_Script_scParticleStep);
         },
         0},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        const auto reset = [&] {
            for (int32_t p : {big, small}) {
                room.Set(p, "image_index", 0);
                room.Set(p, "xSpd", 0);
                room.Set(p, "xDec", 0);
                room.Set(p, "partImage", 0);
            }
            room.Set(big, "x", 200);
            room.Set(small, "x", 202);
        };
        reset();
        const SurfacePixels planned = Walked(true, r.between);
        EXPECT_EQ(shadows::HiddenParticles(), r.hidden);
        reset();
        const auto [differ, dark] = Compare(planned, Walked(false, r.between));
        EXPECT_EQ(differ, 0);
        EXPECT_GT(dark, 0);
    }
}

}  // namespace
