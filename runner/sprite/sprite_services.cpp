#include "runner/sprite/sprite_services.h"

#include "runner/core/console.h"
#include "runner/graphics/surface.h"
#include "runner/sprite/sprite_draw.h"

void Particle_Init() { Console_NotAvailable("Particle_Init"); }
void Particle_InitShapeTextures() { Console_NotAvailable("Particle_InitShapeTextures"); }
void Particle_Free() { Console_NotAvailable("Particle_Free"); }
void Graphics_RegisterFunctions() {
    GR_Sprite_RegisterBuiltins();
    Sprite_RegisterResourceGetters();
    GR_Text_RegisterBuiltins();
    GR_Surface_RegisterBuiltins();
}
void Particle_RegisterFunctions() { Console_NotAvailable("Particle_RegisterFunctions"); }
void ParticleSystem_UpdateAll() { Console_NothingToRun("ParticleSystem_UpdateAll"); }
double ParticleSystem_GetMaxDepth() { return -1000000000.0; }
double ParticleSystem_GetNextDepth(double) { return -1000000000.0; }
void ParticleSystem_DrawAtDepth(double) {}
void ParticleSystem_DrawIfAutomatic(int) {}
