// Skeleton-animation sprites: the skeleton data a sprite owns and the posed
// skeleton each of its instances keeps, driven through the skeleton kit of
// platform/skeleton; drawing into the vertex batch and the collision tests
// against the bounding polygons of a pose.
//
// Invariant: a CSkeletonSprite is valid exactly when it holds both an atlas
// and skeleton data; a CSkeletonInstance's kit records (skeleton, state,
// state data, bounds) are all present or all absent, and every one of them
// was made over the skeleton data it points at, which its sprite keeps alive
// for as long as the sprite exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/skeleton/skeleton_kit.h"

class CInstance;
class CSprite;
struct RectI;

// The scramble seed of the skeleton texts in a data file, shared with the writer.
constexpr uint32_t kSkeletonTextSeed = 0x5A17C0DEu;

// Undoes the scramble of one text: byte i was stored as plain + the low byte of k_i.
void Skeleton_Unscramble(uint8_t* text, size_t length);

// Whether attachments lie wholly beyond one edge of the device's viewport
// (and so draw no pixel), under the transform and depth in force when made.
// Off, so nothing is outside, while a script shader or a perspective
// transform decides where vertices land.
class SkeletonViewCull {
public:
    SkeletonViewCull();
    // `points` world positions, x and y in turn.
    bool Outside(const float* xy, int points) const;

private:
    bool m_on = false;
    double m_map[6] = {};  // world x, y to target pixels: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5
    double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // From files: "name.json" beside "name.atlas".
    explicit CSkeletonSprite(const char* path);
    ~CSkeletonSprite() { Free(); }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    bool Load(const std::string& name, const std::string& folder);
    // A record's payload of `size` bytes after its unread word; false, in
    // silence, when it does not hold a skeleton, which leaves the sprite
    // without skeleton data (the atlas read so far stays).
    bool LoadFromMemory(const uint8_t* block, size_t size);
    bool IsValid() const { return m_atlas && m_data; }
    void Free();

    void DrawInstance(int frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
    void Draw(const char* animation, const char* skin, int frame, float x, float y, float xs, float ys, float angle,
              uint32_t colour, float alpha, CInstance* instance);
    void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xs, float ys, float angle,
                    uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int frame, float x, float y, float xs, float ys, float angle);
    static void DrawSkeleton(const sk::Skeleton& skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const sk::Bounds& bounds);

    // Shared with the instances' states, which keep the data (and through it
    // the atlas and its textures) alive after the sprite is gone.
    std::shared_ptr<sk::Atlas> m_atlas;
    std::shared_ptr<sk::SkeletonData> m_data;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(std::shared_ptr<sk::SkeletonData> data);
    ~CSkeletonInstance() { Free(); }
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Init(std::shared_ptr<sk::SkeletonData> data);
    void Free();
    void CopyFrom(const CSkeletonInstance& source);

    int GetFrameCount() const;
    void Pose(int frame, float x, float y, float xs, float ys, float angle, CInstance* instance);
    void PoseAtTime(float time, float x, float y, float xs, float ys, float angle);
    bool GetBoundingBox(RectI* out, int frame, float x, float y, float xs, float ys, float angle);
    bool ContainsPoint(int frame, float x, float y, float xs, float ys, float angle, float px, float py);
    bool CollidesWithLine(int frame, float x, float y, float xs, float ys, float angle, float x1, float y1, float x2,
                          float y2);
    bool CollidesWithRectangle(int frame, float x, float y, float xs, float ys, float angle, float x1, float y1, float x2,
                               float y2);
    bool CollidesWithEllipse(int frame, float x, float y, float xs, float ys, float angle, const RectI& r);
    bool CollidesWithSkeleton(int frame, float x, float y, float xs, float ys, float angle, CSkeletonInstance* other,
                              int oframe, float ox, float oy, float oxs, float oys, float oangle);
    bool CollidesWithSprite(int frame, float x, float y, float xs, float ys, float angle, CSprite* sprite, const RectI& box,
                            int sub, float sx, float sy, float sxs, float sys, float sangle);

    void SetAnimation(const char* name, int track);
    void SetAnimationByName(const char* name) { SetAnimation(name, 0); }
    void SetMix(const char* from, const char* to, float duration);
    void SetSkin(const char* name);
    void SetAttachment(const char* slot, const char* attachment);
    void ClearTrack(int track);
    std::string GetAnimationName(int track) const;
    float GetAnimationDuration(const char* name) const;
    std::string GetSkinName() const;
    std::string GetAttachmentName(const char* slot) const;
    bool GetBoneData(const char* bone, int map);
    bool SetBoneData(const char* bone, int map);
    bool GetBoneState(const char* bone, int map);
    bool SetBoneState(const char* bone, int map);
    void CreateAttachmentFromSprite(const char* name, CSprite* sprite, int frame, float x, float y, float xs, float ys,
                                    float rotation);
    void CreateRegionAttachment(const char* name, const char* page, int texture, int width, int height, float u, float v,
                                float u2, float v2, float x, float y, float xs, float ys, float rotation);

    int32_t m_lastFrame = 0;
    bool m_drawCollision = false;
    float m_setupScaleX = 1, m_setupScaleY = 1;
    std::vector<std::unique_ptr<sk::Attachment>> m_extraAttachments;
    std::vector<std::unique_ptr<sk::Atlas>> m_extraAtlases;
    std::unique_ptr<sk::Skeleton> m_skeleton;
    std::unique_ptr<sk::Bounds> m_bounds;
    sk::Animation* m_currentAnimation = nullptr;
    std::unique_ptr<sk::AnimationStateData> m_stateData;
    std::unique_ptr<sk::AnimationState> m_state;
    sk::SkeletonData* m_data = nullptr;
    std::shared_ptr<sk::SkeletonData> m_dataOwner;

private:
    void SetCurrent(sk::Animation* a);
};

// Frames per second of skeleton animation: the game clock's (version-2
// model) or the room speed (30 without a room), through a hook the room sets.
extern int (*g_SkeletonRoomSpeedHook)();
// The frames of an animation of d seconds at the current rate.
int Skeleton_FramesOf(float seconds);
// The instance's skeleton state, made when its sprite is a skeleton sprite.
CSkeletonInstance* Skeleton_InstanceState(CInstance* instance);
void Skeleton_FreeInstanceState(CInstance* instance);
void Skeleton_CopyInstanceState(CInstance* to, const CInstance* from);
void Skeleton_RegisterBuiltins();
void Skeleton_InstallInstanceHooks();
