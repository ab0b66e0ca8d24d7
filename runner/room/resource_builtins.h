// The resource builtins as the registrar lists them: rows in registration
// order for each half of the family, the sprite builtins that make or save
// images (sprite_image_builtins.cpp), and what the rows share.
#pragma once

#include "runner/core/function_registry.h"

class CSprite;
class TBitmap;

// Which runner model registers a row.
enum class ResourceModel { Any, Version1, Version2 };

struct ResourceRow {
    const char* name;
    BuiltinFunction function;
    int argumentCount;
    ResourceModel model = ResourceModel::Any;
};

// Sprites, backgrounds, sounds and fonts; then scripts, paths, time lines,
// objects, rooms and the asset lookups.
const ResourceRow* Resource_GraphicRows(int* count);
const ResourceRow* Resource_AssetRows(int* count);
// The registered flag: 0 for the exists, name and get builtins and a few
// others, 1 for the rest.
bool Resource_BuiltinFlag(const char* name);

// Marks the bounding box of every instance of the current room (active and
// deactivated) that shows the sprite as dirty and queues it for the spatial
// index: the sprite's geometry changed.
void Sprite_RefreshInstances(int sprite);

// The message that refuses sprite_assign or sprite_merge between these two
// sprites (vector first, then skeleton; destination before source), or null.
const char* Sprite_PairRefusal(const CSprite& destination, const CSprite& source, const char* builtin);
// Writes a bitmap's pixels as a PNG file when it yields them; the bitmap stays the caller's.
void Resource_WritePng(TBitmap* bitmap, const char* file, int width, int height);

struct RValue;
class CInstance;
void F_SpriteAdd(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteReplace(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteCreateFromScreen(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteCreateFromSurface(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteAddFromScreen(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteAddFromSurface(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteDelete(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteMerge(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteSetAlphaFromSprite(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteSave(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteSaveStrip(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
