// The built-in effects: each builder sets its kind's type for the size and
// makes its particles; every number that is a rate is scaled by the speed
// factor so an effect lasts as long at any frame rate above 30 as at 30.
#include "runner/sprite/particle_effect.h"

#include <cmath>

#include "runner/core/game_options.h"
#include "runner/core/random.h"
#include "runner/core/timing.h"
#include "runner/graphics/texture_draw.h"
#include "runner/sprite/particle.h"

namespace {

// Turns a request for a built-in effect into particle type settings and new particles.
// Effect_Create makes sure the two shared systems and the types exist, then calls a builder
// through a table indexed by kind. The builder reduces the size to an index, sets up the type
// reserved for it and creates the particles, scaling rates and lives by the speed factor. The
// types are shared and set anew on every call, so a change of settings also reaches particles of
// that type that are still alive. Builders use the stored type ids unchecked, so the types must be
// made before one is called directly.
struct EffectState {
    int below = -1;
    int above = -1;
    bool typesMade = false;
    int types[kEffectTypeCount] = {};
};
EffectState g_effects;

// Entries of the type list, in the order the types are made.
enum : int {
    // Two entries a size, burst first: the medium explosion uses 2 and 3. The ring therefore
    // starts at 6, and the later kinds up to the cloud take three entries each.
    kExplosionTypes = 0,  // burst and smoke for each size
    kRingTypes = 6,
    kEllipseTypes = 9,
    kFireworkTypes = 12,
    kSmokeTypes = 15,
    kSmokeUpTypes = 18,
    kStarTypes = 21,
    kSparkTypes = 24,
    kFlareTypes = 27,
    kCloudTypes = 30,
    // Rain and snow have one type each for all sizes, since size changes only how many particles
    // they make.
    kRainType = 33,
    kSnowType = 34,
};

// 0 small, 2 large, anything else medium.
int SizeIndex(int size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// A life of n updates at 30 frames a second, as a whole number of updates at this rate.
// A room far past any screen's height, in a game running fast, may ask for
// more updates than a life holds: such a life is the longest there is.
int Life(double updates, float f) {
    const double v = std::nearbyint(updates / double(f));
    // The limits are tested while the value is still a double, because converting one out of range
    // to int is undefined. As an example, 25 updates at factor 0.5 become 50.
    return v < 2147483647.0 ? (v > -2147483648.0 ? int(v) : INT32_MIN) : INT32_MAX;
}

void RoomSize(float* w, float* h) {
    // Without a hook the room counts as 0 by 0.
    int iw = 0, ih = 0;
    if (g_RoomSizeHook) g_RoomSizeHook(&iw, &ih);
    *w = float(iw);
    *h = float(ih);
}

using Builder = void (*)(int, float, float, int, uint32_t);
// Indexed by kind, so the order must be that of EffectKind. The assertion below catches a wrong
// number of entries but not two that are swapped.
constexpr Builder kBuilders[] = {Effect_Explosion, Effect_Ring,  Effect_Ellipse, Effect_Firework,
                                 Effect_Smoke,     Effect_SmokeUp, Effect_Star, Effect_Spark,
                                 Effect_Flare,     Effect_Cloud, Effect_Rain,    Effect_Snow};
static_assert(sizeof kBuilders / sizeof kBuilders[0] == kEffectSnow + 1);

// A growing ring or ellipse: one particle that fades out.
void GrowingShape(int system, int type, float x, float y, int s, float increment, uint32_t colour) {
    const float f = Effect_GetSpeedFactor();
    static const float kLives[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    ParticleType_Shape(type, 6);
    ParticleType_Alpha2(type, 1, 0);
    // Starts at nothing and grows each update: a small ring at factor 1 gains 0.15 for 10 to 12
    // updates and ends near 1.5 to 1.8. At factor 0.5 it gains half as much for twice as long.
    ParticleType_Size(type, 0, 0, increment * f, 0);
    ParticleType_Life(type, Life(kLives[s][0], f), Life(kLives[s][1], f));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

// A smoke puff of six to sixteen particles around the point; rising smoke also moves up.
void Puffs(int system, int type, float x, float y, int s, uint32_t colour, bool rising) {
    const float f = Effect_GetSpeedFactor();
    static const float kSizes[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    static const int kLives[3] = {25, 30, 50}, kCounts[3] = {6, 11, 16}, kSpread[3] = {10, 30, 60};
    static const float kSpeeds[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    ParticleType_Shape(type, 10);
    ParticleType_Alpha2(type, 0.4f, 0);
    // The shrinking can outrun the life: a small puff that starts at 0.2 loses 0.01 an update and
    // is gone after 20 of its 25 updates, the motion holding its size at 0.
    ParticleType_Size(type, kSizes[s][0], kSizes[s][1], -0.01f * f, 0);
    ParticleType_Life(type, Life(kLives[s], f), Life(kLives[s], f));
    if (rising) {
        // 90 degrees is up, as the motion subtracts the sine from y.
        ParticleType_Direction(type, 90, 90, 0, 0);
        ParticleType_Speed(type, kSpeeds[s][0] * f, kSpeeds[s][1] * f, 0, 0);
    }
    const int r = kSpread[s], o = r / 2;
    for (int i = 0; i < kCounts[s]; ++i) {
        // Widened to a signed type before half the spread is taken off, so offsets above or left
        // of the point come out negative. Drawing y before x matters too: swapping them would give
        // other positions from the same random sequence.
        const float py = y + float(int64_t(Random_Int(r)) - o);
        const float px = x + float(int64_t(Random_Int(r)) - o);
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

// Rain or snow over the whole room: a life of a share of the room's height,
// each particle above the top edge somewhere across 1.2 room widths (moved
// left by `shift`), y drawn before x.
void Falling(int system, int type, float heightShare, double shift, int count, uint32_t colour) {
    const float f = Effect_GetSpeedFactor();
    float w, h;
    RoomSize(&w, &h);
    // The life follows the room's height so that particles can cross it: in a room 480 high, rain
    // lives 96 updates at factor 1 and, at speed 7, covers 672 units.
    const int life = Life(double(h * heightShare), f);
    ParticleType_Life(type, life, life);
    for (int i = 0; i < count; ++i) {
        const float py = float(Random_Real(20.0) - 30.0);
        const float px = float(Random_Real(1.0) * 1.2 * double(w) - shift);
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

// A star, spark or flare: one turned particle that shrinks.
void Twinkle(int system, int type, int shape, float x, float y, int s, uint32_t colour) {
    const float f = Effect_GetSpeedFactor();
    // Starting size and change per update, matched to the lives below so that the size reaches 0
    // just as the life ends: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0.
    static const float kSizes[3][2] = {{0.4f, -0.02f}, {0.75f, -0.03f}, {1.2f, -0.04f}};
    static const int kLives[3] = {20, 25, 30};
    ParticleType_Shape(type, shape);
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
    ParticleType_Size(type, kSizes[s][0], kSizes[s][0], kSizes[s][1] * f, 0);
    ParticleType_Life(type, Life(kLives[s], f), Life(kLives[s], f));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

}  // namespace

int Effect_BelowSystem() { return g_effects.below; }
int Effect_AboveSystem() { return g_effects.above; }
bool Effect_TypesMade() { return g_effects.typesMade; }
int Effect_Type(int entry) {
    if (!g_effects.typesMade || entry < 0 || entry >= kEffectTypeCount) return -1;
    return g_effects.types[entry];
}

void Effect_ForgetTypes() { g_effects.typesMade = false; }

// Overwrites the stored ids without destroying the types they name, which is why Effect_Init calls
// it only while the flag is clear.
void Effect_CreateTypes() {
    g_effects.typesMade = true;
    for (int& t : g_effects.types) t = ParticleType_Create();
}

void Effect_Init() {
    // True both before the first use, when the id is -1, and after the system has been destroyed,
    // so either case gets a new one.
    if (!ParticleSystem_Exists(g_effects.below)) {
        g_effects.below = ParticleSystem_Create();
        ParticleSystem_Depth(g_effects.below, g_Header.version2 ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(g_effects.above)) {
        g_effects.above = ParticleSystem_Create();
        ParticleSystem_Depth(g_effects.above, -100000.0f);
    }
    if (!g_effects.typesMade) Effect_CreateTypes();
}

void Effect_Create(bool below, int kind, float x, float y, int size, uint32_t colour) {
    Effect_Init();
    // Checked after the set-up, so even an unknown kind leaves the systems and types made.
    if (kind < 0 || kind > kEffectSnow) return;
    kBuilders[kind](below ? g_effects.below : g_effects.above, x, y, size, colour);
}

// Gives a factor above 0 and at most 1, by which builders multiply rates and divide lives. Without
// a room speed hook the target stays at 30, which gives 1.
float Effect_GetSpeedFactor() {
    int target = 30;
    if (g_Header.version2) {
        target = g_GameSpeedClock.GetRate();
    } else if (Particle_RoomHooks().roomSpeed) {
        target = Particle_RoomHooks().roomSpeed();
    }
    const int measured = g_FrameTiming.fps;
    // Also keeps a measured rate of 0, as before any measurement, out of the divisions below.
    if (target <= 30 || measured <= 30) return 1.0f;
    // A small shortfall is ignored in favour of the steady target: 60 wanted and 58 measured gives
    // 30 / 60 = 0.5. A large one follows the measured rate: 60 wanted and 40 measured gives 30 /
    // 40 = 0.75.
    if (float(target) / float(measured) < 1.2f) return 30.0f / float(target);
    return 30.0f / float(measured);
}

// Removes only the particles; the systems and types stay for the next effect.
void Effect_Clear() {
    ParticleSystem_ClearParticles(g_effects.below);
    ParticleSystem_ClearParticles(g_effects.above);
}

void Effect_Explosion(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    const float f = Effect_GetSpeedFactor();
    // For each size: starting size, growth per update, starting speed and change of speed per
    // update. At factor 1 a small burst slows from 2 by 0.1 an update, so it still moves at 0.5
    // after 15 updates.
    static const float kBurst[3][4] = {{0.1f, 0.05f, 2, -0.1f}, {0.3f, 0.1f, 4, -0.18f}, {0.4f, 0.2f, 7, -0.2f}};
    static const int kBurstLives[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static const float kSmoke[3][2] = {{0.1f, 0.1f}, {0.3f, 0.2f}, {0.4f, 0.4f}};
    static const int kSmokeLives[3] = {15, 17, 20};
    const int burst = g_effects.types[kExplosionTypes + 2 * s], smoke = g_effects.types[kExplosionTypes + 2 * s + 1];
    ParticleType_Shape(burst, 10);
    ParticleType_Size(burst, kBurst[s][0], kBurst[s][0], kBurst[s][1] * f, 0);
    ParticleType_Orientation(burst, 0, 360, 0, 0, false);
    ParticleType_Direction(burst, 0, 360, 0, 0);
    ParticleType_Speed(burst, kBurst[s][2] * f, kBurst[s][2] * f, kBurst[s][3] * f, 0);
    ParticleType_Alpha2(burst, 0.6f, 0);
    ParticleType_Life(burst, Life(kBurstLives[s][0], f), Life(kBurstLives[s][1], f));
    ParticleSystem_CreateParticlesColour(system, x, y, burst, colour, 20);
    ParticleType_Shape(smoke, 10);
    ParticleType_Size(smoke, kSmoke[s][0], kSmoke[s][0], kSmoke[s][1] * f, 0);
    ParticleType_Orientation(smoke, 0, 360, 0, 0, false);
    ParticleType_Alpha2(smoke, 0.8f, 0);
    ParticleType_Life(smoke, Life(kSmokeLives[s], f), Life(kSmokeLives[s], f));
    // The smoke is black whatever colour was asked for; `colour` tints only the burst.
    ParticleSystem_CreateParticlesColour(system, x, y, smoke, 0, 1);
}

void Effect_Ring(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    static const float kIncrements[3] = {0.15f, 0.25f, 0.4f};
    GrowingShape(system, g_effects.types[kRingTypes + s], x, y, s, kIncrements[s], colour);
}

void Effect_Ellipse(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    static const float kIncrements[3] = {0.2f, 0.35f, 0.6f};
    const int type = g_effects.types[kEllipseTypes + s];
    // GrowingShape leaves the scale alone, so the flattening set here holds. The ellipse has its
    // own types, which keeps it from flattening rings.
    ParticleType_Scale(type, 1, 0.5f);
    GrowingShape(system, type, x, y, s, kIncrements[s], colour);
}

void Effect_Firework(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    const float f = Effect_GetSpeedFactor();
    static const float kSpeeds[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static const int kLives[3][2] = {{15, 25}, {20, 30}, {30, 40}}, kCounts[3] = {75, 150, 250};
    const int type = g_effects.types[kFireworkTypes + s];
    ParticleType_Shape(type, 8);
    ParticleType_Size(type, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(type, 0.5f * f, kSpeeds[s] * f, 0, 0);
    ParticleType_Direction(type, 0, 360, 0, 0);
    // Fades only to 0.4, so the sparks are still visible when their life ends.
    ParticleType_Alpha2(type, 1, 0.4f);
    ParticleType_Life(type, Life(kLives[s][0], f), Life(kLives[s][1], f));
    // 270 degrees pulls down the screen, bending the paths of particles thrown out in all
    // directions.
    ParticleType_Gravity(type, kGravity[s] * f, 270);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, kCounts[s]);
}

void Effect_Smoke(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    Puffs(system, g_effects.types[kSmokeTypes + s], x, y, s, colour, false);
}

void Effect_SmokeUp(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    // Rising smoke needs types apart from still smoke: Puffs sets direction and speed only when
    // rising and never resets them.
    Puffs(system, g_effects.types[kSmokeUpTypes + s], x, y, s, colour, true);
}

void Effect_Star(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    Twinkle(system, g_effects.types[kStarTypes + s], 4, x, y, s, colour);
}

void Effect_Spark(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    Twinkle(system, g_effects.types[kSparkTypes + s], 9, x, y, s, colour);
}

void Effect_Flare(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    Twinkle(system, g_effects.types[kFlareTypes + s], 8, x, y, s, colour);
}

void Effect_Cloud(int system, float x, float y, int size, uint32_t colour) {
    const int s = SizeIndex(size);
    const float f = Effect_GetSpeedFactor();
    static const float kSizes[3] = {2, 4, 8};
    const int type = g_effects.types[kCloudTypes + s];
    ParticleType_Shape(type, 11);
    ParticleType_Scale(type, 1, 0.5f);
    // Fades in from nothing to 0.3 at half the life and out again, so clouds neither appear nor
    // vanish abruptly.
    ParticleType_Alpha3(type, 0, 0.3f, 0);
    ParticleType_Life(type, Life(100, f), Life(100, f));
    ParticleType_Size(type, kSizes[s], kSizes[s], 0, 0);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

// The position is ignored, as the drops are spread over the room's width. One call makes just 2, 5
// or 9 of them, so lasting rain needs repeated calls.
void Effect_Rain(int system, float, float, int size, uint32_t colour) {
    static const int kCounts[3] = {2, 5, 9};
    const float f = Effect_GetSpeedFactor();
    const int type = g_effects.types[kRainType];
    ParticleType_Shape(type, 3);
    ParticleType_Size(type, 0.2f, 0.3f, 0, 0);
    // The last argument makes the angle relative to the direction, so each drop's image is turned
    // along its fall.
    ParticleType_Orientation(type, 0, 0, 0, 0, true);
    ParticleType_Speed(type, 7 * f, 7 * f, 0, 0);
    ParticleType_Direction(type, 260, 260, 0, 0);
    ParticleType_Alpha1(type, 0.4f);
    Falling(system, type, 0.2f, 0, kCounts[SizeIndex(size)], colour);
}

void Effect_Snow(int system, float, float, int size, uint32_t colour) {
    static const int kCounts[3] = {1, 3, 7};
    const float f = Effect_GetSpeedFactor();
    const int type = g_effects.types[kSnowType];
    ParticleType_Shape(type, 13);
    ParticleType_Size(type, 0.1f, 0.25f, 0, 0);
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
    ParticleType_Speed(type, 2.5f * f, 3 * f, 0, 0);
    // The final 20 swings each flake up to 20 degrees either side of its own direction, giving a
    // swaying fall.
    ParticleType_Direction(type, 240, 300, 0, 20);
    ParticleType_Alpha1(type, 0.6f);
    // Moving the starting range 60 to the left lets flakes that drift right enter from beyond the
    // left edge: in a room 640 wide it runs from -60 to 708.
    Falling(system, type, 0.5f, 60, kCounts[SizeIndex(size)], colour);
}
