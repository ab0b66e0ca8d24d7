// Reading atlases and skeleton JSON (formats in docs/skeleton_format.md).
// Every name a record refers to is resolved here, and the work of a read is
// bounded by the text itself: no count is taken from it before its items.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/skeleton/skeleton_kit.h"

namespace sk {
namespace {

// Holds the hooks that both halves of loading depend on. File reads go through readFile, a parsed
// atlas hands each page to createTexture, and the atlas destructor hands pages to disposeTexture.
// SetHost has to run before either ReadFile function, which otherwise fails with "cannot read";
// parsing text already in memory works with no hooks, and then no textures are made. An atlas is
// read before the skeleton that uses it, because attachments are tied to its regions during the
// skeleton read.
Host g_host;

// Returns false so that a bool parser can report and leave in one statement; functions that return
// a pointer ignore the result and return null themselves. A null error pointer is allowed and
// drops the text.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Carriage returns count as blanks, so text with CRLF line ends reads the same as text with LF. A
// string of blanks alone gives an empty one.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// "a,b" as two whole numbers of at most six digits each.
bool Pair(const std::string& v, int* a, int* b) {
    // The last conversion catches leftovers: "12, 34" converts two items and passes, "12, 34x"
    // converts three and fails, "12" converts one and fails. A seventh digit also fails, as it is
    // neither the comma nor the end. Negative numbers pass here and are refused by the caller.
    char tail = 0;
    return std::sscanf(v.c_str(), "%6d , %6d %c", a, b, &tail) == 2;
}

}  // namespace

// The struct is copied. An atlas keeps no hooks of its own, so its destructor uses whichever host
// is set at that moment.
void SetHost(const Host& host) { g_host = host; }

// A search in order, so the first region wins where a name repeats. The pointer belongs to the
// atlas and dies with it.
AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    for (const auto& r : regions) {
        if (r->name == name) return r.get();
    }
    return nullptr;
}

// Pages that show one image share its texture: each id is disposed once.
Atlas::~Atlas() {
    // With ownsTextures off, or no hook, the textures stay with the host.
    if (!ownsTextures || !g_host.disposeTexture) return;
    std::unordered_set<int> disposed;
    for (auto& p : pages) {
        // Only ids other than 0 enter the set. With ids 5, 5, 0, 0 the hook runs for the first
        // page and for both pages without a texture, so it has to accept a page whose id is 0.
        if (p->rendererObject != 0 && !disposed.insert(p->rendererObject).second) continue;
        g_host.disposeTexture(p.get());
    }
}

// Walks the text line by line as "key: value", keeping the current page and region as the target
// of later lines. Textures and coordinates come only after the whole text has parsed. On an error
// the half-built atlas is destroyed, so the dispose hook can be handed pages that never got a
// texture.
std::unique_ptr<Atlas> Atlas_ReadText(const char* text, size_t length, const std::string& folder, std::string* error) {
    auto atlas = std::make_unique<Atlas>();
    AtlasRegion* region = nullptr;
    size_t at = 0;
    int line = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n') ++end;
        const std::string row = Trim(std::string(text + at, end - at));
        // Steps over the newline. On a last line without one this passes length, which ends the
        // loop.
        at = end + 1;
        ++line;
        // Blank lines are skipped after being counted, so the line numbers in errors match the
        // text.
        if (row.empty()) continue;
        // The first colon splits the line, so a value may hold more of them.
        const size_t colon = row.find(':');
        if (colon == std::string::npos) {
            Fail(error, "atlas line " + std::to_string(line) + " has no key");
            return nullptr;
        }
        const std::string key = Trim(row.substr(0, colon)), value = Trim(row.substr(colon + 1));
        int a = 0, b = 0;
        if (key == "page") {
            atlas->pages.push_back(std::make_unique<AtlasPage>());
            atlas->pages.back()->name = value;
            // Until the next region line, a size belongs to the page just opened.
            region = nullptr;
        } else if (atlas->pages.empty()) {
            Fail(error, "atlas line " + std::to_string(line) + " comes before any page");
            return nullptr;
        } else if (key == "region") {
            atlas->regions.push_back(std::make_unique<AtlasRegion>());
            region = atlas->regions.back().get();
            region->name = value;
            // Pages are held by pointer, so this address stays good while the vector grows.
            region->page = atlas->pages.back().get();
        } else if ((key == "size" || key == "xy") && Pair(value, &a, &b) && a >= 0 && b >= 0) {
            // One "size" key serves both: with no region open it sets the page's size, otherwise
            // the region's. An "xy" before the page's first region is accepted and stored nowhere.
            if (!region && key == "size") atlas->pages.back()->width = a, atlas->pages.back()->height = b;
            else if (region && key == "size") region->width = a, region->height = b;
            else if (region) region->x = a, region->y = b;
        } else {
            Fail(error, "atlas line " + std::to_string(line) + " is not understood");
            return nullptr;
        }
    }
    if (atlas->pages.empty()) {
        Fail(error, "the atlas has no page");
        return nullptr;
    }
    // Runs before the coordinates are worked out, so a width or height the hook writes into the
    // page is the one they are divided by. The folder is joined as it is and must already end in
    // its slash.
    for (auto& p : atlas->pages) {
        if (g_host.createTexture) g_host.createTexture(p.get(), (folder + p->name).c_str());
    }
    for (auto& r : atlas->regions) {
        // A page size of 0 counts as 1, which keeps the division defined. On a 256 x 128 page, a
        // region at 64, 32 of size 64 x 64 gets u 0.25, v 0.25, u2 0.5 and v2 0.75.
        const float w = float(r->page->width > 0 ? r->page->width : 1), h = float(r->page->height > 0 ? r->page->height : 1);
        r->u = float(r->x) / w, r->v = float(r->y) / h;
        r->u2 = float(r->x + r->width) / w, r->v2 = float(r->y + r->height) / h;
    }
    return atlas;
}

std::unique_ptr<Atlas> Atlas_ReadFile(const std::string& path, std::string* error) {
    std::string bytes;
    // A missing hook and a failed read give the same error.
    if (!g_host.readFile || !g_host.readFile(path.c_str(), &bytes)) {
        Fail(error, "cannot read " + path);
        return nullptr;
    }
    // Page images are looked for beside the atlas: "ui/hero.atlas" gives the folder "ui/", and a
    // bare file name gives none. The slash is kept because the page name is appended directly.
    const size_t slash = path.find_last_of("/\\");
    return Atlas_ReadText(bytes.data(), bytes.size(), slash == std::string::npos ? "" : path.substr(0, slash + 1), error);
}

namespace {

// Gives null when o is not an object or the key is missing. json-c represents JSON null as a null
// pointer, so a null member reads as absent too. The result is borrowed from the tree and is good
// only until the root is released.
json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// The fallback also covers a member of the wrong type: "x": "5" is a string and yields the
// fallback, not 5. Whole numbers are a separate type in json-c and are accepted.
float Number(json_object* o, const char* key, float fallback) {
    json_object* v = Member(o, key);
    return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))
               ? float(json_object_get_double(v))
               : fallback;
}

// Absent and not a string both give an empty result, so callers treat them alike. The text is
// copied and outlives the tree.
std::string Text(json_object* o, const char* key) {
    json_object* v = Member(o, key);
    return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
}

// An array member (empty when absent); false when present but not an array.
bool Array(json_object* o, const char* key, json_object** out) {
    *out = Member(o, key);
    return !*out || json_object_is_type(*out, json_type_array);
}

// Counting null as empty lets callers loop over an absent list without a test of its own.
size_t Length(json_object* a) { return a ? json_object_array_length(a) : 0; }

// Appends to out. An absent member succeeds and adds nothing, so a caller that needs values checks
// the size afterwards. On failure out keeps the numbers read before the bad item.
bool Floats(json_object* o, const char* key, std::vector<float>* out) {
    json_object* a;
    if (!Array(o, key, &a)) return false;
    for (size_t i = 0; i < Length(a); ++i) {
        json_object* v = json_object_array_get_idx(a, i);
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) return false;
        out->push_back(float(json_object_get_double(v)));
    }
    return true;
}

// Names are found through maps filled as the items are read; where a name
// repeats, the first item of that name is the one found, as a search in
// order would find it.
using NameIndex = std::unordered_map<std::string, int>;

// Gives -1 for an unknown name; callers test for that before using the index.
int Find(const NameIndex& index, const std::string& name) {
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

// Turns one JSON tree into one SkeletonData. Each pass fills a name index that later passes look
// things up in, so a name can refer only to what has already been read. A reader serves a single
// Read, which gives its data away.
class JsonReader {
public:
    // emplace leaves an existing entry alone, so the first region of a name is kept, just as
    // Atlas::FindRegion would pick it. With no atlas the index stays empty, and every attachment
    // except a bounding box then fails to load.
    JsonReader(Atlas* atlas, std::string* error) : m_atlas(atlas), m_error(error) {
        if (!atlas) return;
        for (size_t i = 0; i < atlas->regions.size(); ++i) m_regions.emplace(atlas->regions[i]->name, int(i));
    }
    std::unique_ptr<SkeletonData> Read(json_object* root);

private:
    bool Bones(json_object* root);
    bool Slots(json_object* root);
    bool Skins(json_object* root);
    bool Attachment_(json_object* o, int slot, const std::string& name, Skin* skin);
    bool Animations(json_object* root);
    bool Err(const std::string& text) { return Fail(m_error, text); }

    // Borrowed, not owned; the regions of finished attachments point into it.
    Atlas* m_atlas;
    std::string* m_error;
    // Positions in m_data->bones, m_data->slots and the atlas's regions, in that order.
    NameIndex m_bones, m_slots, m_regions;
    std::unique_ptr<SkeletonData> m_data = std::make_unique<SkeletonData>();
};

// Looks each parent up among the bones already indexed, which is what puts parents before
// children. A bone that names itself or a later bone is refused.
bool JsonReader::Bones(json_object* root) {
    json_object* bones;
    if (!Array(root, "bones", &bones) || Length(bones) == 0) return Err("the skeleton has no bones");
    for (size_t i = 0; i < Length(bones); ++i) {
        json_object* o = json_object_array_get_idx(bones, i);
        BoneData b;
        b.name = Text(o, "name");
        const std::string parent = Text(o, "parent");
        if (!parent.empty()) {
            b.parent = Find(m_bones, parent);
            if (b.parent < 0) return Err("bone " + b.name + ": parent " + parent + " is not an earlier bone");
        } else if (i > 0) {
            // The first bone cannot name a parent either, as the index is still empty then. Bone 0
            // is therefore the single root that Skeleton::Root returns.
            return Err("bone " + b.name + " has no parent; only the first bone is the root");
        }
        b.length = Number(o, "length", 0);
        b.x = Number(o, "x", 0);
        b.y = Number(o, "y", 0);
        b.rotation = Number(o, "rotation", 0);
        b.scaleX = Number(o, "scaleX", 1);
        b.scaleY = Number(o, "scaleY", 1);
        // Added after the parent lookup, so a bone is not yet visible to itself. A repeated name
        // keeps its own place in the list, but references go to the first bone of that name.
        m_bones.emplace(b.name, int(i));
        m_data->bones.push_back(std::move(b));
    }
    return true;
}

// An absent list is accepted and gives a skeleton without slots.
bool JsonReader::Slots(json_object* root) {
    json_object* slots;
    if (!Array(root, "slots", &slots)) return Err("slots is not a list");
    for (size_t i = 0; i < Length(slots); ++i) {
        json_object* o = json_object_array_get_idx(slots, i);
        SlotData s;
        s.name = Text(o, "name");
        // Needs Bones to have run. Skeleton's constructor indexes its bones with this value
        // unchecked.
        s.bone = Find(m_bones, Text(o, "bone"));
        if (s.bone < 0) return Err("slot " + s.name + " names no bone");
        // Kept as a name and not checked here; SetSlotsToSetupPose looks it up in the skins and
        // leaves the slot empty when neither has it.
        s.attachment = Text(o, "attachment");
        std::vector<float> colour;
        // No color leaves the slot's default of 1, 1, 1, 1; any other count than four is an error.
        if (!Floats(o, "color", &colour) || (!colour.empty() && colour.size() != 4)) {
            return Err("slot " + s.name + ": color is not four numbers");
        }
        if (colour.size() == 4) s.r = colour[0], s.g = colour[1], s.b = colour[2], s.a = colour[3];
        m_slots.emplace(s.name, int(i));
        m_data->slots.push_back(std::move(s));
    }
    return true;
}

// Builds one attachment and checks it in full before the skin receives it, so the posing code can
// index its arrays without checks. For a skinned mesh the bones must already be loaded.
bool JsonReader::Attachment_(json_object* o, int slot, const std::string& name, Skin* skin) {
    auto a = std::make_unique<Attachment>();
    a->name = name;
    a->path = Text(o, "path");
    // The path names the atlas region and the name is the key within the skin, so two attachments
    // can share one picture. Without a path the name serves as both.
    if (a->path.empty()) a->path = name;
    const std::string type = Text(o, "type");
    a->kind = type.empty() || type == "region" ? kRegion
              : type == "boundingbox"          ? kBoundingBox
              : type == "mesh"                 ? kMesh
              : type == "skinnedmesh"          ? kSkinnedMesh
                                               : -1;
    if (a->kind < 0) return Err("attachment " + name + " has an unknown type " + type);
    a->x = Number(o, "x", 0), a->y = Number(o, "y", 0), a->rotation = Number(o, "rotation", 0);
    a->scaleX = Number(o, "scaleX", 1), a->scaleY = Number(o, "scaleY", 1);
    a->width = Number(o, "width", 0), a->height = Number(o, "height", 0);
    // A bounding box is never drawn and needs no region.
    if (a->kind != kBoundingBox) {
        const int region = Find(m_regions, a->path);
        // An index of 0 or more exists only if there is an atlas, so m_atlas is not null here. The
        // pointer reaches into that atlas, and this reader leaves SkeletonData::atlas empty, so
        // the caller must keep the atlas alive as long as the data.
        a->region = region < 0 ? nullptr : m_atlas->regions[size_t(region)].get();
        if (!a->region) return Err("attachment " + name + ": the atlas has no region " + a->path);
    }
    if (!Floats(o, "vertices", &a->vertices)) return Err("attachment " + name + ": vertices are not numbers");
    if (a->kind == kRegion) {
        RegionAttachment_UpdateOffset(a.get());
    } else if (a->kind == kBoundingBox) {
        // Needs whole x, y pairs and at least three of them.
        if (a->vertices.size() % 2 || a->vertices.size() < 6) return Err("bounding box " + name + " is not a polygon");
    } else {
        json_object* tris;
        // uvs come in pairs and triangle corners in threes. The uvs decide how many vertices the
        // mesh has, and the other arrays are checked against that.
        if (!Floats(o, "uvs", &a->meshUvs) || a->meshUvs.size() % 2 || !Array(o, "triangles", &tris) || Length(tris) % 3) {
            return Err("mesh " + name + ": uvs or triangles are malformed");
        }
        const size_t count = a->VertexCount();
        if (a->kind == kMesh && a->vertices.size() != count * 2) return Err("mesh " + name + ": vertices and uvs differ");
        if (a->kind == kSkinnedMesh) {
            // Per vertex a bone count, then bone, x, y, weight for each bone.
            size_t at = 0, n = 0;
            while (at < a->vertices.size()) {
                const float bones = a->vertices[at++];
                // Written as "not at least 1" so that a NaN fails too. A vertex on two bones takes
                // nine floats: the count 2, then two groups of four. With at now 1, 1 + 8 must not
                // pass the end. A count with a fraction is cut to a whole number, and the posing
                // code has to cut it the same way to stay in step.
                if (!(bones >= 1) || bones > 64 || at + size_t(bones) * 4 > a->vertices.size()) {
                    return Err("skinned mesh " + name + ": weights are malformed");
                }
                for (size_t k = 0; k < size_t(bones); ++k, at += 4) {
                    const float bone = a->vertices[at];
                    // The posing code uses this as an index without a test. Cutting off a fraction
                    // can only lower it, so it stays in range.
                    if (!(bone >= 0) || bone >= float(m_data->bones.size())) return Err("skinned mesh " + name + " names no bone");
                }
                ++n;
            }
            // Posing writes one x, y pair for each record, into a buffer sized from the uvs; an
            // extra record would write past its end.
            if (n != count) return Err("skinned mesh " + name + ": vertices and uvs differ");
        }
        for (size_t i = 0; i < Length(tris); ++i) {
            const int v = json_object_get_int(json_object_array_get_idx(tris, i));
            if (v < 0 || size_t(v) >= count) return Err("mesh " + name + ": a triangle corner names no vertex");
            a->triangles.push_back(uint16_t(v));
        }
        // Corners are stored in 16 bits, where 65536 would wrap to 0. A mesh that large is refused
        // here, after the loop, so no wrapped corner is ever kept; at the limit the highest corner
        // is 65535.
        if (count > 65536) return Err("mesh " + name + " has more than 65536 vertices");
    }
    // Keyed by slot index and name, the pair Skin::Get searches for.
    skin->attachments[{slot, name}] = std::move(a);
    return true;
}

// Each skin maps slot name, then attachment name, to an attachment. Slots must be loaded first, as
// their names become indexes here.
bool JsonReader::Skins(json_object* root) {
    json_object* skins;
    if (!Array(root, "skins", &skins)) return Err("skins is not a list");
    for (size_t i = 0; i < Length(skins); ++i) {
        json_object* o = json_object_array_get_idx(skins, i);
        auto skin = std::make_unique<Skin>();
        skin->name = Text(o, "name");
        json_object* slots = Member(o, "attachments");
        if (slots && !json_object_is_type(slots, json_type_object)) return Err("skin " + skin->name + ": attachments are not a map");
        if (slots) {
            json_object_object_foreach(slots, slotName, perSlot) {
                const int slot = Find(m_slots, slotName);
                if (slot < 0 || !json_object_is_type(perSlot, json_type_object)) {
                    return Err("skin " + skin->name + " names no slot " + slotName);
                }
                json_object_object_foreach(perSlot, name, att) {
                    if (!Attachment_(att, slot, name, skin.get())) return false;
                }
            }
        }
        m_data->skins.push_back(std::move(skin));
    }
    const std::string def = Text(root, "defaultSkin");
    // Without a "defaultSkin" member the skin called "default" is used. If no such skin exists the
    // pointer stays null without an error, and SetSlotsToSetupPose allows for that.
    m_data->defaultSkin = m_data->FindSkin(def.empty() ? "default" : def);
    return true;
}

// Makes one timeline for each bone and kind of key that has keys. A bone entry that is not an
// object holds no lists and adds nothing.
bool JsonReader::Animations(json_object* root) {
    json_object* list;
    if (!Array(root, "animations", &list)) return Err("animations is not a list");
    for (size_t i = 0; i < Length(list); ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        auto anim = std::make_unique<Animation>();
        anim->name = Text(o, "name");
        json_object* bones = Member(o, "bones");
        if (bones && !json_object_is_type(bones, json_type_object)) return Err("animation " + anim->name + ": bones are not a map");
        if (bones) {
            json_object_object_foreach(bones, boneName, lines) {
                const int bone = Find(m_bones, boneName);
                if (bone < 0) return Err("animation " + anim->name + " names no bone " + boneName);
                static const char* const kTypes[3] = {"rotate", "translate", "scale"};
                for (int type = 0; type < 3; ++type) {
                    json_object* keys;
                    if (!Array(lines, kTypes[type], &keys)) return Err("animation " + anim->name + ": keys are not a list");
                    // Animation::Apply reads the first key without a test, so a timeline must
                    // never be empty.
                    if (Length(keys) == 0) continue;
                    Timeline t;
                    t.bone = bone;
                    t.type = type;
                    for (size_t k = 0; k < Length(keys); ++k) {
                        json_object* key = json_object_array_get_idx(keys, k);
                        const float time = Number(key, "time", 0);
                        // A time without end would give the animation no length to count frames in.
                        if (!std::isfinite(time)) return Err("animation " + anim->name + ": a key time is not a finite number");
                        // Equal times are allowed: with keys at 0, 1, 1 the value jumps at 1.
                        // Going backwards is refused because KeyAt does a binary search.
                        if (time < 0 || (!t.times.empty() && time < t.times.back())) {
                            return Err("animation " + anim->name + ": key times do not ascend");
                        }
                        t.times.push_back(time);
                        // Rotation stores one value a key, the others two; Apply steps through the
                        // array by the same rule.
                        if (type == 0) {
                            t.values.push_back(Number(key, "angle", 0));
                        } else {
                            // A missing value must change nothing. Scale keys multiply the setup
                            // scale, so theirs is 1; translate keys are added, so theirs is 0.
                            t.values.push_back(Number(key, "x", type == 2 ? 1.0f : 0.0f));
                            t.values.push_back(Number(key, "y", type == 2 ? 1.0f : 0.0f));
                        }
                        // The duration is the latest key time over all the bone timelines, and
                        // stays 0 for an animation without keys.
                        if (time > anim->duration) anim->duration = time;
                    }
                    anim->timelines.push_back(std::move(t));
                }
            }
        }
        m_data->animations.push_back(std::move(anim));
    }
    return true;
}

std::unique_ptr<SkeletonData> JsonReader::Read(json_object* root) {
    if (!root || !json_object_is_type(root, json_type_object)) {
        Err("the skeleton is not a JSON object");
        return nullptr;
    }
    // The order matters: slots and animations look up bones, and skins look up slots and check
    // bone indexes. The first failure stops the chain, so *error holds its reason.
    if (!Bones(root) || !Slots(root) || !Skins(root) || !Animations(root)) return nullptr;
    return std::move(m_data);
}

}  // namespace

std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, size_t length, Atlas* atlas, std::string* error) {
    // json-c takes the length as an int, so a longer text could not be passed on intact.
    if (length > size_t(INT32_MAX)) {
        Fail(error, "the skeleton text is too long");
        return nullptr;
    }
    json_tokener* tok = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tok, text, int(length));
    // Text that breaks off early gives no root, and a malformed one gives an error; both count as
    // not JSON.
    const bool whole = root && json_tokener_get_error(tok) == json_tokener_success;
    json_tokener_free(tok);
    if (!whole) {
        if (root) json_object_put(root);
        Fail(error, "the skeleton text is not JSON");
        return nullptr;
    }
    JsonReader reader(atlas, error);
    std::unique_ptr<SkeletonData> data = reader.Read(root);
    // The data has copied every name and number by now, so the tree can go whether or not the read
    // succeeded.
    json_object_put(root);
    return data;
}

std::unique_ptr<SkeletonData> SkeletonData_ReadFile(const std::string& path, Atlas* atlas, std::string* error) {
    std::string bytes;
    if (!g_host.readFile || !g_host.readFile(path.c_str(), &bytes)) {
        Fail(error, "cannot read " + path);
        return nullptr;
    }
    return SkeletonData_ReadJson(bytes.data(), bytes.size(), atlas, error);
}

}  // namespace sk
