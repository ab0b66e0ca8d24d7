// The generated art reads: the main menu's labels are words in their colours
// where the page draws them, a lit label is the same word in white, button
// prompts and animation frames differ, the figure shows its wand, and a
// wall's frame shows which of its sides are open.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/entries.h"
#include "game/game_data_fixture.h"
#include "game/play_room.h"
#include "game/save_area.h"
#include "game/surface_pixels.h"
#include "runner/audio/audio_system.h"
#include "tools/font_render.h"
#include "tools/placeholder_art.h"
#include "tools/plomwick_game.h"
#include "tools/readable_art.h"

namespace {

using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr uint32_t kPurpleArgb = 0xFF000000u | qbw::kLabelPurple, kWhiteArgb = 0xFF000000u | qbw::kLabelWhite;

// The ink of a label in the box a sprite of 114 x 21 with origin (52, 10) covers at (x, y).
struct Label {
    int purple = 0, white = 0;
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;  // of the coloured pixels
    std::vector<bool> ink;                                       // purple or white, row by row
};

Label ReadLabel(const SurfacePixels& p, int x, int y) {
    Label l;
    for (int yy = y - 10; yy <= y + 10; ++yy) {
        for (int xx = x - 52; xx <= x + 61; ++xx) {
            const uint32_t c = p.At(xx, yy);
            const bool purple = c == kPurpleArgb, white = c == kWhiteArgb;
            l.purple += purple;
            l.white += white;
            l.ink.push_back(purple || white);
            if (!purple && !white) continue;
            l.left = std::min(l.left, xx);
            l.right = std::max(l.right, xx);
            l.top = std::min(l.top, yy);
            l.bottom = std::max(l.bottom, yy);
        }
    }
    return l;
}

class MenuArt : public game_test::SpriteDrawingRoom {
protected:
    void Begin() {
        Audio_SetEnabled(false);
        menu = room.Place("oMainMenu", 0, 0);
        for (const char* name : {"rmSplashScreen", "rmMainMenu", "rmMainShaft"}) room.AddRoom(name);
        game_test::PresetSetUpGlobals(room, 1024, 3808);
        for (const char* zero : {"inputMethod", "displayFullscreen", "SFXgain", "MUSgain"}) room.Preset(zero, 0);
        room.Preset("font", -1);
        room.BeforeFirstRoom([this] {
            folders.Install();
            qbl::SetGlobalText(qbl::v::saveName, "save.sav");
            qbl::SetGlobalText(qbl::v::versionNumber, "1.12");
        });
        room.Start();
        surface = Call(menu, "surface_create", {640, 360});
        room.SetGlobal("surfGUI", surface);
    }
    void TearDown() override {
        SpriteDrawingRoom::TearDown();
        Audio_SetEnabled(true);
    }
    // The menu's page drawn at rest (no slide) with the cursor on `item`, read back.
    SurfacePixels Page(double page, double item) {
        for (const char* offset : {"yOffset", "logoOffset", "optionOffset", "titleOffset"}) room.Set(menu, offset, 0);
        room.Set(menu, "guiPage", page);
        room.Set(menu, "guiItem", item);
        Clear(menu, surface, 0, 0);
        room.Run(menu, qbl_Script_scMainMenuDraw);
        return SurfacePixels(surface);
    }

    game_test::SaveArea save;
    game_test::GameFolders folders{save.Path(""), save.Path("")};
    int32_t menu = -1;
    double surface = -1;
};

// cx 448, cy 180: the main page's items at y 210, 235, 260, 285 and the quit page's at 210, 235, 260.
TEST_F(MenuArt, EachLabelIsItsWordInPurpleOrLitWhiteCentredWhereThePagePutsIt) {
    Begin();
    struct Item {
        const char* what;
        double page, item;
        int y;
        bool lit;
    } const items[] = {
        {"NEW GAME lit", 0, 1, 235, true}, {"OPTIONS", 0, 1, 260, false}, {"QUIT", 0, 1, 285, false},
        {"QUIT heading", 3, 0, 210, false}, {"NO lit", 3, 0, 235, true},  {"YES", 3, 0, 260, false},
        {"NEW GAME", 0, 2, 235, false},     {"OPTIONS lit", 0, 2, 260, true},
    };
    std::vector<std::vector<bool>> words;
    for (const Item& it : items) {
        SCOPED_TRACE(it.what);
        const Label l = ReadLabel(Page(it.page, it.item), 448, it.y);
        EXPECT_GT(it.lit ? l.white : l.purple, 30) << "the word's pixels";
        EXPECT_EQ(it.lit ? l.purple : l.white, 0) << "and no pixel of the other colour";
        // The word's ink stands about the origin (448, y).
        EXPECT_NEAR((l.left + l.right) / 2.0, 448, 3);
        EXPECT_NEAR((l.top + l.bottom) / 2.0, it.y, 3);
        words.push_back(l.ink);
    }
    // Lit or not, a word keeps its shape; different words differ.
    EXPECT_EQ(words[0], words[6]) << "NEW GAME";
    EXPECT_EQ(words[1], words[7]) << "OPTIONS";
    EXPECT_EQ(words[2], words[3]) << "QUIT";
    const std::set<std::vector<bool>> distinct(words.begin(), words.begin() + 6);
    EXPECT_EQ(distinct.size(), 5u) << "NEW GAME, OPTIONS, QUIT, NO and YES";
}

// All 22 frames of the labels, each drawn alone: ten words and QUIT, each
// purple, then the same shapes white.
TEST_F(MenuArt, TheLabelsFramesAreElevenWordsEachAlsoLit) {
    Begin();
    const double sprite = GameRoom::SpriteIndex("sMenuElements");
    std::vector<Label> frames;
    for (int f = 0; f < 22; ++f) {
        const SurfacePixels p = Drawn(menu, 128, 32, [&] { Call(menu, "draw_sprite", {sprite, double(f), 60, 14}); });
        frames.push_back(ReadLabel(p, 60, 14));
    }
    std::set<std::vector<bool>> words;
    for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20}) {
        const int lit = f == 20 ? 21 : f + 10;
        EXPECT_GT(frames[size_t(f)].purple, 20) << f;
        EXPECT_EQ(frames[size_t(f)].white, 0) << f;
        EXPECT_EQ(frames[size_t(lit)].purple, 0) << lit;
        EXPECT_EQ(frames[size_t(lit)].ink, frames[size_t(f)].ink) << "frame " << lit << " is frame " << f << " in white";
        words.insert(frames[size_t(f)].ink);
    }
    EXPECT_EQ(words.size(), 11u);
}

struct Generator {
    Generator() {
        std::string error;
        EXPECT_TRUE(words.Open(std::string(QB_FONT_FOLDER) + "/DejaVuSans-Bold.ttf", 14, false, &error)) << error;
    }
    const qbw::SpriteDesc& Desc(const std::string& name) const {
        for (const qbw::SpriteDesc& s : game_test::Game().desc.sprites) {
            if (s.name == name) return s;
        }
        ADD_FAILURE() << "no sprite " << name;
        return game_test::Game().desc.sprites.front();
    }
    qbw::Image Frame(const std::string& name, int32_t f) { return qbw::SpriteFrame(Desc(name), f, nullptr, &words); }
    qbw::GlyphRenderer words;
};

int Inked(const qbw::Image& img) {
    int n = 0;
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) n += img.At(x, y)[3] != 0;
    }
    return n;
}

TEST(ReadableArt, EveryDrawnAnimationChangesFromFrameToFrame) {
    ASSERT_TRUE(game_test::Game().descError.empty()) << game_test::Game().descError;
    Generator gen;
    int sprites = 0;
    for (const qbw::SpriteDesc& s : game_test::Game().desc.sprites) {
        if (!qbw::IsDrawnArt(s.art)) continue;
        ++sprites;
        qbw::Image previous = gen.Frame(s.name, 0);
        EXPECT_GT(Inked(previous), 0) << s.name << " frame 0 is blank";
        for (int32_t f = 1; f < s.frames; ++f) {
            qbw::Image img = gen.Frame(s.name, f);
            EXPECT_NE(img.rgba, previous.rgba) << s.name << " frames " << f - 1 << " and " << f;
            previous = std::move(img);
        }
    }
    EXPECT_GT(sprites, 90) << "the menus, the figure, blocks, doors, keys, walls and the rest";
}

// Eight frames per input method: four different caps, each pressed one pixel lower.
TEST(ReadableArt, ButtonPromptsShowFourCapsPressedOnePixelLower) {
    Generator gen;
    const auto topRow = [](const qbw::Image& img) {
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                if (img.At(x, y)[3] != 0) return y;
            }
        }
        return -1;
    };
    for (int method = 0; method < 3; ++method) {
        std::set<std::vector<uint8_t>> caps;
        for (int k = 0; k < 8; k += 2) {
            const qbw::Image up = gen.Frame("sButtonIcons", method * 8 + k), down = gen.Frame("sButtonIcons", method * 8 + k + 1);
            EXPECT_EQ(topRow(down), topRow(up) + 1) << "method " << method << " button " << k / 2;
            caps.insert(up.rgba);
        }
        EXPECT_EQ(caps.size(), 4u) << "method " << method;
    }
}

// The figure with the wand has the wand's gold tip; without it, none.
TEST(ReadableArt, TheFigureShowsWhetherItHoldsTheWand) {
    Generator gen;
    const auto tips = [](const qbw::Image& img) {
        int n = 0;
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                const uint8_t* p = img.At(x, y);
                n += p[3] && p[0] == 0xFF && p[1] == 0xF0 && p[2] == 0x80;
            }
        }
        return n;
    };
    for (const char* with : {"sPlayer_Idle", "sPlayer_Run", "sPlayer_Jump"}) EXPECT_GT(tips(gen.Frame(with, 0)), 0) << with;
    for (const char* without : {"sPlayer_NoWand_Idle", "sPlayer_NoWand_Run", "sPlayer_NoWand_Jump"})
        EXPECT_EQ(tips(gen.Frame(without, 0)), 0) << without;
}

// The wall tiling's table: frame k has its neighbours on these sides, and
// every other side shows the dark rim of an open edge along its middle.
TEST(ReadableArt, WallFramesShowTheirOpenSides) {
    Generator gen;
    const char* const sides[16] = {"LRUD", "", "LR", "UD", "LRD", "LUD", "LRU", "RUD", "RD", "LD", "LU", "RU", "D", "L", "U", "R"};
    for (const char* sprite : {"sWall_Tiles_1", "sWall_Tiles_Spikes"}) {
        const qbw::SpriteDesc& d = gen.Desc(sprite);
        for (int f = 0; f < 16; ++f) {
            const qbw::Image img = gen.Frame(sprite, f);
            const auto dark = [&](int x, int y) {
                const uint8_t* p = img.At(d.xOrigin + x, d.yOrigin + y);
                return p[3] == 255 && p[0] == 0x1C && p[1] == 0x10 && p[2] == 0x26;
            };
            const std::string has = sides[f];
            EXPECT_EQ(dark(0, 15), has.find('L') == std::string::npos) << sprite << " frame " << f << " left";
            EXPECT_EQ(dark(31, 15), has.find('R') == std::string::npos) << sprite << " frame " << f << " right";
            EXPECT_EQ(dark(15, 0), has.find('U') == std::string::npos) << sprite << " frame " << f << " up";
            EXPECT_EQ(dark(15, 31), has.find('D') == std::string::npos) << sprite << " frame " << f << " down";
        }
    }
}

// A plant is an opaque shape on clear ground: the plant shadow keeps only
// texels whose alpha is 0.9 or more, so every texel is either clear or whole;
// its corners are clear and its foot stands on the origin, the middle of the
// bottom edge.
TEST(ReadableArt, PlantsAreOpaqueShapesOnClearGroundStandingOnTheirFoot) {
    Generator gen;
    int plants = 0;
    for (const qbw::SpriteDesc& s : game_test::Game().desc.sprites) {
        if (s.art.rfind("plant ", 0) != 0) continue;
        ++plants;
        const qbw::Image img = gen.Frame(s.name, 0);
        int clear = 0, whole = 0;
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                const uint8_t a = img.At(x, y)[3];
                clear += a == 0;
                whole += a == 255;
            }
        }
        EXPECT_EQ(clear + whole, img.width * img.height) << s.name;
        EXPECT_GT(whole, img.width * img.height / 8) << s.name;
        EXPECT_GT(clear, img.width * img.height / 4) << s.name;
        EXPECT_EQ(img.At(0, 0)[3], 0) << s.name;
        EXPECT_EQ(img.At(img.width - 1, 0)[3], 0) << s.name;
        EXPECT_EQ(s.yOrigin, img.height) << s.name;
        EXPECT_TRUE(img.At(s.xOrigin - 1, img.height - 1)[3] == 255 || img.At(s.xOrigin, img.height - 1)[3] == 255) << s.name;
    }
    EXPECT_EQ(plants, 13);
}

// The particles, the dust, the orb and the glow keep clear corners round
// their shapes (particles cast shadows from their sprite); the sparkle and the
// dust are grey, so their tints show; the restart prompt's fill spans the whole
// width, as the hold reveals it from the left.
TEST(ReadableArt, PlayArtKeepsItsShapesTintsAndFill) {
    Generator gen;
    const struct {
        const char* sprite;
        bool grey;
    } kShapes[] = {{"sParticles_Sparks", true}, {"sAmbientParticles", true}, {"sParticles_Puff", false},
                   {"sParticles_Fire1", false}, {"sParticles_Fire2", false},  {"sParticles_Splash", false},
                   {"sParticles_BigPuff", false}, {"sOrb", false},             {"sPickupGlow", true}};
    for (const auto& k : kShapes) {
        const qbw::SpriteDesc& d = gen.Desc(k.sprite);
        for (int32_t f = 0; f < d.frames; ++f) {
            const qbw::Image img = gen.Frame(k.sprite, f);
            for (const auto& [x, y] : {std::pair{0, 0}, {d.width - 1, 0}, {0, d.height - 1}, {d.width - 1, d.height - 1}}) {
                EXPECT_EQ(img.At(x, y)[3], 0) << k.sprite << " frame " << f << " corner " << x << "," << y;
            }
            for (int32_t y = 0; y < img.height && k.grey; ++y) {
                for (int32_t x = 0; x < img.width; ++x) {
                    const uint8_t* p = img.At(x, y);
                    EXPECT_TRUE(p[3] == 0 || (p[0] == p[1] && p[1] == p[2])) << k.sprite << " frame " << f;
                }
            }
        }
    }
    for (int32_t method = 0; method < 3; ++method) {
        const qbw::Image fill = gen.Frame("sRestart", 3 * method + 2);
        for (int32_t x = 0; x < fill.width; ++x) {
            for (int32_t y = 0; y < fill.height; ++y) EXPECT_EQ(fill.At(x, y)[3], 255) << "method " << method << " at " << x << "," << y;
        }
    }
}

// Mean luminance and its spread (standard deviation) over a frame's opaque pixels.
struct Tone {
    double mean = 0, spread = 0;
};
Tone ToneOf(const qbw::Image& img) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            if (p[3] == 0) continue;
            const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            sum += l;
            squares += l * l;
            ++n;
        }
    }
    if (n == 0) return {};
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// The background's bricks stay behind the play layer: every frame of a
// design's bricks is darker and flatter than every wall tile of that design
// (the tiling's frames 0-15), and the frames differ from one another.
TEST(ReadableArt, BackgroundBricksAreDarkerAndFlatterThanTheirDesignsWalls) {
    Generator gen;
    const struct {
        const char* bricks;
        std::vector<const char*> walls;
    } kDesigns[] = {
        {"sBGBrick_Sewer", {"sWall_Tiles_1", "sWall_Tiles_2", "sWall_Tiles_3"}},
        {"sBGBrick_Grass", {"sWall_Tiles_Grass", "sWall_Tiles_Grass_2"}},
        {"sBGBrick_Library", {"sWall_Tiles_Library", "sWall_Tiles_Library_2", "sWall_Tiles_Library2"}},
    };
    for (const auto& d : kDesigns) {
        SCOPED_TRACE(d.bricks);
        Tone wall{1e9, 1e9};
        for (const char* w : d.walls) {
            for (int32_t f = 0; f < 16; ++f) {
                const Tone t = ToneOf(gen.Frame(w, f));
                wall = {std::min(wall.mean, t.mean), std::min(wall.spread, t.spread)};
            }
        }
        std::set<std::vector<uint8_t>> frames;
        const int32_t count = gen.Desc(d.bricks).frames;
        for (int32_t f = 0; f < count; ++f) {
            const qbw::Image img = gen.Frame(d.bricks, f);
            EXPECT_EQ(Inked(img), 16 * 16) << "frame " << f << " fills its cell";
            const Tone t = ToneOf(img);
            EXPECT_LT(t.mean, wall.mean) << "frame " << f;
            EXPECT_LT(t.spread, wall.spread) << "frame " << f;
            frames.insert(img.rgba);
        }
        EXPECT_EQ(frames.size(), size_t(count));
    }
}

// The frame's shape: which of its pixels are drawn.
std::vector<bool> ShapeOf(const qbw::Image& img) {
    std::vector<bool> shape;
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) shape.push_back(img.At(x, y)[3] != 0);
    }
    return shape;
}

int TopRow(const qbw::Image& img) {
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            if (img.At(x, y)[3] != 0) return y;
        }
    }
    return -1;
}

qbw::Image Mirrored(const qbw::Image& img) {
    qbw::Image out(img.width, img.height);
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) std::copy_n(img.At(x, y), 4, out.At(img.width - 1 - x, y));
    }
    return out;
}

// Every piece a player must tell apart, the bucket lift, the shrine, the map
// and the ending's scenes has a drawing of its own, not the patterned stand-in;
// a piece drawn in two states shows which one it is in: a lock block locked
// covers far more of its cell than open, a button pressed (the floor and the
// elevator button share the sprites) sinks, a catcher hit, a lamp on and a
// repeater holding the orb are brighter, the bucket ridden and the rope while
// the bucket is controlled differ; a laser maker's drawing is not the same
// mirrored, so it shows which way it fires. Pieces that cast their shadow
// from a shape smaller than their frame keep their top corners clear.
TEST(ReadableArt, EveryPieceIsDrawnAndShowsItsState) {
    Generator gen;
    enum class State { One, Covers, Sinks, Lights, Differs, Points };
    const struct {
        const char* sprite;
        State state;
        int32_t from, to;        // the two states' frames
        const char* toSprite;    // the second state's sprite, when it is another
        bool clearCorners;
    } kPieces[] = {
        {"sBlockLock", State::Covers, 0, 3, nullptr, false},
        {"sBlockLockGrass", State::Covers, 0, 3, nullptr, false},
        {"sBlockLockLibrary", State::Covers, 0, 3, nullptr, false},
        {"sButton", State::Sinks, 0, 1, nullptr, true},
        {"sButtonGrass", State::Sinks, 0, 1, nullptr, true},
        {"sButtonLibrary", State::Sinks, 0, 1, nullptr, true},
        {"sLaserCatcherSewer", State::Lights, 0, 1, nullptr, false},
        {"sLaserCatcherGrass", State::Lights, 0, 1, nullptr, false},
        {"sLaserCatcherLibrary", State::Lights, 0, 1, nullptr, false},
        {"sLaserCatcherLibrary2", State::Lights, 0, 1, nullptr, false},
        {"sLaserMakerSewer", State::Points, 0, 0, nullptr, false},
        {"sLaserMakerGrass", State::Points, 0, 0, nullptr, false},
        {"sLaserMakerLibrary", State::Points, 0, 0, nullptr, false},
        {"sLaserMakerLibrary2", State::Points, 0, 0, nullptr, false},
        {"sRepeater_Empty", State::Lights, 0, 0, "sRepeater_Full", true},
        {"sRepeater_Full", State::One, 0, 0, nullptr, true},
        {"sRepeaterDir", State::One, 0, 0, nullptr, true},
        {"sElevatorLight", State::Lights, 0, 1, nullptr, true},
        {"sBucket", State::Differs, 0, 1, nullptr, true},
        {"sRope", State::Differs, 0, 1, nullptr, false},
        {"sUpIndicator", State::One, 0, 0, nullptr, true},
        {"sPlayerOnlySewer", State::One, 0, 0, nullptr, false},
        {"sPlayerOnlyGrass", State::One, 0, 0, nullptr, false},
        {"sPlayerOnlyLibrary", State::One, 0, 0, nullptr, false},
        {"sPlayerOnlyLibrary2", State::One, 0, 0, nullptr, false},
        {"sBlockOnlyWall", State::One, 0, 0, nullptr, false},
        {"sSpiderWeb", State::One, 0, 0, nullptr, false},
        {"sMetalPlate", State::One, 0, 0, nullptr, false},
        {"sShrine_Fountain", State::One, 0, 0, nullptr, true},
        {"sBunnySign", State::One, 0, 0, nullptr, true},
        {"sMap", State::One, 0, 0, nullptr, false},
        {"sMapRooms", State::One, 0, 0, nullptr, false},
        {"sEnd", State::One, 0, 0, nullptr, false},
        {"sEndWell", State::One, 0, 0, nullptr, true},
        {"sEnd_Castle", State::One, 0, 0, nullptr, true},
    };
    for (const auto& p : kPieces) {
        SCOPED_TRACE(p.sprite);
        const qbw::SpriteDesc& d = gen.Desc(p.sprite);
        EXPECT_TRUE(qbw::IsDrawnArt(d.art)) << "drawn as \"" << d.art << "\"";
        const qbw::Image from = gen.Frame(p.sprite, p.from);
        const qbw::Image to = gen.Frame(p.toSprite ? p.toSprite : p.sprite, p.to);
        switch (p.state) {
            case State::Covers:
                EXPECT_GT(Inked(to), 2 * Inked(from));
                break;
            case State::Sinks:
                EXPECT_GT(TopRow(to), TopRow(from) + 2);
                break;
            case State::Lights:
                EXPECT_GT(ToneOf(to).mean, ToneOf(from).mean + 8);
                break;
            case State::Differs:
                EXPECT_NE(to.rgba, from.rgba);
                break;
            case State::Points:
                EXPECT_NE(Mirrored(from).rgba, from.rgba);
                break;
            case State::One:
                break;
        }
        if (p.clearCorners) {
            EXPECT_EQ(from.At(0, 0)[3], 0);
            EXPECT_EQ(from.At(from.width - 1, 0)[3], 0);
        }
    }
}

// The repeater's aim arrow is frame round(aimDir / 45), drawn unrotated, with
// aimDir counted anticlockwise from the right on a screen whose y grows
// downward: seen from the sprite's origin, the middle of frame k's drawn
// pixels lies 45 k degrees that way, so a set drawn flipped or mirrored fails.
TEST(ReadableArt, TheRepeatersAimArrowPointsTheWayItsFrameAims) {
    Generator gen;
    const qbw::SpriteDesc& d = gen.Desc("sRepeaterDir");
    ASSERT_EQ(d.frames, 8);
    for (int32_t k = 0; k < 8; ++k) {
        const qbw::Image img = gen.Frame("sRepeaterDir", k);
        double sx = 0, sy = 0;
        int n = 0;
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                if (img.At(x, y)[3] == 0) continue;
                sx += x + 0.5 - d.xOrigin;
                sy += y + 0.5 - d.yOrigin;
                ++n;
            }
        }
        ASSERT_GT(n, 0) << "frame " << k;
        const double mx = sx / n, my = sy / n;
        EXPECT_GT(std::hypot(mx, my), 3) << "frame " << k << " points away from its middle";
        const double degrees = std::atan2(-my, mx) * 180 / M_PI, off = std::remainder(degrees - 45.0 * k, 360.0);
        EXPECT_LT(std::abs(off), 10) << "frame " << k << " points at " << degrees << " degrees";
    }
}

// One sprite marks every aligner, in grass, library and second-library rooms:
// it is a guide and no solid. Most of its cell is clear and what it draws is
// opaque (the room draws only opaque texels); laid over each design's
// backdrop it moves the cell's tone by a small part of what that design's
// wall does, and its lines stand at most half as far from the backdrop's
// tone as the wall.
TEST(ReadableArt, TheAlignersGuideIsMostlyClearAndFaintOnEveryBackdrop) {
    Generator gen;
    const qbw::Image guide = gen.Frame("sCameraRegion", 0);
    const int cells = guide.width * guide.height;
    int clear = 0, opaque = 0;
    for (int32_t y = 0; y < guide.height; ++y) {
        for (int32_t x = 0; x < guide.width; ++x) {
            clear += guide.At(x, y)[3] == 0;
            opaque += guide.At(x, y)[3] == 255;
        }
    }
    EXPECT_EQ(clear + opaque, cells) << "clear or opaque";
    EXPECT_GE(clear, cells * 85 / 100);
    EXPECT_GT(opaque, 0);
    const auto tone = [](const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    const struct {
        const char* bricks;
        const char* wall;
    } kDesigns[] = {{"sBGBrick_Grass", "sWall_Tiles_Grass"},
                    {"sBGBrick_Library", "sWall_Tiles_Library"},
                    {"sBGBrick_Library", "sWall_Tiles_Library2"},
                    {"sBGBrick_Sewer", "sWall_Tiles_1"}};
    for (const auto& d : kDesigns) {
        SCOPED_TRACE(d.wall);
        const int32_t side = gen.Desc(d.bricks).width;
        double bare = 0, covered = 0, lines = 0;
        for (int32_t y = 0; y < guide.height; ++y) {
            for (int32_t x = 0; x < guide.width; ++x) {
                const qbw::Image brick = gen.Frame(d.bricks, (x / side + 2 * (y / side)) % gen.Desc(d.bricks).frames);
                const double back = tone(brick.At(x % side, y % side)), front = tone(guide.At(x, y));
                const bool drawn = guide.At(x, y)[3] != 0;
                bare += back;
                covered += drawn ? front : back;
                lines += drawn ? front : 0;
            }
        }
        bare /= cells;
        covered /= cells;
        lines /= std::max(opaque, 1);
        const double wall = ToneOf(gen.Frame(d.wall, 1)).mean;
        EXPECT_LT(std::abs(covered - bare), std::abs(wall - bare) / 10) << "the cell's tone " << covered << " on " << bare << ", a wall's " << wall;
        EXPECT_LT(std::abs(lines - bare), std::abs(wall - bare) / 2) << "the lines' tone " << lines << " on " << bare << ", a wall's " << wall;
    }
}

// The tone of the colour a frame shows most.
double MainTone(const qbw::Image& img) {
    std::map<uint32_t, int> counts;
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            const uint8_t* p = img.At(x, y);
            if (p[3] != 0) ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == counts.end()) return 0;
    const uint32_t c = most->first;
    return 0.2126 * (c >> 16) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF);
}

// A kind of piece has one shape in every design (only its colours change),
// and each design's piece stands apart from that design's walls: the colour
// it shows most is far in tone from the one a whole wall cell shows most.
TEST(ReadableArt, PiecesTakeTheirDesignsColoursAndStandApartFromItsWalls) {
    Generator gen;
    const char* const kWalls[] = {"sWall_Tiles_1", "sWall_Tiles_Grass", "sWall_Tiles_Library", "sWall_Tiles_Library2"};
    const std::vector<const char*> kKinds[] = {
        {"sBlockLock", "sBlockLockGrass", "sBlockLockLibrary"},
        {"sButton", "sButtonGrass", "sButtonLibrary"},
        {"sLaserMakerSewer", "sLaserMakerGrass", "sLaserMakerLibrary", "sLaserMakerLibrary2"},
        {"sLaserCatcherSewer", "sLaserCatcherGrass", "sLaserCatcherLibrary", "sLaserCatcherLibrary2"},
        {"sPlayerOnlySewer", "sPlayerOnlyGrass", "sPlayerOnlyLibrary", "sPlayerOnlyLibrary2"},
    };
    for (const auto& kind : kKinds) {
        const int32_t frames = gen.Desc(kind[0]).frames;
        for (int32_t f = 0; f < frames; ++f) {
            std::set<std::vector<uint8_t>> looks;
            for (size_t design = 0; design < kind.size(); ++design) {
                SCOPED_TRACE(std::string(kind[design]) + " frame " + std::to_string(f));
                const qbw::Image piece = gen.Frame(kind[design], f);
                EXPECT_EQ(ShapeOf(piece), ShapeOf(gen.Frame(kind[0], f)));
                looks.insert(piece.rgba);
                EXPECT_GT(std::abs(MainTone(piece) - MainTone(gen.Frame(kWalls[design], 0))), 40.0);
            }
            EXPECT_EQ(looks.size(), kind.size()) << kind[0] << " frame " << f << ": each design its own colours";
        }
    }
}

// The chunks of a written data file by name (the FORM's own header left out).
std::map<std::string, std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& file) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        const std::string name(reinterpret_cast<const char*>(&file[at]), 4);
        const size_t end = std::min(file.size(), at + 8 + size);
        out[name].assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

// The drawn art changes pixels only: written with every sprite patterned
// instead, the file differs in its pages and their entries and nowhere else,
// so sizes, origins, frame counts, boxes and masks are the description's.
TEST(ReadableArt, TheDrawingsChangeOnlyThePages) {
    ASSERT_TRUE(game_test::Game().descError.empty()) << game_test::Game().descError;
    qbw::GameDescription patterned = game_test::Game().desc;
    int drawn = 0;
    for (qbw::SpriteDesc& s : patterned.sprites) {
        if (!qbw::IsDrawnArt(s.art)) continue;
        s.art = "pattern";
        ++drawn;
    }
    ASSERT_GT(drawn, 0);
    qbw::BuildOptions opt;
    opt.fontFolder = QB_FONT_FOLDER;
    opt.shaderFolder = std::string(QB_GAME_ASSETS) + "/shaders";
    qbw::BuiltGame built;
    std::string error;
    ASSERT_TRUE(qbw::BuildGame(patterned, opt, &built, &error)) << error;
    const auto plain = Chunks(qbw::WriteGameData(built.data)), ours = Chunks(game_test::Game().pristine);
    ASSERT_EQ(plain.size(), ours.size());
    for (const auto& [name, bytes] : ours) {
        ASSERT_TRUE(plain.count(name)) << name;
        if (name == "TXTR" || name == "TPAG") {
            EXPECT_NE(bytes, plain.at(name)) << name;
        } else if (name == "AUDO") {
            // After the pages: its list of places moves with their size, the sounds stay.
            ASSERT_EQ(bytes.size(), plain.at(name).size());
            uint32_t count;
            std::memcpy(&count, bytes.data(), 4);
            const auto list = static_cast<std::ptrdiff_t>(4 + 4 * size_t(count));
            EXPECT_TRUE(std::equal(bytes.begin() + list, bytes.end(), plain.at(name).begin() + list)) << name;
        } else {
            EXPECT_EQ(bytes, plain.at(name)) << name;
        }
    }
}

}  // namespace
