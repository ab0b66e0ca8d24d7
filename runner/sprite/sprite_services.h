// What start-up and shut-down ask of sprites, text and particles. The
// particle module's operations (start-up, shut-down, the frame's update and
// the depth queries the room redraw merges systems by) come with it.
#pragma once

#include "runner/sprite/background_table.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"
#include "runner/sprite/sprite_table.h"
#include "runner/sprite/text_draw.h"

void Graphics_RegisterFunctions();
// sprite_get_texture, sprite_get_uvs and their background and font forms.
void GR_AssetTexture_RegisterBuiltins();
