// Posing: bones' world transforms, animations applied on tracks with
// cross-fades, attachments' world vertices and the bounds of a pose (the
// maths are written down in docs/skeleton_format.md).
#include <algorithm>
#include <cmath>

#include "platform/skeleton/skeleton_kit.h"

namespace sk {
namespace {

// One switch shared by all skeletons, read only in UpdateWorldTransform. A frame runs in a fixed
// order: AnimationState::Update advances the clocks, Apply writes the bones' local values,
// UpdateWorldTransform turns those into world matrices, and only then do the vertex functions and
// Bounds::Update give current results. Skipping the world step leaves them working from the
// previous pose.
bool g_yDown = false;
constexpr float kDegRad = 3.14159265358979f / 180.0f;

}  // namespace

// Existing world transforms keep the old direction until each skeleton is updated again.
void Bone_SetYDown(bool yDown) { g_yDown = yDown; }

Attachment* Skin::Get(int slot, const std::string& name) const {
    auto it = attachments.find({slot, name});
    return it == attachments.end() ? nullptr : it->second.get();
}

// Scales about the centre, then turns, then moves, so the bone transform is all that remains at
// draw time. Call it again after changing the size, scale, rotation, position or region.
void RegionAttachment_UpdateOffset(Attachment* a) {
    const float w2 = a->width / 2 * a->scaleX, h2 = a->height / 2 * a->scaleY;
    const float c = std::cos(a->rotation * kDegRad), s = std::sin(a->rotation * kDegRad);
    // c1 bottom left, c2 top left, c3 top right, c4 bottom right (y down).
    const float corners[8] = {-w2, h2, -w2, -h2, w2, -h2, w2, h2};
    for (int i = 0; i < 4; ++i) {
        const float px = corners[2 * i], py = corners[2 * i + 1];
        // With width 10, height 4, rotation 90 and no offset, c1 starts at -5, 2 and ends at -2,
        // -5.
        a->offset[2 * i] = a->x + c * px - s * py;
        a->offset[2 * i + 1] = a->y + s * px + c * py;
    }
    const AtlasRegion* r = a->region;
    const float u = r ? r->u : 0, v = r ? r->v : 0, u2 = r ? r->u2 : 1, v2 = r ? r->v2 : 1;
    // Same corner order as the offsets, so c1 at the bottom left takes u, v2. Without a region the
    // whole 0 to 1 range is used.
    const float uvs[8] = {u, v2, u, v, u2, v, u2, v2};
    std::copy(uvs, uvs + 8, a->uvs);
}

// The first bone wins where names repeat, matching the loader's index; the other Find methods here
// work the same way.
int SkeletonData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name == name) return int(i);
    }
    return -1;
}

int SkeletonData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].name == name) return int(i);
    }
    return -1;
}

Animation* SkeletonData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations) {
        if (a->name == name) return a.get();
    }
    return nullptr;
}

Skin* SkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins) {
        if (s->name == name) return s.get();
    }
    return nullptr;
}

// a and c are the world direction of the bone's own x axis. With a 0 and c 2 this gives 90; the
// result lies between -180 and 180.
float Bone::WorldRotation() const { return std::atan2(c, a) / kDegRad; }
// The length of the transformed x axis. It is never negative, so a mirrored bone reports the same
// scale as an unmirrored one.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Resets the local values only; the world matrix follows at the next UpdateWorldTransform.
void Bone::SetToSetupPose() {
    x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
}

// Keeps pointers into the data, which must outlive the skeleton and keep its bone and slot lists
// unchanged.
Skeleton::Skeleton(SkeletonData* d) : data(d) {
    // Sized once, before any address is taken: parents, slots and drawOrder point into these
    // vectors. Resizing them later would leave those pointers dangling, and a copied skeleton
    // would still point into the original.
    bones.resize(d->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &d->bones[i];
        bones[i].parent = d->bones[i].parent >= 0 ? &bones[size_t(d->bones[i].parent)] : nullptr;
        bones[i].SetToSetupPose();
    }
    slots.resize(d->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &d->slots[i];
        slots[i].bone = &bones[size_t(d->slots[i].bone)];
        drawOrder.push_back(&slots[i]);
    }
    // No skin is chosen yet, so attachments can come only from the default skin.
    SetSlotsToSetupPose();
}

Bone* Skeleton::FindBone(const std::string& name) {
    const int i = data->FindBone(name);
    return i < 0 ? nullptr : &bones[size_t(i)];
}

// One pass is enough because a parent's matrix is finished before its children read it.
void Skeleton::UpdateWorldTransform() {
    for (Bone& bone : bones) {
        const float r = bone.rotation * kDegRad, cs = std::cos(r), sn = std::sin(r);
        // The local matrix, rotation times scale. With rotation 90, scaleX 2 and scaleY 1 it is la
        // 0, lb -1, lc 2, ld 0, so the x axis points along y at double length.
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        if (const Bone* p = bone.parent) {
            // The bone's position is a point in its parent's space, so it goes through the
            // parent's whole matrix, scale and flips included.
            bone.worldX = p->a * bone.x + p->b * bone.y + p->worldX;
            bone.worldY = p->c * bone.x + p->d * bone.y + p->worldY;
            bone.a = p->a * la + p->b * lc;
            bone.b = p->a * lb + p->b * ld;
            bone.c = p->c * la + p->d * lc;
            bone.d = p->c * lb + p->d * ld;
            continue;
        }
        // The root takes the skeleton's place and flips; y up mirrors y.
        float bx = bone.x, by = bone.y;
        bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
        // Negates the position and the matrix row together, which mirrors everything below the
        // root, as children build on its matrix.
        if (flipX) bx = -bx, bone.a = -bone.a, bone.b = -bone.b;
        // Mirrors y when flipY equals g_yDown. With y up and no flip it mirrors; with y down and
        // no flip it leaves y alone; turning flipY on reverses either case.
        if (flipY != !g_yDown) by = -by, bone.c = -bone.c, bone.d = -bone.d;
        // The skeleton's own place is added after the flips, so it mirrors about that point and
        // does not move.
        bone.worldX = x + bx;
        bone.worldY = y + by;
    }
}

void Skeleton::SetSkinByName(const std::string& name) {
    // An unknown name keeps the current skin. Slots hold their old attachments until
    // SetSlotsToSetupPose is called.
    if (Skin* s = data->FindSkin(name)) skin = s;
}

void Skeleton::SetSlotsToSetupPose() {
    for (Slot& s : slots) {
        s.r = s.data->r, s.g = s.data->g, s.b = s.data->b, s.a = s.data->a;
        s.attachment = nullptr;
        if (s.data->attachment.empty()) continue;
        // Skins are keyed by slot index, which is found here from the slot's place in the vector.
        const int index = int(&s - slots.data());
        // The chosen skin comes first and the default fills its gaps, so a skin need hold only
        // what differs. When neither has the name the slot stays empty.
        if (skin) s.attachment = skin->Get(index, s.data->attachment);
        if (!s.attachment && data->defaultSkin) s.attachment = data->defaultSkin->Get(index, s.data->attachment);
    }
}

void RegionAttachment_ComputeWorldVertices(const Attachment& a, const Bone& bone, float* out) {
    for (int i = 0; i < 4; ++i) {
        const float x = a.offset[2 * i], y = a.offset[2 * i + 1];
        out[2 * i] = x * bone.a + y * bone.b + bone.worldX;
        out[2 * i + 1] = x * bone.c + y * bone.d + bone.worldY;
    }
}

void MeshAttachment_ComputeWorldVertices(const Attachment& a, const Slot& slot, const Skeleton& skeleton, float* out) {
    if (a.kind != kSkinnedMesh) {
        const Bone& bone = *slot.bone;
        // Meshes and bounding boxes follow their slot's bone alone, and each pair lands at the
        // same place in out.
        for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
            const float x = a.vertices[i], y = a.vertices[i + 1];
            out[i] = x * bone.a + y * bone.b + bone.worldX;
            out[i + 1] = x * bone.c + y * bone.d + bone.worldY;
        }
        return;
    }
    // Weighted sums over each vertex's bones (proved to exist at load).
    size_t at = 0, v = 0;
    while (at < a.vertices.size()) {
        // Cuts the count to a whole number exactly as the loader's check does; reading it
        // differently would put every later record out of step.
        const size_t count = size_t(a.vertices[at++]);
        float wx = 0, wy = 0;
        for (size_t k = 0; k < count; ++k, at += 4) {
            const Bone& b = skeleton.bones[size_t(a.vertices[at])];
            const float x = a.vertices[at + 1], y = a.vertices[at + 2], w = a.vertices[at + 3];
            // Each bone places its own copy of the vertex and the weights blend them: world x of
            // 10 and 20 at 0.5 each gives 15. Weights are used as given, so a sum below 1 pulls
            // the vertex toward the world origin.
            wx += (x * b.a + y * b.b + b.worldX) * w;
            wy += (x * b.c + y * b.d + b.worldY) * w;
        }
        out[2 * v] = wx, out[2 * v + 1] = wy;
        ++v;
    }
}

namespace {

// The key index at or before t (0 before the first).
size_t KeyAt(const std::vector<float>& times, float t) {
    // Finds the first key later than t and steps back one. For times 0, 1, 2 and t 1 it gives 1;
    // among keys at one time it picks the last.
    const auto it = std::upper_bound(times.begin(), times.end(), t);
    return it == times.begin() ? 0 : size_t(it - times.begin()) - 1;
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

// Changes only the bones that have timelines; the others keep their values, even those left by an
// earlier animation. With alpha below 1 the result builds on what the bone holds, so the order of
// calls matters.
void Animation::Apply(Skeleton* skeleton, float t, bool loop, float alpha) const {
    // With duration 2, a time of 5 becomes 1 and a time of 2 becomes 0. The test for a duration
    // above 0 matters, as fmod by 0 gives NaN.
    if (loop && duration > 0) t = std::fmod(t, duration);
    for (const Timeline& line : timelines) {
        Bone& bone = skeleton->bones[size_t(line.bone)];
        const size_t k = KeyAt(line.times, t);
        const size_t n = line.type == 0 ? 1 : 2;
        float v[2];
        // Before the first key its value holds, and from the last key on that one does, so an
        // animation that does not loop stays at its end. A timeline with one key always comes
        // here.
        if (t <= line.times[0] || k + 1 >= line.times.size()) {
            const size_t at = t <= line.times[0] ? 0 : line.times.size() - 1;
            for (size_t i = 0; i < n; ++i) v[i] = line.values[at * n + i];
        } else {
            const float span = line.times[k + 1] - line.times[k];
            // With keys of 10 at time 1 and 30 at time 3, t 1.5 gives f 0.25 and a value of 15.
            const float f = span > 0 ? (t - line.times[k]) / span : 0;
            for (size_t i = 0; i < n; ++i) v[i] = Lerp(line.values[k * n + i], line.values[(k + 1) * n + i], f);
        }
        const BoneData& s = *bone.data;
        if (line.type == 0) {
            // Keys are relative to the setup pose. With setup 10, key 30, current rotation 20 and
            // alpha 0.25, the target is 40 and the bone gets 25.
            bone.rotation = Lerp(bone.rotation, s.rotation + v[0], alpha);
        } else if (line.type == 1) {
            bone.x = Lerp(bone.x, s.x + v[0], alpha);
            bone.y = Lerp(bone.y, s.y + v[1], alpha);
        } else {
            // Scale keys multiply: setup 2 with key 1.5 aims at 3.
            bone.scaleX = Lerp(bone.scaleX, s.scaleX * v[0], alpha);
            bone.scaleY = Lerp(bone.scaleY, s.scaleY * v[1], alpha);
        }
    }
}

void AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
    Animation* a = data->FindAnimation(from);
    Animation* b = data->FindAnimation(to);
    // A name the data does not know is ignored without notice.
    if (!a || !b) return;
    // One entry is kept for a pair, so setting it again replaces the duration. The direction
    // counts: a fade from walk to run says nothing of run to walk.
    for (Mix& m : mixes) {
        if (m.from == a && m.to == b) {
            m.duration = duration;
            return;
        }
    }
    mixes.push_back({a, b, duration});
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    for (const Mix& m : mixes) {
        if (m.from == from && m.to == to) return m.duration;
    }
    // An unlisted pair has no fade, and SetAnimation then switches at once.
    return 0;
}

TrackEntry* AnimationState::SetAnimation(int track, Animation* animation, bool loop) {
    // The upper limit bounds how far one call can grow the list.
    if (track < 0 || track > 1000) return nullptr;
    // Tracks skipped over are created null, which the loops below allow for.
    if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    if (const TrackEntry* old = tracks[size_t(track)].get()) {
        entry->mixDuration = data->GetMix(old->animation, animation);
        // previous is set only for a fade longer than 0, which keeps the division in Apply
        // defined. A fade the old entry was still in is dropped; only its main animation carries
        // on.
        if (entry->mixDuration > 0) entry->previous = old->animation, entry->previousTime = old->time;
    }
    tracks[size_t(track)] = std::move(entry);
    // The entry belongs to the track and is freed when the track is set again or cleared.
    return tracks[size_t(track)].get();
}

void AnimationState::ClearTrack(int track) {
    // The place stays in the list as null, so other tracks keep their numbers. Bones keep the
    // values last applied.
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
}

void AnimationState::Update(float seconds) {
    for (auto& t : tracks) {
        if (!t) continue;
        t->time += seconds;
        // The outgoing animation keeps moving while it fades.
        t->previousTime += seconds;
        t->mixTime += seconds;
        // Ending the fade at this point keeps the blend factor in Apply below 1.
        if (t->previous && t->mixTime >= t->mixDuration) t->previous = nullptr;
    }
}

void AnimationState::Apply(Skeleton* skeleton) {
    // Tracks go in ascending order, so a higher one overrides the bones it shares with a lower
    // one.
    for (auto& t : tracks) {
        if (!t || !t->animation) continue;
        if (t->previous) {
            // The outgoing pose is set in full, looping, and the new one is then laid over it: 0.1
            // s into a 0.4 s fade it counts for 0.25.
            t->previous->Apply(skeleton, t->previousTime, true, 1);
            t->animation->Apply(skeleton, t->time, t->loop, t->mixTime / t->mixDuration);
        } else {
            t->animation->Apply(skeleton, t->time, t->loop, 1);
        }
    }
}

void Bounds::Update(const Skeleton& skeleton, bool box) {
    polygons.clear();
    // The extents stay 0 when box is false or no slot holds a bounding box.
    minX = minY = maxX = maxY = 0;
    bool first = true;
    for (const Slot& slot : skeleton.slots) {
        const Attachment* a = slot.attachment;
        if (!a || a->kind != kBoundingBox) continue;
        std::vector<float> poly(a->vertices.size());
        MeshAttachment_ComputeWorldVertices(*a, slot, skeleton, poly.data());
        if (box) {
            for (size_t i = 0; i + 1 < poly.size(); i += 2) {
                // The first vertex seeds all four limits; starting from 0 would stretch the box of
                // a distant skeleton to the origin.
                if (first) minX = maxX = poly[i], minY = maxY = poly[i + 1], first = false;
                minX = std::min(minX, poly[i]), maxX = std::max(maxX, poly[i]);
                minY = std::min(minY, poly[i + 1]), maxY = std::max(maxY, poly[i + 1]);
            }
        }
        // Polygons are numbered by the boxes found, not by slot; IntersectsSegment returns such a
        // number.
        polygons.push_back(std::move(poly));
    }
}

bool Bounds::ContainsPoint(float x, float y) const {
    for (const std::vector<float>& p : polygons) {
        bool inside = false;
        const size_t n = p.size() / 2;
        // j starts at the last vertex, so the edge that closes the polygon is tested too.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            // Counts the edges a ray to the right crosses; an odd count means inside. Treating yi
            // < y as the divide counts a shared vertex once and skips level edges, so yj - yi is
            // never 0. For a square from 0, 0 to 4, 4 and the point 1, 2, only the edge at x 4
            // counts.
            if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

namespace {

// The sign tells on which side of direction a the vector b lies; 0 means they are parallel.
float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Whether segments (p1, p2) and (p3, p4) share a point.
bool Crosses(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    const float d1 = Cross(x4 - x3, y4 - y3, x1 - x3, y1 - y3), d2 = Cross(x4 - x3, y4 - y3, x2 - x3, y2 - y3);
    const float d3 = Cross(x2 - x1, y2 - y1, x3 - x1, y3 - y1), d4 = Cross(x2 - x1, y2 - y1, x4 - x1, y4 - y1);
    // Each segment's ends lie strictly on opposite sides of the other. For 0, 0 to 4, 4 against 0,
    // 4 to 4, 0 the four values are -16, 16, 16, -16, so they cross.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Covers touching and overlapping: a value of 0 puts the end on the other segment's line, and
    // the range test puts it within that segment.
    auto on = [](float ax, float ay, float bx, float by, float px, float py, float d) {
        return d == 0 && std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
    };
    return on(x3, y3, x4, y4, x1, y1, d1) || on(x3, y3, x4, y4, x2, y2, d2) || on(x1, y1, x2, y2, x3, y3, d3) ||
           on(x1, y1, x2, y2, x4, y4, d4);
}

}  // namespace

// Tests edges only, so a segment lying wholly inside a polygon gives -1; ContainsPoint on one of
// its ends answers that case.
int Bounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<float>& p = polygons[k];
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            if (Crosses(x1, y1, x2, y2, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1])) return int(k);
        }
    }
    return -1;
}

}  // namespace sk
