/*
 * Builds small games in memory that touch many kinds of game data at once, and can make a game end
 * or show a text on a chosen frame. SampleGame fills its lists in order, since later entries point
 * at earlier ones by index. EndAfterFrames works on a GameData that already has a room and adds
 * one more object with assembled code. RegisterSampleBuiltins concerns the run rather than the
 * data: it gives the function named by the bytecode variant an entry in the registry.
 */
#include "tools/sample_games.h"

#include <cstdlib>

#include "runner/core/function_registry.h"
#include "tools/bytecode_assembler.h"

namespace qbw {

namespace {

void NoOp(RValue*, CInstance*, CInstance*, int, RValue*) {}

const char* const kSampleFunctions[] = {"show_debug_message"};

}  // namespace

std::vector<uint8_t> ReferenceInstructions(int count) {
    std::vector<uint8_t> bc;
    for (int i = 0; i < count; ++i) {
        const uint8_t ins[8] = {0, 0, 0x55, 0xC0, 0, 0, 0, 0xA0};
        bc.insert(bc.end(), ins, ins + 8);
    }
    return bc;
}

// The new object keeps its count in an instance variable: Create sets it to 0, and each step adds
// 1 before comparing, so with frames = 3 the values compared are 1, 2 and 3 and the third step
// acts.
void EndAfterFrames(GameData& g, int frames, const std::string& marker) {
    // Code index i names codeNames[i]: the entries so far become empty bytecode.
    for (size_t i = g.code.size(); i < g.codeNames.size(); ++i) g.code.push_back({g.codeNames[i], {}, 0, 0});
    const std::string object = "obj_frame_count";
    const std::string atTheFrame = marker.empty()
                                       ? "call.i game_end 0\npopz.v\n"
                                       : "push.s \"" + marker + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
    const std::string create = "push.i 0\npop.v.i self.frames_counted\n";
    const std::string step = "push.v self.frames_counted\npush.i 1\nadd.i.v\npop.v.v self.frames_counted\n"
                             "push.v self.frames_counted\npush.i " + std::to_string(frames) +
                             "\nset.i.v 768\nbf done\n" + atTheFrame + "done:\n";
    const int32_t o = g.AddObject(object);
    // The text members are references, so create and step must stay named strings that outlive the
    // loop.
    const struct {
        int32_t type;
        const char* event;
        const std::string& text;
    } events[] = {{kEvCreate, "Create", create}, {kEvStep, "Step", step}};
    for (const auto& e : events) {
        const std::string name = ObjectEntryName(object, e.event, 0);
        const AssembledCode code = Assemble(e.text, &g.codeStrings);
        if (!code.ok) std::abort();  // the texts above are fixed
        const int32_t index = AddAssembledCode(g, name, code);
        // The padding at the top made g.code at least as long as g.codeNames, so this resize drops
        // no name, and the new name lands at the index of its code.
        g.codeNames.resize(g.code.size());
        g.codeNames[size_t(index)] = name;
        g.objects[size_t(o)].events.push_back({e.type, 0, index});
    }
    int32_t first = -1;
    // A given room order decides which room comes first; otherwise the scan below takes the lowest
    // index whose room is not absent. With room 0 absent and room 1 present, that is room 1.
    if (g.header.roomOrderGiven && !g.header.roomOrder.empty()) first = g.header.roomOrder[0];
    for (size_t r = 0; first < 0 && r < g.rooms.size(); ++r) {
        if (!g.rooms[r].absent) first = int32_t(r);
    }
    if (first < 0) std::abort();  // a game without rooms never reaches a frame
    g.AddInstance(first, o, 0, 0);
}

void RegisterSampleBuiltins() {
    for (const char* name : kSampleFunctions) {
        int index;
        // The lookup leaves a builtin that is already registered in place, so a real
        // show_debug_message is not replaced by the no-op.
        if (!Function_Find(name, &index)) Function_Add(name, NoOp, -1, false);
    }
    Function_AddRegistrar(RegisterSampleBuiltins);  // again after every load's fresh registry
}

namespace {

// One layer of each kind, so the loader's seeds hold every layer record.
void AddSampleLayers(Room& room) {
    room.format = 2;
    room.layers.push_back(RoomLayer{.name = "Background", .id = 1, .kind = 1, .depth = 100, .bgSprite = 0, .stretch = true});
    room.layers.push_back(RoomLayer{.name = "Instances", .id = 2, .kind = 2, .depth = 0, .instanceIds = {100001}});
    RoomLayer assets{.name = "Assets", .id = 3, .kind = 3, .depth = 50};
    assets.tiles = {RoomLayerTile{}, RoomLayerTile{.x = 16}};
    assets.sprites = {RoomLayerSprite{.name = "tree", .sprite = 0}};
    room.layers.push_back(assets);
    room.layers.push_back(RoomLayer{.name = "Tiles", .id = 4, .kind = 4, .depth = 200, .tileset = 0, .width = 2, .height = 2, .cells = {1, 2, 3, 4}});
}

}  // namespace

GameData SampleGame(const SampleOptions& opt) {
    GameData g;
    g.header.gameName = opt.name;
    g.header.displayName = opt.name;
    g.header.bytecodeVersion = static_cast<uint8_t>(opt.bytecodeVersion);
    g.header.major = opt.major;
    g.options.constants = {{"VersionMajor", "1"}, {"VersionMinor", "0"}};
    g.language.languages = {"English"};
    g.language.entries = {{"hello", "", {"Hello"}}};
    g.extensions.push_back({"Ext", "", "", {{"ext.so", "", "", 4, {{"ext_call", 1, 12, 2, "ext_call", {2, 1}}}}}});
    g.audioGroups = {"audiogroup_default"};
    g.audio = {{'R', 'I', 'F', 'F', 0, 0, 0, 0}};
    g.sounds.push_back(Sound{.name = "snd_jump", .audo = 0});
    g.textures.push_back({0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}});
    if (opt.padBytes) g.textures.push_back({0, std::vector<uint8_t>(opt.padBytes, 0x5A)});
    g.pageEntries.push_back(PageEntry{});
    g.pageEntries.push_back(PageEntry{.srcX = 16, .page = 0});
    Sprite spr{.name = "spr_player", .frames = {0, 1}};
    spr.masks = {std::vector<uint8_t>(16 * 16, 1)};
    g.sprites.push_back(spr);
    g.backgrounds.push_back(Background{.name = "bg_sky", .page = 1});
    g.paths.push_back(Path{.name = "path_loop", .closed = true, .points = {{0, 0, 100}, {32, 0, 100}}});
    g.shaders.push_back(Shader{.name = "sh_plain", .texts = {"v", "f", "v", "f", "v", "f"}});
    Font fnt{.name = "fnt_main", .page = 0};
    for (uint16_t c = 32; c < 40; ++c) fnt.glyphs.push_back(Glyph{.character = c});
    g.fonts.push_back(fnt);
    const int32_t setup = g.AddScript("scr_setup");
    g.globalInit = {g.scripts[static_cast<size_t>(setup)].code};
    g.timeLines.push_back(TimeLine{.name = "tl_intro", .moments = {{0, g.Code("qbl_Timeline_tl_intro_0")}}});
    for (int i = 0; i < opt.objects; ++i) {
        const int32_t o = g.AddObject("obj_" + std::to_string(i), i > 0 ? 0 : -1);
        g.objects.back().sprite = 0;
        g.AddEvent(o, kEvCreate, 0, ObjectEntryName("obj_" + std::to_string(i), "Create", 0));
        g.AddEvent(o, kEvStep, 0, ObjectEntryName("obj_" + std::to_string(i), "Step", 0));
    }
    for (int r = 0; r < opt.rooms; ++r) {
        const int32_t room = g.AddRoom("room_" + std::to_string(r));
        // Loop index i serves as the object index, which holds because the objects were added to
        // an empty game in this same order. The defaults of 3 objects and 2 rooms give 6
        // instances, at x = 0, 32 and 64 in each room.
        for (int i = 0; i < opt.objects; ++i) g.AddInstance(room, i, 32 * i, 32);
        g.rooms.back().tiles.push_back(RoomTile{});
        if (opt.major >= 2) AddSampleLayers(g.rooms.back());
    }
    if (opt.bytecode) {
        g.code.push_back({"qbl_Script_scr_setup", ReferenceInstructions(4), 1, 0});
        g.code.push_back({"qbl_Object_obj_0_Create_0", ReferenceInstructions(2), 0, 0});
        g.globalCount = 1;
        g.instanceCount = 1;
        g.localCount = 1;
        // Each pair is a code entry and the byte offset of the instruction that holds the
        // reference. Instructions are 8 bytes, so the script's four start at 0, 8, 16 and 24:
        // score takes 0, hp takes 8 and the function takes 16 and 24. In the second entry score
        // takes 8. Changing the instruction counts above means checking these offsets too.
        g.variables.push_back({"score", -5, 0, {{0, 0}, {1, 8}}});
        g.variables.push_back({"hp", -1, 0, {{0, 8}}});
        g.functions.push_back({kSampleFunctions[0], {{0, 16}, {0, 24}}});
        g.codeLocals.push_back({"qbl_Script_scr_setup", {"tmp"}});
    }
    return g;
}

}  // namespace qbw
