// Drawing sprites: the typed entries compiled code calls and the sprite
// drawing builtins.
#pragma once

#include <cstdint>

class CInstance;

// The instance whose sprite is being drawn, or null.
extern CInstance* g_CurrentDrawInstance;

void GR_Draw_Self(CInstance* self);
void GR_Draw_Sprite(CInstance* self, int sprite, int subimg, float x, float y);
void GR_Draw_SpriteExt(CInstance* self, int sprite, int subimg, float x, float y, float xs, float ys, float rot,
                       uint32_t colour, float alpha);
// draw_sprite_ext with its nine arguments as reals, run exactly as the
// builtin at registry index `index` runs it (the same conversions, report and
// floored image_index for a negative sub-image) without boxing them. False,
// with nothing done, when that index is not the builtin (a name bound to
// something else, or a builtin replaced at run time): call it instead.
bool GR_Draw_SpriteExtReals(int index, CInstance* self, double sprite, double subimg, double x, double y, double xs,
                            double ys, double rot, double colour, double alpha);
void GR_Draw_SpritePart(CInstance* self, int sprite, int subimg, float left, float top, float w, float h, float x, float y);
// Whether the frame the drawing builtins take for this sprite and sub-image
// (truncated, wrapped) is known to fill its whole cell with fully opaque
// texels (CSprite::FrameOpaque); false for a sprite that does not exist.
bool Sprite_FrameOpaque(int sprite, int subimg);
void GR_Sprite_RegisterBuiltins();
void GR_Background_RegisterBuiltins();
// The current room's area that the tiled builtins cover.
void Sprite_RoomArea(float* width, float* height);
