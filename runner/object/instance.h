// CInstance: one running instance of an object, the instance-id table, and
// the depth-ordered room instance list.
//
// Invariant: a registered instance is in ScriptObjectTable at its table
// index; an instance in a CInstanceList is linked both ways between the
// list's first and last, and the active list runs in ascending list depth
// with equal depths in insertion order (a NaN depth above every other), and
// its depth index, unless marked stale, names, for each list depth on it but
// NaN, the instance of that depth nearest the tail. An intrusive node whose links point at itself
// is on no list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "runner/core/game_options.h"
#include "runner/object/object_base.h"

class CObject;
class CCode;
struct RTreeNode;
class CInstance;
struct CInstanceList;
class CRoom;
class CPhysicsWorld;

// A link of an intrusive work list (with-collection, collision and
// spatial-update lists): self-linked and ownerless when off every list.
struct InstanceLink {
    InstanceLink* next;
    InstanceLink* prev;
    void* list;
    CInstance* instance;

    void Init(CInstance* owner) {
        next = prev = this;
        list = nullptr;
        instance = owner;
    }
    bool Linked() const { return list != nullptr; }
};

// A work list with a head {first, last} through InstanceLinks.
struct InstanceLinkList {
    InstanceLink* first = nullptr;
    InstanceLink* last = nullptr;
    int count = 0;

    void Append(InstanceLink* link);
    void PushFront(InstanceLink* link);
    void Unlink(InstanceLink* link);
};

// The pass number of event dispatch: instances made during a pass carry it.
extern uint64_t g_EventPassNumber;

// Moves whenever a room's instance lists change (an instance in, out or
// moved), an instance goes or an instance's object changes: what was read
// of the lists at an earlier count still stands while the count does.
extern uint64_t g_InstanceListChanges;
inline void Instance_ListsChanged() { ++g_InstanceListChanges; }

// Moves whenever anything but the motion stage may set an instance moving: a
// speed or direction written, friction or gravity set, a path started, a
// position made NaN, a state copied or read in. While neither this nor the
// list count moves, an instance that stood still at the motion stage's last
// pass still does.
extern uint64_t g_InstanceMotionChanges;
inline void Instance_MotionChanged() { ++g_InstanceMotionChanges; }

class CInstance : public ZZObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool enterLists);
    ~CInstance() override;
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);

    // Inline: the motion walk asks it of every instance, and most stand still.
    void SetPosition(float nx, float ny) {
        if (nx == x && ny == y) return;  // a NaN always counts as a change
        MoveTo(nx, ny);
    }
    void SetImageXscale(float v);
    void SetImageYscale(float v);
    void SetImageAngle(float v);
    void SetMaskIndex(int32_t v);
    void SetSpriteIndex(int32_t sprite);
    void SetObjectIndex(int32_t objectIndex, bool enterLists);
    int32_t GetAlarm(int index) const { return static_cast<unsigned>(index) < 12u ? alarm[index] : -1; }
    void SetAlarm(int index, int32_t value) {
        if (static_cast<unsigned>(index) < 12u) alarm[index] = value;
    }
    void SetPathPosition(float v) { path_position = Clamp01(v); }
    void SetPathPositionPrevious(float v) { path_positionprevious = Clamp01(v); }
    void SetPathSpeed(float v) { path_speed = v; }
    int32_t GetImageNumber() const;

    // Bounding box and collision tests (runner/collision).
    void Compute_BoundingBox(bool updateSpatial);
    bool Collision_Point(float px, float py, bool precise);
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    static bool Collision_Instance(CInstance* a, CInstance* b, bool precise);
    // s has a skeleton state; o is any other instance.
    static bool Collision_Skeleton(CInstance* s, CInstance* o, bool precise);

    // Motion and paths (runner/collision).
    void UpdateDirectionSpeed();
    void UpdateHVSpeed();
    void SetDirection(float d);
    void SetSpeed(float v);
    void SetHspeed(float v);
    void SetVspeed(float v);
    void AddMotion(float dir, float spd);
    void ApplyFrictionGravity();
    void StartPath(int32_t path, float spd, float scale, float orientation, bool relative, int32_t endAction);
    bool UpdatePath();
    // A body in the room's physics world, which is handed to the physics glue
    // as it is; nothing without a world.
    void CreatePhysicsBody(CPhysicsWorld* world, float pixelsToMetres);
    // Drops its body, then makes one anew in the room's world from its object
    // and its present position, scales and angle: after a change of object,
    // or a carried state copied in. Without a room or world it only drops it.
    void RebuildPhysicsBody(CRoom* room);

    bool Usable() const { return !marked && !deactivated; }

    // Fields every frame's walks read come first, together, so that a walk
    // touches few cache lines of each instance. Instances start 64 bytes
    // into a 128-byte pair: the pair after the object base holds the link,
    // flags and stamp, position, motion, animation, path and time-line state
    // and what the box is computed from; the next line holds the alarms and
    // the box. So the frame's walks read one pair, and the alarm and
    // collision walks one line more.
    CInstance* next = nullptr;
    float image_xscale = 1, image_yscale = 1;
    uint8_t bboxDirty = 1;
    uint8_t visible = 0;
    uint8_t solid = 0;
    uint8_t persistent = 0;
    uint8_t marked = 0;
    uint8_t deactivated = 0;
    uint8_t beingDestroyed = 0;
    uint8_t carriedOver = 0;
    uint8_t created = 0;
    uint8_t timeline_running = 0, timeline_loop = 0;
    uint8_t outsideRoom = 0;
    float image_angle = 0;
    int32_t object_index = 0;
    int32_t sprite_index = -1;
    uint64_t passStamp = 0;
    float x, y, xprevious, yprevious;  // a NaN x or y moves every pass: MoveTo calls Instance_MotionChanged()
    float hspeed = 0, vspeed = 0, friction = 0, gravity = 0;  // a write that may start motion calls Instance_MotionChanged()
    float image_index = 0, image_speed = 1;
    int32_t path_index = -1;  // started through StartPath, which calls Instance_MotionChanged()
    float path_position = 0, path_positionprevious = 0;
    int32_t timeline_index = -1;
    int32_t mask_index = -1;
    uint8_t precise = 0;
    uint8_t perFrameMask = 0;  // the collision sprite keeps a mask per frame
    uint8_t boxNoted = 0;      // on the box-change list: boxLink, far from here, is then linked
    int32_t alarm[12];
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    // The rest is read by single instances, not by the frame's walks.
    CObject* object = nullptr;
    CInstance* prev = nullptr;
    int32_t id;
    float image_alpha = 1;
    uint32_t image_blend = 0xFFFFFF;
    float xstart, ystart;
    float direction = 0, speed = 0, gravity_direction = 270;  // set through setters that call Instance_MotionChanged(); gravity_direction starts nothing alone
    void* physicsObject = nullptr;
    void* skeletonState = nullptr;
    float path_speed = 0, path_scale = 1, path_orientation = 0;  // move nothing off a path
    int32_t path_endaction = 0;
    float pathOriginX = 0, pathOriginY = 0;
    float timelinePrevious = 0, timeline_position = 0, timeline_speed = 1;
    CCode* creationCode = nullptr;
    CObject* previousObject = nullptr;
    uint32_t mouseOver = 2;
    int32_t layer = -1;
    uint8_t onLayer = 0;
    float depth = 0;
    float listDepth = 0;
    int32_t collisionStamp = -1;
    uint32_t spatialTreeGeneration = 0;  // the spatial tree that holds the instance, 0 none
    RTreeNode* spatialLeaf = nullptr;    // its leaf in that tree (kept by the tree)
    int32_t activationSlot = 0;  // 1 + its place on the activation queue when last queued
    int32_t depthQueueSlot = 0;   // the same on the depth-change queue
    int32_t objectQueueSlot = 0;  // and on the object-change queue
    int32_t changedSlot = 0;      // and on the pending list of changed instances
    int32_t objectSlot = -1;     // its place in its object's instance array
    // Its joins of family lists (runner/object/object.cpp): while it has
    // joined once and nothing has reshaped the lists since, it sits once on
    // the family list of familyObject and of each ancestor, at familySeq.
    CObject* familyObject = nullptr;
    uint64_t familySeq = 0;
    uint32_t familyShape = 0, familyClears = 0;
    int32_t familyJoins = 0;
    InstanceLink collisionLink;
    InstanceLink spatialLink;
    InstanceLink treeLink;
    InstanceLink withLink;
    // The broad phase's bookkeeping (runner/collision/broad_phase.cpp): on the
    // box-change list while its box or position may differ from where it is
    // filed; the box cells (x0, y0, x1, y1) and position cell it is filed in.
    InstanceLink boxLink;
    int32_t gridBox[4] = {0, 0, 0, 0};
    int32_t gridPoint[2] = {0, 0};
    uint8_t gridFiled = 0;
    uint64_t gridStamp = 0;

private:
    void MoveTo(float nx, float ny);
    static float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
    void ResetFields(float nx, float ny);
    void BindObjectDefaults();
};

// A room's active or deactivated list.
struct CInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    // The depth index: an insertion finds its place without walking the
    // list, which room set-up with many instances below earlier ones needs.
    // A stale index (after the list was rebuilt in one walk) is not kept up;
    // it is built again only when an insertion's walk from the tail is long.
    std::map<float, CInstance*> lastOfDepth;
    bool depthIndexStale = false;

    static void InsertByDepth(CInstanceList* list, CInstance* instance);
    static void Remove(CInstanceList* list, CInstance* instance);
    static void RebuildDepthIndex(CInstanceList* list);
};

// The instance-id table.
void Instance_Register(CInstance* instance);
void Instance_Unregister(CInstance* instance);
CInstance* Instance_Lookup(int32_t id);
// Moves whenever an id comes to name another instance or none.
const uint64_t* Instance_IdGeneration();
int Instance_Count();
// Calls fn for every instance of the id table, in the table's order; fn must not change the table.
void Instance_ForEach(void (*fn)(CInstance* instance, void* context), void* context);
// Shut-down: deletes every instance of the id table and empties it.
void Instance_DeleteAll();
// The id of an instance made at run time: the last id plus one, which becomes
// the last. Past the largest id it reports a runtime error, does not wrap and
// answers -1: no id, and the caller makes no instance.
int32_t Instance_TakeNextId();
// Fields and variables of src into dest; list links, the object binding and
// the id stay (persistent instances carried over, instance_copy).
void Instance_CopyState(CInstance* dest, const CInstance* src);
// The last instance id given out: the header's at load, then each new instance's.
void Room_SetLastInstanceID(int32_t id);
int32_t Room_LastInstanceID();
// Whether a frame's whole part is below a frame count (false for NaN and
// for frames beyond any count).
// The frame's whole part, compared without a cast that a huge or NaN frame
// overflows. Inline: the frame update asks it of every instance.
inline bool Instance_FrameBelow(float frame, int frames) { return __builtin_truncf(frame) < static_cast<float>(frames); }
// Marks every instance of the id table (collector roots).
void Instance_MarkAll(uint8_t* marks, int count);
// The current room's active and deactivated lists and its persistent flag
// (set by the room; null while there is no room).
extern CInstanceList* g_RoomActiveList;
extern CInstanceList* g_RoomDeactivatedList;
extern const bool* g_RoomPersistent;

// What the instance layer asks of the layers above it. Each owner fills its
// hooks from its own file as the program starts, so an owner that is not part
// of the program has nothing to answer for: no spatial index holds an
// instance, no sprite has frames.
struct InstanceHooks {
    void (*removeSpatial)(CInstance* instance) = nullptr;  // out of the spatial index
    void (*removeBroadPhase)(CInstance* instance) = nullptr;  // out of the broad phase's grids
    void (*deleteSpatialTree)() = nullptr;
    int (*spriteFrameCount)(int sprite) = nullptr;  // 0 unless the sprite exists
    void (*destroyPhysics)(CInstance* instance) = nullptr;  // frees its physics object
    // Its skeleton state: freed, copied from another's, its frame count (-1
    // without a state), and made anew after the sprite changed.
    void (*freeSkeleton)(CInstance* instance) = nullptr;
    void (*copySkeleton)(CInstance* dest, const CInstance* src) = nullptr;
    int (*skeletonFrameCount)(CInstance* instance) = nullptr;
    void (*spriteChanged)(CInstance* instance) = nullptr;
    // With script objects on: the new instance's accessors of its builtin variables.
    void (*addScriptAccessors)(CInstance* instance) = nullptr;
};
InstanceHooks& Instance_Hooks();

// Instance slot count of the compiled game (set by the binding).
int Instance_SlotCount();
void Instance_SetSlotCount(int count);

// The spatial-update queue: setters that can move the bounding box queue the
// instance. Whatever the option, they also note it on the box-change list.
inline void Instance_QueueSpatialUpdate(CInstance* instance);
// The spatial index's part of it, with the option on.
void Instance_QueueSpatialIndexUpdate(CInstance* instance);
// The box-change list: instances whose box, dirty flag or position changed
// since the broad phase last filed them.
inline InstanceLinkList& Instance_BoxChangeList() {
    static InstanceLinkList list;
    return list;
}
// The motion walk notes every moved instance: the flag it reads sits among
// the fields the walk reads anyway, where the link would cost a cache miss.
inline void Instance_NoteBoxChange(CInstance* instance) {
    if (instance->boxNoted) return;
    Instance_BoxChangeList().Append(&instance->boxLink);
    instance->boxNoted = 1;
}
// Off the box-change list.
inline void Instance_ForgetBoxChange(CInstance* instance) {
    Instance_BoxChangeList().Unlink(&instance->boxLink);
    instance->boxNoted = 0;
}
// Inline: the motion walk moves most instances every frame.
inline void Instance_QueueSpatialUpdate(CInstance* instance) {
    Instance_NoteBoxChange(instance);
    if (g_Options.spatialIndex) Instance_QueueSpatialIndexUpdate(instance);
}
inline void CInstance::MoveTo(float nx, float ny) {
    // A NaN position moves every frame.
    if (!(nx == nx && ny == ny)) Instance_MotionChanged();
    x = nx;
    y = ny;
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}
void Instance_QueueTreeUpdate(CInstance* instance);
InstanceLinkList& Instance_SpatialUpdateQueue();
InstanceLinkList& Instance_TreeUpdateList();

// Instances whose object changed, and those reactivated, during the current
// stage; they join their object's lists after it.
//
// Invariant: an instance is on the list exactly when items[slot - 1] is the
// instance, slot being its own field for this list; every other entry below
// count is an instance added once or null (removed again). So adding and
// removing cost the same however long the list is; readers skip the nulls.
struct PendingInstances {
    explicit PendingInstances(int32_t CInstance::*slotField) : slot(slotField) {}
    int32_t CInstance::*slot;
    CInstance** items = nullptr;
    int count = 0;
    int capacity = 0;
    // Appends the instance unless it is on the list already.
    void Add(CInstance* instance);
    void Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    void Clear() { count = 0; }
};
PendingInstances& Instance_PendingChanged();
PendingInstances& Instance_PendingReactivated();

// The active list's order at the frame's last walk over it, first to last.
// Walks that follow the links read it only to ask for instances a few steps
// ahead early; an entry may be stale (moved or freed since), which costs a
// wasted prefetch, never a wrong step.
std::vector<CInstance*>& Instance_ActiveOrder();
// Whether the order is a list's whole, entry for entry: it is while the
// lists have not changed since a walk that read that whole list into it
// with nothing changing noted it here (with Instance_NoteActiveOrderWhole).
bool Instance_ActiveOrderIsWhole(const CInstanceList* list);
void Instance_NoteActiveOrderWhole(const CInstanceList* list);
// A walk from the active list's first instance, at its step k, asks early
// for the instance a few steps on by that order: the line after the object
// base, where the links and flags lie.
inline void Instance_PrefetchWalkAhead(const std::vector<CInstance*>& order, size_t k) {
    constexpr size_t kAhead = 16;
    if (k + kAhead < order.size()) __builtin_prefetch(reinterpret_cast<const char*>(order[k + kAhead]) + sizeof(ZZObjectBase));
}
// Asks early for the line after the object base (the slots, links, flags,
// object and stamp), which is all the walk of an event's calls reads of an
// instance itself, by address alone: for null it asks for a line no one has,
// which costs nothing.
inline void Instance_PrefetchListed(const CInstance* instance) {
    __builtin_prefetch(reinterpret_cast<const char*>(instance) + sizeof(ZZObjectBase));
}
// Asks early for the line after that (position, motion, animation, path and
// time line), which is all the motion walk reads of an instance that stands still.
inline void Instance_PrefetchMoved(const CInstance* instance) {
    __builtin_prefetch(reinterpret_cast<const char*>(instance) + sizeof(ZZObjectBase) + 64);
}
// Asks early for both: the pair that the frame update's walk reads.
inline void Instance_PrefetchWalked(const CInstance* instance) {
    Instance_PrefetchListed(instance);
    Instance_PrefetchMoved(instance);
}
// The line after the alarms and the box, where the back link, the object,
// the alpha and the blend colour lie: the draw walks read it too.
constexpr size_t kInstanceDrawLine = 256;
// Asks early for the lines of an instance that the draw walks read: the
// walks' pair after the object base and the draw line.
inline void Instance_PrefetchDrawn(const CInstance* instance) {
    Instance_PrefetchWalked(instance);
    __builtin_prefetch(reinterpret_cast<const char*>(instance) + kInstanceDrawLine);
}
