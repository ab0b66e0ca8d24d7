// Drawing particle systems: shape particles as textured quads of the
// built-in shape images, sprite particles through the sprite, with additive
// or normal blending; and the depth queries the room redraw merges systems by.
#include <cmath>
#include <cstdlib>

#include "runner/graphics/gpu_state.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Draws particle systems and answers the depth questions that decide their order. Drawing a system
// picks the direction of the walk over its particle array; the walk works out each living
// particle's frame, wiggled angle and size, switches blending where needed, and hands the particle
// to its sprite or to a batched quad. The quads take their textures from one shared table, which
// has to be filled before any shape is drawn. The depth queries consider only automatically drawn
// systems, so a caller can start at the greatest depth and step downwards, drawing each depth in
// turn.
constexpr int kShapeCount = 14;
constexpr double kNoDepth = -1000000000.0;
constexpr float kDegToRad = 0.017453292f;

// Entry s holds the texture of shape s (built-in image s + 1); 16 entries,
// made at start-up ("Part Create Textures").
TextureRecord* g_shapeTextures[16] = {};

// The index is not checked here; the drawing loop lets through only shapes 0 to 13.
TextureRecord* ShapeTexture(int shape) { return g_shapeTextures[shape]; }

uint32_t VertexColour(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    // Clamped before the conversion, because a float outside the range of the integer type has no
    // defined result. Fractions are cut off: alpha 0.5 gives 127.5 and so 127.
    const uint32_t byte = a > 255.0f ? 255u : a < 0.0f ? 0u : uint32_t(a);
    return GR_ColourToArgb(colour, byte);
}

void DrawShape(const Particle& p, const ParticleType& t, const ParticleSystem& ps, float angle, float size) {
    auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, ShapeTexture(t.shape), 24, 6));
    if (!v) return;
    // Only the centre is cut to whole units, towards zero (10.7 becomes 10, -10.7 becomes -10);
    // the corner offsets keep their fractions.
    const float ix = std::trunc(p.x + ps.x), iy = std::trunc(p.y + ps.y);
    // Half extents: at scale 1 and size 1 the quad is 64 units across.
    const float hx = 32.0f * t.xScale * size, hy = 32.0f * t.yScale * size;
    // Corners top-left, top-right, bottom-right, bottom-left around the centre.
    float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
    if (std::fabs(angle) >= 0.01f) {
        const float c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
        for (int i = 0; i < 4; ++i) {
            const float x = cx[i], y = cy[i];
            // With y growing downwards this turns counter-clockwise on screen: at 90 degrees the
            // offset (h, 0) becomes (0, -h).
            cx[i] = x * c + y * s;
            cy[i] = -x * s + y * c;
        }
    }
    const float z = GR_Draw_GetDepth();
    const uint32_t colour = VertexColour(p.colour, p.alpha);
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = BatchVertex{ix + cx[k], iy + cy[k], z, colour, kU[k], kV[k]};
    }
}

}  // namespace

void Particle_InitShapeTextures() {
    for (TextureRecord*& t : g_shapeTextures) t = nullptr;
    for (int s = 0; s < kShapeCount; ++s) g_shapeTextures[s] = GR_BuiltinTex_Create(s + 1);
}

void Particle_FreeShapeTextures() {
    for (TextureRecord*& t : g_shapeTextures) {
        if (t) GR_D3D_FreeTexture(t);
        t = nullptr;
    }
}

// `end` is exclusive and compared with !=, so `step` must land on it exactly. An empty system
// walked backwards starts at -1, which is already the end.
void ParticleSystem_DrawParticles(const ParticleSystem& ps, int first, int end, int step) {
    bool additive = false;  // the drawing assumes normal blending when it begins
    for (int i = first; i != end; i += step) {
        const Particle& p = ps.particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        // Skipping a life of 0 or less also protects the division by life below.
        if (!t || p.life <= 0) continue;
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        int64_t frame = 0;
        if (sprite) {
            const int64_t frames = sprite->m_frameCount;
            if (frames <= 0) continue;
            if (!t->animate) {
                frame = p.frameOffset;
            } else if (t->stretch) {
                // Spreads the frames over the life: age 5 of 20 with 8 frames gives frame 2. The
                // product is 64-bit so that it cannot overflow.
                frame = int64_t(p.age) * frames / p.life + p.frameOffset;
            } else {
                frame = int64_t(p.frameOffset) + p.age;
            }
            frame %= frames;  // the sprite wraps it the same way; this keeps it in range of an int
        } else if (t->shape < 0 || t->shape >= kShapeCount) {
            continue;
        }
        // Unsigned sums, as in the motion's wiggles: no overflow near the end of an age's range.
        const uint32_t age = uint32_t(p.age), seed = uint32_t(p.seed);
        // A triangle wave over 16 ages: 0 to 3.75 folds into 0 to 2, so w - 1 swings between -1
        // and 1. A sum of 12 gives 3, folded to 1, which is no wiggle. Doubling the seed here, but
        // not for the size, sets the two wiggles out of step.
        float w = float((age + 2 * seed) % 16) * 0.25f;
        if (w > 2) w = 4 - w;
        float angle = p.orientation;
        if (t->orientationRelative) angle += p.direction;
        angle += t->orientationWiggle * (w - 1);
        w = float((age + seed) % 16) * 0.25f;
        if (w > 2) w = 4 - w;
        const float size = p.size + t->sizeWiggle * (w - 1);
        if (t->additive && !additive) {
            GR_State_SetBlendMode(1);
            additive = true;
        } else if (!t->additive && additive) {
            GR_State_SetBlendMode(0);
            additive = false;
        }
        if (sprite) {
            sprite->Draw(int(frame), p.x + ps.x, p.y + ps.y, t->xScale * size, t->yScale * size, angle, p.colour, p.alpha);
        } else {
            DrawShape(p, *t, ps, angle, size);
        }
    }
    GR_State_SetBlendMode(0);
}

void ParticleSystem_Draw(int system) {
    const ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    const bool filter = GR_State_GetTexFilter();
    if (ps->oldestFirst) {
        ParticleSystem_DrawParticles(*ps, 0, ps->count, 1);
    } else {
        ParticleSystem_DrawParticles(*ps, ps->count - 1, -1, -1);
    }
    GR_State_SetTexFilter(filter);
}

double ParticleSystem_GetMaxDepth() {
    double best = kNoDepth;
    bool any = false;
    for (int i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* ps = ParticleSystem_Get(i);
        if (!ps || !ps->automaticDraw) continue;
        // `any` lets the first system count even if its depth lies below the value that stands for
        // none.
        if (!any || ps->depth > best) best = ps->depth;
        any = true;
    }
    return best;
}

// Strictly below `depth`, so systems sharing a depth give one step: with depths 50, 50 and -10,
// asking after 50 gives -10, and asking after -10 gives kNoDepth.
double ParticleSystem_GetNextDepth(double depth) {
    double best = kNoDepth;
    bool any = false;
    for (int i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* ps = ParticleSystem_Get(i);
        if (!ps || !ps->automaticDraw || !(double(ps->depth) < depth)) continue;
        if (!any || ps->depth > best) best = ps->depth;
        any = true;
    }
    return best;
}

void ParticleSystem_DrawAtDepth(double depth) {
    for (int i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* ps = ParticleSystem_Get(i);
        if (ps && ps->automaticDraw && std::fabs(double(ps->depth) - depth) < 0.01) ParticleSystem_Draw(i);
    }
}

void ParticleSystem_DrawIfAutomatic(int system) {
    const ParticleSystem* ps = ParticleSystem_Get(system);
    if (ps && ps->automaticDraw) ParticleSystem_Draw(system);
}
