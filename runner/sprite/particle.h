// Particle types, systems and emitters: two id tables of records, the
// operations scripts and effects call on them, the per-frame update and the
// drawing of systems.
//
// Invariant: an id names a live record exactly when 0 <= id < the table's
// slot count and the slot is not null; the first `count` particles of a
// system are its live ones, in creation order, and `particles.size()` is its
// slot count (never below `count`). An emitter id names a live emitter when
// it lies below the emitter count and its used flag is set. A system's layer
// element is -1 unless the version-2 model gave it one.
#pragma once

#include <cstdint>
#include <vector>

struct ParticleType {
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrement = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t colourMode = 0;
    uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct Particle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float speed;
    float direction;
    float orientation;
    uint32_t colour;
    float alpha;
    float size;
    int32_t frameOffset;
    int32_t seed;
};

struct ParticleEmitter {
    bool used = false;
    int32_t streamNumber = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t streamType = 0;
};

struct ParticleSystem {
    std::vector<Particle> particles;  // the slots; the first `count` live
    int32_t count = 0;
    std::vector<ParticleEmitter> emitters;
    bool oldestFirst = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t layerElement = -1;
};

// What the particle systems need of the room layer above: the current room's
// layer elements (version-2 model) and its speed. The room layer fills it at
// start-up; unset entries mean there is no room.
struct ParticleRoomHooks {
    // A new particle-system element holding the system id, on the current
    // room's first run-time layer of that depth (made when there is none);
    // its element id, or -1 without a room.
    int32_t (*addElement)(int32_t system, int32_t depth) = nullptr;
    // Removes an element of the current room; a run-time layer left empty goes too.
    void (*removeElement)(int32_t element) = nullptr;
    int32_t (*roomSpeed)() = nullptr;  // the current room's speed
};
ParticleRoomHooks& Particle_RoomHooks();

// The most particles one system holds (1 << 22); bigger bursts and creations
// are cut to it. Tests lower it.
extern int64_t g_ParticleSystemMax;

// Types.
int ParticleType_Create();
void ParticleType_Destroy(int type);
bool ParticleType_Exists(int type);
ParticleType* ParticleType_Get(int type);  // null when the id names nothing
int ParticleType_SlotCount();
void ParticleType_Clear(int type);
void ParticleType_Shape(int type, int shape);
void ParticleType_Sprite(int type, int sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_Size(int type, float min, float max, float increment, float wiggle);
void ParticleType_Scale(int type, float xScale, float yScale);
void ParticleType_Life(int type, int min, int max);
void ParticleType_Step(int type, int number, int spawned);
void ParticleType_Death(int type, int number, int spawned);
void ParticleType_Speed(int type, float min, float max, float increment, float wiggle);
void ParticleType_Direction(int type, float min, float max, float increment, float wiggle);
void ParticleType_Orientation(int type, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_Gravity(int type, float amount, float direction);
void ParticleType_Color1(int type, uint32_t colour);
void ParticleType_Color2(int type, uint32_t colour1, uint32_t colour2);
void ParticleType_Color3(int type, uint32_t colour1, uint32_t colour2, uint32_t colour3);
void ParticleType_ColorRGB(int type, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax);
void ParticleType_ColorHSV(int type, int hmin, int hmax, int smin, int smax, int vmin, int vmax);
void ParticleType_ColorMix(int type, uint32_t colour1, uint32_t colour2);
void ParticleType_Alpha1(int type, float alpha);
void ParticleType_Alpha2(int type, float alpha1, float alpha2);
void ParticleType_Alpha3(int type, float alpha1, float alpha2, float alpha3);
void ParticleType_Blend(int type, bool additive);
void ParticleType_DestroyAll();

// Systems.
int ParticleSystem_Create();
void ParticleSystem_Destroy(int system);
bool ParticleSystem_Exists(int system);
ParticleSystem* ParticleSystem_Get(int system);  // null when the id names nothing
int ParticleSystem_SlotCount();
void ParticleSystem_Clear(int system);
void ParticleSystem_DrawOrder(int system, bool oldestFirst);
void ParticleSystem_Depth(int system, float depth);
void ParticleSystem_Position(int system, float x, float y);
void ParticleSystem_AutomaticUpdate(int system, bool on);
void ParticleSystem_AutomaticDraw(int system, bool on);
void ParticleSystem_CreateParticles(int system, float x, float y, int type, int64_t number);
void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, uint32_t colour, int64_t number);
void ParticleSystem_ClearParticles(int system);
int ParticleSystem_ParticleCount(int system);
void ParticleSystem_Update(int system);
void ParticleSystem_UpdateAll();
void ParticleSystem_DestroyAll();
void ParticleSystem_AddLayerElements();
void ParticleSystem_RemoveLayerElements();

// Emitters.
int ParticleEmitter_Create(int system);
void ParticleEmitter_Destroy(int system, int emitter);
void ParticleEmitter_DestroyAll(int system);
bool ParticleEmitter_Exists(int system, int emitter);
void ParticleEmitter_Clear(int system, int emitter);
void ParticleEmitter_Region(int system, int emitter, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution);
void ParticleEmitter_Stream(int system, int emitter, int type, int number);
void ParticleEmitter_Burst(int system, int emitter, int type, int64_t number);

// Internal steps, exposed for the effects and tests.
float Particle_RandomInRange(float min, float max, int distribution);
void Particle_InitFromType(float x, float y, int type, Particle* particle);
void Particle_UpdateColour(Particle* particle, const ParticleType& type);

// The whole module.
void Particle_Init();
void Particle_Free();

// Drawing.
void Particle_InitShapeTextures();
void Particle_FreeShapeTextures();
void ParticleSystem_Draw(int system);
void ParticleSystem_DrawParticles(const ParticleSystem& system, int first, int end, int step);
double ParticleSystem_GetMaxDepth();
double ParticleSystem_GetNextDepth(double depth);
void ParticleSystem_DrawAtDepth(double depth);
void ParticleSystem_DrawIfAutomatic(int system);

// The part_ and effect_ builtins, in their registration order.
void Particle_RegisterFunctions();
