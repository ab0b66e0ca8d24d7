// The sprite getters of the resource builtins that the game's code needs
// before the rest of that family: size and origin, -1 for an absent sprite.
#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

namespace {

template <int32_t CSprite::*Field>
void SpriteGet(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const CSprite* s = Sprite_Data(ZZGI32(args, 0));
    result->kind = VALUE_REAL;
    result->val = s ? static_cast<double>(s->*Field) : -1.0;
}

}  // namespace

void Sprite_RegisterResourceGetters() {
    Function_Add("sprite_get_width", SpriteGet<&CSprite::m_width>, 1, false);
    Function_Add("sprite_get_height", SpriteGet<&CSprite::m_height>, 1, false);
    Function_Add("sprite_get_xoffset", SpriteGet<&CSprite::m_xOrigin>, 1, false);
    Function_Add("sprite_get_yoffset", SpriteGet<&CSprite::m_yOrigin>, 1, false);
}
