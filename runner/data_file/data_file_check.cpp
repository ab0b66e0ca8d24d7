// The structural check of every chunk, run once before any reader: readers
// and the in-place fix-ups may then follow offsets without testing them again.
#include <cstring>
#include <string>
#include <vector>

#include "runner/data_file/data_file_check.h"
#include "runner/data_file/game_header.h"
#include "runner/services/extensions.h"
#include "runner/sprite/vector_sprite.h"

namespace {


// A u32 count and that many offsets of records of at least minSize bytes; calls each(i, offset).
template <typename Each>
void OffsetTable(DataFileView& v, const DataChunk& c, uint32_t at, const char* what, uint32_t minSize, Each each) {
    Cursor cur(v, c, at);
    const uint32_t n = cur.Count((std::string(what) + " count").c_str(), 4);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t off = cur.Record(what, minSize);
        // A zero offset is passed over but still counts as an index: with the offsets 0 and 400
        // the single call is each(1, 400). The callbacks rely on never seeing a record at offset
        // 0.
        if (off != 0 && v.ok()) each(i, off);
    }
}

void CheckHeader(DataFileView& v, const DataChunk& c, const Layout& l) {
    Cursor cur(v, c, c.start);
    // The version is byte 1 of this chunk and stays 0 when DataFile_Check finds fewer than 2
    // bytes. A header this short is refused before the version is used to pick an offset.
    if (c.size < 4) {
        cur.Fail("the header is %u bytes long, too short for its version", c.size);
        return;
    }
    const uint32_t countAt = Header_RoomCountOffset(l.version);
    cur.Skip(4, "header start");
    cur.Str("file name", true);
    cur.Str("configuration name", true);
    if (l.version >= 8) {
        // These names lie at fixed distances from the chunk's start and exist from a certain
        // version on, so each gets a cursor of its own instead of reading on from the
        // configuration name.
        Cursor name(v, c, c.start + 40);
        name.Str("game name", true);
    }
    if (l.version >= 10) {
        Cursor display(v, c, c.start + 100);
        display.Str("display name", true);
    }
    Cursor rooms(v, c, c.start + countAt);
    const int32_t n = rooms.I32("room count");
    // A count of zero or below is accepted and means that no room order follows. The game-speed
    // block is then looked for right behind the count.
    if (n > 0) {
        // The product is taken in 64 bits because a count of 0x40000000 times 4 would be 0 in 32
        // bits and would pass. Once the test holds, the 32-bit product below cannot wrap.
        if (uint64_t(n) * 4 > uint64_t(c.end()) - rooms.pos()) {
            rooms.Fail("room count %d is too large for the header", n);
            return;
        }
        rooms.Skip(uint32_t(n) * 4, "room order");
    }
    if (l.version2 && l.version >= 14) rooms.Skip(44, "game speed");
}

void CheckOptions(DataFileView& v, const DataChunk& c) {
    Cursor cur(v, c, c.start);
    const int32_t marker = cur.I32("layout marker");
    // The sign of the first word tells two layouts apart: below zero, a version word and 52 bytes
    // of options follow; otherwise 34 words, 136 bytes. Both then go on to the same table of
    // constants.
    if (marker < 0) {
        if (cur.I32("layout version") != 2) return;  // ignored by the reader
        cur.Skip(52, "options");
    } else {
        cur.Skip(34 * 4, "options");
    }
    const uint32_t n = cur.Count("constant count", 8);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        cur.Str("constant name", true);
        cur.Str("constant value", true);
    }
}

void CheckLanguage(DataFileView& v, const DataChunk& c) {
    Cursor cur(v, c, c.start);
    cur.U32("language word 0");
    const int32_t entries = cur.I32("entry count");
    const int32_t languages = cur.I32("language count");
    if (entries < 1 || languages < 1) return;
    // The table is one name per language, then for each entry one word per language and two more.
    // With 10 entries and 3 languages that is 3 + 10 * 5 = 53 words, or 212 bytes.
    if ((uint64_t(languages) + uint64_t(entries) * (uint64_t(languages) + 2)) * 4 > uint64_t(c.end()) - cur.pos()) {
        cur.Fail("%d entries of %d languages do not fit in the chunk", entries, languages);
        return;
    }
    for (int32_t i = 0; i < languages; ++i) cur.Str("language name", true);
    // languages + 2 is computed in int and cannot overflow, because the test above has already
    // bounded languages by the number of words in the chunk.
    for (int64_t i = 0; i < int64_t(entries) * (languages + 2) && v.ok(); ++i) cur.Str("language text", true);
}

void CheckExtensions(DataFileView& v, const DataChunk& c) {
    // Three offset tables are nested: packages, their files and the files' functions. An inner
    // table begins where the fixed fields before it end, which is why p.pos() and f.pos() are
    // passed on. The minimum sizes include the inner count: a package is three name words and a
    // count, 16 bytes.
    OffsetTable(v, c, c.start, "package", 16, [&](uint32_t, uint32_t pkg) {
        Cursor p(v, c, pkg);
        p.Str("package name", true);
        p.Str("package text", true);
        p.Str("package text", true);
        OffsetTable(v, c, p.pos(), "extension file", 20, [&](uint32_t, uint32_t file) {
            Cursor f(v, c, file);
            f.Str("file name", true);
            f.Str("final function", true);
            f.Str("init function", true);
            f.U32("file kind");
            OffsetTable(v, c, f.pos(), "extension function", 24, [&](uint32_t, uint32_t fn) {
                Cursor x(v, c, fn);
                x.Str("function name", true);
                const uint32_t id = x.U32("function id");
                // The call tables are sized by the largest id: keep them small.
                if (v.ok() && id > kExtensionIdMax) x.Fail("extension function id %u is above %u", id, kExtensionIdMax);
                x.Skip(8, "function record");
                x.Str("external name", true);
                const uint32_t args = x.Count("argument count", 4);
                x.Skip(args * 4, "argument kinds");
            });
        });
    });
}

void CheckNamedTable(DataFileView& v, const DataChunk& c, const char* what, uint32_t minSize) {
    // Just the name is followed. The rest of the record has to fit by its minimum size, which the
    // caller gives: 4 for audio groups, 8 for scripts.
    OffsetTable(v, c, c.start, what, minSize, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("name", true);
    });
}

void CheckSounds(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "sound", 36, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("sound name", true);
        r.U32("kind");
        r.Str("sound type", true);
        r.Str("sound file name", true);
    });
}

void CheckAudio(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "audio entry", 4, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        // The length is the record's own first word, so skipping that many bytes is what tests the
        // audio data against the chunk.
        const uint32_t length = r.U32("audio length");
        r.Skip(length, "audio data");
    });
}

// One sprite record after its name.
void CheckSprite(DataFileView& v, const DataChunk& c, const Layout& l, Cursor& r) {
    const int32_t width = r.I32("width");
    const int32_t height = r.I32("height");
    // The name, width and height took the first 12 bytes, so this skip ends at 0x38 of the record,
    // where the frame count lies.
    r.Skip(0x38 - 12, "sprite fields");
    int32_t frames = r.I32("frame count");
    int32_t kind = 0;
    // A frame count of -1 is a marker, not a count: a sprite kind follows it. With any other value
    // the record is of kind 0 and the word is the count itself.
    if (frames == -1) {
        r.U32("unread word");
        kind = r.I32("sprite kind");
        if (l.version2) r.U32("playback speed");
        frames = 0;
    }
    if (kind == 0) {
        // After the marker the count was reset to 0, so in a version2 file the real one is read
        // here. Without version2 such a sprite has no frames.
        if (l.version2 && frames == 0) frames = r.I32("frame count");
        if (frames < 0 || uint64_t(frames) * 4 > uint64_t(c.end()) - r.pos()) {
            r.Fail("frame count %d does not fit in the chunk", frames);
            return;
        }
        // A frame is a reference into another chunk. It is tested against the TPAG chunk that
        // DataFile_Check looked up beforehand, so the order of the two chunks in the file does not
        // matter.
        for (int32_t i = 0; i < frames && v.ok(); ++i) r.PageEntryIn(l.tpag, "frame page entry");
        const int32_t masks = r.I32("mask count");
        if (masks > 0) {
            // Negative sizes must go before the sum below: a width of -1 cast to uint64_t and
            // increased by 7 wraps to 6, and 6 / 8 gives rows of 0 bytes, so any number of masks
            // would seem to fit.
            if (width < 0 || height < 0) {
                r.Fail("a sprite of %d x %d pixels cannot have masks", width, height);
                return;
            }
            // A mask keeps one bit per pixel and pads each row to whole bytes. Two masks of 10 x 5
            // pixels take 2 * 5 * ((10 + 7) / 8) = 20 bytes.
            const uint64_t bytes = uint64_t(masks) * uint64_t(height) * ((uint64_t(width) + 7) / 8);
            if (bytes > uint64_t(c.end()) - r.pos()) {
                r.Fail("%d masks of %d x %d pixels run past the end of the chunk", masks, width, height);
            }
        }
    } else if (kind == 2) {
        r.U32("unread word");
        // The three lengths are added up first, since the parts themselves begin after the two
        // texture-size words. A negative length has already failed the check and adds 0, so it
        // cannot make the sum wrap.
        uint64_t total = 0;
        for (int i = 0; i < 3; ++i) {
            const int32_t n = r.I32("skeleton part length");
            if (n < 0) r.Fail("skeleton part length %d is negative", n);
            total += uint64_t(n < 0 ? 0 : n);
        }
        r.Skip(8, "skeleton texture size");
        if (v.ok() && total > uint64_t(c.end()) - r.pos()) r.Fail("the skeleton data runs past the end of the chunk");
    } else if (kind == 1) {
        r.U32("unread word");
        // Vector_Read gets a bare pointer and a length instead of a cursor, so the position must
        // be known to be good before it is called.
        if (!v.ok()) return;
        // The payload has no length of its own: it may not run past the chunk.
        VectorData data;
        std::string error;
        // The payload is read here just to learn whether it can be read. The result stays in a
        // local and is dropped when the check returns.
        if (!Vector_Read(v.data() + r.pos(), size_t(c.end() - r.pos()), false, &data, &error)) {
            r.Fail("vector data: %s", error.c_str());
        }
    } else {
        r.Fail("unknown sprite kind %d", kind);
    }
}

void CheckSprites(DataFileView& v, const DataChunk& c, const Layout& l) {
    // 0x3C is the frame count's offset, 0x38, plus the word itself. Whatever follows depends on
    // the sprite's kind and is tested field by field in CheckSprite.
    OffsetTable(v, c, c.start, "sprite", 0x3C, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        const uint32_t name = r.Str("sprite name", true);
        CheckSprite(v, c, l, r);
        // The messages of CheckSprite do not tell which sprite they are about, so its name is put
        // in front. With a name offset of 0 the message stays as it is.
        if (!v.ok() && name) v.PrefixError(std::string("sprite ") + reinterpret_cast<const char*>(v.data() + name));
    });
}

void CheckBackgrounds(DataFileView& v, const DataChunk& c, const Layout& l) {
    OffsetTable(v, c, c.start, "background", 20, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("background name", true);
        r.Skip(12, "background flags");
        r.PageEntryIn(l.tpag, "background page entry");
        if (!l.version2) return;
        // The tile-set part exists in version2 files, and its fields are followed from tile-set
        // version 2 on. For a lower version nothing after the version word is checked.
        if (r.U32("tile-set version") < 2) return;
        r.Skip(20, "tile set");
        const int32_t framesPerTile = r.I32("frames per tile");
        const int32_t tiles = r.I32("tile count");
        r.Skip(12, "frame time");
        // The signs are tested before the casts. Two non-negative int32 values give at most (2^31
        // - 1)^2 * 4, just under 2^64, so the product cannot wrap. For 100 tiles of 4 frames it is
        // 1600 bytes.
        if (framesPerTile < 0 || tiles < 0 ||
            uint64_t(framesPerTile) * uint64_t(tiles) * 4 > uint64_t(c.end()) - r.pos()) {
            r.Fail("a tile frame table of %d x %d entries does not fit in the chunk", tiles, framesPerTile);
        }
    });
}

void CheckPaths(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "path", 20, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("path name", true);
        r.Skip(12, "path fields");
        // A point takes 12 bytes, and the record's minimum of 20 is the name, 12 bytes of fields
        // and this count.
        const uint32_t n = r.Count("point count", 12);
        r.Skip(n * 12, "path points");
    });
}

void CheckShaders(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "shader", 44, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("shader name", true);
        const uint32_t type = r.U32("shader type");
        for (int i = 0; i < 6; ++i) r.Str("shader source", true);
        r.Skip(8, "shader data blocks");
        const uint32_t n = r.Count("attribute count", 4);
        for (uint32_t i = 0; i < n && v.ok(); ++i) r.Str("attribute name", true);
        // The top bit of the type word says that a version word follows the attribute names;
        // without it the record ends there. Version 1 adds 32 bytes, version 2 and above 32 + 16 =
        // 48, and version 0 none.
        if (type & 0x80000000u) {
            const uint32_t version = r.U32("shader version");
            if (version >= 1) r.Skip(32, "shader blocks");
            if (version >= 2) r.Skip(16, "shader blocks");
        }
    });
}

void CheckFonts(DataFileView& v, const DataChunk& c, const Layout& l) {
    // The smallest chunk accepted holds the font count and the 512-byte table. This test also
    // keeps the subtraction below from wrapping around.
    if (c.size < 4 + 512) {
        Cursor(v, c, c.start).Fail("the chunk has no room for its 512-byte character table");
        return;
    }
    // The records are checked against a shortened copy of the chunk, so a font, glyph or kerning
    // list that reaches into the character table fails as if it had left the chunk. Of a 2000-byte
    // chunk, the first 1488 bytes are open to them.
    DataChunk records = c;
    records.size -= 512;  // the character table closes the chunk
    OffsetTable(v, records, c.start, "font", 44, [&](uint32_t, uint32_t rec) {
        Cursor r(v, records, rec);
        r.Str("font name", true);
        r.Str("font display name", true);
        r.Skip(20, "font fields");
        r.PageEntryIn(l.tpag, "font page entry");
        r.Skip(8, "font scale");
        OffsetTable(v, records, r.pos(), "glyph", 16, [&](uint32_t, uint32_t glyph) {
            // The kerning count is the upper half of the glyph's last word: 0x00030041 means 3
            // pairs, 12 bytes behind the glyph's 16. A 16-bit count times 4 cannot overflow.
            Cursor g(v, records, glyph + 12);
            const uint32_t kerning = g.U32("kerning count") >> 16;
            g.Skip(kerning * 4, "kerning pairs");
        });
    });
}

void CheckActionList(DataFileView& v, const DataChunk& c, uint32_t at) {
    Cursor r(v, c, at);
    const uint32_t n = r.Count("action count", 4);
    // An empty list is fine. Otherwise the first action record is followed and the later offsets
    // are not, so a reader that goes on to a second action needs this check widened first.
    if (n > 0) r.Record("action", 36, false);
}

void CheckTimeLines(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "time line", 8, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("time-line name", true);
        const uint32_t n = r.Count("moment count", 8);
        // A moment is a pair of words, its step and the offset of its action list. The list is
        // checked only when that offset has passed.
        for (uint32_t i = 0; i < n && v.ok(); ++i) {
            r.U32("moment step");
            const uint32_t list = r.Record("moment action list", 4, false);
            if (v.ok()) CheckActionList(v, c, list);
        }
    });
}

// Above every key code (255) and every event number of the other kinds.
constexpr uint32_t kMaxEventNumber = 256;

void CheckObjects(DataFileView& v, const DataChunk& c, const Layout& l) {
    // Both vectors are indexed by the object's place in the offset table, which is also what a
    // parent number refers to. They are filled while the records are checked and used afterwards,
    // since a parent may come later in the table than its child.
    std::vector<int32_t> parents;
    std::vector<bool> present;
    OffsetTable(v, c, c.start, "object", 32, [&](uint32_t index, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("object name", true);
        r.Skip(20, "object fields");
        const int32_t parent = r.I32("parent");
        r.U32("mask");
        if (l.version >= 6) {
            r.Skip(32, "physics fields");
            // The point count comes before the 12 bytes that version 9 adds, while the points come
            // after them. The count can therefore be tested against the chunk only once those
            // bytes are skipped.
            const int32_t points = r.I32("shape point count");
            if (l.version >= 9) r.Skip(12, "physics fields");
            if (points < 0 || uint64_t(points) * 8 > uint64_t(c.end()) - r.pos()) {
                r.Fail("shape point count %d does not fit in the chunk", points);
                return;
            }
            r.Skip(uint32_t(points) * 8, "shape points");
        }
        const uint32_t types = r.Count("event type count", 4);
        if (types > 12) {
            r.Fail("%u event types, at most 12 exist", types);
            return;
        }
        // The chunk's first word is the object count, the same word the outer offset table has
        // just read.
        const uint32_t objects = v.U32At(c.start);
        for (uint32_t t = 0; t < types && v.ok(); ++t) {
            const uint32_t list = r.Record("event list", 4, false);
            OffsetTable(v, c, list, "event", 8, [&](uint32_t, uint32_t ev) {
                // Event numbers size the object's event table: collision events are
                // numbered by object, every other kind by a key or event code.
                const int32_t number = int32_t(v.U32At(ev));
                // Type 4 is the collision event. In a game of 30 objects a collision event
                // numbered 30 fails, while an event of another type numbered 255 passes.
                const uint32_t limit = t == 4 ? objects : kMaxEventNumber;
                if (number >= 0 && uint32_t(number) >= limit) {
                    Cursor(v, c, ev).Fail("event number %d of type %u is out of range", number, t);
                    return;
                }
                // The action list is part of the event record and begins right after the number,
                // so there is no offset to follow.
                CheckActionList(v, c, ev + 4);
            });
        }
        // Zero offsets in the table are skipped, so the index can jump by more than one. The slots
        // in between get parent -1 and stay marked as not present.
        if (parents.size() <= index) {
            parents.resize(index + 1, -1);
            present.resize(index + 1, false);
        }
        parents[index] = parent;
        present[index] = true;
    });
    // A parent chain must end. One walk over all chains: an object is marked
    // while its chain is followed (1) and once that chain is known to end (2).
    std::vector<uint8_t> mark(parents.size(), 0);
    std::vector<size_t> path;
    for (size_t i = 0; i < parents.size() && v.ok(); ++i) {
        path.clear();
        // The walk stops at an object marked 2, whose chain is known to end, so no object is
        // walked twice. With parents 0 to 1, 1 to 2 and 2 to 0, the walk from 0 marks all three
        // and then meets 0 still marked 1: a loop.
        for (size_t p = i; mark[p] == 0;) {
            mark[p] = 1;
            path.push_back(p);
            const int32_t q = parents[p];
            // A negative number, one beyond the table or one whose slot holds no record ends the
            // chain. These are accepted here and do not count as damage.
            if (q < 0 || size_t(q) >= parents.size() || !present[size_t(q)]) break;
            if (mark[size_t(q)] == 1) {
                Cursor(v, c, c.start).Fail("the parent chain of object %zu loops", i);
                return;
            }
            p = size_t(q);
        }
        // The marks change to 2 only after the whole chain has ended. Doing it during the walk
        // would hide a loop.
        for (size_t k : path) mark[k] = 2;
    }
}

// A count-prefixed list of record offsets (0 for none), each record of at least size bytes.
void CheckRecordList(DataFileView& v, const DataChunk& c, uint32_t at, const char* what, uint32_t size) {
    if (!v.ok() || at == 0) return;
    Cursor lc(v, c, at);
    // The count is an argument, so it is read before Records runs, and the cursor then stands on
    // the first offset.
    lc.Records(lc.Count(what, 4), what, size);
}

// Every layer record of a room by its kind: the instance ids, the tile and
// sprite lists and a tilemap's width x height cells lie inside the chunk.
void CheckRoomLayers(DataFileView& v, const DataChunk& c, uint32_t list) {
    if (!v.ok() || list == 0) return;
    Cursor lc(v, c, list);
    const uint32_t n = lc.Count("room layer", 4);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        Cursor l(v, c, lc.Record("room layer", 36, false));
        // The cursor was built from the result of Record, so that result has to be tested before
        // the first field is read through it.
        if (!v.ok()) return;
        l.Str("layer name", true);
        l.Skip(4, "layer id");
        const int32_t kind = l.I32("layer kind");
        l.Skip(24, "layer fields");
        // The common part is 36 bytes and the data of the kind follows it directly. A layer of a
        // kind not listed here passes on its common part alone.
        if (kind == 1) {
            l.Skip(36, "background layer");
        } else if (kind == 2) {
            const uint32_t ids = l.Count("layer instance id", 4);
            l.Skip(ids * 4, "layer instance ids");
        } else if (kind == 3) {
            // The two offsets lie side by side, so both are read before either list is followed.
            // Either may be 0 for no list.
            const uint32_t tiles = l.Record("layer tile list", 4);
            const uint32_t sprites = l.Record("layer sprite list", 4);
            CheckRecordList(v, c, tiles, "layer tile", 48);
            if (!v.ok() || sprites == 0) continue;
            Cursor sc(v, c, sprites);
            const uint32_t count = sc.Count("layer sprite", 4);
            for (uint32_t k = 0; k < count && v.ok(); ++k) {
                Cursor s(v, c, sc.Record("layer sprite", 40, false));
                if (v.ok()) s.Str("layer sprite name", true);
            }
        } else if (kind == 4) {
            l.Skip(4, "tilemap tile set");
            const int32_t w = l.I32("tilemap width");
            const int32_t h = l.I32("tilemap height");
            if (!v.ok()) return;
            // A cell is 4 bytes, so a tilemap of 40 x 30 cells needs 4800 bytes after its height.
            if (w < 0 || h < 0 || uint64_t(uint32_t(w)) * uint64_t(uint32_t(h)) * 4 > uint64_t(c.end()) - l.pos()) {
                l.Fail("a tilemap of %d x %d cells does not fit in the chunk", w, h);
                return;
            }
        }
    }
}

void CheckRooms(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "room", 88, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("room name", true);
        r.Str("room caption", true);
        r.Skip(28, "room fields");
        // The upper half of the flags word is a signed format number: 0x00020001 gives 2. Values
        // from 0x8000 up turn negative and count as below 2, so no layer list is read for them.
        const int16_t format = static_cast<int16_t>(r.U32("room flags") >> 16);
        struct List {
            const char* what;
            uint32_t size;
            uint32_t most;
        };
        // The order must be that of the four list offsets in the room record, because the loop
        // reads one offset per row. The last number is the largest count allowed, and ~0u sets no
        // limit of its own.
        static const List kLists[4] = {{"room background", 40, 8}, {"room view", 56, 8}, {"room instance", 36, ~0u},
                                       {"room tile", 48, ~0u}};
        for (const List& list : kLists) {
            const uint32_t at = r.Record(list.what, 4, false);
            if (!v.ok()) return;
            Cursor lc(v, c, at);
            const uint32_t n = lc.Count(list.what, 4);
            if (n > list.most) {
                lc.Fail("%u %s records, at most %u fit the room", n, list.what, list.most);
                return;
            }
            lc.Records(n, list.what, list.size);
        }
        r.Skip(32, "room physics");
        // The layer list offset lies behind the 88 bytes that the offset table asked for. It is
        // read just for the formats that have it.
        if (format >= 2) CheckRoomLayers(v, c, r.Record("room layer list", 4));
    });
}

void CheckPageEntries(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "page entry", 22, [&](uint32_t, uint32_t rec) {
        if (rec & 1u) Cursor(v, c, rec).Fail("page entry offset %u is odd: page entries lie on even offsets", rec);
    });
}

void CheckTextures(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "texture", 8, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.U32("texture flags");
        // The image's length is not among the fields read here, so no more than its first byte is
        // required to lie in the chunk.
        r.Record("texture image", 1);
    });
}

void CheckStrings(DataFileView& v, const DataChunk& c) {
    Cursor cur(v, c, c.start);
    const uint32_t n = cur.Count("string count", 4);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t off = cur.Record("string", 4);
        // The table's offset points to 4 bytes that come before the text, so the text to test
        // starts at off + 4.
        if (off != 0 && !v.IsString(off + 4)) cur.Fail("string %u at %u is not terminated inside the file", i, off);
    }
}

}  // namespace

// The order matters: the header gives the layout, CODE gives the byte ranges, and then the chunks
// are checked in file order. The occurrence sites gathered from VARI and FUNC are compared last.
// The first failure ends the check, and sites may then be partly filled.
bool DataFile_Check(DataFileView& v, OccurrenceSites* sites) {
    if (!v.ok()) return false;
    if (!v.lengthMatches()) return true;  // nothing will be read
    Layout l;
    const DataChunk* header = nullptr;
    for (const DataChunk& c : v.chunks()) {
        if (!std::memcmp(c.tag, "GEN8", 4) || !std::memcmp(c.tag, "GEN7", 4) || !std::memcmp(c.tag, "GENL", 4)) {
            // Every layout hangs on the header's version: one header only.
            if (header) return Cursor(v, c, c.start).Fail("a second header chunk");
            header = &c;
            if (c.size >= 2) l.version = v.data()[c.start + 1];
            if (l.version >= 8 && c.size >= 48) l.version2 = int32_t(v.U32At(c.start + 44)) > 1;
        }
        // Bytecode is found, renumbered and patched in one CODE chunk.
        if (!std::memcmp(c.tag, "CODE", 4) && &c != v.Find("CODE")) return Cursor(v, c, c.start).Fail("a second CODE chunk");
    }
    l.tpag = v.Find("TPAG");
    l.code = v.Find("CODE");
    // A caller that does not want the sites passes null. They are then gathered in this local,
    // because the test for shared instructions needs them in any case.
    OccurrenceSites ownSites;
    CodeMap codeMap;
    codeMap.sites = sites ? sites : &ownSites;
    l.codeMap = &codeMap;
    // The chains of VARI and FUNC are checked against the bytecode, wherever CODE lies.
    if (l.code && l.code->size > 0) CheckCode(v, *l.code, l);
    if (!v.ok()) return false;
    using Fn = void (*)(DataFileView&, const DataChunk&, const Layout&);
    struct Checker {
        const char* tag;
        Fn fn;
    };
    // The lambdas have no captures, so they convert to plain function pointers and give checkers
    // without a layout the common signature. CODE is absent because it has been checked above. A
    // chunk whose tag is not listed passes without a check.
    static const Checker kCheckers[] = {
        {"GEN8", CheckHeader},
        {"GEN7", CheckHeader},
        {"GENL", CheckHeader},
        {"OPTN", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckOptions(v, c); }},
        {"LANG", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckLanguage(v, c); }},
        {"EXTN", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckExtensions(v, c); }},
        {"SOND", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckSounds(v, c); }},
        {"AGRP", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckNamedTable(v, c, "audio group", 4); }},
        {"SPRT", CheckSprites},
        {"BGND", CheckBackgrounds},
        {"PATH", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckPaths(v, c); }},
        {"SCPT", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckNamedTable(v, c, "script", 8); }},
        {"GLOB", [](DataFileView& v, const DataChunk& c, const Layout&) {
             Cursor r(v, c, c.start);
             r.Skip(r.Count("global code count", 4) * 4, "global code indices");
         }},
        {"SHDR", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckShaders(v, c); }},
        {"FONT", CheckFonts},
        {"TMLN", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckTimeLines(v, c); }},
        {"OBJT", CheckObjects},
        {"ROOM", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckRooms(v, c); }},
        {"TPAG", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckPageEntries(v, c); }},
        {"VARI", CheckVariables},
        {"FUNC", CheckFunctions},
        {"STRG", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckStrings(v, c); }},
        {"TXTR", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckTextures(v, c); }},
        {"AUDO", [](DataFileView& v, const DataChunk& c, const Layout&) { CheckAudio(v, c); }},
    };
    for (const DataChunk& c : v.chunks()) {
        if (c.size == 0) continue;
        for (const Checker& k : kCheckers) {
            if (std::memcmp(c.tag, k.tag, 4) == 0) k.fn(v, c, l);
        }
        if (!v.ok()) return false;
    }
    // This has to wait for the loop's end, as VARI and FUNC can come in either order and their
    // sites are compared with each other.
    CheckOccurrencesApart(v, l);
    return v.ok();
}
