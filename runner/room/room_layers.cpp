// A room's layers over its life: read from its ROOM record into the template,
// copied into the live room, built at room start, unbuilt at room end, and
// moved and animated every frame.
#include <cstring>

#include "runner/core/data_file_words.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/room/layer_model.h"
#include "runner/room/room.h"
#include "runner/room/room_services.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"

namespace {

using M = CLayerManager;

// A pointer into the data file from an offset; null for 0.
const uint8_t* At(const uint8_t* base, uint32_t offset) { return offset ? base + offset : nullptr; }
// Null for offset 0, so an unnamed record gives a null name. Otherwise the text stays inside the
// data file and the layer or element that holds it must not free it.
const char* TextAt(const uint8_t* base, uint32_t offset) { return offset ? DataFile_String(base, offset) : nullptr; }

// Opacity sits in the top byte of a packed colour: 0xFF gives 1.0 and 0x80 gives 128/255, about
// 0.502. Callers mask the lower 24 bits off separately as the blend colour.
float Alpha(uint32_t colour) { return float(colour >> 24) / 255.0f; }

// The entries of a count-prefixed offset list; empty places are skipped.
template <typename Fn>
void EachEntry(const uint8_t* base, const uint8_t* list, Fn fn) {
    // An absent list counts as an empty one, which lets callers pass the result of At straight in.
    if (!list) return;
    const uint32_t n = DataFile_Word(list);
    for (uint32_t i = 0; i < n; ++i) {
        // The offsets start right after the count word, so entry 2 is read at list + 12.
        if (const uint8_t* r = At(base, DataFile_Word(list + 4 + 4 * i))) fn(r);
    }
}

// Reads the part of a background layer's record that follows the common header, which ends at byte
// 36, and gives the layer its single background element. The element takes the layer's name.
void BuildBackground(CRoom* room, CLayer* layer, const uint8_t* r) {
    CLayerBackgroundElement* e = M::GetNewBackgroundElement();
    CLayerBackground* b = new CLayerBackground();
    b->visible = DataFile_Word(r + 36) != 0;
    b->foreground = DataFile_Word(r + 40) != 0;
    b->sprite = DataFile_Int(r + 44);
    b->htiled = DataFile_Word(r + 48) != 0;
    b->vtiled = DataFile_Word(r + 52) != 0;
    const bool stretch = DataFile_Word(r + 56) != 0;
    const uint32_t colour = DataFile_Word(r + 60);
    b->blend = colour & 0xFFFFFF;
    b->alpha = Alpha(colour);
    b->imageIndex = DataFile_Float(r + 64);
    b->imageSpeed = DataFile_Float(r + 68);
    // Stretching is turned into a scale once, here: a 1024 wide room with a 256 wide sprite gives
    // xscale 4. A missing sprite, or one with a zero side, leaves that scale as constructed and
    // avoids a division by zero.
    if (stretch && Sprite_Exists(b->sprite)) {
        const CSprite* s = Sprite_Data(b->sprite);
        if (s->m_width > 0) b->xscale = float(double(room->m_width) / double(s->m_width));
        if (s->m_height > 0) b->yscale = float(double(room->m_height) / double(s->m_height));
    }
    e->background = b;
    e->name = layer->name;
    M::AddElementToLayer(room, layer, e, false);
}

// An asset layer's record holds two offset lists, legacy tiles at 36 and sprites at 40. Either may
// be absent. Positions are stored as integers and widened to float, while scales are stored as
// floats.
void BuildAssets(CRoom* room, CLayer* layer, const uint8_t* r, const uint8_t* base) {
    EachEntry(base, At(base, DataFile_Word(r + 36)), [&](const uint8_t* t) {
        CLayerTileElement* e = M::GetNewTileElement();
        e->x = float(DataFile_Int(t));
        e->y = float(DataFile_Int(t + 4));
        e->background = DataFile_Int(t + 8);
        e->sourceLeft = DataFile_Int(t + 12);
        e->sourceTop = DataFile_Int(t + 16);
        e->width = DataFile_Int(t + 20);
        e->height = DataFile_Int(t + 24);
        // The scales are at 36 and 40; the two words before them, at 28 and 32, are not read.
        e->xscale = DataFile_Float(t + 36);
        e->yscale = DataFile_Float(t + 40);
        const uint32_t colour = DataFile_Word(t + 44);
        e->blend = colour & 0xFFFFFF;
        e->alpha = Alpha(colour);
        e->visible = true;
        M::AddElementToLayer(room, layer, e, false);
    });
    EachEntry(base, At(base, DataFile_Word(r + 40)), [&](const uint8_t* s) {
        CLayerSpriteElement* e = M::GetNewSpriteElement();
        e->name = TextAt(base, DataFile_Word(s));
        e->sprite = DataFile_Int(s + 4);
        e->x = float(DataFile_Int(s + 8));
        e->y = float(DataFile_Int(s + 12));
        e->xscale = DataFile_Float(s + 16);
        e->yscale = DataFile_Float(s + 20);
        const uint32_t colour = DataFile_Word(s + 24);
        e->blend = colour & 0xFFFFFF;
        e->alpha = Alpha(colour);
        e->imageSpeed = DataFile_Float(s + 28);
        e->imageIndex = DataFile_Float(s + 32);
        e->angle = DataFile_Float(s + 36);
        // The id is taken by hand before the element is appended, as for the instance elements in
        // BuildRoomLayers.
        e->id = M::TakeElementId();
        M::AppendElement(room, layer, e);
    });
}

// Makes a new element with the content of a template one, or null when there is nothing to copy:
// an unknown kind, or a background element without its background. Sprite and tile elements are
// assigned whole, links, id and layer included, so CopyRoomLayers must reset those fields before
// it appends the copy.
CLayerElement* CopyElement(const CLayerElement* from) {
    switch (from->kind) {
        case kLayerElementBackground: {
            const auto* f = static_cast<const CLayerBackgroundElement*>(from);
            if (!f->background) return nullptr;
            CLayerBackgroundElement* e = M::GetNewBackgroundElement();
            // A separate background object, because Room_UpdateLayers advances its image index and
            // that must not reach the template.
            e->background = new CLayerBackground(*f->background);
            return e;
        }
        case kLayerElementInstance: {
            CLayerInstanceElement* e = M::GetNewInstanceElement();
            // Only the id is carried over; the pointer to the live instance is not copied from the
            // template.
            e->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
            return e;
        }
        case kLayerElementSprite: {
            CLayerSpriteElement* e = M::GetNewSpriteElement();
            *e = *static_cast<const CLayerSpriteElement*>(from);
            return e;
        }
        case kLayerElementTilemap: {
            const auto* f = static_cast<const CLayerTilemapElement*>(from);
            CLayerTilemapElement* e = M::GetNewTilemapElement();
            e->tileset = f->tileset;
            e->x = f->x;
            e->y = f->y;
            e->width = f->width;
            e->height = f->height;
            // Four bytes a cell, so a 20 by 15 map takes 1200 bytes. An empty map or one without
            // cells keeps the new element's own cells pointer.
            const size_t bytes = size_t(f->width) * size_t(f->height) * 4;
            if (bytes && f->cells) {
                e->cells = static_cast<uint32_t*>(QB_ALLOC(bytes, false));
                std::memcpy(e->cells, f->cells, bytes);
                // The copy always owns its cells, even when the template's point into the data
                // file, so changing a live tilemap touches neither.
                e->ownsCells = true;
            }
            return e;
        }
        case kLayerElementParticles: {
            CLayerParticleElement* e = M::GetNewParticleElement();
            e->system = static_cast<const CLayerParticleElement*>(from)->system;
            return e;
        }
        case kLayerElementTile: {
            CLayerTileElement* e = M::GetNewTileElement();
            *e = *static_cast<const CLayerTileElement*>(from);
            return e;
        }
        default: return nullptr;
    }
}

void AddToLayers(CInstance* instance, void* room) { M::AddInstance(static_cast<CRoom*>(room), instance); }

}  // namespace

// Reads each layer record of a room into a new layer. All kinds share a 36 byte header; what
// follows depends on the kind: 1 background, 2 instances, 3 assets, 4 tilemap. Any other kind
// still gives a layer, but without elements.
void CLayerManager::BuildRoomLayers(CRoom* room, const uint8_t* list, const uint8_t* base) {
    if (!room || !list) return;
    // Must come before the first layer or element is requested below.
    if (!Layer_State().poolsReady) ReadyPools();
    EachEntry(base, list, [&](const uint8_t* r) {
        CLayer* layer = NewLayer();
        layer->name = TextAt(base, DataFile_Word(r));
        layer->id = DataFile_Int(r + 4);
        const int32_t kind = DataFile_Int(r + 8);
        layer->depth = DataFile_Int(r + 12);
        layer->x = DataFile_Float(r + 16);
        layer->y = DataFile_Float(r + 20);
        layer->hspeed = DataFile_Float(r + 24);
        layer->vspeed = DataFile_Float(r + 28);
        layer->visible = DataFile_Word(r + 32) != 0;
        if (kind == 1) {
            BuildBackground(room, layer, r);
        } else if (kind == 2) {
            // The instance ids lie inline after the count, not behind offsets: id 3 is at r + 52.
            // The count is signed, so a negative one adds nothing.
            const int32_t n = DataFile_Int(r + 36);
            for (int32_t i = 0; i < n; ++i) {
                CLayerInstanceElement* e = GetNewInstanceElement();
                e->instanceId = DataFile_Int(r + 40 + 4 * uint32_t(i));
                e->id = TakeElementId();
                AppendElement(room, layer, e);
            }
        } else if (kind == 3) {
            BuildAssets(room, layer, r, base);
        } else if (kind == 4) {
            CLayerTilemapElement* e = GetNewTilemapElement();
            e->tileset = DataFile_Int(r + 36);
            e->width = DataFile_Int(r + 40);
            e->height = DataFile_Int(r + 44);
            const uint8_t* cells = r + 48;
            // Aligned cells are used in place, without a copy. The element then does not own them,
            // and the data file has to stay in memory as long as the element does.
            if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) == 0) {
                e->cells = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(cells));
            } else if (e->width > 0 && e->height > 0) {
                // A record at an odd offset: the cells are copied rather than read unaligned.
                const size_t bytes = size_t(e->width) * size_t(e->height) * 4;
                e->cells = static_cast<uint32_t*>(QB_ALLOC(bytes, false));
                std::memcpy(e->cells, cells, bytes);
                e->ownsCells = true;
            }
            e->name = layer->name;
            AddElementToLayer(room, layer, e, false);
        }
        // The layer goes into the room only after its elements are attached.
        InsertLayer(room, layer);
        // Keeps the highest layer id met in the data. It is only ever raised here, so it spans all
        // rooms read so far.
        if (layer->id > Layer_State().highestDataLayerId) Layer_State().highestDataLayerId = layer->id;
    });
}

// Replaces the room's layers with copies of the source's. The old ones are deleted first, so a
// null source leaves the room without layers. Layer and element ids are kept, so an id means the
// same thing in the template and in the live room.
void CLayerManager::CopyRoomLayers(CRoom* room, const CRoom* source) {
    DeleteAllLayers(room);
    if (!room || !source) return;
    for (const CLayer* from = source->m_layers.first; from; from = from->next) {
        CLayer* layer = NewLayer();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->x = from->x;
        layer->y = from->y;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->beginScript = from->beginScript;
        layer->endScript = from->endScript;
        layer->shader = from->shader;
        // An owned name gets its own allocation, since sharing the pointer would leave two layers
        // freeing the same text.
        if (from->name && from->ownsName) {
            const size_t n = std::strlen(from->name) + 1;
            char* copy = static_cast<char*>(QB_ALLOC(n, false));
            std::memcpy(copy, from->name, n);
            layer->name = copy;
            layer->ownsName = true;
        } else {
            layer->name = from->name;  // none, or inside the data file
        }
        for (const CLayerElement* fe = from->elements.first; fe; fe = fe->next) {
            CLayerElement* e = CopyElement(fe);
            if (!e) continue;
            e->id = fe->id;
            e->name = fe->name;
            // Marks the copy as not built, which makes PrepareRoomLayers build it, and clears the
            // links that a whole assignment took from the template's list.
            e->built = false;
            e->layer = nullptr;
            e->next = e->prev = nullptr;
            AppendElement(room, layer, e);
        }
        // The template's list is in depth order, so each copy lands at the end.
        InsertLayer(room, layer);
    }
}

// Runs at room start, after the layers are in place: restarts each layer's clock, builds the
// elements not yet built, then passes the instances to AddInstance. Does nothing in the version-1
// model.
void CLayerManager::PrepareRoomLayers(CRoom* room) {
    if (!g_Header.version2 || !room) return;
    for (CLayer* layer = room->m_layers.first; layer; layer = layer->next) {
        layer->clock.Reset();
        for (CLayerElement* e = layer->elements.first; e;) {
            CLayerElement* next = e->next;  // building may drop another instance element
            if (!e->built) BuildElement(room, layer, e);
            e = next;
        }
    }
    // Comes after the loop, so the instance elements named in the room data are built before
    // instances are offered to the layers.
    Instance_ForEach(AddToLayers, room);
    LayerManagerState& s = Layer_State();
    // One scratch instance is shared through the manager state and made only if absent;
    // CleanRoomLayers deletes it.
    if (!s.scratchInstance) s.scratchInstance = new CInstance(0, 0, 0, -1, false);
}

// Undoes PrepareRoomLayers without deleting layers or elements, so the same room can be prepared
// again. The scratch instance goes even when room is null.
void CLayerManager::CleanRoomLayers(CRoom* room) {
    if (room) {
        for (CLayer* layer = room->m_layers.first; layer; layer = layer->next) {
            for (CLayerElement* e = layer->elements.first; e; e = e->next) {
                if (e->kind == kLayerElementInstance) {
                    auto* ie = static_cast<CLayerInstanceElement*>(e);
                    // Looked up by id and not through the stored pointer, so an instance that no
                    // longer exists is simply not found.
                    if (CInstance* inst = Instance_Lookup(ie->instanceId)) {
                        inst->onLayer = 0;
                        inst->layer = -1;
                    }
                    ie->instance = nullptr;
                }
                // Without this the next PrepareRoomLayers would skip the element as already built.
                e->built = false;
            }
        }
    }
    LayerManagerState& s = Layer_State();
    delete s.scratchInstance;
    s.scratchInstance = nullptr;
}

void Room_UpdateLayers(CRoom* room) {
    if (!g_Header.version2 || !room) return;
    for (CLayer* layer = room->m_layers.first; layer; layer = layer->next) {
        // Ticks before the rate and the accumulated time are read, so both include this frame.
        layer->clock.Tick();
        const double rate = layer->clock.GetFPS();
        // Layer speed is added once per call and is not scaled by the frame rate, unlike the image
        // speeds below.
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* e = layer->elements.first; e; e = e->next) {
            if (e->kind == kLayerElementBackground) {
                CLayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
                // Image speed is in frames per second: a speed of 15 at a rate of 60 adds 0.25 a
                // call. A rate of 0 skips the step, which avoids dividing by zero. The index is
                // not wrapped here.
                if (b && rate != 0) b->imageIndex += float(b->imageSpeed / rate);
            } else if (e->kind == kLayerElementSprite) {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                if (rate != 0) s->imageIndex += float(s->imageSpeed / rate);
            } else if (e->kind == kLayerElementTilemap) {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                const CBackground* set = Background_Data(t->tileset);
                // A tile set without a frame time or frames shows frame 0.
                if (!set) continue;
                // The frame follows from the layer's total time, so tilemaps on one layer with the
                // same tile set stay in step. With accumulated 550, frame time 100 and 4 frames,
                // 550 / 100 is 5 and 5 % 4 shows frame 1. The test above also keeps both divisors
                // from being zero.
                if (set->m_frameTime <= 0 || set->m_framesPerTile <= 0) t->frame = 0;
                else t->frame = int32_t((layer->clock.accumulated / set->m_frameTime) % set->m_framesPerTile);
            }
        }
    }
}
