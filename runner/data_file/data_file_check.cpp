// The structural check of every chunk, run once before any reader: readers
// and the in-place fix-ups may then follow offsets without testing them again.
#include <cstring>
#include <string>
#include <vector>

#include "runner/data_file/data_file_view.h"
#include "runner/data_file/game_header.h"

namespace {

struct Layout {
    int version = 0;        // bytecode version of the header
    bool version2 = false;  // header major version above 1
    const DataChunk* tpag = nullptr;
    const DataChunk* code = nullptr;
};

// A u32 count and that many offsets of records of at least minSize bytes; calls each(i, offset).
template <typename Each>
void OffsetTable(DataFileView& v, const DataChunk& c, uint32_t at, const char* what, uint32_t minSize, Each each) {
    Cursor cur(v, c, at);
    const uint32_t n = cur.Count((std::string(what) + " count").c_str(), 4);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t off = cur.Record(what, minSize);
        if (off != 0 && v.ok()) each(i, off);
    }
}

void CheckHeader(DataFileView& v, const DataChunk& c, const Layout& l) {
    Cursor cur(v, c, c.start);
    if (c.size < 4) {
        cur.Fail("the header is %u bytes long, too short for its version", c.size);
        return;
    }
    const uint32_t countAt = Header_RoomCountOffset(l.version);
    cur.Skip(4, "header start");
    cur.Str("file name", true);
    cur.Str("configuration name", true);
    if (l.version >= 8) {
        Cursor name(v, c, c.start + 40);
        name.Str("game name", true);
    }
    if (l.version >= 10) {
        Cursor display(v, c, c.start + 100);
        display.Str("display name", true);
    }
    Cursor rooms(v, c, c.start + countAt);
    const int32_t n = rooms.I32("room count");
    if (n > 0) {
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
    if ((uint64_t(languages) + uint64_t(entries) * (uint64_t(languages) + 2)) * 4 > uint64_t(c.end()) - cur.pos()) {
        cur.Fail("%d entries of %d languages do not fit in the chunk", entries, languages);
        return;
    }
    for (int32_t i = 0; i < languages; ++i) cur.Str("language name", true);
    for (int64_t i = 0; i < int64_t(entries) * (languages + 2) && v.ok(); ++i) cur.Str("language text", true);
}

void CheckExtensions(DataFileView& v, const DataChunk& c) {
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
                x.Skip(12, "function record");
                x.Str("external name", true);
                const uint32_t args = x.Count("argument count", 4);
                x.Skip(args * 4, "argument kinds");
            });
        });
    });
}

void CheckNamedTable(DataFileView& v, const DataChunk& c, const char* what, uint32_t minSize) {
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
        const uint32_t length = r.U32("audio length");
        r.Skip(length, "audio data");
    });
}

void CheckSprites(DataFileView& v, const DataChunk& c, const Layout& l) {
    OffsetTable(v, c, c.start, "sprite", 0x3C, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("sprite name", true);
        const int32_t width = r.I32("width");
        const int32_t height = r.I32("height");
        r.Skip(0x38 - 12, "sprite fields");
        int32_t frames = r.I32("frame count");
        int32_t kind = 0;
        if (frames == -1) {
            r.U32("unread word");
            kind = r.I32("sprite kind");
            if (l.version2) r.U32("playback speed");
            frames = 0;
        }
        if (kind == 0) {
            if (l.version2 && frames == 0) frames = r.I32("frame count");
            if (frames < 0 || uint64_t(frames) * 4 > uint64_t(c.end()) - r.pos()) {
                r.Fail("frame count %d does not fit in the chunk", frames);
                return;
            }
            for (int32_t i = 0; i < frames && v.ok(); ++i) r.RecordIn(l.tpag, "frame page entry", 22);
            const int32_t masks = r.I32("mask count");
            if (masks > 0) {
                if (width < 0 || height < 0) {
                    r.Fail("a sprite of %d x %d pixels cannot have masks", width, height);
                    return;
                }
                const uint64_t bytes = uint64_t(masks) * uint64_t(height) * ((uint64_t(width) + 7) / 8);
                if (bytes > uint64_t(c.end()) - r.pos()) {
                    r.Fail("%d masks of %d x %d pixels run past the end of the chunk", masks, width, height);
                }
            }
        } else if (kind == 2) {
            r.U32("unread word");
            uint64_t total = 0;
            for (int i = 0; i < 3; ++i) {
                const int32_t n = r.I32("skeleton part length");
                if (n < 0) r.Fail("skeleton part length %d is negative", n);
                total += uint64_t(n < 0 ? 0 : n);
            }
            r.Skip(8, "skeleton texture size");
            if (v.ok() && total > uint64_t(c.end()) - r.pos()) r.Fail("the skeleton data runs past the end of the chunk");
        } else if (kind != 1) {
            r.Fail("unknown sprite kind %d", kind);
        }
    });
}

void CheckBackgrounds(DataFileView& v, const DataChunk& c, const Layout& l) {
    OffsetTable(v, c, c.start, "background", 20, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("background name", true);
        r.Skip(12, "background flags");
        r.RecordIn(l.tpag, "background page entry", 22);
        if (!l.version2) return;
        if (r.U32("tile-set version") < 2) return;
        r.Skip(20, "tile set");
        const int32_t framesPerTile = r.I32("frames per tile");
        const int32_t tiles = r.I32("tile count");
        r.Skip(12, "frame time");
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
        if (type & 0x80000000u) {
            const uint32_t version = r.U32("shader version");
            if (version >= 1) r.Skip(32, "shader blocks");
            if (version >= 2) r.Skip(16, "shader blocks");
        }
    });
}

void CheckFonts(DataFileView& v, const DataChunk& c, const Layout& l) {
    if (c.size < 4 + 512) {
        Cursor(v, c, c.start).Fail("the chunk has no room for its 512-byte character table");
        return;
    }
    DataChunk records = c;
    records.size -= 512;  // the character table closes the chunk
    OffsetTable(v, records, c.start, "font", 44, [&](uint32_t, uint32_t rec) {
        Cursor r(v, records, rec);
        r.Str("font name", true);
        r.Str("font display name", true);
        r.Skip(20, "font fields");
        r.RecordIn(l.tpag, "font page entry", 22);
        r.Skip(8, "font scale");
        OffsetTable(v, records, r.pos(), "glyph", 16, [&](uint32_t, uint32_t glyph) {
            Cursor g(v, records, glyph + 12);
            const uint32_t kerning = g.U32("kerning count") >> 16;
            g.Skip(kerning * 4, "kerning pairs");
        });
    });
}

void CheckActionList(DataFileView& v, const DataChunk& c, uint32_t at) {
    Cursor r(v, c, at);
    const uint32_t n = r.Count("action count", 4);
    if (n > 0) r.Record("action", 36, false);
}

void CheckTimeLines(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "time line", 8, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("time-line name", true);
        const uint32_t n = r.Count("moment count", 8);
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
        const uint32_t objects = v.U32At(c.start);
        for (uint32_t t = 0; t < types && v.ok(); ++t) {
            const uint32_t list = r.Record("event list", 4, false);
            OffsetTable(v, c, list, "event", 8, [&](uint32_t, uint32_t ev) {
                // Event numbers size the object's event table: collision events are
                // numbered by object, every other kind by a key or event code.
                const int32_t number = int32_t(v.U32At(ev));
                const uint32_t limit = t == 4 ? objects : kMaxEventNumber;
                if (number >= 0 && uint32_t(number) >= limit) {
                    Cursor(v, c, ev).Fail("event number %d of type %u is out of range", number, t);
                    return;
                }
                CheckActionList(v, c, ev + 4);
            });
        }
        if (parents.size() <= index) {
            parents.resize(index + 1, -1);
            present.resize(index + 1, false);
        }
        parents[index] = parent;
        present[index] = true;
    });
    // A parent chain must end: at most one step per object.
    for (size_t i = 0; i < parents.size() && v.ok(); ++i) {
        int32_t p = parents[i];
        size_t steps = 0;
        while (p >= 0 && size_t(p) < parents.size() && present[size_t(p)]) {
            if (++steps > parents.size()) {
                Cursor(v, c, c.start).Fail("the parent chain of object %zu loops", i);
                break;
            }
            p = parents[size_t(p)];
        }
    }
}

void CheckRooms(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "room", 88, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("room name", true);
        r.Str("room caption", true);
        r.Skip(28, "room fields");
        const int16_t format = static_cast<int16_t>(r.U32("room flags") >> 16);
        struct List {
            const char* what;
            uint32_t size;
            uint32_t most;
        };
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
            for (uint32_t i = 0; i < n && v.ok(); ++i) lc.Record(list.what, list.size, false);
        }
        r.Skip(32, "room physics");
        if (format >= 2) r.Record("room layer list", 4);
    });
}

void CheckPageEntries(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "page entry", 22, [](uint32_t, uint32_t) {});
}

void CheckTextures(DataFileView& v, const DataChunk& c) {
    OffsetTable(v, c, c.start, "texture", 8, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.U32("texture flags");
        r.Record("texture image", 1);
    });
}

void CheckStrings(DataFileView& v, const DataChunk& c) {
    Cursor cur(v, c, c.start);
    const uint32_t n = cur.Count("string count", 4);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t off = cur.Record("string", 4);
        if (off != 0 && !v.IsString(off + 4)) cur.Fail("string %u at %u is not terminated inside the file", i, off);
    }
}

void CheckCode(DataFileView& v, const DataChunk& c, const Layout& l) {
    const bool newLayout = l.version > 14;
    OffsetTable(v, c, c.start, "code entry", newLayout ? 20 : 8, [&](uint32_t, uint32_t rec) {
        Cursor r(v, c, rec);
        r.Str("code name", true);
        const uint32_t length = r.U32("bytecode length");
        uint64_t at = r.pos();
        if (newLayout) {
            r.U32("code fields");
            at = uint64_t(r.pos()) + int64_t(r.I32("bytecode offset"));
        }
        if (at < c.start || at + length > c.end()) r.Fail("the bytecode at %llu (%u bytes) lies outside the chunk", (unsigned long long)at, length);
    });
}

// Walks an occurrence chain the way binding will patch it.
void CheckChain(DataFileView& v, const DataChunk& c, const Layout& l, const char* name, uint32_t count,
                uint32_t first, int distanceBits) {
    if (count == 0) return;
    Cursor r(v, c, c.start);
    if (!l.code || uint64_t(count) * 8 > l.code->size) {
        r.Fail("%u occurrences of %s do not fit in the CODE chunk", count, name);
        return;
    }
    uint64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (at < l.code->start || at + 8 > l.code->end()) {
            r.Fail("occurrence %u of %s at %llu lies outside the CODE chunk", i, name, (unsigned long long)at);
            return;
        }
        const uint32_t word = v.U32At(uint32_t(at + 4));
        int64_t distance = int32_t(word);
        if (distanceBits < 32) distance = int32_t(word << (32 - distanceBits)) >> (32 - distanceBits);
        at = uint64_t(int64_t(at) + distance);
    }
}

const char* NameAt(DataFileView& v, uint32_t off) {
    return v.IsString(off) ? reinterpret_cast<const char*>(v.data() + off) : "?";
}

void CheckVariables(DataFileView& v, const DataChunk& c, const Layout& l) {
    const bool newLayout = l.version > 14;
    Cursor r(v, c, c.start);
    if (newLayout) {
        // The counts size the global object and every instance: a slot per byte of the file is already absurd.
        static const char* const kCounts[3] = {"global variable count", "instance variable count", "local variable count"};
        for (const char* what : kCounts) {
            const uint32_t n = r.U32(what);
            if (v.ok() && n > v.size()) r.Fail("%s %u is larger than the file", what, n);
        }
    }
    const uint32_t entrySize = newLayout ? 20 : 12;
    while (v.ok() && uint64_t(r.pos()) + entrySize <= c.end()) {
        const uint32_t name = r.Str("variable name", true);
        if (newLayout) r.Skip(8, "variable scope and id");
        const uint32_t count = r.U32("occurrence count");
        const uint32_t first = r.U32("first occurrence");
        if (v.ok()) CheckChain(v, c, l, NameAt(v, name), count, first, newLayout ? 28 : 29);
    }
}

void CheckFunctions(DataFileView& v, const DataChunk& c, const Layout& l) {
    const bool newLayout = l.version > 14;
    Cursor r(v, c, c.start);
    uint32_t n = newLayout ? r.Count("function count", 12) : c.size / 12;
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t name = r.Str("function name", true);
        const uint32_t count = r.U32("occurrence count");
        const uint32_t first = r.U32("first occurrence");
        if (v.ok()) CheckChain(v, c, l, NameAt(v, name), count, first, 32);
    }
    if (!newLayout || !v.ok()) return;
    const uint32_t codes = r.Count("code-locals count", 8);
    for (uint32_t i = 0; i < codes && v.ok(); ++i) {
        const uint32_t locals = r.Count("local count", 8);
        r.Str("code name", true);
        for (uint32_t k = 0; k < locals && v.ok(); ++k) {
            r.U32("local index");
            r.Str("local name", true);
        }
    }
}

}  // namespace

bool DataFile_Check(DataFileView& v) {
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
    }
    l.tpag = v.Find("TPAG");
    l.code = v.Find("CODE");
    using Fn = void (*)(DataFileView&, const DataChunk&, const Layout&);
    struct Checker {
        const char* tag;
        Fn fn;
    };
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
        {"CODE", CheckCode},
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
    return true;
}
