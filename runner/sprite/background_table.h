// The background table: backgrounds by index, added and replaced at run
// time from image files and URLs.
#pragma once

#include <cstdint>

#include "runner/sprite/sprite_record.h"

class HTTP_REQ_CONTEXT;

void Background_Reset();
bool Background_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
void Background_InitTextures();
int Background_Count();
bool Background_Exists(int index);
const char* Background_Name(int index);  // "<undefined>" when absent
int Background_Find(const char* name);  // from index 0, exact; -1 when none
CBackground* Background_Data(int index);

int Background_Add(const char* file, bool removeBack, bool smooth, bool preload);
bool Background_Replace(int index, const char* file, bool removeBack, bool smooth, bool preload);
// Local files only: remove back on, smooth off.
int Background_AddAlpha(const char* file, bool preload);
bool Background_ReplaceAlpha(int index, const char* file, bool preload);
bool Background_Delete(int index);
int Background_Duplicate(int index);
bool Background_Assign(int target, int source);
int Background_AddEmpty();
void Background_FreeAll();
void Background_FreeTable();

int Background_OnHttpLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
void Background_FreeLoadRequest(HTTP_REQ_CONTEXT* record);
