// Reads the game's asset description with json-c. Every entry is checked as
// it is read; the first fault ends the load with the file, the entry and what
// was wrong, so a hand edit that breaks the description never yields a file.
#include "tools/game_description.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

#include "tools/placeholder_art.h"

namespace qbw {

namespace {

// json_object_put drops the one reference held on the root, which frees the whole tree. Pointers
// handed out by Field() or by array access are borrowed from that tree, so they must not outlive
// the JsonPtr.
struct JsonFree {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonFree>;

// Reads fields of one entry; the first fault is kept with its place.
class Reader {
public:
    // The string belongs to the caller, and its emptiness is the only record of success.
    // LoadGameDescription() clears it first and lets ReadFile() write to the same string, so an
    // unreadable file also turns ok() false.
    explicit Reader(std::string* error) : m_error(error) {}
    bool ok() const { return m_error->empty(); }
    void SetPlace(const std::string& place) { m_place = place; }
    bool Fail(const std::string& what) {
        // Later faults are often only consequences of the first, such as a fallback value failing
        // a range check, so they never replace it. The result is false either way, which lets
        // callers write "return Fail(...)".
        if (ok()) *m_error = m_place + ": " + what;
        return false;
    }
    // A misspelt field would otherwise be dropped without a word.
    bool OnlyKeys(json_object* o, std::initializer_list<const char*> keys) {
        json_object_object_foreach(o, key, value) {
            (void)value;
            bool known = false;
            for (const char* k : keys) known = known || std::strcmp(k, key) == 0;
            if (!known) return Fail(std::string("unknown field \"") + key + "\"");
        }
        return true;
    }
    // Returns a borrowed pointer, or null when there is no usable value. An absent optional field
    // is no fault, but a field of the wrong type is one even when it is optional.
    json_object* Field(json_object* o, const char* key, json_type type, bool required) {
        json_object* v = nullptr;
        // An explicit JSON null counts as absent, so "sprite": null reads the same as leaving the
        // field out.
        if (!json_object_object_get_ex(o, key, &v) || json_object_is_type(v, json_type_null)) {
            if (required) Fail(std::string("\"") + key + "\" is missing");
            return nullptr;
        }
        // json-c parses 90 as an integer and 90.0 as a double, so a caller asking for a double
        // accepts both. The reverse does not hold: 3.0 is refused where an integer is wanted.
        if (!json_object_is_type(v, type) && !(type == json_type_double && json_object_is_type(v, json_type_int))) {
            Fail(std::string("\"") + key + "\" has the wrong type");
            return nullptr;
        }
        return v;
    }
    // The fallback is returned for a missing and for a mistyped field alike. With required set, a
    // missing field also records a fault, so the fallback then only lets the reading go on to its
    // end.
    int32_t Int(json_object* o, const char* key, int32_t fallback, bool required = false) {
        json_object* v = Field(o, key, json_type_int, required);
        return v ? json_object_get_int(v) : fallback;
    }
    bool Bool(json_object* o, const char* key, bool fallback) {
        json_object* v = Field(o, key, json_type_boolean, false);
        return v ? json_object_get_boolean(v) : fallback;
    }
    // An absent field and an empty text give the same result, and callers take empty to mean "not
    // given". The text is copied, because json-c keeps ownership of its buffer.
    std::string Str(json_object* o, const char* key, bool required = false) {
        json_object* v = Field(o, key, json_type_string, required);
        return v ? json_object_get_string(v) : std::string();
    }
    std::vector<std::string> Strings(json_object* o, const char* key, bool required = false) {
        std::vector<std::string> out;
        json_object* v = Field(o, key, json_type_array, required);
        // The test of v covers the missing field, which gives an empty list. After a bad element
        // the texts before it are still returned, so callers rely on ok() and not on the list.
        for (size_t i = 0; v && i < json_object_array_length(v); ++i) {
            json_object* s = json_object_array_get_idx(v, i);
            if (!json_object_is_type(s, json_type_string)) {
                Fail(std::string("\"") + key + "\" holds a value that is not text");
                break;
            }
            out.push_back(json_object_get_string(s));
        }
        return out;
    }
    // A fixed-length array of integers.
    bool Ints(json_object* o, const char* key, int32_t* out, size_t count, bool required) {
        json_object* v = Field(o, key, json_type_array, required);
        // Nothing has been written to out yet, so a caller's preset values survive an absent
        // field. A bad element further on leaves the earlier ones already overwritten.
        if (!v) return false;
        if (json_object_array_length(v) != count) return Fail(std::string("\"") + key + "\" needs " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            json_object* n = json_object_array_get_idx(v, i);
            if (!json_object_is_type(n, json_type_int)) return Fail(std::string("\"") + key + "\" holds a value that is not a whole number");
            out[i] = json_object_get_int(n);
        }
        return true;
    }

    // A fixed-length array of numbers.
    bool Reals(json_object* o, const char* key, double* out, size_t count, bool required) {
        json_object* v = Field(o, key, json_type_array, required);
        if (!v) return false;
        if (json_object_array_length(v) != count) return Fail(std::string("\"") + key + "\" needs " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            json_object* n = json_object_array_get_idx(v, i);
            // Unlike Ints(), this takes whole and fractional numbers mixed, so a scale of [1, 0.5]
            // is accepted.
            if (!json_object_is_type(n, json_type_int) && !json_object_is_type(n, json_type_double))
                return Fail(std::string("\"") + key + "\" holds a value that is not a number");
            out[i] = json_object_get_double(n);
        }
        return true;
    }

private:
    std::string* m_error;
    std::string m_place;
};

JsonPtr ReadFile(const std::string& path, std::string* error) {
    JsonPtr root(json_object_from_file(path.c_str()));
    // This overwrites whatever the string held, so callers must not come here with an earlier
    // fault still to report.
    if (!root) *error = path + ": cannot be read as JSON (" + json_util_get_last_err() + ")";
    return root;
}

// Calls fn(entry, position) for each entry of a top-level array, after checking
// that its "index" is its position.
template <typename Fn>
bool EachIndexed(Reader& r, json_object* list, const std::string& file, Fn fn) {
    if (!json_object_is_type(list, json_type_array)) {
        r.SetPlace(file);
        return r.Fail("the top level must be a list");
    }
    // Testing ok() on every round ends the list at the first fault, including one recorded inside
    // fn for the previous entry.
    for (size_t i = 0; i < json_object_array_length(list) && r.ok(); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        r.SetPlace(file + " entry " + std::to_string(i));
        if (!json_object_is_type(e, json_type_object)) return r.Fail("not an object");
        // The fallback -1 can equal no position. The ok() test below lets a missing index be
        // reported as missing and not as out of order.
        const int32_t index = r.Int(e, "index", -1, true);
        // The callbacks append one element per entry, so position, written index and place in the
        // table stay equal. If entry 3 is deleted by hand, the entry with index 4 moves to
        // position 3 and is refused here.
        if (r.ok() && index != static_cast<int32_t>(i)) return r.Fail("index " + std::to_string(index) + " is out of order");
        const std::string name = r.Str(e, "name", true);
        // Once the name is known it joins the place, so faults found inside fn name the entry as
        // well as its number.
        if (r.ok()) r.SetPlace(file + " entry " + std::to_string(i) + " (" + name + ")");
        if (r.ok()) fn(e, name);
    }
    return r.ok();
}

// Reads one of the indexed list files and hands each entry to fn.
template <typename Fn>
bool ReadList(Reader& r, const std::string& folder, const char* file, std::string* error, Fn fn) {
    // An earlier fault must stop here, before ReadFile() could replace its message with one about
    // this file.
    if (!r.ok()) return false;
    JsonPtr root = ReadFile(folder + "/" + file, error);
    // The tree is freed when this function returns, so fn has to copy what it keeps.
    return root && EachIndexed(r, root.get(), file, fn);
}

uint32_t ParseColour(Reader& r, const std::string& text) {
    unsigned rgb = 0;
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &rgb) != 1) {
        r.Fail("colour \"" + text + "\" is not #RRGGBB");
        return 0;
    }
    // Red and blue change places, leaving red in the lowest byte: "#FF8040" is read as 0xFF8040
    // and becomes 0x400000 | 0x8000 | 0xFF = 0x4080FF.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Reading carries on after a fault, since Reader keeps the first one. The loops over fonts and
// backgrounds do test ok() and stop early.
void ReadGame(Reader& r, json_object* root, GameDescription* g) {
    r.SetPlace("game.json");
    r.OnlyKeys(root, {"name", "window", "audio_groups", "fonts", "backgrounds", "shaders", "scripts"});
    g->name = r.Str(root, "name", true);
    int32_t window[2] = {640, 360};
    r.Ints(root, "window", window, 2, true);
    g->windowWidth = window[0];
    g->windowHeight = window[1];
    // The sounds' group numbers are checked against the length of this list, so game.json has to
    // be read before sounds.json.
    g->audioGroups = r.Strings(root, "audio_groups", true);
    g->shaders = r.Strings(root, "shaders", true);
    g->scripts = r.Strings(root, "scripts", true);
    json_object* fonts = r.Field(root, "fonts", json_type_array, true);
    for (size_t i = 0; fonts && i < json_object_array_length(fonts) && r.ok(); ++i) {
        json_object* f = json_object_array_get_idx(fonts, i);
        r.SetPlace("game.json font " + std::to_string(i));
        FontDesc d;
        r.OnlyKeys(f, {"name", "face", "size", "first", "last"});
        d.name = r.Str(f, "name", true);
        d.face = r.Str(f, "face", true);
        d.size = r.Int(f, "size", 12, true);
        d.first = r.Int(f, "first", 32);
        d.last = r.Int(f, "last", 127);
        // Both ends of the range are inclusive, so first equal to last describes a font of one
        // character. The upper limit is the largest character that fits in 16 bits.
        if (r.ok() && (d.size <= 0 || d.first < 0 || d.last < d.first || d.last > 0xFFFF)) r.Fail("size or character range out of range");
        g->fonts.push_back(d);
    }
    // This list may be left out, unlike the fonts, and the loop then does not run.
    json_object* bgs = r.Field(root, "backgrounds", json_type_array, false);
    for (size_t i = 0; bgs && i < json_object_array_length(bgs) && r.ok(); ++i) {
        json_object* b = json_object_array_get_idx(bgs, i);
        r.SetPlace("game.json background " + std::to_string(i));
        BackgroundDesc d;
        r.OnlyKeys(b, {"name", "size"});
        d.name = r.Str(b, "name", true);
        int32_t size[2] = {64, 64};
        r.Ints(b, "size", size, 2, true);
        d.width = size[0];
        d.height = size[1];
        g->backgrounds.push_back(d);
    }
}

void ReadSprite(Reader& r, json_object* e, SpriteDesc* s) {
    // "index" and "name" were already read by EachIndexed(), but they must be listed here or every
    // entry would be refused.
    r.OnlyKeys(e, {"index", "name", "size", "origin", "frames", "bbox", "art", "chosen"});
    int32_t v[4];
    if (r.Ints(e, "size", v, 2, true)) {
        s->width = v[0];
        s->height = v[1];
    }
    if (r.Ints(e, "origin", v, 2, true)) {
        s->xOrigin = v[0];
        s->yOrigin = v[1];
    }
    s->frames = r.Int(e, "frames", 1, true);
    // Without a size and a frame count that were really read, the range checks and the box below
    // would work on values the file never gave.
    if (!r.ok()) return;
    if (s->width <= 0 || s->height <= 0 || s->width > 2048 || s->height > 2048) r.Fail("size out of range");
    if (s->frames < 1 || s->frames > 1000) r.Fail("frame count out of range");
    // The box edges are inclusive pixel positions, so a 16 pixel wide sprite ends at 15. This
    // full-image box stands unless "bbox" replaces it below.
    s->right = s->width - 1;
    s->bottom = s->height - 1;
    s->art = r.Str(e, "art");
    if (s->art.empty()) s->art = "pattern";
    // The default goes through this check too, so "pattern" must stay a name that IsKnownArt()
    // accepts.
    if (!IsKnownArt(s->art)) r.Fail("unknown art \"" + s->art + "\"");
    s->chosen = r.Strings(e, "chosen");
    // This field may be a text or a list, and Field() accepts one type only, so it is looked up
    // directly. Absent or null leaves the pointer null, and neither branch below runs.
    json_object* box = nullptr;
    if (json_object_object_get_ex(e, "bbox", &box) && json_object_is_type(box, json_type_string)) {
        if (std::string(json_object_get_string(box)) != "empty") r.Fail("\"bbox\" must be four numbers or \"empty\"");
        s->boxGiven = s->boxEmpty = true;
        // An empty box: left past right and top past bottom.
        s->left = s->width - 1;
        s->top = s->height - 1;
        s->right = s->bottom = 0;
    } else if (box && r.Ints(e, "bbox", v, 4, false)) {
        s->boxGiven = true;
        s->left = v[0];
        s->top = v[1];
        s->right = v[2];
        s->bottom = v[3];
        // For a width of 16 the highest right edge is 15. Left may equal right, which is a box one
        // pixel wide.
        if (s->left < 0 || s->top < 0 || s->right >= s->width || s->bottom >= s->height || s->left > s->right || s->top > s->bottom)
            r.Fail("\"bbox\" lies outside the image");
    }
}

void ReadRoom(Reader& r, json_object* e, RoomDesc* room) {
    r.OnlyKeys(e, {"index", "name", "size", "size_chosen", "speed", "colour", "view", "design", "instances", "walls"});
    int32_t v[2];
    if (r.Ints(e, "size", v, 2, true)) {
        room->width = v[0];
        room->height = v[1];
    }
    room->speed = r.Int(e, "speed", 60, true);
    const std::string colour = r.Str(e, "colour");
    // Without a colour the room keeps the default of RoomDesc. ParseColour() would record a fault
    // for an empty text.
    if (!colour.empty()) room->colour = ParseColour(r, colour);
    // Giving the size is what turns the view on; there is no separate switch for it.
    if (r.Ints(e, "view", v, 2, false)) {
        room->view = true;
        room->viewWidth = v[0];
        room->viewHeight = v[1];
    }
    room->design = r.Str(e, "design");
    json_object* list = r.Field(e, "instances", json_type_array, true);
    for (size_t i = 0; list && i < json_object_array_length(list) && r.ok(); ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        InstanceDesc inst;
        // "authored" marks what the layout placed where nothing fixed the place.
        r.OnlyKeys(o, {"id", "object", "x", "y", "scale", "rotation", "code", "door", "authored", "authored_id"});
        inst.id = r.Int(o, "id", 0, true);
        inst.object = r.Str(o, "object", true);
        inst.x = r.Int(o, "x", 0, true);
        inst.y = r.Int(o, "y", 0, true);
        // Left unset on purpose of the test below: the values are used only when Reals() has
        // filled both.
        double scale[2];
        if (r.Reals(o, "scale", scale, 2, false)) {
            inst.scaleX = static_cast<float>(scale[0]);
            inst.scaleY = static_cast<float>(scale[1]);
        }
        // Asking for a double lets a rotation be written as 90 or 22.5. When it is absent, the
        // default of InstanceDesc stays.
        if (json_object* rotation = r.Field(o, "rotation", json_type_double, false)) {
            inst.rotation = static_cast<float>(json_object_get_double(rotation));
        }
        inst.code = r.Str(o, "code");
        inst.authored = r.Bool(o, "authored", false);
        inst.authoredId = r.Bool(o, "authored_id", false);
        // The presence of this object makes the instance a door. Its room name is only stored
        // here, because that room may stand later in the list; CheckReferences() looks it up.
        if (json_object* d = r.Field(o, "door", json_type_object, false)) {
            inst.isDoor = true;
            r.OnlyKeys(d, {"room", "x", "y", "no_partner"});
            inst.door.room = r.Str(d, "room", true);
            inst.door.x = r.Int(d, "x", 0, true);
            inst.door.y = r.Int(d, "y", 0, true);
            // The file states the exception, so a door that says nothing has a partner.
            inst.door.partner = !r.Bool(d, "no_partner", false);
        }
        // The comparison is strict, which also rules out a repeated id within the room. It makes
        // the last instance the one with the largest id, and CheckReferences() depends on that
        // when it places the wall ids.
        if (r.ok() && !room->instances.empty() && inst.id <= room->instances.back().id)
            r.Fail("instance " + std::to_string(inst.id) + " breaks the ascending id order");
        room->instances.push_back(inst);
    }
    // A room counts as walkable exactly when it has this object, and CheckReferences() looks at
    // walls only in such rooms.
    if (json_object* w = r.Field(e, "walls", json_type_object, false)) {
        room->walkable = true;
        r.OnlyKeys(w, {"object", "first_id", "cells"});
        room->walls.object = r.Str(w, "object", true);
        room->walls.firstId = r.Int(w, "first_id", 0, true);
        json_object* cells = r.Field(w, "cells", json_type_array, true);
        for (size_t i = 0; cells && i < json_object_array_length(cells) && r.ok(); ++i) {
            json_object* c = json_object_array_get_idx(cells, i);
            // Anything that is not a list gets length 0 and so falls into the length fault below.
            const size_t length = json_object_is_type(c, json_type_array) ? json_object_array_length(c) : 0;
            const std::string which = "wall run " + std::to_string(i);
            if (length != 4 && length != 5) {
                r.Fail(which + " needs four numbers: x, y, columns, rows (and may name its wall object)");
                break;
            }
            std::array<int32_t, 4> run{};
            for (size_t k = 0; k < 4; ++k) {
                json_object* n = json_object_array_get_idx(c, k);
                if (!json_object_is_type(n, json_type_int)) r.Fail(which + " holds a value that is not a whole number");
                run[k] = json_object_get_int(n);
            }
            // Position is in pixels and extent in cells: [64, 32, 3, 2] starts at 64, 32 and
            // covers three columns by two rows, six walls in all. A position of 48 leaves 16 over
            // and is refused.
            if (run[0] % 32 || run[1] % 32 || run[2] < 1 || run[3] < 1) r.Fail(which + " is off the 32-pixel grid or empty");
            // A run names its own wall object where it differs from the room's.
            std::string kind = room->walls.object;
            if (length == 5) {
                json_object* k = json_object_array_get_idx(c, 4);
                if (!json_object_is_type(k, json_type_string)) r.Fail(which + ": its fifth entry is not an object's name");
                kind = json_object_get_string(k);
            }
            // Runs and kinds are parallel lists. Both must grow together, since CheckReferences()
            // uses a run's position to find its kind.
            room->walls.runs.push_back(run);
            room->walls.kinds.push_back(kind);
        }
    }
}

template <typename T>
int FindByName(const std::vector<T>& list, const std::string& name) {
    // The first match wins when a name occurs twice, and -1 means none. The position found is also
    // the entry's "index" in its file, as EachIndexed() enforces.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// What is wrong with a room's wall object (empty when nothing): it must be
// an object of the game that descends from oParWall.
std::string WallObjectFault(const GameDescription& g, const std::string& name) {
    const int object = g.FindObject(name);
    if (object < 0) return "unknown wall object " + name;
    // The walk begins at the parent, so oParWall is looked for among the ancestors and not in the
    // object itself.
    int at = g.FindObject(g.objects[static_cast<size_t>(object)].parent);
    // A chain of parents is no longer than the list of objects.
    for (size_t steps = 0; at >= 0 && steps < g.objects.size(); ++steps) {
        // Counting the steps ends the walk even when parents form a ring, such as A under B under
        // A; the object is then reported as no wall object.
        if (g.objects[static_cast<size_t>(at)].name == "oParWall") return std::string();
        at = g.FindObject(g.objects[static_cast<size_t>(at)].parent);
    }
    return name + " is no wall object";
}

// Names that refer to other tables, and ids that must be unique in the game.
bool CheckReferences(GameDescription* g, std::string* error) {
    // The Reader's place is not used here, so each message has to spell out its own file and
    // entry.
    auto fail = [&](const std::string& what) {
        *error = what;
        return false;
    };
    // These lookups wait until every table is read, because a parent may stand later in the list
    // than its child. An empty name means none and is skipped.
    for (const ObjectDesc& o : g->objects) {
        if (!o.parent.empty() && g->FindObject(o.parent) < 0) return fail("objects.json (" + o.name + "): unknown parent " + o.parent);
        if (!o.sprite.empty() && g->FindSprite(o.sprite) < 0) return fail("objects.json (" + o.name + "): unknown sprite " + o.sprite);
        if (!o.mask.empty() && g->FindSprite(o.mask) < 0) return fail("objects.json (" + o.name + "): unknown mask " + o.mask);
    }
    // One set serves the whole game, holding described instances and wall cells of all rooms, so
    // an id may not recur even in another room.
    std::set<int32_t> ids;
    for (const RoomDesc& room : g->rooms) {
        for (const InstanceDesc& inst : room.instances) {
            const std::string where = "rooms.json (" + room.name + ") instance " + std::to_string(inst.id);
            if (g->FindObject(inst.object) < 0) return fail(where + ": unknown object " + inst.object);
            if (inst.isDoor && g->FindRoom(inst.door.room) < 0) return fail(where + ": unknown room " + inst.door.room);
            // insert() reports through its second value whether the id was new, so a repeat is
            // found in the same step that records it.
            if (inst.id < 100000 || !ids.insert(inst.id).second) return fail(where + ": id below 100000 or used twice");
        }
        if (!room.walkable) continue;
        // The room's own wall object is checked even when every run names a different one.
        if (const std::string fault = WallObjectFault(*g, room.walls.object); !fault.empty())
            return fail("rooms.json (" + room.name + "): " + fault);
        for (size_t i = 0; i < room.walls.runs.size(); ++i) {
            const auto& run = room.walls.runs[i];
            if (const std::string fault = WallObjectFault(*g, room.walls.kinds[i]); !fault.empty()) {
                return fail("rooms.json (" + room.name + ") wall run " + std::to_string(i) + " at " + std::to_string(run[0]) +
                            ", " + std::to_string(run[1]) + ": " + fault);
            }
        }
    }
    // A second pass, so that the described ids of all rooms are in the set before any wall id is
    // tried. A clash between the two is then always reported against the wall id.
    for (const RoomDesc& room : g->rooms) {
        if (!room.walkable) continue;
        // Wall ids are counted up cell by cell and carry on from run to run. With a first id of
        // 100200, a run of 3 by 2 takes 100200 to 100205 and the next run starts at 100206.
        int32_t id = room.walls.firstId;
        for (const auto& run : room.walls.runs) {
            for (int32_t n = 0; n < run[2] * run[3]; ++n, ++id) {
                if (!ids.insert(id).second) return fail("rooms.json (" + room.name + "): wall id " + std::to_string(id) + " used twice");
            }
        }
        // The last described instance has the room's largest id, so this one comparison puts all
        // the wall ids after the described ones.
        if (!room.instances.empty() && room.walls.firstId <= room.instances.back().id)
            return fail("rooms.json (" + room.name + "): wall ids must follow the described instances");
    }
    return true;
}

}  // namespace

int GameDescription::FindObject(const std::string& n) const { return FindByName(objects, n); }
int GameDescription::FindSprite(const std::string& n) const { return FindByName(sprites, n); }
int GameDescription::FindRoom(const std::string& n) const { return FindByName(rooms, n); }

// The result in g is complete only when this returns true. After a fault it may hold the entries
// read up to that point, including the faulty one.
bool LoadGameDescription(const std::string& folder, GameDescription* g, std::string* error) {
    error->clear();
    *g = GameDescription();
    Reader r(error);
    JsonPtr game = ReadFile(folder + "/game.json", error);
    if (!game) return false;
    // No test is needed after this call: if it recorded a fault, each ReadList() below returns at
    // once without opening its file.
    ReadGame(r, game.get(), g);

    ReadList(r, folder, "objects.json", error, [&](json_object* e, const std::string& name) {
        ObjectDesc o;
        r.OnlyKeys(e, {"index", "name", "parent", "sprite", "mask", "depth", "visible", "solid", "persistent", "events"});
        o.name = name;
        o.parent = r.Str(e, "parent");
        // Parent, sprite and mask stay as names here; the sprites have not even been read yet.
        o.sprite = r.Str(e, "sprite");
        o.mask = r.Str(e, "mask");
        o.depth = r.Int(e, "depth", 0);
        o.visible = r.Bool(e, "visible", true);
        o.solid = r.Bool(e, "solid", false);
        o.persistent = r.Bool(e, "persistent", false);
        // An object without events must still say so with an empty list.
        o.events = r.Strings(e, "events", true);
        g->objects.push_back(o);
    });

    ReadList(r, folder, "sprites.json", error, [&](json_object* e, const std::string& name) {
        SpriteDesc s;
        s.name = name;
        ReadSprite(r, e, &s);
        g->sprites.push_back(s);
    });

    ReadList(r, folder, "sounds.json", error, [&](json_object* e, const std::string& name) {
        SoundDesc s;
        r.OnlyKeys(e, {"index", "name", "kind", "group", "placeholder"});
        s.name = name;
        const std::string kind = r.Str(e, "kind", true);
        if (kind != "wav" && kind != "music") r.Fail("kind must be \"wav\" or \"music\"");
        s.music = kind == "music";
        s.group = r.Int(e, "group", 0);
        // Group 0 is the default but still has to exist, so with an empty "audio_groups" list
        // every sound is refused.
        if (r.ok() && (s.group < 0 || static_cast<size_t>(s.group) >= g->audioGroups.size())) r.Fail("unknown audio group");
        // Only whether the text is there matters; the text itself is not kept.
        s.unnamed = !r.Str(e, "placeholder").empty();
        g->sounds.push_back(s);
    });

    ReadList(r, folder, "rooms.json", error, [&](json_object* e, const std::string& name) {
        RoomDesc room;
        room.name = name;
        ReadRoom(r, e, &room);
        g->rooms.push_back(room);
    });
    // The references are checked only after a read without faults, because the check takes
    // complete tables and ascending instance ids for granted.
    return r.ok() && CheckReferences(g, error);
}

}  // namespace qbw
