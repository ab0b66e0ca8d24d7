// JSON and the data structures: a ds_map, with the maps and lists nested in
// it through the nesting marks, to JSON text and back, through json-c values.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/value.h"

struct json_object;
class CDS_Map;
class CDS_List;

// Script values to JSON values (null stands for JSON's null). Each value
// and its text are asked of the memory budget and the deadline is read as
// they go: a stopped encoding lets go of what it made and gives null.
json_object* Json_EncodeValue(const RValue* value);
json_object* Json_EncodeDsMap(const CDS_Map* map);
json_object* Json_EncodeDsList(const CDS_List* list);
json_object* Json_EncodeArray(const RValue* value);
// Releases a tree of JSON values however deeply it nests (json_object_put
// alone recurses once per level).
void Json_Release(json_object* json);
// The text of a JSON value in the runner's layout: "{ \"a\": 1.000000 }",
// "[ 1, 2 ]", "{ }", "[ ]". False, the text cut short, when the work must
// stop (a watch's memory budget or deadline).
bool Json_PrintText(json_object* json, std::string* out);
// When the index names a live map, the slot's text is freed and replaced by
// a copy of the map's JSON text; otherwise the slot is left alone.
void Json_EncodeDsMapToText(int32_t mapIndex, char** slot);

// JSON scalars to a value; an object or array leaves the value as it is.
void Json_DecodeValue(json_object* json, RValue* value);
void Json_FillDsMap(json_object* object, CDS_Map* map);
int32_t Json_CreateDsMap(json_object* object);
// The array itself, or with a name the object's member of that name.
void Json_FillDsList(json_object* json, const char* name, CDS_List* list);
int32_t Json_CreateDsList(json_object* json, const char* name);
// Parses an object text into a new map (map -1) or into the given live map;
// the map's index, or -1 for a text that is not an object.
int32_t Json_DecodeToMap(const char* text, int32_t map);
// Moves the position by step (1 or -1) while the text there is white space,
// at most count times.
int32_t Json_SkipSpace(const char* text, int32_t position, int step, int count);

void Json_RegisterFunctions();
