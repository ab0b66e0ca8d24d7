#include "tools/sample_games.h"

#include "runner/core/function_registry.h"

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

void RegisterSampleBuiltins() {
    for (const char* name : kSampleFunctions) {
        int index;
        if (!Function_Find(name, &index)) Function_Add(name, NoOp, -1, false);
    }
    Function_AddRegistrar(RegisterSampleBuiltins);  // again after every load's fresh registry
}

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
        for (int i = 0; i < opt.objects; ++i) g.AddInstance(room, i, 32 * i, 32);
        g.rooms.back().tiles.push_back(RoomTile{});
    }
    if (opt.bytecode) {
        g.code.push_back({"qbl_Script_scr_setup", ReferenceInstructions(4), 1, 0});
        g.code.push_back({"qbl_Object_obj_0_Create_0", ReferenceInstructions(2), 0, 0});
        g.globalCount = 1;
        g.instanceCount = 1;
        g.localCount = 1;
        g.variables.push_back({"score", -5, 0, {{0, 0}, {1, 8}}});
        g.variables.push_back({"hp", -1, 0, {{0, 8}}});
        g.functions.push_back({kSampleFunctions[0], {{0, 16}, {0, 24}}});
        g.codeLocals.push_back({"qbl_Script_scr_setup", {"tmp"}});
    }
    return g;
}

}  // namespace qbw
