// The room redraw on the recording device: a writer-made game whose draw
// events are native test functions that mark the vertex stream with a colour
// of their own, entered as the frame loop enters it, then DrawRoom. The order
// of what reached the batch, the depth each item was drawn at, the draw
// sub-events with the layers' scripts, and the views' ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/draw_fixture.h"
#include "graphics/png_fixture.h"
#include "run/room_run_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/window.h"
#include "runner/object/script_table.h"
#include "runner/room/instance_changes.h"
#include "runner/room/layer_model.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_draw.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"

namespace qbtest {
namespace {

using roomtest::Game;

// The fake particle systems: one system at each depth, in decreasing order.
std::vector<double> g_particleDepths;
std::vector<std::string>* g_log = nullptr;
std::map<uint32_t, std::string>* g_colourNames = nullptr;

// Script colours of grey levels: the vertex colour is 0xFF000000 | the same bytes.
uint32_t Grey(int level) { return uint32_t(level) * 0x010101u; }

void Mark(const std::string& name, uint32_t grey, float x) {
    (*g_colourNames)[0xFF000000u | grey] = name;
    GR_Draw_SetColor(grey);
    GR_Draw_Point(x, 5);
}

double FakeMax() { return g_particleDepths.empty() ? -1e9 : g_particleDepths.front(); }
double FakeNext(double d) {
    for (double p : g_particleDepths) {
        if (p < d) return p;
    }
    return -1e9;
}
void FakeDraw(double d) {
    g_log->push_back("p" + std::to_string(int(d)) + "@" + std::to_string(int(GR_Draw_GetDepth())));
    Mark("p" + std::to_string(int(d)), Grey(200 + int(g_log->size())), 1);
}
void FakeAutomatic(int system) { g_log->push_back("system " + std::to_string(system)); }

class RoomDraw : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // The back buffer the application surface and the port scales go by.
        g_D3D.displayWidth = 640;
        g_D3D.displayHeight = 480;
        GR_Batch_SetMethod(2);
        g_log = &log;
        g_colourNames = &names;
        g_particleDepths.clear();
        RoomDraw_Particles() = {FakeMax, FakeNext, FakeDraw, FakeAutomatic};
    }
    void TearDown() override {
        // The layer scripts' placeholder goes while its object table still stands.
        delete Layer_State().scratchInstance;
        Layer_State().scratchInstance = nullptr;
        game.reset();
        RoomDraw_ResetParticles();
        g_3D = GR_3DState();
        g_AppSurface = GR_AppSurfaceState();
        Layer_State() = LayerManagerState{};
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        g_log = nullptr;
        g_colourNames = nullptr;
        RecordingTest::TearDown();
    }

    // Loads the game with `scripts` as the native code of its scripts, gives
    // every page entry an 8 x 8 white page, and enters the first room.
    void Enter(const qbw::GameData& g, std::map<std::string, CompiledScriptFn> scripts = {}) {
        game.emplace(g);
        ASSERT_TRUE(game->loaded);
        entries.clear();
        codeNames = g.codeNames;
        for (const std::string& name : codeNames) {
            auto s = scripts.find(name);
            if (s != scripts.end()) entries.push_back({name.c_str(), nullptr, s->second});
            else entries.push_back({name.c_str(), Game::Event, nullptr});
        }
        Code_SetCompiledEntries(entries.data(), int(entries.size()));
        png = MakeRgbaPng(8, 8, [](int, int) { return 0xFFFFFFFFu; });
        page = GR_Texture_LoadPage(png.data(), uint32_t(png.size()), 0, 0);
        for (int i = 0; i < Background_Count(); ++i) {
            if (CBackground* b = Background_Data(i); b && b->m_pageEntry) b->m_pageEntry->texture = int16_t(page);
        }
        for (int i = 0; i < Sprite_Count(); ++i) {
            if (CSprite* s = Sprite_Data(i)) {
                for (int f = 0; f < s->m_frameCount; ++f) {
                    if (TPageEntry* e = s->PageEntry(f)) e->texture = int16_t(page);
                }
            }
        }
        g_AppSurface.enabled = false;
        StartFirstRoom();
        // The room start asked for a back buffer of its size; these tests
        // draw into the 640 x 480 one they set up.
        g_D3D.displayWidth = 640;
        g_D3D.displayHeight = 480;
        game->Take();
        Device()->ClearRecords();
    }

    // The names of the marks in the order their vertices reached the device,
    // runs of one colour counted once; the z of each run's first vertex.
    std::vector<std::string> Order(std::vector<float>* zs = nullptr) {
        GraphicsFlush();
        std::vector<std::string> out;
        uint32_t last = 0;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) {
            const uint32_t n = r.a == 1 ? r.b : r.a == 4 ? r.b * 3 : r.b + 2;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t c;
                float z;
                std::memcpy(&z, bytes.data() + r.d + size_t(i) * r.c + 8, 4);
                std::memcpy(&c, bytes.data() + r.d + size_t(i) * r.c + 12, 4);
                if (c == last) continue;
                last = c;
                auto it = names.find(c);
                out.push_back(it == names.end() ? "?" : it->second);
                if (zs) zs->push_back(z);
            }
        }
        Device()->ClearRecords();
        return out;
    }

    std::optional<Game> game;
    std::vector<CompiledEntry> entries;
    std::vector<std::string> codeNames;
    std::vector<uint8_t> png;
    int page = -1;
    std::vector<std::string> log;
    std::map<uint32_t, std::string> names;
};

// Three objects whose draw event marks the stream and logs the drawing depth.
qbw::GameData LegacyGame(const std::vector<int>& depths) {
    qbw::GameData g;
    g.pageEntries.push_back({.srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
    g.backgrounds.push_back({.name = "bg", .page = 0});
    const int r = g.AddRoom("room_legacy");
    g.rooms[size_t(r)].showColour = false;
    for (size_t k = 0; k < depths.size(); ++k) {
        const std::string name = "obj_" + std::to_string(k);
        const int o = g.AddObject(name);
        g.objects[size_t(o)].depth = depths[k];
        g.AddEvent(o, 8, 0, qbw::ObjectEntryName(name, "8", 0));
        g.AddInstance(r, o, 10 * int(k), 0);
    }
    return g;
}

void MarkInstance(CInstance* self) {
    const int d = int(self->depth);
    g_log->push_back("i" + std::to_string(d) + "@" + std::to_string(int(GR_Draw_GetDepth())));
    Mark("i" + std::to_string(d), Grey(100 + (d & 63)), self->x);
}

TEST_F(RoomDraw, LegacyOrderMergesInstancesTilesAndParticlesByDepth) {
    qbw::GameData g = LegacyGame({15000, 50, 20});
    qbw::Room& room = g.rooms[0];
    room.backgrounds[0] = {.visible = true, .background = 0};
    room.backgrounds[1] = {.visible = true, .foreground = true, .background = 0};
    for (int d : {10, 50, -5}) room.tiles.push_back({.x = 100 + d, .y = 100, .background = 0, .width = 8, .height = 8, .depth = d});
    Enter(g);
    for (int o = 0; o < 3; ++o) game->hooks[{o, 8, 0}] = MarkInstance;
    CRoom* r = Room_Current();
    r->m_backgrounds[0].blend = Grey(1);
    names[0xFF000000u | Grey(1)] = "bg";
    r->m_backgrounds[1].blend = Grey(2);
    names[0xFF000000u | Grey(2)] = "fg";
    for (int k = 0; k < r->m_tileCount; ++k) {
        RoomTile& t = r->m_tiles[k];
        t.blend = Grey(10 + k);
        names[0xFF000000u | t.blend] = "t" + std::to_string(int(t.depth));
    }
    g_particleDepths = {20, 10, -100};
    g_3D.mode = true;  // the drawing depth reaches the vertices and the events
    DrawRoom();
    std::vector<float> zs;
    EXPECT_EQ(Order(&zs), (std::vector<std::string>{"bg", "i15000", "i50", "t50", "i20", "p20", "p10", "t10", "t-5", "p-100",
                                                    "fg"}));
    EXPECT_EQ(log, (std::vector<std::string>{"i15000@11000", "i50@50", "i20@20", "p20@20", "p10@10", "p-100@-100"}));
    ASSERT_EQ(zs.size(), 11u);
    EXPECT_EQ(zs[0], 12000.0f) << "background slots";
    EXPECT_EQ(zs[3], 50.0f) << "a tile at its own depth";
    EXPECT_EQ(zs[10], -12000.0f) << "foreground slots";
}

TEST_F(RoomDraw, WithoutTilesTheMergeOfInstancesAndParticlesSetsNoDepthIn2D) {
    Enter(LegacyGame({30, 10}));
    for (int o = 0; o < 2; ++o) game->hooks[{o, 8, 0}] = MarkInstance;
    g_particleDepths = {30, 5};
    DrawRoom();
    EXPECT_EQ(Order(), (std::vector<std::string>{"i30", "p30", "i10", "p5"}));
    EXPECT_EQ(log, (std::vector<std::string>{"i30@0", "p30@0", "i10@0", "p5@0"}));
}

// A layer script logs which layer and sub-event it runs for.
RValue* LogScript(const char* what, RValue* result) {
    g_log->push_back(std::string(what) + " " + std::to_string(g_EventObject) + " " + std::to_string(g_EventType) + "." +
                     std::to_string(g_EventNumber));
    return result;
}
RValue* BeginScript(CInstance*, CInstance*, RValue* result, int, RValue**) { return LogScript("begin", result); }
RValue* EndScript(CInstance*, CInstance*, RValue* result, int, RValue**) { return LogScript("end", result); }

// A version-2 room: obj_0 on a layer at depth -100 (id 1), obj_1 on one at 100 (id 2).
qbw::GameData LayerGame() {
    qbw::GameData g = LegacyGame({0, 0});
    g.header.major = 2;
    g.AddScript("scr_begin");
    g.AddScript("scr_end");
    qbw::Room& room = g.rooms[0];
    room.format = 2;
    room.layers.push_back({.name = "Front", .id = 1, .kind = 2, .depth = -100, .instanceIds = {100001}});
    room.layers.push_back({.name = "Back", .id = 2, .kind = 2, .depth = 100, .instanceIds = {100002}});
    return g;
}

TEST_F(RoomDraw, LayersDrawDeepestFirstWithTheirScriptsForEverySubEvent) {
    Enter(LayerGame(), {{"qbl_Script_scr_begin", BeginScript}, {"qbl_Script_scr_end", EndScript}});
    CRoom* r = Room_Current();
    ASSERT_EQ(r->m_layers.count, 2);
    ASSERT_NE(Layer_State().scratchInstance, nullptr) << "the placeholder self of layer scripts";
    for (CLayer* l = r->m_layers.first; l; l = l->next) {
        l->beginScript = Script_Find("scr_begin");
        l->endScript = Script_Find("scr_end");
    }
    g_EventType = 3, g_EventNumber = 1, g_EventObject = 42;
    DrawRoom();
    std::vector<std::string> expected;
    for (int number : {76, 72, 0, 73, 77, 74, 64, 75}) {
        for (int layer : {2, 1}) {
            const std::string sub = " " + std::to_string(layer) + " 8." + std::to_string(number);
            expected.push_back("begin" + sub);
            expected.push_back("end" + sub);
        }
    }
    EXPECT_EQ(log, expected);
    const std::vector<std::string> events = game->Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("obj_1"), std::string::npos) << "the layer at 100 draws first";
    EXPECT_NE(events[1].find("obj_0"), std::string::npos);
    EXPECT_EQ(g_EventType, 3) << "the event variables are put back";
    EXPECT_EQ(g_EventNumber, 1);
    EXPECT_EQ(g_EventObject, 42);
}

// A draw event that notes whether a script shader is in force while it draws, and marks the stream.
void NoteShader(CInstance* self) {
    const std::string name = "obj_" + std::to_string(self->object_index);
    g_log->push_back(name + (g_Shaders.current ? " shaded" : " plain"));
    Mark(name, Grey(150 + self->object_index), self->x);
}

TEST_F(RoomDraw, ALayersShaderIsSetBeforeItsElementsDrawAndResetAfter) {
    Enter(LayerGame());
    // A shader of the table (the recording device compiles none); the layer at 100 holds obj_1.
    g_Shaders.table.push_back(std::make_unique<ShaderRecord>());
    ShaderRecord* shader = g_Shaders.table.back().get();
    shader->index = 0;
    CLayerManager::FindLayerById(Room_Current(), 2)->shader = 0;
    for (int o = 0; o < 2; ++o) game->hooks[{o, 8, 0}] = NoteShader;
    DrawRoom();
    EXPECT_EQ(log, (std::vector<std::string>{"obj_1 shaded", "obj_0 plain"}));
    EXPECT_EQ(g_Shaders.current, nullptr) << "reset after the layer";
    // On the device: the shader changes, the shaded layer's instance draws, the shader changes back,
    // then the plain layer draws.
    std::vector<std::string> ops;
    for (const GpuRecord& r : Device()->Records()) {
        if (r.op == GpuOp::Shader) ops.push_back("shader");
        if (r.op == GpuOp::DrawPrimitiveUP) ops.push_back("draw");
    }
    const std::vector<std::string> around = {"shader", "draw", "shader", "draw"};
    EXPECT_NE(std::search(ops.begin(), ops.end(), around.begin(), around.end()), ops.end());
    // Each of the 8 walks over the layers (the draw sub-events) sets and resets it once.
    EXPECT_EQ(Count(GpuOp::Shader), 16);
    EXPECT_EQ(Order(), (std::vector<std::string>{"obj_1", "obj_0"}));
    GR_Shader_FreeAll();
}

// Scripts that change the layers while they are walked.
CRoom* g_room = nullptr;
RValue* DestroyOwnLayer(CInstance*, CInstance*, RValue* result, int, RValue**) {
    g_log->push_back("destroy " + std::to_string(g_EventObject) + " " + std::to_string(g_EventNumber));
    CLayerManager::DestroyLayer(g_room, g_EventObject);
    return result;
}

TEST_F(RoomDraw, AScriptThatDestroysTheLayerBeingWalkedEndsOnlyThatLayer) {
    Enter(LayerGame(), {{"qbl_Script_scr_begin", DestroyOwnLayer}, {"qbl_Script_scr_end", EndScript}});
    g_room = Room_Current();
    CLayer* back = CLayerManager::FindLayerById(g_room, 2);
    ASSERT_NE(back, nullptr);
    back->beginScript = Script_Find("scr_begin");
    back->endScript = Script_Find("scr_end");
    CLayerManager::FindLayerById(g_room, 1)->endScript = Script_Find("scr_end");
    DrawRoom();
    // The first walk (pre-draw) destroys layer 2 in its begin script; its end
    // script still runs, from what was read before; layer 1 goes on.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "destroy 2 76");
    EXPECT_EQ(log[1], "end 2 8.76");
    EXPECT_EQ(log[2], "end 1 8.76");
    EXPECT_EQ(g_room->m_layers.count, 1);
    const std::vector<std::string> events = game->Take();
    ASSERT_EQ(events.size(), 1u) << "only the instance on the surviving layer draws";
    EXPECT_NE(events[0].find("obj_0"), std::string::npos);
}

// obj_1's draw event takes its own element off an automatic layer (which
// goes with it) and the element after it on its layer.
void RemoveOwnAndNext(CInstance* self) {
    CLayer* layer = CLayerManager::FindLayerById(g_room, self->layer);
    ASSERT_NE(layer, nullptr);
    CLayerElement* own = nullptr;
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        if (e->kind == kLayerElementInstance && static_cast<CLayerInstanceElement*>(e)->instance == self) own = e;
    }
    ASSERT_NE(own, nullptr);
    if (own->next) CLayerManager::RemoveElement(g_room, own->next->id, true);
    CLayerManager::RemoveElement(g_room, own->id, true);
}

TEST_F(RoomDraw, ADrawEventThatRemovesItsElementAndAutomaticLayerStopsAtNothingFreed) {
    qbw::GameData g = LegacyGame({0, 0, 0});
    g.header.major = 2;
    g.rooms[0].format = 2;
    Enter(g);
    g_room = Room_Current();
    // Room start put all three instances on one automatic layer of their depth.
    CLayer* automatic = CLayerManager::FindLayerByDepth(g_room, 0, true);
    ASSERT_NE(automatic, nullptr);
    ASSERT_EQ(g_room->m_layers.count, 1);
    ASSERT_EQ(automatic->elements.count, 3);
    const int first = static_cast<CLayerInstanceElement*>(automatic->elements.first)->instance->object_index;
    const int last = static_cast<CLayerInstanceElement*>(automatic->elements.last)->instance->object_index;
    game->hooks[{first, 8, 0}] = RemoveOwnAndNext;
    game->hooks[{last, 8, 0}] = RemoveOwnAndNext;
    DrawRoom();
    // The first instance drew and removed itself and the second; the last drew
    // and removed itself, the layer's last element, which took the layer.
    const std::vector<std::string> events = game->Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("obj_" + std::to_string(first)), std::string::npos);
    EXPECT_NE(events[1].find("obj_" + std::to_string(last)), std::string::npos);
    EXPECT_EQ(g_room->m_layers.count, 0);
}

TEST_F(RoomDraw, EveryVisibleViewDrawsIntoItsPortAndNoneVisibleStillRunsTheOuterEvents) {
    qbw::GameData g = LegacyGame({0});
    for (int n : {76, 77, 64, 72}) g.AddEvent(0, 8, n, qbw::ObjectEntryName("obj_0", "8", n));
    qbw::Room& room = g.rooms[0];
    room.viewsEnabled = true;
    room.views[1] = {.visible = true, .w = 320, .h = 240, .portX = 10, .portY = 20, .portW = 300, .portH = 200};
    room.views[3] = {.visible = true, .x = 320, .w = 320, .h = 240, .portX = 330, .portY = 20, .portW = 300, .portH = 200};
    Enter(g);
    DrawRoom();
    std::vector<std::vector<uint32_t>> ports;
    for (const GpuRecord& r : Of(GpuOp::Viewport)) ports.push_back({r.a, r.b, r.c, r.d});
    // The ports span 620 x 200 of the 640 x 480 back buffer (the application
    // surface is off): port scales 640 / 620 and 2.4, each port truncated.
    const std::vector<uint32_t> p1 = {10, 48, 309, 480}, p3 = {340, 48, 309, 480};
    EXPECT_NE(std::find(ports.begin(), ports.end(), p1), ports.end());
    EXPECT_NE(std::find(ports.begin(), ports.end(), p3), ports.end());
    std::vector<std::string> events = game->Take();
    auto count = [&](const std::string& prefix) {
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("8.72 "), 2) << "draw begin once per view";
    EXPECT_EQ(count("8.0 "), 2);
    EXPECT_EQ(count("8.76 "), 1);
    EXPECT_EQ(count("8.77 "), 1);
    EXPECT_EQ(count("8.64 "), 1);
    EXPECT_EQ(g_ViewCurrent, 0);

    Room_Current()->m_views[1].visible = Room_Current()->m_views[3].visible = false;
    DrawRoom();
    events = game->Take();
    EXPECT_EQ(count("8.72 "), 0) << "nothing of the room is drawn";
    EXPECT_EQ(count("8.0 "), 0);
    EXPECT_EQ(count("8.76 "), 1);
    EXPECT_EQ(count("8.77 "), 1);
    EXPECT_EQ(count("8.64 "), 1);
}

// Draw events that note view_current as they run.
void NoteView(CInstance*) { g_log->push_back("draw " + std::to_string(g_ViewCurrent)); }
void NoteViewAfter(CInstance*) { g_log->push_back("post " + std::to_string(g_ViewCurrent)); }

TEST_F(RoomDraw, ViewCurrentIsTheViewBeingDrawnAndTheLastAfterwards) {
    qbw::GameData g = LegacyGame({0});
    g.AddEvent(0, 8, 77, qbw::ObjectEntryName("obj_0", "8", 77));
    qbw::Room& room = g.rooms[0];
    room.viewsEnabled = true;
    room.views[1] = {.visible = true, .w = 320, .h = 240, .portW = 320, .portH = 240};
    room.views[3] = {.visible = true, .x = 320, .w = 320, .h = 240, .portX = 320, .portW = 320, .portH = 240};
    Enter(g);
    game->hooks[{0, 8, 0}] = NoteView;
    game->hooks[{0, 8, 77}] = NoteViewAfter;
    DrawRoom();
    EXPECT_EQ(log, (std::vector<std::string>{"draw 1", "draw 3", "post 7"}));
    EXPECT_EQ(g_ViewCurrent, 0);
}

// The window-colour clears of the current target so far.
int WindowClears() {
    int n = 0;
    for (const GpuRecord& r : g_D3D.device->Records()) n += r.op == GpuOp::Clear && (r.a & 1) && r.b == 0xFF563412u;
    return n;
}
void NotePreClears(CInstance*) { g_log->push_back("pre " + std::to_string(WindowClears())); }
void NotePostClears(CInstance*) { g_log->push_back("post " + std::to_string(WindowClears())); }

// With the application surface in use, a room that clears the display buffer
// clears it to the window colour once a frame: just before the first
// pre-draw event, or just before the post-draw event when none runs.
TEST_F(RoomDraw, TheDisplayBufferIsClearedOnceBeforeThePreDrawOrElseThePostDraw) {
    struct Row {
        bool preDraw, clearDisplay, appSurface;
        std::vector<std::string> log;
        int clears;
    };
    const Row rows[] = {
        {true, true, true, {"pre 1", "post 1"}, 1},
        {false, true, true, {"post 1"}, 1},
        {true, false, true, {"pre 0", "post 0"}, 0},
        {true, true, false, {"pre 0", "post 0"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.preDraw << r.clearDisplay << r.appSurface);
        qbw::GameData g = LegacyGame({0});
        if (r.preDraw) g.AddEvent(0, 8, 76, qbw::ObjectEntryName("obj_0", "8", 76));
        g.AddEvent(0, 8, 77, qbw::ObjectEntryName("obj_0", "8", 77));
        g.rooms[0].noClearDisplay = !r.clearDisplay;
        Enter(g);
        GR_Window_SetColour(0x123456);
        game->hooks[{0, 8, 76}] = NotePreClears;
        game->hooks[{0, 8, 77}] = NotePostClears;
        g_AppSurface.enabled = r.appSurface;
        g_AppSurface.width = 64, g_AppSurface.height = 48;
        log.clear();
        g_D3D.sceneDepth = 1;  // inside the frame's scene, where clears reach the device
        DrawRoom();
        g_D3D.sceneDepth = 0;
        EXPECT_EQ(log, r.log);
        EXPECT_EQ(WindowClears(), r.clears);
        GR_D3D_PopAllRenderTargets();
        GR_Surface_ClearStack();
        g_AppSurface = GR_AppSurfaceState();
        game.reset();
    }
}

// A background made at run time fills a legacy slot tiled, seen through a
// view a billion pixels out: the frame ends with the tiles that cover the port.
TEST_F(RoomDraw, ATiledRunTimeBackgroundFarOutDrawsTheTilesOfItsViewAndEnds) {
    qbw::GameData g = LegacyGame({});
    g.rooms[0].viewsEnabled = true;
    g.rooms[0].views[0] = {.visible = true, .w = 640, .h = 480, .portW = 640, .portH = 480};
    Enter(g);
    const int index = Background_AddEmpty();
    CBackground* bg = Background_Data(index);
    ASSERT_NE(bg, nullptr);
    bg->CreateColour(32, 32, 0xFFFFFF, false);
    RoomBackground& slot = Room_Current()->m_backgrounds[0];
    slot = RoomBackground{.visible = true, .index = index};
    for (const float far : {1e9f, 3e9f}) {
        SCOPED_TRACE(far);
        CView& v = Room_Current()->m_views[0];
        v.viewX = far;
        v.viewY = far;
        Device()->ClearRecords();
        DrawRoom();
        int fans = 0;
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) fans += r.a == 6 ? 1 : 0;
        // 640 x 480 and a pixel's margin each way: 22 columns of 17 tiles at
        // most. Past the integers a view's bounds can hold, the processor's
        // conversion leaves them empty: nothing is drawn.
        if (far < 2147483648.0f) {
            EXPECT_GT(fans, 0);
        }
        EXPECT_LE(fans, 22 * 17);
    }
}

// A port a million units out on an extent of one port unit: its viewport
// scales past the integers and converts as the processor does.
TEST_F(RoomDraw, APortFarOutOnATinyExtentGivesADefinedViewport) {
    qbw::GameData g = LegacyGame({0});
    g.rooms[0].viewsEnabled = true;
    g.rooms[0].views[0] = {.visible = true, .portX = 999999, .portW = 1, .portH = 1};
    Enter(g);
    g_D3D.displayWidth = 8192;  // the scale is the back buffer's width over the extent
    DrawRoom();
    bool seen = false;
    for (const GpuRecord& r : Of(GpuOp::Viewport)) seen = seen || int32_t(r.a) == INT32_MIN;
    EXPECT_TRUE(seen);
}

void LogTarget(CInstance*) { g_log->push_back("target " + std::to_string(GR_Surface_TargetId(0))); }

TEST_F(RoomDraw, AViewSurfaceThatCannotBeTargetedIsNotPoppedFromUnderTheNextView) {
    qbw::GameData g = LegacyGame({0});
    g.rooms[0].viewsEnabled = true;
    g.rooms[0].views[0] = {.visible = true, .portX = 5, .portY = 6, .portW = 70, .portH = 80};
    g.rooms[0].views[1] = {.visible = true};
    Enter(g);
    game->hooks[{0, 8, 0}] = LogTarget;
    g_AppSurface.enabled = true;
    g_AppSurface.width = 64, g_AppSurface.height = 48;
    const int broken = GR_Surface_Create(16, 16, -1);
    SurfaceRecord* record = GR_Surface_ReleaseTexture(broken);
    ASSERT_NE(record, nullptr);
    record->texture = -1;  // it exists, but cannot be a target until it is made again
    Room_Current()->m_views[0].surface = broken;
    ErrorReport_SetLastError("");
    DrawRoom();
    const std::string app = "target " + std::to_string(g_AppSurface.id);
    EXPECT_EQ(log, (std::vector<std::string>{app, app})) << "both views draw into the application surface";
    bool port = false;
    // View 1's port is the writer's 640 x 480, so the ports span 640 x 480 of a
    // 64 x 48 application surface: port (5, 6, 70, 80) scaled by 0.1, truncated.
    for (const GpuRecord& r : Of(GpuOp::Viewport)) port |= r.a == 0 && r.b == 0 && r.c == 7 && r.d == 8;
    EXPECT_TRUE(port) << "the view drew into its port instead";
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    RefCountedString* e = ErrorReport_LastError();
    EXPECT_EQ(std::string(e && e->m_thing ? e->m_thing : ""), "");
    GR_Surface_Free(broken, true);
}

// A view surface whose target cannot be bound: the set saves its state and
// fails, and the view pops it after drawing, so the frame ends balanced.
TEST_F(RoomDraw, AViewSurfaceThatCannotBeBoundIsPoppedAfterItsView) {
    qbw::GameData g = LegacyGame({0});
    g.rooms[0].viewsEnabled = true;
    g.rooms[0].views[0] = {.visible = true};
    g.rooms[0].views[1] = {.visible = true};
    Enter(g);
    game->hooks[{0, 8, 0}] = LogTarget;
    const int unbound = GR_Surface_Create(16, 16, -1);
    TextureRecord* r = GR_Texture_Get(GR_Surface_GetTexture(unbound));
    ASSERT_NE(r, nullptr);
    GpuSurface* kept = r->surface;
    r->surface = nullptr;  // as a render target the device could not make
    Room_Current()->m_views[0].surface = unbound;
    ErrorReport_SetLastError("");
    DrawRoom();
    r->surface = kept;
    EXPECT_EQ(log, (std::vector<std::string>{"target -1", "target -1"})) << "neither view draws into the surface";
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_D3D_TargetDepth(), 0);
    RefCountedString* e = ErrorReport_LastError();
    EXPECT_EQ(std::string(e && e->m_thing ? e->m_thing : ""), "");
    GR_Surface_Free(unbound, true);
}

int g_surface = -1;
void LeaveTargetSet(CInstance*) { GR_Surface_SetTarget(0, g_surface); }

TEST_F(RoomDraw, ATargetLeftSetIsReportedEveryFrameAndSkipsTheGui) {
    qbw::GameData g = LegacyGame({0});
    g.AddEvent(0, 8, 64, qbw::ObjectEntryName("obj_0", "8", 64));
    Enter(g);
    g_surface = GR_Surface_Create(16, 16, -1);
    ASSERT_GE(g_surface, 0);
    game->hooks[{0, 8, 0}] = LeaveTargetSet;
    for (int frame = 0; frame < 2; ++frame) {
        ErrorReport_SetLastError("");
        DrawRoom();
        RefCountedString* e = ErrorReport_LastError();
        EXPECT_NE(std::string(e && e->m_thing ? e->m_thing : "").find("Unbalanced surface stack"), std::string::npos);
        const std::vector<std::string> events = game->Take();
        EXPECT_EQ(std::count(events.begin(), events.end(), "8.64 obj_0 obj_0 100001"), 0) << "no GUI event";
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    }
    GR_Surface_Free(g_surface, true);
}

// Nine sets and nine resets in a draw event: the ninth set is refused and
// leaves its saved state, so the frame's end finds the stack unbalanced.
void NineSetsNineResets(CInstance*) {
    for (int i = 0; i < 9; ++i) GR_Surface_SetTarget(0, g_surface);
    for (int i = 0; i < 9; ++i) GR_Surface_ResetTarget();
}

TEST_F(RoomDraw, ARefusedNinthSetIsReportedAsAnUnbalancedStack) {
    Enter(LegacyGame({0}));
    g_surface = GR_Surface_Create(16, 16, -1);
    ASSERT_GE(g_surface, 0);
    game->hooks[{0, 8, 0}] = NineSetsNineResets;
    ErrorReport_SetLastError("");
    DrawRoom();
    RefCountedString* e = ErrorReport_LastError();
    EXPECT_NE(std::string(e && e->m_thing ? e->m_thing : "").find("Unbalanced surface stack"), std::string::npos);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    GR_Surface_ClearStack();
    GR_Surface_Free(g_surface, true);
}

TEST_F(RoomDraw, ElementsDrawAtTheirLayersOffsetAndAColourBackgroundFillsTheViewport) {
    qbw::GameData g;
    g.header.major = 2;
    g.pageEntries.push_back({.srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
    g.sprites.push_back({.name = "spr", .width = 8, .height = 8, .frames = {0}});
    const int r = g.AddRoom("room_assets");
    qbw::Room& room = g.rooms[size_t(r)];
    room.format = 2;
    room.showColour = false;
    room.layers.push_back({.name = "Colour", .id = 1, .kind = 1, .depth = 200, .bgSprite = -1, .bgColour = 0xFF332211});
    qbw::RoomLayer assets{.name = "Assets", .id = 2, .kind = 3, .depth = 100};
    assets.tiles = {qbw::RoomLayerTile{.x = -40, .y = 4, .background = 0, .width = 8, .height = 8}};
    room.layers.push_back(assets);
    Enter(g);
    CLayerManager::FindLayerById(Room_Current(), 2)->x = 50;  // moves the tile from -40 into the view at 10
    DrawRoom();
    std::vector<std::vector<float>> firsts;  // x, y, z and the colour of each draw's first vertex
    const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
    for (const GpuRecord& rec : Of(GpuOp::DrawPrimitiveUP)) {
        float v[3];
        uint32_t c;
        std::memcpy(v, bytes.data() + rec.d, 12);
        std::memcpy(&c, bytes.data() + rec.d + 12, 4);
        firsts.push_back({v[0], v[1], v[2], float(c >> 24), float(c & 0xFFFFFF)});
    }
    ASSERT_EQ(firsts.size(), 2u);
    // The colour: a strip over clip space, at z 1, blend 0x332211 (BGR) as ARGB 0x112233 with alpha 255.
    EXPECT_EQ(firsts[0], (std::vector<float>{-1, -1, 1, 255, float(0x112233)}));
    // The tile: at the layer's offset, at the layer's depth.
    EXPECT_EQ(firsts[1][0], 10.0f);
    EXPECT_EQ(firsts[1][1], 4.0f);
    EXPECT_EQ(firsts[1][2], 100.0f);
}

TEST_F(RoomDraw, TileBuiltinsAddReadChangeAndFindTilesOfTheCurrentRoom) {
    Enter(LegacyGame({0}));
    const RValue none = Call("tile_get_ids");
    EXPECT_EQ(RValue_Kind(&none), uint32_t(VALUE_UNDEFINED)) << "a room without tiles";
    const double id = Call("tile_add", {Real(0), Real(0), Real(0), Real(16), Real(16), Real(32), Real(48), Real(1000)}).val;
    EXPECT_GE(id, 0);
    EXPECT_EQ(Call("tile_get_x", {Real(id)}).val, 32);
    EXPECT_EQ(Call("tile_get_alpha", {Real(id)}).val, 1);
    EXPECT_EQ(Call("tile_get_blend", {Real(id)}).val, 16777215);
    EXPECT_EQ(Call("tile_get_visible", {Real(id)}).val, 1);
    EXPECT_EQ(Call("tile_get_id", {Call("tile_get_count")}).val, -1);
    EXPECT_EQ(Call("tile_get_id", {Real(0)}).val, id);
    EXPECT_EQ(Values(Call("tile_get_ids_at_depth", {Real(999)})), std::vector<double>{}) << "none at that depth";
    EXPECT_EQ(Values(Call("tile_get_ids_at_depth", {Real(1000)})), std::vector<double>{id});
    Call("tile_set_depth", {Real(id), Real(5)});
    EXPECT_EQ(Values(Call("tile_get_ids_at_depth", {Real(5)})), std::vector<double>{id});
    EXPECT_EQ(Call("tile_layer_find", {Real(5), Real(40), Real(50)}).val, id);
    EXPECT_EQ(Call("tile_add", {Real(9), Real(0), Real(0), Real(16), Real(16), Real(0), Real(0), Real(0)}).val, -1);
    EXPECT_TRUE(Reported("Background does not exist."));
    EXPECT_EQ(Call("tile_get_y", {Real(id + 100)}).val, 0);
    EXPECT_TRUE(Reported("Tile does not exist."));
    Call("tile_get_ids", {Real(1)});
    EXPECT_TRUE(Reported("Incorrect argument count"));
    Call("tile_delete", {Real(id)});
    EXPECT_EQ(Call("tile_exists", {Real(id)}).val, 0);
    EXPECT_EQ(error, "") << "tile_exists reports nothing";
}

TEST_F(RoomDraw, DrawBackgroundBuiltinsDrawTheImageOrReport) {
    Enter(LegacyGame({0}));
    names[0xFFFFFFFFu] = "bg";
    Call("draw_background", {Real(0), Real(10), Real(20)});
    GraphicsFlush();
    const auto draws = Of(GpuOp::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].b, 2u) << "one quad";
    float x0, y0;
    std::memcpy(&x0, Device()->RecordedVertices().data() + draws[0].d, 4);
    std::memcpy(&y0, Device()->RecordedVertices().data() + draws[0].d + 4, 4);
    EXPECT_EQ(x0, 10.0f);
    EXPECT_EQ(y0, 20.0f);
    Device()->ClearRecords();
    Call("draw_background_stretched", {Real(0), Real(0), Real(0), Real(0), Real(5)});
    Call("draw_background", {Real(3), Real(0), Real(0)});
    EXPECT_TRUE(Reported("Trying to draw non-existing background."));
    GraphicsFlush();
    EXPECT_EQ(Of(GpuOp::DrawPrimitiveUP).size(), 0u) << "a zero width and a missing background draw nothing";
}

// The GUI events (8.64) of the trace, as "owner self id".
std::vector<std::string> GuiEvents(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const std::string& t : trace) {
        if (t.rfind("8.64 ", 0) == 0) out.push_back(t.substr(5));
    }
    return out;
}

// A walk skips its instances while no object has the event; an object given
// it (or inheriting it) between frames is walked, and one that loses it
// during the walk is not called for its next instance.
TEST_F(RoomDraw, AWalkFollowsTheEventsObjectsHaveAtEachInstance) {
    qbw::GameData g = LegacyGame({0, 0, 0});
    g.AddInstance(0, 2, 40, 0);
    Enter(g);
    const int32_t code = Object_Data(0)->GetEvent(8, 0)->m_code->m_index;
    DrawRoom();
    EXPECT_EQ(GuiEvents(game->Take()), std::vector<std::string>{}) << "no object has a GUI event yet";
    Object_Data(1)->SetEvent(8, 64, new CCode(code, 0));
    DrawRoom();
    EXPECT_EQ(GuiEvents(game->Take()), std::vector<std::string>{"obj_1 obj_1 100002"});
    Object_Data(2)->m_parentIndex = 1;
    Object_ResolveParents();
    DrawRoom();
    EXPECT_EQ(GuiEvents(game->Take()),
              (std::vector<std::string>{"obj_1 obj_2 100004", "obj_1 obj_2 100003", "obj_1 obj_1 100002"}))
        << "inherited from its parent";
    // The first of obj_2's instances takes obj_2 from its parent.
    game->hooks[{1, 8, 64}] = [](CInstance* self) {
        if (self->object_index != 2) return;
        CObject* o = Object_Data(2);
        o->m_parentIndex = -1;
        o->m_parent = nullptr;
        Object_EventsChanged();
    };
    DrawRoom();
    EXPECT_EQ(GuiEvents(game->Take()), (std::vector<std::string>{"obj_1 obj_2 100004", "obj_1 obj_1 100002"}));
}

// In the GUI walk, a layer's begin script gives obj_1 (on that layer) the GUI event.
RValue* GiveGuiEvent(CInstance*, CInstance*, RValue* result, int, RValue**) {
    CObject* o = Object_Data(1);
    if (g_EventNumber == 64 && !o->GetEvent(8, 64)) o->SetEvent(8, 64, new CCode(o->GetEvent(8, 0)->m_code->m_index, 0));
    return result;
}

TEST_F(RoomDraw, AnEventGivenByALayersBeginScriptReachesTheLayersInstancesInThatWalk) {
    Enter(LayerGame(), {{"qbl_Script_scr_begin", GiveGuiEvent}});
    CLayerManager::FindLayerById(Room_Current(), 2)->beginScript = Script_Find("scr_begin");
    DrawRoom();
    EXPECT_EQ(GuiEvents(game->Take()), std::vector<std::string>{"obj_1 obj_1 100002"});
}

// Walked last to first: 100005 obj_1, 100004 obj_0, 100003 obj_1, 100002
// obj_1, 100001 obj_0, all at depth 0; obj_0 alone has the GUI event.
class GuiWalk : public RoomDraw {
protected:
    void EnterGuiGame() {
        qbw::GameData g = LegacyGame({0, 0});
        g.AddInstance(0, 1, 20, 0);
        g.AddInstance(0, 0, 30, 0);
        g.AddInstance(0, 1, 40, 0);
        Enter(g);
        Object_Data(0)->SetEvent(8, 64, new CCode(Object_Data(0)->GetEvent(8, 0)->m_code->m_index, 0));
    }
    // A frame's redraw: the ids its GUI walk reached.
    std::vector<std::string> gui() {
        DrawRoom();
        std::vector<std::string> ids;
        for (const std::string& e : GuiEvents(game->Take())) ids.push_back(e.substr(e.rfind(' ') + 1));
        return ids;
    }
};
using Ids = std::vector<std::string>;

// Calls the builtin with `self` as the instance it runs on.
void CallOn(CInstance* self, const char* name, std::vector<RValue> args) {
    int index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    RValue result{};
    Function_Record(index)->function(&result, self, self, int(args.size()), args.data());
    RValue_Free(&result);
}

// A walk for an event few objects have reads the list whole once and then
// touches only the instances of those objects, until the lists change: what
// changes between frames or during a walk is met as the links meet it.
TEST_F(GuiWalk, AWalkMeetsWhatChangesTheListsBetweenFramesAndDuringIt) {
    EnterGuiGame();
    EXPECT_EQ(gui(), (Ids{"100004", "100001"}));
    EXPECT_EQ(gui(), (Ids{"100004", "100001"})) << "the list read before";

    CallOn(Instance_Lookup(100003), "instance_change", {Real(0), Real(0)});
    EXPECT_EQ(gui(), (Ids{"100004", "100003", "100001"})) << "changed to an object with the event";
    Room_Current()->AddInstance(50, 0, 0);
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100003", "100001"})) << "made between frames";
    Instance_Lookup(100003)->visible = 0;
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100001"})) << "hidden between frames";

    // The first instance's event makes one walked after the rest.
    game->hooks[{0, 8, 64}] = [](CInstance* self) {
        if (self->id == 100006) Room_Current()->AddInstanceAtDepth(60, 0, -5, 0);
    };
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100001", "100007"})) << "made during the walk";
    game->hooks.clear();

    // The first instance's event hides the next drawable one, taken before
    // the event ran: the walk along the links and the one over the list
    // read before meet it alike.
    Instance_Lookup(100005)->visible = 0;
    game->hooks[{0, 8, 64}] = [](CInstance* self) {
        if (self->id == 100006) Instance_Lookup(100004)->visible = 0;
    };
    Room_Current()->AddInstance(70, 0, 1);  // the lists change: this walk follows the links
    for (int frame = 0; frame < 2; ++frame) {
        Instance_Lookup(100004)->visible = 1;
        EXPECT_EQ(gui(), (Ids{"100006", "100004", "100001", "100007"})) << "frame " << frame;
    }
    game->hooks.clear();
    Instance_Lookup(100004)->visible = 1;

    // One deactivated between frames leaves the list; activated during a
    // walk, it is walked again only once the stage has put it back (first
    // to the others of its depth).
    UpdateActiveLists();
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100001", "100007"}));
    CallOn(Instance_Lookup(100006), "instance_deactivate_object", {Real(100001)});
    UpdateActiveLists();
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100007"}));
    game->hooks[{0, 8, 64}] = [](CInstance* self) {
        if (self->id == 100006) CallOn(self, "instance_activate_object", {Real(100001)});
    };
    EXPECT_EQ(gui(), (Ids{"100006", "100004", "100007"})) << "activated during the walk";
    game->hooks.clear();
    UpdateActiveLists();
    EXPECT_EQ(gui(), (Ids{"100001", "100006", "100004", "100007"}));

    Room_Current()->DeleteActiveInstances();
    EXPECT_EQ(gui(), Ids{}) << "all gone";
}

// A draw event that redraws the room (as a sleep that redraws does) walks
// inside the walk; the walks after it still meet the list as it is.
TEST_F(GuiWalk, AWalkInsideAWalkLeavesTheListAsItIsToTheNext) {
    EnterGuiGame();
    static bool redrawn;
    redrawn = false;
    game->hooks[{0, 8, 64}] = [](CInstance* self) {
        if (self->id != 100004 || redrawn) return;
        redrawn = true;
        DrawRoom();
    };
    EXPECT_EQ(gui(), (Ids{"100004", "100004", "100001", "100001"}));
    EXPECT_EQ(gui(), (Ids{"100004", "100001"}));
    EXPECT_EQ(gui(), (Ids{"100004", "100001"}));
}

TEST_F(RoomDraw, DrawEventsCanBeSwitchedOff) {
    Enter(LegacyGame({0}));
    EXPECT_TRUE(g_Run.drawEvents);
    Call("draw_enable_drawevent", {Real(0)});
    EXPECT_FALSE(g_Run.drawEvents);
    Call("draw_enable_drawevent", {Real(1)});
    EXPECT_TRUE(g_Run.drawEvents);
}

}  // namespace
}  // namespace qbtest
