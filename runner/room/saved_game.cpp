// Saved games. A load reads the whole buffer into rooms, instances and
// values held apart from the running game (the staged load) and changes the
// game only once everything has been read and checked: every count is bounded
// by the bytes left, every room index names one that exists.
#include "runner/room/saved_game.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/graphics_services.h"
#include "runner/input/input_record.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/buffer_value_stream.h"
#include "runner/library/load_save.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/room/instance_save.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/saved_values.h"

namespace {

constexpr int32_t kFileBufferSize = 131072;
constexpr size_t kMappedNameMax = 1024;
// The smallest encodings, which bound counts by the bytes left.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kInstanceBytes = 252 + 4;
constexpr int64_t kRoomSlotBytes = 4;

BufferRef g_queued;           // the queued load buffer
int32_t g_fileLoadBuffer = -1;  // the buffer game_load made, deleted after the load

// The virtual-key block's reads and writes through the same stream.
class KeyIO : public TypedBufferIO {
public:
    explicit KeyIO(BufferValueStream& s) : m_s(s) {}
    void Write(Type type, double value) override { m_s.Put(type, value); }
    bool Read(Type type, double* value) override {
        *value = m_s.Number(type);
        return !m_s.failed;
    }

private:
    BufferValueStream& m_s;
};

char* CopyOut(const std::string& s) {
    char* copy = static_cast<char*>(QB_ALLOC(s.size() + 1, false));
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

// Saving.

void SaveHeader(SaveWriter& w) {
    w.S32(kSavedGameVersion);
    w.S32(g_Run.gameId);
    w.S32(Room_CurrentIndex());
    w.S32(g_RoomRequest);
    w.S32(g_Run.roomTransitionKind);
    w.S32(g_Run.score);
    w.S32(g_Run.showScore);
    w.S32(g_Run.captionScoreSet);
    w.Text(g_Run.captionScore.c_str());
    w.S32(g_Run.lives);
    w.S32(g_Run.showLives);
    w.Text(g_Run.captionLives.c_str());
    w.b.Put(BUFFER_F64, g_Run.health);
    w.S32(g_Run.showHealth);
    w.Text(g_Run.captionHealth.c_str());
    w.S32(g_Run.cursorSprite);
    w.S32(g_Run.cursorFrame);
    w.S32(g_Run.drawEvents);
}

void SaveInstances(SaveWriter& w, const CInstanceList& list) {
    w.S32(list.count);
    for (CInstance* i = list.first; i; i = i->next) Instance_SaveToBuffer(i, w.b);
}

void SaveRoom(SaveWriter& w, CRoom* room) {
    // A physics world is not part of the file: the game stops at the end of
    // the frame, and the room is written all the same.
    if (room->m_physicsWorld) Error_Report("ERROR: game_save unavailable for rooms using physics", true);
    w.Text(room->m_caption);
    w.S32(room->m_width);
    w.S32(room->m_height);
    w.S32(room->m_speed);
    w.S32(room->m_persistent);
    w.U32(room->m_colour);
    w.S32(room->m_showColour);
    w.Text(room->m_codeText);
    for (const RoomBackground& g : room->m_backgrounds) {
        w.S32(g.visible), w.S32(g.foreground), w.S32(g.index);
        w.F32(g.x), w.F32(g.y);
        w.S32(g.tileH), w.S32(g.tileV);
        w.F32(g.speedH), w.F32(g.speedV), w.F32(g.xscale), w.F32(g.yscale);
        w.S32(g.blend);
        w.F32(g.alpha);
    }
    w.S32(room->m_viewsEnabled);
    for (const CView& v : room->m_views) {
        w.S32(v.visible);
        // The float rectangle truncated toward zero.
        w.S32(Real_TruncInt32(v.viewX)), w.S32(Real_TruncInt32(v.viewY));
        w.S32(Real_TruncInt32(v.viewW)), w.S32(Real_TruncInt32(v.viewH));
        w.S32(v.portX), w.S32(v.portY), w.S32(v.portW), w.S32(v.portH);
        w.F32(v.angle);
        w.S32(v.borderH), w.S32(v.borderV), w.S32(v.speedH), w.S32(v.speedV), w.S32(v.followed), w.S32(v.surface);
    }
    w.S32(room->m_tileCount);
    for (int32_t t = 0; t < room->m_tileCount; ++t) {
        const RoomTile& tile = room->m_tiles[t];
        w.F32(tile.x), w.F32(tile.y);
        w.S32(tile.background), w.S32(tile.left), w.S32(tile.top), w.S32(tile.width), w.S32(tile.height);
        w.F32(tile.depth);
        w.S32(tile.id);
        w.F32(tile.xscale), w.F32(tile.yscale);
        w.S32(tile.blend);
        w.F32(tile.alpha);
        w.S32(tile.visible);
    }
    SaveInstances(w, room->m_active);
    SaveInstances(w, room->m_deactivated);
}

void SaveGame(BufferValueStream& stream) {
    SaveWriter w{stream};
    SaveHeader(w);
    Variable_SaveGlobals(&stream);
    const int count = Room_LiveCount();
    w.S32(count);
    w.S32(Room_LastInstanceID());
    w.S32(Room_LastTileID());
    for (int r = 0; r < count; ++r) {
        CRoom* room = Room_Live(r);
        w.S32(room ? 1 : 0);
        if (room) SaveRoom(w, room);
    }
    KeyIO keys(stream);
    IO_SaveVirtualKeys(&keys);
}

// Loading: everything read goes into a StagedGame first.

struct StagedHeader {
    int32_t gameId, room, request, transition, score;
    bool showScore, captionChanged;
    std::string captionScore;
    int32_t lives;
    bool showLives;
    std::string captionLives;
    double health;
    bool showHealth;
    std::string captionHealth;
    int32_t cursorSprite, cursorFrame;
    bool drawEnabled;
};

struct StagedGame {
    StagedHeader header{};
    SavedGlobals globals;
    int32_t lastInstance = 0, lastTile = 0;
    std::vector<std::unique_ptr<CRoom>> rooms;  // one per live-room slot, null when empty
};

bool KnownRequest(int32_t request) {
    return request == -1 || request == -100 || request == -200 || request == -400 || Room_Exists(request);
}

bool ReadHeader(SaveReader& r, StagedHeader& h) {
    h.gameId = r.S32();
    h.room = r.S32();
    h.request = r.S32();
    h.transition = r.S32();
    h.score = r.S32();
    h.showScore = r.Flag();
    h.captionChanged = r.Flag();
    h.captionScore = r.Text();
    h.lives = r.S32();
    h.showLives = r.Flag();
    h.captionLives = r.Text();
    h.health = r.b.Number(BUFFER_F64);
    h.showHealth = r.Flag();
    h.captionHealth = r.Text();
    h.cursorSprite = r.S32();
    h.cursorFrame = r.S32();
    h.drawEnabled = r.Flag();
    return !r.b.failed && KnownRequest(h.request);
}

bool ReadInstances(SaveReader& r, CRoom* room, bool active) {
    int32_t count = 0;
    if (!r.Count(&count, kInstanceBytes)) return false;
    for (int32_t n = 0; n < count; ++n) {
        // On no object's lists and in no table until the load is applied.
        auto* i = new CInstance(0, 0, 0, 0, false);
        const bool ok = Instance_LoadFromBuffer(i, r.b, false);
        if (active) {
            CInstanceList::InsertByDepth(&room->m_active, i);
        } else {
            CInstanceList& list = room->m_deactivated;
            i->prev = list.last;
            i->next = nullptr;
            if (list.last) list.last->next = i;
            else list.first = i;
            list.last = i;
            ++list.count;
        }
        if (!ok) return false;
        if (i->marked) room->m_holdsUncountedMarks = true;
    }
    return true;
}

bool ReadRoom(SaveReader& r, CRoom* room) {
    room->m_caption = CopyOut(r.Text());
    room->m_width = r.S32();
    room->m_height = r.S32();
    room->m_speed = r.S32();
    room->m_persistent = r.Flag();
    room->m_colour = r.U32();
    room->m_showColour = r.Flag();
    room->m_codeText = CopyOut(r.Text());
    for (RoomBackground& g : room->m_backgrounds) {
        g.visible = r.Flag(), g.foreground = r.Flag(), g.index = r.S32();
        g.x = r.F32(), g.y = r.F32();
        g.tileH = r.Flag(), g.tileV = r.Flag();
        g.speedH = r.F32(), g.speedV = r.F32(), g.xscale = r.F32(), g.yscale = r.F32();
        g.blend = uint32_t(r.S32());
        g.alpha = r.F32();
    }
    room->m_viewsEnabled = r.Flag();
    for (CView& v : room->m_views) {
        v.visible = r.Flag();
        v.viewX = float(r.S32()), v.viewY = float(r.S32()), v.viewW = float(r.S32()), v.viewH = float(r.S32());
        v.portX = r.S32(), v.portY = r.S32(), v.portW = r.S32(), v.portH = r.S32();
        v.angle = r.F32();
        v.borderH = r.S32(), v.borderV = r.S32(), v.speedH = r.S32(), v.speedV = r.S32();
        v.followed = r.S32(), v.surface = r.S32();
        v.camera = -1;
    }
    int32_t tiles = 0;
    if (!r.Count(&tiles, kTileBytes)) return false;
    room->SetTileCapacity(tiles);
    for (int32_t t = 0; t < tiles; ++t) {
        RoomTile tile{};
        tile.x = r.F32(), tile.y = r.F32();
        tile.background = r.S32(), tile.left = r.S32(), tile.top = r.S32(), tile.width = r.S32(), tile.height = r.S32();
        tile.depth = r.F32();
        tile.id = r.S32();
        tile.xscale = r.F32(), tile.yscale = r.F32();
        tile.blend = uint32_t(r.S32());
        tile.alpha = r.F32();
        tile.visible = r.Flag();
        // The saved id is kept, and the running counter with it.
        room->AppendTile(tile);
    }
    return !r.b.failed && ReadInstances(r, room, true) && ReadInstances(r, room, false);
}

bool ReadRooms(SaveReader& r, StagedGame& g) {
    int32_t count = 0;
    if (!r.Count(&count, kRoomSlotBytes)) return false;
    g.lastInstance = r.S32();
    g.lastTile = r.S32();
    if (r.b.failed) return false;
    g.rooms.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        if (!r.Flag()) {
            if (r.b.failed) return false;
            continue;
        }
        g.rooms[size_t(n)] = std::make_unique<CRoom>();
        if (!ReadRoom(r, g.rooms[size_t(n)].get())) return false;
    }
    const int32_t current = g.header.room;
    return current >= 0 && current < count && g.rooms[size_t(current)] && Room_Exists(current);
}

// Every instance of the game has its own id, in the id table, below the
// counter that gives the next one; every tile of a room has its own id, below
// the tile counter; and the instance counter has an id left to give. A file
// that breaks this would leave an instance running without its id, hand a
// taken id to the next instance or tile made, or end the game at the next
// instance: it is refused whole, with one line for each kind of fault it has.
bool IdsAreSound(const StagedGame& g) {
    std::unordered_set<int32_t> seen;
    std::optional<int32_t> twice, negative, tileTwice;
    int32_t highest = INT32_MIN, tileHighest = INT32_MIN;
    for (const std::unique_ptr<CRoom>& room : g.rooms) {
        if (!room) continue;
        for (const CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
            for (const CInstance* i = list->first; i; i = i->next) {
                if (!seen.insert(i->id).second && !twice) twice = i->id;
                if (i->id < 0 && !negative) negative = i->id;
                highest = std::max(highest, i->id);
            }
        }
        // A copied room keeps its tiles' ids, so ids repeat across rooms.
        std::unordered_set<int32_t> tiles;
        for (int32_t t = 0; t < room->m_tileCount; ++t) {
            const int32_t id = room->m_tiles[t].id;
            if (!tiles.insert(id).second && !tileTwice) tileTwice = id;
            tileHighest = std::max(tileHighest, id);
        }
    }
    const char* failed = "WARNING: Game load failed, ";
    if (twice) dbg_csol->Output("%sinstance id %d is in the file twice\n", failed, *twice);
    if (negative) dbg_csol->Output("%sinstance id %d is negative\n", failed, *negative);
    const bool above = highest > g.lastInstance;
    if (above) dbg_csol->Output("%sinstance id %d is above the last instance id %d\n", failed, highest, g.lastInstance);
    const bool spent = g.lastInstance == INT32_MAX;
    if (spent) dbg_csol->Output("%sthe last instance id %d leaves no id for a new instance\n", failed, g.lastInstance);
    if (tileTwice) dbg_csol->Output("%stile id %d is in one room twice\n", failed, *tileTwice);
    const bool tileAbove = tileHighest > g.lastTile;
    if (tileAbove) dbg_csol->Output("%stile id %d is above the last tile id %d\n", failed, tileHighest, g.lastTile);
    return !twice && !negative && !above && !spent && !tileTwice && !tileAbove;
}

void ApplyHeader(const StagedHeader& h) {
    g_Run.gameId = h.gameId;
    g_RoomRequest = h.request;
    g_Run.roomTransitionKind = h.transition;
    g_Run.score = h.score;
    g_Run.showScore = h.showScore;
    g_Run.captionScoreSet = h.captionChanged;
    g_Run.captionScore = h.captionScore;
    g_Run.lives = h.lives;
    g_Run.showLives = h.showLives;
    g_Run.captionLives = h.captionLives;
    g_Run.health = h.health;
    g_Run.showHealth = h.showHealth;
    g_Run.captionHealth = h.captionHealth;
    g_Run.cursorSprite = h.cursorSprite;
    g_Run.cursorFrame = h.cursorFrame;
    g_Run.drawEvents = h.drawEnabled;
}

void ApplyRooms(StagedGame& g) {
    if (CRoom* current = Room_Current()) {
        current->DeleteActiveInstances();
        current->DeleteDeactivatedInstances();
    }
    Object_ClearAllInstanceLists();
    Room_SetLastInstanceID(g.lastInstance);
    Room_SetLastTileID(g.lastTile);
    // A file's counters may lie below ids that rooms not in it place.
    Room_RaiseIdCounters();
    Room_ResetLive(int(g.rooms.size()));
    for (size_t n = 0; n < g.rooms.size(); ++n) {
        // Layers are not in the file: each room gets its own room's layers
        // as a room start makes them, without the placed instances (those
        // come from the file) and without creation codes.
        if (g.rooms[n]) CLayerManager::CopyRoomLayers(g.rooms[n].get(), Room_Template(int(n)));
        Room_SetLive(int(n), g.rooms[n].release());
    }
    const int index = g.header.room;
    CRoom* room = Room_Live(index);
    Room_SetCurrentIndex(index);
    Room_SetCurrent(room);
    GR_Room_Prepare(room->m_width, room->m_height);
    // Deactivated instances stay in the id table, off their object's lists.
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (CInstance* i = list->first; i; i = i->next) {
            if (i->id < 0 || Instance_Lookup(i->id)) continue;
            if (i->object && !i->deactivated) i->object->AddInstance(i);
            Instance_Register(i);
            if (!i->deactivated) Instance_QueueTreeUpdate(i);  // into the collision index with its saved box
        }
    }
    // An instance the room's data places on a layer goes back on it; the
    // others go on layers at their depths.
    CLayerManager::PrepareRoomLayers(room);
}

bool RunLoad(IBuffer* buffer) {
    BufferValueStream stream(buffer);
    SaveReader r{stream};
    const int32_t version = r.S32();
    g_Run.loadedVersion = version;
    if (stream.failed || version != kSavedGameVersion) return false;
    StagedGame g;
    if (!ReadHeader(r, g.header)) return false;
    if (!Variable_ReadGlobals(&stream, &g.globals) || stream.failed) return false;
    if (!ReadRooms(r, g) || !IdsAreSound(g)) return false;
    // The virtual keys come last and change the table only when read whole.
    KeyIO keys(stream);
    if (!IO_LoadVirtualKeys(&keys)) return false;
    ApplyHeader(g.header);
    Variable_ApplyGlobals(&g.globals);
    ApplyRooms(g);
    return true;
}

void ForgetFileBuffer() {
    if (g_fileLoadBuffer >= 0) Buffer_Delete(g_fileLoadBuffer);
    g_fileLoadBuffer = -1;
}

}  // namespace

bool Game_SaveToBuffer(int32_t index) {
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    BufferValueStream stream(buffer);
    SaveGame(stream);
    return true;
}

void Game_SaveToFile(const char* name) {
    if (!name) return;
    if (std::strlen(name) >= kMappedNameMax) {
        dbg_csol->Output("game_save: file name too long\n");
        return;
    }
    Buffer_Standard buffer(kFileBufferSize, BUFFER_GROW, 1);
    BufferValueStream stream(&buffer);
    SaveGame(stream);
    // Written whole through a temporary file, so a failed save leaves the old one.
    if (stream.failed || !LoadSave_WriteWholeFile(name, buffer.m_pData, buffer.m_position)) {
        dbg_csol->Output("game_save: cannot write %s\n", name);
    }
}

bool Game_QueueLoadBuffer(int32_t index) {
    if (g_fileLoadBuffer >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(index)) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    g_queued = Buffer_Ref(index);
    return true;
}

bool Game_LoadFromFile(const char* name) {
    if (!name) {
        dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    int32_t size = 0;
    unsigned char* bytes = nullptr;
    if (LoadSave_FileExistsBySaveName(name)) bytes = LoadSave_ReadFileBySaveName(name, &size);
    else if (LoadSave_FileExistsByReadName(name)) bytes = LoadSave_ReadFileByReadName(name, &size);
    if (!bytes) {
        dbg_csol->Output("WARNING: Game load failed, %s not found\n", name);
        return false;
    }
    IBuffer* buffer = IBuffer::IBufferEmpty();
    buffer->CopyFromMemory(bytes, size, 0, -1, 0);
    buffer->m_position = 0;
    MemoryManager::Free(bytes);
    const int32_t index = Buffer_Adopt(buffer);
    if (!Game_QueueLoadBuffer(index)) {
        Buffer_Delete(index);
        return false;
    }
    g_fileLoadBuffer = index;
    return true;
}

bool Game_RunQueuedLoad() {
    if (g_queued.index < 0) return false;
    const BufferRef ref = g_queued;
    g_queued = BufferRef{};
    // A buffer the script deleted (or whose index now holds another) is not read.
    IBuffer* buffer = Buffer_Resolve(ref);
    const bool ok = buffer && RunLoad(buffer);
    ForgetFileBuffer();
    if (!ok) dbg_csol->Output("WARNING: Game load failed, the saved game is damaged or of another version\n");
    return ok;
}

void Game_ClearLoadQueue() {
    g_queued = BufferRef{};
    ForgetFileBuffer();
}
