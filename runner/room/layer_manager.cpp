// The layer manager: pools, lookups, insertion by depth, removal and the
// instances' places on layers.
#include <cstring>
#include <vector>

#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/room/layer_model.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/sprite/particle.h"

namespace {

// Free records of one kind. Taking from an empty pool allocates the growth
// count at once and doubles it; records are never handed back to the system
// while the game runs.
template <typename T>
class LayerPool {
public:
    // Sets how many records the next Grow allocates. It is no limit, and nothing is allocated
    // until the first Take finds the pool empty.
    void SetGrowth(int n) { m_growth = n; }
    // Hands out the record most recently given back, or one from a new block. The caller holds it
    // until it passes it to Give.
    T* Take() {
        if (m_free.empty()) Grow();
        T* r = m_free.back();
        m_free.pop_back();
        return r;
    }
    // The reset wipes ids, links and pointers but frees nothing they point to, so whatever the
    // record owns must be released first, as GiveLayer and GiveElement do.
    void Give(T* r) {
        *r = T{};
        m_free.push_back(r);
    }

private:
    void Grow() {
        // With a growth of 32, successive blocks hold 32, 64 and 128 records. A growth that was
        // not set counts as 1.
        const int n = m_growth > 0 ? m_growth : 1;
        T* block = new T[size_t(n)];
        m_blocks.push_back(block);
        // Pushed from last to first, because Take pops from the back: block[0] is handed out first
        // and the rest follow in memory order.
        for (int i = n - 1; i >= 0; --i) m_free.push_back(&block[i]);
        m_growth = n * 2;
    }
    int m_growth = 0;
    std::vector<T*> m_free;
    // The start of each block. The pointers in m_free point into these blocks, so a block cannot
    // be deleted while any of its records is in use or free.
    std::vector<T*> m_blocks;
};

struct Pools {
    LayerPool<CLayer> layers;
    LayerPool<CLayerBackgroundElement> backgrounds;
    LayerPool<CLayerInstanceElement> instances;
    LayerPool<CLayerSpriteElement> sprites;
    LayerPool<CLayerTilemapElement> tilemaps;
    LayerPool<CLayerParticleElement> particles;
    LayerPool<CLayerTileElement> tiles;
};

// Never destroyed: rooms held in static tables give their records back
// while the program exits, in an order no destructor could follow.
Pools& RawPools() {
    static Pools* pools = new Pools();
    return *pools;
}
// Readied on first use as well: a game whose rooms hold no layers still takes records.
Pools& ThePools() {
    if (!Layer_State().poolsReady) CLayerManager::ReadyPools();
    return RawPools();
}

CRoomLayers& Of(CRoom* room) { return room->m_layers; }

// Particle systems live below the rooms: they reach the current room's layers
// and speed through these hooks.
const bool g_particleHooksFilled = [] {
    // Runs during static initialization; the bool exists so that the lambda has something to
    // initialize.
    ParticleRoomHooks& h = Particle_RoomHooks();
    h.addElement = [](int32_t system, int32_t depth) -> int32_t {
        CRoom* room = Room_Current();
        if (!room) return -1;
        CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
        e->system = system;
        // The particle element goes on an automatic layer of its depth, made if there is none. The
        // id returned is what removeElement later takes.
        return CLayerManager::AddNewElement(room, depth, e, true, true);
    };
    h.removeElement = [](int32_t element) {
        if (CRoom* room = Room_Current()) CLayerManager::RemoveElement(room, element, true);
    };
    h.roomSpeed = []() -> int32_t {
        const CRoom* room = Room_Current();
        // Without a current room the speed reported is 30.
        return room ? room->m_speed : 30;
    };
    return true;
}();

// Compares without regard to case for A to Z alone; other bytes must match exactly. The difference
// test comes before the end test, so "ab" against "abc" fails at the terminator and neither string
// is read past its end.
bool SameNameAscii(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The copy includes the terminator and comes from QB_ALLOC, so it must be released with QB_FREE.
// CreateLayer marks it with ownsName, which GiveLayer checks.
char* CopyName(const char* name) {
    const size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(QB_ALLOC(n, false));
    std::memcpy(copy, name, n);
    return copy;
}

// Frees the name before Give resets the record and loses the pointer. The layer must already be
// out of the room's list and index.
void GiveLayer(CLayer* layer) {
    if (layer->ownsName) QB_FREE(const_cast<char*>(layer->name));
    ThePools().layers.Give(layer);
}

// Returns an element to the pool of its kind, first freeing what it owns. The kind must match the
// real type, since the casts rely on it, and the element must already be unlinked because the
// reset clears its links.
void GiveElement(CLayerElement* e) {
    Pools& p = ThePools();
    switch (e->kind) {
        case kLayerElementBackground: {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            delete b->background;
            p.backgrounds.Give(b);
            break;
        }
        case kLayerElementInstance: p.instances.Give(static_cast<CLayerInstanceElement*>(e)); break;
        case kLayerElementSprite: p.sprites.Give(static_cast<CLayerSpriteElement*>(e)); break;
        case kLayerElementTilemap: {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            // Cells are freed just when the element owns them; otherwise they belong to someone
            // else and stay.
            if (t->ownsCells) QB_FREE(t->cells);
            p.tilemaps.Give(t);
            break;
        }
        case kLayerElementParticles: p.particles.Give(static_cast<CLayerParticleElement*>(e)); break;
        case kLayerElementTile: p.tiles.Give(static_cast<CLayerTileElement*>(e)); break;
        default: break;
    }
}

// Links layer before `before` (null: at the end) and keeps the depth runs.
void LinkBefore(CRoom* room, CLayer* layer, CLayer* before) {
    CRoomLayers& r = Of(room);
    layer->next = before;
    layer->prev = before ? before->prev : r.last;
    if (layer->prev) layer->prev->next = layer;
    else r.first = layer;
    if (before) before->prev = layer;
    else r.last = layer;
    ++r.count;
    // A depth without layers gets a run of this one layer. Otherwise the run grows if the layer
    // landed at either edge: with a run A to B, a layer linked right after B becomes the new last,
    // while one linked between them changes nothing.
    auto [it, added] = r.depthRuns.try_emplace(layer->depth, CRoomLayers::DepthRun{layer, layer});
    if (!added) {
        if (layer->next == it->second.first) it->second.first = layer;
        else if (layer->prev == it->second.last) it->second.last = layer;
    }
}

// The run is looked up by the layer's depth, so the depth must still be the one it was linked
// with.
void Unlink(CRoom* room, CLayer* layer) {
    CRoomLayers& r = Of(room);
    auto it = r.depthRuns.find(layer->depth);
    if (it != r.depthRuns.end()) {
        CRoomLayers::DepthRun& run = it->second;
        // The run is mended before the list, while next and prev still hold. In a run of several
        // layers the neighbour on the inner side has the same depth, so it can become the new
        // edge.
        if (run.first == layer && run.last == layer) r.depthRuns.erase(it);
        else if (run.first == layer) run.first = layer->next;
        else if (run.last == layer) run.last = layer->prev;
    }
    if (layer->prev) layer->prev->next = layer->next;
    else r.first = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else r.last = layer->prev;
    layer->next = layer->prev = nullptr;
    --r.count;
}

// The first layer of the first depth at or above (inclusive) or above
// (exclusive) the depth: the place before which a layer goes.
CLayer* FirstFrom(CRoom* room, int32_t depth, bool inclusive) {
    CRoomLayers& r = Of(room);
    // With layers at depths 100, 200, 200 and 300, asking for 200 gives the first 200 layer when
    // inclusive and the 300 layer when exclusive. Asking for 300 exclusively gives null, which
    // LinkBefore takes as the end of the list.
    auto it = inclusive ? r.depthRuns.lower_bound(depth) : r.depthRuns.upper_bound(depth);
    return it == r.depthRuns.end() ? nullptr : it->second.first;
}

// Appends at the end of the layer's list and records the layer in the element. The room's element
// index is left to the caller.
void LinkElement(CLayer* layer, CLayerElement* e) {
    CLayerElementList& l = layer->elements;
    e->next = nullptr;
    e->prev = l.last;
    if (l.last) l.last->next = e;
    else l.first = e;
    l.last = e;
    ++l.count;
    e->layer = layer;
}

// The element's layer pointer is left as it was; LinkElement overwrites it on a move.
void UnlinkElement(CLayer* layer, CLayerElement* e) {
    CLayerElementList& l = layer->elements;
    if (e->prev) e->prev->next = e->next;
    else l.first = e->next;
    if (e->next) e->next->prev = e->prev;
    else l.last = e->prev;
    e->next = e->prev = nullptr;
    --l.count;
}

// Must run before the element goes back to the pool: the id is the index key, and lastFound would
// otherwise keep pointing at a recycled record.
void Forget(CRoom* room, CLayerElement* e) {
    CRoomLayers& r = Of(room);
    r.elementIndex.Delete(e->id);
    if (r.lastFound == e) r.lastFound = nullptr;
}

// Matches on the instance pointer, so an element that has not yet been tied to its instance is not
// found by its id.
CLayerInstanceElement* InstanceElementOf(CLayer* layer, const CInstance* instance) {
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->kind == kLayerElementInstance && static_cast<CLayerInstanceElement*>(e)->instance == instance)
            return static_cast<CLayerInstanceElement*>(e);
    return nullptr;
}

// Takes an instance element off its layer and back to the pool, touching no instance.
void DropInstanceElement(CRoom* room, CLayer* layer, CLayerElement* e) {
    Forget(room, e);
    UnlinkElement(layer, e);
    GiveElement(e);
}

// The layer may be back in the pool after this call, so callers must not touch it again. Layers
// that are not automatic stay even when empty.
void DestroyIfEmptyAutomatic(CRoom* room, CLayer* layer) {
    if (layer->automatic && layer->elements.count == 0) CLayerManager::DestroyLayer(room, layer->id);
}

}  // namespace

LayerManagerState& Layer_State() {
    // Created on the first call, so it can be used from static initializers whatever order they
    // run in.
    static LayerManagerState state;
    return state;
}

int32_t Layer_DepthOf(float depth) {
    // Out-of-range depths are clamped before the cast, which would be undefined for them: 3e9
    // gives INT32_MAX. NaN fails both comparisons and gives INT32_MIN. In range the fraction is
    // dropped, so -12.7 becomes -12.
    if (!(depth > -2147483649.0f && depth < 2147483648.0f)) return depth > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(depth);
}

// Sets the growth of each pool and resets the shared state. Records already allocated stay where
// they are, so calling it again puts the growth counts back without disturbing elements in use.
void CLayerManager::ReadyPools() {
    LayerManagerState& s = Layer_State();
    s.poolsReady = true;
    Pools& p = RawPools();
    p.layers.SetGrowth(32);
    p.backgrounds.SetGrowth(32);
    p.instances.SetGrowth(256);
    p.sprites.SetGrowth(64);
    p.tilemaps.SetGrowth(32);
    p.particles.SetGrowth(32);
    p.tiles.SetGrowth(1024);
    s.globalTileMask = 0x7FFFFFFF;
    delete s.scratchInstance;
    s.scratchInstance = nullptr;
}

CLayer* CLayerManager::NewLayer() { return ThePools().layers.Take(); }
CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement() { return ThePools().backgrounds.Take(); }
CLayerInstanceElement* CLayerManager::GetNewInstanceElement() { return ThePools().instances.Take(); }
CLayerSpriteElement* CLayerManager::GetNewSpriteElement() { return ThePools().sprites.Take(); }
CLayerTilemapElement* CLayerManager::GetNewTilemapElement() { return ThePools().tilemaps.Take(); }
CLayerParticleElement* CLayerManager::GetNewParticleElement() { return ThePools().particles.Take(); }
CLayerTileElement* CLayerManager::GetNewTileElement() { return ThePools().tiles.Take(); }

// Looks the id up in the room's index without walking the layers. A null room or unknown id gives
// null.
CLayer* CLayerManager::FindLayerById(CRoom* room, int32_t id) {
    if (!room) return nullptr;
    CLayerIndex& index = Of(room).layerIndex;
    const int32_t at = index.Find(id);
    return at < 0 ? nullptr : *index.ValueAt(at);
}

// Walks the layers in list order, lowest depth first, so among layers with the same name the first
// one wins. Unnamed layers are skipped.
CLayer* CLayerManager::FindLayerByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (CLayer* l = Of(room).first; l; l = l->next)
        if (l->name && SameNameAscii(l->name, name)) return l;
    return nullptr;
}

CLayer* CLayerManager::FindLayerByDepth(CRoom* room, int32_t depth, bool automaticOnly) {
    if (!room) return nullptr;
    CRoomLayers& r = Of(room);
    auto it = r.depthRuns.find(depth);
    if (it == r.depthRuns.end()) return nullptr;
    // The walk ends at the run's last layer, so it cannot stray into the next depth. The run holds
    // at least one layer, because Unlink erases it with its last.
    for (CLayer* l = it->second.first;; l = l->next) {
        if (!automaticOnly || l->automatic) return l;
        if (l == it->second.last) return nullptr;
    }
}

CLayerElement* CLayerManager::FindElement(CRoom* room, int32_t id, CLayer** layer) {
    if (!room) return nullptr;
    CRoomLayers& r = Of(room);
    CLayerElement* e = nullptr;
    // Repeated lookups of one element skip the index. A failed lookup leaves lastFound as it was,
    // and Forget clears it when its element goes.
    if (r.lastFound && r.lastFound->id == id) {
        e = r.lastFound;
    } else {
        const int32_t at = r.elementIndex.Find(id);
        if (at >= 0) e = r.lastFound = *r.elementIndex.ValueAt(at);
    }
    if (layer) *layer = e ? e->layer : nullptr;
    return e;
}

CLayerElement* CLayerManager::FindElementByName(CLayer* layer, const char* name) {
    if (!layer || !name) return nullptr;
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->name && SameNameAscii(e->name, name)) return e;
    return nullptr;
}

CLayerElement* CLayerManager::FindElementInLayer(CLayer* layer, int32_t id) {
    if (!layer) return nullptr;
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

// Scans every layer and compares the stored id, so it also finds elements whose instance has not
// been attached yet.
int32_t CLayerManager::GetInstanceLayerId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    for (CLayer* l = Of(room).first; l; l = l->next)
        for (CLayerElement* e = l->elements.first; e; e = e->next)
            if (e->kind == kLayerElementInstance && static_cast<CLayerInstanceElement*>(e)->instanceId == instanceId) return l->id;
    return -1;
}

CLayer* CLayerManager::CreateLayer(CRoom* room, int32_t depth, const char* name) {
    if (!room) return nullptr;
    LayerManagerState& s = Layer_State();
    CLayer* layer = NewLayer();
    // New ids start above both the last one given and the highest one from the room data: with 5
    // and 12 the new layer gets 13.
    s.lastLayerId = (s.lastLayerId > s.highestDataLayerId ? s.lastLayerId : s.highestDataLayerId) + 1;
    layer->id = s.lastLayerId;
    layer->depth = depth;
    if (name) {
        // The layer keeps its own copy, so the caller's string need not outlive the call.
        layer->name = CopyName(name);
        layer->ownsName = true;
    }
    InsertLayer(room, layer);
    return layer;
}

CLayer* CLayerManager::CreateAutomaticLayer(CRoom* room, int32_t depth) {
    CLayer* layer = CreateLayer(room, depth, nullptr);
    if (layer) layer->automatic = true;
    return layer;
}

void CLayerManager::InsertLayer(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    // The exclusive search puts the layer after those already at its depth. Its id and depth must
    // be set beforehand, as they are the keys for the index and the runs.
    LinkBefore(room, layer, FirstFrom(room, layer->depth, false));
    Of(room).layerIndex.Insert(layer->id, layer);
}

// Links an element that already has its id, the key under which it enters the room's index.
// AddElementToLayer is the way in for elements that still need one.
void CLayerManager::AppendElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!room || !layer || !element) return;
    LinkElement(layer, element);
    Of(room).elementIndex.Insert(element->id, element);
}

int32_t CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool build) {
    if (!room || !layer || !element) return -1;
    element->id = TakeElementId();
    AppendElement(room, layer, element);
    if (build) BuildElement(room, layer, element);
    return element->id;
}

void CLayerManager::BuildElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!room || !layer || !element || element->built) return;
    // Other kinds have nothing to attach, so they are just marked as built.
    if (element->kind != kLayerElementInstance) {
        element->built = true;
        return;
    }
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    CInstance* inst = Instance_Lookup(ie->instanceId);
    // Without a live instance the element stays unbuilt, so a later call can try again.
    if (!inst) return;
    // An instance has one element at a time, so its old one is dropped before the new one claims
    // it. DropInstanceElement leaves the old layer in place even if it is now empty.
    if (inst->layer != -1 && inst->onLayer) {
        for (CLayer* l = Of(room).first; l; l = l->next) {
            if (l->id != inst->layer) continue;
            if (CLayerInstanceElement* old = InstanceElementOf(l, inst)) DropInstanceElement(room, l, old);
            break;
        }
    }
    // Set after the search above, which matches on this pointer and must not find the new element
    // itself.
    ie->instance = inst;
    inst->layer = element->layer->id;
    inst->onLayer = 1;
    ie->built = true;
}

int32_t CLayerManager::AddNewElement(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool automaticOnly) {
    if (!room || !element) return -1;
    CLayer* layer = FindLayerByDepth(room, depth, automaticOnly);
    if (!layer) {
        // A layer is created just for automaticOnly callers; the others get -1, and the element is
        // still theirs.
        if (!automaticOnly) return -1;
        layer = CreateAutomaticLayer(room, depth);
    }
    return AddElementToLayer(room, layer, element, build);
}

void CLayerManager::RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!room || !layer || !element) return;
    // The index entry goes first, while the id is still valid; the last step returns the record to
    // the pool, after which the pointer must not be used.
    Forget(room, element);
    if (element->kind == kLayerElementInstance) {
        // Only the instance this element holds lets go: a template's element
        // shares its instance id with the live room's instance.
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        CInstance* inst = ie->instance ? Instance_Lookup(ie->instanceId) : nullptr;
        if (inst && inst == ie->instance) {
            inst->layer = -1;
            inst->onLayer = 0;
        }
        ie->instance = nullptr;
    }
    element->built = false;
    UnlinkElement(layer, element);
    GiveElement(element);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool destroyEmptyAutomatic) {
    CLayer* layer = nullptr;
    // The layer is fetched along with the element, because the element's own layer pointer is
    // wiped by the removal.
    CLayerElement* e = FindElement(room, id, &layer);
    if (!e || !layer) return;
    RemoveElementFromLayer(room, layer, e);
    if (destroyEmptyAutomatic) DestroyIfEmptyAutomatic(room, layer);
}

// Empties the layer through RemoveElementFromLayer so that its instances are released too. Unlink
// needs the depth and the index needs the id, so both come before GiveLayer resets the record.
void CLayerManager::DestroyLayer(CRoom* room, int32_t id) {
    CLayer* layer = FindLayerById(room, id);
    if (!layer) return;
    while (layer->elements.first) RemoveElementFromLayer(room, layer, layer->elements.first);
    Unlink(room, layer);
    Of(room).layerIndex.Delete(layer->id);
    GiveLayer(layer);
}

// The element keeps its id, so the room's index and lastFound remain correct. The layer it leaves
// is not destroyed, even if it is automatic and now empty.
void CLayerManager::MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
    if (!room || !element || !layer || element->layer == layer) return;
    if (element->layer) UnlinkElement(element->layer, element);
    if (element->kind == kLayerElementInstance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        if (ie->instance) {
            ie->instance->layer = layer->id;
            ie->instance->onLayer = 1;
        }
    }
    LinkElement(layer, element);
}

void CLayerManager::SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeAutomatic) {
    if (!room || !layer || depth == layer->depth) return;
    const bool back = depth > layer->depth;
    if (back && mergeAutomatic && layer->automatic) {
        // The first automatic layer of the new depth takes this one's elements.
        CLayer* into = nullptr;
        auto it = Of(room).depthRuns.find(depth);
        if (it != Of(room).depthRuns.end()) {
            for (CLayer* l = it->second.first;; l = l->next) {
                if (l->automatic) {
                    into = l;
                    break;
                }
                if (l == it->second.last) break;
            }
        }
        if (into) {
            // Each element and its attached instance must name the new layer before the old one is
            // given back. The ids do not change, so the element index needs no update.
            for (CLayerElement* e = layer->elements.first; e; e = e->next) {
                e->layer = into;
                if (e->kind == kLayerElementInstance) {
                    auto* ie = static_cast<CLayerInstanceElement*>(e);
                    if (ie->instance) ie->instance->layer = into->id;
                }
            }
            CLayerElementList& from = layer->elements;
            CLayerElementList& to = into->elements;
            // Joins the whole list to the end of the other in one step: three elements plus two
            // moved ones give a count of five.
            if (from.first) {
                from.first->prev = to.last;
                if (to.last) to.last->next = from.first;
                else to.first = from.first;
                to.last = from.last;
                to.count += from.count;
            }
            // Clears the old list so that nothing on the old layer refers to the moved elements.
            // The layer is then given back, so a caller that allows merging must not use its
            // pointer afterwards.
            from = CLayerElementList{};
            Unlink(room, layer);
            Of(room).layerIndex.Delete(layer->id);
            GiveLayer(layer);
            return;
        }
    }
    // Unlink finds the run by the old depth, so it must come before the depth changes.
    Unlink(room, layer);
    layer->depth = depth;
    // Moved back it goes after the layers of its new depth, moved forward before them.
    LinkBefore(room, layer, FirstFrom(room, depth, !back));
}

void CLayerManager::AddInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || instance->onLayer) return;
    CLayerInstanceElement* e = GetNewInstanceElement();
    e->instanceId = instance->id;
    e->instance = instance;
    e->built = true;
    instance->layer = layer->id;
    instance->onLayer = 1;
    e->id = TakeElementId();
    AppendElement(room, layer, e);
}

void CLayerManager::AddInstance(CRoom* room, CInstance* instance) {
    if (!g_Header.version2 || !room || !instance || instance->onLayer) return;
    CLayer* layer;
    // A layer of -1 means the instance is placed by its depth, on an automatic layer that is made
    // if needed. Otherwise it names a layer, and if this room lacks that layer the instance stays
    // off the layers.
    if (instance->layer == -1) {
        const int32_t d = Layer_DepthOf(instance->depth);
        layer = FindLayerByDepth(room, d, true);
        if (!layer) layer = CreateAutomaticLayer(room, d);
    } else {
        layer = FindLayerById(room, instance->layer);
        if (!layer) return;
    }
    AddInstanceElement(room, layer, instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance) {
    if (!room || !instance || !instance->onLayer) return;
    CLayer* layer = FindLayerById(room, instance->layer);
    // The layer is already gone, so there is no element to drop and just the instance's own marks
    // are cleared.
    if (!layer) {
        instance->onLayer = 0;
        instance->layer = -1;
        return;
    }
    RemoveInstanceElement(room, layer, instance);
}

void CLayerManager::RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || !instance->onLayer) return;
    CLayerInstanceElement* e = InstanceElementOf(layer, instance);
    if (!e) return;
    DropInstanceElement(room, layer, e);
    // DropInstanceElement touches no instance, so the marks are cleared here. The layer check
    // comes last because it may destroy the layer.
    instance->onLayer = 0;
    instance->layer = -1;
    DestroyIfEmptyAutomatic(room, layer);
}

// Works from the id alone and leaves any instance's fields unchanged, unlike
// RemoveInstanceElement.
void CLayerManager::RemoveInstanceElementById(CRoom* room, CLayer* layer, int32_t instanceId) {
    if (!room || !layer || instanceId == -1) return;
    for (CLayerElement* e = layer->elements.first; e; e = e->next) {
        if (e->kind == kLayerElementInstance && static_cast<CLayerInstanceElement*>(e)->instanceId == instanceId) {
            DropInstanceElement(room, layer, e);
            DestroyIfEmptyAutomatic(room, layer);
            // Must return at once, since both the element and perhaps its layer have gone back to
            // their pools.
            return;
        }
    }
}

void CLayerManager::InstanceDepthChanged(CRoom* room, CInstance* instance) {
    if (!room || !instance || !instance->onLayer) return;
    CLayer* layer = FindLayerById(room, instance->layer);
    if (!layer) return;
    const int32_t d = Layer_DepthOf(instance->depth);
    if (layer->depth == d) return;
    CLayerElement* only = layer->elements.first;
    // When the instance is alone on its layer, the layer itself moves, which saves removing and
    // remaking the element. With merging allowed, the layer may end up joined to another.
    if (layer->elements.count == 1 && only->kind == kLayerElementInstance &&
        static_cast<CLayerInstanceElement*>(only)->instance == instance) {
        SetLayerDepth(room, layer, d, true);
        return;
    }
    RemoveInstance(room, instance);
    // AddInstance reads -1 as placement by depth, so the instance goes to an automatic layer at
    // its new depth.
    instance->layer = -1;
    AddInstance(room, instance);
}

// Tears the layers down from the front of the list. Elements leave the element index one by one
// through RemoveElementFromLayer, while the layer index is cleared in a single step at the end, so
// it holds stale pointers during the loop and must not be searched there.
void CLayerManager::DeleteAllLayers(CRoom* room) {
    if (!room) return;
    CRoomLayers& r = Of(room);
    while (CLayer* layer = r.first) {
        while (layer->elements.first) RemoveElementFromLayer(room, layer, layer->elements.first);
        Unlink(room, layer);
        GiveLayer(layer);
    }
    r.layerIndex.Clear();
    r.lastFound = nullptr;
    r.depthRuns.clear();
}
