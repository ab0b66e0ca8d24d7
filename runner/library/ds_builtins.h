// The ds_* builtins' registration and the helpers through which the rest of
// the runner makes and fills data structures for scripts (async events,
// JSON, network events). Every helper that takes an index checks it, unless
// its name ends in Direct.
#pragma once

#include <cstdint>

struct RValue;
class CDS_Map;

void DS_RegisterFunctions();
// Swaps the registered "ds_grid_set" and "ds_grid_get" between the checked
// and unchecked variants, and sets the grids' checks flag.
void DS_SelectGridAccessors(bool checks);

// Index taking for callers that store the structure themselves.
int32_t DsMap_AllocIndex();
int32_t DsList_AllocIndex();

int32_t DsStack_Create();
// Sizes must satisfy DS_GridSizeValid.
int32_t DsGrid_Create(int32_t width, int32_t height);
void DsQueue_Dequeue(int32_t index, RValue* result);
int32_t DsQueue_Size(int32_t index);

CDS_Map* DsMap_Get(int32_t index);
void DsMap_Destroy(int32_t index);
int32_t DsMap_Create();
struct DsMapPair {
    const char* key;
    double real;
    const char* text;  // wins over the real when given
};
int32_t DsMap_CreateFromPairs(int count, const DsMapPair* pairs);
void DsMap_Clear(int32_t map);
void DsMap_AddInt(int32_t map, const char* key, int32_t n);
void DsMap_AddReal(int32_t map, const char* key, double x);
void DsMap_AddInt64(int32_t map, const char* key, int64_t n);
void DsMap_AddString(int32_t map, const char* key, const char* text);
void DsMap_AddList(int32_t map, const char* key, int32_t list);
// For a live index only.
bool DsMap_AddRealDirect(int32_t map, const char* key, double x);
bool DsMap_AddStringDirect(int32_t map, const char* key, const char* text);

int32_t DsList_Create();
void DsList_Clear(int32_t list);
void DsList_AddReal(int32_t list, int64_t n);
void DsList_AddMap(int32_t list, int32_t map);
