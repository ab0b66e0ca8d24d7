// CRoom: a room template (one per ROOM record) or a live room (a copy of a
// template made when the room starts), with its background slots, views,
// legacy tiles and instance lists.
//
// Invariant: a template never holds instances; every instance of a live
// room's active list is also in the instance-id table and has its deactivated
// flag clear after the lists have been brought up to date, and the active list
// runs in ascending depth. Records and texts point into the data file unless
// the room owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/object/instance.h"
#include "runner/room/layer_model.h"

class CCode;
class CPhysicsWorld;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool tileH = true, tileV = true;
    float speedH = 0, speedV = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

struct CView {
    bool visible = false;
    float viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    float angle = 0;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t followed = -1;
    int32_t surface = -1;
    int32_t camera = -1;
};

struct RoomTile {
    float x, y;
    int32_t background, left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    uint8_t visible;
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Clear();
    // A template from its ROOM record; the record's offsets count from base.
    bool LoadFromData(uint8_t* record, const uint8_t* base);
    void Assign(const CRoom* source, bool createInstances);
    void SetName(const char* name);

    // New instances with the next instance id; no create event. Null (and
    // nothing made) when no id is left.
    CInstance* AddInstance(float x, float y, int object);
    CInstance* AddInstanceAtDepth(float x, float y, float depth, int object);
    // At the layer's depth, as an element of the layer; null without a layer.
    CInstance* AddInstanceOnLayer(float x, float y, CLayer* layer, int object);
    // Takes a marked instance off the active list and deletes it.
    void DeleteInstance(CInstance* instance);
    void DeleteActiveInstances();
    void DeleteDeactivatedInstances();
    void RemoveMarkedInstances();
    void MoveReactivatedInstances();
    void ScrollBackgrounds();

    // Legacy tiles (depths compared exactly; a point on a right or bottom edge is outside).
    int32_t FindTile(int32_t id);
    int32_t AddTile(const RoomTile& tile);  // a copy with the next tile id; its index (-1 when no id is left)
    void AppendTile(const RoomTile& tile);  // keeps the tile's id, leaves the counter
    void DeleteTile(int32_t index);
    void SortTilesByDepth();  // greatest depth first, equal depths in their order
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    int32_t FindTileAt(float depth, float x, float y);
    void DeleteTileLayer(float depth);
    void DeleteTilesAt(float depth, float x, float y);
    void SetTileCapacity(int32_t capacity);

    // Template records made while the game runs (room_add, room_instance_add,
    // room_tile_add): a room of its own record (speed 30, no instances, no
    // tiles), so that instances added later are created at room start.
    void InitEmptyRecord();
    // Appends an instance record with the next instance id and no creation
    // code; x and y truncated toward zero. Returns the id (-1, with no
    // record, when no id is left).
    int32_t AddInstanceRecord(float x, float y, int32_t object);
    // Appends a tile record with the next tile id; returns the id.
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileRecords();
    void ClearInstanceRecords() {}  // kept as it is: placed instances stay

    int32_t m_lastTile = -1;
    char* m_caption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640, m_height = 480;
    bool m_persistent = false;
    uint32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    RoomBackground m_backgrounds[8];
    bool m_viewsEnabled = false;
    bool m_clearWindow = false;
    bool m_clearDisplay = false;
    CView m_views[8];
    char* m_codeText = nullptr;
    CCode* m_code = nullptr;  // shared between a template and its copies
    CPhysicsWorld* m_physicsWorld = nullptr;  // owned; null when the room has none
    int32_t m_gravityX = 0, m_gravityY = 0;
    float m_pixelsToMetres = 0;
    CInstanceList m_active;
    CInstanceList m_deactivated;
    std::vector<int32_t> m_createdIds;
    const uint8_t* m_record = nullptr;
    const uint8_t* m_recordBase = nullptr;
    // Legacy tiles: m_tileCount of m_tileCapacity entries; freed when empty.
    RoomTile* m_tiles = nullptr;
    int32_t m_tileCount = 0;
    int32_t m_tileCapacity = 0;
    std::vector<uint8_t*> m_instanceRecords;
    std::vector<int32_t> m_instanceCodeSlots;  // code-object slot of each record's creation code
    std::vector<const uint8_t*> m_tileRecords;
    // Records made at run time, shared by this room and every room copied from
    // it (live rooms, duplicates): each is freed with its last holder, so the
    // record pointers above stay valid in every copy.
    std::vector<std::shared_ptr<uint8_t[]>> m_ownedRecords;
    char* m_name = nullptr;
    CRoomLayers m_layers;
    // Instances that came marked from a saved game, counted by no destroy:
    // the next removal walks the list all the same.
    bool m_holdsUncountedMarks = false;

private:
    // Lists, id table, a layer (the given one, else by its layer id or depth) and the spatial index.
    CInstance* Place(CInstance* inst, CLayer* layer);
};

// The ROOM chunk's reader: the room table, then a template per record.
bool Room_LoadTemplates(uint8_t* chunk, uint32_t size, uint8_t* base);
CRoom* Room_Template(int index);
// Raises the counters that give new instance and tile ids above every id the
// room templates place (and the instance counter to 99,999 at least, the
// tile counter to -1), so that no new instance or tile takes a placed id.
// After every load that sets them: the data file's and a saved game's.
void Room_RaiseIdCounters();
bool Room_Prepare();
void Room_FreeAll();
// Rooms made while the game runs, each at the next index and named
// "__newroom<index>": an empty room; a copy of a room (-1 when it does not
// exist). Room_Assign makes the target a copy of the source (false unless
// both exist).
int Room_Add();
int Room_Duplicate(int room);
bool Room_Assign(int target, int source);

// A copy of the text from the memory manager (null for null): the form of a
// room's caption and creation-code text.
char* Room_CopyText(const char* text);

// Instances destroyed since the marked instances were last removed.
extern int32_t g_DestroyCount;
