// A small skeletal-animation kit: texture atlases, skeleton data read from
// JSON, skeletons posed from animations on tracks with cross-fades, skins,
// region, mesh, skinned-mesh and bounding-box attachments, and the bounds of
// a posed skeleton with point and segment tests. docs/skeleton_format.md
// holds the file formats and the maths.
//
// Invariant: every index a record keeps (a bone's parent, a slot's bone, a
// timeline's bone, a skinned mesh's bones, a mesh's triangle corners) was
// proved at load to name an existing item; a parent always precedes its
// child, so one pass in order computes the world transform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sk {

struct AtlasPage {
    std::string name;
    int width = 0, height = 0;
    int rendererObject = 0;  // the host's texture id, 0 for none
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 1, v2 = 1;
};

// What the host does for the kit: make and free a page's texture, read a whole file.
struct Host {
    void (*createTexture)(AtlasPage* page, const char* path) = nullptr;
    void (*disposeTexture)(AtlasPage* page) = nullptr;
    bool (*readFile)(const char* path, std::string* bytes) = nullptr;
};
void SetHost(const Host& host);

struct Atlas {
    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;
    bool ownsTextures = true;
    AtlasRegion* FindRegion(const std::string& name) const;
    ~Atlas();  // disposes every page's texture through the host when it owns them
};
// Null (with the reason in *error) when the text holds no page or a malformed line.
std::unique_ptr<Atlas> Atlas_ReadText(const char* text, size_t length, const std::string& folder, std::string* error);
std::unique_ptr<Atlas> Atlas_ReadFile(const std::string& path, std::string* error);

enum AttachmentKind { kRegion = 0, kBoundingBox = 1, kMesh = 2, kSkinnedMesh = 3 };

struct Attachment {
    int kind = kRegion;
    std::string name, path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};  // region corners c1..c4 in bone space
    float uvs[8] = {};     // region corners' texture coordinates
    AtlasRegion* region = nullptr;
    // Bounding boxes and meshes: x, y pairs in bone space. Skinned meshes:
    // per vertex a bone count, then bone index, x, y, weight for each.
    std::vector<float> vertices;
    std::vector<float> meshUvs;           // meshes: u, v a vertex
    std::vector<uint16_t> triangles;      // meshes
    size_t VertexCount() const { return meshUvs.size() / 2; }
};
// Corner offsets from size, scale, rotation and position; uvs from the region.
void RegionAttachment_UpdateOffset(Attachment* a);

struct BoneData {
    std::string name;
    int parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string attachment;  // empty: none
    float r = 1, g = 1, b = 1, a = 1;
};

struct Skin {
    std::string name;
    std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>> attachments;
    Attachment* Get(int slot, const std::string& name) const;
};

struct Timeline {
    int bone = 0;
    int type = 0;               // 0 rotate, 1 translate, 2 scale
    std::vector<float> times;   // ascending
    std::vector<float> values;  // one (rotate) or two a key
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    // Sets the keyed values at time t, moved toward them by alpha (1: set).
    void Apply(struct Skeleton* skeleton, float t, bool loop, float alpha) const;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<Animation>> animations;
    // The atlas its attachments' regions lie in, kept alive as long as the data.
    std::shared_ptr<Atlas> atlas;
    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    Animation* FindAnimation(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
};
// Null with *error set when the text is not skeleton JSON of our format.
std::unique_ptr<SkeletonData> SkeletonData_ReadJson(const char* text, size_t length, Atlas* atlas, std::string* error);
std::unique_ptr<SkeletonData> SkeletonData_ReadFile(const std::string& path, Atlas* atlas, std::string* error);

struct Bone {
    BoneData* data = nullptr;
    Bone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    float WorldRotation() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void SetToSetupPose();
};

struct Slot {
    SlotData* data = nullptr;
    Bone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    Attachment* attachment = nullptr;
};

// World y grows downward once switched on (screen space).
void Bone_SetYDown(bool yDown);

struct Skeleton {
    explicit Skeleton(SkeletonData* data);
    SkeletonData* data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Slot*> drawOrder;
    Skin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    Bone* Root() { return bones.empty() ? nullptr : &bones[0]; }
    Bone* FindBone(const std::string& name);
    void UpdateWorldTransform();
    void SetSkinByName(const std::string& name);
    void SetSlotsToSetupPose();
};
// World corners c1..c4 of a region on a bone; world x, y of every mesh vertex.
void RegionAttachment_ComputeWorldVertices(const Attachment& a, const Bone& bone, float* out8);
// out holds 2 x VertexCount() floats (a bounding box: its vertex array's size).
void MeshAttachment_ComputeWorldVertices(const Attachment& a, const Slot& slot, const Skeleton& skeleton, float* out);

struct Mix {
    Animation* from;
    Animation* to;
    float duration;
};

struct AnimationStateData {
    explicit AnimationStateData(SkeletonData* d) : data(d) {}
    SkeletonData* data;
    std::vector<Mix> mixes;
    void SetMixByName(const std::string& from, const std::string& to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
};

struct TrackEntry {
    Animation* animation = nullptr;
    float time = 0;
    bool loop = true;
    Animation* previous = nullptr;
    float previousTime = 0, mixTime = 0, mixDuration = 0;
};

struct AnimationState {
    explicit AnimationState(AnimationStateData* d) : data(d) {}
    AnimationStateData* data;
    std::vector<std::unique_ptr<TrackEntry>> tracks;  // a cleared track is null
    void* rendererObject = nullptr;
    void (*listener)(AnimationState*) = nullptr;
    int TrackCount() const { return int(tracks.size()); }
    TrackEntry* SetAnimation(int track, Animation* animation, bool loop);
    void ClearTrack(int track);
    void Update(float seconds);
    void Apply(Skeleton* skeleton);
};

struct Bounds {
    std::vector<std::vector<float>> polygons;  // world x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    void Update(const Skeleton& skeleton, bool box);
    bool ContainsPoint(float x, float y) const;
    // The index of the first polygon the segment crosses, -1 for none.
    int IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

}  // namespace sk
