// The built-in effects: twelve kinds of ready-made particle effects in three
// sizes, made of 35 fixed particle types in two shared systems, one below
// the instances and one above.
//
// Invariant: while the types flag is set, the 35 type ids are those the last
// Effect_CreateTypes took (a script may have destroyed some); the flag is
// cleared whenever the type table is emptied. The two system ids are -1 until
// first used and are made again when they no longer name a live system.
#pragma once

#include <cstdint>

enum EffectKind : int {
    kEffectExplosion = 0, kEffectRing, kEffectEllipse, kEffectFirework, kEffectSmoke, kEffectSmokeUp,
    kEffectStar, kEffectSpark, kEffectFlare, kEffectCloud, kEffectRain, kEffectSnow,
};
constexpr int kEffectTypeCount = 35;

void Effect_Create(bool below, int kind, float x, float y, int size, uint32_t colour);
void Effect_Init();
void Effect_CreateTypes();
float Effect_GetSpeedFactor();
void Effect_Clear();
// Forgets that the types were made (the type table was emptied).
void Effect_ForgetTypes();

void Effect_Explosion(int system, float x, float y, int size, uint32_t colour);
void Effect_Ring(int system, float x, float y, int size, uint32_t colour);
void Effect_Ellipse(int system, float x, float y, int size, uint32_t colour);
void Effect_Firework(int system, float x, float y, int size, uint32_t colour);
void Effect_Smoke(int system, float x, float y, int size, uint32_t colour);
void Effect_SmokeUp(int system, float x, float y, int size, uint32_t colour);
void Effect_Star(int system, float x, float y, int size, uint32_t colour);
void Effect_Spark(int system, float x, float y, int size, uint32_t colour);
void Effect_Flare(int system, float x, float y, int size, uint32_t colour);
void Effect_Cloud(int system, float x, float y, int size, uint32_t colour);
void Effect_Rain(int system, float x, float y, int size, uint32_t colour);
void Effect_Snow(int system, float x, float y, int size, uint32_t colour);

// For tests and the debugger: the effect systems and the type of an entry.
int Effect_BelowSystem();
int Effect_AboveSystem();
int Effect_Type(int entry);  // -1 outside 0..34 or before the types are made
bool Effect_TypesMade();
