// Feeds mutated vector sprite data and skeleton texts to their readers: each
// must read or be refused without reading or writing outside the input,
// ending the process or hanging. The first byte chooses the reader; the rest
// is its input. A skeleton that reads is then posed, tested and drawn
// through the runner's glue, so that whatever the readers accept must be
// safe to use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/skeleton/skeleton_kit.h"
#include "runner/core/console.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/vector_sprite.h"

namespace {

// Frames around the animation's own count and the ends of the int range,
// going back as well as forward.
void PoseDrawAndTest(const std::shared_ptr<sk::SkeletonData>& data) {
    CSkeletonInstance k(data);
    if (!k.m_skeleton) return;
    const int64_t n = k.GetFrameCount();
    const int64_t frames[] = {1, 0, -1, n - 1, n - 2, INT32_MAX, INT32_MAX - 1, INT32_MIN, 5};
    float x = 32;
    for (const int64_t f : frames) {
        k.Pose(int(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX)), x, 32, 1, 1, 0, nullptr);
        CSkeletonSprite::DrawSkeleton(*k.m_skeleton, 0xFFFFFF, 1);
        x += 1;  // a new place, so that each pose counts as changed
    }
    GraphicsFlush();
    GR_VB_UnlockAll();
    RectI box;
    k.GetBoundingBox(&box, 5, 32, 32, 1, 1, 0);
    k.CollidesWithEllipse(5, 32, 32, 1, 1, 0, RectI{28, 28, 36, 36});
    k.CollidesWithRectangle(5, 32, 32, 1, 1, 0, 0, 0, 64, 64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    // Page images of skeleton records become textures on a recording device.
    GpuPresentParams p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 64;
    g_D3D.device = GpuDevice::CreateRecording(p);
    g_D3D.caps = g_D3D.device->Caps();
    g_Batch = GR_BatchState();
    GR_State_Construct();
    GR_D3D_SetViewport(0, 0, 64, 64);
    GR_SetViewProjection(0, 0, 64, 64, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    // An exactly sized copy, so that any read past the end is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    std::string error;
    if (mode == 0) {
        VectorData d;
        Vector_Read(bytes.data(), bytes.size(), false, &d, &error);
    } else if (mode == 1) {
        // The run-length masks and the embedded bitmap kinds 5 to 9 on the
        // first bytes as their sizes.
        if (bytes.size() < 3) return 0;
        const int w = bytes[0] % 64, h = bytes[1] % 64, kind = 5 + bytes[2] % 5;
        const size_t half = (bytes.size() - 3) / 2;
        Vector_UnpackMask(bytes.data() + 3, bytes.size() - 3, w, h);
        std::vector<uint32_t> px;
        int ow = 0, oh = 0;
        Vector_DecodeBitmap(kind, w, h, bytes.data() + 3, half, nullptr, 0, bytes.data() + 3 + half,
                            bytes.size() - 3 - half, nullptr, 0, &px, &ow, &oh);
    } else if (mode == 2) {
        // A skeleton record: lengths, scrambled texts and an image.
        CSkeletonSprite k;
        if (k.LoadFromMemory(bytes.data(), bytes.size())) PoseDrawAndTest(k.m_data);
    } else {
        // JSON over a fixed atlas, the split at the first NUL giving an atlas of the input's own.
        static const char kAtlas[] = "page: p.png\nsize: 8,8\nregion: body\nxy: 0,0\nsize: 8,8\n";
        size_t cut = 0;
        while (cut < bytes.size() && bytes[cut] != 0) ++cut;
        const char* text = reinterpret_cast<const char*>(bytes.data());
        std::unique_ptr<sk::Atlas> atlas = cut < bytes.size()
                                               ? sk::Atlas_ReadText(text + cut + 1, bytes.size() - cut - 1, "", &error)
                                               : sk::Atlas_ReadText(kAtlas, sizeof kAtlas - 1, "", &error);
        std::shared_ptr<sk::SkeletonData> d = sk::SkeletonData_ReadJson(text, cut, atlas.get(), &error);
        if (d) {
            // Pose whatever was read through every animation.
            sk::Skeleton s(d.get());
            sk::AnimationStateData mixes(d.get());
            sk::AnimationState state(&mixes);
            for (size_t i = 0; i < d->animations.size() && i < 4; ++i) state.SetAnimation(int(i), d->animations[i].get(), true);
            state.Update(0.5f);
            state.Apply(&s);
            s.skin = d->defaultSkin;
            s.SetSlotsToSetupPose();
            s.UpdateWorldTransform();
            sk::Bounds b;
            b.Update(s, true);
            b.ContainsPoint(0, 0);
            b.IntersectsSegment(-10, -10, 10, 10);
            std::vector<float> world;
            for (const sk::Slot& slot : s.slots) {
                if (slot.attachment && slot.attachment->kind >= sk::kMesh) {
                    world.assign(slot.attachment->VertexCount() * 2, 0);
                    sk::MeshAttachment_ComputeWorldVertices(*slot.attachment, slot, s, world.data());
                }
            }
            PoseDrawAndTest(d);
        }
    }
    return 0;
}
