#include "runner/object/instance.h"

#include <cmath>
#include <iterator>

#include "runner/core/block_pool.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/hash.h"
#include "runner/core/memory_manager.h"
#include "runner/core/variable_list.h"
#include "runner/object/object.h"

uint64_t g_EventPassNumber = 0;
uint64_t g_InstanceListChanges = 0;
uint64_t g_InstanceMotionChanges = 0;
CInstanceList* g_RoomActiveList = nullptr;
CInstanceList* g_RoomDeactivatedList = nullptr;
const bool* g_RoomPersistent = nullptr;

namespace {

CHash<CInstance*>* g_ids = nullptr;
int g_slotCount = -1;
int32_t g_lastInstanceId = 0;
InstanceLinkList g_spatialQueue;
InstanceLinkList g_treeList;
InstanceHooks g_hooks;

// 512 buckets fix the order in which every instance is visited (the room's
// layers take their instances in it); the map's index grows with the count.
CHash<CInstance*>& Ids() {
    if (!g_ids) g_ids = new CHash<CInstance*>(512);
    return *g_ids;
}

// The id table's answers, remembered: code reads the same few instances
// through their ids over and over. An entry holds for the epoch it was
// taken in; every change of the table moves the epoch on, so a destroyed
// instance or an id that names another is never answered from here.
struct IdCacheEntry {
    int32_t id = -1;
    uint32_t epoch = 0;
    CInstance* instance = nullptr;
};
constexpr uint32_t kIdCacheSize = 1024;
IdCacheEntry g_idCache[kIdCacheSize];
uint32_t g_idEpoch = 1;
uint64_t g_idGeneration = 1;  // as the epoch, never wrapping

void IdTableChanged() {
    ++g_idGeneration;
    if (++g_idEpoch == 0) {  // wrapped: no entry may match a later epoch by chance
        for (IdCacheEntry& e : g_idCache) e = IdCacheEntry{};
        g_idEpoch = 1;
    }
}

// NaN never equals itself, so a NaN always counts as a change.
bool Differs(float a, float b) { return !(a == b); }

}  // namespace

// Intrusive work lists.

void InstanceLinkList::Append(InstanceLink* link) {
    if (link->list) static_cast<InstanceLinkList*>(link->list)->Unlink(link);
    link->list = this;
    link->next = nullptr;
    link->prev = last;
    if (last) last->next = link;
    else first = link;
    last = link;
    ++count;
}

void InstanceLinkList::PushFront(InstanceLink* link) {
    if (first == link) return;  // already there (x and y are often set one after the other)
    if (link->list) static_cast<InstanceLinkList*>(link->list)->Unlink(link);
    link->list = this;
    link->prev = nullptr;
    link->next = first;
    if (first) first->prev = link;
    else last = link;
    first = link;
    ++count;
}

void InstanceLinkList::Unlink(InstanceLink* link) {
    if (link->list != this) return;
    if (link->prev) link->prev->next = link->next;
    else first = link->next;
    if (link->next) link->next->prev = link->prev;
    else last = link->prev;
    link->next = link->prev = link;
    link->list = nullptr;
    --count;
}

InstanceHooks& Instance_Hooks() { return g_hooks; }

std::vector<CInstance*>& Instance_ActiveOrder() {
    static std::vector<CInstance*> order;
    return order;
}

namespace {
// The list the active order was last noted whole for, and the list count then.
const CInstanceList* g_orderList = nullptr;
uint64_t g_orderChanges = 0;
}  // namespace

bool Instance_ActiveOrderIsWhole(const CInstanceList* list) {
    const std::vector<CInstance*>& order = Instance_ActiveOrder();
    return list && list == g_orderList && g_orderChanges == g_InstanceListChanges && order.size() == size_t(list->count) &&
           (order.empty() ? !list->first : order.front() == list->first);
}

void Instance_NoteActiveOrderWhole(const CInstanceList* list) {
    g_orderList = list;
    g_orderChanges = g_InstanceListChanges;
}

InstanceLinkList& Instance_SpatialUpdateQueue() { return g_spatialQueue; }
InstanceLinkList& Instance_TreeUpdateList() { return g_treeList; }

void Instance_QueueSpatialIndexUpdate(CInstance* instance) {
    g_spatialQueue.PushFront(&instance->spatialLink);
    Instance_QueueTreeUpdate(instance);
}

void Instance_QueueTreeUpdate(CInstance* instance) {
    if (!g_Options.spatialIndex) return;
    g_treeList.PushFront(&instance->treeLink);
}

int Instance_SlotCount() { return g_slotCount >= 0 ? g_slotCount : Code_Descriptor().instanceSlots; }
void Instance_SetSlotCount(int count) { g_slotCount = count; }

// Construction and destruction.

CInstance::CInstance(float nx, float ny, int32_t newId, int32_t objectIndex, bool enterLists)
    : ZZObjectBase(Instance_SlotCount(), VALUE_UNSET), id(newId) {
    m_isInstance = 1;
    collisionLink.Init(this);
    spatialLink.Init(this);
    treeLink.Init(this);
    withLink.Init(this);
    boxLink.Init(this);
    ResetFields(nx, ny);
    passStamp = g_EventPassNumber;
    SetObjectIndex(objectIndex, enterLists);
    ResetFields(nx, ny);
    Instance_NoteBoxChange(this);
    m_tableIndex = ScriptObjectTable_Add(this);
    if (g_hooks.addScriptAccessors && ScriptObjects_Enabled()) g_hooks.addScriptAccessors(this);
}

// Instances made one after another lie one after another, so the frame's
// walks over them stream through memory.
namespace {
BlockPool* g_instancePool = nullptr;  // never freed: instances may outlive static destruction
}

// The pool's skew puts instance bytes 64..191 in one pair and 192..255 in
// the line after it; the walks' fields must stay there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, m_numSlots) >= 64 && offsetof(CInstance, boxNoted) < 192,
              "the fields every walk reads fill the pair after the object base's first line");
static_assert(offsetof(CInstance, image_xscale) >= 64 && offsetof(CInstance, image_angle) < 192,
              "the box's inputs sit in the walks' pair");
static_assert(offsetof(CInstance, alarm) >= 192 && offsetof(CInstance, bbox_bottom) < 256,
              "the alarms and the box share the line after the pair");
static_assert(offsetof(CInstance, object) >= kInstanceDrawLine && offsetof(CInstance, image_blend) < kInstanceDrawLine + 64 &&
                  offsetof(CInstance, prev) >= kInstanceDrawLine && offsetof(CInstance, image_alpha) < kInstanceDrawLine + 64,
              "what the draw walks read beyond the pair shares one line");
#pragma GCC diagnostic pop

void* CInstance::operator new(size_t bytes) {
    if (bytes != sizeof(CInstance)) return ::operator new(bytes);
    // Cells of whole 128-byte pairs, starting 64 bytes into one, so that the
    // two lines after the object base, which every walk reads, are one pair:
    // the processor fetches lines in pairs. An odd number of pairs a cell:
    // with an even one, that pair of every instance would fall in a half or
    // less of the cache's sets, and the pairs of some thousands of instances
    // would push each other out between one walk and the next.
    constexpr size_t kPair = 128, kPairs = (sizeof(CInstance) + kPair - 1) / kPair;
    if (!g_instancePool) g_instancePool = new BlockPool((kPairs | 1) * kPair, 128, kPair, 64);
    return g_instancePool->Take();
}

void CInstance::operator delete(void* p, size_t bytes) {
    if (bytes != sizeof(CInstance)) ::operator delete(p);
    else g_instancePool->Give(p);
}

void CInstance::ResetFields(float nx, float ny) {
    Instance_MotionChanged();
    x = xstart = xprevious = nx;
    y = ystart = yprevious = ny;
    image_index = 0;
    image_speed = 1;
    image_xscale = image_yscale = 1;
    image_angle = 0;
    image_alpha = 1;
    image_blend = 0xFFFFFF;
    direction = speed = hspeed = vspeed = friction = gravity = 0;
    gravity_direction = 270;
    bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
    for (int32_t& a : alarm) a = -1;
    path_index = -1;
    path_position = path_positionprevious = path_speed = path_orientation = 0;
    path_scale = 1;
    path_endaction = 0;
    timeline_index = -1;
    timelinePrevious = timeline_position = 0;
    timeline_speed = 1;
    timeline_running = timeline_loop = 0;
    marked = deactivated = 0;
    layer = -1;
}

CInstance::~CInstance() {
    Instance_ListsChanged();
    // An instance changed to another object is still on its old object's
    // lists until the change is applied; it leaves both.
    if (object) object->RemoveInstance(this);
    if (previousObject && previousObject != object) previousObject->RemoveInstance(this);
    object = nullptr;
    previousObject = nullptr;
    Instance_PendingChanged().Remove(this);
    Instance_PendingReactivated().Remove(this);
    if (physicsObject && g_hooks.destroyPhysics) g_hooks.destroyPhysics(this);
    if (skeletonState && g_hooks.freeSkeleton) g_hooks.freeSkeleton(this);
    Unregister();
    if (g_hooks.removeSpatial) g_hooks.removeSpatial(this);
    if (g_hooks.removeBroadPhase) g_hooks.removeBroadPhase(this);
    Instance_ForgetBoxChange(this);
    if (withLink.list) static_cast<InstanceLinkList*>(withLink.list)->Unlink(&withLink);
    if (collisionLink.list) static_cast<InstanceLinkList*>(collisionLink.list)->Unlink(&collisionLink);
}

// The state a persistent instance carries into the next room, and what
// instance_copy takes over: fields and variables (not whether the create
// event ran); list links, the object binding and the id-table entry stay.
void Instance_CopyState(CInstance* dest, const CInstance* src) {
    Instance_MotionChanged();
    dest->visible = src->visible;
    dest->solid = src->solid;
    dest->persistent = src->persistent;
    dest->sprite_index = src->sprite_index;
    if (g_hooks.copySkeleton && (src->skeletonState || dest->skeletonState)) g_hooks.copySkeleton(dest, src);
    dest->image_index = src->image_index;
    dest->image_speed = src->image_speed;
    dest->image_xscale = src->image_xscale;
    dest->image_yscale = src->image_yscale;
    dest->image_angle = src->image_angle;
    dest->image_alpha = src->image_alpha;
    dest->image_blend = src->image_blend;
    dest->mask_index = src->mask_index;
    dest->x = src->x;
    dest->y = src->y;
    dest->xstart = src->xstart;
    dest->ystart = src->ystart;
    dest->xprevious = src->xprevious;
    dest->yprevious = src->yprevious;
    dest->direction = src->direction;
    dest->speed = src->speed;
    dest->friction = src->friction;
    dest->gravity_direction = src->gravity_direction;
    dest->gravity = src->gravity;
    dest->hspeed = src->hspeed;
    dest->vspeed = src->vspeed;
    for (int a = 0; a < 12; ++a) dest->alarm[a] = src->alarm[a];
    dest->path_index = src->path_index;
    dest->path_position = src->path_position;
    dest->path_positionprevious = src->path_positionprevious;
    dest->path_speed = src->path_speed;
    dest->path_scale = src->path_scale;
    dest->path_orientation = src->path_orientation;
    dest->path_endaction = src->path_endaction;
    dest->pathOriginX = src->pathOriginX;
    dest->pathOriginY = src->pathOriginY;
    dest->timelinePrevious = src->timelinePrevious;
    dest->timeline_index = src->timeline_index;
    dest->timeline_position = src->timeline_position;
    dest->timeline_speed = src->timeline_speed;
    dest->timeline_running = src->timeline_running;
    dest->timeline_loop = src->timeline_loop;
    dest->depth = src->depth;
    dest->precise = src->precise;
    dest->marked = src->marked;
    dest->deactivated = src->deactivated;
    dest->outsideRoom = src->outsideRoom;
    dest->creationCode = src->creationCode;
    dest->layer = src->layer;
    dest->bbox_left = src->bbox_left;
    dest->bbox_top = src->bbox_top;
    dest->bbox_right = src->bbox_right;
    dest->bbox_bottom = src->bbox_bottom;
    dest->bboxDirty = src->bboxDirty;
    // Its entry in the spatial index moves with it; the broad phase files
    // the copied box and position.
    if (dest->bboxDirty) Instance_QueueSpatialUpdate(dest);
    Instance_NoteBoxChange(dest);
    if (src->m_slots) {
        for (int n = 0; n < src->m_numSlots; ++n) RValue_Assign(&dest->GetSlotRef(n), &src->FlatSlot(n));
    }
    // An instance's slots past its flat array are in the map.
    if (src->m_slotMap) {
        int32_t pos = 0, key = 0;
        while (RValue** v = src->m_slotMap->GetNext(&pos, &key)) RValue_Assign(&dest->GetSlotRef(key), *v);
    }
    // Variables without a slot (named ones) live in the variable list.
    if (src->m_vars) {
        if (!dest->m_vars) dest->m_vars = new CVariableList();
        dest->m_vars->CopyFrom(*src->m_vars);
    } else if (dest->m_vars) {
        dest->m_vars->Reset();
    }
}

// Setters.

#define QB_INSTANCE_SETTER(Name, field, Type)   \
    void CInstance::Name(Type v) {              \
        if (!Differs(static_cast<float>(v), static_cast<float>(field))) return; \
        field = v;                              \
        bboxDirty = 1;                          \
        Instance_QueueSpatialUpdate(this);      \
    }
QB_INSTANCE_SETTER(SetImageXscale, image_xscale, float)
QB_INSTANCE_SETTER(SetImageYscale, image_yscale, float)
QB_INSTANCE_SETTER(SetImageAngle, image_angle, float)
#undef QB_INSTANCE_SETTER

void CInstance::SetMaskIndex(int32_t v) {
    if (v == mask_index) return;
    mask_index = v;
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    const int frames = g_hooks.spriteFrameCount ? g_hooks.spriteFrameCount(sprite) : 0;
    // Games set the sprite they already show every step: that keeps the
    // skeleton's state and the box as they are.
    const bool changed = sprite != sprite_index;
    sprite_index = sprite;
    if (changed && g_hooks.spriteChanged) g_hooks.spriteChanged(this);
    if (!Instance_FrameBelow(image_index, frames)) image_index = 0;
    if (!changed) return;
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}

int32_t CInstance::GetImageNumber() const {
    if (g_hooks.skeletonFrameCount) {
        const int n = g_hooks.skeletonFrameCount(const_cast<CInstance*>(this));
        if (n >= 0) return n;
    }
    return sprite_index >= 0 && g_hooks.spriteFrameCount ? g_hooks.spriteFrameCount(sprite_index) : 0;
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool enterLists) {
    if (object) {
        object->RemoveInstance(this);
        object = nullptr;
    }
    object_index = objectIndex == -1 ? 0 : objectIndex;
    object = Object_Data(object_index);
    if (!object) {
        // Without an object: not drawn, not solid, not carried, box to compute.
        visible = solid = persistent = 0;
        bboxDirty = 1;
        Instance_NoteBoxChange(this);
        return;
    }
    if (enterLists) object->AddInstance(this);
    BindObjectDefaults();
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}

void CInstance::BindObjectDefaults() {
    mask_index = object->m_maskIndex;
    depth = static_cast<float>(object->m_depth);
    solid = (object->m_flags & OBJECT_SOLID) ? 1 : 0;
    visible = (object->m_flags & OBJECT_VISIBLE) ? 1 : 0;
    persistent = (object->m_flags & OBJECT_PERSISTENT) ? 1 : 0;
    SetSpriteIndex(object->m_spriteIndex);
}

// Room lists.

namespace {

// How far an insertion walks from the tail of a list whose index is stale
// before it builds the index again.
constexpr int kStaleWalk = 64;

void LinkAfter(CInstanceList* list, CInstance* at, CInstance* inst) {
    if (at) {
        inst->prev = at;
        inst->next = at->next;
        if (at->next) at->next->prev = inst;
        else list->last = inst;
        at->next = inst;
    } else {
        inst->prev = nullptr;
        inst->next = list->first;
        if (list->first) list->first->prev = inst;
        else list->last = inst;
        list->first = inst;
    }
}

}  // namespace

void CInstanceList::InsertByDepth(CInstanceList* list, CInstance* inst) {
    Instance_ListsChanged();
    ++list->count;
    inst->listDepth = inst->depth;
    // After every instance of a depth not above its own: the last of the
    // greatest indexed depth not above it. A NaN depth is above every other
    // and goes last, off the index; others pass over NaNs as over any greater.
    if (std::isnan(inst->depth)) {
        LinkAfter(list, list->last, inst);
        return;
    }
    if (list->depthIndexStale) {
        CInstance* at = list->last;
        for (int walked = 0; at && walked < kStaleWalk; at = at->prev, ++walked) {
            if (at->listDepth <= inst->depth) break;
        }
        if (!at || at->listDepth <= inst->depth) {
            LinkAfter(list, at, inst);
            return;
        }
        RebuildDepthIndex(list);
    }
    auto above = list->lastOfDepth.upper_bound(inst->depth);
    LinkAfter(list, above != list->lastOfDepth.begin() ? std::prev(above)->second : nullptr, inst);
    list->lastOfDepth.insert_or_assign(above, inst->depth, inst);
}

void CInstanceList::RebuildDepthIndex(CInstanceList* list) {
    auto& index = list->lastOfDepth;
    index.clear();
    for (CInstance* i = list->first; i; i = i->next) {
        if (std::isnan(i->listDepth)) continue;
        // In depth order each depth comes after the greater ones already indexed.
        if (!index.empty() && std::prev(index.end())->first == i->listDepth) std::prev(index.end())->second = i;
        else index.emplace_hint(index.end(), i->listDepth, i);
    }
    list->depthIndexStale = false;
}

void CInstanceList::Remove(CInstanceList* list, CInstance* inst) {
    Instance_ListsChanged();
    if (!list->depthIndexStale && !std::isnan(inst->listDepth)) {
        auto entry = list->lastOfDepth.find(inst->listDepth);
        if (entry != list->lastOfDepth.end() && entry->second == inst) {
            // The one before it in the list, when of the same depth, is now that depth's last.
            CInstance* before = inst->prev;
            if (before && before->listDepth == inst->listDepth) entry->second = before;
            else list->lastOfDepth.erase(entry);
        }
    }
    if (inst->prev) inst->prev->next = inst->next;
    else if (list->first == inst) list->first = inst->next;
    if (inst->next) inst->next->prev = inst->prev;
    else if (list->last == inst) list->last = inst->prev;
    --list->count;
}

// The id table.

void Instance_Register(CInstance* instance) {
    Ids().Insert(instance->id, instance);
    IdTableChanged();
}
// Only the instance's own entry: a copy or a record being read may share an
// id with a registered instance.
void Instance_Unregister(CInstance* instance) {
    if (g_ids && g_ids->Find(instance->id) == instance) {
        g_ids->Delete(instance->id);
        IdTableChanged();
    }
}

CInstance* Instance_Lookup(int32_t id) {
    if (id < 0 || !g_ids) return nullptr;
    IdCacheEntry& e = g_idCache[uint32_t(id) % kIdCacheSize];
    if (e.id == id && e.epoch == g_idEpoch) return e.instance;
    CInstance* found = g_ids->Find(id);
    e = IdCacheEntry{id, g_idEpoch, found};
    return found;
}

const uint64_t* Instance_IdGeneration() { return &g_idGeneration; }

int Instance_Count() { return g_ids ? g_ids->Count() : 0; }

void Instance_ForEach(void (*fn)(CInstance* instance, void* context), void* context) {
    if (!g_ids) return;
    CHashIterator<CInstance*> it(g_ids);
    while (CInstance* inst = Hash_IteratorNext(&it)) fn(inst, context);
}

void Room_SetLastInstanceID(int32_t id) { g_lastInstanceId = id; }
int32_t Room_LastInstanceID() { return g_lastInstanceId; }

int32_t Instance_TakeNextId() {
    const int32_t last = Room_LastInstanceID();
    if (last == INT32_MAX) {
        // Wrapping would hand out negative ids that name nothing, and the
        // last id is taken: none is given (the error may be suppressed).
        Error_Runtime("No instance id is left: the last id %d has been given out", last);
        return -1;
    }
    Room_SetLastInstanceID(last + 1);
    return last + 1;
}

void Instance_MarkAll(uint8_t* marks, int count) {
    if (!g_ids) return;
    CHashIterator<CInstance*> it(g_ids);
    while (CInstance* inst = Hash_IteratorNext(&it)) inst->Mark(marks, count);
}

void Instance_DeleteAll() {
    if (!g_ids) return;
    // Each destructor may look instances up, so take them out one at a time;
    // the buckets before the current one stay empty.
    int32_t bucket = 0;
    while (g_ids->Count() > 0) {
        CHashIterator<CInstance*> it(g_ids);
        it.bucket = bucket;
        CInstance* inst = Hash_IteratorNext(&it);
        if (!inst) {  // one was filed behind the walk
            bucket = 0;
            continue;
        }
        bucket = it.bucket;
        g_ids->Delete(inst->id);
        IdTableChanged();
        delete inst;
    }
    delete g_ids;
    g_ids = nullptr;
    IdTableChanged();
    if (g_hooks.deleteSpatialTree) g_hooks.deleteSpatialTree();
}

bool PendingInstances::Contains(const CInstance* instance) const {
    const int at = instance->*slot - 1;
    return at >= 0 && at < count && items[at] == instance;
}

void PendingInstances::Remove(CInstance* instance) {
    if (!Contains(instance)) return;
    items[instance->*slot - 1] = nullptr;
    instance->*slot = 0;
}

void PendingInstances::Add(CInstance* instance) {
    if (Contains(instance)) return;
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 16;
        items = static_cast<CInstance**>(QB_REALLOC(items, sizeof(CInstance*) * capacity));
    }
    items[count++] = instance;
    instance->*slot = count;
}

PendingInstances& Instance_PendingChanged() {
    static PendingInstances list(&CInstance::changedSlot);
    return list;
}

PendingInstances& Instance_PendingReactivated() {
    static PendingInstances list(&CInstance::activationSlot);
    return list;
}
