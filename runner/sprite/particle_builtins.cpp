// The part_ and effect_ builtins: each reads its arguments and passes the ids
// on unchecked; the operations themselves ignore ids that name nothing.
#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"

// Gives each builtin the same signature, which the function table needs. Only result and args are
// named, so a body cannot see the instances or the integer passed to it; it relies on the argument
// count registered for it below. A body that produces no value leaves result untouched.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

namespace {

// These four helpers read the argument at zero-based position n and convert it to the type the
// particle operations take, which keeps each builtin to a single call.
int I(RValue* args, int n) { return ZZGI32(args, n); }
float F(RValue* args, int n) { return ZZGF(args, n); }
bool B(RValue* args, int n) { return ZZGB(args, n); }
// Colours go through the 32-bit integer getter and are then cast, which keeps the bit pattern: -1
// becomes 0xFFFFFFFF.
uint32_t C(RValue* args, int n) { return uint32_t(ZZGI32(args, n)); }

QB_BUILTIN(F_TypeCreate) { RValue_SetReal(result, ParticleType_Create()); }
QB_BUILTIN(F_TypeDestroy) { ParticleType_Destroy(I(args, 0)); }
QB_BUILTIN(F_TypeExists) { RValue_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0); }
QB_BUILTIN(F_TypeClear) { ParticleType_Clear(I(args, 0)); }
QB_BUILTIN(F_TypeShape) { ParticleType_Shape(I(args, 0), I(args, 1)); }
QB_BUILTIN(F_TypeSprite) { ParticleType_Sprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }
// Minimum, maximum, increment and wiggle follow the type id in this order, and speed, direction
// and orientation below use the same layout.
QB_BUILTIN(F_TypeSize) { ParticleType_Size(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_TypeScale) { ParticleType_Scale(I(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_TypeLife) { ParticleType_Life(I(args, 0), I(args, 1), I(args, 2)); }
// The number comes before the spawned id, here and in F_TypeDeath; swapping them would still
// compile, as both are ints.
QB_BUILTIN(F_TypeStep) { ParticleType_Step(I(args, 0), I(args, 1), I(args, 2)); }
QB_BUILTIN(F_TypeDeath) { ParticleType_Death(I(args, 0), I(args, 1), I(args, 2)); }
QB_BUILTIN(F_TypeSpeed) { ParticleType_Speed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_TypeDirection) { ParticleType_Direction(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_TypeOrientation) {
    ParticleType_Orientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
QB_BUILTIN(F_TypeGravity) { ParticleType_Gravity(I(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_TypeColorMix) { ParticleType_ColorMix(I(args, 0), C(args, 1), C(args, 2)); }
QB_BUILTIN(F_TypeColorRGB) {
    ParticleType_ColorRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
// Same paired layout as the RGB form, for hue, saturation and value.
QB_BUILTIN(F_TypeColorHSV) {
    ParticleType_ColorHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
QB_BUILTIN(F_TypeColor1) { ParticleType_Color1(I(args, 0), C(args, 1)); }
QB_BUILTIN(F_TypeColor2) { ParticleType_Color2(I(args, 0), C(args, 1), C(args, 2)); }
// Also serves the names without a digit, part_type_color and part_type_colour, so those expect
// three colours after the type id.
QB_BUILTIN(F_TypeColor3) { ParticleType_Color3(I(args, 0), C(args, 1), C(args, 2), C(args, 3)); }
QB_BUILTIN(F_TypeAlpha1) { ParticleType_Alpha1(I(args, 0), F(args, 1)); }
QB_BUILTIN(F_TypeAlpha2) { ParticleType_Alpha2(I(args, 0), F(args, 1), F(args, 2)); }
// Registered as part_type_alpha too, which therefore takes three alphas.
QB_BUILTIN(F_TypeAlpha3) { ParticleType_Alpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
QB_BUILTIN(F_TypeBlend) { ParticleType_Blend(I(args, 0), B(args, 1)); }

QB_BUILTIN(F_SystemCreate) { RValue_SetReal(result, ParticleSystem_Create()); }
QB_BUILTIN(F_SystemDestroy) { ParticleSystem_Destroy(I(args, 0)); }
QB_BUILTIN(F_SystemExists) { RValue_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }
QB_BUILTIN(F_SystemClear) { ParticleSystem_Clear(I(args, 0)); }
// The flag is passed on as oldestFirst, so true asks for the particles in creation order.
QB_BUILTIN(F_SystemDrawOrder) { ParticleSystem_DrawOrder(I(args, 0), B(args, 1)); }
QB_BUILTIN(F_SystemDepth) { ParticleSystem_Depth(I(args, 0), F(args, 1)); }
QB_BUILTIN(F_SystemPosition) { ParticleSystem_Position(I(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_SystemAutomaticUpdate) { ParticleSystem_AutomaticUpdate(I(args, 0), B(args, 1)); }
QB_BUILTIN(F_SystemAutomaticDraw) { ParticleSystem_AutomaticDraw(I(args, 0), B(args, 1)); }
QB_BUILTIN(F_SystemUpdate) { ParticleSystem_Update(I(args, 0)); }
// Goes straight to ParticleSystem_Draw and not through ParticleSystem_DrawIfAutomatic, so a script
// can ask for a system to be drawn itself.
QB_BUILTIN(F_SystemDrawIt) { ParticleSystem_Draw(I(args, 0)); }

// The operation takes a 64-bit number, but it is read here as 32 bits, so a script can ask for at
// most 2147483647 particles before the limit per system is applied.
QB_BUILTIN(F_ParticlesCreate) { ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
// The colour stands before the number, which moves the number from position 4 in the plain form to
// position 5 here.
QB_BUILTIN(F_ParticlesCreateColour) {
    ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4), I(args, 5));
}
QB_BUILTIN(F_ParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
QB_BUILTIN(F_ParticlesCount) { RValue_SetReal(result, ParticleSystem_ParticleCount(I(args, 0))); }

// Emitters are stored inside their system, so an emitter id means something only together with a
// system id. Emitter 0 of system 1 and emitter 0 of system 2 are different emitters, which is why
// the other emitter builtins that name one take both ids, system first.
QB_BUILTIN(F_EmitterCreate) { RValue_SetReal(result, ParticleEmitter_Create(I(args, 0))); }
QB_BUILTIN(F_EmitterDestroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
QB_BUILTIN(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
QB_BUILTIN(F_EmitterExists) { RValue_SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0); }
QB_BUILTIN(F_EmitterClear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
// Bounds are grouped by axis, not by corner: 0, 100, 50, 60 spans x from 0 to 100 and y from 50 to
// 60. The shape comes before the distribution, and both are plain ints, so a swap would go
// unnoticed by the compiler.
QB_BUILTIN(F_EmitterRegion) {
    ParticleEmitter_Region(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), I(args, 7));
}
// Burst and stream take their arguments in the same order: system, emitter, particle type, number.
QB_BUILTIN(F_EmitterBurst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
QB_BUILTIN(F_EmitterStream) { ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

// Both effect builtins share Effect_Create and differ only in its first argument, true for below
// and false for above.
QB_BUILTIN(F_EffectCreateBelow) { Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4)); }
QB_BUILTIN(F_EffectCreateAbove) { Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4)); }
QB_BUILTIN(F_EffectClear) { Effect_Clear(); }

}  // namespace

void Particle_RegisterFunctions() {
    // Each row's number must be one more than the highest argument position its function reads:
    // F_EmitterRegion reads positions 0 to 7 and is registered with 8. Too small a number would
    // let a body read past the arguments supplied. American and British spellings are separate
    // rows that share one function, so a change to either function reaches both names. Being
    // static, the table stays valid after this function returns.
    static const BuiltinTableEntry kBuiltins[] = {
        {"part_type_create", F_TypeCreate, 0, true},
        {"part_type_destroy", F_TypeDestroy, 1, true},
        {"part_type_exists", F_TypeExists, 1, true},
        {"part_type_clear", F_TypeClear, 1, true},
        {"part_type_shape", F_TypeShape, 2, true},
        {"part_type_sprite", F_TypeSprite, 5, true},
        {"part_type_size", F_TypeSize, 5, true},
        {"part_type_scale", F_TypeScale, 3, true},
        {"part_type_life", F_TypeLife, 3, true},
        {"part_type_step", F_TypeStep, 3, true},
        {"part_type_death", F_TypeDeath, 3, true},
        {"part_type_speed", F_TypeSpeed, 5, true},
        {"part_type_direction", F_TypeDirection, 5, true},
        {"part_type_orientation", F_TypeOrientation, 6, true},
        {"part_type_gravity", F_TypeGravity, 3, true},
        {"part_type_color_mix", F_TypeColorMix, 3, true},
        {"part_type_color_rgb", F_TypeColorRGB, 7, true},
        {"part_type_color_hsv", F_TypeColorHSV, 7, true},
        {"part_type_color1", F_TypeColor1, 2, true},
        {"part_type_color2", F_TypeColor2, 3, true},
        {"part_type_color3", F_TypeColor3, 4, true},
        {"part_type_color", F_TypeColor3, 4, true},
        {"part_type_colour_mix", F_TypeColorMix, 3, true},
        {"part_type_colour_rgb", F_TypeColorRGB, 7, true},
        {"part_type_colour_hsv", F_TypeColorHSV, 7, true},
        {"part_type_colour1", F_TypeColor1, 2, true},
        {"part_type_colour2", F_TypeColor2, 3, true},
        {"part_type_colour3", F_TypeColor3, 4, true},
        {"part_type_colour", F_TypeColor3, 4, true},
        {"part_type_alpha1", F_TypeAlpha1, 2, true},
        {"part_type_alpha2", F_TypeAlpha2, 3, true},
        {"part_type_alpha3", F_TypeAlpha3, 4, true},
        {"part_type_alpha", F_TypeAlpha3, 4, true},
        {"part_type_blend", F_TypeBlend, 2, true},
        {"part_system_create", F_SystemCreate, 0, true},
        {"part_system_destroy", F_SystemDestroy, 1, true},
        {"part_system_exists", F_SystemExists, 1, true},
        {"part_system_clear", F_SystemClear, 1, true},
        {"part_system_draw_order", F_SystemDrawOrder, 2, true},
        {"part_system_depth", F_SystemDepth, 2, true},
        {"part_system_position", F_SystemPosition, 3, true},
        {"part_system_automatic_update", F_SystemAutomaticUpdate, 2, true},
        {"part_system_automatic_draw", F_SystemAutomaticDraw, 2, true},
        {"part_system_update", F_SystemUpdate, 1, true},
        {"part_system_drawit", F_SystemDrawIt, 1, true},
        {"part_particles_create", F_ParticlesCreate, 5, true},
        {"part_particles_create_color", F_ParticlesCreateColour, 6, true},
        {"part_particles_create_colour", F_ParticlesCreateColour, 6, true},
        {"part_particles_clear", F_ParticlesClear, 1, true},
        {"part_particles_count", F_ParticlesCount, 1, true},
        {"part_emitter_create", F_EmitterCreate, 1, true},
        {"part_emitter_destroy", F_EmitterDestroy, 2, true},
        {"part_emitter_destroy_all", F_EmitterDestroyAll, 1, true},
        {"part_emitter_exists", F_EmitterExists, 2, true},
        {"part_emitter_clear", F_EmitterClear, 2, true},
        {"part_emitter_region", F_EmitterRegion, 8, true},
        {"part_emitter_burst", F_EmitterBurst, 4, true},
        {"part_emitter_stream", F_EmitterStream, 4, true},
        {"effect_create_below", F_EffectCreateBelow, 5, true},
        {"effect_create_above", F_EffectCreateAbove, 5, true},
        {"effect_clear", F_EffectClear, 0, true},
    };
    // Stops the build when a row is added or lost without this total being updated, so the set of
    // script names cannot change by accident.
    static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == 61);
    Builtin_AddTable(kBuiltins);
}
