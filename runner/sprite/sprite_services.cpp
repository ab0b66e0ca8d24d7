/*
 * Makes the built-in functions of sprites, backgrounds, text, surfaces, the window, read-back,
 * skeleton and vector sprites and asset textures available by calling each module's own
 * registration function once, one after another.
 */
#include "runner/sprite/sprite_services.h"

#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/window.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/vector_sprite.h"

void Graphics_RegisterFunctions() {
    GR_Sprite_RegisterBuiltins();
    GR_Background_RegisterBuiltins();
    GR_Text_RegisterBuiltins();
    GR_Surface_RegisterBuiltins();
    GR_Window_RegisterBuiltins();
    GR_ReadBack_RegisterBuiltins();
    Skeleton_RegisterBuiltins();
    Vector_RegisterBuiltins();
    GR_AssetTexture_RegisterBuiltins();
}
