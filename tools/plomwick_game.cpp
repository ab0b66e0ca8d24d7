/*
 * Turns a game description into the tables, texture pages and sound files of a built game, in one
 * pass per kind of asset. The passes share two growing lists, the code names and the page items,
 * and an entry's position in its list is the number other records store for it. So both lists are
 * append-only, and the order of the passes is part of the result: scripts, object events and room
 * code number the code entries, while sprites, backgrounds and fonts number the pictures. Packing
 * has to wait until the last picture is in. A pass that can fail returns false, and the build
 * stops there.
 */
#include "tools/plomwick_game.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/font_render.h"
#include "tools/placeholder_art.h"
#include "tools/readable_art.h"
#include "tools/texture_pages.h"

namespace qbw {

namespace {

// The position here is the event type number that ParseEventKey hands out, so "Step" gives 3 and
// "Collision" gives 4. Reordering the names would renumber the events of the objects.
constexpr const char* kEventNames[kEventTypes] = {"Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard",
                                                 "Mouse", "Other", "Draw", "KeyPress", "KeyRelease", "Trigger"};
// Side lengths of the two texture pages. BuildGame passes them in this order, which makes the
// large page 0 and the small one 1.
constexpr int32_t kMainPage = 2048, kSmallPage = 32;

// Every sprite frame, background and font atlas, in that order, as page items.
struct Pictures {
    // Sprite frames, backgrounds and fonts store positions in this list, so nothing may be removed
    // or inserted once added.
    std::vector<PageItem> items;
    std::vector<std::vector<int32_t>> spriteFrames;  // item of each frame, by sprite
    std::vector<int32_t> backgroundItem, fontItem;
};

// Appends one sprite per description, in order, and one page item per frame. The two renderers
// outlive the loop so that each font file is opened at most once.
bool MakeSprites(const GameDescription& d, const BuildOptions& opt, Pictures* pics, GameData* g, std::string* error) {
    GlyphRenderer glyphs, words;
    bool glyphsOpen = false, wordsOpen = false;
    for (const SpriteDesc& s : d.sprites) {
        // Opened at the first sprite that needs it, so a description without glyph art builds
        // without this font file. The bold font below works the same way.
        if (s.art == "glyphs" && !glyphsOpen) {
            if (!glyphs.Open(opt.fontFolder + "/DejaVuSans.ttf", 14, false, error)) return false;
            glyphsOpen = true;
        }
        // The drawn arts' words, crisp (no smoothing) so each pixel keeps its colour.
        if (s.art != "glyphs" && !wordsOpen && IsDrawnArt(s.art)) {
            if (!words.Open(opt.fontFolder + "/DejaVuSans-Bold.ttf", 14, false, error)) return false;
            wordsOpen = true;
        }
        Sprite spr;
        spr.name = s.name;
        spr.width = s.width;
        spr.height = s.height;
        spr.xOrigin = s.xOrigin;
        spr.yOrigin = s.yOrigin;
        spr.bboxLeft = s.left;
        spr.bboxTop = s.top;
        spr.bboxRight = s.right;
        spr.bboxBottom = s.bottom;
        spr.bboxMode = s.boxGiven ? 2 : 0;
        // One full-rectangle mask over the box (none of it when the box is empty).
        std::vector<uint8_t> mask(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
        // Both edges of the box are inclusive. In a frame 8 wide, a box with left 2, right 5 and
        // top and bottom 1 sets bytes 10 to 13.
        for (int32_t y = s.top; y <= s.bottom && !s.boxEmpty; ++y) {
            for (int32_t x = s.left; x <= s.right; ++x) mask[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = 1;
        }
        spr.masks.push_back(std::move(mask));
        // An empty box (sMaskNone) is reordered into a real one by the instance's
        // box, so only its empty mask, tested precisely, keeps it meeting nothing.
        spr.precise = s.boxEmpty;
        // The single white pixel goes on the small page, with nothing else there.
        const int16_t page = (s.width == 1 && s.height == 1) ? 1 : 0;
        std::vector<int32_t> frames;
        for (int32_t f = 0; f < s.frames; ++f) {
            // The size before the push is the index the new item will get: with 10 items present,
            // a sprite of three frames gets 10, 11 and 12.
            frames.push_back(static_cast<int32_t>(pics->items.size()));
            spr.frames.push_back(static_cast<int32_t>(pics->items.size()));
            // A font not opened yet goes in as null. Once open, it is also passed for later
            // sprites whose art has no use for it.
            pics->items.push_back(CropToContent(SpriteFrame(s, f, glyphsOpen ? &glyphs : nullptr, wordsOpen ? &words : nullptr), page));
        }
        pics->spriteFrames.push_back(frames);
        g->sprites.push_back(std::move(spr));
    }
    return true;
}

// Draws each font's character range into one atlas, which becomes a single page item and is not
// cropped as sprite frames are. The renderer is new for each font, since face and size may differ.
bool MakeFonts(const GameDescription& d, const BuildOptions& opt, Pictures* pics, GameData* g, std::string* error) {
    for (const FontDesc& f : d.fonts) {
        GlyphRenderer r;
        Image atlas;
        Font font;
        // Rendering is tried only after the font has opened. Whichever step fails leaves its
        // message in error, and the font's name is then put in front of it.
        if (!r.Open(opt.fontFolder + "/" + f.face, f.size, false, error) || !r.RenderRange(f.first, f.last, &atlas, &font.glyphs, error)) {
            *error = "font " + f.name + ": " + *error;
            return false;
        }
        font.name = f.name;
        // Drops the file extension: "DejaVuSans.ttf" becomes "DejaVuSans". A name without a dot is
        // kept whole, because rfind then returns npos.
        font.displayName = f.face.substr(0, f.face.rfind('.'));
        font.size = f.size;
        font.first = static_cast<uint16_t>(f.first);
        font.last = f.last;
        font.charset = 1;
        font.antialias = 0;
        font.page = static_cast<int32_t>(pics->items.size());
        PageItem item;
        // The size is copied before the atlas is moved into the item, as a moved-from image can't
        // be relied on to keep it.
        item.frameWidth = atlas.width;
        item.frameHeight = atlas.height;
        item.image = std::move(atlas);
        pics->items.push_back(std::move(item));
        g->fonts.push_back(std::move(font));
    }
    return true;
}

// A file that can't be opened gives the same empty string as an empty file, and MakeShaders treats
// both as a call for its built-in text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void MakeShaders(const GameDescription& d, const BuildOptions& opt, GameData* g) {
    static const char* kVertex =
        "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
        "varying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\nuniform mat4 qb_Matrices[5];\n"
        "void main() {\n    gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0);\n"
        "    v_vColour = in_Colour;\n    v_vTexcoord = in_TextureCoord;\n}\n";
    static const char* kFragment =
        "varying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\nuniform sampler2D qb_BaseTexture;\n"
        "void main() {\n    gl_FragColor = v_vColour * texture2D(qb_BaseTexture, v_vTexcoord);\n}\n";
    for (const std::string& name : d.shaders) {
        Shader sh;
        sh.name = name;
        sh.type = 1;
        sh.extended = true;
        sh.version = 2;
        std::string vsh = opt.shaderFolder.empty() ? "" : ReadText(opt.shaderFolder + "/" + name + ".vsh");
        std::string fsh = opt.shaderFolder.empty() ? "" : ReadText(opt.shaderFolder + "/" + name + ".fsh");
        // Each stage falls back by itself, so a shader with just a .fsh file runs it behind the
        // built-in vertex stage.
        if (vsh.empty()) vsh = kVertex;
        if (fsh.empty()) fsh = kFragment;
        // The same two sources are stored twice, first with the precision line of GLSL ES and then
        // with a desktop version line. GLSL wants #version ahead of other code, so the source
        // files must not bring their own.
        sh.texts = {"precision mediump float;\n" + vsh, "precision mediump float;\n" + fsh, "#version 120\n" + vsh,
                    "#version 120\n" + fsh, "", ""};
        g->shaders.push_back(std::move(sh));
    }
}

// Splits the sounds by audio group. Group 0 goes into the main data, and the others are gathered
// separately and written out as files at the end.
void MakeSounds(const GameDescription& d, BuiltGame* out) {
    GameData& g = out->data;
    g.audioGroups = d.audioGroups;
    out->groupFiles.assign(d.audioGroups.size(), {});
    std::vector<GameData> groups(d.audioGroups.size());
    for (size_t i = 0; i < d.sounds.size(); ++i) {
        const SoundDesc& s = d.sounds[i];
        Sound snd;
        snd.name = s.name;
        snd.group = s.group;
        if (s.music) {
            // Music carries a file name and no samples, hence the -1 in place of an audio index.
            snd.kind = 100;
            snd.type = ".ogg";
            snd.file = s.name + ".ogg";
            snd.audo = -1;
        } else {
            std::vector<std::vector<uint8_t>>& audio = s.group == 0 ? g.audio : groups[static_cast<size_t>(s.group)].audio;
            // The index counts within the sound's own group, so the first sound of group 1 gets 0
            // however many group 0 already holds.
            snd.audo = static_cast<int32_t>(audio.size());
            audio.push_back(PlaceholderWav(static_cast<int32_t>(i)));
        }
        g.sounds.push_back(std::move(snd));
    }
    // Starts at 1 because group 0 is already in the main data, which leaves groupFiles[0] empty.
    for (size_t n = 1; n < groups.size(); ++n) {
        if (!groups[n].audio.empty()) out->groupFiles[n] = WriteAudioGroupFile(groups[n].audio);
    }
}

// Adds all objects first and their events in a second loop, which finds each object by the same
// index. Parents are looked up in the description, so an object may come before its parent.
bool MakeObjects(const GameDescription& d, GameData* g, std::string* error) {
    for (const ObjectDesc& o : d.objects) {
        Object obj;
        obj.name = o.name;
        obj.parent = o.parent.empty() ? -1 : d.FindObject(o.parent);
        obj.sprite = o.sprite.empty() ? -1 : d.FindSprite(o.sprite);
        obj.mask = o.mask.empty() ? -1 : d.FindSprite(o.mask);
        obj.depth = o.depth;
        obj.visible = o.visible;
        obj.solid = o.solid;
        obj.persistent = o.persistent;
        g->objects.push_back(std::move(obj));
    }
    for (size_t i = 0; i < d.objects.size(); ++i) {
        for (const std::string& key : d.objects[i].events) {
            int32_t type, number;
            std::string typeName;
            if (!ParseEventKey(key, &type, &number, &typeName)) {
                *error = "objects.json (" + d.objects[i].name + "): \"" + key + "\" is not an event";
                return false;
            }
            const std::string entry = ObjectEntryName(d.objects[i].name, typeName, number);
            if (static_cast<size_t>(g->Code(entry)) + 1 != g->codeNames.size()) {
                *error = "objects.json (" + d.objects[i].name + "): event " + key + " is listed twice";
                return false;
            }
            g->objects[i].events.push_back({type, number, static_cast<int32_t>(g->codeNames.size() - 1)});
        }
    }
    return true;
}

// "qbl_RoomCC_<room>_<n>_Create": n must be the code index the record gets.
bool CheckCreationCode(const std::string& room, const std::string& name, int32_t index, std::string* error) {
    // The number in the name ties it to the count of entries before it. With 57 names already
    // listed, room "rmA" needs "qbl_RoomCC_rmA_57_Create", so adding a script without renaming the
    // room code is caught here.
    const std::string want = "qbl_RoomCC_" + room + "_" + std::to_string(index) + "_Create";
    if (name == want) return true;
    *error = "rooms.json (" + room + "): creation code " + name + " falls at entry " + std::to_string(index) +
             " in record order (expected the name " + want + ")";
    return false;
}

bool MakeRooms(const GameDescription& d, GameData* g, std::string* error) {
    for (const RoomDesc& r : d.rooms) {
        Room room;
        room.name = r.name;
        room.width = r.width;
        room.height = r.height;
        room.speed = r.speed;
        room.colour = r.colour;
        room.showColour = true;
        room.clearWindow = true;
        if (r.view) {
            room.viewsEnabled = true;
            RoomView& v = room.views[0];
            v.visible = true;
            v.w = v.portW = r.viewWidth;
            v.h = v.portH = r.viewHeight;
        }
        for (const InstanceDesc& inst : r.instances) {
            RoomInstance ri;
            ri.x = inst.x;
            ri.y = inst.y;
            ri.id = inst.id;
            ri.scaleX = inst.scaleX;
            ri.scaleY = inst.scaleY;
            ri.rotation = inst.rotation;
            ri.object = d.FindObject(inst.object);
            if (!inst.code.empty()) {
                // The index is taken and checked before the name is appended, so the name's number
                // equals its position in codeNames.
                ri.creationCode = static_cast<int32_t>(g->codeNames.size());
                if (!CheckCreationCode(r.name, inst.code, ri.creationCode, error)) return false;
                g->codeNames.push_back(inst.code);
            }
            room.instances.push_back(ri);
        }
        if (r.walkable) {
            // Wall ids run on across all runs of the room, row by row, so reordering runs changes
            // which wall has which id.
            int32_t id = r.walls.firstId;
            for (size_t n = 0; n < r.walls.runs.size(); ++n) {
                const auto& run = r.walls.runs[n];
                const int32_t wall = d.FindObject(r.walls.kinds[n]);
                // A run holds x, y, columns and rows, in cells of 32 pixels. The run 64, 96, 3, 2
                // gives walls at x 64, 96 and 128, first at y 96 and then at y 128.
                for (int32_t row = 0; row < run[3]; ++row) {
                    for (int32_t col = 0; col < run[2]; ++col) {
                        RoomInstance ri;
                        ri.x = run[0] + 32 * col;
                        ri.y = run[1] + 32 * row;
                        ri.object = wall;
                        ri.id = id++;
                        room.instances.push_back(ri);
                    }
                }
            }
        }
        g->rooms.push_back(std::move(room));
    }
    return true;
}

}  // namespace

// Splits at the last underscore, so "Collision_12" gives type 4 and number 12. The outputs are
// written only on success.
bool ParseEventKey(const std::string& key, int32_t* type, int32_t* number, std::string* typeName) {
    const size_t cut = key.rfind('_');
    // Turns down keys with no underscore or with nothing after it, such as "Step" and "Step_".
    if (cut == std::string::npos || cut + 1 >= key.size()) return false;
    for (size_t i = cut + 1; i < key.size(); ++i) {
        // Digits only, since stoi by itself would also take a sign or leading spaces.
        if (key[i] < '0' || key[i] > '9') return false;
    }
    const std::string name = key.substr(0, cut);
    for (int t = 0; t < kEventTypes; ++t) {
        if (name == kEventNames[t]) {
            *type = t;
            *number = std::stoi(key.substr(cut + 1));
            *typeName = name;
            return true;
        }
    }
    return false;
}

// Clears out first, so an earlier result doesn't mix in. After a false return, out holds whatever
// was built up to the failure.
bool BuildGame(const GameDescription& d, const BuildOptions& opt, BuiltGame* out, std::string* error) {
    *out = BuiltGame();
    GameData& g = out->data;
    g.header.gameName = d.name;
    g.header.fileName = d.name;
    g.header.displayName = d.name;
    g.header.windowWidth = d.windowWidth;
    g.header.windowHeight = d.windowHeight;
    g.header.bytecodeVersion = 15;
    g.header.major = 1;
    // Around its picture the game's window is black.
    g.options.windowColour = 0x000000;
    g.omitChunks = {"CODE", "VARI", "FUNC"};  // every code entry is compiled

    for (const std::string& s : d.scripts) g.AddScript(s);
    // Objects must come before rooms: the creation code names are checked against the count of
    // entries the scripts and events have left.
    if (!MakeObjects(d, &g, error) || !MakeRooms(d, &g, error)) return false;

    Pictures pics;
    if (!MakeSprites(d, opt, &pics, &g, error)) return false;
    for (const BackgroundDesc& b : d.backgrounds) {
        Background bg;
        bg.name = b.name;
        bg.page = static_cast<int32_t>(pics.items.size());
        pics.items.push_back(CropToContent(BackgroundTile(b.name, b.width, b.height), 0));
        g.backgrounds.push_back(bg);
    }
    if (!MakeFonts(d, opt, &pics, &g, error)) return false;
    std::vector<Image> pages;
    if (!PackPages(pics.items, {kMainPage, kSmallPage}, &g.pageEntries, &pages, error)) return false;
    for (const Image& p : pages) g.textures.push_back({0, EncodePng(p)});

    MakeShaders(d, opt, &g);
    MakeSounds(d, out);
    return true;
}

}  // namespace qbw
