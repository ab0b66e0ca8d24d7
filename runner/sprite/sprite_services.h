// What start-up and shut-down ask of sprites, text and particles.
#pragma once

void GR_Draw_InitCirclePrecision(int precision);
void Particle_Init();
void Particle_InitShapeTextures();
void Particle_Free();
void Background_InitTextures();
void Sprite_InitTextures();
void Font_InitTextures();
void Graphics_RegisterFunctions();
void Particle_RegisterFunctions();
void GR_Text_Free();
// The sprite table as instances see it: whether an index names a sprite, and its frame count.
bool Sprite_Exists(int index);
int Sprite_FrameCount(int index);
void ParticleSystem_UpdateAll();
