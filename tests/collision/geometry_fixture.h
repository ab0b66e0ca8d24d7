// Instances and sprite records made in code for the geometry tests: the
// sprite records are the table's own, with their collision fields filled.
#pragma once

#include "object/instance_fixture.h"
#include "runner/core/game_options.h"
#include "runner/sprite/sprite_table.h"

namespace geomtest {

class Geometry : public insttest::World {
public:
    Geometry() { AddObject(0); }
    ~Geometry() { Sprite_Reset(); }

    // A sprite with the box {l, t, r, b}, the origin and frames.
    int AddSprite(RectI box, int ox, int oy, int frames = 1, bool precise = false) {
        const int index = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(index);
        s->m_bbox = box;
        s->m_xOrigin = ox;
        s->m_yOrigin = oy;
        s->m_frameCount = frames;
        s->m_precise = precise ? 1 : 0;
        return index;
    }

    CInstance* WithSprite(int sprite, float x, float y) {
        CInstance* i = Create(0, x, y);
        i->SetSpriteIndex(sprite);
        return i;
    }
};

}  // namespace geomtest
