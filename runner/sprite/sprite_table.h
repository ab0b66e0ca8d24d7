// The sprite table: sprites by index, found by name through a name map,
// added and replaced at run time from image files and URLs.
//
// Invariant: the name map holds, for each present sprite, its index under
// its name, and nothing else; a sprite's own index and name pointer are
// those of its slot.
#pragma once

#include <cstdint>

#include "runner/sprite/sprite_record.h"

class HTTP_REQ_CONTEXT;

void Sprite_Reset();
bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
void Sprite_InitTextures();
int Sprite_Count();
bool Sprite_Exists(int index);
const char* Sprite_Name(int index);  // "<undefined>" when absent
CSprite* Sprite_Data(int index);  // null when absent
// Through the name map, comparing the text; -1 when absent.
int Sprite_Find(const char* name);
// The frame count of a present sprite, else 0.
int Sprite_FrameCount(int index);

// A new sprite from a local file or a URL; the new index or -1. A URL's
// sprite exists (empty) at once and is filled by a later async stage.
int Sprite_Add(const char* file, const SpriteLoadSettings& settings);
bool Sprite_Replace(int index, const char* file, const SpriteLoadSettings& settings);
// Local files only.
int Sprite_AddAlpha(const char* file, const SpriteLoadSettings& settings);
bool Sprite_ReplaceFromFile(int index, const char* file, const SpriteLoadSettings& settings);
bool Sprite_Delete(int index);
int Sprite_Duplicate(int index);
bool Sprite_Assign(int target, int source);
int Sprite_AddEmpty();
void Sprite_FreeAll();
void Sprite_FreeTable();

// The async stage's callbacks of a URL load.
int Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* record);
