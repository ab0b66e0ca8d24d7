/*
 * Builds rooms from data-file records or from one another, keeps the templates by room index, and
 * edits the instance lists of a live room. LoadFromData parses the room's own fields but keeps
 * instance and tile records as pointers; Assign later reads those records to make real instances
 * and tiles. Records added while the game runs use the same byte layout, so Assign reads both
 * kinds alike. Marking or deactivating leaves an instance in its list until RemoveMarkedInstances
 * or MoveReactivatedInstances walks it. Removal depends on the shared g_DestroyCount, which must
 * be raised for a mark unless m_holdsUncountedMarks is set.
 */
#include "runner/room/room.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/collision/spatial_index.h"
#include "runner/core/code.h"
#include "runner/core/data_file_words.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/camera.h"
#include "runner/room/instance_changes.h"
#include "runner/room/room_table.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"
#include "runner/physics/physics_world.h"
#include "runner/sprite/background_table.h"

int32_t g_DestroyCount = 0;

char* Room_CopyText(const char* text) {
    if (!text) return nullptr;
    // The count includes the terminator, so "ab" takes 3 bytes. The copy comes from the memory
    // manager and has to go back through QB_FREE, not delete.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(QB_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

namespace {

// The entries of a record list: u32 count, then count offsets from base.
template <typename Fn>
void ForEachListEntry(const uint8_t* base, uint32_t listOffset, Fn fn) {
    if (listOffset == 0) return;
    const uint8_t* list = base + listOffset;
    const uint32_t count = DataFile_Word(list);
    for (uint32_t i = 0; i < count; ++i) {
        // Entry 2, for example, has its offset at byte 12 of the list. The index handed to fn
        // still counts empty places, so a background in place 3 stays in slot 3 after a gap.
        const uint32_t entry = DataFile_Word(list + 4 + 4 * i);
        if (entry != 0) fn(i, base + entry);  // an empty place names no record
    }
}

// A stored float as an integer; out of range or NaN gives the integer-indefinite
// value the processor's truncation gives, never undefined behaviour.
int32_t TruncateToI32(float f) {
    // As a float the lower bound rounds to -2147483648, so that exact value also takes the early
    // return and gets the same result. The test is negated because NaN fails both comparisons. In
    // range, 2.9 gives 2 and -2.9 gives -2.
    if (!(f > -2147483649.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// Owns its templates: whatever a run leaves loaded is deleted at exit.
struct TemplateList : std::vector<CRoom*> {
    ~TemplateList() {
        for (CRoom* r : *this) delete r;
    }
};
TemplateList g_templates;

void DeleteAll(CInstanceList& list) {
    for (CInstance* i = list.first; i;) {
        // The link has to be read before the instance is deleted. Nodes are not unlinked one by
        // one, so the list header is reset after the loop.
        CInstance* next = i->next;
        Run_RemoveFromDepthQueue(i);  // queued changes must not outlive it
        Instance_Unregister(i);
        delete i;
        i = next;
    }
    list = CInstanceList{};
}

}  // namespace

CRoom::CRoom() { Clear(); }

CRoom::~CRoom() {
    Clear();
}

// Returns the room to its defaults and frees what it owns; safe to repeat because freed pointers
// are nulled. Instances go before the physics world in which their bodies were made. The record
// pointers, record lists and m_ownedRecords are not touched here: LoadFromData and Assign replace
// them.
void CRoom::Clear() {
    DeleteActiveInstances();
    DeleteDeactivatedInstances();
    m_holdsUncountedMarks = false;
    m_lastTile = -1;
    QB_FREE(m_caption);
    m_caption = nullptr;
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    for (RoomBackground& b : m_backgrounds) b = RoomBackground{};
    m_viewsEnabled = m_clearWindow = m_clearDisplay = false;
    for (CView& v : m_views) {
        // The view's surface id outlives the reset, while its camera is destroyed with it. A view
        // therefore owns its camera, and two views must not hold the same camera id.
        const int32_t surface = v.surface;
        if (v.camera != -1) g_CameraManager.DestroyCamera(v.camera);
        v = CView{};
        v.surface = surface;
    }
    QB_FREE(m_codeText);
    m_codeText = nullptr;
    m_code = nullptr;
    delete m_physicsWorld;
    m_physicsWorld = nullptr;
    m_gravityX = m_gravityY = 0;
    m_pixelsToMetres = 0;
    m_createdIds.clear();
    SetTileCapacity(0);
    CLayerManager::DeleteAllLayers(this);
    QB_FREE(m_name);
    m_name = nullptr;
}

void CRoom::SetName(const char* name) {
    QB_FREE(m_name);
    m_name = Room_CopyText(name);
}

// Fills a template from one record. Order matters: the room's size is read before the backgrounds,
// which may be stretched to it, and the speed before the physics world, which is built from it.
bool CRoom::LoadFromData(uint8_t* record, const uint8_t* base) {
    Clear();
    m_record = record;
    m_recordBase = base;
    SetName(DataFile_String(base, DataFile_Word(record)));
    if (DataFile_Word(record + 4)) m_caption = Room_CopyText(DataFile_String(base, DataFile_Word(record + 4)));
    m_width = DataFile_Int(record + 8);
    m_height = DataFile_Int(record + 12);
    m_speed = DataFile_Int(record + 16);
    m_persistent = DataFile_Word(record + 20) != 0;
    m_colour = DataFile_Word(record + 24);
    m_showColour = DataFile_Word(record + 28) != 0;
    m_codeText = Room_CopyText("");
    const int32_t codeIndex = DataFile_Int(record + 32);
    // A code index of -1 means the room has no creation code. Any other index is first given a
    // code-object slot, and the object is then fetched by that slot.
    m_code = codeIndex == -1 ? nullptr : Code_GetCodeObject(Code_AddCodeObject(codeIndex, 0));
    const uint32_t flags = DataFile_Word(record + 36);
    m_viewsEnabled = flags & 1;
    m_clearWindow = (flags & 2) != 0;
    // This bit works the other way round from the two above: flags of 3 turn on all three
    // settings, and flags of 7 turn off m_clearDisplay.
    m_clearDisplay = (flags & 4) == 0;
    if (g_Header.bytecodeVersion >= 6) {
        const bool physics = DataFile_Word(record + 56) != 0;
        // Gravity is kept as whole numbers, so a stored 9.8 becomes 9, and the world below is
        // given that truncated value too.
        m_gravityX = TruncateToI32(DataFile_Float(record + 76));
        m_gravityY = TruncateToI32(DataFile_Float(record + 80));
        m_pixelsToMetres = DataFile_Float(record + 84);
        if (physics) {
            m_physicsWorld = new CPhysicsWorld(m_pixelsToMetres, Physics_FramesPerSecond(m_speed));
            m_physicsWorld->SetGravity(float(m_gravityX), float(m_gravityY));
        }
    }
    ForEachListEntry(base, DataFile_Word(record + 40), [&](uint32_t i, const uint8_t* r) {
        // The slots are a fixed array of eight; further entries in the record are ignored instead
        // of written past its end.
        if (i >= 8) return;
        RoomBackground& b = m_backgrounds[i];
        b.visible = DataFile_Word(r) != 0;
        b.foreground = DataFile_Word(r + 4) != 0;
        b.index = DataFile_Int(r + 8);
        b.x = float(DataFile_Int(r + 12));
        b.y = float(DataFile_Int(r + 16));
        b.tileH = DataFile_Word(r + 20) != 0;
        b.tileV = DataFile_Word(r + 24) != 0;
        b.speedH = float(DataFile_Int(r + 28));
        b.speedV = float(DataFile_Int(r + 32));
        // Stretched over the room: an axis whose size is 0 keeps the scale 1.
        const CBackground* asset = DataFile_Word(r + 36) != 0 ? Background_Data(b.index) : nullptr;
        // A room 640 wide with a background 320 wide gets a scale of 2. The division also relies
        // on the size test, which keeps a zero width out of it.
        if (asset && asset->GetWidth() > 0) b.xscale = float(double(m_width) / double(asset->GetWidth()));
        if (asset && asset->GetHeight() > 0) b.yscale = float(double(m_height) / double(asset->GetHeight()));
    });
    ForEachListEntry(base, DataFile_Word(record + 44), [&](uint32_t i, const uint8_t* r) {
        if (i >= 8) return;
        CView& v = m_views[i];
        v.visible = DataFile_Word(r) != 0;
        v.viewX = float(DataFile_Int(r + 4));
        v.viewY = float(DataFile_Int(r + 8));
        v.viewW = float(DataFile_Int(r + 12));
        v.viewH = float(DataFile_Int(r + 16));
        v.portX = DataFile_Int(r + 20);
        v.portY = DataFile_Int(r + 24);
        v.portW = DataFile_Int(r + 28);
        v.portH = DataFile_Int(r + 32);
        v.angle = 0;
        v.borderH = DataFile_Int(r + 36);
        v.borderV = DataFile_Int(r + 40);
        v.speedH = DataFile_Int(r + 44);
        v.speedV = DataFile_Int(r + 48);
        v.followed = DataFile_Int(r + 52);
        // Without the version 2 flag no camera is made and the view keeps the -1 left by Clear.
        if (g_Header.version2) {
            const RoomViewRecord view{DataFile_Int(r + 4),  DataFile_Int(r + 8),  DataFile_Int(r + 12),
                                      DataFile_Int(r + 16), v.borderH,            v.borderV,
                                      v.speedH,             v.speedV,             v.followed};
            const CCamera* camera = g_CameraManager.CreateFromRoomView(&view);
            v.camera = camera ? camera->GetID() : -1;
        }
    });
    m_instanceRecords.clear();
    m_instanceCodeSlots.clear();
    const uint32_t instances = DataFile_Word(record + 48);
    if (instances != 0) {
        // The stored count includes empty places, so it is an upper bound for the reservation and
        // the lists may end up shorter.
        const uint32_t count = DataFile_Word(base + instances);
        m_instanceRecords.reserve(count);
        m_instanceCodeSlots.reserve(count);
    }
    ForEachListEntry(base, instances, [&](uint32_t, const uint8_t* r) {
        // Each record's creation code gets its code-object slot, kept beside the
        // record rather than written into the file: records may overlap other
        // checked structures of a damaged file.
        m_instanceCodeSlots.push_back(Code_AddCodeObject(DataFile_Int(r + 16), 0));
        m_instanceRecords.push_back(const_cast<uint8_t*>(r));
    });
    m_tileRecords.clear();
    m_ownedRecords.clear();
    ForEachListEntry(base, DataFile_Word(record + 52), [&](uint32_t, const uint8_t* r) { m_tileRecords.push_back(r); });
    // The upper half of the flags is a signed format number: flags of 0x00020001 give format 2
    // with views enabled. Layers are read only from format 2 on.
    const int16_t format = static_cast<int16_t>(flags >> 16);
    if (format >= 2) {
        const uint32_t layers = DataFile_Word(record + 88);
        CLayerManager::BuildRoomLayers(this, layers ? base + layers : nullptr, base);
    }
    return true;
}

// Makes this room a copy of another. With createInstances, instances and tiles are built from the
// records; otherwise only the source's current tiles are copied, and its instances are not. The
// source must be a different room, because Clear runs before it is read.
void CRoom::Assign(const CRoom* source, bool createInstances) {
    Clear();
    if (!source) return;
    m_caption = Room_CopyText(source->m_caption);
    m_speed = source->m_speed;
    m_width = source->m_width;
    m_height = source->m_height;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    m_codeText = Room_CopyText(source->m_codeText);
    m_code = source->m_code;
    // The world is copied, not shared, since each room deletes its own in Clear.
    m_physicsWorld = source->m_physicsWorld ? new CPhysicsWorld(*source->m_physicsWorld) : nullptr;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    for (int i = 0; i < 8; ++i) m_backgrounds[i] = source->m_backgrounds[i];
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearWindow = source->m_clearWindow;
    m_clearDisplay = source->m_clearDisplay;
    for (int i = 0; i < 8; ++i) {
        const int32_t surface = m_views[i].surface;
        m_views[i] = source->m_views[i];
        m_views[i].surface = surface;
        // Each view gets a camera of its own, because Clear destroys the camera along with the
        // view. When no copy is made the id is -1.
        const CCamera* camera = g_CameraManager.CopyCamera(source->m_views[i].camera);
        m_views[i].camera = camera ? camera->GetID() : -1;
    }
    m_record = source->m_record;
    m_recordBase = source->m_recordBase;
    m_instanceRecords = source->m_instanceRecords;
    m_instanceCodeSlots = source->m_instanceCodeSlots;
    m_tileRecords = source->m_tileRecords;
    m_ownedRecords = source->m_ownedRecords;
    SetName(source->m_name);
    if (createInstances && m_record) {
        m_createdIds.reserve(m_instanceRecords.size());
        for (size_t k = 0; k < m_instanceRecords.size(); ++k) {
            const uint8_t* r = m_instanceRecords[k];
            const int32_t object = DataFile_Int(r + 8);
            // A negative object index places nothing, so m_createdIds can be shorter than the
            // record list. The slot list is still read by the record's index k.
            if (object < 0) continue;
            // The id is the one stored in the record, not a new one. Room_RaiseIdCounters keeps
            // the counters above these ids so that later instances do not repeat them.
            CInstance* inst = new CInstance(float(DataFile_Int(r)), float(DataFile_Int(r + 4)), DataFile_Int(r + 12), object, true);
            inst->creationCode = Code_GetCodeObject(m_instanceCodeSlots[k]);
            inst->SetImageXscale(DataFile_Float(r + 20));
            inst->SetImageYscale(DataFile_Float(r + 24));
            const uint32_t colour = DataFile_Word(r + 28);
            inst->image_blend = colour & 0xFFFFFF;
            // The top byte is the alpha and the rest the blend: 0x80FF0000 gives blend 0xFF0000
            // and alpha 128/255, about 0.5.
            inst->image_alpha = float(colour >> 24) / 255.0f;
            inst->SetImageAngle(DataFile_Float(r + 32));
            g_EventObject = object;
            // The body is made and the instance entered in the spatial index after its scale and
            // angle are set, so neither step works from the constructor's values.
            if (m_physicsWorld) inst->CreatePhysicsBody(m_physicsWorld, m_physicsWorld->scale);
            CInstanceList::InsertByDepth(&m_active, inst);
            Instance_Register(inst);
            Instance_RegisterSpatial(inst);
            m_createdIds.push_back(inst->id);
        }
        // Sized exactly; tiles added later grow it ten places at a time.
        SetTileCapacity(int32_t(m_tileRecords.size()));
        for (const uint8_t* r : m_tileRecords) {
            const uint32_t colour = DataFile_Word(r + 44);
            AppendTile(RoomTile{float(DataFile_Int(r)), float(DataFile_Int(r + 4)), DataFile_Int(r + 8), DataFile_Int(r + 12), DataFile_Int(r + 16), DataFile_Int(r + 20),
                                       DataFile_Int(r + 24), float(DataFile_Int(r + 28)), DataFile_Int(r + 32), DataFile_Float(r + 36), DataFile_Float(r + 40),
                                       colour & 0xFFFFFF, float(colour >> 24) / 255.0f, 1});
        }
    } else {
        // Tiles come from the source's current array here, not from its records, and keep their
        // ids.
        SetTileCapacity(source->m_tileCount);
        for (int32_t i = 0; i < source->m_tileCount; ++i) AppendTile(source->m_tiles[i]);
    }
    CLayerManager::CopyRoomLayers(this, source);
}

// Replaces the instance's body, as after a change of object. The old body goes even when the room
// is null or has no physics world; in that case no new one is made.
void CInstance::RebuildPhysicsBody(CRoom* room) {
    if (physicsObject && Instance_Hooks().destroyPhysics) Instance_Hooks().destroyPhysics(this);
    if (room && room->m_physicsWorld) CreatePhysicsBody(room->m_physicsWorld, room->m_physicsWorld->scale);
}

CInstance* CRoom::AddInstance(float x, float y, int object) {
    const int32_t id = Instance_TakeNextId();
    return id < 0 ? nullptr : Place(new CInstance(x, y, id, object, true), nullptr);
}

CInstance* CRoom::AddInstanceAtDepth(float x, float y, float depth, int object) {
    const int32_t id = Instance_TakeNextId();
    if (id < 0) return nullptr;
    CInstance* inst = new CInstance(x, y, id, object, true);
    // The depth has to be set before Place, which uses it to find the position in the active list.
    inst->depth = depth;
    return Place(inst, nullptr);
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, CLayer* layer, int object) {
    // The layer is tested before an id is taken, so a call without a layer uses up no id.
    if (!layer) return nullptr;
    const int32_t id = Instance_TakeNextId();
    if (id < 0) return nullptr;
    CInstance* inst = new CInstance(x, y, id, object, true);
    inst->depth = float(layer->depth);
    return Place(inst, layer);
}

// The shared last step of the three Add methods. The instance must already have its final depth,
// since the list insertion sorts by it. No event runs here; the caller does that with the finished
// instance.
CInstance* CRoom::Place(CInstance* inst, CLayer* layer) {
    if (m_physicsWorld) inst->CreatePhysicsBody(m_physicsWorld, m_physicsWorld->scale);
    CInstanceList::InsertByDepth(&m_active, inst);
    Instance_Register(inst);
    if (layer) CLayerManager::AddInstanceElement(this, layer, inst);
    else CLayerManager::AddInstance(this, inst);
    Instance_RegisterSpatial(inst);
    return inst;
}

void CRoom::DeleteInstance(CInstance* instance) {
    // The layer, the queue, the id table and the list are all left before the delete, because they
    // refer to the instance by pointer. A caller walking the list must fetch the next link first.
    CLayerManager::RemoveInstance(this, instance);
    Run_RemoveFromDepthQueue(instance);  // queued changes must not outlive it
    Instance_Unregister(instance);
    // Its list is the active one whatever its flag: one deactivated during
    // the stage moves to the deactivated list only after the stage.
    CInstanceList::Remove(&m_active, instance);
    delete instance;
}

void CRoom::DeleteActiveInstances() { DeleteAll(m_active); }
void CRoom::DeleteDeactivatedInstances() { DeleteAll(m_deactivated); }

void CRoom::RemoveMarkedInstances() {
    // Every marking counts a destroy (a saved game's marks are flagged), so
    // with none counted there is nothing to walk for.
    if (g_DestroyCount == 0 && !m_holdsUncountedMarks) return;
    m_holdsUncountedMarks = false;
    // Many removals at once: a new tree is cheaper than editing the old one.
    const bool rebuild = g_Options.spatialIndex && g_DestroyCount > 250;
    if (rebuild) InstanceTree_Delete();
    // The links name only the next instance; the order of the frame's last
    // walk names those a few on (a stale entry costs a wasted fetch).
    const std::vector<CInstance*>& order = Instance_ActiveOrder();
    size_t k = 0;
    // The counter k serves only the prefetching; which instances are removed depends on the links
    // and marks alone.
    for (CInstance* i = m_active.first; i; ++k) {
        Instance_PrefetchWalkAhead(order, k);
        CInstance* next = i->next;
        if (i->marked) DeleteInstance(i);
        i = next;
    }
    if (rebuild) InstanceTree_Rebuild();
    g_DestroyCount = 0;
}

// Brings both lists and the objects' own instance lists into line with the deactivated flags.
// Instances that return go back in by depth; the first pass moves only those with a clear flag, so
// the second does not send them away again.
void CRoom::MoveReactivatedInstances() {
    for (CInstance* i = m_deactivated.first; i;) {
        CInstance* next = i->next;
        if (!i->deactivated) {
            CInstanceList::Remove(&m_deactivated, i);
            CInstanceList::InsertByDepth(&m_active, i);
            if (i->object) i->object->AddInstance(i);
        }
        i = next;
    }
    for (CInstance* i = m_active.first; i;) {
        CInstance* next = i->next;
        if (i->deactivated) {
            CInstanceList::Remove(&m_active, i);
            i->next = nullptr;
            // Appended by hand at the tail, so this list is not kept in depth order. On an empty
            // list first and last both become this instance, and the count must be raised here as
            // well.
            i->prev = m_deactivated.last;
            if (m_deactivated.last) m_deactivated.last->next = i;
            else m_deactivated.first = i;
            m_deactivated.last = i;
            ++m_deactivated.count;
            if (i->object) i->object->RemoveInstance(i);
        }
        i = next;
    }
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground& b : m_backgrounds) {
        b.x += b.speedH;
        b.y += b.speedV;
    }
}

namespace {

uint8_t* NewRecord(std::vector<std::shared_ptr<uint8_t[]>>& owned, size_t bytes) {
    // The parentheses zero the bytes, so fields not written later read as 0. The returned pointer
    // stays valid when the vector grows, because only the shared pointers move.
    owned.emplace_back(new uint8_t[bytes]());
    return owned.back().get();
}

// Copying bytes puts no alignment demand on the address.
void PutWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }
void PutInt(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }
void PutFloat(uint8_t* at, float value) { std::memcpy(at, &value, 4); }

}  // namespace

void CRoom::InitEmptyRecord() {
    // 88 bytes and the two words behind them that words 12 and 13 point at;
    // they name no list (offset 0), which reads as an empty one.
    uint8_t* record = NewRecord(m_ownedRecords, 96);
    PutInt(record + 16, 30);
    PutWord(record + 48, 88);
    PutWord(record + 52, 92);
    m_record = record;
    // The record is its own base, so the offsets 88 and 92 lead to the two zero words at its end.
    // The room's members keep what Clear gave them, and Assign copies those instead of reading the
    // header again.
    m_recordBase = record;
    m_instanceRecords.clear();
    m_instanceCodeSlots.clear();
    m_tileRecords.clear();
}

// The new record goes into this room's list only. Rooms copied earlier have their own lists and do
// not see it; later copies do.
int32_t CRoom::AddInstanceRecord(float x, float y, int32_t object) {
    const int32_t id = Instance_TakeNextId();
    if (id < 0) return -1;
    uint8_t* r = NewRecord(m_ownedRecords, 36);
    PutInt(r, TruncateToI32(x));
    PutInt(r + 4, TruncateToI32(y));
    PutInt(r + 8, object);
    PutInt(r + 12, id);
    PutInt(r + 16, -1);  // no creation code
    PutFloat(r + 20, 1.0f);
    PutFloat(r + 24, 1.0f);
    // Assign splits this into blend 0xFFFFFF and alpha 255/255, which is 1.
    PutWord(r + 28, 0xFFFFFFFFu);
    PutFloat(r + 32, 0.0f);
    m_instanceRecords.push_back(r);
    // Both lists must grow together, since Assign looks up record k's code in slot place k.
    m_instanceCodeSlots.push_back(-1);  // names no code object
    return id;
}

int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                             int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
    const int32_t id = Room_TakeNextTileId();
    if (id < 0) return -1;
    uint8_t* r = NewRecord(m_ownedRecords, 48);
    // These nine words fill bytes 0 to 35 in the order Assign reads them; the scales and the
    // colour follow at 36, 40 and 44. Changing the order here means changing it there and in
    // Room_RaiseIdCounters, which reads the id at 32.
    const int32_t words[9] = {x, y, background, left, top, width, height, depth, id};
    for (int i = 0; i < 9; ++i) PutInt(r + 4 * i, words[i]);
    PutFloat(r + 36, xscale);
    PutFloat(r + 40, yscale);
    PutWord(r + 44, colour);
    m_tileRecords.push_back(r);
    return id;
}

// Only the pointers are dropped; bytes made at run time stay held by m_ownedRecords.
void CRoom::ClearTileRecords() { m_tileRecords.clear(); }

// Null for an index out of range and for a place without a record. The pointer is good until
// PutTemplate replaces that template or Room_FreeAll runs.
CRoom* Room_Template(int index) {
    if (index < 0 || size_t(index) >= g_templates.size()) return nullptr;
    return g_templates[size_t(index)];
}

bool Room_LoadTemplates(uint8_t* chunk, uint32_t size, uint8_t* base) {
    Room_FreeAll();
    // The cameras of the rooms' views follow the default camera (id 0) that
    // the load made before any chunk.
    if (!Room_Load(chunk, size, base)) return false;
    const int count = Room_Count();
    // The list is as long as the table and starts out null, so a missing record leaves a gap and
    // the later indices still match.
    g_templates.assign(size_t(count < 0 ? 0 : count), nullptr);
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = Room_Data(i);
        if (!record) continue;
        CRoom* room = new CRoom();
        room->LoadFromData(const_cast<uint8_t*>(record), base);
        g_templates[size_t(i)] = room;
    }
    return true;
}

void Room_RaiseIdCounters() {
    // Instance ids start at 100,000: a counter below that would give ids
    // that name objects, or none at all. Tile ids are never negative: -1
    // answers "no tile".
    int32_t lastInstance = std::max(Room_LastInstanceID(), kFirstInstanceId - 1);
    int32_t lastTile = std::max(Room_LastTileID(), -1);
    for (const CRoom* room : g_templates) {
        if (!room) continue;
        // With a counter of 99,999 and placed ids 100,003 and 100,007, the counter becomes
        // 100,007. Taking the maximum means a counter that is already higher is never lowered.
        for (const uint8_t* r : room->m_instanceRecords) lastInstance = std::max(lastInstance, DataFile_Int(r + 12));
        for (const uint8_t* r : room->m_tileRecords) lastTile = std::max(lastTile, DataFile_Int(r + 32));
    }
    Room_SetLastInstanceID(lastInstance);
    Room_SetLastTileID(lastTile);
}

bool Room_Prepare() { return true; }

namespace {

std::string NewRoomName(int index) { return "__newroom" + std::to_string(index); }

// Keeps the templates as long as the room table.
void PutTemplate(int index, CRoom* room) {
    if (index < 0) return;
    if (size_t(index) >= g_templates.size()) g_templates.resize(size_t(index) + 1, nullptr);
    // The list takes over the new room and deletes the old one, so pointers to the old template
    // end here. A place just added by the resize is null, and deleting it does nothing.
    delete g_templates[size_t(index)];
    g_templates[size_t(index)] = room;
}

}  // namespace

int Room_Add() {
    // The name is built before the row is added, while the count still equals the index the room
    // will get.
    const std::string name = NewRoomName(Room_Count());
    const int index = Room_Table().Add(name);
    CRoom* room = new CRoom();
    room->SetName(name.c_str());
    room->InitEmptyRecord();
    PutTemplate(index, room);
    return index;
}

int Room_Duplicate(int room) {
    // A room that is in the table but has no template also counts as missing and gives -1.
    const CRoom* source = Room_Exists(room) ? Room_Template(room) : nullptr;
    if (!source) return -1;
    CRoom* copy = new CRoom();
    copy->Assign(source, false);
    const int index = Room_Table().Add(NewRoomName(Room_Count()), Room_Data(room));
    PutTemplate(index, copy);
    return index;
}

bool Room_Assign(int target, int source) {
    const CRoom* from = Room_Exists(source) ? Room_Template(source) : nullptr;
    if (!Room_Exists(target) || !from) return false;
    CRoom* copy = new CRoom();
    // The copy is finished before PutTemplate deletes the target's old template, so the source can
    // still be read when both indices are the same.
    copy->Assign(from, true);
    PutTemplate(target, copy);
    return true;
}

void Room_FreeAll() {
    for (CRoom* r : g_templates) delete r;
    g_templates.clear();
}
