// Drawing posed skeletons into the vertex batch, the instance's skeleton
// state, and the skeleton builtins.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_table.h"
#include "runner/object/instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

namespace {

// The low byte of the truncated product, so colours wrap rather than clamp;
// a product beyond the int64 range or no number gives 0.
uint32_t Byte(double v) { return uint32_t(Real_TruncInt64(v)) & 0xFF; }

// Position and texture coordinates are x, y pairs sharing one index, and the whole skeleton lies
// at one z. Five floats and a 32-bit colour make the 24 bytes passed as vertex size to
// GR_Batch_Alloc.
void Emit(BatchVertex* out, const float* world, const float* uvs, int index, uint32_t colour, float z) {
    *out = {world[2 * index], world[2 * index + 1], z, colour, uvs[2 * index], uvs[2 * index + 1]};
}

}  // namespace

// Works out, once per skeleton drawn, an affine map from world x, y to target pixels for Outside
// to use. Each early return leaves m_on unset, and then nothing is culled. Matrix, viewport and
// depth are read here, so the object holds good just while those stay unchanged.
SkeletonViewCull::SkeletonViewCull() {
    const GpuDevice* d = g_D3D.device.get();
    // A custom shader may move vertices anywhere, so this matrix would not tell where they land.
    if (!d || d->GetShader() || g_Shaders.current || g_Shaders.pending) return;
    float m[16];
    GR_Matrix_Get(kMatrixWorldViewProjection, m);
    // Only a 2-D transform (w exactly 1): a perspective one is left alone.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return;
    const GpuViewport& v = d->GetViewport();
    // Clip space to target pixels, rows down.
    const double sx = 0.5 * v.width, sy = -0.5 * v.height;
    // The viewport centre, where clip coordinate 0 falls. With x = 0 and width 800, sx and cx are
    // both 400, so clip -1 maps to pixel 0 and clip 1 to pixel 800.
    const double cx = v.x + 0.5 * v.width, cy = v.y + 0.5 * v.height;
    // The depth is the same for all the points, so its term is folded into the constant and each
    // point costs two products per axis.
    m_map[0] = m[0] * sx, m_map[1] = m[4] * sx, m_map[2] = (double(m[8]) * GR_Draw_GetDepth() + m[12]) * sx + cx;
    m_map[3] = m[1] * sy, m_map[4] = m[5] * sy, m_map[5] = (double(m[9]) * GR_Draw_GetDepth() + m[13]) * sy + cy;
    // A pixel's margin: more than the half-pixel shift and the rasteriser's snapping.
    m_left = v.x - 1.0, m_top = v.y - 1.0, m_right = double(v.x) + v.width + 1, m_bottom = double(v.y) + v.height + 1;
    m_on = true;
}

// True when all the points lie beyond one and the same edge, so the shape cannot touch the view.
// Points beyond different edges, say one to the left and one above, do not count, since the shape
// between them may still cross a corner. A NaN coordinate fails each comparison and keeps the
// shape drawn.
bool SkeletonViewCull::Outside(const float* xy, int points) const {
    if (!m_on || points <= 0) return false;
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < points; ++i) {
        const double x = m_map[0] * xy[2 * i] + m_map[1] * xy[2 * i + 1] + m_map[2];
        const double y = m_map[3] * xy[2 * i] + m_map[4] * xy[2 * i + 1] + m_map[5];
        left = left && x < m_left;
        right = right && x > m_right;
        above = above && y < m_top;
        below = below && y > m_bottom;
    }
    return left || right || above || below;
}

// Walks the slots in draw order, queueing region quads and sending meshes straight to the batch.
// The skeleton must be posed already. The colour argument has red in its low byte, while the
// vertex colour built below has alpha on top, then red, green and blue.
void CSkeletonSprite::DrawSkeleton(const sk::Skeleton& skeleton, uint32_t colour, float alpha) {
    const float r = float(colour & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
                b = float((colour >> 16) & 0xFF) / 255.0f;
    const float z = GR_Draw_GetDepth();
    std::vector<float> world;
    const SkeletonViewCull cull;
    // Slots mostly share one colour and attachments one page: each is worked
    // out again only when it changes.
    const sk::Slot* tinted = nullptr;
    uint32_t device = 0;
    const void* page = nullptr;
    const TextureRecord* texture = nullptr;
    const auto deviceColour = [&](const sk::Slot& slot) {
        // The tinted pointer also marks whether a colour exists yet, since 0 is itself a possible
        // device colour.
        if (tinted && slot.r == tinted->r && slot.g == tinted->g && slot.b == tinted->b && slot.a == tinted->a) return device;
        tinted = &slot;
        // Four factors multiply per channel. With slot and skeleton at 1 and an alpha of 0.5 the
        // product is 127.5, stored as 127; a product of 510 is 0x1FE and leaves 0xFE.
        device = Byte(double(slot.a) * skeleton.a * alpha * 255) << 24 | Byte(double(slot.r) * skeleton.r * r * 255) << 16 |
                 Byte(double(slot.g) * skeleton.g * g * 255) << 8 | Byte(double(slot.b) * skeleton.b * b * 255);
        return device;
    };
    const auto textureOf = [&](const sk::Attachment& a) {
        const void* p = a.region ? a.region->page : nullptr;
        // Testing the texture as well as the page makes the first call look it up, and repeats the
        // lookup for a page that gave null before.
        if (p != page || !texture) {
            page = p;
            texture = a.region ? GR_Texture_Get(a.region->page->rendererObject) : nullptr;
        }
        return texture;
    };
    // Regions in a row on one page go to the batch together, as many as are
    // in view: the same quads in the same order as one at a time.
    constexpr size_t kRun = 64;
    struct Quad {
        float c[8];
        const sk::Attachment* a;
        uint32_t colour;
    };
    Quad run[kRun];
    size_t queued = 0;
    const TextureRecord* runTexture = nullptr;
    const auto emitRun = [&] {
        // An empty run counts as success, so callers can flush without checking; false means the
        // batch gave no room and the rest of the skeleton is given up.
        if (queued == 0) return true;
        auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(kBatchQuadList, runTexture, 24, uint32_t(queued * 4)));
        if (!v) return false;
        // The triangles c2 c3 c4 and c4 c1 c2 as one quad.
        static constexpr int kOrder[4] = {1, 2, 3, 0};
        // Each quad takes four vertices, its corners in the order 1, 2, 3, 0.
        for (size_t q = 0; q < queued; ++q, v += 4) {
            for (int i = 0; i < 4; ++i) Emit(v + i, run[q].c, run[q].a->uvs, kOrder[i], run[q].colour, z);
        }
        queued = 0;
        return true;
    };
    for (const sk::Slot* slot : skeleton.drawOrder) {
        const sk::Attachment* a = slot->attachment;
        // Skipped before the texture is looked at, so an empty slot or a bounding box between two
        // regions does not break up their run.
        if (!a || a->kind == sk::kBoundingBox) continue;
        const uint32_t tint = deviceColour(*slot);
        const TextureRecord* t = textureOf(*a);
        if (a->kind == sk::kRegion) {
            // The flush has to come before run[queued] is used: at 64 queued that index is one
            // past the array. The texture is compared only while something is queued, because
            // runTexture is left over from the last run otherwise.
            if (queued == kRun || (queued && t != runTexture)) {
                if (!emitRun()) return;
            }
            Quad& q = run[queued];
            sk::RegionAttachment_ComputeWorldVertices(*a, *slot->bone, q.c);
            // The corners were written into the next free entry, but queued has not moved, so the
            // following region simply overwrites them.
            if (cull.Outside(q.c, 4)) continue;
            q.a = a;
            q.colour = tint;
            runTexture = t;
            ++queued;
        } else {
            // Queued regions come earlier in the draw order, so they must reach the batch before
            // this mesh or they would be painted over it.
            if (!emitRun()) return;
            // One buffer serves all the meshes of the skeleton, so its memory is reused from mesh
            // to mesh.
            world.assign(a->VertexCount() * 2, 0.0f);
            sk::MeshAttachment_ComputeWorldVertices(*a, *slot, skeleton, world.data());
            if (cull.Outside(world.data(), int(world.size() / 2))) continue;
            // Meshes are proved at load to hold at most 65536 vertices, and a
            // triangle list longer than the batch is drawn in runs.
            const size_t total = a->triangles.size(), span = kBatchCapacity / 3 * 3;
            // The span is a multiple of three so that no triangle is split between two
            // allocations: a capacity of 1000 would give 999. A mesh without triangles skips the
            // loop.
            for (size_t first = 0; first < total; first += span) {
                const size_t n = std::min(span, total - first);
                auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, t, 24, uint32_t(n)));
                if (!v) return;
                // The index list is expanded here: a corner shared by several triangles is written
                // once for each of them.
                for (size_t i = 0; i < n; ++i) Emit(v + i, world.data(), a->meshUvs.data(), a->triangles[first + i], tint, z);
            }
        }
    }
    // The last regions are still queued when the loop ends and would be missing without this.
    // Nothing follows, so the result does not matter.
    emitRun();
}

void CSkeletonSprite::DrawBounds(const sk::Bounds& b) {
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons) {
        const size_t m = p.size() / 2;
        for (size_t i = 0; i < m; ++i) {
            const size_t j = (i + 1) % m;
            GR_Draw_Line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

// Draws from the lasting state of the instance now being drawn, so animation and skin set by the
// builtins show. That state's skeleton comes from the instance's own sprite. With no such
// instance, or one without a skeleton, Draw poses a temporary state instead.
void CSkeletonSprite::DrawInstance(int frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    // The y direction is a setting shared by all bones and not part of a state, so each drawing
    // entry sets it before posing.
    sk::Bone_SetYDown(true);
    if (CSkeletonInstance* state = g_CurrentDrawInstance ? Skeleton_InstanceState(g_CurrentDrawInstance) : nullptr) {
        state->Pose(frame, x, y, xs, ys, angle, g_CurrentDrawInstance);
        if (state->m_skeleton) DrawSkeleton(*state->m_skeleton, colour, alpha);
        if (state->m_drawCollision && state->m_bounds) DrawBounds(*state->m_bounds);
        return;
    }
    Draw(nullptr, nullptr, frame, x, y, xs, ys, angle, colour, alpha, nullptr);
}

// Given an instance with a skeleton state, this changes that state for good: the animation and
// skin chosen here stay on it after the call. Otherwise a temporary state is used and dropped on
// return.
void CSkeletonSprite::Draw(const char* animation, const char* skin, int frame, float x, float y, float xs, float ys,
                           float angle, uint32_t colour, float alpha, CInstance* instance) {
    if (!IsValid()) return;
    sk::Bone_SetYDown(true);
    CSkeletonInstance* state = instance ? Skeleton_InstanceState(instance) : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (!state) {
        // The unique_ptr owns just the state made here; one that came from the instance remains
        // the instance's.
        temporary = std::make_unique<CSkeletonInstance>(m_data);
        state = temporary.get();
    }
    if (!state->m_skeleton) return;
    if (!animation) {
        // A null name selects the default through SetAnimation, skipped when the skeleton has no
        // animations. A given name is set only when track 0 has another, so drawing the same
        // animation every frame does not set it anew.
        if (!m_data->animations.empty()) state->SetAnimation(nullptr, 0);
    } else if (state->GetAnimationName(0) != animation) {
        state->SetAnimationByName(animation);
    }
    if (!skin) {
        if (m_data->defaultSkin) state->SetSkin(nullptr);
    } else if (state->GetSkinName() != skin) {
        state->SetSkin(skin);
    }
    state->Pose(frame, x, y, xs, ys, angle, nullptr);
    DrawSkeleton(*state->m_skeleton, colour, alpha);
}

// Poses by time where Draw poses by frame, on a state of its own, so no instance is changed by it.
void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xs, float ys,
                                 float angle, uint32_t colour, float alpha) {
    if (!IsValid()) return;
    sk::Bone_SetYDown(true);
    CSkeletonInstance state(m_data);
    if (!state.m_skeleton) return;
    state.SetAnimation(animation, 0);
    if (!skin) {
        if (m_data->defaultSkin) state.m_skeleton->SetSkinByName(m_data->defaultSkin->name);
    } else {
        state.m_skeleton->SetSkinByName(skin);
    }
    // The order matters: skin first, then the slots' setup pose, then the pose at the given time
    // on top. Resetting the slots after PoseAtTime would undo what the animation did to them.
    state.m_skeleton->SetSlotsToSetupPose();
    state.PoseAtTime(time, x, y, xs, ys, angle);
    DrawSkeleton(*state.m_skeleton, colour, alpha);
}

// Poses a throwaway state and draws its box and polygons as lines, without the skeleton itself.
void CSkeletonSprite::DrawCollision(const char* animation, int frame, float x, float y, float xs, float ys, float angle) {
    if (!IsValid()) return;
    sk::Bone_SetYDown(true);
    CSkeletonInstance state(m_data);
    if (!state.m_skeleton) return;
    state.SetAnimation(animation, 0);
    state.Pose(frame, x, y, xs, ys, angle, nullptr);
    DrawBounds(*state.m_bounds);
}

// The instance's state.

namespace {

// Set once the first instance state is made: until then no instance has one.
bool g_anyInstanceState = false;

bool HasSkeleton(const CSprite* s) { return s && s->m_kind == 2 && s->m_skeleton && s->m_skeleton->IsValid(); }

}  // namespace

// Makes the state on first use, so asking is enough to create it. The instance owns the result; a
// sprite change frees it, so do not keep the pointer. Null means no instance, or no state yet and
// a sprite without a valid skeleton. An existing state is returned without looking at the sprite,
// which is why SpriteChanged has to replace it.
CSkeletonInstance* Skeleton_InstanceState(CInstance* instance) {
    if (!instance) return nullptr;
    if (!instance->skeletonState) {
        const CSprite* s = Sprite_Data(instance->sprite_index);
        if (!HasSkeleton(s)) return nullptr;
        instance->skeletonState = new CSkeletonInstance(s->m_skeleton->m_data);
        g_anyInstanceState = true;
    }
    return static_cast<CSkeletonInstance*>(instance->skeletonState);
}

// Works with no state too, as deleting null does nothing. Clearing the field lets the next
// Skeleton_InstanceState call build a new one.
void Skeleton_FreeInstanceState(CInstance* instance) {
    delete static_cast<CSkeletonInstance*>(instance->skeletonState);
    instance->skeletonState = nullptr;
}

void Skeleton_CopyInstanceState(CInstance* to, const CInstance* from) {
    // Copying onto itself would free the source before it is read.
    if (to == from) return;
    // Freed before the source is looked at, so copying from an instance without a state leaves the
    // target without one as well.
    Skeleton_FreeInstanceState(to);
    const auto* source = static_cast<const CSkeletonInstance*>(from->skeletonState);
    if (!source) return;
    // Built without skeleton data, since CopyFrom supplies the contents. Each instance ends up
    // with its own object, which each may then free.
    auto* copy = new CSkeletonInstance(nullptr);
    copy->CopyFrom(*source);
    to->skeletonState = copy;
}

namespace {

int InstanceFrameCount(CInstance* instance) {
    // The frame update asks every instance: before any state exists, one of
    // a bitmap sprite has none to make, and its state field (a cache line
    // the walk does not read otherwise) stays untouched.
    if (!g_anyInstanceState && !HasSkeleton(Sprite_Data(instance->sprite_index))) return -1;
    const CSkeletonInstance* s = Skeleton_InstanceState(instance);
    return s ? s->GetFrameCount() : -1;
}

// A change to an existing sprite frees the state; a skeleton sprite makes a
// new one at once. A sprite that does not exist leaves the state.
void SpriteChanged(CInstance* instance) {
    if (!Sprite_Exists(instance->sprite_index)) return;
    Skeleton_FreeInstanceState(instance);
    Skeleton_InstanceState(instance);
}

}  // namespace

// Instance code reaches the functions above through these pointers, so this has to run before
// instances with skeleton sprites are freed, copied or updated.
void Skeleton_InstallInstanceHooks() {
    InstanceHooks& h = Instance_Hooks();
    h.freeSkeleton = Skeleton_FreeInstanceState;
    h.copySkeleton = Skeleton_CopyInstanceState;
    h.skeletonFrameCount = InstanceFrameCount;
    h.spriteChanged = SpriteChanged;
}

// Builtins.

namespace {

// The signature shared by the builtins. The second instance has no name here because none of them
// uses it.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance*, int argc, RValue* args)

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// A string value without text.
void NoText(RValue* result) { RValue_SetString(result, nullptr); }

CSkeletonInstance* State(CInstance* self) { return Skeleton_InstanceState(self); }

// A name argument: null for a string without text.
const char* Name(RValue* args, int n) { return ZZGS(args, n); }

QB_BUILTIN(F_SkeletonAnimationSet) {
    const char* name = Name(args, 0);
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, 0);
    s->SetAnimationByName(name);
    // The new animation starts from its first frame. The variant that takes a track leaves
    // image_index alone.
    self->image_index = 0;
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonAnimationGet) {
    CSkeletonInstance* s = State(self);
    if (!s) return NoText(result);
    // Registered under two names: without an argument it reads track 0, with one it reads the
    // track given.
    SetText(result, s->GetAnimationName(argc == 1 ? ZZGI32(args, 0) : 0));
}

QB_BUILTIN(F_SkeletonAnimationMix) {
    const char* from = Name(args, 0);
    const char* to = Name(args, 1);
    const float d = ZZGF(args, 2);
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    s->SetMix(from, to, d);
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonAnimationSetExt) {
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    s->SetAnimation(Name(args, 0), ZZGI32(args, 1));
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonAnimationGetDuration) {
    CSkeletonInstance* s = State(self);
    // Without a skeleton the duration is 0, not the -1 that several neighbours return.
    RValue_SetReal(result, s ? double(s->GetAnimationDuration(Name(args, 0))) : 0.0);
}

QB_BUILTIN(F_SkeletonAnimationClear) {
    if (CSkeletonInstance* s = State(self)) s->ClearTrack(ZZGI32(args, 0));
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_SkeletonSkinSet) {
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    s->SetSkin(Name(args, 0));
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonSkinGet) {
    CSkeletonInstance* s = State(self);
    if (!s) return NoText(result);
    SetText(result, s->GetSkinName());
}

QB_BUILTIN(F_SkeletonAttachmentSet) {
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    const char* slot = Name(args, 0);
    // A number is taken as a sprite id and that sprite's name becomes the attachment name, null if
    // the sprite does not exist. Anything else is read as the attachment name itself.
    if (RValue_Kind(&args[1]) == VALUE_REAL) {
        const CSprite* sprite = Sprite_Data(ZZGI32(args, 1));
        s->SetAttachment(slot, sprite ? sprite->m_name : nullptr);
    } else {
        s->SetAttachment(slot, Name(args, 1));
    }
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonAttachmentGet) {
    CSkeletonInstance* s = State(self);
    if (!s) return NoText(result);
    SetText(result, s->GetAttachmentName(Name(args, 0)));
}

QB_BUILTIN(F_SkeletonAttachmentCreate) {
    CSkeletonInstance* s = State(self);
    const int sprite = ZZGI32(args, 1), frame = ZZGI32(args, 2);
    // All three conditions are tested before the state is touched, so a refused call adds no
    // attachment.
    if (!s || !Sprite_Exists(sprite) || frame < 0) return RValue_SetReal(result, -1);
    s->CreateAttachmentFromSprite(Name(args, 0), Sprite_Data(sprite), frame, ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5),
                                  ZZGF(args, 6), ZZGF(args, 7));
    RValue_SetReal(result, 1);
}

QB_BUILTIN(F_SkeletonCollisionDrawSet) {
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    s->m_drawCollision = ZZGB(args, 0);
    RValue_SetReal(result, 1);
}

// One body for the four bone builtins, with the member function chosen at compile time. It returns
// -1 without a skeleton, otherwise 1 or 0 as the member function succeeds or not.
template <bool (CSkeletonInstance::*Op)(const char*, int)>
void BoneMap(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    CSkeletonInstance* s = State(self);
    if (!s) return RValue_SetReal(result, -1);
    RValue_SetReal(result, (s->*Op)(Name(args, 0), ZZGI32(args, 1)) ? 1 : 0);
}

// The raw pointer is still owned by the sprite; use it within the call and do not store it.
CSkeletonSprite* SkeletonOf(int sprite) {
    CSprite* s = Sprite_Data(sprite);
    return s && s->m_kind == 2 && s->m_skeleton && s->m_skeleton->IsValid() ? s->m_skeleton.get() : nullptr;
}

QB_BUILTIN(F_DrawSkeleton) {
    if (CSkeletonSprite* k = SkeletonOf(ZZGI32(args, 0))) {
        // Passing self means that its skeleton state, if it has one, is posed and keeps the
        // animation and skin named here. The result is -1 whether or not anything was drawn.
        k->Draw(Name(args, 1), Name(args, 2), ZZGI32(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7),
                ZZGF(args, 8), uint32_t(ZZGI32(args, 9)), ZZGF(args, 10), self);
    }
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_DrawSkeletonTime) {
    if (CSkeletonSprite* k = SkeletonOf(ZZGI32(args, 0))) {
        // No instance is passed, so unlike draw_skeleton this leaves self's state as it was.
        k->DrawAtTime(Name(args, 1), Name(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7),
                      ZZGF(args, 8), uint32_t(ZZGI32(args, 9)), ZZGF(args, 10));
    }
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_DrawSkeletonCollision) {
    if (CSkeletonSprite* k = SkeletonOf(ZZGI32(args, 0))) {
        k->DrawCollision(Name(args, 1), ZZGI32(args, 2), ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5), ZZGF(args, 6),
                         ZZGF(args, 7));
    }
    RValue_SetReal(result, -1);
}

// The sprite and list of the list builtins; null after reporting.
CSkeletonSprite* ListArgs(RValue* args, const char* builtin, CDS_List** list) {
    // The sprite is checked first, so when both arguments are bad only the sprite is reported. In
    // that case the list pointer is never written: callers must test the returned sprite before
    // using it.
    CSkeletonSprite* k = SkeletonOf(ZZGI32(args, 0));
    if (!k) {
        Error_ReportScript((std::string(builtin) + ": Sprite is not a Skeleton").c_str(), false);
        return nullptr;
    }
    *list = DS_Lists().Get(ZZGI32(args, 1));
    if (!*list) {
        Error_ReportScript("Data structure with index does not exist.", false);
        return nullptr;
    }
    return k;
}

void AddText(CDS_List* list, const std::string& text) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    RValue_SetString(&v, text.c_str());
    list->Add(&v);
    // Pairs with the string made by RValue_SetString above.
    RValue_Free(&v);
}

QB_BUILTIN(F_SkeletonAnimationList) {
    CDS_List* list;
    if (CSkeletonSprite* k = ListArgs(args, "skeleton_animation_list", &list)) {
        // The list is not cleared first, so names are added to whatever it already holds.
        for (const auto& a : k->m_data->animations) AddText(list, a->name);
    }
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_SkeletonSkinList) {
    CDS_List* list;
    if (CSkeletonSprite* k = ListArgs(args, "skeleton_skin_list", &list)) {
        for (const auto& s : k->m_data->skins) AddText(list, s->name);
    }
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_SkeletonSlotData) {
    CDS_List* list;
    if (CSkeletonSprite* k = ListArgs(args, "skeleton_slot_map", &list)) {
        for (const sk::SlotData& s : k->m_data->slots) {
            // One map per slot, and the list receives just its id as a number. Nothing here
            // destroys the maps, so that is left to the script.
            const int map = DsMap_Create();
            DsMap_AddString(map, "name", s.name.c_str());
            DsMap_AddString(map, "bone", k->m_data->bones[size_t(s.bone)].name.c_str());
            // A slot with no setup attachment is reported as the text "(none)", so the key is
            // present for each slot.
            DsMap_AddString(map, "attachment", s.attachment.empty() ? "(none)" : s.attachment.c_str());
            RValue v{};
            RValue_SetReal(&v, map);
            list->Add(&v);
        }
    }
    RValue_SetReal(result, -1);
}

}  // namespace

void Skeleton_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
        {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
        {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
        {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
        {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
        {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
        {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
        {"skeleton_skin_set", F_SkeletonSkinSet, 2},
        {"skeleton_skin_get", F_SkeletonSkinGet, 2},
        {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
        {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
        {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
        {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
        {"skeleton_bone_data_get", BoneMap<&CSkeletonInstance::GetBoneData>, 2},
        {"skeleton_bone_data_set", BoneMap<&CSkeletonInstance::SetBoneData>, 2},
        {"skeleton_bone_state_get", BoneMap<&CSkeletonInstance::GetBoneState>, 2},
        {"skeleton_bone_state_set", BoneMap<&CSkeletonInstance::SetBoneState>, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_DrawSkeletonTime, 11},
        {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
        {"skeleton_animation_list", F_SkeletonAnimationList, 2},
        {"skeleton_skin_list", F_SkeletonSkinList, 2},
        {"skeleton_slot_data", F_SkeletonSlotData, 2},
    };
    // The table is local, but its names are string literals and live as long as the program.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
