// Saved games and the instance record: the record's bytes against its
// layout written out by hand, save then load restoring rooms, tiles,
// instances and counters, the load queue's warnings, and damaged files
// refused whole with the running game left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "library/builtin_call.h"
#include "run/room_run_fixture.h"
#include "runner/core/console.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/variables.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"
#include "runner/library/buffer_value_stream.h"
#include "runner/library/load_save.h"
#include "runner/physics/physics_world.h"
#include "runner/room/room_services.h"
#include "runner/room/instance_save.h"
#include "runner/room/live_rooms.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_table.h"
#include "runner/room/saved_game.h"
#include "support/test_support.h"

namespace roomtest {
namespace {

std::string g_work, g_saveArea;
const std::string& Work() { return g_work; }
const std::string& SaveArea() { return g_saveArea; }

// Little-endian words as the layout gives them.
void S32(std::vector<uint8_t>& out, int32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
}
void F32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    S32(out, int32_t(u));
}

std::vector<uint8_t> BytesOf(int index) {
    IBuffer* b = Buffer_Get(index);
    return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_size);
}

// What a load must leave alone when it refuses a file.
struct Snapshot {
    int score;
    int32_t lastInstance, lastTile;
    std::vector<std::pair<int32_t, float>> instances;
    int tiles;
    bool operator==(const Snapshot&) const = default;
};

class SavedGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
        // The save area lies inside the working folder.
        g_work = m_dir.file("work") + "/";
        g_saveArea = g_work + "saves/";
        std::filesystem::create_directories(g_saveArea);
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(g_work);
        m_oldHooks = LoadSave_FolderHooks();
        LoadSave_FolderHooks() = {Work, SaveArea, Work};
        int index = -1;
        if (!Function_Find("buffer_create", &index)) Buffer_RegisterFunctions();
        if (!Function_Find("game_save", &index)) Game_RegisterFunctions();
        Buffer_DeleteAll();
        Game_ClearLoadQueue();
        // The binding sized the slots from the data file's variables; these instances use 16.
        m_oldSlots = Instance_SlotCount();
        Instance_SetSlotCount(16);
        StartFirstRoom();
        game.Take();
    }
    void TearDown() override {
        Game_ClearLoadQueue();
        Buffer_DeleteAll();
        Instance_SetSlotCount(m_oldSlots);
        std::filesystem::current_path(m_oldCwd);
        LoadSave_FolderHooks() = m_oldHooks;
        Console_SetDebugOutputFile(nullptr);
    }
    std::string DebugLog() const { return qbtest::ReadFile(m_dir.file("debug.log")); }
    CInstance* First(int object) {
        for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) {
            if (i->object_index == object) return i;
        }
        return nullptr;
    }
    // The instance becomes the only one of the room's deactivated list.
    static void Deactivate(CInstance* i) {
        CRoom* room = Room_Current();
        i->deactivated = 1;
        CInstanceList::Remove(&room->m_active, i);
        i->next = i->prev = nullptr;
        room->m_deactivated.first = room->m_deactivated.last = i;
        room->m_deactivated.count = 1;
        i->object->RemoveInstance(i);
    }
    Snapshot Take() {
        Snapshot s{g_Run.score, Room_LastInstanceID(), Room_LastTileID(), {}, Room_Current()->m_tileCount};
        for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) s.instances.push_back({i->id, i->x});
        return s;
    }
    int SaveToNewBuffer() {
        const int b = Buffer_Create(64, BUFFER_GROW, 1);
        EXPECT_TRUE(Game_SaveToBuffer(b));
        m_savedEnd = Buffer_Get(b)->m_position;
        Buffer_Get(b)->Seek(0, 0);
        return b;
    }

    FakeTime time;
    Game game;
    qbtest::TempDir m_dir;
    std::filesystem::path m_oldCwd;
    LoadSaveFolderHooks m_oldHooks;
    int m_oldSlots = 0;
    int32_t m_savedEnd = 0;  // where the last SaveToNewBuffer stopped writing
};

TEST_F(SavedGame, TheInstanceRecordFollowsItsLayout) {
    CInstance* i = Room_Current()->AddInstance(12.5f, -3.0f, kPlain);
    i->sprite_index = -1;
    i->image_index = 2, i->image_speed = 0.5f, i->image_xscale = 2, i->image_yscale = 3, i->image_angle = 90;
    i->image_alpha = 0.25f, i->image_blend = 0xFFFFFFFF, i->mask_index = 7, i->depth = -10, i->precise = 1;
    i->xstart = 1, i->ystart = 2, i->xprevious = 3, i->yprevious = 4;
    i->direction = 180, i->speed = 4, i->friction = 0.5f, i->gravity_direction = 270, i->gravity = 1;
    i->hspeed = -4, i->vspeed = 0;
    i->bboxDirty = 0;
    i->bbox_left = 10, i->bbox_top = 20, i->bbox_right = 30, i->bbox_bottom = 40;
    i->visible = 1, i->solid = 0, i->persistent = 1;
    for (int a = 0; a < 12; ++a) i->alarm[a] = a == 3 ? 55 : -1;
    i->path_index = 2, i->path_position = 0.5f, i->path_positionprevious = 0.25f, i->path_speed = 3, i->path_scale = 1;
    i->path_orientation = 45, i->path_endaction = 1, i->pathOriginX = 6, i->pathOriginY = 7;
    i->timeline_index = 1, i->timelinePrevious = 8, i->timeline_position = 9, i->timeline_speed = 1;
    i->timeline_running = 1, i->timeline_loop = 0, i->outsideRoom = 1;
    RValue_SetReal(&i->GetSlotRef(0), 5);

    std::vector<uint8_t> want;
    S32(want, i->id), S32(want, 0), S32(want, kPlain), S32(want, -1);
    for (float f : {2.0f, 0.5f, 2.0f, 3.0f, 90.0f, 0.25f}) F32(want, f);
    for (int b = 0; b < 4; ++b) want.push_back(0xFF);  // image_blend, unsigned
    S32(want, 7), F32(want, -10), S32(want, 1);
    for (float f : {12.5f, -3.0f, 1.0f, 2.0f, 3.0f, 4.0f, 180.0f, 4.0f, 0.5f, 270.0f, 1.0f, -4.0f, 0.0f}) F32(want, f);
    for (int v : {10, 30, 20, 40}) S32(want, v);  // left, right, top, bottom
    for (int v : {1, 0, 1}) S32(want, v);
    for (int a = 0; a < 12; ++a) S32(want, a == 3 ? 55 : -1);
    S32(want, 0), S32(want, 2);
    for (float f : {0.5f, 0.25f, 3.0f, 1.0f, 45.0f}) F32(want, f);
    S32(want, 1), F32(want, 6), F32(want, 7), S32(want, 1), F32(want, 8), F32(want, 9), F32(want, 1);
    for (int v : {1, 0, 1}) S32(want, v);
    ASSERT_EQ(want.size(), 252u);
    S32(want, 16);  // the game's slot count
    S32(want, 0);   // slot 0: a real
    const double five = 5;
    const auto* five8 = reinterpret_cast<const uint8_t*>(&five);
    want.insert(want.end(), five8, five8 + 8);

    const int b = Buffer_Create(1, BUFFER_GROW, 1);
    BufferValueStream stream(Buffer_Get(b));
    Instance_SaveToBuffer(i, stream);
    std::vector<uint8_t> got = BytesOf(b);
    got.resize(size_t(Buffer_Get(b)->m_position));
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + std::ptrdiff_t(want.size())), want);
}

TEST_F(SavedGame, ARecordLoadsBackWithItsBoxAndOffTheListsWhenDeactivated) {
    CInstance* i = Room_Current()->AddInstance(1, 1, kPlain);
    i->bboxDirty = 0;
    i->bbox_left = 100, i->bbox_top = 200, i->bbox_right = 300, i->bbox_bottom = 400;
    i->image_blend = 0xFFFFFFFF;
    i->deactivated = 1;
    RValue_SetString(&i->GetSlotRef(2), "kept");
    const int b = Buffer_Create(1, BUFFER_GROW, 1);
    BufferValueStream out(Buffer_Get(b));
    Instance_SaveToBuffer(i, out);
    i->deactivated = 0;
    Buffer_Get(b)->Seek(0, 0);

    const int before = Object_Data(kPlain)->m_instances.Count();
    auto* loaded = new CInstance(0, 0, 0, 0, false);
    BufferValueStream in(Buffer_Get(b));
    ASSERT_TRUE(Instance_LoadFromBuffer(loaded, in, true));
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), before);
    EXPECT_EQ(loaded->id, i->id);
    EXPECT_EQ(loaded->object_index, kPlain);
    EXPECT_EQ(loaded->image_blend, 0xFFFFFFFFu);
    EXPECT_EQ(loaded->bboxDirty, 0);
    EXPECT_EQ(std::vector<int>({loaded->bbox_left, loaded->bbox_top, loaded->bbox_right, loaded->bbox_bottom}),
              std::vector<int>({100, 200, 300, 400}));
    EXPECT_STREQ(RValue_GetStringText(&loaded->GetSlotRef(2)), "kept");
    delete loaded;
}

TEST_F(SavedGame, ASlotCountMismatchIsWarnedAbout) {
    CInstance* i = First(kPlain);
    const int b = Buffer_Create(1, BUFFER_GROW, 1);
    BufferValueStream out(Buffer_Get(b));
    Instance_SaveToBuffer(i, out);
    Buffer_Get(b)->Seek(0, 0);
    Instance_SetSlotCount(20);
    auto* loaded = new CInstance(0, 0, 0, 0, false);
    BufferValueStream in(Buffer_Get(b));
    EXPECT_TRUE(Instance_LoadFromBuffer(loaded, in, false));
    delete loaded;
    Instance_SetSlotCount(16);
    EXPECT_NE(DebugLog().find("WARNING! game_load variable mismatch - unpredictable results!\n"), std::string::npos);
}

TEST_F(SavedGame, InstanceCopyTakesANewIdAndIndependentVariables) {
    CInstance* self = First(kPlain);
    RValue_SetString(&self->GetSlotRef(1), "shared");
    RValue_SetReal(&self->GetSlotRef(2), 1);
    self->created = 1;
    RValue result{};
    RValue arg{};
    RValue_SetReal(&arg, 0);
    int index = -1;
    ASSERT_TRUE(Function_Find("instance_copy", &index));
    RValue* args[] = {&arg};
    Function_CallByIndex(self, self, &result, 1, index, args);
    CInstance* copy = Instance_Lookup(int32_t(result.val));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, self->id);
    EXPECT_EQ(copy->created, 0);
    // The text is one record until one side writes.
    EXPECT_EQ(copy->GetSlotRef(1).pRefString, self->GetSlotRef(1).pRefString);
    RValue_SetReal(&copy->GetSlotRef(2), 99);
    EXPECT_EQ(self->GetSlotRef(2).val, 1);
    RValue_SetString(&copy->GetSlotRef(1), "changed");
    EXPECT_STREQ(RValue_GetStringText(&self->GetSlotRef(1)), "shared");
}

TEST_F(SavedGame, SaveThenLoadRestoresRoomsTilesInstancesAndCounters) {
    CRoom* room = Room_Current();
    CInstance* plain = First(kPlain);
    plain->x = 77;
    RValue_SetString(&plain->GetSlotRef(3), "hello");
    RValue_SetReal(&plain->GetSlotRef(4), 2.5);
    g_Run.score = 42;
    g_Run.captionScore = "Points: ";
    RoomTile tile{1, 2, 0, 0, 0, 16, 16, 100, 0, 1, 1, 0xFFFFFF, 1, 1};
    const int32_t tileIndex = room->AddTile(tile);
    const int32_t tileId = room->m_tiles[tileIndex].id;
    CView& v = room->m_views[1];
    v.viewX = 10.7f, v.viewY = 20.2f, v.viewW = 320.9f, v.viewH = 240.5f;
    const Snapshot saved = Take();
    const int32_t plainId = plain->id;

    Game_SaveToFile("slot1.sav");
    ASSERT_TRUE(std::filesystem::exists(g_saveArea + "slot1.sav"));

    // The game moves on.
    g_Run.score = 0;
    plain->x = 0;
    room->AddInstance(5, 5, kGrand);
    room->AddTile(tile);
    RValue_SetReal(&plain->GetSlotRef(3), 0);

    Game_LoadFromFile("slot1.sav");
    EXPECT_EQ(g_Run.score, 0);  // nothing before the next update
    ASSERT_TRUE(Game_RunQueuedLoad());
    EXPECT_EQ(Take(), saved);
    EXPECT_EQ(g_Run.captionScore, "Points: ");
    CInstance* back = Instance_Lookup(plainId);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, 77);
    EXPECT_STREQ(RValue_GetStringText(&back->GetSlotRef(3)), "hello");
    EXPECT_EQ(back->GetSlotRef(4).val, 2.5);
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), 1);
    CRoom* now = Room_Current();
    EXPECT_EQ(now->m_tiles[now->m_tileCount - 1].id, tileId);
    const CView& w = now->m_views[1];
    EXPECT_EQ(std::vector<float>({w.viewX, w.viewY, w.viewW, w.viewH}), std::vector<float>({10, 20, 320, 240}));
    // New ids go on from the saved counters.
    EXPECT_EQ(now->AddInstance(0, 0, kPlain)->id, saved.lastInstance + 1);
    const int32_t added = now->AddTile(tile);
    EXPECT_EQ(now->m_tiles[added].id, saved.lastTile + 1);
    EXPECT_EQ(Buffer_TableLength() > 0 ? Buffer_Get(0) : nullptr, nullptr);  // game_load's buffer is gone
}

TEST_F(SavedGame, ADeactivatedInstanceComesBackDeactivatedAndFindable) {
    CInstance* grand = First(kGrand);
    const int32_t id = grand->id;
    const int listed = Object_Data(kGrand)->m_instances.Count();
    Deactivate(grand);
    const int b = SaveToNewBuffer();
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    ASSERT_TRUE(Game_RunQueuedLoad());
    CInstance* back = Instance_Lookup(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->deactivated, 1);
    EXPECT_EQ(Room_Current()->m_deactivated.first, back);
    EXPECT_EQ(Object_Data(kGrand)->m_instances.Count(), listed - 1);
}

// An instance destroyed before the save comes back marked: it is no longer
// live, and the next removal of marked instances frees it although no
// destroy was counted since the load. The game id comes back with the header
// and is what game_id reads.
TEST_F(SavedGame, AMarkedInstanceAndTheGameIdComeBackAsSaved) {
    Variable_BuiltIn_Init();
    const BuiltinVariableRecord* gameId = Variable_BuiltIn_Record(Variable_BuiltIn_Find("game_id"));
    ASSERT_NE(gameId, nullptr);
    CInstance* grand = First(kGrand);
    const int32_t id = grand->id;
    const int count = Room_Current()->m_active.count;
    Command_Destroy(grand);
    g_Run.gameId = 4321;
    const int b = SaveToNewBuffer();
    Room_Current()->RemoveMarkedInstances();
    ASSERT_EQ(Room_Current()->m_active.count, count - 1);
    ASSERT_EQ(g_DestroyCount, 0);
    g_Run.gameId = 0;

    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    ASSERT_TRUE(Game_RunQueuedLoad());
    libtest::Held value;
    ASSERT_TRUE(gameId->getter(nullptr, INT32_MIN, &value.v));
    EXPECT_EQ(value.real(), 4321);
    CInstance* back = Instance_Lookup(id);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->marked);
    EXPECT_EQ(Room_Current()->m_active.count, count);
    Room_Current()->RemoveMarkedInstances();
    EXPECT_EQ(Instance_Lookup(id), nullptr);
    EXPECT_EQ(Room_Current()->m_active.count, count - 1);
}

// A file naming one instance id twice (in one room or across the active and
// deactivated lists) is refused whole, before anything of the running game
// is deleted.
TEST_F(SavedGame, AFileWithAnInstanceIdTwiceIsRefusedWhole) {
    CRoom* room = Room_Current();
    CInstance* first = room->m_active.first;
    ASSERT_TRUE(first && first->next);
    const int32_t firstId = first->id;
    for (bool deactivatedToo : {false, true}) {
        CInstance* extra = room->AddInstance(5, 5, kPlain);
        const int32_t ownId = extra->id;
        if (deactivatedToo) Deactivate(extra);
        extra->id = firstId;  // only the file sees the same id twice
        const int b = SaveToNewBuffer();
        extra->id = ownId;
        g_Run.score = 9;
        const Snapshot before = Take();
        ASSERT_TRUE(Game_QueueLoadBuffer(b));
        EXPECT_FALSE(Game_RunQueuedLoad()) << deactivatedToo;
        ASSERT_EQ(Take(), before) << deactivatedToo;
        ASSERT_EQ(Instance_Lookup(firstId), first) << "the running instances are the same ones";
        ASSERT_EQ(Instance_Lookup(ownId), extra);
        EXPECT_NE(DebugLog().find("is in the file twice"), std::string::npos);
        Buffer_Delete(b);
    }
}

// Ids a file gives that the running game would lose or hand out again: each
// kind refuses the file whole with its own warning, the game left as it was.
TEST_F(SavedGame, AFileWhoseIdsTheCountersWouldReuseOrLoseIsRefusedWhole) {
    CRoom* room = Room_Current();
    const RoomTile tile{1, 2, 0, 0, 0, 16, 16, 100, 0, 1, 1, 0xFFFFFF, 1, 1};
    room->AddTile(tile);
    room->AddTile(tile);
    RoomTile* tiles = room->m_tiles;
    CInstance* plain = First(kPlain);
    struct Case {
        const char* name;
        std::function<void()> spoil, mend;
        const char* warning;
        bool withTheOthers = true;  // false: it spoils what another case spoils
    };
    const int32_t plainId = plain->id, lastInstance = Room_LastInstanceID();
    const int32_t tileId = tiles[0].id, lastTile = Room_LastTileID();
    const Case cases[] = {
        {"negative instance id", [&] { plain->id = -7; }, [&] { plain->id = plainId; },
         "WARNING: Game load failed, instance id -7 is negative\n"},
        {"instance counter below an id", [&] { Room_SetLastInstanceID(plainId - 1); },
         [&] { Room_SetLastInstanceID(lastInstance); }, "is above the last instance id"},
        {"instance counter at its end", [&] { Room_SetLastInstanceID(INT32_MAX); },
         [&] { Room_SetLastInstanceID(lastInstance); },
         "WARNING: Game load failed, the last instance id 2147483647 leaves no id for a new instance\n", false},
        {"tile id twice in a room", [&] { tiles[1].id = tileId; }, [&] { tiles[1].id = tileId + 1; },
         "is in one room twice\n"},
        {"tile counter below a tile id", [&] { Room_SetLastTileID(tileId - 1); }, [&] { Room_SetLastTileID(lastTile); },
         "is above the last tile id"},
    };
    for (const Case& c : cases) {
        c.spoil();
        const int b = SaveToNewBuffer();
        c.mend();
        g_Run.score = 9;
        const Snapshot before = Take();
        ASSERT_TRUE(Game_QueueLoadBuffer(b));
        EXPECT_FALSE(Game_RunQueuedLoad()) << c.name;
        ASSERT_EQ(Take(), before) << c.name;
        ASSERT_EQ(Instance_Lookup(plainId), plain) << c.name;
        const std::string log = DebugLog();
        EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << "\n" << log;
        Buffer_Delete(b);
    }
    // Every kind at once: one line each.
    for (const Case& c : cases) {
        if (c.withTheOthers) c.spoil();
    }
    const int b = SaveToNewBuffer();
    for (const Case& c : cases) c.mend();
    const size_t start = DebugLog().size();
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    EXPECT_FALSE(Game_RunQueuedLoad());
    const std::string log = DebugLog().substr(start);
    for (const Case& c : cases) {
        if (c.withTheOthers) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << "\n" << log;
        }
    }
}

// Counters a file gives below the ids the rooms place (rooms not in the
// file, with records from the data file or added since): the load raises
// them to the highest placed id, the instance counter to 99,999 at least
// (ids start at 100,000), the tile counter to -1, so no new instance or
// tile takes a placed id. A counter above them loads as it was saved.
TEST_F(SavedGame, AFilesCountersBelowThePlacedIdsAreRaised) {
    // The rooms place 100,001-100,005; one more record and a tile are added
    // to room_second, which the file holds no live copy of.
    ASSERT_EQ(Room_LastInstanceID(), 100005);
    const int32_t addedRecord = Room_Template(1)->AddInstanceRecord(1, 2, kPlain);
    const int32_t addedTile = Room_Template(1)->AddTileRecord(0, 0, 0, 16, 16, 5, 5, 0, 1, 1, 0xFFFFFFFF);
    ASSERT_EQ(addedRecord, 100006);
    ASSERT_EQ(addedTile, 10000001);
    const int32_t lastInstance = Room_LastInstanceID(), lastTile = Room_LastTileID();
    const struct {
        int32_t instances, tiles;        // the file's counters
        int32_t loadedInstances, loadedTiles;
    } rows[] = {
        {-6, -6, 100006, 10000001},
        {99999, 0, 100006, 10000001},
        {100003, 10000000, 100006, 10000001},
        {100006, 10000001, 100006, 10000001},
        {250000, 20000000, 250000, 20000000},  // as the runner writes them: unchanged
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.instances) + ", " + std::to_string(row.tiles));
        // A file with no live instance: any counter passes its own checks.
        Room_Current()->DeleteActiveInstances();
        Room_SetLastInstanceID(row.instances);
        Room_SetLastTileID(row.tiles);
        const int b = SaveToNewBuffer();
        Room_SetLastInstanceID(lastInstance);
        Room_SetLastTileID(lastTile);
        ASSERT_TRUE(Game_QueueLoadBuffer(b));
        ASSERT_TRUE(Game_RunQueuedLoad());
        EXPECT_EQ(Room_LastInstanceID(), row.loadedInstances);
        EXPECT_EQ(Room_LastTileID(), row.loadedTiles);
        CInstance* made = Room_Current()->AddInstance(0, 0, kPlain);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->id, row.loadedInstances + 1) << "past every placed id";
        Buffer_Delete(b);
    }
    Room_SetLastInstanceID(lastInstance);
    Room_SetLastTileID(lastTile);
}

// A tile counter at its end: a file saved there loads (while the running
// counter is there too), and the next tile made gives an error, not a wrapped or taken id.
TEST_F(SavedGame, ATileCounterAtItsEndLoadsAndTakesNoWrappedId) {
    CRoom* room = Room_Current();
    const RoomTile tile{1, 2, 0, 0, 0, 16, 16, 100, 0, 1, 1, 0xFFFFFF, 1, 1};
    Room_SetLastTileID(INT32_MAX - 1);
    room->AddTile(tile);
    EXPECT_EQ(room->m_tiles[room->m_tileCount - 1].id, INT32_MAX);
    const int b = SaveToNewBuffer();
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    ASSERT_TRUE(Game_RunQueuedLoad());
    EXPECT_EQ(Room_LastTileID(), INT32_MAX);
    const int32_t count = Room_Current()->m_tileCount;
    const std::string message = valuetest::RuntimeErrorOf([&] { Room_Current()->AddTile(tile); });
    EXPECT_NE(message.find("No tile id is left"), std::string::npos) << message;
    EXPECT_EQ(Room_LastTileID(), INT32_MAX) << "the counter does not wrap";
    EXPECT_EQ(Room_Current()->m_tileCount, count) << "no tile is added without an id of its own";
    Room_SetLastTileID(0);
}

// The instance counter at its end: every route that takes a new id makes
// nothing and answers as when it cannot make the instance, whether the
// error ends the run or is suppressed (as inside a debugger watch); no id
// is given twice and the counter stays at its end.
TEST_F(SavedGame, AtItsEndTheInstanceCounterGivesNoIdOnAnyRoute) {
    CInstance* self = First(kPlain);
    const int32_t last = Room_LastInstanceID();
    const double layer = libtest::Number("layer_create", {valuetest::Real(50)});
    const double noAnswer = -999;  // the route answers nothing
    const struct {
        const char* name;
        std::vector<double> args;
        double answer;
    } routes[] = {
        {"instance_create", {1, 2, kPlain}, -1},
        {"instance_create_depth", {1, 2, -5, kPlain}, -1},
        {"instance_create_layer", {1, 2, layer, kPlain}, -1},
        {"instance_copy", {1}, -1},
        {"action_create_object", {kPlain, 1, 2}, noAnswer},
        {"action_create_object_motion", {kPlain, 1, 2, 3, 90}, noAnswer},
        {"action_create_object_random", {kPlain, kPlain, kPlain, kPlain, 1, 2}, noAnswer},
        {"room_instance_add", {0, 1, 2, kPlain}, -1},
    };
    const size_t records = Room_Template(0)->m_instanceRecords.size();
    for (const auto& route : routes) {
        for (const bool suppressed : {false, true}) {
            SCOPED_TRACE(std::string(route.name) + (suppressed ? ", errors suppressed" : ""));
            Room_SetLastInstanceID(INT32_MAX);
            const int count = Instance_Count();
            std::vector<RValue> args;
            for (double d : route.args) args.push_back(valuetest::Real(d));
            int index = -1;
            ASSERT_TRUE(Function_Find(route.name, &index));
            std::vector<RValue*> pointers;
            for (RValue& a : args) pointers.push_back(&a);
            RValue result{};
            result.kind = VALUE_UNDEFINED;
            const auto call = [&] { Function_CallByIndex(self, self, &result, int(args.size()), index, pointers.data()); };
            if (suppressed) {
                ErrorReport_SetSuppressed(true);
                ErrorReport_ClearPending();
                call();
                EXPECT_TRUE(ErrorReport_Pending());
                ErrorReport_ClearPending();
                ErrorReport_SetSuppressed(false);
            } else {
                const std::string message = valuetest::RuntimeErrorOf(call);
                EXPECT_NE(message.find("No instance id is left"), std::string::npos) << message;
            }
            EXPECT_EQ(RValue_Kind(&result) == VALUE_REAL ? result.val : noAnswer, route.answer);
            RValue_Free(&result);
            EXPECT_EQ(Instance_Count(), count) << "nothing made";
            EXPECT_EQ(Instance_Lookup(INT32_MAX), nullptr);
            EXPECT_EQ(Room_LastInstanceID(), INT32_MAX);
            EXPECT_EQ(Room_Template(0)->m_instanceRecords.size(), records);
        }
    }
    g_RoomRequest = -1;  // where the reported error ended the run
    Room_SetLastInstanceID(last);
}

TEST_F(SavedGame, AnotherVersionChangesOnlyTheLoadedVersion) {
    const int b = SaveToNewBuffer();
    Buffer_Get(b)->m_pData[0] = 0x52;  // 851 = 0x353 becomes 0x352
    g_Run.score = 7;
    const Snapshot before = Take();
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    EXPECT_FALSE(Game_RunQueuedLoad());
    EXPECT_EQ(g_Run.loadedVersion, 850);
    EXPECT_EQ(Take(), before);
}

TEST_F(SavedGame, TheQueueWarnsAndTheLastBufferWins) {
    Game_SaveToFile("q.sav");
    ASSERT_TRUE(Game_LoadFromFile("q.sav"));
    const int b = SaveToNewBuffer();
    EXPECT_FALSE(Game_QueueLoadBuffer(b));
    EXPECT_NE(DebugLog().find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
    Game_ClearLoadQueue();
    EXPECT_FALSE(Game_QueueLoadBuffer(99));
    EXPECT_NE(DebugLog().find("WARNING: No buffer available for 99\n"), std::string::npos);
    EXPECT_FALSE(Game_LoadFromFile("missing.sav"));
    EXPECT_NE(DebugLog().find("WARNING: Game load failed, missing.sav not found\n"), std::string::npos);
    // Two buffers queued: the second replaces the first.
    g_Run.score = 1;
    const int first = SaveToNewBuffer();
    g_Run.score = 2;
    const int second = SaveToNewBuffer();
    g_Run.score = 3;
    EXPECT_TRUE(Game_QueueLoadBuffer(first));
    EXPECT_TRUE(Game_QueueLoadBuffer(second));
    EXPECT_TRUE(Game_RunQueuedLoad());
    EXPECT_EQ(g_Run.score, 2);
}

TEST_F(SavedGame, AQueuedBufferDeletedAndReplacedIsNotRead) {
    g_Run.score = 5;
    const int b = SaveToNewBuffer();
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    Buffer_Delete(b);
    g_Run.score = 9;
    const int again = SaveToNewBuffer();
    ASSERT_EQ(again, b);
    g_Run.score = 11;
    EXPECT_FALSE(Game_RunQueuedLoad());
    EXPECT_EQ(g_Run.score, 11);
}

TEST_F(SavedGame, TruncatedOrCorruptFilesLeaveTheGameAsItWas) {
    RValue_SetString(&First(kPlain)->GetSlotRef(3), "text");
    const int b = SaveToNewBuffer();
    const std::vector<uint8_t> whole(Buffer_Get(b)->m_pData, Buffer_Get(b)->m_pData + m_savedEnd);
    g_Run.score = 123;
    First(kPlain)->x = 9;
    const Snapshot before = Take();
    auto refused = [&](const std::vector<uint8_t>& bytes, const char* what) {
        const int c = Buffer_Create(int(bytes.size()) + 1, BUFFER_FIXED, 1);
        IBuffer* buffer = Buffer_Get(c);
        if (!bytes.empty()) std::memcpy(buffer->m_pData, bytes.data(), bytes.size());
        buffer->Resize(int32_t(bytes.size()));
        ASSERT_TRUE(Game_QueueLoadBuffer(c)) << what;
        EXPECT_FALSE(Game_RunQueuedLoad()) << what;
        EXPECT_EQ(Take(), before) << what;
        Buffer_Delete(c);
    };
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        refused(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)), "truncated");
    }
    // The live-room count made huge.
    std::vector<uint8_t> counts = whole;
    for (size_t at = 0; at + 12 <= counts.size(); ++at) {
        int32_t n, last;
        std::memcpy(&n, &counts[at], 4);
        std::memcpy(&last, &counts[at + 4], 4);
        if (n == Room_LiveCount() && last == Room_LastInstanceID()) {
            const int32_t huge = 0x7FFFFFF0;
            std::memcpy(&counts[at], &huge, 4);
            break;
        }
    }
    ASSERT_NE(counts, whole);
    refused(counts, "room count");
    // Everything whole loads.
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    Buffer_Get(b)->Seek(0, 0);
    EXPECT_TRUE(Game_RunQueuedLoad());
}

// A record whose object index names no object loads as an instance without
// an object: on no object's lists, with no events, its index as saved.
TEST_F(SavedGame, ARecordOfAMissingObjectLoadsWithoutAnObject) {
    const int32_t id = First(kChild)->id;
    const int b = SaveToNewBuffer();
    IBuffer* buffer = Buffer_Get(b);
    // The child's record: its object index follows its id and deactivated words.
    bool patched = false;
    for (int32_t at = 0; at + 12 <= m_savedEnd && !patched; ++at) {
        int32_t word, next;
        std::memcpy(&word, buffer->m_pData + at, 4);
        std::memcpy(&next, buffer->m_pData + at + 8, 4);
        if (word == id && next == kChild) {
            const int32_t missing = 999;
            std::memcpy(buffer->m_pData + at + 8, &missing, 4);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    ASSERT_TRUE(Game_QueueLoadBuffer(b));
    ASSERT_TRUE(Game_RunQueuedLoad());
    CInstance* loaded = Instance_Lookup(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->object_index, 999);
    EXPECT_EQ(loaded->object, nullptr);
    EXPECT_EQ(First(kChild), nullptr);
    game.Take();
    Run_Frame();
    for (const std::string& line : game.Take()) EXPECT_EQ(line.find(std::to_string(id)), std::string::npos) << line;
}

// A physics world cannot be written: the save stops the game at the end of
// the frame, and the file is written all the same, without the world.
TEST_F(SavedGame, ARoomWithAPhysicsWorldStopsTheGameAndIsWrittenAllTheSame) {
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "game_save" : "game_save_buffer");
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;
        Room_Current()->m_physicsWorld = new CPhysicsWorld(0.1f, 30);
        int b = -1;
        if (toFile) Game_SaveToFile("phys.sav");
        else b = SaveToNewBuffer();
        delete Room_Current()->m_physicsWorld;
        Room_Current()->m_physicsWorld = nullptr;
        EXPECT_TRUE(ErrorReport_AbortReported());
        EXPECT_EQ(g_RoomRequest, -400);
        EXPECT_NE(DebugLog().find("ERROR!!! :: ERROR: game_save unavailable for rooms using physics\n"), std::string::npos);
        g_RoomRequest = -1;
        if (toFile) {
            ASSERT_TRUE(std::filesystem::exists(g_saveArea + "phys.sav"));
            ASSERT_TRUE(Game_LoadFromFile("phys.sav"));
        } else {
            ASSERT_TRUE(Game_QueueLoadBuffer(b));
        }
        EXPECT_TRUE(Game_RunQueuedLoad()) << "the file holds the whole game";
        EXPECT_EQ(Room_Current()->m_physicsWorld, nullptr);
    }
    ErrorReport_ClearAbortReported();
}

TEST_F(SavedGame, TheBuiltinsGoThroughTheSandbox) {
    g_Run.score = 31;
    libtest::Call("game_save", {valuetest::Str("../../escape.sav")});
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("escape.sav")));
    libtest::Call("game_save", {valuetest::Str("sub/inside.sav")});
    EXPECT_TRUE(std::filesystem::exists(g_saveArea + "sub/inside.sav"));
    g_Run.score = 0;
    libtest::Call("game_load", {valuetest::Str("sub/inside.sav")});
    Run_Update();  // the load runs at the start of the next update
    EXPECT_EQ(g_Run.score, 31);
}

}  // namespace
}  // namespace roomtest
