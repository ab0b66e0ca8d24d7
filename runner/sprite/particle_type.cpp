// The particle type table and the setters of a type's fields.
#include <initializer_list>

#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"
#include "runner/sprite/particle_table.h"

namespace {

// Ids of destroyed types are taken again.
ParticleTable<ParticleType> g_types;

}  // namespace

// Gives null for a negative id, an id past the last slot and a destroyed type. The setters below
// test for that, so a call with a bad id changes nothing and reports nothing.
ParticleType* ParticleType_Get(int type) { return g_types.Get(type); }

// Counts slots and not live types: after creating 0, 1 and 2 and destroying 1 it is still 3. Use
// it as the upper bound when walking ids, and test each id for null.
int ParticleType_SlotCount() { return g_types.SlotCount(); }

bool ParticleType_Exists(int type) { return ParticleType_Get(type) != nullptr; }

int ParticleType_Create() {
    // A new type is not additive and has p4..p6 at 0, as a zero-filled record would.
    const int id = g_types.Add();
    ParticleType_Clear(id);
    return id;
}

// The slot stays, empty, so SlotCount does not drop and the other ids keep their meaning.
void ParticleType_Destroy(int type) {
    if (!ParticleType_Exists(type)) return;
    ParticleType_Clear(type);
    g_types.Remove(type);
}

// Puts the fields back to their defaults except the additive flag and the last three colour
// parameters. After ColorRGB, for example, gmax, bmin and bmax (colour[3] to colour[5]) survive
// while rmin, rmax and gmin do not.
void ParticleType_Clear(int type) {
    ParticleType* t = ParticleType_Get(type);
    if (!t) return;
    // These must be read before the assignment below overwrites the whole record.
    const bool additive = t->additive;
    const uint32_t p4 = t->colour[3], p5 = t->colour[4], p6 = t->colour[5];
    *t = ParticleType();
    t->additive = additive;
    t->colour[3] = p4, t->colour[4] = p5, t->colour[5] = p6;
}

// Unlike destroying types one by one, this drops the slots too, so the next type created gets id 0
// again. An id kept from before could then name a different type.
void ParticleType_DestroyAll() {
    g_types.Empty();
    Effect_ForgetTypes();
}

// Dropping the sprite to -1 makes the latest call win: a shape replaces an earlier sprite.
// ParticleType_Sprite does not touch the shape in return.
void ParticleType_Shape(int type, int shape) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->shape = shape;
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int type, int sprite, bool animate, bool stretch, bool randomFrame) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = randomFrame;
    }
}

void ParticleType_Size(int type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int type, float xScale, float yScale) {
    if (ParticleType* t = ParticleType_Get(type)) t->xScale = xScale, t->yScale = yScale;
}

void ParticleType_Life(int type, int min, int max) {
    if (ParticleType* t = ParticleType_Get(type)) t->lifeMin = min, t->lifeMax = max;
}

// The spawned id is stored unchecked, so it may name a type that is created later.
void ParticleType_Step(int type, int number, int spawned) {
    if (ParticleType* t = ParticleType_Get(type)) t->stepNumber = number, t->stepType = spawned;
}

void ParticleType_Death(int type, int number, int spawned) {
    if (ParticleType* t = ParticleType_Get(type)) t->deathNumber = number, t->deathType = spawned;
}

void ParticleType_Speed(int type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int type, float min, float max, float increment, float wiggle) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->directionMin = min, t->directionMax = max, t->directionIncrement = increment, t->directionWiggle = wiggle;
    }
}

void ParticleType_Orientation(int type, float min, float max, float increment, float wiggle, bool relative) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->orientationMin = min, t->orientationMax = max;
        t->orientationIncrement = increment, t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

void ParticleType_Gravity(int type, float amount, float direction) {
    if (ParticleType* t = ParticleType_Get(type)) t->gravityAmount = amount, t->gravityDirection = direction;
}

namespace {

// A colour setter writes its mode and the parameters it names, nothing else.
void SetColours(int type, int mode, std::initializer_list<uint32_t> values) {
    ParticleType* t = ParticleType_Get(type);
    if (!t) return;
    t->colourMode = mode;
    size_t i = 0;
    // Parameters past the end of the list keep their old values: Color1 after Color3 rewrites
    // colour[0] and leaves colour[1] and colour[2]. The longest list passed has six values,
    // filling colour[0] to colour[5].
    for (uint32_t v : values) t->colour[i++] = v;
}

}  // namespace

void ParticleType_Color1(int type, uint32_t colour) { SetColours(type, 0, {colour}); }
void ParticleType_Color2(int type, uint32_t c1, uint32_t c2) { SetColours(type, 1, {c1, c2}); }
void ParticleType_Color3(int type, uint32_t c1, uint32_t c2, uint32_t c3) { SetColours(type, 2, {c1, c2, c3}); }
void ParticleType_ColorRGB(int type, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax) {
    // The casts are needed because a braced list of uint32_t refuses a narrowing int. A negative
    // bound wraps: -1 is stored as 0xFFFFFFFF.
    SetColours(type, 3, {uint32_t(rmin), uint32_t(rmax), uint32_t(gmin), uint32_t(gmax), uint32_t(bmin), uint32_t(bmax)});
}
void ParticleType_ColorHSV(int type, int hmin, int hmax, int smin, int smax, int vmin, int vmax) {
    SetColours(type, 4, {uint32_t(hmin), uint32_t(hmax), uint32_t(smin), uint32_t(smax), uint32_t(vmin), uint32_t(vmax)});
}
// Stores two colours just as Color2 does; the mode, 5 against 1, is what tells them apart.
void ParticleType_ColorMix(int type, uint32_t c1, uint32_t c2) { SetColours(type, 5, {c1, c2}); }

void ParticleType_Alpha1(int type, float alpha) {
    if (ParticleType* t = ParticleType_Get(type)) t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

void ParticleType_Alpha2(int type, float alpha1, float alpha2) {
    if (ParticleType* t = ParticleType_Get(type)) {
        t->alpha1 = alpha1;
        // The midpoint keeps the three-value form on a straight line: 1 and 0 become 1, 0.5, 0.
        // The sum is taken in double and rounded to float once.
        t->alpha2 = float((double(alpha1) + double(alpha2)) / 2.0);
        t->alpha3 = alpha2;
    }
}

void ParticleType_Alpha3(int type, float alpha1, float alpha2, float alpha3) {
    if (ParticleType* t = ParticleType_Get(type)) t->alpha1 = alpha1, t->alpha2 = alpha2, t->alpha3 = alpha3;
}

void ParticleType_Blend(int type, bool additive) {
    if (ParticleType* t = ParticleType_Get(type)) t->additive = additive;
}
