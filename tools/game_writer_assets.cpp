// The writer's asset chunks: sprites, backgrounds, fonts, objects and rooms.
#include <algorithm>

#include "tools/game_writer_parts.h"

namespace qbw {

namespace {

// Turns in-memory game data into the bodies of five asset chunks, after MakeContext has settled
// the ids, room order and labels they share. The five writers follow one pattern: open a chunk,
// reserve an offset list with a slot per record, then append the records and point their slots at
// them. A record marked absent keeps its slot but gets no body, so later records keep their
// indices. Links to data placed elsewhere go through labels, referenced in one place and bound
// where the target is written. PageRef writes 0 for a page index outside pageLabels, such as -1.
void PageRef(Blob& b, const WriteContext& ctx, int32_t page) {
    if (page >= 0 && static_cast<size_t>(page) < ctx.pageLabels.size()) {
        b.Ref(ctx.pageLabels[static_cast<size_t>(page)]);
    } else {
        b.U32(0);
    }
}

// A mask of width*height bytes as rows of ceil(width / 8) bytes, leftmost pixel in the top bit.
void PackMask(Blob& b, const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
    // Rounds up, so a width of 10 gives (10 + 7) / 8 = 2 bytes per row.
    const int32_t rowBytes = (width + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x0 = 0; x0 < rowBytes * 8; x0 += 8) {
            uint8_t byte = 0;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const int32_t x = x0 + bit;
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                // The x test keeps a row's padding bits at 0; without it, i would run on into the
                // next row. The size test makes pixels past the end of a short mask read as 0.
                // With a width of 10, pixel 9 has x0 = 8 and bit = 1, so it sets 0x40 in the
                // second byte.
                if (x < width && i < mask.size() && mask[i]) byte |= static_cast<uint8_t>(0x80 >> bit);
            }
            b.U8(byte);
        }
    }
}

}  // namespace

// Has to run before the chunk writers and on the same GameData, since they index the context's
// vectors by record position. Labels are only created here; binding them is left to the code that
// writes their targets.
WriteContext MakeContext(FormWriter& w, const GameData& g) {
    WriteContext ctx;
    ctx.newCodeLayout = g.header.bytecodeVersion > 14;
    ctx.version2 = g.header.major > 1;
    // Both counters are incremented before use, so the first generated ids are 100001 and
    // 10000001. They carry on from room to room, which keeps generated ids distinct across the
    // whole game.
    int32_t nextInstance = 100000, nextTile = 10000000;
    int32_t maxInstance = 100000, maxTile = 10000000;
    for (const Room& r : g.rooms) {
        std::vector<int32_t> ids, tiles;
        // An id of 0 means none was assigned; other values are kept as they are and do not advance
        // the counter.
        for (const RoomInstance& inst : r.instances) ids.push_back(inst.id != 0 ? inst.id : ++nextInstance);
        for (const RoomTile& t : r.tiles) tiles.push_back(t.id != 0 ? t.id : ++nextTile);
        for (int32_t id : ids) maxInstance = std::max(maxInstance, id);
        for (int32_t id : tiles) maxTile = std::max(maxTile, id);
        // Absent rooms are stored too, so that index i here matches index i in g.rooms, which
        // WriteRooms relies on.
        ctx.instanceIds.push_back(ids);
        ctx.tileIds.push_back(tiles);
    }
    // A negative header value means "work it out": the highest id in use is taken, or 100000 if no
    // id exceeds that. A header value of 0 or more wins even if the rooms hold higher ids.
    ctx.lastInstanceId = g.header.lastInstanceId >= 0 ? g.header.lastInstanceId : maxInstance;
    ctx.lastTileId = g.header.lastTileId >= 0 ? g.header.lastTileId : maxTile;
    if (g.header.roomOrderGiven) {
        ctx.roomOrder = g.header.roomOrder;
    } else {
        for (size_t i = 0; i < g.rooms.size(); ++i) {
            // With rooms 0, 1 and 2 where 1 is absent, the order becomes 0, 2.
            if (!g.rooms[i].absent) ctx.roomOrder.push_back(static_cast<int32_t>(i));
        }
    }
    for (size_t i = 0; i < g.pageEntries.size(); ++i) ctx.pageLabels.push_back(w.NewLabel());
    for (size_t i = 0; i < g.variables.size(); ++i) ctx.variableFirst.push_back(w.NewLabel());
    for (size_t i = 0; i < g.functions.size(); ++i) ctx.functionFirst.push_back(w.NewLabel());
    return ctx;
}

void WriteSprites(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("SPRT");
    OffsetList list(b, g.sprites.size());
    for (size_t i = 0; i < g.sprites.size(); ++i) {
        const Sprite& s = g.sprites[i];
        if (s.absent) continue;
        list.Entry(i);
        b.Str(s.name);
        // The box goes out as left, right, bottom, top, which is not the usual order; swapping
        // them would change the meaning of the file.
        for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) b.I32(v);
        b.U32(s.transparent);
        b.U32(s.smooth);
        b.U32(s.preload);
        b.I32(s.bboxMode);
        b.U32(s.precise);
        b.I32(s.xOrigin);
        b.I32(s.yOrigin);
        if (s.extended) {
            // The -1 sits where a plain sprite has its frame count, so it tells the two record
            // shapes apart.
            b.I32(-1);
            b.U32(0);
            b.I32(s.kind);
            if (ctx.version2) b.F32(s.playbackSpeed);
            // Other kinds carry an opaque payload in place of frames and masks, so the record ends
            // here, padded to a word boundary.
            if (s.kind != 0) {
                b.U32(0);
                b.Bytes(s.payload.data(), s.payload.size());
                b.Align(4);
                continue;
            }
            if (ctx.version2) b.U32(static_cast<uint32_t>(s.frames.size()));
        } else {
            b.I32(static_cast<int32_t>(s.frames.size()));
            // The version-2 model reads a frame count of 0 again from the next word.
            if (ctx.version2 && s.frames.empty()) b.U32(0);
        }
        for (int32_t f : s.frames) PageRef(b, ctx, f);
        b.I32(static_cast<int32_t>(s.masks.size()));
        for (const std::vector<uint8_t>& m : s.masks) PackMask(b, m, s.width, s.height);
        // The packed masks can total any number of bytes, so padding comes once after the last
        // mask, not after each.
        b.Align(4);
    }
}

void WriteBackgrounds(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("BGND");
    OffsetList list(b, g.backgrounds.size());
    for (size_t i = 0; i < g.backgrounds.size(); ++i) {
        const Background& bg = g.backgrounds[i];
        if (bg.absent) continue;
        list.Entry(i);
        b.Str(bg.name);
        b.U32(bg.transparent);
        b.U32(bg.smooth);
        b.U32(bg.preload);
        PageRef(b, ctx, bg.page);
        // Older data ends the record after the page reference; the tile set fields exist only for
        // version 2, and a tileSetVersion below 2 stops after that number.
        if (!ctx.version2) continue;
        b.U32(bg.tileSetVersion);
        if (bg.tileSetVersion < 2) continue;
        for (int32_t v : {bg.tileWidth, bg.tileHeight, bg.borderX, bg.borderY, bg.columns, bg.framesPerTile, bg.tileCount})
            b.I32(v);
        b.U32(0);
        b.U64(bg.frameTime);
        // No length is written for these frames; only the tile fields above describe them.
        for (uint32_t f : bg.tileFrames) b.U32(f);
    }
}

void WriteFonts(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("FONT");
    OffsetList list(b, g.fonts.size());
    for (size_t i = 0; i < g.fonts.size(); ++i) {
        const Font& f = g.fonts[i];
        if (f.absent) continue;
        list.Entry(i);
        b.Str(f.name);
        b.Str(f.displayName);
        b.I32(f.size);
        b.U32(f.bold);
        b.U32(f.italic);
        // Three values share one word: first in the low 16 bits, charset from bit 16, antialias
        // from bit 24. For first 32, charset 1 and antialias 3 this gives 0x03010020. Nothing is
        // masked, so first must fit in 16 bits or it would spill into charset.
        b.U32(f.first | (static_cast<uint32_t>(f.charset) << 16) | (static_cast<uint32_t>(f.antialias) << 24));
        b.I32(f.last);
        PageRef(b, ctx, f.page);
        b.F32(f.scaleX);
        b.F32(f.scaleY);
        // The glyph list is nested in the font record, so it must be built after the fixed fields
        // and before the next font starts.
        OffsetList glyphs(b, f.glyphs.size());
        for (size_t n = 0; n < f.glyphs.size(); ++n) {
            const Glyph& gl = f.glyphs[n];
            glyphs.Entry(n);
            b.U16(gl.character);
            for (int16_t v : {gl.x, gl.y, gl.w, gl.h, gl.shift, gl.offset}) b.I16(v);
            // The pair count is a 16-bit field, which limits a glyph to 65535 kerning pairs.
            b.U16(static_cast<uint16_t>(gl.kerning.size()));
            for (const auto& [other, amount] : gl.kerning) {
                b.I16(other);
                b.I16(amount);
            }
        }
    }
    // These codes follow the last font once per chunk, with no count and no offset slot pointing
    // at them.
    for (uint16_t c : g.fontCodes) b.U16(c);
}

void WriteObjects(FormWriter& w, const GameData& g, const WriteContext&) {
    Blob& b = w.Chunk("OBJT");
    // The layout depends on the bytecode version itself, finer than the context's flags, so the
    // context parameter is left unnamed.
    const int v = g.header.bytecodeVersion;
    OffsetList list(b, g.objects.size());
    for (size_t i = 0; i < g.objects.size(); ++i) {
        const Object& o = g.objects[i];
        if (o.absent) continue;
        list.Entry(i);
        b.Str(o.name);
        b.I32(o.sprite);
        b.U32(o.visible);
        b.U32(o.solid);
        b.I32(o.depth);
        b.U32(o.persistent);
        b.I32(o.parent);
        b.I32(o.mask);
        if (v >= 6) {
            b.U32(o.physics);
            b.U32(o.sensor);
            b.I32(o.shape);
            b.F32(o.density);
            b.F32(o.restitution);
            b.I32(o.group);
            b.F32(o.linearDamping);
            b.F32(o.angularDamping);
            // The point count goes before the version 9 fields while the points follow them, so
            // the two cannot be written together.
            b.I32(static_cast<int32_t>(o.shapePoints.size()));
            if (v >= 9) {
                b.F32(o.friction);
                b.U32(o.awake);
                b.U32(o.kinematic);
            }
            for (const auto& [x, y] : o.shapePoints) {
                b.F32(x);
                b.F32(y);
            }
        }
        // The outer list has a slot for every event type, used or not; a type without events gets
        // an inner list of count 0.
        OffsetList types(b, kEventTypes);
        for (int t = 0; t < kEventTypes; ++t) {
            types.Entry(static_cast<size_t>(t));
            std::vector<const Event*> of;
            for (const Event& e : o.events) {
                // Events are grouped by type and keep their order within it: types 3, 0, 3 give
                // one entry under 0 and two under 3. An event whose type is outside 0 to
                // kEventTypes - 1 is not written.
                if (e.type == t) of.push_back(&e);
            }
            OffsetList entries(b, of.size());
            for (size_t n = 0; n < of.size(); ++n) {
                entries.Entry(n);
                b.I32(of[n]->number);
                WriteActionList(w, b, of[n]->code);
            }
        }
    }
}

namespace {

// A count-prefixed offset list whose count word may be written damaged.
void CountWord(Blob& b, size_t at, int32_t written) {
    // A value of -1 keeps the real count. Otherwise only the count word changes: with 3 items and
    // 5 written, the word reads 5 but three slots and bodies follow.
    if (written != -1) b.PatchU32(at, static_cast<uint32_t>(written));
}

void WriteRoomLayers(FormWriter& w, Blob& b, const std::vector<RoomLayer>& layers, int32_t writtenCount) {
    // Taken before the list is constructed, because the constructor appends the count word at this
    // position and CountWord patches it there.
    const size_t listAt = b.size();
    OffsetList list(b, layers.size());
    CountWord(b, listAt, writtenCount);
    for (size_t n = 0; n < layers.size(); ++n) {
        const RoomLayer& l = layers[n];
        list.Entry(n);
        b.Str(l.name, l.name.empty());
        b.I32(l.id);
        b.I32(l.kind);
        b.I32(l.depth);
        for (float f : {l.x, l.y, l.hspeed, l.vspeed}) b.F32(f);
        b.U32(l.visible);
        // The fields above are common to all layers; the kind selects what follows, and a kind
        // outside 1 to 4 adds nothing.
        if (l.kind == 1) {
            for (int32_t v : {int32_t(l.bgVisible), int32_t(l.bgForeground), l.bgSprite, int32_t(l.htiled), int32_t(l.vtiled), int32_t(l.stretch)})
                b.I32(v);
            b.U32(l.bgColour);
            b.F32(l.bgImageIndex);
            b.F32(l.bgImageSpeed);
        } else if (l.kind == 2) {
            // Only the stated count can differ from the data; the ids below are written in full
            // either way.
            b.I32(l.writtenCount != -1 ? l.writtenCount : static_cast<int32_t>(l.instanceIds.size()));
            for (int32_t id : l.instanceIds) b.I32(id);
        } else if (l.kind == 3) {
            // Both references come before either list, and the second list's position depends on
            // the size of the first, so labels stand in until each is bound.
            const Label tiles = w.NewLabel(), sprites = w.NewLabel();
            b.Ref(tiles);
            b.Ref(sprites);
            b.Bind(tiles);
            OffsetList tl(b, l.tiles.size());
            for (size_t k = 0; k < l.tiles.size(); ++k) {
                const RoomLayerTile& t = l.tiles[k];
                tl.Entry(k);
                // The record has the same 12 words as a room tile in WriteRooms; the two zeros
                // fill the places of depth and id.
                for (int32_t v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, 0, 0}) b.I32(v);
                b.F32(t.scaleX);
                b.F32(t.scaleY);
                b.U32(t.colour);
            }
            b.Bind(sprites);
            const size_t spritesAt = b.size();
            OffsetList sl(b, l.sprites.size());
            CountWord(b, spritesAt, l.writtenCount);
            for (size_t k = 0; k < l.sprites.size(); ++k) {
                const RoomLayerSprite& s = l.sprites[k];
                sl.Entry(k);
                b.Str(s.name, s.name.empty());
                for (int32_t v : {s.sprite, s.x, s.y}) b.I32(v);
                b.F32(s.scaleX);
                b.F32(s.scaleY);
                b.U32(s.colour);
                for (float f : {s.imageSpeed, s.imageIndex, s.angle}) b.F32(f);
            }
        } else if (l.kind == 4) {
            for (int32_t v : {l.tileset, l.width, l.height}) b.I32(v);
            // The cells have no count of their own; width and height above are the only sizes
            // written.
            for (uint32_t c : l.cells) b.U32(c);
        }
    }
}

}  // namespace

void WriteRooms(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("ROOM");
    OffsetList list(b, g.rooms.size());
    for (size_t i = 0; i < g.rooms.size(); ++i) {
        const Room& r = g.rooms[i];
        if (r.absent) continue;
        list.Entry(i);
        // The header refers to four lists that come after it. They are bound below in this order:
        // backgrounds, views, instances, tiles.
        const Label lists[4] = {w.NewLabel(), w.NewLabel(), w.NewLabel(), w.NewLabel()};
        b.Str(r.name);
        b.Str(r.caption);
        for (int32_t v : {r.width, r.height, r.speed}) b.I32(v);
        b.I32(r.persistent);
        b.U32(r.colour);
        b.I32(r.showColour);
        b.I32(r.creationCode);
        // Flags take bits 0 to 2 and the format the upper 16. Views enabled, noClearDisplay and
        // format 2 give 1 | 4 | 0x20000 = 0x20005. Going through uint16_t drops the sign extension
        // of a negative format.
        b.U32((r.viewsEnabled ? 1u : 0u) | (r.clearWindow ? 2u : 0u) | (r.noClearDisplay ? 4u : 0u) |
              (static_cast<uint32_t>(static_cast<uint16_t>(r.format)) << 16));
        for (Label l : lists) b.Ref(l);
        b.I32(r.physicsWorld);
        b.Zeros(16);
        b.F32(r.gravityX);
        b.F32(r.gravityY);
        b.F32(r.pixelsToMetres);
        const Label layerList = w.NewLabel();
        // Formats below 2 have no such field. The test here and the one before WriteRoomLayers
        // must agree, or the reference would point at a label that is not bound.
        if (r.format >= 2) b.Ref(r.layers.empty() ? kNoLabel : layerList);

        b.Bind(lists[0]);
        // Backgrounds and views have a fixed 8 slots, invisible ones included.
        OffsetList bgs(b, 8);
        for (size_t n = 0; n < 8; ++n) {
            const RoomBackground& rb = r.backgrounds[n];
            bgs.Entry(n);
            for (int32_t v : {int32_t(rb.visible), int32_t(rb.foreground), rb.background, rb.x, rb.y, int32_t(rb.tileH),
                              int32_t(rb.tileV), rb.speedH, rb.speedV, int32_t(rb.stretch)})
                b.I32(v);
        }
        b.Bind(lists[1]);
        OffsetList views(b, 8);
        for (size_t n = 0; n < 8; ++n) {
            const RoomView& rv = r.views[n];
            views.Entry(n);
            for (int32_t v : {int32_t(rv.visible), rv.x, rv.y, rv.w, rv.h, rv.portX, rv.portY, rv.portW, rv.portH, rv.borderH,
                              rv.borderV, rv.speedH, rv.speedV, rv.follow})
                b.I32(v);
        }
        b.Bind(lists[2]);
        OffsetList insts(b, r.instances.size());
        for (size_t n = 0; n < r.instances.size(); ++n) {
            const RoomInstance& ri = r.instances[n];
            insts.Entry(n);
            b.I32(ri.x);
            b.I32(ri.y);
            b.I32(ri.object);
            // The id comes from the context, not from ri.id, which may still be 0.
            b.I32(ctx.instanceIds[i][n]);
            b.I32(ri.creationCode);
            b.F32(ri.scaleX);
            b.F32(ri.scaleY);
            b.U32(ri.colour);
            b.F32(ri.rotation);
        }
        b.Bind(lists[3]);
        OffsetList tiles(b, r.tiles.size());
        for (size_t n = 0; n < r.tiles.size(); ++n) {
            const RoomTile& t = r.tiles[n];
            tiles.Entry(n);
            for (int32_t v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, ctx.tileIds[i][n]}) b.I32(v);
            b.F32(t.scaleX);
            b.F32(t.scaleY);
            b.U32(t.colour);
        }
        if (r.format >= 2 && !r.layers.empty()) {
            b.Bind(layerList);
            WriteRoomLayers(w, b, r.layers, r.writtenLayerCount);
        }
    }
}

}  // namespace qbw
