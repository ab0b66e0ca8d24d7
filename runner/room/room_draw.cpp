// The room redraw: DrawRoom's frame, DrawTheRoom for one view rectangle, the
// layer walk, the legacy depth merges and the draw-event walks.
//
// Scripts and draw events that run during a walk may destroy, move or
// re-depth the layer or element being walked, and records go back to pools
// to be reused. Every walk therefore works from a snapshot of (record, id)
// pairs taken before it runs anything, and whenever the layer manager's
// change count has moved it looks each record up again by id before using it.
#include "runner/room/room_draw.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/device_state.h"
#include "runner/core/profile_markers.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/graphics/window.h"
#include "runner/input/input_state.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/script_run.h"
#include "runner/room/layer_model.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/views.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/sprite_services.h"
#include "runner/sprite/sprite_table.h"

int32_t g_ViewCurrent = 0;

namespace {

constexpr int kEventDraw = 8;
constexpr int kDrawNormal = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74, kDrawGuiEnd = 75;
constexpr int kDrawPre = 76, kDrawPost = 77;
constexpr float kDepthLimit = 11000.0f;
constexpr double kNoParticleDepth = -1e8;

RoomDrawParticles g_particles = {ParticleSystem_GetMaxDepth, ParticleSystem_GetNextDepth, ParticleSystem_DrawAtDepth,
                                 ParticleSystem_DrawIfAutomatic};

// A marker of the profiler's runner group around a block.
using Marker = ProfilerSection;

float Limited(float depth) { return std::min(depth, kDepthLimit); }

bool Drawable(const CInstance* i) { return !i->marked && !i->deactivated && i->visible; }

// The next drawable instance of the active list at or before i (the list
// ascends in depth, so walking back gives decreasing depth).
CInstance* DrawableFrom(CInstance* i) {
    while (i && !Drawable(i)) i = i->prev;
    return i;
}

// The active list as a draw walk last read it whole, from the last instance
// back, with each instance's object. A frame walks the list for several
// sub-events that few objects have; with this a walk touches only the
// instances whose object has its event. It stands while the room and
// g_InstanceListChanges do.
struct ActiveSnapshot {
    const CRoom* room = nullptr;
    uint64_t changes = 0;
    std::vector<CInstance*> instances;
    std::vector<CObject*> objects;

    bool Holds(const CRoom* r) const { return room && room == r && changes == g_InstanceListChanges; }
    void Record(CInstance* i) {
        instances.push_back(i);
        objects.push_back(i->object);
    }
};
ActiveSnapshot g_active;
// Walks inside a walk's events neither take nor give the snapshot.
int g_walkDepth = 0;

// Walks from the active list's last instance back ask early for the
// instance a few steps further on, by the order of the frame's last walk
// (the links give the next one only when it is already needed).
class BackPrefetch {
public:
    void Step() {
        if (m_step + kAhead < m_order.size()) Instance_PrefetchDrawn(m_order[m_order.size() - 1 - (m_step + kAhead)]);
        ++m_step;
    }

private:
    static constexpr size_t kAhead = 8;
    const std::vector<CInstance*>& m_order = Instance_ActiveOrder();
    size_t m_step = 0;
};

bool HasEvent(const CInstance* i, int type, int number) {
    int owner = -1;
    return i->object && Event_LookupCached(i->object, type, number, &owner) != nullptr;
}

// Whether any object of the table has or inherits the event: when none does,
// no instance can, and a walk need not visit them. Every instance's object is
// one of the table's, and any change of events, parents or the table moves
// the generation, so the answer is kept per event until it moves.
bool AnyObjectHasEvent(int type, int number) {
    struct Known {
        int type = -1, number = -1, objects = -1;
        uint32_t generation = 0;
        bool any = false;
    };
    // 17 slots keep every draw sub-event's number apart.
    static Known known[17];
    Known& k = known[unsigned(number) % 17];
    const int objects = Object_Count();
    if (k.type == type && k.number == number && k.objects == objects && k.generation == g_ObjectEventGeneration) return k.any;
    bool any = false;
    for (int n = 0; n < objects && !any; ++n) {
        int owner = -1;
        if (CObject* o = Object_Data(n)) any = Event_LookupCached(o, type, number, &owner) != nullptr;
    }
    k = {type, number, objects, g_ObjectEventGeneration, any};
    return any;
}

// HasEvent for a walk: the instances of one object often come in runs. The
// answer kept for an object can only go stale through an event run on one of
// its instances, after which the call looks the event up again itself.
class EventCheck {
public:
    EventCheck(int type, int number) : m_type(type), m_number(number) {}
    bool Has(const CInstance* i) { return Has(i->object); }
    bool Has(CObject* object) {
        if (object != m_object || !object) {
            m_object = object;
            int owner = -1;
            m_has = object && Event_LookupCached(object, m_type, m_number, &owner) != nullptr;
        }
        return m_has;
    }

private:
    int m_type, m_number;
    CObject* m_object = nullptr;
    bool m_has = false;
};

// E: the object's draw event, else its sprite.
void DefaultDraw(CInstance* i, bool truncateSimple) {
    if (HasEvent(i, kEventDraw, kDrawNormal)) {
        Instance_PerformEvent(i, i, kEventDraw, kDrawNormal);
        return;
    }
    CSprite* s = Sprite_Data(i->sprite_index);
    if (!s) return;
    g_CurrentDrawInstance = i;
    if (i->image_xscale == 1.0f && i->image_yscale == 1.0f && i->image_angle == 0.0f && i->image_blend == 0xFFFFFFu &&
        i->image_alpha == 1.0f) {
        const double f = truncateSimple ? std::trunc(double(i->image_index)) : std::floor(double(i->image_index));
        s->DrawSimple(s->FrameOfIndex(f), i->x, i->y);
    } else {
        s->Draw(s->FrameOfIndex(std::trunc(double(i->image_index))), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle,
                i->image_blend, i->image_alpha);
    }
    g_CurrentDrawInstance = nullptr;
}

void StoreRect(const RectI& r) {
    g_View.viewLeft = r.left;
    g_View.viewTop = r.top;
    g_View.viewRight = r.right;
    g_View.viewBottom = r.bottom;
    GR_View_InvalidateCullRect();
}

RectI CurrentRect() { return RectI{g_View.viewLeft, g_View.viewTop, g_View.viewRight, g_View.viewBottom}; }

void BackBuffer(int* w, int* h) { GR_D3D_GetBackBufferSize(w, h); }

void SetViewProjection(float x, float y, float w, float h, float angle) {
    if (g_Header.version2) GR_Camera_SetViewProjection(x, y, w, h, angle);
    else GR_SetViewProjection(x, y, w, h, angle);
}

void CallBuiltin(const char* name, int argc, RValue* args) {
    int index = -1;
    if (!Function_Find(name, &index)) return;
    const BuiltinFunctionRecord* r = Function_Record(index);
    if (!r || !r->function) return;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    r->function(&result, nullptr, nullptr, argc, args);
    RValue_Free(&result);
}

void SetLayerShader(const CLayer* layer) {
    if (layer->shader == -1) return;
    RValue arg{};
    RValue_SetReal(&arg, layer->shader);
    CallBuiltin("shader_set", 1, &arg);
}

void ResetLayerShader(int32_t shader) {
    if (shader != -1) CallBuiltin("shader_reset", 0, nullptr);
}

// Snapshots of the walks, one a nesting level, kept for reuse between frames.
template <typename T>
struct Snapshot {
    struct Item {
        T* record;
        int32_t id;
    };
    static std::vector<std::unique_ptr<std::vector<Item>>>& Levels() {
        static std::vector<std::unique_ptr<std::vector<Item>>> levels;
        return levels;
    }
    static inline size_t depth = 0;

    Snapshot() {
        auto& levels = Levels();
        if (depth == levels.size()) levels.push_back(std::make_unique<std::vector<Item>>());
        items = levels[depth++].get();
        items->clear();
        changes = Layer_State().changeCount;
    }
    ~Snapshot() { --depth; }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool Unchanged() const { return Layer_State().changeCount == changes; }

    std::vector<Item>* items;
    uint32_t changes;
};

// The room's layers from the deepest (the list ascends in depth).
struct LayerSnapshot : Snapshot<CLayer> {
    explicit LayerSnapshot(CRoom* room) {
        for (CLayer* l = room->m_layers.last; l; l = l->prev) items->push_back({l, l->id});
    }
    // The layer of item k, or null when it is gone.
    CLayer* At(CRoom* room, size_t k) const {
        const Item& it = (*items)[k];
        if (Unchanged()) return it.record;
        CLayer* l = CLayerManager::FindLayerById(room, it.id);
        return l == it.record ? l : nullptr;
    }
};

// A layer's elements in list order.
struct ElementSnapshot : Snapshot<CLayerElement> {
    ElementSnapshot(CLayer* layer, int kindOnly) {
        for (CLayerElement* e = layer->elements.first; e; e = e->next) {
            if (kindOnly == 0 || e->kind == kindOnly) items->push_back({e, e->id});
        }
    }
    // The element of item k while it is still on the layer, or null.
    CLayerElement* At(CRoom* room, const CLayer* layer, size_t k) const {
        const Item& it = (*items)[k];
        if (Unchanged()) return it.record;
        CLayer* on = nullptr;
        CLayerElement* e = CLayerManager::FindElement(room, it.id, &on);
        return e == it.record && on == layer && e->layer == layer ? e : nullptr;
    }
};

// The instance of an instance element, when it may be drawn or take events.
CInstance* ElementInstance(CLayerElement* e) {
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    return i && i->object && Drawable(i) ? i : nullptr;
}

// The walk along the links from `first` back: the next instance is taken
// before each event runs.
template <typename Before>
void WalkLinksFrom(CInstance* first, EventCheck& check, int type, int number, Before before) {
    BackPrefetch ahead;
    for (CInstance* i = first; i;) {
        ahead.Step();
        CInstance* next = DrawableFrom(i->prev);
        if (check.Has(i)) {
            before();
            Instance_PerformEvent(i, i, type, number);
        }
        i = next;
    }
}

// The same from the last drawable instance; with `record` it takes the
// snapshot on the way, which holds when nothing changed the lists.
template <typename Before>
void WalkLinks(CRoom* room, bool record, EventCheck& check, int type, int number, Before before) {
    if (!record) {
        WalkLinksFrom(DrawableFrom(room->m_active.last), check, type, number, before);
        return;
    }
    ActiveSnapshot& s = g_active;
    s.room = nullptr;
    s.instances.clear();
    s.objects.clear();
    const uint64_t changes = g_InstanceListChanges;
    // DrawableFrom, noting every instance it passes while nothing changed.
    const auto from = [&](CInstance* i) {
        for (; i && !Drawable(i); i = i->prev) {
            if (g_InstanceListChanges == changes) s.Record(i);
        }
        return i;
    };
    BackPrefetch ahead;
    for (CInstance* i = from(room->m_active.last); i;) {
        ahead.Step();
        if (g_InstanceListChanges == changes) s.Record(i);
        CInstance* next = from(i->prev);
        if (check.Has(i)) {
            before();
            Instance_PerformEvent(i, i, type, number);
        }
        i = next;
    }
    if (g_InstanceListChanges == changes && s.instances.size() == size_t(room->m_active.count)) {
        s.room = room;
        s.changes = changes;
        // The walks after this one ask early by it.
        Instance_ActiveOrder().assign(s.instances.rbegin(), s.instances.rend());
        Instance_NoteActiveOrderWhole(&room->m_active);
    }
}

// The same walk over the snapshot. Between two events nothing runs, so the
// links lead from one instance to the first drawable one before it whose
// object has the event; the others need not be touched. When an event
// changes the lists, the walk goes on along the links.
template <typename Before>
void WalkSnapshot(const CRoom* room, EventCheck& check, int type, int number, Before before) {
    const ActiveSnapshot& s = g_active;
    const size_t n = s.instances.size();
    const auto performedFrom = [&](size_t k) {
        while (k < n && !(check.Has(s.objects[k]) && Drawable(s.instances[k]))) ++k;
        return k;
    };
    for (size_t k = performedFrom(0); k < n;) {
        CInstance* i = s.instances[k];
        size_t next = k + 1;
        while (next < n && !Drawable(s.instances[next])) ++next;
        CInstance* nextInstance = next < n ? s.instances[next] : nullptr;
        before();
        Instance_PerformEvent(i, i, type, number);
        if (!s.Holds(room)) {
            WalkLinksFrom(nextInstance, check, type, number, before);
            return;
        }
        // The next one was taken before the event: the links reach it even
        // if the event hid it.
        if (next < n && check.Has(s.objects[next])) k = next;
        else k = performedFrom(next + 1);
    }
}

// F's walk: every instance (on the layers, when the room has layers) whose
// object has the event; before(i) runs just before the event reaches i.
template <typename Before>
void WalkDrawEvent(const RectI& rect, int type, int number, Before before) {
    StoreRect(rect);
    CRoom* room = Room_Current();
    if (!room) return;
    if (room->m_layers.count < 1) {
        if (!AnyObjectHasEvent(type, number)) return;
        EventCheck check(type, number);
        ++g_walkDepth;
        if (g_walkDepth == 1 && g_active.Holds(room)) WalkSnapshot(room, check, type, number, before);
        else WalkLinks(room, g_walkDepth == 1, check, type, number, before);
        --g_walkDepth;
        return;
    }
    const LayerSnapshot layers(room);
    for (size_t k = 0; k < layers.items->size(); ++k) {
        CLayer* layer = layers.At(room, k);
        if (!layer || !layer->visible) continue;
        const int32_t id = layer->id, shader = layer->shader, endScript = layer->endScript;
        SetLayerShader(layer);
        GR_RunDrawScript(id, layer->beginScript, type, number);
        // The layer's begin script may have given an object the event.
        if ((layer = layers.At(room, k)) && AnyObjectHasEvent(type, number)) {
            const ElementSnapshot elements(layer, kLayerElementInstance);
            EventCheck check(type, number);
            for (size_t n = 0; n < elements.items->size(); ++n) {
                CLayerElement* e = elements.At(room, layer, n);
                CInstance* i = e ? ElementInstance(e) : nullptr;
                if (!i || !check.Has(i)) continue;
                before();
                Instance_PerformEvent(i, i, type, number);
            }
        }
        GR_RunDrawScript(id, endScript, type, number);
        ResetLayerShader(shader);
    }
}

// The background slots of one kind (foreground or not), tiled over the rectangle.
void DrawBackgroundSlots(const CRoom* room, const RectI& r, bool foreground) {
    for (const RoomBackground& b : room->m_backgrounds) {
        if (!b.visible || b.foreground != foreground) continue;
        if (CBackground* bg = Background_Data(b.index)) {
            bg->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.tileH, b.tileV, float(r.left), float(r.top), float(r.right - r.left),
                          float(r.bottom - r.top), b.blend, b.alpha);
        }
    }
}

void DrawLegacyTile(const RoomTile& t, const RectI& r) {
    CBackground* bg = Background_Data(t.background);
    if (!bg) return;
    const float w = float(t.width) * t.xscale, h = float(t.height) * t.yscale;
    const float x1 = std::min(t.x, t.x + w), x2 = std::max(t.x, t.x + w);
    const float y1 = std::min(t.y, t.y + h), y2 = std::max(t.y, t.y + h);
    if (!(float(r.right) >= x1 && float(r.bottom) >= y1 && x2 >= float(r.left) && y2 >= float(r.top))) return;
    bg->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale, t.blend, t.alpha);
}

int NextVisibleTile(const CRoom* room, int k) {
    while (k < room->m_tileCount && !room->m_tiles[k].visible) ++k;
    return k;
}

void ClearToWindowColour() { GR_Draw_Clear(GR_Window_GetColour() | 0xFF000000u); }

}  // namespace

RoomDrawParticles& RoomDraw_Particles() { return g_particles; }
void RoomDraw_ResetParticles() {
    g_particles = {ParticleSystem_GetMaxDepth, ParticleSystem_GetNextDepth, ParticleSystem_DrawAtDepth,
                   ParticleSystem_DrawIfAutomatic};
}

void GR_RunDrawScript(int32_t eventObject, int32_t script, int type, int number) {
    if (script == -1) return;
    CInstance* self = ScriptObjects_Enabled() ? g_GlobalInstance : Layer_State().scratchInstance;
    if (!self) return;
    const int32_t object = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
    g_EventObject = eventObject;
    g_EventType = type;
    g_EventNumber = number;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Script_Run(script, self, self, 0, &result, nullptr);
    RValue_Free(&result);
    g_EventObject = object;
    g_EventType = savedType;
    g_EventNumber = savedNumber;
}

void GR_Draw_PerformDrawEvent(const RectI& rect, int type, int number) {
    WalkDrawEvent(rect, type, number, [] {});
}

bool GR_Draw_PerformPreDraw(const RectI& rect, int type, int number, bool clearFirst) {
    bool cleared = false;
    WalkDrawEvent(rect, type, number, [&] {
        if (clearFirst && !cleared) {
            ClearToWindowColour();
            cleared = true;
        }
    });
    return cleared;
}

void GR_Room_DrawInstance(const RectI&, CLayer*, CLayerElement* element) {
    if (CInstance* i = ElementInstance(element)) DefaultDraw(i, false);
}

void GR_Room_DrawLayers(const RectI& rect) {
    CRoom* room = Room_Current();
    if (!room) return;
    if (room->m_layers.count < 1) {
        GraphicsFlush();
        return;
    }
    const LayerSnapshot layers(room);
    for (size_t k = 0; k < layers.items->size(); ++k) {
        CLayer* layer = layers.At(room, k);
        if (!layer || !layer->visible) continue;
        const LayerManagerState& ls = Layer_State();
        GR_Draw_SetDepth(float(ls.forcedDepthOn ? ls.forcedDepth : layer->depth));
        const int32_t id = layer->id, shader = layer->shader, endScript = layer->endScript;
        SetLayerShader(layer);
        GR_RunDrawScript(id, layer->beginScript, kEventDraw, kDrawNormal);
        if ((layer = layers.At(room, k))) {
            const ElementSnapshot elements(layer, 0);
            for (size_t n = 0; n < elements.items->size(); ++n) {
                // Each drawer may run scripts: the layer is looked up again with its elements.
                layer = layers.At(room, k);
                CLayerElement* e = layer ? elements.At(room, layer, n) : nullptr;
                if (!e) continue;
                switch (e->kind) {
                    case kLayerElementBackground: GR_Layer_DrawBackgroundElement(rect, layer, e); break;
                    case kLayerElementInstance: GR_Room_DrawInstance(rect, layer, e); break;
                    case kLayerElementSprite: GR_Layer_DrawSpriteElement(rect, layer, e); break;
                    case kLayerElementTilemap: GR_Tilemap_Draw(rect, layer, e, 0, 0, 0); break;
                    case kLayerElementParticles:
                        g_particles.drawIfAutomatic(static_cast<CLayerParticleElement*>(e)->system);
                        break;
                    case kLayerElementTile: GR_Layer_DrawTileElement(rect, layer, e); break;
                    default: break;
                }
            }
        }
        GR_RunDrawScript(id, endScript, kEventDraw, kDrawNormal);
        ResetLayerShader(shader);
    }
    GraphicsFlush();
}

void GR_Room_DrawByDepth(const RectI& rect) {
    CRoom* room = Room_Current();
    if (!room) return;
    CInstance* inst = DrawableFrom(room->m_active.last);
    int tile = NextVisibleTile(room, 0);
    double pd = g_particles.maxDepth();
    for (;;) {
        const bool particles = pd > kNoParticleDepth, tiles = tile < room->m_tileCount;
        if (!inst && !tiles && !particles) break;
        // Read afresh each time: a draw event can add or delete tiles.
        const float tileDepth = tiles ? room->m_tiles[tile].depth : 0.0f;
        if (particles && (!inst || pd > double(inst->depth)) && (!tiles || pd >= double(tileDepth))) {
            GR_Draw_SetDepth(Limited(float(pd)));
            g_particles.drawAtDepth(pd);
            pd = g_particles.nextDepth(pd);
        } else if (inst && (!tiles || !(tileDepth > inst->depth))) {
            GR_Draw_SetDepth(Limited(inst->depth));
            CInstance* next = DrawableFrom(inst->prev);
            DefaultDraw(inst, false);
            inst = next;
        } else {
            GR_Draw_SetDepth(Limited(tileDepth));
            const RoomTile t = room->m_tiles[tile];
            DrawLegacyTile(t, rect);
            tile = NextVisibleTile(room, std::min(tile + 1, room->m_tileCount));
        }
    }
    GraphicsFlush();
}

void GR_Room_DrawInstancesParticles() {
    CRoom* room = Room_Current();
    if (!room) return;
    CInstance* inst = DrawableFrom(room->m_active.last);
    double pd = g_particles.maxDepth();
    for (;;) {
        const bool particles = pd > kNoParticleDepth;
        if (!inst && !particles) break;
        if (particles && (!inst || pd > double(inst->depth))) {
            if (g_3D.mode) GR_Draw_SetDepth(Limited(float(pd)));
            g_particles.drawAtDepth(pd);
            pd = g_particles.nextDepth(pd);
        } else {
            if (g_3D.mode) GR_Draw_SetDepth(Limited(inst->depth));
            CInstance* next = DrawableFrom(inst->prev);
            DefaultDraw(inst, false);
            inst = next;
        }
    }
}

void GR_Room_DrawInstancesOnly() {
    CRoom* room = Room_Current();
    if (!room) return;
    BackPrefetch ahead;
    for (CInstance* inst = DrawableFrom(room->m_active.last); inst;) {
        ahead.Step();
        CInstance* next = DrawableFrom(inst->prev);
        if (g_3D.mode) GR_Draw_SetDepth(Limited(inst->depth));
        DefaultDraw(inst, true);
        inst = next;
    }
}

void DrawTheRoom(const RectI& rect) {
    const Marker marker(kSectionDrawTheRoom);
    StoreRect(rect);
    CRoom* room = Room_Current();
    uint32_t flags = (g_3D.mode || g_Header.version2) ? 2u : 0u;
    uint32_t colour = 0;
    if (room && room->m_showColour) {
        flags |= 1u;
        colour = (room->m_colour & 0xFFFFFFu) | 0xFF000000u;
    }
    if (flags) {
        GraphicsFlush();
        GR_D3D_Clear(colour, 1.0f, 0, flags | 2u | 4u);
    }
    GR_Draw_PerformDrawEvent(rect, kEventDraw, kDrawBegin);
    room = Room_Current();
    if (room && room->m_layers.count >= 1) {
        GR_Room_DrawLayers(rect);
    } else if (room) {
        GR_Draw_SetDepth(12000);
        DrawBackgroundSlots(room, rect, false);
        if (room->m_tileCount > 0) GR_Room_DrawByDepth(rect);
        else if (room->m_active.count > 0 && g_particles.maxDepth() > -1e9) GR_Room_DrawInstancesParticles();
        else if (room->m_active.count > 0) GR_Room_DrawInstancesOnly();
        else GR_Room_DrawByDepth(rect);
        GR_Draw_SetDepth(-12000);
        DrawBackgroundSlots(room, rect, true);
        GR_Draw_SetDepth(-13000);
    }
    GR_Draw_PerformDrawEvent(rect, kEventDraw, kDrawEnd);
}

namespace {

// A.10: every visible view into its port or its surface.
void DrawViews(CRoom* room) {
    if (room->m_clearWindow) ClearToWindowColour();
    for (int index = 0; index < 8; ++index) {
        g_ViewCurrent = index;
        // Re-read each time: the room's views live in the room, which draw events may change.
        room = Room_Current();
        if (!room) break;
        const CView& view = room->m_views[index];
        if (!view.visible) continue;
        const float scaleX = g_View.portScaleX, scaleY = g_View.portScaleY;
        bool onSurface = false, pushed = false;
        if (view.surface != -1 && GR_Surface_Exists(view.surface)) {
            GraphicsFlush();
            // Popped later exactly when this set saved its state: a set that
            // fails after saving it (a target that cannot be bound) is popped too.
            const int depth = GR_Surface_StackDepth();
            onSurface = GR_Surface_SetTarget(0, view.surface);
            pushed = GR_Surface_StackDepth() > depth;
        }
        if (onSurface) {
            GR_D3D_SetViewport(0, 0, GR_Surface_GetWidth(view.surface), GR_Surface_GetHeight(view.surface));
        } else {
            // A port far out on a small extent scales past the integers:
            // it converts as the processor does.
            GR_D3D_SetViewport(Real_TruncInt32(float(view.portX) * scaleX), Real_TruncInt32(float(view.portY) * scaleY),
                               Real_TruncInt32(float(view.portW) * scaleX), Real_TruncInt32(float(view.portH) * scaleY));
        }
        CCamera* camera = nullptr;
        if (g_Header.version2) {
            g_CameraManager.SetActive(view.camera);
            camera = g_CameraManager.GetActiveCamera();
            if (camera) {
                camera->RunBeginScript();
                camera->Apply();
            }
        }
        if (!camera) GR_SetViewProjection(view.viewX, view.viewY, view.viewW, view.viewH, view.angle);
        DrawTheRoom(CurrentRect());
        if (pushed) GR_Surface_ResetTarget();
        g_View.portScaleX = scaleX;
        g_View.portScaleY = scaleY;
        if (g_Header.version2) {
            if (CCamera* active = g_CameraManager.GetActiveCamera()) active->RunEndScript();
            g_CameraManager.SetActive(-1);
        }
    }
    GraphicsFlush();
}

void DrawCursor(int W, int H) {
    CSprite* s = Sprite_Data(g_Run.cursorSprite);
    if (!s) return;
    float view[16];
    GR_Matrix_Identity(view);
    view[12] = -float(W) * 0.5f;
    view[13] = -float(H) * 0.5f;
    view[14] = 16000.0f;
    GR_Matrix_Set(kMatrixView, view);
    const bool noCulling = g_View.noCulling;
    g_View.noCulling = true;
    const int64_t frame = g_FrameTiming.updateCount;
    s->Draw(int(frame % 0x7FFFFFFF), float(g_FramePointers[0].x), float(g_FramePointers[0].y), 1, 1, 0, 0xFFFFFF, 1);
    g_View.noCulling = noCulling;
}

}  // namespace

void DrawRoom() {
    // Without a device there is nothing to draw into, and the batch could not take a vertex.
    if (!g_D3D.device) return;
    const Marker marker(kSectionDrawRoom);
    GR_AppSurface_Prepare();
    int W = 0, H = 0;
    BackBuffer(&W, &H);
    const bool version2 = g_Header.version2;
    bool mode3D = g_3D.mode;
    if (version2) g_3D.mode = false;
    GR_D3D_SetViewport(0, 0, W, H);
    SetViewProjection(0, 0, float(W), float(H), 0);
    g_View.portScaleX = g_View.portScaleY = 1.0f;
    CRoom* room = Room_Current();
    const bool appSurface = g_AppSurface.inUse;
    const bool clearFirst = room && room->m_clearDisplay && appSurface;
    const bool cleared = GR_Draw_PerformPreDraw(RectI{0, 0, W, H}, kEventDraw, kDrawPre, clearFirst);
    bool windowClearPending = clearFirst && !cleared;
    if (version2) g_3D.mode = mode3D;
    if (appSurface) GR_Surface_SetTarget(0, g_AppSurface.id);
    GR_Views_Update();
    room = Room_Current();
    if (room && room->m_layers.count < 1) room->SortTilesByDepth();
    if (room && room->m_viewsEnabled) {
        DrawViews(room);
    } else {
        g_ViewCurrent = 0;
        GraphicsFlush();
        GR_D3D_SetViewport(0, 0, g_AppSurface.width, g_AppSurface.height);
        SetViewProjection(0, 0, float(room ? room->m_width : W), float(room ? room->m_height : H), 0);
        DrawTheRoom(CurrentRect());
    }
    if (appSurface) GR_Surface_ResetTarget();
    mode3D = g_3D.mode;
    g_3D.mode = false;
    GR_D3D_SetViewport(0, 0, W, H);
    GR_SetViewProjection(0, 0, float(W), float(H), 0);
    const float scaleX = g_View.portScaleX, scaleY = g_View.portScaleY;
    g_View.portScaleX = g_View.portScaleY = 1.0f;
    if (windowClearPending) {
        ClearToWindowColour();
        windowClearPending = false;
    }
    GR_Draw_PerformDrawEvent(RectI{0, 0, W, H}, kEventDraw, kDrawPost);
    if (GR_Surface_StackDepth() != 0) {
        Error_ReportScript("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        return;
    }
    g_View.portScaleX = scaleX;
    g_View.portScaleY = scaleY;
    if (g_AppSurface.drawEnabled && g_AppSurface.inUse) {
        GR_AppSurface_Present(g_AppSurface.id, 0, 0, W, H, g_D3D.keepAspect, true);
    }
    const bool perspective = g_StateSettings.perspective;
    g_3D.mode = mode3D;
    GR_3D_SetMode(false);
    GR_Draw_SetDepth(0);
    g_AppSurface.drawingGui = true;
    GR_Screen_SetWindowProjection();
    const RectI gui = CurrentRect();
    GR_Draw_PerformDrawEvent(gui, kEventDraw, kDrawGuiBegin);
    GR_Draw_PerformDrawEvent(gui, kEventDraw, kDrawGui);
    GR_Draw_PerformDrawEvent(gui, kEventDraw, kDrawGuiEnd);
    g_AppSurface.drawingGui = false;
    DrawCursor(W, H);
    GR_3D_SetMode(mode3D);
    g_StateSettings.perspective = perspective;
    g_ViewCurrent = 0;
}

namespace {

void F_DrawEnableDrawevent(RValue*, CInstance*, CInstance*, int, RValue* args) { g_Run.drawEvents = ZZGB(args, 0); }

}  // namespace

void RoomDraw_RegisterBuiltins() { Function_Add("draw_enable_drawevent", F_DrawEnableDrawevent, 1, false); }
