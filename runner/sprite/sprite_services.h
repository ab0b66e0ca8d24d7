// What start-up and shut-down ask of sprites, text and particles.
#pragma once

#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/text_draw.h"

void Particle_Init();
void Particle_InitShapeTextures();
void Particle_Free();
void Graphics_RegisterFunctions();
void Particle_RegisterFunctions();
void ParticleSystem_UpdateAll();

// Depth queries the room redraw merges particle systems by; no system exists yet,
// so there is no depth and nothing to draw.
double ParticleSystem_GetMaxDepth();
double ParticleSystem_GetNextDepth(double depth);
void ParticleSystem_DrawAtDepth(double depth);
void ParticleSystem_DrawIfAutomatic(int system);
