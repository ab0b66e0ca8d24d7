// The layer model: a room's layers, each with an ordered list of elements
// (backgrounds, instances, sprites, tilemaps, particle systems, tiles), and
// the layer manager that numbers, orders and links them.
//
// Invariant: a room's layer list runs in ascending depth; the room's depth
// runs map holds, for each depth present, the first and last layer of that
// depth (a depth's layers lie together in the list) and nothing else. Every
// layer of the list is in the room's layer index under its id, and every
// element on one of its layers is in the element index under its id. An
// element's layer is the layer whose list holds it. Records come from per-kind
// pools and go back to them; a record in a pool holds its kind's defaults.
#pragma once

#include <cstdint>
#include <map>

#include "runner/core/hash_map.h"
#include "runner/core/timing.h"

class CInstance;
class CRoom;
struct CLayer;

enum LayerElementKind : int32_t {
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementOldTiles = 3,  // reserved: never made
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticles = 6,
    kLayerElementTile = 7,
};

struct CLayerElement {
    int32_t kind = 0;
    int32_t id = -1;
    bool built = false;
    const char* name = nullptr;  // shared: the data file's or the template's text
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
};

struct CLayerBackground {
    bool visible = false;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0;
    float alpha = 0;
    float imageIndex = 0;
    float imageSpeed = 0;
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundElement() { kind = kLayerElementBackground; }
    CLayerBackground* background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    CLayerInstanceElement() { kind = kLayerElementInstance; }
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // set while built
};

struct CLayerSpriteElement : CLayerElement {
    CLayerSpriteElement() { kind = kLayerElementSprite; }
    int32_t sprite = -1;
    float imageIndex = 0, imageSpeed = 1;
    float xscale = 1, yscale = 1, angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
};

struct CLayerTilemapElement : CLayerElement {
    CLayerTilemapElement() { kind = kLayerElementTilemap; }
    int32_t tileset = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t frame = 0;
    uint32_t* cells = nullptr;  // row by row; owned unless ownsCells is false
    bool ownsCells = false;
    uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElement {
    CLayerParticleElement() { kind = kLayerElementParticles; }
    int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
    CLayerTileElement() { kind = kLayerElementTile; }
    bool visible = false;
    int32_t background = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    int32_t sourceLeft = 0, sourceTop = 0;
};

struct CLayerElementList {
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0, y = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    bool automatic = false;
    const char* name = nullptr;
    bool ownsName = false;
    int32_t beginScript = -1, endScript = -1;
    int32_t shader = -1;
    CFrameClock clock;  // real time for the animation of the layer's elements
    CLayerElementList elements;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
};

inline uint32_t LayerId_Hash(int32_t id) { return static_cast<uint32_t>(id) * 2654435761u; }
using CLayerIndex = CHashMap<int32_t, CLayer*, LayerId_Hash>;
using CLayerElementIndex = CHashMap<int32_t, CLayerElement*, LayerId_Hash>;

// What a room owns of the model.
struct CRoomLayers {
    struct DepthRun {
        CLayer* first;
        CLayer* last;
    };
    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
    CLayerIndex layerIndex{128};
    CLayerElementIndex elementIndex{128};
    CLayerElement* lastFound = nullptr;
    std::map<int32_t, DepthRun> depthRuns;
};

// Process-wide state of the layer manager.
struct LayerManagerState {
    bool poolsReady = false;
    int32_t lastLayerId = 0;
    int32_t highestDataLayerId = 0;
    int32_t nextElementId = 0;
    int32_t targetRoom = -1;
    bool forcedDepthOn = false;
    int32_t forcedDepth = 0;
    uint32_t globalTileMask = 0x7FFFFFFF;
    CInstance* scratchInstance = nullptr;
    // Counts every unlinking and every record handed back to a pool: a walk
    // that sees it move checks its saved records again before following them.
    uint32_t changeCount = 0;
};
LayerManagerState& Layer_State();

struct CLayerManager {
    static void ReadyPools();

    // Lookups.
    static CLayer* FindLayerById(CRoom* room, int32_t id);
    static CLayer* FindLayerByName(CRoom* room, const char* name);
    static CLayer* FindLayerByDepth(CRoom* room, int32_t depth, bool automaticOnly);
    static CLayerElement* FindElement(CRoom* room, int32_t id, CLayer** layer = nullptr);
    static CLayerElement* FindElementByName(CLayer* layer, const char* name);
    static CLayerElement* FindElementInLayer(CLayer* layer, int32_t id);
    static int32_t GetInstanceLayerId(CRoom* room, int32_t instanceId);

    // Creation and insertion.
    static CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name);
    static CLayer* CreateAutomaticLayer(CRoom* room, int32_t depth);
    static void InsertLayer(CRoom* room, CLayer* layer);
    static int32_t AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool build);
    static void AppendElement(CRoom* room, CLayer* layer, CLayerElement* element);
    static void BuildElement(CRoom* room, CLayer* layer, CLayerElement* element);
    static int32_t AddNewElement(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool automaticOnly);
    static CLayer* NewLayer();  // from the pool, with defaults and no id
    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleElement();
    static CLayerTileElement* GetNewTileElement();

    // Removal.
    static void RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element);
    static void RemoveElement(CRoom* room, int32_t id, bool destroyEmptyAutomatic);
    static void DestroyLayer(CRoom* room, int32_t id);
    static void MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);

    // Depth.
    static void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeAutomatic);

    // Instances on layers.
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstanceElementById(CRoom* room, CLayer* layer, int32_t instanceId);
    static void InstanceDepthChanged(CRoom* room, CInstance* instance);

    // A room's layers over its life.
    static void BuildRoomLayers(CRoom* room, const uint8_t* list, const uint8_t* base);
    static void CopyRoomLayers(CRoom* room, const CRoom* source);
    static void DeleteAllLayers(CRoom* room);
    static void PrepareRoomLayers(CRoom* room);
    static void CleanRoomLayers(CRoom* room);

    static int32_t TakeElementId() { return Layer_State().nextElementId++; }
};

// Truncation of an instance depth toward zero, saturating at the i32 range.
int32_t Layer_DepthOf(float depth);
