// Room layers from a writer-made version-2 data file: read into the
// template, copied into the live room at its start with the instances placed,
// moved and animated every frame; damaged layer records refused at load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/room_run_fixture.h"
#include "runner/core/clock.h"
#include "runner/core/game_options.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/room/layer_model.h"
#include "runner/room/room_services.h"
#include "runner/room/saved_game.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_services.h"

namespace {

using M = CLayerManager;
using namespace roomtest;

// Time in microseconds, shared by both clocks and the sleep. Tests set it directly to pick the
// moment an update sees, and SetUp puts it back to 0 so no test inherits another's time.
int64_t g_now = 0;
// Time stands still under this clock unless a test moves g_now, so the tile frame and the elapsed
// time of an update can be worked out exactly.
int64_t HeldClock() { return g_now; }
// Each reading moves time on by 1000 us, so the frame loop gets to its next frame without a real
// wait. The result depends on how often the clock is read, so it suits only checks that count
// frames.
int64_t RunningClock() { return g_now += 1000; }
void FakeSleep(int64_t micros) { g_now += micros; }

// room_0: a stretched 64 x 32 sprite background (id 3), two listed instances
// (id 5), 2 tiles and 3 sprites (id 7), a moving tilemap (id 9); room_1 is empty.
qbw::GameData LayerGame() {
    using namespace qbw;
    GameData g;
    g.header.major = 2;
    g.textures.push_back({0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}});
    // Entry 0 is the only page entry; both the sprite's single frame and the tile set's page refer
    // to it by that index.
    g.pageEntries.push_back(PageEntry{.width = 64, .height = 32});
    g.sprites.push_back(Sprite{.name = "spr_wide", .width = 64, .height = 32, .bboxRight = 63, .bboxBottom = 31, .frames = {0}});
    g.backgrounds.push_back(Background{.name = "bg_tiles", .page = 0, .tileSetVersion = 2, .tileWidth = 16, .tileHeight = 16,
                                       .columns = 1, .framesPerTile = 4, .tileCount = 1, .frameTime = 100000, .tileFrames = {0, 1, 2, 3}});
    g.AddObject("obj_a");
    const int r0 = g.AddRoom("room_0");
    // The two placed instances get the ids 100001 and 100002 in this order, and the "Inst" layer
    // below lists them by those numbers. Another instance added before them would shift the ids.
    g.AddInstance(r0, 0, 10, 10);
    g.AddInstance(r0, 0, 20, 10);
    Room& room = g.rooms[size_t(r0)];
    room.format = 2;
    // The layers are added with depths 100, 0, 50 and 200, out of order on purpose: only a sort by
    // depth gives the list 5, 7, 3, 9. The top byte of the colour is the alpha, the other three
    // the blend.
    room.layers.push_back(RoomLayer{.name = "Back", .id = 3, .kind = 1, .depth = 100, .bgSprite = 0, .stretch = true, .bgColour = 0x80112233,
                                    .bgImageSpeed = 4});
    room.layers.push_back(RoomLayer{.name = "Inst", .id = 5, .kind = 2, .depth = 0, .instanceIds = {100001, 100002}});
    RoomLayer assets{.name = "Assets", .id = 7, .kind = 3, .depth = 50};
    assets.tiles = {RoomLayerTile{.x = 1, .background = 0}, RoomLayerTile{.x = 2, .background = 0}};
    assets.sprites = {RoomLayerSprite{.name = "a", .sprite = 0}, RoomLayerSprite{.name = "b", .sprite = 0}, RoomLayerSprite{.name = "c", .sprite = 0}};
    room.layers.push_back(assets);
    // A 2 x 2 map needs four cells. They all differ, so a check of the last one, cells[3] == 4,
    // also shows that the cells stayed in order.
    room.layers.push_back(RoomLayer{.name = "Map", .id = 9, .kind = 4, .depth = 200, .hspeed = 2, .tileset = 0, .width = 2, .height = 2, .cells = {1, 2, 3, 4}});
    const int r1 = g.AddRoom("room_1");
    g.rooms[size_t(r1)].format = 2;
    return g;
}

// Loads the layer game afresh for each test. The layer manager's state is global, so it is reset
// on both sides of a test; otherwise the highest data id and the run-time ids would carry over.
class RoomLayers : public ::testing::Test {
protected:
    void SetUp() override {
        Layer_State() = LayerManagerState{};
        g_now = 0;
        // The clock and the sleep go in before Timing_Init and before the game loads, so timing
        // starts from the held time 0 and not from the real clock.
        Timing_SetClock(HeldClock);
        Timing_SetSleep(FakeSleep);
        Timing_Init();
        game = std::make_unique<Game>(LayerGame());
        ASSERT_TRUE(game->loaded);
    }
    void TearDown() override {
        // The game is unloaded first, while the test clock is still in place and the layer state
        // still describes its rooms; only then are both reset.
        game.reset();
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
        Layer_State() = LayerManagerState{};
    }
    static std::vector<int32_t> LayerIds(const CRoom* room) {
        std::vector<int32_t> ids;
        for (CLayer* l = room->m_layers.first; l; l = l->next) ids.push_back(l->id);
        return ids;
    }
    // Collects the ids in list order, layer by layer, so comparing two rooms checks the numbering
    // and the order of the elements together.
    static std::vector<int32_t> ElementIds(const CRoom* room) {
        std::vector<int32_t> ids;
        for (CLayer* l = room->m_layers.first; l; l = l->next)
            for (CLayerElement* e = l->elements.first; e; e = e->next) ids.push_back(e->id);
        return ids;
    }
    std::unique_ptr<Game> game;
};

TEST_F(RoomLayers, TemplateHoldsTheRecordsInDepthOrder) {
    CRoom* t = Room_Template(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LayerIds(t), (std::vector<int32_t>{5, 7, 3, 9}));
    // Ids follow the layer list, then the records within each layer, tiles before sprites.
    EXPECT_EQ(M::FindLayerById(t, 3)->elements.first->id, 0);
    // Counted in file order: the background takes 0, the two instances 1 and 2, the five assets 3
    // to 7 and the tilemap 8. The depth order of the list plays no part in it.
    EXPECT_EQ(M::FindLayerById(t, 5)->elements.first->id, 1);
    EXPECT_EQ(M::FindLayerById(t, 9)->elements.first->id, 8);

    std::vector<int32_t> kinds;
    std::vector<std::string> names;
    for (CLayerElement* e = M::FindLayerById(t, 7)->elements.first; e; e = e->next) {
        kinds.push_back(e->kind);
        names.push_back(e->name ? e->name : "-");
        // Loading only records the elements in the template; nothing is built before a room
        // starts.
        EXPECT_FALSE(e->built);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{7, 7, 4, 4, 4}));
    EXPECT_EQ(names, (std::vector<std::string>{"-", "-", "a", "b", "c"}));
    EXPECT_EQ(static_cast<CLayerTileElement*>(M::FindLayerById(t, 7)->elements.first->next)->x, 2);

    auto* bg = static_cast<CLayerBackgroundElement*>(M::FindLayerById(t, 3)->elements.first);
    ASSERT_NE(bg->background, nullptr);
    EXPECT_EQ(bg->background->xscale, 10);  // 640 / 64
    EXPECT_EQ(bg->background->yscale, 15);  // 480 / 32
    EXPECT_EQ(bg->background->blend, 0x112233u);
    // The alpha comes from the top byte of 0x80112233: 0x80 is 128, out of 255.
    EXPECT_FLOAT_EQ(bg->background->alpha, 128.0f / 255.0f);
    EXPECT_STREQ(bg->name, "Back");

    auto* map = static_cast<CLayerTilemapElement*>(M::FindLayerById(t, 9)->elements.first);
    EXPECT_EQ(map->width, 2);
    EXPECT_EQ(map->cells[3], 4u);
    // The template's map only refers to its cells and must not free them. The live copy, checked
    // in the next test, owns its own.
    EXPECT_FALSE(map->ownsCells);
    // The counter for run-time layer ids goes on from this value, so it has to be the highest id
    // in the data and not the number of layers.
    EXPECT_EQ(Layer_State().highestDataLayerId, 9);
}

TEST_F(RoomLayers, LiveRoomKeepsTheTemplateIdsAndPlacesItsInstances) {
    CRoom* t = Room_Template(0);
    // Changed in the template alone, so that the live map shows whether the start copies the mask
    // or leaves it at its default.
    static_cast<CLayerTilemapElement*>(M::FindLayerById(t, 9)->elements.first)->mask = 5;
    StartFirstRoom();
    CRoom* live = Room_Current();
    ASSERT_NE(live, t);
    EXPECT_EQ(LayerIds(live), LayerIds(t));
    EXPECT_EQ(ElementIds(live), ElementIds(t));
    CInstance* a = Instance_Lookup(100001);
    CInstance* b = Instance_Lookup(100002);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->layer, 5);
    EXPECT_TRUE(a->onLayer);
    EXPECT_EQ(b->layer, 5);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(M::FindLayerById(live, 5)->elements.first)->instance, a);
    auto* map = static_cast<CLayerTilemapElement*>(M::FindLayerById(live, 9)->elements.first);
    EXPECT_TRUE(map->ownsCells);
    EXPECT_EQ(map->mask, 0x7FFFFFFFu) << "the copy keeps the default mask";
    // The scratch instance exists only while a room runs: it is there after the start and null
    // again after EndRoom.
    EXPECT_NE(Layer_State().scratchInstance, nullptr);

    // Emptying the template, whose elements name the same instance ids, leaves the live instances on their layer.
    M::DeleteAllLayers(t);
    // The template's instance elements hold the same ids as the live ones, so a delete that looked
    // the instances up by id would take the live ones off their layer.
    EXPECT_TRUE(a->onLayer);
    EXPECT_EQ(a->layer, 5);

    // Run-time ids go past the highest data id, in this room and in another.
    EXPECT_EQ(M::CreateLayer(live, 0, nullptr)->id, 10);
    // The counter is shared by all rooms: 10 went to the live room, so the other room's layer gets
    // 11 although that room has no layers of its own.
    EXPECT_EQ(M::CreateLayer(Room_Template(1), 0, nullptr)->id, 11);

    // The room's end lets its instances go and unbuilds the elements.
    EndRoom(false);
    EXPECT_EQ(Layer_State().scratchInstance, nullptr);
}

// Layers are not in a saved game: each loaded room gets its own room's
// layers again (background, assets, tilemap), the placed instances go back on
// the layer the room's data puts them on, and an instance made at run time
// goes on a layer at its depth.
TEST_F(RoomLayers, ASavedGameLoadsBackIntoRoomsWithTheirLayers) {
    StartFirstRoom();
    CInstance* made = Room_Current()->AddInstance(30, 30, 0);
    // The id is kept and not the pointer, because the instance is looked up again after the load.
    const int32_t madeId = made->id;
    const int b = Buffer_Create(64, BUFFER_GROW, 1);
    ASSERT_TRUE(Game_SaveToBuffer(b));
    Buffer_Get(b)->Seek(0, 0);
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    ASSERT_TRUE(Game_RunQueuedLoad());
    // Queueing only notes the load and the next call carries it out, so the buffer may go only
    // after that.
    Buffer_Delete(b);

    CRoom* loaded = Room_Current();
    ASSERT_NE(loaded, nullptr);
    std::vector<int32_t> named;
    for (CLayer* l = loaded->m_layers.first; l; l = l->next) {
        // Layers made for instances outside the room's data are marked automatic. They are left
        // out here, so that the list can be compared with the ids in the data.
        if (!l->automatic) named.push_back(l->id);
    }
    ASSERT_EQ(named, (std::vector<int32_t>{5, 7, 3, 9}));
    auto* bg = static_cast<CLayerBackgroundElement*>(M::FindLayerById(loaded, 3)->elements.first);
    ASSERT_TRUE(bg && bg->background);
    EXPECT_EQ(bg->background->sprite, 0);
    EXPECT_EQ(M::FindLayerById(loaded, 7)->elements.count, 5);
    auto* map = static_cast<CLayerTilemapElement*>(M::FindLayerById(loaded, 9)->elements.first);
    ASSERT_TRUE(map && map->cells);
    EXPECT_EQ(map->cells[3], 4u);
    for (int32_t id : {100001, 100002}) {
        CInstance* placed = Instance_Lookup(id);
        ASSERT_TRUE(placed) << id;
        EXPECT_TRUE(placed->onLayer) << id;
        EXPECT_EQ(placed->layer, 5) << id;
    }
    CInstance* back = Instance_Lookup(madeId);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->onLayer);
    CLayer* own = M::FindLayerById(loaded, back->layer);
    ASSERT_TRUE(own);
    // Layer 5 has depth 0 as well, but it is not automatic: an instance made at run time gets a
    // layer of its own at its depth and does not join the data's layer.
    EXPECT_TRUE(own->automatic);
    EXPECT_EQ(own->depth, 0);
    EXPECT_EQ(loaded->m_active.count, 3) << "no placed instance was made again";
}

TEST_F(RoomLayers, LayersMoveAndAnimateEachFrame) {
    StartFirstRoom();
    CRoom* live = Room_Current();
    CLayer* mapLayer = M::FindLayerById(live, 9);
    auto* map = static_cast<CLayerTilemapElement*>(mapLayer->elements.first);
    CLayerBackground* bg = static_cast<CLayerBackgroundElement*>(M::FindLayerById(live, 3)->elements.first)->background;

    // 1,450,000 us are 14 frame times of 100,000 us: frame 14 mod 4.
    g_now = 1450000;
    Room_UpdateLayers(live);
    EXPECT_EQ(map->frame, 2);
    // The speed counts per update and not per second: 1.45 seconds have passed, yet hspeed 2 moves
    // the layer by just 2.
    EXPECT_EQ(mapLayer->x, 2);
    // A frame of 62,500 us is a rate of 16: image speed 4 adds 0.25.
    const float before = bg->imageIndex;
    g_now += 62500;
    Room_UpdateLayers(live);
    // Only the difference is compared, since the first update, with its long frame, may have moved
    // the index too.
    EXPECT_NEAR(bg->imageIndex - before, 0.25, 1e-5);
    EXPECT_EQ(map->frame, 3);  // 1,512,500 us: frame 15 mod 4
    EXPECT_EQ(mapLayer->x, 4);

    // Through the frame loop.
    Timing_SetClock(RunningClock);
    for (int i = 0; i < 3; ++i) Run_Frame();
    // Three frames with one update each take x from 4 to 4 + 3 * 2 = 10.
    EXPECT_EQ(mapLayer->x, 10);
    EXPECT_EQ(mapLayer->y, 0);
}

TEST_F(RoomLayers, TileSetWithoutFrameTimeShowsFrameZero) {
    StartFirstRoom();
    CRoom* live = Room_Current();
    auto* map = static_cast<CLayerTilemapElement*>(M::FindLayerById(live, 9)->elements.first);
    CBackground* set = Background_Data(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_framesPerTile, 4);
    EXPECT_EQ(set->m_frameTime, 100000);
    // Starts at 3 so that a 0 must come from the update. With the normal frame time, 1,450,000 us
    // would give frame 2, so 0 is no chance result either.
    map->frame = 3;
    set->m_frameTime = 0;
    g_now = 1450000;
    Room_UpdateLayers(live);
    EXPECT_EQ(map->frame, 0);
    set->m_frameTime = 100000;
    // Now the time is valid and the frame count is 0. Both values are divisors in the frame sum,
    // so each one needs its own guard against zero.
    set->m_framesPerTile = 0;
    map->frame = 3;
    Room_UpdateLayers(live);
    EXPECT_EQ(map->frame, 0);
}

// In the version-2 model a particle system is an element of a run-time layer
// of its truncated depth in the current room: it moves with its depth, goes
// with a clear, leaves at room end and is given one again at room start.
// Effect particles never outlive their room.
TEST_F(RoomLayers, ParticleSystemsAreElementsOfRunTimeLayers) {
    ASSERT_TRUE(g_Header.version2);
    StartFirstRoom();
    CRoom* live = Room_Current();
    const int ps = ParticleSystem_Create();
    // Finds the layer that holds an element of the given id and checks on the way that it is a
    // particle element of system 0, the one created above. Gives null when the room has no such
    // element.
    auto layerOf = [](CRoom* room, int32_t element) -> CLayer* {
        CLayer* layer = nullptr;
        CLayerElement* e = M::FindElement(room, element, &layer);
        if (!e) return nullptr;
        EXPECT_EQ(e->kind, kLayerElementParticles);
        EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->system, 0);
        return layer;
    };
    CLayer* first = layerOf(live, ParticleSystem_Get(ps)->layerElement);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->depth, 0);
    EXPECT_NE(first->id, 5) << "not the room's own instance layer of depth 0";
    const int32_t firstId = first->id;
    ParticleSystem_Depth(ps, 50.7f);
    CLayer* moved = layerOf(live, ParticleSystem_Get(ps)->layerElement);
    ASSERT_NE(moved, nullptr);
    // 50.7 is cut to 50; rounding would give 51.
    EXPECT_EQ(moved->depth, 50);
    EXPECT_NE(moved->id, 7) << "a run-time layer, not the room's own of depth 50";
    EXPECT_EQ(M::FindLayerById(live, firstId), nullptr) << "the emptied run-time layer went";

    ParticleSystem_Clear(ps);
    EXPECT_EQ(ParticleSystem_Get(ps)->layerElement, -1);
    // Setting a depth gives the system an element again after the clear took it away.
    ParticleSystem_Depth(ps, -20);
    EXPECT_EQ(layerOf(live, ParticleSystem_Get(ps)->layerElement)->depth, -20);

    Effect_Create(true, kEffectRing, 0, 0, 1, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 1);
    SwitchRoom(1);
    CRoom* next = Room_Current();
    // The particle is gone but its system lives on, and the loop below finds it on a layer of the
    // new room.
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 0);
    for (int id : {ps, Effect_BelowSystem(), Effect_AboveSystem()}) {
        CLayer* layer = nullptr;
        EXPECT_NE(M::FindElement(next, ParticleSystem_Get(id)->layerElement, &layer), nullptr) << id;
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, int32_t(ParticleSystem_Get(id)->depth)) << id;
    }
    EndRoom(false);
    EXPECT_EQ(ParticleSystem_Get(ps)->layerElement, -1);
    Particle_Init();
}

// Each case breaks one record of a game that otherwise loads, writes the file and expects a
// refusal. It needs no fixture, as no room is ever started.
TEST(RoomLayersLoad, DamagedLayerRecordsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(qbw::Room& room);  // layer 1 lists instances, layer 2 tiles and sprites
        const char* message;  // a part of the refusal
    } const cases[] = {
        {"a layer count past the chunk", [](qbw::Room& r) { r.writtenLayerCount = 0x1000000; }, "room layer"},
        {"an instance count past the chunk", [](qbw::Room& r) { r.layers[1].writtenCount = 0x40000000; }, "layer instance id"},
        {"a negative instance count", [](qbw::Room& r) { r.layers[1].writtenCount = -2; }, "layer instance id"},
        {"a sprite count past the chunk", [](qbw::Room& r) { r.layers[2].writtenCount = 0x20000000; }, "layer sprite"},
        {"a tilemap whose 64-bit cell count is past the chunk",
         [](qbw::Room& r) {
             // The instance layer is turned into a tilemap without cells, so the stated width and
             // height are all the reader has to judge by.
             r.layers[1].kind = 4;
             r.layers[1].width = r.layers[1].height = 0x8000;  // 2^30 cells: 2^32 bytes, 0 in 32 bits
         },
         "tilemap"},
        {"a tilemap of negative width",
         [](qbw::Room& r) {
             r.layers[1].kind = 4;
             r.layers[1].width = -2;
             r.layers[1].height = 2;
         },
         "tilemap"},
    };
    for (const Case& k : cases) {
        // Built anew for each case, so that one case's damage cannot cause the next one's refusal.
        qbw::GameData g = LayerGame();
        k.damage(g.rooms[0]);
        const std::vector<uint8_t> data = qbw::WriteGameData(g);
        std::vector<uint8_t> copy = data;
        DataFileError error;
        EXPECT_FALSE(DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) << k.what;
        // Failing is not enough: the message must name the damaged kind of record, which shows
        // that the right check refused it.
        EXPECT_NE(error.Message().find(k.message), std::string::npos) << k.what << ": " << error.Message();
        // Drops the rooms that were read before the refusal, so the next load starts without them.
        Room_FreeAll();
    }
}

}  // namespace
