// Skeleton sprites and their instances: loading from files or a data-file
// record, frames and posing, drawing into the vertex batch, bounds and the
// collision tests, animations, skins, attachments and bone maps.
#include "runner/sprite/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os/safe_file.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

// Turns an atlas text, a JSON text and page images into shared skeleton data, and keeps over that
// data a skeleton that can be animated, posed and tested for collisions. During a load the kit
// calls back into CreateTexture, which takes its pixels from g_pending for a record and from disk
// otherwise, while g_loadImages saves repeated decoding. Both are file-wide state, so two loads
// must not overlap. An instance shares ownership of the data, which in turn holds the atlas, so it
// can outlive its sprite. The collision tests call Pose first, which advances the animation from
// m_lastFrame and then refreshes the world transform and the bounds they read.
int (*g_SkeletonRoomSpeedHook)() = nullptr;

namespace {

// The page image of the record being loaded (none for file skeletons).
struct PendingImage {
    // Borrowed from the record's block, not owned. A non-null pointer is also the flag that tells
    // CreateTexture a record is being loaded, so it has to be cleared when that load ends.
    const uint8_t* data = nullptr;
    size_t length = 0;
    int width = 0, height = 0;
} g_pending;

// A page image as decoded into a texture.
struct PageImage {
    // Stays false when the file was missing or did not decode. Such a result is remembered like a
    // good one, so a bad image is tried once per load.
    bool decoded = false;
    int texture = 0;
    int width = 0, height = 0;
};

// A failed decode returns the default PageImage, with decoded false and texture 0. The width is
// widened to uint32_t before the multiplication, so the byte count, at four bytes a pixel, is
// worked out unsigned.
PageImage MakePageTexture(const uint8_t* data, size_t length) {
    DecodedImage image;
    if (!PNG_Decode(data, length, false, &image)) return {};
    const int id = GR_Texture_CreateFromPixels(image.width, image.height, image.pixels.data(),
                                               uint32_t(image.width) * uint32_t(image.height) * 4);
    return {true, id, image.width, image.height};
}

// Within one load each image is decoded once and all its pages share the
// texture: a record's pages all show its one image, and an atlas may name
// one file on many pages (the atlas frees a shared id once). Outside a load
// (a kit reader called directly) nothing is kept.
struct LoadImages {
    // Set only while a LoadScope lives; Remember and RecordImage store nothing when it is false.
    bool open = false;
    std::unordered_map<std::string, PageImage> byPath;  // the path asked for and the path found, each
    bool haveRecordImage = false;
    PageImage recordImage;
} g_loadImages;

// Bounds the life of the image cache to one load. Construction and destruction both replace the
// whole cache, so scopes must not nest: an inner one would wipe and close the outer one. Dropping
// the cache does not free the textures, whose ids by then sit in the atlas pages.
class LoadScope {
public:
    LoadScope() {
        g_loadImages = LoadImages();
        g_loadImages.open = true;
    }
    ~LoadScope() { g_loadImages = LoadImages(); }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
};

// The pointer leads into the map and dies when the load scope clears it, so callers copy the value
// at once.
const PageImage* Known(const std::string& path) {
    const auto it = g_loadImages.byPath.find(path);
    return it == g_loadImages.byPath.end() ? nullptr : &it->second;
}

void Remember(const std::string& path, const PageImage& image) {
    // emplace keeps an entry that already exists, so storing the same image under the asked and
    // the found path does no harm when the two are equal.
    if (g_loadImages.open) g_loadImages.byPath.emplace(path, image);
}

PageImage RecordImage() {
    if (!g_loadImages.open) return MakePageTexture(g_pending.data, g_pending.length);
    if (!g_loadImages.haveRecordImage) g_loadImages.recordImage = MakePageTexture(g_pending.data, g_pending.length);
    // Set even when the decode failed, so the record's other pages reuse that failure instead of
    // decoding the same bytes again.
    g_loadImages.haveRecordImage = true;
    return g_loadImages.recordImage;
}

// Looks under the path as asked, then under the path the search resolved it to. Two spellings that
// resolve to one file therefore share one texture: the second misses on its own name, hits on the
// found one, and is then stored under its own name as well.
PageImage FileImage(const std::string& path) {
    if (const PageImage* k = Known(path)) return *k;
    PageImage image;
    std::string found;
    if (Asset_FindFile(path.c_str(), &found)) {
        if (const PageImage* k = Known(found)) {
            image = *k;
        } else {
            std::vector<unsigned char> bytes;
            if (Platform_ReadWholeFile(found.c_str(), &bytes)) image = MakePageTexture(bytes.data(), bytes.size());
            Remember(found, image);
        }
    }
    Remember(path, image);
    return image;
}

// A record's pages take its size whether or not the image decodes; a file's
// page takes the decoded size.
void CreateTexture(sk::AtlasPage* page, const char* path) {
    // For a record the page's path is ignored, since the image bytes come with the record.
    const PageImage image = g_pending.data ? RecordImage() : FileImage(path);
    if (g_pending.data) page->width = g_pending.width, page->height = g_pending.height;
    // The page keeps its rendererObject untouched here, so a page without an image does not point
    // at a texture.
    if (!image.decoded) return;
    if (!g_pending.data) page->width = image.width, page->height = image.height;
    page->rendererObject = image.texture;
}

// Zero stands for no texture. Resetting the id makes a second call on the same page do nothing.
void DisposeTexture(sk::AtlasPage* page) {
    if (page->rendererObject != 0) GR_Texture_Free(page->rendererObject);
    page->rendererObject = 0;
}

// On failure the output string is left as it was.
bool ReadFile(const char* path, std::string* out) {
    std::vector<unsigned char> bytes;
    if (!Platform_ReadWholeFile(path, &bytes)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// Must run before an atlas is read, because reading one calls back for its files and page
// textures. Both load paths call it.
void InstallHost() {
    sk::Host h;
    h.createTexture = CreateTexture;
    h.disposeTexture = DisposeTexture;
    h.readFile = ReadFile;
    sk::SetHost(h);
}

}  // namespace

void Skeleton_Unscramble(uint8_t* text, size_t length) {
    // Each text starts again from the seed, so the two texts of a record are unscrambled by
    // separate calls and neither depends on the other's length.
    uint32_t k = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] - uint8_t(k));
        // The product wraps modulo 2^32, which unsigned arithmetic defines, and only its low byte
        // is used. The seed ends in 0xDE, so 222 is taken off the first byte; 222 * 223 = 49506
        // leaves 98 in the low byte, which is taken off the second.
        k = k * (k + 1);
    }
}

// The path is split at its last separator and its last dot after it; a
// path without a separator has no folder and is read from the current one.
CSkeletonSprite::CSkeletonSprite(const char* path) {
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("/\\");
    const size_t dot = p.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only inside the file name. "rigs/hero.v2.json" gives folder "rigs/" and name
    // "hero.v2", while "rigs.v2/hero" keeps the name "hero" because its last dot lies before
    // nameStart.
    const size_t nameEnd = dot != std::string::npos && dot >= nameStart ? dot : p.size();
    // With no pending image, CreateTexture reads the pages from files.
    g_pending = PendingImage();
    // The result is dropped here; a caller learns of a failed load through IsValid.
    Load(p.substr(nameStart, nameEnd - nameStart), p.substr(0, nameStart));
}

bool CSkeletonSprite::Load(const std::string& name, const std::string& folder) {
    InstallHost();
    // Lives until the function returns, so all pages of the atlas share one image cache.
    const LoadScope images;
    sk::Bone_SetYDown(true);
    std::string error;
    m_atlas = sk::Atlas_ReadFile(folder + name + ".atlas", &error);
    if (!m_atlas) {
        dbg_csol->Output("Error: %s\n", error.c_str());
        return false;
    }
    // An atlas may have no regions, in which case the log line shows an empty name and zeros.
    const sk::AtlasRegion* r = m_atlas->regions.empty() ? nullptr : m_atlas->regions[0].get();
    dbg_csol->Output("First region name: %s, x: %d, y: %d\n", r ? r->name.c_str() : "", r ? r->x : 0, r ? r->y : 0);
    const sk::AtlasPage* page = m_atlas->pages[0].get();
    dbg_csol->Output("First page name: %s, size: %d, %d\n", page->name.c_str(), page->width, page->height);
    m_data = sk::SkeletonData_ReadFile(folder + name + ".json", m_atlas.get(), &error);
    // The data takes a share in the atlas because its attachments refer to the atlas's regions. An
    // instance holding only the data thus keeps the regions and textures alive too.
    if (m_data) m_data->atlas = m_atlas;
    if (!m_data) {
        dbg_csol->Output("Error: %s\n", error.c_str());
        // Drops the atlas that was read successfully, so a failed file load leaves nothing behind,
        // unlike LoadFromMemory.
        Free();
        return false;
    }
    dbg_csol->Output("Default skin name: %s\n", m_data->defaultSkin ? m_data->defaultSkin->name.c_str() : "");
    return true;
}

// The texts are unscrambled into copies: the data file's bytes stay as
// stored, so loading the same bytes again reads the same texts.
bool CSkeletonSprite::LoadFromMemory(const uint8_t* block, size_t size) {
    // Comes before any check, so a rejected record leaves the sprite empty and not with its former
    // skeleton.
    Free();
    InstallHost();
    sk::Bone_SetYDown(true);
    // The record's head: the byte lengths of the JSON text, the atlas text and the image, then the
    // page width and height. The three blocks follow in that order. With {100, 40, 500, 64, 32}
    // the JSON starts at byte 20, the atlas at 120 and the image at 160, and the record needs at
    // least 660 bytes.
    int32_t n[5];
    // A record is not tested for validity and reports nothing: one whose
    // lengths run past it, like one whose texts do not parse, stays empty.
    if (!block || size < sizeof n) return false;
    // Copied out, as the block need not be aligned for int32_t.
    std::memcpy(n, block, sizeof n);
    const uint64_t left = size - sizeof n;
    // Negative lengths are refused before the casts, which would turn them into huge values. The
    // sum is taken in 64 bits, where three 31-bit lengths cannot wrap.
    if (n[0] < 0 || n[1] < 0 || n[2] < 0 || uint64_t(n[0]) + uint64_t(n[1]) + uint64_t(n[2]) > left) return false;
    const uint8_t* at = block + sizeof n;
    std::string json(reinterpret_cast<const char*>(at), size_t(n[0]));
    std::string atlas(reinterpret_cast<const char*>(at + n[0]), size_t(n[1]));
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    // Must be set before the atlas is read, since reading it creates the page textures from this
    // image.
    g_pending = {at + n[0] + n[1], size_t(n[2]), n[3], n[4]};
    std::string error;
    {
        // Covers only the atlas, the step that creates page textures.
        const LoadScope images;
        m_atlas = sk::Atlas_ReadText(atlas.data(), atlas.size(), "", &error);
    }
    // The JSON is read second because its attachments are resolved against the atlas.
    if (m_atlas) m_data = sk::SkeletonData_ReadJson(json.data(), json.size(), m_atlas.get(), &error);
    if (m_data) m_data->atlas = m_atlas;
    // The image lies in the data file: it is not kept past this load.
    g_pending = PendingImage();
    // Without skeleton data the atlas read so far stays, with its pages.
    return IsValid();
}

// Gives up this sprite's shares only. Instances that hold the skeleton data keep it, the atlas and
// its textures until the last of them lets go.
void CSkeletonSprite::Free() {
    m_data.reset();
    m_atlas.reset();
}

// Frames.

int Skeleton_FramesOf(float seconds) {
    // Used outside the version-2 model when no hook is installed.
    int rate = 30;
    if (g_Header.version2) rate = Real_TruncInt32(g_GameSpeedClock.GetFPS());
    else if (g_SkeletonRoomSpeedHook) rate = g_SkeletonRoomSpeedHook();
    // A rate or a duration past the int range gives what the processor's conversion gives.
    return Real_TruncInt32(double(seconds) * double(float(rate)) + 0.5);
}

CSkeletonInstance::CSkeletonInstance(std::shared_ptr<sk::SkeletonData> data) { Init(std::move(data)); }

void CSkeletonInstance::SetCurrent(sk::Animation* a) {
    m_currentAnimation = a;
    // The new track entry starts at its beginning, so the frame count that Pose measures from must
    // start at 0 with it.
    m_lastFrame = 0;
    m_state->SetAnimation(0, a, true);
}

// Null data leaves the instance without kit records, the state the other methods test for through
// m_skeleton, m_state or m_bounds.
void CSkeletonInstance::Init(std::shared_ptr<sk::SkeletonData> owner) {
    m_dataOwner = std::move(owner);
    m_data = m_dataOwner.get();
    sk::SkeletonData* data = m_data;
    if (!data) return;
    m_skeleton = std::make_unique<sk::Skeleton>(data);
    // Kept aside because Pose overwrites the root's scale. Multiplying the live value on every
    // call would compound the scales.
    if (sk::Bone* root = m_skeleton->Root()) m_setupScaleX = root->scaleX, m_setupScaleY = root->scaleY;
    m_stateData = std::make_unique<sk::AnimationStateData>(data);
    // Holds a plain pointer to m_stateData, which must therefore be made first and outlive it.
    m_state = std::make_unique<sk::AnimationState>(m_stateData.get());
    // A plain pointer back to this object, which stays good because an instance can be neither
    // copied nor assigned.
    m_state->rendererObject = this;
    // Without animations m_currentAnimation stays null, the frame count is 0 and Pose only places
    // the skeleton.
    if (!data->animations.empty()) SetCurrent(data->animations[0].get());
    if (data->defaultSkin) m_skeleton->SetSkinByName(data->defaultSkin->name);
    m_skeleton->SetSlotsToSetupPose();
    m_bounds = std::make_unique<sk::Bounds>();
}

// Users go before what they use: the state before its state data, the skeleton before the extra
// attachments its slots may show, and m_dataOwner last, since the rest was built over its data.
void CSkeletonInstance::Free() {
    m_state.reset();
    m_stateData.reset();
    m_bounds.reset();
    m_skeleton.reset();
    m_extraAtlases.clear();
    m_extraAttachments.clear();
    m_currentAnimation = nullptr;
    m_data = nullptr;
    m_dataOwner.reset();
}

// Computed on each call from the current rate, so the same animation has a different count after
// the game speed changes.
int CSkeletonInstance::GetFrameCount() const {
    return m_currentAnimation ? Skeleton_FramesOf(m_currentAnimation->duration) : 0;
}

void CSkeletonInstance::Pose(int frame, float x, float y, float xs, float ys, float angle, CInstance* instance) {
    if (!m_skeleton) return;
    sk::Bone* root = m_skeleton->Root();
    const float sx = std::fabs(float(xs * m_setupScaleX)), sy = std::fabs(float(ys * m_setupScaleY));
    const bool same = frame == m_lastFrame && m_skeleton->x == x && m_skeleton->y == y && root->scaleX == sx &&
                      root->scaleY == sy && root->rotation == angle;
    // Repeated queries in one place reuse the last bounds. With an instance the event must still
    // run, as it may change bones, so the transform is redone.
    if (same && !instance) return;
    if (!same) {
        const int n = GetFrameCount();
        if (n > 0) {
            // a + n and a - b pass the int range when n nears it.
            int64_t a = frame % n;
            const int64_t b = m_lastFrame % n;
            // The state is only ever moved forward, so a target behind the last frame is reached
            // through the loop's end. With n = 30, going from frame 28 to 32 gives a = 2 and b =
            // 28; a becomes 32 and the step is 4/30 of the duration. Going from 10 back to 5 steps
            // 25/30.
            if (b > a) a += n;
            const float fraction = float(double(a - b) / double(n));
            m_state->Update(m_currentAnimation->duration * fraction);
            m_state->Apply(m_skeleton.get());
        }
        // Stored whole, not reduced by n, because the comparison above is made against the
        // caller's frame number.
        m_lastFrame = frame;
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->flipX = xs * m_setupScaleX < 0;
        m_skeleton->flipY = ys * m_setupScaleY < 0;
        // The root is written after Apply, so the caller's scale and angle prevail over whatever
        // the animation put there.
        root->scaleX = sx;
        root->scaleY = sy;
        root->rotation = angle;
    }
    // Runs between the local pose and the world transform: bone values changed here, for example
    // through SetBoneState, still count in this pose. After UpdateWorldTransform they would come
    // too late for it.
    if (instance) Instance_PerformEvent(instance, instance, 7, 58);
    m_skeleton->UpdateWorldTransform();
    // Needs the world transforms of the line before, as the polygons are placed by their bones.
    m_bounds->Update(*m_skeleton, true);
}

void CSkeletonInstance::PoseAtTime(float t, float x, float y, float xs, float ys, float angle) {
    const int n = GetFrameCount();
    const double d = m_currentAnimation ? m_currentAnimation->duration : 0;
    // Turns a time into the nearest frame: 30 frames over 1 second at t = 0.5 give 15.5, truncated
    // to 15. No animation or a zero duration gives frame 0 and avoids the division.
    const double f = d > 0 ? std::trunc(double(n) * (double(t) / d) + 0.5) : 0;
    // A frame outside the int range, or one that is not a number, fails these comparisons and
    // becomes frame 0; converting it directly would be undefined.
    Pose(f >= -2147483648.0 && f <= 2147483647.0 ? int(f) : 0, x, y, xs, ys, angle, nullptr);
}

bool CSkeletonInstance::GetBoundingBox(RectI* out, int frame, float x, float y, float xs, float ys, float angle) {
    if (!m_bounds || m_bounds->polygons.empty()) return false;
    Pose(frame, x, y, xs, ys, angle, nullptr);
    const sk::Bounds& b = *m_bounds;
    *out = {Real_TruncInt32(double(b.minX) + 0.5), Real_TruncInt32(double(b.minY) + 0.5), Real_TruncInt32(double(b.maxX) + 0.5),
            Real_TruncInt32(double(b.maxY) + 0.5)};
    return true;
}

bool CSkeletonInstance::ContainsPoint(int frame, float x, float y, float xs, float ys, float angle, float px, float py) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    return m_bounds && m_bounds->ContainsPoint(px, py);
}

bool CSkeletonInstance::CollidesWithLine(int frame, float x, float y, float xs, float ys, float angle, float x1, float y1,
                                         float x2, float y2) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    // A negative result means that no polygon was hit.
    return m_bounds && m_bounds->IntersectsSegment(x1, y1, x2, y2) >= 0;
}

bool CSkeletonInstance::CollidesWithRectangle(int frame, float x, float y, float xs, float ys, float angle, float x1,
                                              float y1, float x2, float y2) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    if (!m_bounds) return false;
    // The diagonal from the first corner to the second, then the four sides; one hit is enough.
    const float seg[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : seg) {
        if (m_bounds->IntersectsSegment(s[0], s[1], s[2], s[3]) >= 0) return true;
    }
    return false;
}

bool CSkeletonInstance::CollidesWithSkeleton(int frame, float x, float y, float xs, float ys, float angle,
                                             CSkeletonInstance* other, int oframe, float ox, float oy, float oxs, float oys,
                                             float oangle) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    if (!other || !m_bounds) return false;
    // Leaves the other skeleton in this pose too, so its m_lastFrame and bounds change with the
    // test.
    other->Pose(oframe, ox, oy, oxs, oys, oangle, nullptr);
    if (!other->m_bounds) return false;
    for (const std::vector<float>& p : other->m_bounds->polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Wraps to close the polygon: with four points the last edge runs from point 3 to
            // point 0. Points are stored as x and y in turn, hence the doubled indices.
            const size_t j = (i + 1) % n;
            if (m_bounds->IntersectsSegment(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]) >= 0) return true;
        }
    }
    return false;
}

namespace {

// The scan area of the bounds' box against another box; false when empty.
bool ScanArea(const sk::Bounds& b, const RectI& r, int* x0, int* x1, int* y0, int* y1) {
    const float fx0 = std::max(b.minX, float(r.left)), fx1 = std::min(b.maxX, float(r.right));
    const float fy0 = std::max(b.minY, float(r.top)), fy1 = std::min(b.maxY, float(r.bottom));
    // Written as negated comparisons so that bounds that are not numbers also count as empty.
    if (!(fx0 <= fx1) || !(fy0 <= fy1)) return false;
    // A right or bottom edge near the int range's end rounds up to 2^31 as a float.
    *x0 = Real_TruncInt32(fx0), *x1 = Real_TruncInt32(fx1), *y0 = Real_TruncInt32(fy0), *y1 = Real_TruncInt32(fy1);
    // Only x is checked again after the conversion. An inverted y range needs no test, because the
    // callers' inner loop then runs zero times.
    return *x0 <= *x1;
}

}  // namespace

// Walks the whole pixels shared by the skeleton's bounds and the given box, maps each back into
// the sprite's own image, and reports a hit when the sprite covers it and a bounding polygon
// contains it.
bool CSkeletonInstance::CollidesWithSprite(int frame, float x, float y, float xs, float ys, float angle, CSprite* sprite,
                                           const RectI& box, int sub, float spx, float spy, float sxs, float sys,
                                           float sangle) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    if (!sprite || sprite->m_frameCount <= 0 || !m_bounds) return false;
    sprite->UnpackMasks();
    const int masks = int(sprite->m_masks.size());
    if (masks > 0) {
        sub %= masks;
        // The remainder keeps the sign of sub, so -1 with 4 masks becomes 3.
        if (sub < 0) sub += masks;
    }
    int x0, x1, y0, y1;
    if (!ScanArea(*m_bounds, box, &x0, &x1, &y0, &y1)) return false;
    // Negated to undo the sprite's rotation, as pixels are mapped from the room back to the image.
    const float a = -sangle * (3.14159265f / 180.0f);
    const float s = std::sin(a), c = std::cos(a), ix = 1.0f / sxs, iy = 1.0f / sys;
    // Without a precise mask the sprite's full width by height rectangle counts as solid.
    const uint8_t* mask = sprite->m_precise && masks > 0 ? sprite->m_masks[size_t(sub)].data() : nullptr;
    for (int px = x0; px <= x1; ++px) {
        for (int py = y0; py <= y1; ++py) {
            const double dx = px - spx, dy = py - spy;
            // Truncated toward zero before the test: a place just left of or
            // above the sprite, in (-1, 0), counts as its column or row 0.
            const double fx = std::trunc((c * dx + s * dy) * ix + sprite->m_xOrigin);
            const double fy = std::trunc((c * dy - s * dx) * iy + sprite->m_yOrigin);
            // The range is tested on the doubles, before the conversion to int. A zero scale makes
            // the inverse infinite, and the infinities or non-numbers that follow are dropped
            // here.
            if (!(fx >= 0) || !(fy >= 0) || fx >= sprite->m_width || fy >= sprite->m_height) continue;
            const int mx = int(fx), my = int(fy);
            // Masks hold one byte per pixel, row after row; zero is a pixel that does not collide.
            if (mask && !mask[size_t(my) * size_t(sprite->m_width) + size_t(mx)]) continue;
            if (m_bounds->ContainsPoint(float(px), float(py))) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollidesWithEllipse(int frame, float x, float y, float xs, float ys, float angle, const RectI& r) {
    Pose(frame, x, y, xs, ys, angle, nullptr);
    if (!m_bounds) return false;
    int x0, x1, y0, y1;
    if (!ScanArea(*m_bounds, r, &x0, &x1, &y0, &y1)) return false;
    // Summed in 64 bits so that far-off edges cannot overflow, then halved as integers: edges 10
    // and 21 give a centre of 15 and a radius of 5.
    const float cx = float((int64_t(r.left) + r.right) / 2), cy = float((int64_t(r.top) + r.bottom) / 2);
    const float rx = float((int64_t(r.right) - r.left) / 2), ry = float((int64_t(r.bottom) - r.top) / 2);
    const sk::Bounds& b = *m_bounds;
    const float w = b.maxX - b.minX, h = b.maxY - b.minY;
    // The skeleton's position measured from the corner of its bounds box, which serves as the
    // origin when the box is treated like a sprite image below.
    const float ox = m_skeleton->x - b.minX, oy = m_skeleton->y - b.minY;
    // Unscaled and unrotated, so the mapping below is a plain shift.
    const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
    const float a = -angle * (3.14159265f / 180.0f);
    const float s = std::sin(a), c = std::cos(a);
    for (int px = x0; px <= x1; ++px) {
        for (int py = y0; py <= y1; ++py) {
            const double ex = (px - cx) / double(rx), ey = (py - cy) / double(ry);
            // Offsets divided by the radii put the ellipse's edge at distance 1 from the centre.
            if (ex * ex + ey * ey > 1) continue;
            float u, v;
            if (plain) {
                // In double: x may lie anywhere, and infinite bounds make no number.
                u = float(double(px) - std::trunc(double(x - ox - 0.5f)));
                v = float(double(py) - std::trunc(double(y - oy - 0.5f)));
            } else {
                const float dx = float(px) - x, dy = float(py) - y;
                u = std::floor(float((c * dx + s * dy) / xs + ox));
                v = std::floor(float((c * dy - s * dx) / ys + oy));
            }
            if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
            if (b.ContainsPoint(float(px), float(py))) return true;
        }
    }
    return false;
}

// Animations, skins, attachments.

void CSkeletonInstance::SetAnimation(const char* name, int track) {
    if (!m_state) return;
    std::string n;
    if (name) {
        n = name;
    } else {
        // A null name means the first animation, and only on track 0; other tracks are left alone.
        if (track != 0 || m_data->animations.empty()) return;
        n = m_data->animations[0]->name;
    }
    sk::Animation* a = m_data->FindAnimation(n);
    // An unknown name changes nothing, so the running animation goes on.
    if (!a) return;
    // Only track 0 sets the animation that GetFrameCount and Pose measure by; other tracks play
    // along with the time step derived from it.
    if (track == 0) {
        m_currentAnimation = a;
        m_lastFrame = 0;
    }
    m_state->SetAnimation(track, a, true);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (m_stateData && from && to) m_stateData->SetMixByName(from, to, duration);
}

void CSkeletonInstance::SetSkin(const char* name) {
    if (!m_skeleton) return;
    if (!name) {
        if (m_data->defaultSkin) m_skeleton->SetSkinByName(m_data->defaultSkin->name);
    } else {
        m_skeleton->SetSkinByName(name);
    }
    // Puts the slots back to their setup attachments under the new skin, so attachments chosen
    // earlier with SetAttachment must be set again.
    m_skeleton->SetSlotsToSetupPose();
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
    if (!m_skeleton || !slotName) return;
    const int slot = m_data->FindSlot(slotName);
    if (slot < 0) return;
    sk::Slot& s = m_skeleton->slots[size_t(slot)];
    // A null attachment empties the slot, whereas an unknown name falls through both searches and
    // leaves it as it is.
    if (!attachment) {
        s.attachment = nullptr;
        return;
    }
    // Searches all skins in order, not just the active one. An attachment found here hides an
    // extra one of the same name.
    for (const auto& skin : m_data->skins) {
        if (sk::Attachment* a = skin->Get(slot, attachment)) {
            s.attachment = a;
            return;
        }
    }
    // Searched in order of creation, so the earliest of several equal names is taken. The slot
    // borrows the pointer; m_extraAttachments keeps the ownership.
    for (const auto& a : m_extraAttachments) {
        if (a->name == attachment) {
            s.attachment = a.get();
            return;
        }
    }
}

void CSkeletonInstance::ClearTrack(int track) {
    if (m_state && track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int track) const {
    if (!m_state || track < 0 || track >= m_state->TrackCount()) return "";
    const sk::TrackEntry* t = m_state->tracks[size_t(track)].get();
    // A track within range may still hold no entry, which reads as an empty name.
    return t && t->animation ? t->animation->name : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const sk::Animation* a = m_data && name ? m_data->FindAnimation(name) : nullptr;
    if (!a) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

std::string CSkeletonInstance::GetSkinName() const { return m_skeleton && m_skeleton->skin ? m_skeleton->skin->name : ""; }

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const {
    if (!m_skeleton || !slotName) return "";
    const int slot = m_data->FindSlot(slotName);
    if (slot < 0) return "";
    const sk::Attachment* a = m_skeleton->slots[size_t(slot)].attachment;
    return a ? a->name : "";
}

namespace {

// The bone and the map of a bone-map operation; false when either is missing.
bool BoneAndMap(sk::Skeleton* skeleton, const char* bone, int map, sk::Bone** b, CDS_Map** m) {
    *b = skeleton && bone ? skeleton->FindBone(bone) : nullptr;
    *m = DS_Maps().Get(map);
    // Both outputs are written before the test, but callers may use them only when it succeeds.
    return *b && *m;
}

bool Lookup(CDS_Map* m, const char* key, float* out) {
    RValue k{};
    // Gives the key a defined kind before the string is stored in it.
    k.kind = VALUE_UNDEFINED;
    RValue_SetString(&k, key);
    const MapElement* e = m->Find(&k);
    RValue_Free(&k);
    // A missing key leaves the output as it was, so the setters change only the fields a map
    // actually names.
    if (!e) return false;
    *out = float(RValue_ToReal(const_cast<RValue*>(&e->value)));
    return true;
}

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* bone, int map) {
    sk::Bone* b;
    CDS_Map* m;
    if (!BoneAndMap(m_skeleton.get(), bone, map, &b, &m)) return false;
    // These are the setup values held in the skeleton data, not the bone's current pose, which
    // GetBoneState reads.
    const sk::BoneData& d = *b->data;
    const std::pair<const char*, float> values[] = {{"length", d.length}, {"x", d.x},          {"y", d.y},
                                                    {"angle", d.rotation}, {"xscale", d.scaleX}, {"yscale", d.scaleY}};
    for (const auto& v : values) m->AddKeyValue(v.first, double(v.second), nullptr);
    // The name goes in the string argument, and a root bone adds no such key.
    if (b->parent) m->AddKeyValue("parent", 0, b->parent->data->name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int map) {
    sk::Bone* b;
    CDS_Map* m;
    if (!BoneAndMap(m_skeleton.get(), bone, map, &b, &m)) return false;
    // Writes into the skeleton data, which is shared: other instances made over the same data see
    // the change.
    sk::BoneData& d = *b->data;
    Lookup(m, "length", &d.length);
    Lookup(m, "x", &d.x);
    Lookup(m, "y", &d.y);
    Lookup(m, "angle", &d.rotation);
    Lookup(m, "xscale", &d.scaleX);
    Lookup(m, "yscale", &d.scaleY);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int map) {
    sk::Bone* b;
    CDS_Map* m;
    if (!BoneAndMap(m_skeleton.get(), bone, map, &b, &m)) return false;
    const std::pair<const char*, float> values[] = {
        {"x", b->x},           {"y", b->y},           {"angle", b->rotation},           {"xscale", b->scaleX},
        {"yscale", b->scaleY}, {"worldX", b->worldX}, {"worldY", b->worldY},            {"worldAngle", b->WorldRotation()},
        {"worldScaleX", b->WorldScaleX()}, {"worldScaleY", b->WorldScaleY()}};
    // The world values date from the last UpdateWorldTransform; local changes made since then show
    // only in the local keys.
    for (const auto& v : values) m->AddKeyValue(v.first, double(v.second), nullptr);
    if (b->parent) m->AddKeyValue("parent", 0, b->parent->data->name.c_str());
    return true;
}

// Sets local values only, and world keys in the map are ignored. The change reaches the world
// transform at the next UpdateWorldTransform. Altering the root's scale or rotation makes the next
// Pose see a difference and write its own values again.
bool CSkeletonInstance::SetBoneState(const char* bone, int map) {
    sk::Bone* b;
    CDS_Map* m;
    if (!BoneAndMap(m_skeleton.get(), bone, map, &b, &m)) return false;
    Lookup(m, "x", &b->x);
    Lookup(m, "y", &b->y);
    Lookup(m, "angle", &b->rotation);
    Lookup(m, "xscale", &b->scaleX);
    Lookup(m, "yscale", &b->scaleY);
    return true;
}

void CSkeletonInstance::CreateRegionAttachment(const char* name, const char* page, int texture, int width, int height,
                                               float u, float v, float u2, float v2, float x, float y, float xs, float ys,
                                               float rotation) {
    // The attachment needs a region and the region a page, so each one gets a small atlas of its
    // own to hold them.
    auto atlas = std::make_unique<sk::Atlas>();
    auto p = std::make_unique<sk::AtlasPage>();
    p->name = page ? page : "";
    p->rendererObject = int16_t(texture);
    if (TextureEntry* e = GR_Texture_Entry(p->rendererObject)) p->width = e->width, p->height = e->height;
    auto r = std::make_unique<sk::AtlasRegion>();
    r->name = name ? name : "";
    // Plain pointers to the page and the region stay good after the moves below, since moving a
    // unique_ptr does not move the object it owns.
    r->page = p.get();
    r->width = width, r->height = height;
    r->u = u, r->v = v, r->u2 = u2, r->v2 = v2;
    auto a = std::make_unique<sk::Attachment>();
    a->kind = sk::kRegion;
    a->name = a->path = r->name;
    a->region = r.get();
    a->width = float(width), a->height = float(height);
    a->x = x, a->y = y, a->scaleX = xs, a->scaleY = ys, a->rotation = rotation;
    // Works from the size, position, scale, rotation and region, so it must follow the assignments
    // above.
    sk::RegionAttachment_UpdateOffset(a.get());
    atlas->pages.push_back(std::move(p));
    atlas->regions.push_back(std::move(r));
    // The texture belongs to the sprite it came from, not to this atlas.
    atlas->ownsTextures = false;
    // The attachment and its atlas are kept until Free, because slots and the attachment itself
    // refer to them by plain pointer.
    m_extraAttachments.push_back(std::move(a));
    m_extraAtlases.push_back(std::move(atlas));
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, CSprite* sprite, int frame, float x, float y, float xs,
                                                   float ys, float rotation) {
    if (!sprite || sprite->m_pageEntries.empty() || sprite->m_frameCount <= 0) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite && sprite->m_name ? sprite->m_name : "");
        return;
    }
    const TPageEntry* e = sprite->PageEntry(sprite->WrapFrame(frame));
    const TextureEntry* t = e ? GR_Texture_Entry(e->texture) : nullptr;
    if (!e || !t) return;
    // The texel sizes turn source pixels into texture coordinates: with a texelWidth of 1/256, a
    // source at 64 that is 32 wide runs from u = 0.25 to u2 = 0.375.
    const float tw = t->texelWidth, th = t->texelHeight;
    CreateRegionAttachment(name, sprite->m_name, e->texture, sprite->m_width, sprite->m_height, e->sourceX * tw,
                           e->sourceY * th, (e->sourceX + e->sourceWidth) * tw, (e->sourceY + e->sourceHeight) * th, x, y, xs,
                           ys, rotation);
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& src) {
    // Shares the source's skeleton data but builds a new skeleton and state, so posing one does
    // not move the other.
    Init(src.m_dataOwner);
    if (!m_skeleton || !src.m_skeleton) return;
    for (int t = 0; t < src.m_state->TrackCount(); ++t) {
        const std::string n = src.GetAnimationName(t);
        if (sk::Animation* a = m_data->FindAnimation(n)) {
            // Tracks restart from their beginning; the final Pose advances them to the source's
            // frame.
            m_state->SetAnimation(t, a, true);
            if (t == 0) m_currentAnimation = a, m_lastFrame = 0;
        }
    }
    m_skeleton->SetSkinByName(src.GetSkinName());
    m_skeleton->SetSlotsToSetupPose();
    // Extra attachments are rebuilt here, before the slots are copied, because SetAttachment below
    // finds them by name in this instance's own list.
    for (const auto& a : src.m_extraAttachments) {
        if (a->kind != sk::kRegion || !a->region) continue;
        const sk::AtlasRegion& r = *a->region;
        // The page number was narrowed to a signed 16-bit value, and the mask restores it: 40000
        // is held as -25536 and comes out as 40000 again.
        CreateRegionAttachment(a->name.c_str(), r.page->name.c_str(), r.page->rendererObject & 0xFFFF, r.width, r.height, r.u,
                               r.v, r.u2, r.v2, a->x, a->y, a->scaleX, a->scaleY, a->rotation);
    }
    for (size_t i = 0; i < m_data->slots.size(); ++i) {
        // One index serves both skeletons because they are made over the same data.
        const sk::Attachment* shown = src.m_skeleton->slots[i].attachment;
        if (shown) SetAttachment(m_data->slots[i].name.c_str(), shown->name.c_str());
    }
    for (const sk::Mix& m : src.m_stateData->mixes) m_stateData->SetMixByName(m.from->name, m.to->name, m.duration);
    m_drawCollision = src.m_drawCollision;
    const sk::Bone* root = src.m_skeleton->bones.empty() ? nullptr : &src.m_skeleton->bones[0];
    // Pose returns early when nothing differs. A source at x = 5 leaves -5 here, so the call below
    // finds a difference, does the full update and writes 5.
    m_skeleton->x = -src.m_skeleton->x;
    if (root) Pose(src.m_lastFrame, src.m_skeleton->x, src.m_skeleton->y, root->scaleX, root->scaleY, root->rotation, nullptr);
}
